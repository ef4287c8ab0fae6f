// Building an MDX from an MDS: the header, the frames restricted to the plain
// bones, and the plain bones' infos with their parents renumbered.
#include <cstdio>
#include <cstring>

#include "convert/convert.h"
#include "formats/bytes.h"
#include "formats/check.h"
#include "formats/formats.h"

namespace rigsplit {

namespace {

constexpr char kMdxName[] = "output/animations/human/base/body.mdx";

}  // namespace

int32_t BuildMdx(const uint8_t* mdsImage, int32_t mdsSize, uint8_t* mdxBuffer, const Output& out) {
    Say(out, "\n--- Build MDX ---\n\n");
    Findings findings;
    if (!CheckMds(mdsImage, mdsSize, MdsUse::ForMdx, &findings)) {
        SayFault(out, findings.fault);
        return -1;
    }
    ReportMovedReferences(findings.movedInMdx, "MDX", out);

    int32_t frameCount = ReadInt32(mdsImage + MdsHeader::frameCount);
    int32_t mdsBoneCount = ReadInt32(mdsImage + MdsHeader::boneCount);
    const uint8_t* mdsFrames = mdsImage + ReadInt32(mdsImage + MdsHeader::framesOffset);
    const uint8_t* mdsBoneInfos = mdsImage + ReadInt32(mdsImage + MdsHeader::boneInfosOffset);
    int32_t mdxToMds[kMaxBones];
    int32_t mdsToMdx[kMaxBones];
    int32_t boneCount = PartitionBones(mdsBoneInfos, mdsBoneCount, mdxToMds, mdsToMdx, out);

    // CheckMds has proven that the whole MDX fits its buffer, so these sizes
    // stay within 32 bits.
    int32_t mdsFrameSize = static_cast<int32_t>(FrameStride(mdsBoneCount));
    int32_t frameSize = static_cast<int32_t>(FrameStride(boneCount));
    int32_t boneInfosOffset = MdxHeader::size + frameCount * frameSize;
    int32_t eofOffset = boneInfosOffset + BoneInfo::size * boneCount;

    Say(out, "Header...");
    WriteUint32(mdxBuffer + MdxHeader::ident, kMdxIdent);
    WriteInt32(mdxBuffer + MdxHeader::version, kMdxVersion);
    std::memset(mdxBuffer + MdxHeader::name, 0, kNameSize);
    std::memcpy(mdxBuffer + MdxHeader::name, kMdxName, sizeof kMdxName - 1);
    WriteInt32(mdxBuffer + MdxHeader::frameCount, frameCount);
    WriteInt32(mdxBuffer + MdxHeader::boneCount, boneCount);
    WriteInt32(mdxBuffer + MdxHeader::framesOffset, MdxHeader::size);
    WriteInt32(mdxBuffer + MdxHeader::boneInfosOffset, boneInfosOffset);
    std::memcpy(mdxBuffer + MdxHeader::carriedWord, mdsImage + MdsHeader::carriedWord, 4);
    WriteInt32(mdxBuffer + MdxHeader::eofOffset, eofOffset);
    Say(out, "Done\n");

    Say(out, "Frames...");
    for (int32_t f = 0; f < frameCount; ++f) {
        const uint8_t* src = mdsFrames + int64_t{mdsFrameSize} * f;
        uint8_t* dst = mdxBuffer + MdxHeader::size + int64_t{frameSize} * f;
        std::memcpy(dst, src, FrameHeader::size);
        // Plain bones that follow each other in the MDS move as one block.
        for (int32_t j = 0; j < boneCount;) {
            int32_t run = 1;
            while (j + run < boneCount && mdxToMds[j + run] == mdxToMds[j] + run) ++run;
            std::memcpy(dst + FrameHeader::size + CompressedBone::size * j,
                        src + FrameHeader::size + CompressedBone::size * mdxToMds[j],
                        static_cast<size_t>(CompressedBone::size * run));
            j += run;
        }
    }
    Say(out, "Done\n");

    Say(out, "Bones...");
    for (int32_t j = 0; j < boneCount; ++j) {
        uint8_t* bone = mdxBuffer + boneInfosOffset + BoneInfo::size * j;
        std::memcpy(bone, mdsBoneInfos + BoneInfo::size * mdxToMds[j], BoneInfo::size);
        int32_t parent = ReadInt32(bone + BoneInfo::parent);
        if (parent != -1) WriteInt32(bone + BoneInfo::parent, mdsToMdx[parent]);
    }
    Say(out, "Done\n");

    Say(out, "MDX Convertion has been done.\n");
    Say(out, "MDX size\t\t\t:%d\n", eofOffset);
    return eofOffset;
}

}  // namespace rigsplit
