// Copying boneParam and boneLength from a reference MDX, bone by bone name.
#include <cstdio>
#include <cstring>

#include "edit/edit.h"
#include "formats/bytes.h"
#include "formats/check.h"
#include "formats/formats.h"
#include "formats/names.h"

namespace rigsplit {

int ReplaceMdxBones(uint8_t* target, int32_t targetSize, const uint8_t* reference,
                    int32_t referenceSize, const Output& out) {
    Findings findings;
    // The header check runs first so that the counts and offsets read below exist. The || stops at
    // the first failure, so findings holds that image's fault.
    if (!CheckMdx(target, targetSize, MdxUse::Header, &findings) ||
        !CheckMdx(reference, referenceSize, MdxUse::Header, &findings)) {
        SayFault(out, findings.fault);
        return -1;
    }
    int32_t boneCount = ReadInt32(target + MdxHeader::boneCount);
    // The counts must match before the bone infos are checked, since this one count sizes both
    // arrays.
    if (boneCount != ReadInt32(reference + MdxHeader::boneCount)) {
        SayError(out, " Number of bones not same.");
        return -1;
    }
    // Equal negative counts: no bone is looked at and none matches.
    if (boneCount < 0) {
        SayError(out, " Insufficient number of replaced bones.");
        return -1;
    }
    // This pass proves both bone info arrays lie inside their images, so the loops below read
    // without further bounds tests.
    if (!CheckMdx(target, targetSize, MdxUse::BoneReplace, &findings) ||
        !CheckMdx(reference, referenceSize, MdxUse::BoneReplace, &findings)) {
        SayFault(out, findings.fault);
        return -1;
    }

    uint8_t* targetBones =
        ArrayAt(target, ReadInt32(target + MdxHeader::boneInfosOffset), boneCount);
    const uint8_t* referenceBones =
        ArrayAt(reference, ReadInt32(reference + MdxHeader::boneInfosOffset), boneCount);
    int32_t matched = 0;
    for (int32_t r = 0; r < boneCount; ++r) {
        const uint8_t* from = referenceBones + BoneInfo::size * r;
        // Each reference bone takes the first target bone with an equal name; a reference name
        // found nowhere leaves matched short.
        for (int32_t t = 0; t < boneCount; ++t) {
            uint8_t* to = targetBones + BoneInfo::size * t;
            // A name that fills its 64 bytes without a terminator compares as those bytes.
            if (std::strncmp(reinterpret_cast<const char*>(to + BoneInfo::name),
                             reinterpret_cast<const char*>(from + BoneInfo::name),
                             kNameSize) != 0) {
                continue;
            }
            // The values go straight into target, so bones matched before a later refusal keep
            // their new values.
            std::memcpy(to + BoneInfo::boneLength, from + BoneInfo::boneLength, 4);
            std::memcpy(to + BoneInfo::boneParam, from + BoneInfo::boneParam, 4);
            ++matched;
            Say(out, "%s\n", Printable(to + BoneInfo::name).text);
            break;
        }
    }
    // matched counts reference bones that found a target: with 4 bones and one unmatched name it
    // is 3, and the edit is refused.
    if (matched != boneCount) {
        SayError(out, " Insufficient number of replaced bones.");
        return -1;
    }
    return 1;
}

}  // namespace rigsplit
