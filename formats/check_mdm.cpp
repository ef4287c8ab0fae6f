// The MDM checker: the surface and tag chains inside the image and moving
// forward, the vertices and weights inside it where an operation changes
// them, and the tag block where a replacement moves it.
#include "formats/bytes.h"
#include "formats/check.h"
#include "formats/formats.h"
#include "formats/walk.h"

namespace rigsplit {

namespace {

// The bytes from tagsOffset to eofOffset, which a tag replacement copies as
// one block.
bool CheckTagBlock(const uint8_t* image, int32_t size, Finding* fault) {
    int32_t tagsOffset = ReadInt32(image + MdmHeader::tagsOffset);
    int32_t eofOffset = ReadInt32(image + MdmHeader::eofOffset);
    if (tagsOffset >= MdmHeader::size && tagsOffset <= eofOffset && eofOffset <= size) return true;
    SetFinding(fault, FaultKind::OutsideImage, WholeAt(ModelRecord::TagBlock, tagsOffset),
               tagsOffset,
               "The MDM's tag block (Offset to Tags %d, Offset to EOF %d) lies outside its %d "
               "bytes.",
               tagsOffset, eofOffset, size);
    return false;
}

// The tags of a replacement target must be its last block: everything from
// tagsOffset on is replaced, so every surface head must end before it.
bool CheckSurfacesBeforeTags(const uint8_t* image, int32_t size, Finding* fault) {
    int32_t tagsOffset = ReadInt32(image + MdmHeader::tagsOffset);
    if (tagsOffset < MdmHeader::size || tagsOffset > size) {
        SetFinding(fault, FaultKind::OutsideImage, WholeAt(ModelRecord::TagBlock, tagsOffset),
                   tagsOffset,
                   "The MDM's Offset to Tags (%d) lies outside its %d bytes, so its tags are not "
                   "its last block.",
                   tagsOffset, size);
        return false;
    }
    int64_t consumed = 0;
    return WalkMdmSurfaces(
        image, size, MdmWalk{false, false}, fault, &consumed,
        [&](int32_t s, int64_t at) {
            if (at + SurfaceHead::size <= tagsOffset) return true;
            SetFinding(fault, FaultKind::SurfaceAfterTags, RecordAt(ModelRecord::Surface, s, at),
                       at,
                       "Surface #%d (at offset %lld) lies at or after the MDM's tags (Offset to "
                       "Tags %d), which the replacement overwrites.",
                       s, static_cast<long long>(at), tagsOffset);
            return false;
        },
        [](int32_t, int32_t, int32_t, int64_t) {});
}

bool CheckChains(const uint8_t* image, int32_t size, MdmWalk walk, Finding* fault) {
    int64_t consumed = 0;
    auto any = [](int32_t, int64_t) { return true; };
    auto none = [](int32_t, int32_t, int32_t, int64_t) {};
    return WalkMdmSurfaces(image, size, walk, fault, &consumed, any, none) &&
           WalkMdmTags(image, size, walk.inOrder, fault, &consumed, any);
}

}  // namespace

bool CheckMdm(const uint8_t* image, int32_t size, MdmUse use, Findings* findings) {
    *findings = Findings{};
    Finding* fault = &findings->fault;
    if (!HoldsHeader(size, MdmHeader::size, "MDM", fault)) return false;
    switch (use) {
        case MdmUse::Report: return CheckChains(image, size, MdmWalk{false, false}, fault);
        case MdmUse::Rescale: return CheckChains(image, size, MdmWalk{true, true}, fault);
        case MdmUse::TagTarget: return CheckSurfacesBeforeTags(image, size, fault);
        case MdmUse::TagSource: return CheckTagBlock(image, size, fault);
        case MdmUse::Whole:
            return CheckTagBlock(image, size, fault) &&
                   CheckChains(image, size, MdmWalk{true, true, true}, fault);
    }
    return true;
}

}  // namespace rigsplit
