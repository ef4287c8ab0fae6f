// The partition of an MDS skeleton into plain bones and tag bones.
#include "formats/skeleton.h"

namespace rigsplit {

int32_t MapBones(const uint8_t* boneInfos, int32_t boneCount, int32_t* mdxToMds,
                 int32_t* mdsToMdx) {
    int32_t plainCount = 0;
    for (int32_t i = 0; i < boneCount && i < kMaxBones; ++i) {
        mdsToMdx[i] = plainCount;
        // A tag bone leaves its index here; the next plain bone overwrites it,
        // so only trailing tag bones leave a trace at mdxToMds[plainCount].
        mdxToMds[plainCount] = i;
        if (!IsTagBone(boneInfos, i)) ++plainCount;
    }
    return plainCount;
}

}  // namespace rigsplit
