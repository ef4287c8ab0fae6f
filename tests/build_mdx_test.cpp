// BuildMdx: the MDX image (header, frames restricted to the plain bones, bone
// infos with renumbered parents), its printed progress and its size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "fixtures/model.h"
#include "fixtures/printed.h"
#include "formats/formats.h"

namespace rigsplit {
namespace {

using fixture::Angles;
using fixture::Bone;
using fixture::Bytes;
using fixture::Frame;
using fixture::GetInt32;
using fixture::GetUint32;

constexpr char kMdxName[] = "output/animations/human/base/body.mdx";

using MdxBuild = fixture::BuildRun;
using fixture::RunBuildMdx;

Bytes Prefix(const Bytes& buffer, size_t size) {
    return Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size));
}

Bone MakeBone(const std::string& name, int32_t parent, int32_t flags, uint32_t boneParam = 0,
              float boneLength = 0.0f) {
    Bone bone;
    bone.name = name;
    bone.parent = parent;
    bone.flags = flags;
    bone.boneParam = boneParam;
    bone.boneLength = boneLength;
    return bone;
}

// Distinct angles for every bone of every frame, some negative.
Angles AnglesFor(int f, int b) {
    Angles angles;
    int16_t base = static_cast<int16_t>(f * 1000 + b * 10);
    angles.rotation[0] = static_cast<int16_t>(base + 1);
    angles.rotation[1] = static_cast<int16_t>(-base - 2);
    angles.rotation[2] = static_cast<int16_t>(base + 3);
    angles.word3 = static_cast<int16_t>(-base - 4);
    angles.offset[0] = static_cast<int16_t>(base + 5);
    angles.offset[1] = static_cast<int16_t>(-32768 + base);
    return angles;
}

Frame FrameFor(int f, const std::vector<int>& bones) {
    Frame frame;
    for (int i = 0; i < 13; ++i) {
        frame.lengths[i] = static_cast<float>(f) + 0.5f * static_cast<float>(i);
    }
    for (int b : bones) {
        frame.bones.push_back(AnglesFor(f, b));
    }
    return frame;
}

std::string BuildText(int boneCount, int plainCount, int size) {
    return "\n--- Build MDX ---\n\nParsing MDS Bone...Done.\nMDS Bones\t\t\t:" +
           std::to_string(boneCount) + " (Bone " + std::to_string(plainCount) + " + Tag " +
           std::to_string(boneCount - plainCount) +
           ")\nHeader...Done\nFrames...Done\nBones...Done\nMDX Convertion has been done.\n"
           "MDX size\t\t\t:" +
           std::to_string(size) + "\n";
}

// Two frames, five bones of which 0, 2 and 4 are plain.
fixture::Mds FiveBoneMds() {
    fixture::Mds mds;
    mds.name = "another_name.mds";
    mds.carriedWord = 0xDEADBEEFu;
    mds.bones = {
        MakeBone("root", -1, 0, 0x01020304u, 1.5f),
        MakeBone("tag_a", 0, 1, 0xAAAAAAAAu, 2.0f),
        MakeBone("spine", 0, 0, 0x0BADF00Du, 2.25f),
        MakeBone("tag_b", 2, 7, 0, 4.0f),
        MakeBone(std::string(64, 'h'), 2, 0, 0x80000001u, -3.0f),
    };
    mds.frames = {FrameFor(0, {0, 1, 2, 3, 4}), FrameFor(1, {0, 1, 2, 3, 4})};
    fixture::Surface surface;
    surface.vertices.resize(1);
    surface.vertices[0].weights.resize(1);
    mds.surfaces = {surface};
    return mds;
}

