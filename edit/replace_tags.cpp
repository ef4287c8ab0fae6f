// Giving an MDM the tag block of a reference MDM.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "edit/checks.h"
#include "edit/edit.h"
#include "formats/bytes.h"
#include "formats/formats.h"

namespace rigsplit {

int ReplaceMdmTags(uint8_t* target, int32_t targetSize, const uint8_t* reference,
                   int32_t referenceSize) {
    if (!HoldsHeader(targetSize, MdmHeader::size, "edited MDM") ||
        !HoldsHeader(referenceSize, MdmHeader::size, "reference MDM")) {
        return -1;
    }
    int32_t referenceTags = ReadInt32(reference + MdmHeader::tagsOffset);
    int32_t referenceEnd = ReadInt32(reference + MdmHeader::eofOffset);
    if (referenceTags < MdmHeader::size || referenceTags > referenceEnd ||
        referenceEnd > referenceSize) {
        std::printf(
            "ERROR:The reference MDM's tag block (Offset to Tags %d, Offset to EOF %d) "
            "lies outside its %d bytes.\n",
            referenceTags, referenceEnd, referenceSize);
        return -1;
    }
    // The tags must be the edited MDM's last block: everything before them is
    // kept, everything from them on is replaced.
    int32_t targetTags = ReadInt32(target + MdmHeader::tagsOffset);
    if (targetTags < MdmHeader::size || targetTags > targetSize) {
        std::printf(
            "ERROR:The MDM's Offset to Tags (%d) lies outside its %d bytes, so its tags "
            "are not its last block.\n",
            targetTags, targetSize);
        return -1;
    }
    int32_t blockSize = referenceEnd - referenceTags;
    int64_t newSize = int64_t{targetTags} + blockSize;
    if (newSize > kMdmCapacity) {
        std::printf("ERROR:The MDM with the new tags would be %" PRId64
                    " bytes, more than the %d it may hold.\n",
                    newSize, kMdmCapacity);
        return -1;
    }

    std::printf("\nMDM tag total replacement...");
    std::memmove(target + targetTags, reference + referenceTags, static_cast<size_t>(blockSize));
    std::memcpy(target + MdmHeader::tagCount, reference + MdmHeader::tagCount, 4);
    WriteInt32(target + MdmHeader::eofOffset, static_cast<int32_t>(newSize));
    std::printf("Done.\n");
    return 1;
}

}  // namespace rigsplit
