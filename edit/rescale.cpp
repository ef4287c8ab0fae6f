// Rescaling every length of an MDM or an MDX by a percentage.
#include <cinttypes>
#include <cstdio>

#include "edit/checks.h"
#include "edit/edit.h"
#include "formats/bytes.h"
#include "formats/formats.h"

namespace rigsplit {

namespace {

// Each value is multiplied in single precision: one rounding of the exact
// product.
void ScaleFloats(uint8_t* p, int count, float factor) {
    for (int i = 0; i < count; ++i, p += 4) WriteFloat(p, ReadFloat(p) * factor);
}

// A record the walk visits must begin at or after the end of the records
// visited before it. Then no value the walk scales lies under a count or an
// offset it reads later, and the scaling walk takes the same path as the
// checking one.
bool FollowsEarlierRecords(const char* record, int32_t index, int64_t at, int64_t consumed) {
    if (at >= consumed) return true;
    std::printf("ERROR:%s #%d (at offset %" PRId64
                ") overlaps the records before it, which end at offset %" PRId64 ".\n",
                record, index, at, consumed);
    return false;
}

// Walks the MDM's weights and tags. Without a factor it only checks that
// every record lies inside the image, after the records before it; with one
// it prints the count lines and scales (the image has then been checked).
bool WalkMdm(uint8_t* image, int32_t size, const float* factor) {
    int32_t surfaceCount = ReadInt32(image + MdmHeader::surfaceCount);
    if (factor != nullptr) std::printf("%d\n", surfaceCount);
    int32_t weightsDone = 0;
    int64_t consumed = 0;
    int64_t at = ReadInt32(image + MdmHeader::surfacesOffset);
    for (int32_t s = 0; s < surfaceCount; ++s) {
        if (!SurfaceHeadFits(size, at, s) || !FollowsEarlierRecords("Surface", s, at, consumed)) {
            return false;
        }
        int32_t vertexCount = ReadInt32(image + at + SurfaceHead::vertexCount);
        if (factor != nullptr) std::printf("%d:%d:%d\n", s, weightsDone, vertexCount);
        int32_t verticesOffset = ReadInt32(image + at + SurfaceHead::verticesOffset);
        if (vertexCount > 0 && verticesOffset < SurfaceHead::size) {
            std::printf(
                "ERROR:Surface #%d has its vertices at offset %d, inside its %d-byte "
                "head.\n",
                s, verticesOffset, SurfaceHead::size);
            return false;
        }
        int64_t vertex = at + verticesOffset;
        for (int32_t v = 0; v < vertexCount; ++v) {
            if (!FitsIn(size, vertex, MdmVertex::size)) {
                std::printf("ERROR:Surface #%d, vertex %d (at offset %" PRId64
                            ") lies outside the MDM (%d bytes).\n",
                            s, v, vertex, size);
                return false;
            }
            int32_t weightCount = ReadInt32(image + vertex + MdmVertex::weightCount);
            if (weightCount < 0) {
                std::printf("ERROR:Surface #%d, vertex %d has a negative number of weights (%d).\n",
                            s, v, weightCount);
                return false;
            }
            vertex += MdmVertex::size;
            if (!ArrayFitsIn(size, vertex, weightCount, VertexWeight::size)) {
                std::printf(
                    "ERROR:Surface #%d, vertex %d: its %d weights reach past the end of "
                    "the MDM (%d bytes).\n",
                    s, v, weightCount, size);
                return false;
            }
            for (int32_t w = 0; w < weightCount; ++w, vertex += VertexWeight::size) {
                if (factor != nullptr)
                    ScaleFloats(image + vertex + VertexWeight::offset, 3, *factor);
            }
            weightsDone += weightCount;
        }
        consumed = vertexCount > 0 ? vertex : at + SurfaceHead::size;
        if (!StepToNextSurface(image, &at, s, surfaceCount)) return false;
    }
    int32_t tagCount = ReadInt32(image + MdmHeader::tagCount);
    at = ReadInt32(image + MdmHeader::tagsOffset);
    for (int32_t t = 0; t < tagCount; ++t) {
        if (!TagFits(image, size, at, t) || !FollowsEarlierRecords("Tag", t, at, consumed)) {
            return false;
        }
        consumed = at + MdmTag::size;
        if (factor != nullptr) ScaleFloats(image + at + MdmTag::attachOffset, 3, *factor);
        if (!StepToNextTag(image, &at, t, tagCount)) return false;
    }
    return true;
}

}  // namespace

float ScaleFactor(int32_t percent) {
    return static_cast<float>(static_cast<double>(percent) * 0.01);
}

int RescaleMdm(uint8_t* image, int32_t size, int32_t percent) {
    if (!HoldsHeader(size, MdmHeader::size, "MDM") || !WalkMdm(image, size, nullptr)) return -1;
    const float factor = ScaleFactor(percent);
    WalkMdm(image, size, &factor);
    return 1;
}

int RescaleMdx(uint8_t* image, int32_t size, int32_t percent) {
    if (!HoldsHeader(size, MdxHeader::size, "MDX")) return -1;
    int32_t frameCount = ReadInt32(image + MdxHeader::frameCount);
    int32_t boneCount = ReadInt32(image + MdxHeader::boneCount);
    int32_t framesOffset = ReadInt32(image + MdxHeader::framesOffset);
    int32_t boneInfosOffset = ReadInt32(image + MdxHeader::boneInfosOffset);
    if (frameCount > 0) {
        if (boneCount < 0) {
            std::printf("ERROR:The MDX has a negative number of bones (%d).\n", boneCount);
            return -1;
        }
        if (!ArrayFitsIn(size, framesOffset, frameCount, FrameStride(boneCount))) {
            std::printf(
                "ERROR:The frames (%d frames of %d bones from offset %d) reach past the "
                "end of the MDX (%d bytes).\n",
                frameCount, boneCount, framesOffset, size);
            return -1;
        }
    }
    if (boneCount > 0 && !ArrayFitsIn(size, boneInfosOffset, boneCount, BoneInfo::size)) {
        std::printf(
            "ERROR:The bone infos (%d bones from offset %d) reach past the end of the MDX "
            "(%d bytes).\n",
            boneCount, boneInfosOffset, size);
        return -1;
    }

    const float factor = ScaleFactor(percent);
    const int64_t stride = FrameStride(boneCount);
    for (int32_t f = 0; f < frameCount; ++f) {
        ScaleFloats(image + framesOffset + stride * f + FrameHeader::lengths,
                    FrameHeader::lengthCount, factor);
    }
    for (int32_t j = 0; j < boneCount; ++j) {
        ScaleFloats(image + boneInfosOffset + BoneInfo::size * j + BoneInfo::boneLength, 1, factor);
    }
    return 1;
}

}  // namespace rigsplit
