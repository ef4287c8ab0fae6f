// The skeleton rules every part shares: the bone limits of a conversion, what
// a tag bone is, the partition of an MDS skeleton into plain bones and tag
// bones with its renumbering maps, the walk up a parent chain with its cycle
// rule, and the sizes of what a conversion writes.
#pragma once

#include <cstdint>

#include "formats/bytes.h"
#include "formats/formats.h"

namespace rigsplit {

constexpr int kMaxBones = 128;       // capacity of the partition's maps
constexpr int kMaxPlainBones = 127;  // range of its signed 8-bit plain count

// Bone `bone` of a bone info array the caller has proven inside its image.
inline const uint8_t* BoneInfoOf(const uint8_t* boneInfos, int32_t bone) {
    return boneInfos + int64_t{BoneInfo::size} * bone;
}

inline int32_t ParentOf(const uint8_t* boneInfos, int32_t bone) {
    return ReadInt32(BoneInfoOf(boneInfos, bone) + BoneInfo::parent);
}

// A tag bone is a bone whose flags are not 0; the conversion makes it an MDM
// tag. The others are plain bones and form the MDX skeleton.
inline bool IsTagBone(const uint8_t* boneInfos, int32_t bone) {
    return ReadInt32(BoneInfoOf(boneInfos, bone) + BoneInfo::flags) != 0;
}

// The renumbering of an MDS skeleton of boneCount bones (at most kMaxBones
// are looked at). For every MDS bone i, mdsToMdx[i] is the number of plain
// bones before it (its MDX index when it is plain; for a tag bone, the plain
// bone after it); mdxToMds[m] is the MDS index of the m-th plain bone. A tag
// bone also writes mdxToMds[k] with its own index before the next plain bone
// overwrites it, so after trailing tag bones mdxToMds[plainCount] holds the
// last MDS bone. Entries not named here keep what the caller's arrays held.
// Reads only the flags of the bone infos. Returns the plain bone count.
int32_t MapBones(const uint8_t* boneInfos, int32_t boneCount, int32_t* mdxToMds, int32_t* mdsToMdx);

// The number of plain bones from MDX bone j on that follow each other in the
// MDS as well, so that their frame entries move as one block: at least 1,
// never past plainCount.
inline int32_t PlainRun(const int32_t* mdxToMds, int32_t j, int32_t plainCount) {
    int32_t run = 1;
    while (j + run < plainCount && mdxToMds[j + run] == mdxToMds[j] + run) ++run;
    return run;
}

// The cycle rule, the same for every skeleton: a parent chain either reaches
// a root (parent -1) or meets again a bone it has already visited, and then
// runs in a cycle. marks holds one byte per bone, kUnseen before the first
// walk; walks from several bones share it, so that each bone is walked once.
enum ChainMark : uint8_t { kUnseen, kOnWalk, kReachesRoot };

// Follows the chain from start, parentOf(q) giving the parent of bone q,
// which the caller has proven to be -1 or a bone. Returns -1 when the chain
// reaches a root, or a bone known to reach one; otherwise the first bone the
// walk met twice, which lies on the cycle.
template <typename ParentOfBone>
int32_t FollowParentChain(int32_t start, ParentOfBone&& parentOf, uint8_t* marks) {
    int32_t q = start;
    while (q != -1 && marks[q] == kUnseen) {
        marks[q] = kOnWalk;
        q = parentOf(q);
    }
    if (q != -1 && marks[q] == kOnWalk) return q;
    for (q = start; q != -1 && marks[q] == kOnWalk; q = parentOf(q)) marks[q] = kReachesRoot;
    return -1;
}

// The bones from first up its parent chain to the root, first included,
// into chain (room for boneCount entries). Returns their number, or -1 when
// the chain is longer than the skeleton has bones, and so runs in a cycle.
template <typename ParentOfBone>
int32_t AncestorChain(int32_t first, int32_t boneCount, ParentOfBone&& parentOf, int32_t* chain) {
    int32_t length = 0;
    for (int32_t q = first; q != -1; q = parentOf(q)) {
        if (length == boneCount) return -1;
        chain[length++] = q;
    }
    return length;
}

// The size of an MDM tag whose bone list has chainLength entries.
inline int64_t MdmTagSize(int32_t chainLength) { return MdmTag::size + 4 * int64_t{chainLength}; }

// The size of the MDX of plainCount bones and frameCount frames: the header,
// the frames, the bone infos.
inline int64_t MdxSize(int32_t plainCount, int32_t frameCount) {
    return MdxHeader::size + FrameStride(plainCount) * frameCount +
           int64_t{BoneInfo::size} * plainCount;
}

}  // namespace rigsplit
