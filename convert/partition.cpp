// Splitting the MDS skeleton into plain bones and tag bones.

#include "convert/convert.h"
#include "formats/bytes.h"
#include "formats/formats.h"

namespace rigsplit {

// Wraps MapBones between progress lines. The tag count printed is boneCount minus the plain count
// MapBones returns, so 20 bones with 17 plain print (Bone 17 + Tag 3).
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
    // One reference takes the singular sentence. The count appears only in the plural one, after
    // the first notice's own sentence.
    if (moved.count == 1) {
        SayWarning(out, moved.first, "WARNING:%s The %s moves 1 reference to a tag bone this way.",
                   moved.first.sentence.c_str(), output);
    } else {
        SayWarning(out, moved.first, "WARNING:%s The %s moves %d references to tag bones this way.",
                   moved.first.sentence.c_str(), output, moved.count);
    }
}

}  // namespace rigsplit
