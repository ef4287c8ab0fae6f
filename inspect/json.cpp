// The report as one JSON document. Names and sentences decode as Latin-1,
// one byte one character, so every byte of a name survives and the document
// is valid UTF-8 whatever a file holds; nlohmann-json does the escaping.
// Sentences quote names as the programs print them (control bytes as \xNN);
// names are their own bytes, or printed the same way on request.
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "formats/names.h"
#include "inspect/inspect.h"

namespace rigsplit::inspect {

namespace {

using nlohmann::json;

// A float as a JSON number; null when it is not finite.
json Real(float value) {
    // JSON text has no literal for NaN or infinity, so those become null and every finite float
    // widens to double unchanged.
    return std::isfinite(value) ? json(static_cast<double>(value)) : json(nullptr);
}

// -1 stands for "none" in the report's indices.
json Index(int64_t value) { return value < 0 ? json(nullptr) : json(value); }

// The one shape shared by a file's fault, each warning's first occurrence and each pair misfit;
// every location field goes through Index, so a -1 index, item, subItem or offset reads as null.
json FindingJson(const Finding& finding) {
    return {{"code", FaultCode(finding.kind)},
            {"severity", SeverityName(DescribeFault(finding.kind).severity)},
            {"record", RecordCode(finding.where.record)},
            {"index", Index(finding.where.index)},
            {"item", Index(finding.where.item)},
            {"subItem", Index(finding.where.subItem)},
            {"offset", Index(finding.where.offset)},
            {"value", finding.value},
            {"message", Latin1ToUtf8(finding.sentence)}};
}

// A name as its bytes, or as the programs print it.
std::string NameJson(const NameBytes& name, bool printable) {
    // Escaping comes before decoding, so the escape sees the name's raw bytes; decoding then turns
    // each remaining byte into one character.
    return Latin1ToUtf8(printable ? EscapeName(name) : name);
}

json BonesJson(const FileReport& file, bool printable) {
    json bones = json::array();
    for (const Bone& bone : file.bones) {
        // The parent is written as stored, not through Index, so a root keeps its -1 here instead
        // of null.
        json entry = {{"index", bone.index},
                      {"name", NameJson(bone.name, printable)},
                      {"parent", bone.parent},
                      {"length", Real(bone.length)},
                      {"flags", bone.flags}};
        // These keys appear only for an MDS; bones of other kinds omit them rather than carry
        // nulls.
        if (file.kind == FileKind::Mds) {
            entry["tag"] = bone.isTag;
            entry["mdxIndex"] = Index(bone.mdxIndex);
            entry["tagIndex"] = Index(bone.tagIndex);
            entry["attachMdxBone"] = Index(bone.attachMdx);
        }
        bones.push_back(entry);
    }
    return bones;
}

json SurfacesJson(const FileReport& file, bool printable) {
    json surfaces = json::array();
    for (const Surface& surface : file.surfaces) {
        // Weights and bone references are null when the checks did not prove them, so a reader can
        // tell "not read" from zero; boneReferenceCount is written either way.
        surfaces.push_back(
            {{"name", NameJson(surface.name, printable)},
             {"shader", NameJson(surface.shader, printable)},
             {"lodMinimum", surface.lodMinimum},
             {"vertices", surface.vertexCount},
             {"triangles", surface.triangleCount},
             {"weights", surface.weightsRead ? json{{"total", surface.weightTotal},
                                                    {"mostPerVertex", surface.mostWeights}}
                                             : json(nullptr)},
             {"boneReferenceCount", surface.boneReferenceCount},
             {"boneReferences",
              surface.boneReferencesRead ? json(surface.boneReferences) : json(nullptr)}});
    }
    return surfaces;
}

json TagsJson(const FileReport& file, bool printable) {
    json tags = json::array();
    for (const Tag& tag : file.tags) {
        tags.push_back({{"name", NameJson(tag.name, printable)},
                        {"attachBone", tag.attachBone},
                        {"boneList", tag.boneList}});
    }
    return tags;
}

// The file entry up to its sections: what it is, its verdict and warnings,
// its header.
json FileHeadJson(const FileReport& file, bool printable) {
    // The path is written without Latin-1 decoding, unlike names; bytes that are not UTF-8 are
    // replaced when the document is dumped.
    json entry = {{"path", file.path},
                  {"kind", KindName(file.kind)},
                  {"namedAs", file.namedAs == FileKind::Unknown ? json(nullptr)
                                                                : json(KindName(file.namedAs))},
                  {"misnamed", Misnamed(file)},
                  {"sizeOnDisk", file.sizeOnDisk}};
    bool sound = file.fault.kind == FaultKind::None;
    entry["verdict"] = {{"sound", sound},
                        {"fault", sound ? json(nullptr) : FindingJson(file.fault)}};
    json warnings = json::array();
    for (const Notice& warning : file.warnings) {
        warnings.push_back({{"code", FaultCode(warning.first.kind)},
                            {"count", warning.count},
                            {"first", FindingJson(warning.first)}});
    }
    entry["warnings"] = warnings;
    // A file of no known kind stops here with a null header, so it gets no counts and no frames
    // key.
    if (file.kind == FileKind::Unknown) {
        entry["header"] = nullptr;
        return entry;
    }
    json counts = json::object();
    // Counts are keyed by their what; should two share one, the later value wins.
    for (const Count& count : file.counts) counts[count.what] = count.value;
    entry["header"] = json::object();
    // A header cut short omits the fields it lacks rather than giving them as null; the has* flags
    // decide which keys exist.
    if (file.hasVersion) entry["header"]["version"] = file.version;
    if (file.hasName) entry["header"]["name"] = NameJson(file.name, printable);
    if (file.hasEofOffset) entry["header"]["eofOffset"] = file.eofOffset;
    entry["header"]["counts"] = counts;
    if (file.hasLod) {
        entry["header"]["lodScale"] = Real(file.lodScale);
        entry["header"]["lodBias"] = Real(file.lodBias);
    }
    // Frames sit beside the header in the entry, not inside it, and only for kinds with frames.
    if (file.hasFrames) {
        entry["frames"] = {{"count", file.frameCount}, {"stride", file.frameStride}};
    }
    return entry;
}

// The MDX bones the MDM uses, with their MDX names; null when not compared.
json UsedBonesJson(const Report& report, bool printable) {
    const PairReport& pair = report.pair;
    // When compared, pair.mdx is a valid file index; each used bone is looked up directly in that
    // MDX's bones, so it must be an index into them.
    if (!pair.checked) return nullptr;
    const FileReport& mdx = report.files[static_cast<size_t>(pair.mdx)];
    json bones = json::array();
    for (int32_t bone : pair.usedBones) {
        bones.push_back({{"index", bone},
                         {"name", NameJson(mdx.bones[static_cast<size_t>(bone)].name, printable)}});
    }
    return bones;
}

json PairJson(const Report& report, const std::vector<std::string>& said, bool printable) {
    const PairReport& pair = report.pair;
    json misfits = json::array();
    for (const Finding& misfit : pair.misfits) misfits.push_back(FindingJson(misfit));
    json lines = json::array();
    for (const std::string& line : said) lines.push_back(Latin1ToUtf8(line));
    // mdm and mdx are written raw, so -1 stays -1; "fits" needs both a comparison and no misfits,
    // so a skipped pair reads false.
    return {{"mdm", pair.mdm},
            {"sentences", lines},
            {"mdx", pair.mdx},
            {"compared", pair.checked},
            {"skipped", pair.checked ? json(nullptr) : json(pair.skipped)},
            {"fits", pair.checked && pair.misfits.empty()},
            {"misfits", misfits},
            {"mdxBoneCount", pair.checked ? json(pair.mdxBoneCount) : json(nullptr)},
            {"usedBones", UsedBonesJson(report, printable)}};
}

// Tags leaves the switch so the function returns on every path; anything not skeleton or surfaces
// yields "tags".
const char* SectionKey(Section section) {
    switch (section) {
        case Section::Skeleton: return "skeleton";
        case Section::Surfaces: return "surfaces";
        case Section::Tags: break;
    }
    return "tags";
}

// The JSON printer: one entry per file, a section null where the checks did
// not prove it, the sentences the text states beside the data.
class JsonPrinter : public ReportPrinter {
public:
    // Builds one file entry at a time: BeginFile must come first to start entry_, the section
    // calls add keys to it, and EndFile moves it into files_; pair_ stays null unless Pair is
    // called.
    explicit JsonPrinter(bool printable) : printable_(printable) {}

