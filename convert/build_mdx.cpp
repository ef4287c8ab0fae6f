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

    // Everything of the MDS that the MDX takes is read before the first byte
    // is written, so that mdxBuffer may be the MDS's own buffer.
    int32_t frameCount = ReadInt32(mdsImage + MdsHeader::frameCount);
    int32_t mdsBoneCount = ReadInt32(mdsImage + MdsHeader::boneCount);
    const uint8_t* mdsFrames =
        ArrayAt(mdsImage, ReadInt32(mdsImage + MdsHeader::framesOffset), frameCount);
    const uint8_t* mdsBoneInfos =
        ArrayAt(mdsImage, ReadInt32(mdsImage + MdsHeader::boneInfosOffset), mdsBoneCount);
    uint8_t carriedWord[4];
    std::memcpy(carriedWord, mdsImage + MdsHeader::carriedWord, sizeof carriedWord);
    int32_t mdxToMds[kMaxBones];
    int32_t mdsToMdx[kMaxBones];
    int32_t boneCount = PartitionBones(mdsBoneInfos, mdsBoneCount, mdxToMds, mdsToMdx, out);
    uint8_t boneInfos[kMaxPlainBones * BoneInfo::size];
    for (int32_t j = 0; j < boneCount; ++j) {
        uint8_t* bone = boneInfos + BoneInfo::size * j;
        std::memcpy(bone, mdsBoneInfos + BoneInfo::size * mdxToMds[j], BoneInfo::size);
        int32_t parent = ReadInt32(bone + BoneInfo::parent);
        if (parent != -1) WriteInt32(bone + BoneInfo::parent, mdsToMdx[parent]);
    }

    // CheckMds has proven that the whole MDX fits its buffer, so these sizes
    // stay within 32 bits.
    int32_t mdsFrameSize = static_cast<int32_t>(FrameStride(mdsBoneCount));
    int32_t frameSize = static_cast<int32_t>(FrameStride(boneCount));
    int32_t boneInfosOffset = MdxHeader::size + frameCount * frameSize;
    auto eofOffset = static_cast<int32_t>(MdxSize(boneCount, frameCount));

    Say(out, "Header...");
    WriteUint32(mdxBuffer + MdxHeader::ident, kMdxIdent);
    WriteInt32(mdxBuffer + MdxHeader::version, kMdxVersion);
    std::memset(mdxBuffer + MdxHeader::name, 0, kNameSize);
    std::memcpy(mdxBuffer + MdxHeader::name, kMdxName, sizeof kMdxName - 1);
    WriteInt32(mdxBuffer + MdxHeader::frameCount, frameCount);
    WriteInt32(mdxBuffer + MdxHeader::boneCount, boneCount);
    WriteInt32(mdxBuffer + MdxHeader::framesOffset, MdxHeader::size);
    WriteInt32(mdxBuffer + MdxHeader::boneInfosOffset, boneInfosOffset);
    std::memcpy(mdxBuffer + MdxHeader::carriedWord, carriedWord, sizeof carriedWord);
    WriteInt32(mdxBuffer + MdxHeader::eofOffset, eofOffset);
    Say(out, "Done\n");

    Say(out, "Frames...");
    // Plain bones that follow each other in the MDS move as one block: the
    // blocks are found once, then every frame copies its header and them.
    struct Block {
        int32_t to, from, size;
    };
    Block blocks[kMaxBones];
    int32_t blockCount = 0;
    for (int32_t j = 0; j < boneCount;) {
        int32_t run = PlainRun(mdxToMds, j, boneCount);
        blocks[blockCount++] = {FrameHeader::size + CompressedBone::size * j,
                                FrameHeader::size + CompressedBone::size * mdxToMds[j],
                                CompressedBone::size * run};
        j += run;
    }
    // Over the MDS's own frames every piece moves to a place at or before
    // its source and ends at or before the next piece's source, so pieces
    // moved in order never overwrite one still to move.
    for (int32_t f = 0; f < frameCount; ++f) {
        const uint8_t* src = mdsFrames + int64_t{mdsFrameSize} * f;
        uint8_t* dst = mdxBuffer + MdxHeader::size + int64_t{frameSize} * f;
        std::memmove(dst, src, FrameHeader::size);
        for (int32_t b = 0; b < blockCount; ++b) {
            std::memmove(dst + blocks[b].to, src + blocks[b].from,
                         static_cast<size_t>(blocks[b].size));
        }
    }
    Say(out, "Done\n");

    Say(out, "Bones...");
    std::memcpy(mdxBuffer + boneInfosOffset, boneInfos,
                static_cast<size_t>(BoneInfo::size * boneCount));
    Say(out, "Done\n");

    Say(out, "MDX Convertion has been done.\n");
    Say(out, "MDX size\t\t\t:%d\n", eofOffset);
    return eofOffset;
}

bool MdxFitsOverMds(const uint8_t* mdsImage) {
    return ReadInt32(mdsImage + MdsHeader::framesOffset) >= MdxHeader::size;
}

}  // namespace rigsplit
