// The skeletons as one Graphviz digraph: a cluster per file whose skeleton
// was read, a node per bone (plain bones as boxes, tag bones as dashed
// ellipses), an edge from each parent to its child.
#include <cstdio>
#include <string>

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

}  // namespace

std::string ReportDot(const Report& report) {
    std::string out =
        "digraph skeletons {\n"
        "  rankdir=LR;\n"
        "  node [fontname=\"Helvetica\", fontsize=10];\n";
    for (size_t f = 0; f < report.files.size(); ++f) {
        const FileReport& file = report.files[f];
        if (!file.skeletonRead) continue;
        out += "  subgraph cluster_" + std::to_string(f) + " {\n";
        out += "    label=\"" + DotText(file.path) + " (" + KindName(file.kind) + ")\";\n";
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
        out += "  }\n";
    }
    return out + "}\n";
}

std::string InspectToDot(const std::vector<InputFile>& files, const Options& options) {
    return ReportDot(InspectFiles(files, options));
}

}  // namespace rigsplit::inspect