    void BeginFile(const FileReport& file) override { entry_ = FileHeadJson(file, printable_); }

    void ShowSection(const FileReport& file, Section section) override {
        switch (section) {
            case Section::Skeleton: entry_["skeleton"] = BonesJson(file, printable_); break;
            case Section::Surfaces: entry_["surfaces"] = SurfacesJson(file, printable_); break;
            case Section::Tags: entry_["tags"] = TagsJson(file, printable_); break;
        }
    }

    // A hidden section is still a key, set to null, so every file entry has each section key its
    // walk visited.
    void HideSection(const FileReport&, Section section, const std::string&) override {
        entry_[SectionKey(section)] = nullptr;
    }

    void EndFile(const FileReport&, const FileSentences& said) override {
        auto sentence = [](const std::string& text) {
            // An empty sentence is not stated, so it becomes null rather than an empty string.
            return text.empty() ? json(nullptr) : json(Latin1ToUtf8(text));
        };
        json warningLines = json::array();
        for (const std::string& line : said.warnings) warningLines.push_back(Latin1ToUtf8(line));
        entry_["sentences"] = {{"skeleton", sentence(said.skeleton)},
                               {"surfaces", sentence(said.surfaces)},
                               {"tags", sentence(said.tags)},
                               {"verdict", sentence(said.verdict)},
                               {"warnings", warningLines}};
        files_.push_back(std::move(entry_));
        // After the move entry_ is reset to a plain null value, so no half-built entry carries
        // over to the next file.
        entry_ = json();
    }

