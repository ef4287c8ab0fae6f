// A diff as text for a terminal: one section per part of the file, one line
// per record that differs, records that come in numbers summed up. Every
// byte from a file passes through EscapeForTerminal.
#include <cmath>
#include <cstdio>
#include <string>

#include "inspect/diff.h"

namespace rigsplit::inspect {

namespace {

std::string Number(int64_t value) { return std::to_string(value); }

// %g keeps at most six significant digits and drops trailing zeros, so a factor of 1.5 prints as
// "1.5". Infinity and NaN print as the C library spells them.
std::string Real(double value) {
    char text[48];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string Quoted(const NameBytes& name) { return "\"" + EscapeForTerminal(name) + "\""; }

std::string ValueText(const DiffValue& value) {
    switch (value.type) {
        case DiffValue::Type::Integer: return Number(value.integer);
        case DiffValue::Type::Real: return Real(static_cast<double>(value.real));
        case DiffValue::Type::Name: return Quoted(value.name);
        // Eight hex digits with leading zeros, so a 32-bit value of 255 prints as 0x000000FF. The
        // 16-byte buffer holds "0x", eight digits and the terminator.
        case DiffValue::Type::Bits: {
            char text[16];
            std::snprintf(text, sizeof text, "0x%08llX",
                          static_cast<unsigned long long>(value.integer));
            return text;
        }
        // Indices are joined by single spaces, so {3, 7} prints "3 7". An empty list prints
        // "(none)", which keeps an emptied bone list visible.
        case DiffValue::Type::List: {
            std::string text;
            for (int32_t bone : value.list) text += (text.empty() ? "" : " ") + Number(bone);
            return text.empty() ? "(none)" : text;
        }
        case DiffValue::Type::Vector: {
            std::string text;
            for (float real : value.reals) {
                text += (text.empty() ? "" : ", ") + Real(static_cast<double>(real));
            }
            return "(" + text + ")";
        }
    }
    // Reached only when type holds a value outside the enum.
    return "";
}

// A bone index with its name in the file, when it names a bone.
std::string BoneText(const FileReport& file, int64_t bone) {
    // An index that names no bone in this file, such as a root's parent of -1, prints as the bare
    // number. Parent 2 prints as 2 followed by that bone's quoted name.
    if (bone < 0 || bone >= static_cast<int64_t>(file.bones.size())) return Number(bone);
    return Number(bone) + " " + Quoted(file.bones[static_cast<size_t>(bone)].name);
}

// A bone that only one file has: its name, parent and length, and whether
// an MDS has it as a tag bone.
std::string BoneSummary(const FileReport& file, int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(file.bones.size())) return Number(index);
    const Bone& bone = file.bones[static_cast<size_t>(index)];
    // The tag bone note is added only for an MDS whose bone has nonzero flags.
    return Quoted(bone.name) + " (parent " + BoneText(file, bone.parent) + ", length " +
           Real(static_cast<double>(bone.length)) +
           (file.kind == FileKind::Mds && bone.flags != 0 ? ", tag bone)" : ")");
}

// A tag that only one file has: its name, index, attach bone and bone list.
std::string TagSummary(const FileReport& file, int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(file.tags.size())) return Number(index);
    const Tag& tag = file.tags[static_cast<size_t>(index)];
    // The bone list is wrapped in a List value so that it is formatted by ValueText, and an empty
    // list reads "(none)".
    DiffValue list;
    list.type = DiffValue::Type::List;
    list.list = tag.boneList;
    return Quoted(tag.name) + " (#" + Number(index) + ") on bone " + Number(tag.attachBone) +
           ", bone list " + ValueText(list);
}

std::string ChangeText(const FieldChange& change, const DiffReport& diff) {
    // A parent change is shown with names from each side: the old index is looked up in the old
    // file and the new index in the new file, because one index can name different bones in the
    // two files.
    if (change.field == "parent") {
        return "parent " + BoneText(diff.before, change.before.integer) + " -> " +
               BoneText(diff.after, change.after.integer);
    }
    return change.field + " " + ValueText(change.before) + " -> " + ValueText(change.after);
}

// skip names one field to leave out. The default empty name matches no field. WriteSkeleton passes
// "length" when bone lengths are already reported as one scaled line.
std::string ChangesText(const std::vector<FieldChange>& changes, const DiffReport& diff,
                        const char* skip = "") {
    std::string text;
    for (const FieldChange& change : changes) {
        if (change.field == skip) continue;
        text += (text.empty() ? "" : ", ") + ChangeText(change, diff);
    }
    return text;
}

struct RecordWords {
    const char* what;
    const char* noun;        // "weights"
    const char* scaledNoun;  // "weight offsets"
    const char* length;      // "offset"
};

// Maps each what key of a RecordsChange to its wording. An empty scaledNoun or length marks a kind
// whose text never uses that word.
const RecordWords kWords[] = {
    {"vertices", "vertices", "", ""},
    {"weights", "weights", "weight offsets", "offset"},
    {"triangles", "triangles", "", ""},
    {"collapseMap", "collapse map bytes", "", ""},
    {"boneReferences", "bone references", "", ""},
    {"frameHeaders", "frame headers", "frame headers", "length"},
    {"boneRecords", "bone records", "", ""},
    {"boneLengths", "bone lengths", "bone lengths", "length"},
};

RecordWords WordsOf(const std::string& what) {
    for (const RecordWords& words : kWords) {
        if (what == words.what) return words;
    }
    // An unknown key falls back to generic words instead of failing.
    return {"", "records", "records", "value"};
}

// "656 weight offsets scaled by 1.5", or "vertices 368 -> 370, 12 of 368
// vertices differ", with the largest change of a length or an angle.
std::string RecordsText(const RecordsChange& change) {
    // For example, counts 368 and 370 with 12 of the 368 compared records differing give "vertices
    // 368 -> 370, 12 of 368 vertices differ". Equal counts with nothing differing give an empty
    // string.
    RecordWords words = WordsOf(change.what);
    std::string text;
    if (change.beforeCount != change.afterCount) {
        text = std::string(words.noun) + " " + Number(change.beforeCount) + " -> " +
               Number(change.afterCount);
    }
    if (change.differing == 0) return text;
    if (!text.empty()) text += ", ";
    // A scaled summary returns here, so neither the per-record count nor the largest change is
    // added. For example, 656 differing weights with a factor of 1.5 read "656 weight offsets
    // scaled by 1.5".
    if (change.scaled) {
        return text + Number(change.differing) + " " + words.scaledNoun + " scaled by " +
               Real(change.factor);
    }
    text +=
        Number(change.differing) + " of " + Number(change.compared) + " " + words.noun + " differ";
    // A largest change of zero is left out. An infinite one passes the test and is written as "not
    // a number", because it stands for a length that was not finite.
    if (change.hasLengths && change.largestChange > 0.0) {
        text += ", largest " + std::string(words.length) + " change " +
                (std::isfinite(change.largestChange) ? Real(change.largestChange)
                                                     : std::string("not a number"));
    }
    if (change.hasAngles && change.largestAngle > 0.0) {
        text += ", largest angle change " + Real(change.largestAngle) + " degrees";
    }
    return text;
}

void WriteSkeleton(const DiffReport& diff, std::string* out) {
    // When all bone lengths scaled by one factor, that summary comes first and the per-bone length
    // changes are skipped. A bone whose only change is its length then prints no line.
    bool scaled = diff.boneLengths.scaled;
    std::string lines;
    if (scaled) lines += "  " + RecordsText(diff.boneLengths) + "\n";
    for (const BoneDiff& bone : diff.bones) {
        std::string index = "#" + Number(bone.index) + " ";
        if (bone.presence == Presence::Added) {
            lines += "  + " + index + BoneSummary(diff.after, bone.index) + "\n";
        } else if (bone.presence == Presence::Removed) {
            lines += "  - " + index + BoneSummary(diff.before, bone.index) + "\n";
        } else {
            // Bones in both files are labelled by their old name. A rename shows as a "name"
            // change in the list.
            std::string changes = ChangesText(bone.fields, diff, scaled ? "length" : "");
            if (!changes.empty())
                lines += "  " + index + Quoted(bone.beforeName) + ": " + changes + "\n";
        }
    }
    // Unlike the other sections, the skeleton heading is written only when at least one line is,
    // since skipped length changes can leave nothing to show.
    if (!lines.empty()) *out += "skeleton:\n" + lines;
}

void WriteSurfaces(const DiffReport& diff, std::string* out) {
    // Every surface in the vector gets a line, including one present in both files. Its field and
    // record changes are indented under it.
    if (diff.surfaces.empty()) return;
    *out += "surfaces:\n";
    for (const SurfaceDiff& surface : diff.surfaces) {
        std::string index = "#" + Number(surface.index) + " ";
        if (surface.presence == Presence::Added) {
            *out += "  + " + index + Quoted(surface.afterName) + "\n";
            continue;
        }
        if (surface.presence == Presence::Removed) {
            *out += "  - " + index + Quoted(surface.beforeName) + "\n";
            continue;
        }
        *out += "  " + index + Quoted(surface.beforeName) + "\n";
        for (const FieldChange& change : surface.fields) {
            *out += "    " + ChangeText(change, diff) + "\n";
        }
        for (const RecordsChange& records : surface.records) {
            *out += "    " + RecordsText(records) + "\n";
        }
    }
}

void WriteTags(const DiffReport& diff, std::string* out) {
    if (diff.tags.empty()) return;
    *out += "tags:\n";
    for (const TagDiff& tag : diff.tags) {
        // Added tags are summarized from the new file by afterIndex, and removed tags from the old
        // file by beforeIndex.
        if (tag.presence == Presence::Added) {
            *out += "  + " + TagSummary(diff.after, tag.afterIndex) + "\n";
        } else if (tag.presence == Presence::Removed) {
            *out += "  - " + TagSummary(diff.before, tag.beforeIndex) + "\n";
        } else {
            *out += "  " + Quoted(tag.name) + "\n";
            for (const FieldChange& change : tag.fields) {
                *out += "    " + ChangeText(change, diff) + "\n";
            }
        }
    }
}

void WriteFrames(const DiffReport& diff, std::string* out) {
    // The frame count and stride changes share one line. Each record summary takes a line of its
    // own.
    if (diff.frames.empty() && diff.frameRecords.empty()) return;
    *out += "frames:\n";
    if (!diff.frames.empty()) *out += "  " + ChangesText(diff.frames, diff) + "\n";
    for (const RecordsChange& records : diff.frameRecords) {
        *out += "  " + RecordsText(records) + "\n";
    }
}

}  // namespace

std::string DiffText(const DiffReport& diff) {
    // Files that were not compared produce no text. The reason is left in diff.trouble.
    if (!diff.trouble.empty()) return "";
    std::string out = "--- " + EscapeForTerminal(diff.before.path) + " (" +
                      KindName(diff.before.kind) + ")\n+++ " + EscapeForTerminal(diff.after.path) +
                      " (" + KindName(diff.after.kind) + ")\n";
    // Identical files get the two path lines and one sentence naming the format, with no sections
    // after them.
    if (DiffSame(diff)) {
        return out + "same in every field of the " + KindName(diff.before.kind) + " format\n";
    }
    if (!diff.header.empty()) {
        out += "header:\n";
        for (const FieldChange& change : diff.header) out += "  " + ChangeText(change, diff) + "\n";
    }
    // The sections follow in a fixed order: header, skeleton, surfaces, tags, frames. Each writer
    // adds its heading itself and writes nothing when it has no content.
    WriteSkeleton(diff, &out);
    WriteSurfaces(diff, &out);
    WriteTags(diff, &out);
    WriteFrames(diff, &out);
    return out;
}

}  // namespace rigsplit::inspect
