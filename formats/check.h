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

struct Findings {
    Finding fault;        // kind None when the check passed
    Notice surfaceSizes;  // MDS: surfaces whose stored offsets disagree with their counts
    std::vector<Finding> surfaceSizeEach;  // MDS: each of those surfaces, in file order; its
                                           //      value is the size its stored offsets give
    Notice movedInMdm;  // MDS: weights, bone references, attach bones and bone-list
                        //      entries that the MDM build moves off a tag bone
    Notice movedInMdx;  // MDS: parents that the MDX build moves off a tag bone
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
// Whole: Rescale and TagSource, with every surface's triangles and bone
// references inside the image.
bool CheckMdm(const uint8_t* image, int32_t size, MdmUse use, Findings* findings);

// Checks an MDX image. Header: the header alone. BoneReplace: the header and the bone infos.
// Rescale: the header, the frames and the bone infos, which may not overlap. Whole: Rescale, with
// every parent naming a bone and every chain reaching a root.
bool CheckMdx(const uint8_t* image, int32_t size, MdxUse use, Findings* findings);

}  // namespace rigsplit
