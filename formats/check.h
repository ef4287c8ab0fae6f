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
#include <vector>

#include "formats/faults.h"

namespace rigsplit {

// The sections of a file that a Whole check proved inside the image and safe
// to walk, whatever its verdict: a fault in one section leaves the others
// readable. A check for any other use leaves them all false.
struct Readable {
    bool skeleton = false;        // MDS, MDX: the bone infos (MDS: renumbered too)
    bool surfaceHeads = false;    // MDS, MDM: the surfaces' heads along their chain
    bool weights = false;         // MDS, MDM: every vertex and weight
    bool boneReferences = false;  // MDS, MDM: every surface's bone references
    bool tags = false;            // MDM: the tags with their bone lists
};

struct Findings {
    Readable readable;    // Whole checks only
    Finding fault;        // kind None when the check passed
    Notice surfaceSizes;  // MDS: surfaces whose stored offsets disagree with their counts
    std::vector<Finding> surfaceSizeEach;  // MDS: each surface whose stored offsets make it
                                           //      another size than its counts, in file order;
                                           //      value: that stored size (no sentence)
    Notice movedInMdm;  // MDS: weights, bone references, attach bones and bone-list
                        //      entries that the MDM build moves off a tag bone
    Notice movedInMdx;  // MDS: parents that the MDX build moves off a tag bone
};

// What an image is checked for: what the operation that uses it reads and
// writes. Whole is everything the format holds, the union of the others.
enum class MdsUse { ForMdx, ForMdm, Whole };
enum class MdmUse { Report, Rescale, TagTarget, TagSource, Whole };
enum class MdxUse { Header, BoneReplace, Rescale, Whole };

// Each checker, asked for Whole, also says in findings->readable which
// sections the other uses prove.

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

}  // namespace rigsplit
