// The report as text for a terminal. Every byte that comes from a file
// passes through EscapeName (formats/names.h): names and paths through
// EscapeForTerminal, sentences that quote names through SentenceForTerminal.
#include <cstdio>
#include <string>
#include <vector>

#include "formats/names.h"
#include "inspect/inspect.h"
#include "inspect/pair.h"

namespace rigsplit::inspect {

namespace {

// Integers print in plain decimal through std::to_string, for both counts and signed fields such
// as a parent of -1.
std::string Number(int64_t value) { return std::to_string(value); }

// Uses %g, so at most six significant digits and no trailing zeros: a length of 2.0f prints "2"
// and 0.5f prints "0.5". The float is widened to double for the variadic call.
std::string Real(float value) {
    char text[48];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

std::string Name(const NameBytes& name) { return "\"" + EscapeForTerminal(name) + "\""; }

// Falls back to the bare index when the naming file's skeleton was not read or the index is
// outside it. With three bones, 5 prints "5" while 1 prints "1" followed by the quoted escaped
// name.
std::string BoneName(const FileReport& file, int32_t bone) {
    if (!file.skeletonRead || bone < 0 || bone >= static_cast<int32_t>(file.bones.size())) {
        return Number(bone);
    }
    return Number(bone) + " " + Name(file.bones[static_cast<size_t>(bone)].name);
}

// Only MDS bones gain the tail: a plain bone names the MDX index it maps to, and a tag bone names
// the tag index it becomes and the MDX bone it attaches to.
std::string BoneLine(const FileReport& file, const Bone& bone) {
    std::string line =
        "#" + Number(bone.index) + " " + Name(bone.name) + " length " + Real(bone.length);
    if (file.kind != FileKind::Mds) return line;
    if (!bone.isTag) return line + ", MDX bone " + Number(bone.mdxIndex);
    return line + ", tag bone: becomes tag #" + Number(bone.tagIndex) + " on MDX bone " +
           Number(bone.attachMdx);
}

// The skeleton as a tree, children under their parent in index order. Bones
// that no chain from a root reaches (only in a file with a fault) follow,
// each with its stored parent; a bone is printed once whatever its parents
// say.
void WriteSkeleton(const FileReport& file, std::string* out) {
    size_t count = file.bones.size();
    std::vector<std::vector<size_t>> children(count);
    std::vector<size_t> roots;
    for (size_t i = 0; i < count; ++i) {
        int32_t parent = file.bones[i].parent;
        // Only -1 marks a root. Any other negative parent, or one at or past count, joins no child
        // list, so that bone is printed by the trailing loop.
        if (parent == -1) {
            roots.push_back(i);
        } else if (parent >= 0 && static_cast<size_t>(parent) < count) {
            children[static_cast<size_t>(parent)].push_back(i);
        }
    }
    // Besides stopping repeats, shown is what the trailing loop reads to find the bones the walk
    // never reached.
    std::vector<bool> shown(count, false);
    *out += "skeleton: " + Number(static_cast<int64_t>(count)) + " bones\n";
    std::vector<std::pair<size_t, size_t>> stack;  // bone, depth
    // Roots go on in reverse so the stack pops the lowest index first. Depth 1 means a root is
    // indented two spaces, its children four, and so on.
    for (auto root = roots.rbegin(); root != roots.rend(); ++root) stack.push_back({*root, 1});
    while (!stack.empty()) {
        auto [bone, depth] = stack.back();
        stack.pop_back();
        if (shown[bone]) continue;
        shown[bone] = true;
        *out += std::string(2 * depth, ' ') + BoneLine(file, file.bones[bone]) + "\n";
        // Children are also pushed in reverse, so siblings print in ascending index order.
        for (auto child = children[bone].rbegin(); child != children[bone].rend(); ++child) {
            stack.push_back({*child, depth + 1});
        }
    }
    // Unreached bones, such as members of a parent cycle, print flat at root indentation with
    // their stored parent value.
    for (size_t i = 0; i < count; ++i) {
        if (shown[i]) continue;
        *out += "  " + BoneLine(file, file.bones[i]) + " (parent " + Number(file.bones[i].parent) +
                ", not reached from a root)\n";
    }
}

// names: the file whose skeleton names the bone indices (the file itself,
// or for an MDM the MDX it was paired with).
void WriteSurfaces(const FileReport& file, const FileReport& names, std::string* out) {
    *out += "surfaces: " + Number(static_cast<int64_t>(file.surfaces.size())) + "\n";
    for (size_t s = 0; s < file.surfaces.size(); ++s) {
        const Surface& surface = file.surfaces[s];
        *out += "  #" + Number(static_cast<int64_t>(s)) + " " + Name(surface.name) + " shader " +
                Name(surface.shader) + "\n";
        *out += "    LOD minimum " + Number(surface.lodMinimum) + ", " +
                Number(surface.vertexCount) + " vertices, " + Number(surface.triangleCount) +
                " triangles\n";
        // The weights line appears only when the check read the weights; the bone reference count
        // line always appears.
        if (surface.weightsRead) {
            *out += "    weights " + Number(surface.weightTotal) + ", at most " +
                    Number(surface.mostWeights) + " per vertex\n";
        }
        *out += "    bone references " + Number(surface.boneReferenceCount);
        // Each index is resolved through names, so an MDM's references are labelled with its
        // paired MDX's bones, or left bare when those are unavailable.
        if (surface.boneReferencesRead && !surface.boneReferences.empty()) {
            std::string bones;
            for (int32_t bone : surface.boneReferences) {
                bones += (bones.empty() ? "" : ", ") + BoneName(names, bone);
            }
            *out += ": " + bones;
        }
        *out += "\n";
    }
}

void WriteTags(const FileReport& file, const FileReport& names, std::string* out) {
    *out += "tags: " + Number(static_cast<int64_t>(file.tags.size())) + "\n";
    for (size_t t = 0; t < file.tags.size(); ++t) {
        const Tag& tag = file.tags[t];
        std::string list;
        // Each entry carries its own leading space, so the line reads "bone list 0 1", or "bone
        // list empty" when the list has no entries.
        for (int32_t bone : tag.boneList) list += " " + Number(bone);
        *out += "  #" + Number(static_cast<int64_t>(t)) + " " + Name(tag.name) + " on bone " +
                BoneName(names, tag.attachBone) + ", bone list" + (list.empty() ? " empty" : list) +
                "\n";
    }
}

// Lowercases ASCII A to Z only; every other byte passes unchanged.
std::string Lower(const char* text) {
    std::string lower;
    for (const char* c = text; *c != '\0'; ++c) {
        lower += *c >= 'A' && *c <= 'Z' ? static_cast<char>(*c - 'A' + 'a') : *c;
    }
    return lower;
}

// The file's title and header summary.
void WriteFileHead(const FileReport& file, std::string* out) {
    *out += "== " + EscapeForTerminal(file.path) + ": " + KindName(file.kind);
    // An unrecognised file gets only its title line; its verdict comes later from EndFile.
    if (file.kind == FileKind::Unknown) {
        *out += " ==\n";
        return;
    }
    *out += (file.hasVersion ? " version " + Number(file.version) : std::string()) + " ==\n";
    if (Misnamed(file)) {
        *out += std::string("WARNING: ") + KindWithArticle(file.kind) + " file named ." +
                Lower(KindName(file.namedAs)) + "\n";
    }
    if (file.hasName) *out += "name: " + Name(file.name) + "\n";
    *out += "size: " + Number(file.sizeOnDisk) + " bytes on disk" +
            (file.hasEofOffset ? ", Offset to EOF " + Number(file.eofOffset) : std::string()) +
            "\n";
    if (file.hasLod) {
        *out += "LOD scale " + Real(file.lodScale) + ", bias " + Real(file.lodBias) + "\n";
    }
    std::string counts;
    for (const Count& count : file.counts) {
        counts +=
            (counts.empty() ? "" : ", ") + std::string(count.what) + " " + Number(count.value);
    }
    // The counts line is omitted when the file reports no counts.
    if (!counts.empty()) *out += "counts: " + counts + "\n";
    if (file.hasFrames) {
        *out += "frames: " + Number(file.frameCount) + ", stride " + Number(file.frameStride) +
                " bytes\n";
    }
}

// The text printer: a terminal's lines, names and paths escaped; each
// finding with its code, the first of the run with where it is explained.
class TextPrinter : public ReportPrinter {
public:
    TextPrinter(const Report& report, std::string* out) : report_(report), out_(out) {}

    void BeginFile(const FileReport& file) override {
        // files_ counts the files begun, so files are separated by a blank line with none before
        // the first. files_ - 1 is the index of the current file in report.files.
        if (files_++ > 0) *out_ += "\n";
        WriteFileHead(file, out_);
    }

    void ShowSection(const FileReport& file, Section section) override {
        // The MDM of a compared pair names its bones with the MDX's names.
        const PairReport& pair = report_.pair;
        // This relies on WalkReport calling BeginFile before a file's sections, so that files_ - 1
        // names the current file.
        bool paired = pair.checked && files_ - 1 == pair.mdm;
        const FileReport& names = paired ? report_.files[static_cast<size_t>(pair.mdx)] : file;
        switch (section) {
            case Section::Skeleton: WriteSkeleton(file, out_); break;
            case Section::Surfaces: WriteSurfaces(file, names, out_); break;
            case Section::Tags: WriteTags(file, names, out_); break;
        }
    }

    void HideSection(const FileReport&, Section, const std::string& sentence) override {
        State(sentence);
    }

    void EndFile(const FileReport& file, const FileSentences& sentences) override {
        bool faulty = file.fault.kind != FaultKind::None;
        // A code note is attached to the verdict only when the file has a fault.
        State(sentences.verdict, faulty ? CodeNote(file.fault.kind) : "");
        // Warning sentences are matched by position to file.warnings; a sentence without a
        // matching entry gets no note.
        for (size_t w = 0; w < sentences.warnings.size(); ++w) {
            State(sentences.warnings[w],
                  w < file.warnings.size() ? CodeNote(file.warnings[w].first.kind) : std::string());
        }
    }

    void Pair(const Report& report, const PairReport& pair,
              const std::vector<std::string>& lines) override {
        *out_ +=
            "\n== pair: " + EscapeForTerminal(report.files[static_cast<size_t>(pair.mdm)].path) +
            " with " + EscapeForTerminal(report.files[static_cast<size_t>(pair.mdx)].path) +
            " ==\n";
        // The line of a skipped pair names a path; the others quote names
        // the way the checkers' sentences do.
        size_t misfit = 0;
        for (const std::string& line : lines) {
            std::string note;
            // rfind with position 0 is a prefix test. Lines starting "misfit: " take pair.misfits
            // in order, while the fit and use lines get no note.
            if (pair.checked && line.rfind("misfit: ", 0) == 0 && misfit < pair.misfits.size()) {
                note = CodeNote(pair.misfits[misfit++].kind);
            }
            *out_ +=
                (pair.checked ? SentenceForTerminal(line) : EscapeForTerminal(line)) + note + "\n";
        }
    }

private:
    void State(const std::string& sentence, const std::string& note = "") {
        // An empty sentence prints nothing, not even a newline. This is how a section hidden with
        // no sentence stays silent.
        if (!sentence.empty()) *out_ += SentenceForTerminal(sentence) + note + "\n";
    }

    // " [code]" beside a finding's sentence; the first of the run also says
    // where the code is explained.
    std::string CodeNote(FaultKind kind) {
        std::string code = FaultCode(kind);
        std::string note = " [" + code + "]";
        if (!hinted_) note += " (rigsplit-inspect --explain " + code + ")";
        hinted_ = true;
        return note;
    }

    const Report& report_;
    std::string* out_;
    int files_ = 0;
    bool hinted_ = false;
};

}  // namespace

std::string EscapeForTerminal(const std::string& bytes) {
    // Paths and names pass both kEscapeBackslash and kEscapeNonAscii, while sentences below pass
    // only kEscapeNonAscii.
    return EscapeName(bytes, kEscapeBackslash | kEscapeNonAscii);
}

std::string SentenceForTerminal(const std::string& sentence) {
    return EscapeName(sentence, kEscapeNonAscii);
}

std::string ReportText(const Report& report) {
    std::string out;
    TextPrinter printer(report, &out);
    WalkReport(report, &printer);
    return out;
}

// For each file the order is BeginFile, then Skeleton, Surfaces and Tags where the kind has them,
// then EndFile. The pair comes after every file. An MDS has a skeleton and surfaces, an MDX a
// skeleton, and an MDM surfaces and tags.
void WalkReport(const Report& report, ReportPrinter* printer) {
    for (const FileReport& file : report.files) {
        printer->BeginFile(file);
        // The sections array holds references into sentences, which lives through the whole
        // iteration.
        const FileSentences sentences = SentencesOf(file);
        const struct {
            Section section;
            bool has, read;
            const std::string& sentence;
        } sections[] = {
            {Section::Skeleton, file.kind == FileKind::Mds || file.kind == FileKind::Mdx,
             file.skeletonRead, sentences.skeleton},
            {Section::Surfaces, file.kind == FileKind::Mds || file.kind == FileKind::Mdm,
             file.surfacesRead, sentences.surfaces},
            {Section::Tags, file.kind == FileKind::Mdm, file.tagsRead, sentences.tags},
        };
        for (const auto& section : sections) {
            if (!section.has) continue;
            if (section.read) {
                printer->ShowSection(file, section.section);
            } else {
                // The sentence may be empty, for example for a sound file whose section was not
                // read.
                printer->HideSection(file, section.section, section.sentence);
            }
        }
        printer->EndFile(file, sentences);
    }
    if (report.pair.mdm >= 0) printer->Pair(report, report.pair, SentencesOf(report.pair));
}

// The kind conditions below mirror the has flags in WalkReport. "Not shown" sentences are produced
// only for a faulty file; otherwise the sentence stays empty.
FileSentences SentencesOf(const FileReport& file) {
    FileSentences sentences;
    bool faulty = file.fault.kind != FaultKind::None;
    // An unrecognised kind yields only a verdict, built from its fault sentence.
    if (file.kind == FileKind::Unknown) {
        sentences.verdict = "verdict: " + file.fault.sentence;
        return sentences;
    }
    if (faulty && !file.skeletonRead && file.kind != FileKind::Mdm) {
        sentences.skeleton = "skeleton: not shown, the check did not prove it";
    }
    if (faulty && !file.surfacesRead && file.kind != FileKind::Mdx) {
        sentences.surfaces = "surfaces: not shown, the check did not prove them";
    }
    if (faulty && !file.tagsRead && file.kind == FileKind::Mdm) {
        sentences.tags = "tags: not shown, the check did not prove them";
    }
    sentences.verdict = "verdict: " + (faulty ? file.fault.sentence : std::string("sound"));
    // Each warning names its total, so a notice seen once ends "(1 in all)".
    for (const Notice& warning : file.warnings) {
        sentences.warnings.push_back("WARNING: " + warning.first.sentence + " (" +
                                     Number(warning.count) + " in all)");
    }
    return sentences;
}

// With no pair, the result is empty. An unchecked pair gives its one skipped line. A checked pair
// gives the fit sentence only when there are no misfits, then one line per misfit, then the use
// sentence last, so two misfits give three lines.
std::vector<std::string> SentencesOf(const PairReport& pair) {
    if (pair.mdm < 0) return {};
    if (!pair.checked) return {pair.skipped};
    std::vector<std::string> lines;
    if (pair.misfits.empty()) lines.push_back(FitSentence(pair));
    for (const Finding& misfit : pair.misfits) lines.push_back("misfit: " + misfit.sentence);
    lines.push_back(UseSentence(pair));
    return lines;
}

}  // namespace rigsplit::inspect
