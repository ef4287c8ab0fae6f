// The skeletons as one Graphviz digraph: a cluster per file whose skeleton
// was read, a node per bone (plain bones as boxes, tag bones as dashed
// ellipses), an edge from each parent to its child. The tags of an MDM hang
// on the skeleton of the MDX it is paired with, dashed like an MDS's tag
// bones; an MDM without one draws the bone chains its tags list.
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "formats/names.h"
#include "inspect/inspect.h"

namespace rigsplit::inspect {

namespace {

// Text inside a double-quoted DOT string: control bytes (and Latin-1's
// second set, 0x80-0x9F) escaped as names print everywhere, the escape's
// backslash, like every quote and backslash of the name, escaped for DOT so
// that the graph shows a literal \xNN; the rest decoded as Latin-1.
std::string DotText(const std::string& bytes) {
    std::string text;
    for (char c : EscapeName(bytes, kEscapeLatin1Controls)) {
        if (c == '"' || c == '\\') text += '\\';
        text += Latin1ToUtf8(std::string(1, c));
    }
    return text;
}

std::string NodeId(size_t file, int32_t bone) {
    return "f" + std::to_string(file) + "b" + std::to_string(bone);
}

std::string TagNodeId(size_t file, size_t tag) {
    return "f" + std::to_string(file) + "t" + std::to_string(tag);
}

// The MDM whose tags hang on the MDX of file index f: the other half of the
// pair, when the pair check found one MDM and one MDX with tags and a
// skeleton to read.
const FileReport* TagsFor(const Report& report, size_t f) {
    const PairReport& pair = report.pair;
    if (pair.mdm < 0 || static_cast<size_t>(pair.mdx) != f) return nullptr;
    const FileReport& mdm = report.files[static_cast<size_t>(pair.mdm)];
    if (!mdm.tagsRead || !report.files[f].skeletonRead) return nullptr;
    return &mdm;
}

bool HungOnPairedMdx(const Report& report, size_t f) {
    return report.pair.mdm >= 0 && static_cast<size_t>(report.pair.mdm) == f &&
           TagsFor(report, static_cast<size_t>(report.pair.mdx)) != nullptr;
}

// Tags as dashed ellipses, each with a dashed edge from its attach bone
// when that names a node of the cluster (boneCount bones, or any index when
// boneCount is negative).
void WriteTags(size_t f, const FileReport& mdm, int32_t boneCount, std::string* out) {
    for (size_t t = 0; t < mdm.tags.size(); ++t) {
        const Tag& tag = mdm.tags[t];
        *out += "    " + TagNodeId(f, t) + " [label=\"tag #" + std::to_string(t) + " " +
                DotText(tag.name) + "\", shape=ellipse, style=dashed];\n";
        if (tag.attachBone < 0 || (boneCount >= 0 && tag.attachBone >= boneCount)) continue;
        *out +=
            "    " + NodeId(f, tag.attachBone) + " -> " + TagNodeId(f, t) + " [style=dashed];\n";
    }
}

// An MDM alone: the bones its tags' bone lists name, as the chains those
// lists are (root first), and its tags on their attach bones.
void WriteMdmTags(size_t f, const FileReport& mdm, std::string* out) {
    std::set<int32_t> bones;
    std::set<std::pair<int32_t, int32_t>> links;
    for (const Tag& tag : mdm.tags) {
        if (tag.attachBone >= 0) bones.insert(tag.attachBone);
        for (size_t j = 0; j < tag.boneList.size(); ++j) {
            if (tag.boneList[j] < 0) continue;
            bones.insert(tag.boneList[j]);
            if (j > 0 && tag.boneList[j - 1] >= 0)
                links.insert({tag.boneList[j - 1], tag.boneList[j]});
        }
    }
    for (int32_t bone : bones) {
        *out += "    " + NodeId(f, bone) + " [label=\"bone " + std::to_string(bone) +
                "\", shape=box, style=rounded];\n";
    }
    for (const auto& link : links) {
        *out += "    " + NodeId(f, link.first) + " -> " + NodeId(f, link.second) + ";\n";
    }
    WriteTags(f, mdm, -1, out);
}

}  // namespace

std::vector<std::string> DotNotDrawn(const Report& report) {
    std::vector<std::string> reasons;
    for (size_t f = 0; f < report.files.size(); ++f) {
        const FileReport& file = report.files[f];
        std::string why;
        if (file.kind == FileKind::Unknown) {
            continue;  // a file of no known kind is trouble of its own
        } else if (file.kind != FileKind::Mdm && !file.skeletonRead) {
            why = "the check did not prove its skeleton inside the file";
        } else if (file.kind == FileKind::Mdm && !file.tagsRead) {
            why = "an MDM holds no skeleton, and the check did not prove its tags inside the file";
        } else if (file.kind == FileKind::Mdm && file.tags.empty()) {
            why = "an MDM holds no skeleton, and this one has no tags";
        }
        if (!why.empty()) reasons.push_back(file.path + ": nothing to draw: " + why + ".");
    }
    return reasons;
}

std::string ReportDot(const Report& report) {
    std::string out =
        "digraph skeletons {\n"
        "  rankdir=LR;\n"
        "  node [fontname=\"Helvetica\", fontsize=10];\n";
    for (size_t f = 0; f < report.files.size(); ++f) {
        const FileReport& file = report.files[f];
        bool mdmTags = file.kind == FileKind::Mdm && file.tagsRead && !file.tags.empty() &&
                       !HungOnPairedMdx(report, f);
        if (!file.skeletonRead && !mdmTags) continue;
        out += "  subgraph cluster_" + std::to_string(f) + " {\n";
        std::string title = DotText(file.path) + " (" + KindName(file.kind) + ")";
        const FileReport* tags = TagsFor(report, f);
        if (tags != nullptr) title += ", tags of " + DotText(tags->path);
        out += "    label=\"" + title + "\";\n";
        if (mdmTags) {
            WriteMdmTags(f, file, &out);
            out += "  }\n";
            continue;
        }
        for (const Bone& bone : file.bones) {
            std::string label = "#" + std::to_string(bone.index) + " " + DotText(bone.name);
            std::string style = "shape=box, style=rounded";
            if (file.kind == FileKind::Mds && bone.isTag) {
                label += "\\ntag #" + std::to_string(bone.tagIndex);
                style = "shape=ellipse, style=dashed";
            } else if (file.kind == FileKind::Mds) {
                label += "\\nMDX " + std::to_string(bone.mdxIndex);
            }
            out += "    " + NodeId(f, bone.index) + " [label=\"" + label + "\", " + style + "];\n";
        }
        for (const Bone& bone : file.bones) {
            if (bone.parent < 0 || bone.parent >= static_cast<int32_t>(file.bones.size())) {
                continue;
            }
            out += "    " + NodeId(f, bone.parent) + " -> " + NodeId(f, bone.index) + ";\n";
        }
        if (tags != nullptr) {
            WriteTags(f, *tags, static_cast<int32_t>(file.bones.size()), &out);
        }
        out += "  }\n";
    }
    return out + "}\n";
}

std::string InspectToDot(const std::vector<InputFile>& files, const Options& options) {
    return ReportDot(InspectFiles(files, options));
}

}  // namespace rigsplit::inspect
