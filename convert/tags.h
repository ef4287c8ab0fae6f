// The tag step of the MDM build, shared by build_mdm.cpp and build_tags.cpp.
#pragma once

#include <cstdint>

namespace rigsplit {

// Checks baseFrame against the MDS frame count and, when it is valid, writes
// one MdmTag per tag bone from tagsStart on, in MDS bone order, with its
// rotation and offset taken from its parent's angles in that frame. The MDS
// has passed CheckMds for an MDM and tagsStart has room for the tags. Sets
// the number of tags and their total size. Returns false after printing the
// base-frame error.
bool WriteTags(const uint8_t* mdsImage, int32_t baseFrame, const int32_t* mdsToMdx,
               uint8_t* tagsStart, int32_t* tagCount, int32_t* tagsSize, const Output& out);

}  // namespace rigsplit
