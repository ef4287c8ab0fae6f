// The MDM's tags, made from the MDS's tag bones at a chosen base frame.
//
// Angles, sines and cosines are double; every step of the two computations
// below is rounded to single precision before the next one uses it. The steps
// are written out one by one (no loop over the columns) and this file is built
// without the vectorisers, so that no rounding is lost at any optimisation
// level.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "convert/convert.h"
#include "convert/tags.h"
#include "formats/bytes.h"
#include "formats/formats.h"

namespace rigsplit {

namespace {

struct Turns {
    double cosA, sinA, cosB, sinB, cosC, sinC;
};

// Puts (x, y, z) through the turns by c, b and a, in this order, and stores
// the result as three floats at out.
void WriteTurnedColumn(const Turns& t, float x, float y, float z, uint8_t* out) {
    // Turn by c, about the x axis.
    float x1 = x;
    float y1 = static_cast<float>(y * t.cosC - z * t.sinC);
    float z1 = static_cast<float>(y * t.sinC + z * t.cosC);
    // Turn by b, about the z axis.
    float x2 = static_cast<float>(x1 * t.cosB - y1 * t.sinB);
    float y2 = static_cast<float>(x1 * t.sinB + y1 * t.cosB);
    float z2 = z1;
    // Turn by a, about the y axis.
    float x3 = static_cast<float>(x2 * t.cosA + z2 * t.sinA);
    float y3 = y2;
    float z3 = static_cast<float>(z2 * t.cosA - x2 * t.sinA);
    WriteFloat(out, x3);
    WriteFloat(out + 4, y3);
    WriteFloat(out + 8, z3);
}

double Angle(const uint8_t* angle) { return ReadInt16(angle) * kAngleUnit; }

// Writes the three coordinate columns and the attach offset of a tag from
// its parent's compressed angles and the tag bone's length.
void WriteTagFrame(const uint8_t* parentAngles, float boneLength, uint8_t* tag) {
    const uint8_t* rotation = parentAngles + CompressedBone::rotationAngles;
    double a = Angle(rotation);
    double b = Angle(rotation + 2);
    double c = Angle(rotation + 4);
    const Turns turns = {std::cos(a), std::sin(a), std::cos(b),
                         std::sin(b), std::cos(c), std::sin(c)};
    WriteTurnedColumn(turns, 1.0f, 0.0f, 0.0f, tag + MdmTag::coord1);
    WriteTurnedColumn(turns, 0.0f, 1.0f, 0.0f, tag + MdmTag::coord2);
    WriteTurnedColumn(turns, 0.0f, 0.0f, 1.0f, tag + MdmTag::coord3);

    // The attach offset is (L, 0, 0) turned by e, then by d.
    const uint8_t* offset = parentAngles + CompressedBone::offsetAngles;
    double d = Angle(offset);
    double e = Angle(offset + 2);
    float u = static_cast<float>(boneLength * std::cos(e));
    float w = static_cast<float>(-boneLength * std::sin(e));
    WriteFloat(tag + MdmTag::attachOffset, static_cast<float>(u * std::cos(d)));
    WriteFloat(tag + MdmTag::attachOffset + 4, static_cast<float>(u * std::sin(d)));
    WriteFloat(tag + MdmTag::attachOffset + 8, w);
}

}  // namespace

bool WriteTags(const uint8_t* mdsImage, int32_t baseFrame, const int32_t* mdsToMdx,
               uint8_t* tagsStart, int32_t* tagCount, int32_t* tagsSize, const Output& out) {
    int32_t frameCount = ReadInt32(mdsImage + MdsHeader::frameCount);
    if (baseFrame < 0 || baseFrame > frameCount - 1) {
        SayError(out, " Invalid BASEFRAME value.");
        return false;
    }
    int32_t boneCount = ReadInt32(mdsImage + MdsHeader::boneCount);
    const uint8_t* boneInfos =
        ArrayAt(mdsImage, ReadInt32(mdsImage + MdsHeader::boneInfosOffset), boneCount);
    const uint8_t* frame = mdsImage + ReadInt32(mdsImage + MdsHeader::framesOffset) +
                           FrameStride(boneCount) * baseFrame;

    int32_t count = 0;
    int32_t size = 0;
    for (int32_t i = 0; i < boneCount; ++i) {
        const uint8_t* bone = BoneInfoOf(boneInfos, i);
        if (!IsTagBone(boneInfos, i)) continue;
        uint8_t* tag = tagsStart + size;
        int32_t parent = ReadInt32(bone + BoneInfo::parent);

        std::memcpy(tag + MdmTag::name, bone + BoneInfo::name, kNameSize);
        WriteInt32(tag + MdmTag::attachBone, mdsToMdx[parent]);

        // The parent's chain of ancestors up to its root, parent first (the
        // check has proven that it ends); the tag stores it renumbered, root
        // first.
        int32_t chain[kMaxBones];
        int32_t length = AncestorChain(
            parent, boneCount, [&](int32_t q) { return ParentOf(boneInfos, q); }, chain);
        auto tagSize = static_cast<int32_t>(MdmTagSize(length));
        WriteInt32(tag + MdmTag::boneListCount, length);
        WriteInt32(tag + MdmTag::boneListOffset, MdmTag::size);
        WriteInt32(tag + MdmTag::nextTagOffset, tagSize);
        for (int32_t j = 0; j < length; ++j) {
            WriteInt32(tag + MdmTag::size + 4 * j, mdsToMdx[chain[length - 1 - j]]);
        }

        WriteTagFrame(frame + FrameHeader::size + CompressedBone::size * parent,
                      ReadFloat(bone + BoneInfo::boneLength), tag);
        ++count;
        size += tagSize;
    }
    *tagCount = count;
    *tagsSize = size;
    return true;
}

}  // namespace rigsplit
