// Rescaling every length of an MDM or an MDX by a percentage.
#include <cstdio>

#include "edit/edit.h"
#include "formats/bytes.h"
#include "formats/check.h"
#include "formats/formats.h"
#include "formats/walk.h"

namespace rigsplit {

namespace {

// Each value is multiplied in single precision: one rounding of the exact
// product.
void ScaleFloats(uint8_t* p, int count, float factor) {
    for (int i = 0; i < count; ++i, p += 4) WriteFloat(p, ReadFloat(p) * factor);
}

// Each record the walks visit begins after the records before it (the check
// proves it), so no value is scaled twice and no count or offset the walk
// reads later has been scaled.
void ScaleMdm(uint8_t* image, int32_t size, float factor, const Output& out) {
    Say(out, "%d\n", ReadInt32(image + MdmHeader::surfaceCount));
    int32_t weightsDone = 0;
    Finding unused;
    int64_t consumed = 0;
    WalkMdmSurfaces(
        image, size, MdmWalk{true, true}, &unused, &consumed,
        [&](int32_t s, int64_t at) {
            Say(out, "%d:%d:%d\n", s, weightsDone,
                ReadInt32(image + at + SurfaceHead::vertexCount));
            return true;
        },
        [&](int32_t, int32_t, int32_t, int64_t weightAt) {
            ScaleFloats(image + weightAt + VertexWeight::offset, 3, factor);
            ++weightsDone;
        });
    WalkMdmTags(image, size, true, &unused, &consumed, [&](int32_t, int64_t at) {
        ScaleFloats(image + at + MdmTag::attachOffset, 3, factor);
        return true;
    });
}

}  // namespace

float ScaleFactor(int32_t percent) {
    return static_cast<float>(static_cast<double>(percent) * 0.01);
}

int RescaleMdm(uint8_t* image, int32_t size, int32_t percent, const Output& out) {
    Findings findings;
    if (!CheckMdm(image, size, MdmUse::Rescale, &findings)) {
        SayFault(out, findings.fault);
        return -1;
    }
    ScaleMdm(image, size, ScaleFactor(percent), out);
    return 1;
}

int RescaleMdx(uint8_t* image, int32_t size, int32_t percent, const Output& out) {
    Findings findings;
    if (!CheckMdx(image, size, MdxUse::Rescale, &findings)) {
        SayFault(out, findings.fault);
        return -1;
    }
    int32_t frameCount = ReadInt32(image + MdxHeader::frameCount);
    int32_t boneCount = ReadInt32(image + MdxHeader::boneCount);
    int64_t framesOffset = ReadInt32(image + MdxHeader::framesOffset);
    int64_t boneInfosOffset = ReadInt32(image + MdxHeader::boneInfosOffset);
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