TEST(BuildMdxTest, ExactImageOfFiveBonesThreePlain) {
    fixture::Mds mds = FiveBoneMds();
    Bytes image = fixture::MdsImage(mds);
    // Bytes after a name's terminator and a NaN length are copied as they are.
    image[fixture::MdsBoneInfoOffset(mds, 2) + 40] = 'Q';
    fixture::SetInt32(image, fixture::MdsFrameOffset(mds, 1) + 8,
                      static_cast<int32_t>(0x7FA00001u));

    fixture::Mdx expected;
    expected.name = kMdxName;
    expected.carriedWord = 0xDEADBEEFu;
    expected.bones = {
        MakeBone("root", -1, 0, 0x01020304u, 1.5f),
        MakeBone("spine", 0, 0, 0x0BADF00Du, 2.25f),
        MakeBone(std::string(64, 'h'), 1, 0, 0x80000001u, -3.0f),
    };
    expected.frames = {FrameFor(0, {0, 2, 4}), FrameFor(1, {0, 2, 4})};
    Bytes expectedImage = fixture::MdxImage(expected);
    ASSERT_EQ(expectedImage.size(), 512u);
    expectedImage[96 + 2 * 88 + 80 + 40] = 'Q';
    fixture::SetInt32(expectedImage, 96 + 88 + 8, static_cast<int32_t>(0x7FA00001u));

    MdxBuild build = RunBuildMdx(image);
    EXPECT_EQ(build.result, 512);
    EXPECT_EQ(build.text, BuildText(5, 3, 512));
    EXPECT_EQ(Prefix(build.buffer, 512), expectedImage);

    // The header, field by field.
    const Bytes& mdx = build.buffer;
    EXPECT_EQ(mdx[0], 'M');
    EXPECT_EQ(mdx[1], 'D');
    EXPECT_EQ(mdx[2], 'X');
    EXPECT_EQ(mdx[3], 'W');
    EXPECT_EQ(GetInt32(mdx, 4), 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&mdx[8]), 37), kMdxName);
    EXPECT_EQ(Bytes(mdx.begin() + 45, mdx.begin() + 72), Bytes(27, 0));
    EXPECT_EQ(GetInt32(mdx, 72), 2);    // frameCount
    EXPECT_EQ(GetInt32(mdx, 76), 3);    // boneCount
    EXPECT_EQ(GetInt32(mdx, 80), 96);   // framesOffset
    EXPECT_EQ(GetInt32(mdx, 84), 272);  // boneInfosOffset
    EXPECT_EQ(GetUint32(mdx, 88), 0xDEADBEEFu);
    EXPECT_EQ(GetInt32(mdx, 92), 512);  // eofOffset
}

