// A diff as one JSON document; names decode as Latin-1, as in ReportJson.
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "inspect/diff.h"

namespace rigsplit::inspect {

namespace {

using nlohmann::json;

// JSON has no NaN or infinity, so a real that is not finite is written as null. This includes a
// largest change that the diff marks infinite because a length was not a finite number.
json RealJson(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

// Integer and Bits both give the stored integer, so bits appear as a decimal number here and as
// hex only in the text form. Each Vector entry goes through RealJson on its own, so one NaN
// component becomes null and the other entries keep their values.
json ValueJson(const DiffValue& value) {
    switch (value.type) {
        case DiffValue::Type::Integer:
        case DiffValue::Type::Bits: return value.integer;
        case DiffValue::Type::Real: return RealJson(static_cast<double>(value.real));
        case DiffValue::Type::Name: return Latin1ToUtf8(value.name);
        case DiffValue::Type::List: return value.list;
        case DiffValue::Type::Vector: {
            json reals = json::array();
            for (float real : value.reals) reals.push_back(RealJson(static_cast<double>(real)));
            return reals;
        }
    }
    // Reached only when type holds a value outside the enum.
    return nullptr;
}

// Each change becomes an object of field, before and after. An empty vector gives an empty array,
// not null.
json ChangesJson(const std::vector<FieldChange>& changes) {
    json list = json::array();
    for (const FieldChange& change : changes) {
        list.push_back({{"field", change.field},
                        {"before", ValueJson(change.before)},
                        {"after", ValueJson(change.after)}});
    }
    return list;
}

// The three summary figures are null when their flag is off. A consumer can then tell a kind of
// record with no lengths or angles apart from a change of zero. scaledBy carries the factor only
// when every differing length was multiplied by it.
json RecordsJson(const RecordsChange& change) {
    return {{"what", change.what},
            {"beforeCount", change.beforeCount},
            {"afterCount", change.afterCount},
            {"compared", change.compared},
            {"differing", change.differing},
            {"largestChange", change.hasLengths ? RealJson(change.largestChange) : json(nullptr)},
            {"scaledBy", change.scaled ? json(change.factor) : json(nullptr)},
            {"largestAngleDegrees", change.hasAngles ? json(change.largestAngle) : json(nullptr)}};
}

// Fallback for a value outside the enum.
const char* PresenceName(Presence presence) {
    switch (presence) {
        case Presence::Both: return "both";
        case Presence::Added: return "added";
        case Presence::Removed: return "removed";
    }
    return "both";
}

// A name as JSON, null for the side that does not have the record.
json SideName(const NameBytes& name, bool present) {
    return present ? json(Latin1ToUtf8(name)) : json(nullptr);
}

// A file counts as sound when its kind is known and no fault was recorded. For a sound file, fault
// and code are null; otherwise the fault sentence is decoded as Latin-1 and the fault code is
// added.
json FileJson(const FileReport& file) {
    bool sound = file.kind != FileKind::Unknown && file.fault.kind == FaultKind::None;
    return {{"path", file.path},
            {"kind", KindName(file.kind)},
            {"sound", sound},
            {"fault", sound ? json(nullptr) : json(Latin1ToUtf8(file.fault.sentence))},
            {"code", sound ? json(nullptr) : json(FaultCode(file.fault.kind))}};
}

// The record that only one file has, as that file holds it; null for a
// record both have.
json OneSidedBone(const DiffReport& diff, const BoneDiff& bone) {
    if (bone.presence == Presence::Both) return nullptr;
    // For an added bone, index counts in the new file; for a removed bone, it counts in the old
    // one. The file is picked to match.
    const FileReport& file = bone.presence == Presence::Added ? diff.after : diff.before;
    // An index past the end of that file's bones gives null instead of a read past the vector.
    if (bone.index >= static_cast<int32_t>(file.bones.size())) return nullptr;
    const Bone& held = file.bones[static_cast<size_t>(bone.index)];
    return {{"parent", held.parent},
            {"length", RealJson(static_cast<double>(held.length))},
            {"flags", held.flags}};
}

json OneSidedTag(const DiffReport& diff, const TagDiff& tag) {
    if (tag.presence == Presence::Both) return nullptr;
    bool added = tag.presence == Presence::Added;
    const FileReport& file = added ? diff.after : diff.before;
    // Like bones, an added tag is looked up by afterIndex in the new file and a removed tag by
    // beforeIndex in the old one. An index of -1 or one out of range gives null.
    int32_t index = added ? tag.afterIndex : tag.beforeIndex;
    if (index < 0 || index >= static_cast<int32_t>(file.tags.size())) return nullptr;
    const Tag& held = file.tags[static_cast<size_t>(index)];
    return {{"attachBone", held.attachBone}, {"boneList", held.boneList}};
}

json SkeletonJson(const DiffReport& diff) {
    json bones = json::array();
    for (const BoneDiff& bone : diff.bones) {
        // The name of the side that lacks the bone is empty bytes, so it is written as null rather
        // than as an empty string.
        bones.push_back(
            {{"index", bone.index},
             {"presence", PresenceName(bone.presence)},
             {"beforeName", SideName(bone.beforeName, bone.presence != Presence::Added)},
             {"afterName", SideName(bone.afterName, bone.presence != Presence::Removed)},
             {"changes", ChangesJson(bone.fields)},
             {"only", OneSidedBone(diff, bone)}});
    }
    return {{"bones", bones}, {"boneLengths", RecordsJson(diff.boneLengths)}};
}

json SurfacesJson(const DiffReport& diff) {
    json surfaces = json::array();
    for (const SurfaceDiff& surface : diff.surfaces) {
        json records = json::array();
        for (const RecordsChange& change : surface.records) records.push_back(RecordsJson(change));
        surfaces.push_back(
            {{"index", surface.index},
             {"presence", PresenceName(surface.presence)},
             {"beforeName", SideName(surface.beforeName, surface.presence != Presence::Added)},
             {"afterName", SideName(surface.afterName, surface.presence != Presence::Removed)},
             {"changes", ChangesJson(surface.fields)},
             {"records", records}});
    }
    return surfaces;
}

json TagsJson(const DiffReport& diff) {
    json tags = json::array();
    for (const TagDiff& tag : diff.tags) {
        tags.push_back(
            {{"name", Latin1ToUtf8(tag.name)},
             {"presence", PresenceName(tag.presence)},
             {"beforeIndex", tag.beforeIndex < 0 ? json(nullptr) : json(tag.beforeIndex)},
             {"afterIndex", tag.afterIndex < 0 ? json(nullptr) : json(tag.afterIndex)},
             {"changes", ChangesJson(tag.fields)},
             {"only", OneSidedTag(diff, tag)}});
    }
    return tags;
}

json FramesJson(const DiffReport& diff) {
    json records = json::array();
    for (const RecordsChange& change : diff.frameRecords) records.push_back(RecordsJson(change));
    return {{"changes", ChangesJson(diff.frames)}, {"records", records}};
}

}  // namespace

std::string DiffJson(const DiffReport& diff) {
    // The file entries, trouble, same and exitStatus are always written. The section keys exist
    // only when the files were compared.
    bool compared = diff.trouble.empty();
    FileKind kind = diff.before.kind;
    json document = {{"before", FileJson(diff.before)},
                     {"after", FileJson(diff.after)},
                     {"compared", compared},
                     {"trouble", compared ? json(nullptr) : json(diff.trouble)},
                     {"same", DiffSame(diff)}};
    // Compared files are of one kind, so the kind of the before file chooses the sections. For an
    // MDM, skeleton and frames are null while surfaces and tags are arrays. For an MDX, surfaces
    // and tags are null. Any other kind gets skeleton, surfaces and frames, with tags null.
    if (compared) {
        document["header"] = ChangesJson(diff.header);
        document["skeleton"] = kind == FileKind::Mdm ? json(nullptr) : SkeletonJson(diff);
        document["surfaces"] = kind == FileKind::Mdx ? json(nullptr) : SurfacesJson(diff);
        document["tags"] = kind == FileKind::Mdm ? TagsJson(diff) : json(nullptr);
        document["frames"] = kind == FileKind::Mdm ? json(nullptr) : FramesJson(diff);
    }
    document["exitStatus"] = DiffExitStatus(diff);
    // The document is indented by two spaces, and non-ASCII characters are left unescaped. The
    // replace handler puts U+FFFD in place of invalid UTF-8, such as raw bytes in a path, so dump
    // does not throw. A trailing newline ends the output.
    return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string DiffToJson(const InputFile& before, const InputFile& after) {
    return DiffJson(DiffFiles(before, after));
}

}  // namespace rigsplit::inspect
