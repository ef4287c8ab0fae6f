// What changed between two model files of the same kind, as data.
//
// DiffFiles reads two file images held in memory (no file I/O), judges each
// as InspectFiles does, and, when both are sound files of one kind, compares
// them field by field: the header, the skeleton by bone, the surfaces
// by index, the tags of an MDM by name, and the frames. Records that come in
// numbers (vertices, weights, triangles, collapse map bytes, bone
// references, frame headers, bone records) are summed up: how many differ,
// the largest change of a length, and, when every change is the same factor,
// that factor. DiffText and DiffJson present one DiffReport; DiffToJson does
// both steps for a front end without files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "inspect/inspect.h"

namespace rigsplit::inspect {

// A field's value as one file holds it.
struct DiffValue {
    enum class Type { Integer, Real, Name, Bits, List, Vector };
    Type type = Type::Integer;
    int64_t integer = 0;        // Integer; Bits: the 32 bits as stored
    float real = 0.0f;          // Real
    NameBytes name;             // Name
    std::vector<int32_t> list;  // List: bone indices
    std::vector<float> reals;   // Vector: three or nine reals
};

// One field that differs. field is its name in the format ("eofOffset",
// "parent", "attachOffset").
struct FieldChange {
    std::string field;
    DiffValue before, after;
};

// Records of one kind compared position by position.
struct RecordsChange {
    std::string what;  // "vertices", "weights", "triangles", "collapseMap" (bytes),
                       // "boneReferences", "frameHeaders", "boneRecords", "boneLengths"
    int64_t beforeCount = 0, afterCount = 0;
    int64_t compared = 0;   // records at positions both files have
    int64_t differing = 0;  // of those, the records that differ
    // Lengths: the largest change of a length in the differing records
    // (infinite when a length is not a finite number), and, when every
    // length that differs was multiplied by one factor and nothing else in
    // those records changed, that factor.
    bool hasLengths = false;
    double largestChange = 0.0;
    bool scaled = false;
    double factor = 1.0;
    // Angles (bone records): the largest change of an angle, in degrees, the
    // short way round the circle.
    bool hasAngles = false;
    double largestAngle = 0.0;
};

enum class Presence { Both, Added, Removed };

// Bones pair by name when each file's bone names are unique, else by index;
// bones left over at one index in both files are one bone renamed.
struct BoneDiff {
    int32_t index = 0;  // in the old file; in the new one for a bone added
    Presence presence = Presence::Both;
    NameBytes beforeName, afterName;  // empty for the side without the bone
    // "index" (moved), "name", "parent" (another bone, as stored),
    // "boneParam", "length", "flags"
    std::vector<FieldChange> fields;
};

struct SurfaceDiff {
    int32_t index = 0;
    Presence presence = Presence::Both;
    NameBytes beforeName, afterName;
    std::vector<FieldChange> fields;     // head fields
    std::vector<RecordsChange> records;  // only kinds with a difference
};

// Tags pair up by name, the n-th tag of a name with the n-th of that name.
struct TagDiff {
    NameBytes name;
    Presence presence = Presence::Both;
    int32_t beforeIndex = -1, afterIndex = -1;
    std::vector<FieldChange> fields;  // "index", "attachBone", "boneList", "attachOffset",
                                      // "axes", "boneListOffset", "nextTagOffset"
};

struct DiffReport {
    FileReport before, after;  // kind and verdict of each file
    // Empty when the files were compared; else why not, as one sentence.
    std::string trouble;
    std::vector<FieldChange> header;
    std::vector<BoneDiff> bones;
    RecordsChange boneLengths;  // every bone both have: a summary of their lengths
    std::vector<SurfaceDiff> surfaces;
    std::vector<TagDiff> tags;
    std::vector<FieldChange> frames;  // "frameCount", "stride"
    std::vector<RecordsChange> frameRecords;
};

DiffReport DiffFiles(const InputFile& before, const InputFile& after);

// True when the files were compared and hold the same in every field their
// format defines.
bool DiffSame(const DiffReport& diff);
// 0 the same, 1 they differ, 2 trouble: not compared.
int DiffExitStatus(const DiffReport& diff);

// The differences grouped by section, for a terminal; names escaped as in
// ReportText.
std::string DiffText(const DiffReport& diff);
// The same as one JSON document (documented in the README).
std::string DiffJson(const DiffReport& diff);
std::string DiffToJson(const InputFile& before, const InputFile& after);

}  // namespace rigsplit::inspect
