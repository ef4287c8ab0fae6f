// Conversion of an MDS image into an MDM and an MDX image.
#pragma once

#include <cstdint>

#include "formats/check.h"
#include "formats/output.h"

namespace rigsplit {

constexpr int kMaxBones = 128;       // capacity of the partition's maps
constexpr int kMaxPlainBones = 127;  // range of its signed 8-bit plain count

// The maps of PartitionBones without its messages.
int32_t MapBones(const uint8_t* boneInfos, int32_t boneCount, int32_t* mdxToMds, int32_t* mdsToMdx);

// Splits the MDS skeleton into plain bones (flags 0) and tag bones, reporting
// the count line to out. For every MDS bone i, mdsToMdx[i] is the number of plain
// bones before it (its MDX index when it is plain); mdxToMds[m] is the MDS
// index of the m-th plain bone. A tag bone also writes mdxToMds[k] with its
// own index before the next plain bone overwrites it, so after trailing tag
// bones mdxToMds[plainCount] holds the last MDS bone. Entries not named here
// keep what the caller's arrays held. boneCount of 0 or below touches
// neither map. Reads only the flags of boneCount bone infos, which the
// caller guarantees lie in the image; boneCount must not exceed kMaxBones.
// Returns the plain bone count.
int32_t PartitionBones(const uint8_t* boneInfos, int32_t boneCount, int32_t* mdxToMds,
                       int32_t* mdsToMdx, const Output& out);

// Reports the warning for references to tag bones that a build moves to the
// next plain bone: the first of them and how many there are, as one
// "WARNING:" line. output names the file built ("MDM", "MDX"). Prints
// nothing when none moves.
void ReportMovedReferences(const Notice& moved, const char* output, const Output& out);

// Builds the MDM of a loaded MDS into mdmBuffer (at least kMdmCapacity bytes):
// surfaces with bone indices renumbered to the MDX's, tags made from the tag
// bones at baseFrame, then the header. Prints its progress. Returns the MDM
// size, or -1 after printing why: a malformed MDS (nothing is written) or a
// base frame outside the animation (the surfaces are written, no header).
int32_t BuildMdm(const uint8_t* mdsImage, int32_t mdsSize, uint8_t* mdmBuffer, int32_t baseFrame,
                 const Output& out);

// Builds the MDX of a loaded MDS into mdxBuffer (at least kMdxCapacity bytes):
// the header, the frames restricted to the plain bones and their bone infos
// with parents renumbered. Prints its progress. Returns the MDX size, or -1
// after printing why a malformed MDS was refused (nothing is written).
int32_t BuildMdx(const uint8_t* mdsImage, int32_t mdsSize, uint8_t* mdxBuffer, const Output& out);

}  // namespace rigsplit
