// Splitting the MDS skeleton into plain bones and tag bones.

#include "convert/convert.h"
#include "formats/bytes.h"
#include "formats/formats.h"

namespace rigsplit {

int32_t MapBones(const uint8_t* boneInfos, int32_t boneCount, int32_t* mdxToMds,
                 int32_t* mdsToMdx) {
    int32_t plainCount = 0;
    for (int32_t i = 0; i < boneCount && i < kMaxBones; ++i) {
        mdsToMdx[i] = plainCount;
        // A tag bone leaves its index here; the next plain bone overwrites it,
        // so only trailing tag bones leave a trace at mdxToMds[plainCount].
        mdxToMds[plainCount] = i;
        if (ReadInt32(boneInfos + BoneInfo::size * i + BoneInfo::flags) == 0) ++plainCount;
    }
    return plainCount;
}

int32_t PartitionBones(const uint8_t* boneInfos, int32_t boneCount, int32_t* mdxToMds,
                       int32_t* mdsToMdx, const Output& out) {
    Say(out, "Parsing MDS Bone...");
    int32_t plainCount = MapBones(boneInfos, boneCount, mdxToMds, mdsToMdx);
    Say(out, "Done.\n");
    Say(out, "MDS Bones\t\t\t:%d (Bone %d + Tag %d)\n", boneCount, plainCount,
        boneCount - plainCount);
    return plainCount;
}

void ReportMovedReferences(const Notice& moved, const char* output, const Output& out) {
    if (moved.count == 0) return;
    if (moved.count == 1) {
        SayWarning(out, moved.first, "WARNING:%s The %s moves 1 reference to a tag bone this way.",
                   moved.first.sentence.c_str(), output);
    } else {
        SayWarning(out, moved.first, "WARNING:%s The %s moves %d references to tag bones this way.",
                   moved.first.sentence.c_str(), output, moved.count);
    }
}

}  // namespace rigsplit
