// The report as one JSON document. Names and sentences decode as Latin-1,
// one byte one character, so every byte of a name survives and the document
// is valid UTF-8 whatever a file holds; nlohmann-json does the escaping.
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "inspect/inspect.h"
#include "inspect/pair.h"

namespace rigsplit::inspect {

namespace {

using nlohmann::json;

// A float as a JSON number; null when it is not finite.
json Real(float value) {
    return std::isfinite(value) ? json(static_cast<double>(value)) : json(nullptr);
}

// -1 stands for "none" in the report's indices.
json Index(int64_t value) { return value < 0 ? json(nullptr) : json(value); }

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

json BonesJson(const FileReport& file) {
    json bones = json::array();
    for (const Bone& bone : file.bones) {
        json entry = {{"index", bone.index},
                      {"name", Latin1ToUtf8(bone.name)},
                      {"parent", bone.parent},
                      {"length", Real(bone.length)},
                      {"flags", bone.flags}};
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

json SurfacesJson(const FileReport& file) {
    json surfaces = json::array();
    for (const Surface& surface : file.surfaces) {
        surfaces.push_back(
            {{"name", Latin1ToUtf8(surface.name)},
             {"shader", Latin1ToUtf8(surface.shader)},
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

json TagsJson(const FileReport& file) {
    json tags = json::array();
    for (const Tag& tag : file.tags) {
        tags.push_back({{"name", Latin1ToUtf8(tag.name)},
                        {"attachBone", tag.attachBone},
                        {"boneList", tag.boneList}});
    }
    return tags;
}

json FileJson(const FileReport& file) {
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
    if (file.kind == FileKind::Unknown) {
        entry["header"] = nullptr;
        return entry;
    }
    json counts = json::object();
    for (const Count& count : file.counts) counts[count.what] = count.value;
    entry["header"] = {{"version", file.version},
                       {"name", Latin1ToUtf8(file.name)},
                       {"eofOffset", file.eofOffset},
                       {"counts", counts}};
    if (file.hasLod) {
        entry["header"]["lodScale"] = Real(file.lodScale);
        entry["header"]["lodBias"] = Real(file.lodBias);
    }
    if (file.hasFrames) {
        entry["frames"] = {{"count", file.frameCount}, {"stride", file.frameStride}};
    }
    if (file.kind != FileKind::Mdm) {
        entry["skeleton"] = file.skeletonRead ? BonesJson(file) : json(nullptr);
    }
    if (file.kind != FileKind::Mdx) {
        entry["surfaces"] = file.surfacesRead ? SurfacesJson(file) : json(nullptr);
    }
    if (file.kind == FileKind::Mdm) {
        entry["tags"] = file.tagsRead ? TagsJson(file) : json(nullptr);
    }
    return entry;
}

// The MDX bones the MDM uses, with their MDX names; null when not compared.
json UsedBonesJson(const Report& report) {
    const PairReport& pair = report.pair;
    if (!pair.checked) return nullptr;
    const FileReport& mdx = report.files[static_cast<size_t>(pair.mdx)];
    json bones = json::array();
    for (int32_t bone : pair.usedBones) {
        bones.push_back(
            {{"index", bone}, {"name", Latin1ToUtf8(mdx.bones[static_cast<size_t>(bone)].name)}});
    }
    return bones;
}

json PairJson(const Report& report) {
    const PairReport& pair = report.pair;
    if (pair.mdm < 0) return nullptr;
    json misfits = json::array();
    for (const Finding& misfit : pair.misfits) misfits.push_back(FindingJson(misfit));
    return {{"mdm", pair.mdm},
            {"mdx", pair.mdx},
            {"compared", pair.checked},
            {"skipped", pair.checked ? json(nullptr) : json(pair.skipped)},
            {"fits", pair.checked && pair.misfits.empty()},
            {"misfits", misfits},
            {"fitMessage",
             pair.checked && pair.misfits.empty() ? json(FitSentence(pair)) : json(nullptr)},
            {"usedMessage", pair.checked ? json(UseSentence(pair)) : json(nullptr)},
            {"mdxBoneCount", pair.checked ? json(pair.mdxBoneCount) : json(nullptr)},
            {"usedBones", UsedBonesJson(report)}};
}

}  // namespace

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

std::string ReportJson(const Report& report) {
    json files = json::array();
    for (const FileReport& file : report.files) files.push_back(FileJson(file));
    json unreadable = json::array();
    for (const Unreadable& file : report.unreadable) {
        unreadable.push_back({{"path", file.path}, {"reason", file.reason}});
    }
    json document = {{"files", files},
                     {"pair", PairJson(report)},
                     {"unreadable", unreadable},
                     {"exitStatus", ExitStatus(report)}};
    // Paths come from the command line and may be in any encoding: bytes that
    // are not UTF-8 become U+FFFD there, so the document stays valid.
    return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string InspectToJson(const std::vector<InputFile>& files, const Options& options) {
    return ReportJson(InspectFiles(files, options));
}

}  // namespace rigsplit::inspect
