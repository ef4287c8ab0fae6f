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

// The file holds its surfaces, then its tags: every record of a surface
// (head, vertices and weights, triangles, bone references) ends at or before
// tagsOffset, and every record of a tag (head, bone list) lies in the tag
// block. A tag replacement swaps that block, so it then keeps every surface
// whole and moves every tag with all it points to. Runs after the walks have
// proven each record inside the image; empty arrays are not looked for.
bool CheckTagsLast(const uint8_t* image, Finding* fault) {
    int32_t tagsOffset = ReadInt32(image + MdmHeader::tagsOffset);
    int32_t eofOffset = ReadInt32(image + MdmHeader::eofOffset);
    int32_t surfaceCount = ReadInt32(image + MdmHeader::surfaceCount);
    int64_t at = ReadInt32(image + MdmHeader::surfacesOffset);
    for (int32_t s = 0; s < surfaceCount; ++s) {
        const uint8_t* head = image + at;
        int64_t end = at + SurfaceHead::size;
        int32_t vertexCount = ReadInt32(head + SurfaceHead::vertexCount);
        int64_t vertex = at + ReadInt32(head + SurfaceHead::verticesOffset);
        for (int32_t v = 0; v < vertexCount; ++v) {
            vertex += MdmVertex::size + int64_t{VertexWeight::size} *
                                            ReadInt32(image + vertex + MdmVertex::weightCount);
            if (vertex > end) end = vertex;
        }
        const struct {
            int countField, offsetField, recordSize;
        } sections[] = {
            {SurfaceHead::triangleCount, SurfaceHead::trianglesOffset, kTriangleSize},
            {SurfaceHead::boneReferenceCount, SurfaceHead::boneReferencesOffset, 4},
        };
        for (const auto& section : sections) {
            int32_t count = ReadInt32(head + section.countField);
            int64_t sectionEnd =
                at + ReadInt32(head + section.offsetField) + int64_t{section.recordSize} * count;
            if (count > 0 && sectionEnd > end) end = sectionEnd;
        }
        if (end > tagsOffset) {
            SetFinding(fault, FaultKind::SurfaceAfterTags, RecordAt(ModelRecord::Surface, s, at),
                       end,
                       "Surface #%d (at offset %lld) reaches offset %lld, past the MDM's tags "
                       "(Offset to Tags %d), which a tag replacement overwrites.",
                       s, static_cast<long long>(at), static_cast<long long>(end), tagsOffset);
            return false;
        }
        at += ReadInt32(head + SurfaceHead::nextSurfaceOffset);
    }
    int32_t tagCount = ReadInt32(image + MdmHeader::tagCount);
    at = tagsOffset;
    for (int32_t t = 0; t < tagCount; ++t) {
        int32_t boneListCount = ReadInt32(image + at + MdmTag::boneListCount);
        int64_t list = at + ReadInt32(image + at + MdmTag::boneListOffset);
        bool inBlock = at + MdmTag::size <= eofOffset &&
                       (boneListCount == 0 ||
                        (list >= tagsOffset && list + 4 * int64_t{boneListCount} <= eofOffset));
        if (!inBlock) {
            SetFinding(fault, FaultKind::OutsideImage, RecordAt(ModelRecord::Tag, t, at), at,
                       "Tag #%d (at offset %lld) or its bone list (at offset %lld) lies outside "
                       "the MDM's tag block (offset %d to %d), which a tag replacement moves as "
                       "one.",
                       t, static_cast<long long>(at), static_cast<long long>(list), tagsOffset,
                       eofOffset);
            return false;
        }
        at += ReadInt32(image + at + MdmTag::nextTagOffset);
    }
    return true;
}

bool CheckChains(const uint8_t* image, int32_t size, MdmWalk walk, Finding* fault) {
    int64_t consumed = 0;
    auto any = [](int32_t, int64_t) { return true; };
    auto none = [](int32_t, int32_t, int32_t, int64_t) {};
    return WalkMdmSurfaces(image, size, walk, fault, &consumed, any, none) &&
           WalkMdmTags(image, size, walk.inOrder, fault, &consumed, any);
}

bool CheckMdmFor(const uint8_t* image, int32_t size, MdmUse use, Findings* findings) {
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
                   CheckSurfacesBeforeTags(image, size, fault) &&
                   CheckChains(image, size, MdmWalk{true, true, true}, fault) &&
                   CheckTagsLast(image, fault);
    }
    return true;
}

}  // namespace

bool CheckMdm(const uint8_t* image, int32_t size, MdmUse use, Findings* findings) {
    bool sound = CheckMdmFor(image, size, use, findings);
    if (use != MdmUse::Whole) return sound;
    Findings part;
    Readable& readable = findings->readable;
    readable.surfaceHeads = sound || CheckMdmFor(image, size, MdmUse::Report, &part);
    readable.weights = sound || CheckMdmFor(image, size, MdmUse::Rescale, &part);
    readable.boneReferences = sound;
    readable.tags = readable.surfaceHeads || CheckMdmFor(image, size, MdmUse::TagSource, &part);
    return sound;
}

}  // namespace rigsplit
