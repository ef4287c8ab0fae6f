// Conversion of an MDS image into an MDM and an MDX image.
#pragma once

#include <cstdint>

#include "formats/check.h"
#include "formats/output.h"
#include "formats/skeleton.h"

namespace rigsplit {

// MapBones (formats/skeleton.h), reporting the count line to out. boneCount
// of 0 or below touches neither map; it must not exceed kMaxBones. Returns
// the plain bone count.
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
// mdxBuffer may be the MDS's own buffer when MdxFitsOverMds(mdsImage): the
// MDX is then written over the MDS, which is lost.
int32_t BuildMdx(const uint8_t* mdsImage, int32_t mdsSize, uint8_t* mdxBuffer, const Output& out);

// True when an MDX built from this MDS can be written over it: its frames
// begin at or after the end of the MDX header, so each frame moves to a place
// at or before its own. mdsImage holds at least the MDS header.
bool MdxFitsOverMds(const uint8_t* mdsImage);

}  // namespace rigsplit
