// The checkers of the three model formats.
//
// Each checker walks an image the way the operations will read it and stops
// at the first fault: a record outside the image, a negative count, a walk
// that does not move forward, a bone index that names no bone, a parent chain
// that never reaches a root, records that overlap where an operation writes.
// It returns that fault as data (what, where, which value) with one sentence
// that names it, and prints nothing: the operations print the sentence as
// their "ERROR:" line, and other front ends list it as they like. After a
// check has passed, the operation walks the image without checking again.
//
// Conditions that leave a file usable (a surface whose stored offsets
// disagree with its counts, references to tag bones that the conversion
// moves to another bone) are returned as notices beside the verdict.
#pragma once

#include <cstdint>

namespace rigsplit {

// What is wrong. None marks a sound file (or a notice's record).
enum class FaultKind : uint8_t {
    None,
    ShortImage,          // the image is shorter than its header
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
    TooLarge,            // the output of a conversion or edit exceeds its buffer
    SurfaceAfterTags,    // a surface lies at or after the tag block a replacement overwrites
    WrongIdent,          // the header's ident is not the format's
    WrongVersion,        // the header's version is not the format's
    NoFrames,            // an MDS without animation frames
    // Notices: the file stays usable.
    SurfaceSizeMismatch,  // a surface's stored offsets disagree with its counts
    MovedReference,       // a reference to a tag bone moves to the next plain bone
};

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

struct Finding {
    FaultKind kind = FaultKind::None;
    ModelRecord record = ModelRecord::Header;
    int32_t index = -1;    // bone, surface or tag; -1 when the record is the file's own
    int32_t item = -1;     // vertex, bone reference or bone-list entry; -1 when none
    int32_t subItem = -1;  // weight of a vertex; -1 when none
    int64_t offset = -1;   // where the record begins in the image; -1 when not known
    int64_t value = 0;     // the value found wrong
    // One sentence naming the record and the value, ending with its full
    // stop, without "ERROR:" and without a line break.
    char sentence[1024] = {};
};

// A condition that leaves the file usable: its first occurrence and how many
// times it occurs. count 0: none.
struct Notice {
    int32_t count = 0;
    Finding first;
};

struct Findings {
    Finding fault;        // kind None when the check passed
    Notice surfaceSizes;  // MDS: surfaces whose stored offsets disagree with their counts
    Notice movedInMdm;    // MDS: weights, bone references, attach bones and bone-list
                          //      entries that the MDM build moves off a tag bone
    Notice movedInMdx;    // MDS: parents that the MDX build moves off a tag bone
};

// What an image is checked for: what the operation that uses it reads and
// writes. Whole is everything the format holds, the union of the others.
enum class MdsUse { ForMdx, ForMdm, Whole };
enum class MdmUse { Report, Rescale, TagTarget, TagSource, Whole };
enum class MdxUse { Header, BoneReplace, Rescale, Whole };

// Checks an MDS image of size bytes. ForMdx: the header, the skeleton and
// frames, every MDX parent after renumbering inside the MDX skeleton and
// reaching a root, the MDX fitting its buffer. ForMdm: the header, the
// skeleton, the surfaces by their packed layout (every weight and bone
// reference naming a bone, and inside the MDX skeleton after renumbering),
// every tag bone hanging on a parent whose chain ends, the MDM fitting its
// buffer. Whole: both. Returns true when no fault was found.
bool CheckMds(const uint8_t* image, int32_t size, MdsUse use, Findings* findings);

// Checks an MDM image. Report: the header, the surface heads along their
// chain, the tags with their bone lists. Rescale: as Report, with every
// vertex and weight, and no record beginning inside those before it.
// TagTarget: the header, the tag block inside the image, and every surface
// head before it. TagSource: the header and the tag block inside the image.
// Whole: Rescale, TagTarget and TagSource, with every surface's triangles and
// bone references inside the image, every record of a surface before the tags
// and every record of a tag inside the tag block. An empty array (no triangles, no bone
// list entries...) is never looked for, wherever its offset points.
bool CheckMdm(const uint8_t* image, int32_t size, MdmUse use, Findings* findings);

// Checks an MDX image. Header: the header alone. BoneReplace: the header and the bone infos,
// after the header. Rescale: the header, the frames and the bone infos, each after the header
// and apart from each other. Whole: Rescale, with
// every parent naming a bone and every chain reaching a root.
bool CheckMdx(const uint8_t* image, int32_t size, MdxUse use, Findings* findings);

// Prints "ERROR:" and the fault's sentence as one line.
void PrintFault(const Finding& fault);

}  // namespace rigsplit