    void Pair(const Report& report, const PairReport&,
              const std::vector<std::string>& lines) override {
        pair_ = PairJson(report, lines, printable_);
    }

    // Unreadable files and the exit status come from the report itself, since the walk passes
    // neither to the printer.
    json Document(const Report& report) const {
        json unreadable = json::array();
        for (const Unreadable& file : report.unreadable) {
            unreadable.push_back({{"path", file.path}, {"reason", file.reason}});
        }
        return {{"schemaVersion", kJsonSchemaVersion},
                {"files", files_},
                {"pair", pair_},
                {"unreadable", unreadable},
                {"exitStatus", ExitStatus(report)}};
    }

private:
    bool printable_;
    json entry_;
    json files_ = json::array();
    json pair_ = nullptr;
};

}  // namespace

// Each byte maps to the code point of the same value: below 0x80 it stays one byte, above it
// becomes two; for example 0xE9 gives 0xC0|(0xE9>>6)=0xC3 and 0x80|(0xE9&0x3F)=0xA9, so C3 A9.
std::string Latin1ToUtf8(const std::string& bytes) {
    std::string text;
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            text += static_cast<char>(0xC0 | byte >> 6);
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

// The walk fills the printer, then Document assembles the whole; it is dumped with two-space
// indent and without forcing ASCII, so decoded names stay as UTF-8 characters.
std::string ReportJson(const Report& report, bool printable) {
    JsonPrinter printer(printable);
    WalkReport(report, &printer);
    const json document = printer.Document(report);
    // Paths come from the command line and may be in any encoding: bytes that
    // are not UTF-8 become U+FFFD there, so the document stays valid.
    return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string InspectToJson(const std::vector<InputFile>& files, const Options& options) {
    // Only this entry point takes printable from the options; ReportJson called alone defaults to
    // the names' own bytes.
    return ReportJson(InspectFiles(files, options), options.printableNames);
}

}  // namespace rigsplit::inspect
