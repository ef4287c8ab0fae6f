// The one fault model of every checker, loader, operation and the pair check.
//
// A finding says what is wrong (its kind, with a stable code and a
// severity), where (one Location), which value was wrong, and one sentence
// that names the record and the value. Faults stop an operation; notices
// leave the file usable and are counted beside the verdict. The codes below
// are published: front ends print them (the inspector's JSON, the page) and
// scripts match on them, so a code never changes once released; a new kind
// gets a new code.
#pragma once

#include <cstdint>
#include <string>

namespace rigsplit {

// What is wrong. None marks a sound file.
enum class FaultKind : uint8_t {
    None,
    ShortImage,          // the image is shorter than its header or its eofOffset
    NegativeCount,       // a count below zero
    TooMany,             // more bones than a conversion can map
    OutsideImage,        // a record, or part of one, lies outside the image
    NoProgress,          // a stored step does not lead on to the next record
    Overlap,             // a record begins inside records before it
    BadBoneIndex,        // a bone index names no bone of the file
    BadParent,           // a parent index names no bone of the file
    NoParent,            // a tag bone has no parent to hang on
    ParentCycle,         // a parent chain never reaches a root
    OutsideMdxSkeleton,  // after renumbering, an index lies outside the MDX skeleton
    TooLarge,            // the file or the output of an operation exceeds its buffer
    SurfaceAfterTags,    // a surface lies at or after the tag block a replacement overwrites
    WrongIdent,          // the header's ident is not the format's
    WrongVersion,        // the header's version is not the format's
    NoFrames,            // an MDS without animation frames
    NotInMdx,            // pair: an MDM bone index names no bone of the MDX
    ChainMismatch,       // pair: a tag's bone list is not its attach bone's chain in the MDX
    // Notices: the file stays usable.
    SurfaceSizeMismatch,  // a surface's stored offsets disagree with its counts
    MovedInMdm,           // an MDM reference to a tag bone moves to the next plain bone
    MovedInMdx,           // an MDX parent that is a tag bone moves to the next plain bone
};

enum class Severity : uint8_t { None, Error, Warning };

// The published description of a kind.
struct FaultInfo {
    FaultKind kind;
    const char* code;     // stable, camelCase ASCII
    Severity severity;    // Error: a fault; Warning: a notice
    const char* summary;  // one line: what the code means
    const char* remedy;   // one line: what a user can do about it
};

// Every kind in the order of FaultKind, None first.
extern const FaultInfo kFaultKinds[];
extern const int kFaultKindCount;

const FaultInfo& DescribeFault(FaultKind kind);
inline const char* FaultCode(FaultKind kind) { return DescribeFault(kind).code; }
// The kind with this code; None for a code that is not in the list.
FaultKind FaultKindOfCode(const std::string& code);
const char* SeverityName(Severity severity);  // "error", "warning", "none"

// Which record a finding is about.
enum class ModelRecord : uint8_t {
    Header,
    Bone,           // index: the bone
    BoneInfos,      // the whole bone info array
    Frames,         // the whole frame array
    Surface,        // index: the surface
    Vertex,         // index: surface, item: vertex
    Weight,         // index: surface, item: vertex, subItem: weight
    BoneReference,  // index: surface, item: bone reference
    Tag,            // index: the tag (MDM)
    BoneList,       // index: the tag (MDM) or tag bone (MDS), item: entry
    TagBone,        // index: the MDS tag bone
    TagBlock,       // the bytes from tagsOffset to eofOffset
    Output,         // the file an operation would write
};

const char* RecordCode(ModelRecord record);  // "header", "bone", ... as the JSON prints it

// Where a finding lies: the record and its place. An index, item or subItem
// of -1 does not apply to the record; an offset of -1 is not known.
struct Location {
    ModelRecord record = ModelRecord::Header;
    int32_t index = -1;    // bone, surface or tag
    int32_t item = -1;     // vertex, bone reference or bone-list entry
    int32_t subItem = -1;  // weight of a vertex
    int64_t offset = -1;   // where the record begins in the image
};

// A record of the file itself (the header, a whole array, the output).
inline Location Whole(ModelRecord record) { return Location{record, -1, -1, -1, -1}; }
inline Location WholeAt(ModelRecord record, int64_t offset) {
    return Location{record, -1, -1, -1, offset};
}
// Record #index (a bone, a surface, a tag).
inline Location RecordAt(ModelRecord record, int32_t index, int64_t offset) {
    return Location{record, index, -1, -1, offset};
}
// Item #item of record #index (a vertex of a surface, an entry of a bone list).
inline Location ItemAt(ModelRecord record, int32_t index, int32_t item, int64_t offset) {
    return Location{record, index, item, -1, offset};
}
// Sub-item #subItem of item #item of record #index (a weight of a vertex).
inline Location SubItemAt(ModelRecord record, int32_t index, int32_t item, int32_t subItem,
                          int64_t offset) {
    return Location{record, index, item, subItem, offset};
}

struct Finding {
    FaultKind kind = FaultKind::None;
    Location where;
    int64_t value = 0;  // the value found wrong
    // One sentence naming the record and the value, ending with its full
    // stop, without "ERROR:" and without a line break.
    std::string sentence;
};

// Fills a finding: kind, place, value, and the sentence from a printf format.
#if defined(__GNUC__)
__attribute__((format(printf, 5, 6)))
#endif
void SetFinding(Finding* finding, FaultKind kind, Location where, int64_t value,
                const char* format, ...);

// A condition that leaves the file usable: its first occurrence and how many
// times it occurs. count 0: none.
struct Notice {
    int32_t count = 0;
    Finding first;
};

}  // namespace rigsplit
