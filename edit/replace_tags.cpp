// Giving an MDM the tag block of a reference MDM.
#include <cstdio>
#include <cstring>

#include "edit/edit.h"
#include "formats/bytes.h"
#include "formats/check.h"
#include "formats/formats.h"

namespace rigsplit {

int32_t ReplaceMdmTags(uint8_t* target, int32_t targetSize, const uint8_t* reference,
                       int32_t referenceSize, const Output& out) {
    Findings findings;
    if (!CheckMdm(target, targetSize, MdmUse::TagTarget, &findings) ||
        !CheckMdm(reference, referenceSize, MdmUse::TagSource, &findings)) {
        SayFault(out, findings.fault);
        return -1;
    }
    int32_t targetTags = ReadInt32(target + MdmHeader::tagsOffset);
    int32_t referenceTags = ReadInt32(reference + MdmHeader::tagsOffset);
    // The reference's tag block runs from its tagsOffset to its eofOffset, and it lands at the
    // target's tagsOffset.
    int32_t blockSize = ReadInt32(reference + MdmHeader::eofOffset) - referenceTags;
    // Summed in 64 bits so two large values cannot wrap: target tags at 9000 and a 3000-byte block
    // give 12000, which is then checked against kMdmCapacity.
    int64_t newSize = int64_t{targetTags} + blockSize;
    if (newSize > kMdmCapacity) {
        SayError(out,
                 "The MDM with the new tags would be %lld bytes, more than the %d it may "
                 "hold.",
                 static_cast<long long>(newSize), kMdmCapacity);
        return -1;
    }

    Say(out, "\nMDM tag total replacement...");
    // memmove stays defined even if the two ranges overlap.
    std::memmove(target + targetTags, reference + referenceTags, static_cast<size_t>(blockSize));
    std::memcpy(target + MdmHeader::tagCount, reference + MdmHeader::tagCount, 4);
    // The target then ends right after the copied block, whatever it held past its old tags.
    WriteInt32(target + MdmHeader::eofOffset, static_cast<int32_t>(newSize));
    Say(out, "Done.\n");
    return static_cast<int32_t>(newSize);
}

}  // namespace rigsplit
