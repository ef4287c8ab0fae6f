// The report as text for a terminal. Every byte that comes from a file
// (names, and sentences that quote names) passes through EscapeForTerminal.
#include <cstdio>
#include <string>
#include <vector>

#include "inspect/inspect.h"
#include "inspect/pair.h"

namespace rigsplit::inspect {

namespace {

std::string Number(int64_t value) { return std::to_string(value); }

std::string Real(float value) {
    char text[48];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

std::string Name(const NameBytes& name) { return "\"" + EscapeForTerminal(name) + "\""; }

std::string BoneName(const FileReport& file, int32_t bone) {
    if (!file.skeletonRead || bone < 0 || bone >= static_cast<int32_t>(file.bones.size())) {
        return Number(bone);
    }
    return Number(bone) + " " + Name(file.bones[static_cast<size_t>(bone)].name);
}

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
        if (parent == -1) {
            roots.push_back(i);
        } else if (parent >= 0 && static_cast<size_t>(parent) < count) {
            children[static_cast<size_t>(parent)].push_back(i);
        }
    }
    std::vector<bool> shown(count, false);
    *out += "skeleton: " + Number(static_cast<int64_t>(count)) + " bones\n";
    std::vector<std::pair<size_t, size_t>> stack;  // bone, depth
    for (auto root = roots.rbegin(); root != roots.rend(); ++root) stack.push_back({*root, 1});
    while (!stack.empty()) {
        auto [bone, depth] = stack.back();
        stack.pop_back();
        if (shown[bone]) continue;
        shown[bone] = true;
        *out += std::string(2 * depth, ' ') + BoneLine(file, file.bones[bone]) + "\n";
        for (auto child = children[bone].rbegin(); child != children[bone].rend(); ++child) {
            stack.push_back({*child, depth + 1});
        }
    }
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
        if (surface.weightsRead) {
            *out += "    weights " + Number(surface.weightTotal) + ", at most " +
                    Number(surface.mostWeights) + " per vertex\n";
        }
        *out += "    bone references " + Number(surface.boneReferenceCount);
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
        for (int32_t bone : tag.boneList) list += " " + Number(bone);
        *out += "  #" + Number(static_cast<int64_t>(t)) + " " + Name(tag.name) + " on bone " +
                BoneName(names, tag.attachBone) + ", bone list" + (list.empty() ? " empty" : list) +
                "\n";
    }
}

std::string Lower(const char* text) {
    std::string lower;
    for (const char* c = text; *c != '\0'; ++c) {
        lower += *c >= 'A' && *c <= 'Z' ? static_cast<char>(*c - 'A' + 'a') : *c;
    }
    return lower;
}

// The code of a finding beside its sentence, " [code]"; the first one of a
// run also says where its explanation is.
std::string CodeNote(FaultKind kind, bool* hinted) {
    std::string code = FaultCode(kind);
    std::string note = " [" + code + "]";
    if (!*hinted) note += " (rigsplit-inspect --explain " + code + ")";
    *hinted = true;
    return note;
}

void WriteFile(const FileReport& file, const FileReport& names, bool* hinted, std::string* out) {
    *out += "== " + EscapeForTerminal(file.path) + ": " + KindName(file.kind);
    if (file.kind == FileKind::Unknown) {
        *out += " ==\nverdict: " + EscapeForTerminal(file.fault.sentence) +
                CodeNote(file.fault.kind, hinted) + "\n";
        return;
    }
    *out += " version " + Number(file.version) + " ==\n";
    if (Misnamed(file)) {
        *out += std::string("WARNING: ") + KindWithArticle(file.kind) + " file named ." +
                Lower(KindName(file.namedAs)) + "\n";
    }
    *out += "name: " + Name(file.name) + "\n";
    *out += "size: " + Number(file.sizeOnDisk) + " bytes on disk, Offset to EOF " +
            Number(file.eofOffset) + "\n";
    if (file.hasLod) {
        *out += "LOD scale " + Real(file.lodScale) + ", bias " + Real(file.lodBias) + "\n";
    }
    std::string counts;
    for (const Count& count : file.counts) {
        counts +=
            (counts.empty() ? "" : ", ") + std::string(count.what) + " " + Number(count.value);
    }
    *out += "counts: " + counts + "\n";
    if (file.hasFrames) {
        *out += "frames: " + Number(file.frameCount) + ", stride " + Number(file.frameStride) +
                " bytes\n";
    }
    bool faulty = file.fault.kind != FaultKind::None;
    if (file.skeletonRead) {
        WriteSkeleton(file, out);
    } else if (file.kind != FileKind::Mdm && faulty) {
        *out += "skeleton: not shown, the check did not prove it\n";
    }
    if (file.surfacesRead) {
        WriteSurfaces(file, names, out);
    } else if (file.kind != FileKind::Mdx && faulty) {
        *out += "surfaces: not shown, the check did not prove them\n";
    }
    if (file.tagsRead) {
        WriteTags(file, names, out);
    } else if (file.kind == FileKind::Mdm && faulty) {
        *out += "tags: not shown, the check did not prove them\n";
    }
    *out += "verdict: " +
            (faulty ? EscapeForTerminal(file.fault.sentence) + CodeNote(file.fault.kind, hinted)
                    : "sound") +
            "\n";
    for (const Notice& warning : file.warnings) {
        *out += "WARNING: " + EscapeForTerminal(warning.first.sentence) + " (" +
                Number(warning.count) + " in all)" + CodeNote(warning.first.kind, hinted) + "\n";
    }
}

}  // namespace

std::string EscapeForTerminal(const std::string& bytes) {
    std::string text;
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (byte == '\\') {
            text += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text;
}

std::string ReportText(const Report& report) {
    std::string out;
    const PairReport& pair = report.pair;
    bool hinted = false;
    for (size_t i = 0; i < report.files.size(); ++i) {
        if (i > 0) out += "\n";
        bool paired = pair.checked && static_cast<int>(i) == pair.mdm;
        const FileReport& names =
            paired ? report.files[static_cast<size_t>(pair.mdx)] : report.files[i];
        WriteFile(report.files[i], names, &hinted, &out);
    }
    if (pair.mdm >= 0) {
        out += "\n== pair: " + EscapeForTerminal(report.files[static_cast<size_t>(pair.mdm)].path) +
               " with " + EscapeForTerminal(report.files[static_cast<size_t>(pair.mdx)].path) +
               " ==\n";
        if (!pair.checked) {
            out += EscapeForTerminal(pair.skipped) + "\n";
        } else {
            if (pair.misfits.empty()) out += FitSentence(pair) + "\n";
            for (const Finding& misfit : pair.misfits) {
                out += "misfit: " + EscapeForTerminal(misfit.sentence) +
                       CodeNote(misfit.kind, &hinted) + "\n";
            }
            out += UseSentence(pair) + "\n";
        }
    }
    return out;
}

}  // namespace rigsplit::inspect