TEST(BuildMdxTest, ParentsRenumbered) {
    struct Case {
        const char* label;
        std::vector<Bone> bones;
        std::vector<int32_t> mdxParents;
    };
    const std::vector<Case> cases = {
        {"plain parents",
         {MakeBone("b0", -1, 0), MakeBone("t1", 0, 1), MakeBone("b2", 0, 0), MakeBone("b3", 2, 0)},
         {-1, 0, 1}},
        // A tag parent maps to the next plain bone after it.
        {"tag parent",
         {MakeBone("b0", -1, 0), MakeBone("t1", 0, 1), MakeBone("b2", 0, 0), MakeBone("b3", 1, 0)},
         {-1, 0, 1}},
        {"parent after the child",
         {MakeBone("b0", 2, 0), MakeBone("t1", 2, 1), MakeBone("b2", -1, 0)},
         {1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fixture::Mds mds;
        mds.bones = c.bones;
        mds.frames.resize(1);
        MdxBuild build = RunBuildMdx(fixture::MdsImage(mds));
        size_t n = c.mdxParents.size();
        size_t boneInfos = 96 + 52 + 12 * n;
        ASSERT_EQ(build.result, static_cast<int32_t>(boneInfos + 80 * n));
        for (size_t j = 0; j < n; ++j) {
            EXPECT_EQ(GetInt32(build.buffer, boneInfos + 80 * j + 64), c.mdxParents[j]) << j;
            EXPECT_EQ(GetInt32(build.buffer, boneInfos + 80 * j + 76), 0) << j;
        }
    }
}

// Without tag bones the MDX frames and bone infos are the MDS ones, byte for byte.
TEST(BuildMdxTest, NoTagBonesCopiesFramesAndBonesUnchanged) {
    fixture::Mds mds;
    mds.bones = {MakeBone("a", -1, 0, 1, 1.0f), MakeBone("b", 0, 0, 2, 2.0f),
                 MakeBone("c", 1, 0, 3, 3.0f)};
    mds.frames = {FrameFor(0, {0, 1, 2}), FrameFor(1, {0, 1, 2}), FrameFor(2, {0, 1, 2})};
    Bytes image = fixture::MdsImage(mds);
    size_t body = 3 * (52 + 36) + 3 * 80;

    MdxBuild build = RunBuildMdx(image);
    ASSERT_EQ(build.result, static_cast<int32_t>(96 + body));
    EXPECT_EQ(Bytes(build.buffer.begin() + 96,
                    build.buffer.begin() + 96 + static_cast<std::ptrdiff_t>(body)),
              Bytes(image.begin() + 120, image.begin() + 120 + static_cast<std::ptrdiff_t>(body)));
    EXPECT_EQ(build.text, BuildText(3, 3, static_cast<int>(96 + body)));
}

TEST(BuildMdxTest, OnlyTagBonesGivesHeadersOnly) {
    fixture::Mds mds;
    mds.carriedWord = 7;
    mds.bones = {MakeBone("t0", -1, 1), MakeBone("t1", 0, 1)};
    mds.frames = {FrameFor(0, {0, 1}), FrameFor(1, {0, 1}), FrameFor(2, {0, 1})};

    fixture::Mdx expected;
    expected.name = kMdxName;
    expected.carriedWord = 7;
    expected.frames = {FrameFor(0, {}), FrameFor(1, {}), FrameFor(2, {})};
    Bytes expectedImage = fixture::MdxImage(expected);
    ASSERT_EQ(expectedImage.size(), 96u + 3 * 52);

    MdxBuild build = RunBuildMdx(fixture::MdsImage(mds));
    EXPECT_EQ(build.result, 252);
    EXPECT_EQ(Prefix(build.buffer, 252), expectedImage);
    EXPECT_EQ(GetInt32(build.buffer, 76), 0);
    EXPECT_EQ(GetInt32(build.buffer, 84), 252);
    EXPECT_EQ(build.text, BuildText(2, 0, 252));
}

// The largest skeleton the partition takes: 127 plain bones and one tag bone.
TEST(BuildMdxTest, HundredTwentySevenPlainBones) {
    fixture::Mds mds;
    for (int i = 0; i < 128; ++i) {
        // Bone 64 is a tag bone on bone 63, and bone 65 hangs on bone 63 too.
        int32_t parent = i == 65 ? 63 : i - 1;
        mds.bones.push_back(MakeBone("b" + std::to_string(i), parent, i == 64 ? 1 : 0));
    }
    std::vector<int> all;
    for (int i = 0; i < 128; ++i) {
        all.push_back(i);
    }
    mds.frames = {FrameFor(0, all)};
    int32_t size = 96 + 52 + 12 * 127 + 80 * 127;
    MdxBuild build = RunBuildMdx(fixture::MdsImage(mds));
    ASSERT_EQ(build.result, size);
    EXPECT_EQ(GetInt32(build.buffer, 76), 127);
    EXPECT_EQ(build.text, BuildText(128, 127, size));
    size_t boneInfos = 96 + 52 + 12 * 127;
    // Bone 65 follows the tag bone: MDX bone 64, its parent still MDX bone 63.
    EXPECT_EQ(GetInt32(build.buffer, boneInfos + 80 * 64 + 64), 63);
    EXPECT_EQ(build.buffer[boneInfos + 80 * 64 + 1], '6');
    EXPECT_EQ(build.buffer[boneInfos + 80 * 64 + 2], '5');
    // Angles of MDS bone 127 land at MDX position 126.
    Angles last = AnglesFor(0, 127);
    EXPECT_EQ(GetUint32(build.buffer, 96 + 52 + 12 * 126),
              static_cast<uint32_t>(static_cast<uint16_t>(last.rotation[0]) |
                                    static_cast<uint32_t>(static_cast<uint16_t>(last.rotation[1]))
                                        << 16));
}

// Built over the MDS's own buffer, the MDX has the very bytes a separate
// buffer receives: the MDS is read before any byte is written, and each
// frame moves down in pieces that never overwrite what is still to move.
// The layouts put the bone infos after the frames (as exported) or before
// them (which the frames then overwrite), and the frames right after the MDX
// header's 96 bytes, the least that fits.
TEST(BuildMdxTest, BuiltOverTheMdsGivesTheSameBytes) {
    const fixture::Mds model = FiveBoneMds();
    const Bytes packed = fixture::MdsImage(model);
    const size_t framesAt = fixture::MdsFrameOffset(model, 0);
    const size_t bonesAt = fixture::MdsBoneInfoOffset(model, 0);
    const size_t framesSize = bonesAt - framesAt;
    const size_t bonesSize = model.bones.size() * BoneInfo::size;

    // The bone infos first, then the frames, in the same bytes.
    Bytes bonesFirst = packed;
    std::copy(packed.begin() + static_cast<std::ptrdiff_t>(bonesAt),
              packed.begin() + static_cast<std::ptrdiff_t>(bonesAt + bonesSize),
              bonesFirst.begin() + static_cast<std::ptrdiff_t>(framesAt));
    std::copy(packed.begin() + static_cast<std::ptrdiff_t>(framesAt),
              packed.begin() + static_cast<std::ptrdiff_t>(framesAt + framesSize),
              bonesFirst.begin() + static_cast<std::ptrdiff_t>(framesAt + bonesSize));
    fixture::SetInt32(bonesFirst, MdsHeader::boneInfosOffset, static_cast<int32_t>(framesAt));
    fixture::SetInt32(bonesFirst, MdsHeader::framesOffset,
                      static_cast<int32_t>(framesAt + bonesSize));

    // The frames from offset 96, over the end of the MDS header.
    Bytes framesAt96 = packed;
    framesAt96.erase(framesAt96.begin() + MdxHeader::size,
                     framesAt96.begin() + static_cast<std::ptrdiff_t>(framesAt));
    const auto shift = static_cast<int32_t>(framesAt) - MdxHeader::size;
    const int32_t framesOffset96 = GetInt32(packed, MdsHeader::framesOffset) - shift;
    // Header fields from 96 on now lie inside the first frame: the MDX takes
    // none of them but the carried word, which is read before it moves.
    fixture::SetInt32(framesAt96, MdsHeader::framesOffset, framesOffset96);
    fixture::SetInt32(framesAt96, MdsHeader::boneInfosOffset,
                      GetInt32(packed, MdsHeader::boneInfosOffset) - shift);
    fixture::SetInt32(framesAt96, MdsHeader::surfaceCount, 0);
    fixture::SetInt32(framesAt96, MdsHeader::eofOffset, static_cast<int32_t>(framesAt96.size()));

    for (const Bytes* mds : std::vector<const Bytes*>{&packed, &bonesFirst, &framesAt96}) {
        ASSERT_TRUE(MdxFitsOverMds(mds->data()));
        const MdxBuild separate = RunBuildMdx(*mds);
        ASSERT_GT(separate.result, 0) << separate.text;
        Bytes buffer(static_cast<size_t>(kMdsCapacity), 0xCD);
        std::copy(mds->begin(), mds->end(), buffer.begin());
        int32_t result = -1;
        const std::string text = fixture::CaptureOutput([&](const Output& out) {
            result =
                BuildMdx(buffer.data(), static_cast<int32_t>(mds->size()), buffer.data(), out);
        });
        EXPECT_EQ(text, separate.text);
        ASSERT_EQ(result, separate.result);
        EXPECT_EQ(Prefix(buffer, static_cast<size_t>(result)),
                  Prefix(separate.buffer, static_cast<size_t>(result)));
    }
}

// Frames that begin inside the MDX header's 96 bytes would be overwritten by
// it: such an MDX is built in a buffer of its own.
TEST(BuildMdxTest, FramesInsideTheMdxHeaderDoNotFitOver) {
    Bytes mds = fixture::MdsImage(FiveBoneMds());
    fixture::SetInt32(mds, MdsHeader::framesOffset, MdxHeader::size - 1);
    EXPECT_FALSE(MdxFitsOverMds(mds.data()));
    fixture::SetInt32(mds, MdsHeader::framesOffset, -1);
    EXPECT_FALSE(MdxFitsOverMds(mds.data()));
}

}  // namespace
}  // namespace rigsplit
