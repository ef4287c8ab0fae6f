// The tags that BuildMdm makes from tag bones: rotation columns and attach
// offset from the parent's angles in the base frame (checked by bit pattern),
// attach bone, ancestor list, sizes and order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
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
using fixture::GetInt32;
using fixture::GetUint32;

// Rotation columns and attach offset of one tag, as float bit patterns.
struct TagBits {
    uint32_t coord[3][3];
    uint32_t attachOffset[3];
};

bool operator==(const TagBits& x, const TagBits& y) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (x.coord[i][j] != y.coord[i][j]) {
                return false;
            }
        }
        if (x.attachOffset[i] != y.attachOffset[i]) {
            return false;
        }
    }
    return true;
}

std::ostream& operator<<(std::ostream& out, const TagBits& t) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "coord1 %08X %08X %08X coord2 %08X %08X %08X coord3 %08X %08X %08X "
                  "offset %08X %08X %08X",
                  t.coord[0][0], t.coord[0][1], t.coord[0][2], t.coord[1][0], t.coord[1][1],
                  t.coord[1][2], t.coord[2][0], t.coord[2][1], t.coord[2][2], t.attachOffset[0],
                  t.attachOffset[1], t.attachOffset[2]);
    return out << text;
}

// Reference: the parent's five angles and the tag bone's length taken through
// the turns one at a time, in double precision, each turn's result rounded to
// float before the next one uses it.
TagBits ReferenceTag(const Angles& parent, float length) {
    const double k = 9.58709716796875e-05;
    const double a = parent.rotation[0] * k;
    const double b = parent.rotation[1] * k;
    const double c = parent.rotation[2] * k;
    const double d = parent.offset[0] * k;
    const double e = parent.offset[1] * k;

    TagBits bits{};
    // (L, 0, 0) turned by e, then by d.
    const float u = static_cast<float>(length * std::cos(e));
    const float w = static_cast<float>(-length * std::sin(e));
    bits.attachOffset[0] = fixture::FloatBits(static_cast<float>(u * std::cos(d)));
    bits.attachOffset[1] = fixture::FloatBits(static_cast<float>(u * std::sin(d)));
    bits.attachOffset[2] = fixture::FloatBits(w);

    // Each unit vector turned by c (about x), by b (about z), by a (about y).
    const float units[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int col = 0; col < 3; ++col) {
        const float x0 = units[col][0];
        const float y0 = units[col][1];
        const float z0 = units[col][2];

        const float x1 = x0;
        const float y1 = static_cast<float>(y0 * std::cos(c) - z0 * std::sin(c));
        const float z1 = static_cast<float>(y0 * std::sin(c) + z0 * std::cos(c));

        const float x2 = static_cast<float>(x1 * std::cos(b) - y1 * std::sin(b));
        const float y2 = static_cast<float>(x1 * std::sin(b) + y1 * std::cos(b));
        const float z2 = z1;

        const float x3 = static_cast<float>(x2 * std::cos(a) + z2 * std::sin(a));
        const float y3 = y2;
        const float z3 = static_cast<float>(z2 * std::cos(a) - x2 * std::sin(a));

        bits.coord[col][0] = fixture::FloatBits(x3);
        bits.coord[col][1] = fixture::FloatBits(y3);
        bits.coord[col][2] = fixture::FloatBits(z3);
    }
    return bits;
}

TagBits ReadTagBits(const Bytes& mdm, size_t tag) {
    TagBits bits{};
    for (int col = 0; col < 3; ++col) {
        for (int i = 0; i < 3; ++i) {
            bits.coord[col][i] = GetUint32(
                mdm, tag + 64 + 12 * static_cast<size_t>(col) + 4 * static_cast<size_t>(i));
        }
    }
    for (int i = 0; i < 3; ++i) {
        bits.attachOffset[i] = GetUint32(mdm, tag + 104 + 4 * static_cast<size_t>(i));
    }
    return bits;
}

using MdmBuild = fixture::BuildRun;
using fixture::RunBuildMdm;

using fixture::MakeBone;

Angles MakeAngles(int16_t r0, int16_t r1, int16_t r2, int16_t word3, int16_t o0, int16_t o1) {
    Angles angles;
    angles.rotation[0] = r0;
    angles.rotation[1] = r1;
    angles.rotation[2] = r2;
    angles.word3 = word3;
    angles.offset[0] = o0;
    angles.offset[1] = o1;
    return angles;
}

// A root and one tag bone on it; three frames, the parent's angles in frame 1
// and other values in frames 0 and 2, the tag bone's own angles never zero.
TagBits BuildOneTag(const Angles& parent, float length) {
    fixture::Mds mds;
    mds.bones = {MakeBone("root", -1, 0), MakeBone("tag", 0, 1, length)};
    Angles decoy = MakeAngles(1111, -2222, 3333, 4444, -5555, 6666);
    for (int f = 0; f < 3; ++f) {
        fixture::Frame frame;
        frame.bones = {f == 1 ? parent : decoy, MakeAngles(-700, 800, -900, 1, 1200, -1300)};
        mds.frames.push_back(frame);
    }
    MdmBuild build = RunBuildMdm(fixture::MdsImage(mds), 1);
    EXPECT_EQ(build.result, 100 + 132);
    EXPECT_EQ(GetInt32(build.buffer, 88), 1);
    return ReadTagBits(build.buffer, 100);
}

constexpr uint32_t kOne = 0x3F800000u;
constexpr uint32_t kNegZero = 0x80000000u;

TEST(TagsTest, SpecialAnglesExactBits) {
    struct Case {
        const char* label;
        Angles parent;
        float length;
        TagBits expected;
    };
    const std::vector<Case> cases = {
        {"zero angles",
         MakeAngles(0, 0, 0, 0, 0, 0),
         10.0f,
         {{{kOne, 0, 0}, {0, kOne, 0}, {0, 0, kOne}}, {0x41200000u, 0, kNegZero}}},
        {"word3 is not an angle",
         MakeAngles(0, 0, 0, 12345, 0, 0),
         10.0f,
         {{{kOne, 0, 0}, {0, kOne, 0}, {0, 0, kOne}}, {0x41200000u, 0, kNegZero}}},
        {"negative length",
         MakeAngles(0, 0, 0, 0, 0, 0),
         -10.0f,
         {{{kOne, 0, 0}, {0, kOne, 0}, {0, 0, kOne}}, {0xC1200000u, kNegZero, 0}}},
        // 16384 units are 1.57075 rad, a little short of a right angle.
        {"rotation 1 at 16384",
         MakeAngles(0, 16384, 0, 0, 0, 0),
         10.0f,
         {{{0x38424F04u, kOne, 0}, {0xBF800000u, 0x38424F04u, 0}, {0, 0, kOne}},
          {0x41200000u, 0, kNegZero}}},
        {"offset 1 at 16384",
         MakeAngles(0, 0, 0, 0, 0, 16384),
         10.0f,
         {{{kOne, 0, 0}, {0, kOne, 0}, {0, 0, kOne}}, {0x39F2E2C6u, 0, 0xC1200000u}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(BuildOneTag(c.parent, c.length), c.expected);
        // The reference agrees with the hand-derived patterns.
        EXPECT_EQ(ReferenceTag(c.parent, c.length), c.expected);
    }
}

TEST(TagsTest, GeneralAnglesFollowStepwiseRounding) {
    struct Case {
        Angles parent;
        float length;
    };
    const std::vector<Case> cases = {
        {MakeAngles(1000, -2000, 3000, 77, -4000, 5000), 7.25f},
        {MakeAngles(-12345, 23456, -31000, 0, 30000, -17000), 13.375f},
        {MakeAngles(32767, -32768, 1, -1, -32768, 32767), 0.1f},
        {MakeAngles(5, -7, 11, 0, 13, -17), 123456.5f},
        {MakeAngles(-20000, 9000, 16384, 0, -16384, 8192), -2.5f},
        {MakeAngles(300, -400, 500, 0, 22432, 17808), 3.1f},
        {MakeAngles(-6000, 7000, -8000, 0, -1842, -28048), 3.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.parent.rotation[0] << " " << c.parent.rotation[1]
                                        << " " << c.parent.rotation[2] << " " << c.parent.offset[0]
                                        << " " << c.parent.offset[1]);
        EXPECT_EQ(BuildOneTag(c.parent, c.length), ReferenceTag(c.parent, c.length));
    }
}

// Seven bones with tag bones at 0, 2, 5 and 6: MDS 1, 3, 4 are MDX 0, 1, 2;
// the partition maps the tag bones 0, 2, 5, 6 to 0, 1, 3, 3.
TEST(TagsTest, AttachBoneListsOrderAndSizes) {
    fixture::Mds mds;
    mds.bones = {
        MakeBone("tag_top", 1, 1, 1.0f),  // on the root
        MakeBone("R", -1, 0),
        MakeBone(std::string(64, 'm'), 4, 2, 7.25f),  // three levels below the root
        MakeBone("G", 1, 0),
        MakeBone("P", 3, 0),
        MakeBone("tag_low", 1, -1, 3.5f),    // a second tag on the root
        MakeBone("tag_on_tag", 0, 1, 2.0f),  // hangs on a tag bone, which moves to MDX 0
    };
    const Angles rootAngles = MakeAngles(1000, -2000, 3000, 0, -4000, 5000);
    const Angles pAngles = MakeAngles(-300, 200, -100, 0, 600, -500);
    const Angles tagLowAngles = MakeAngles(9, 8, 7, 0, 6, 5);
    for (int f = 0; f < 2; ++f) {
        fixture::Frame frame;
        frame.bones.resize(7);
        if (f == 1) {
            frame.bones[1] = rootAngles;
            frame.bones[4] = pAngles;
            frame.bones[0] = tagLowAngles;
        }
        mds.frames.push_back(frame);
    }
    Bytes image = fixture::MdsImage(mds);
    image[fixture::MdsBoneInfoOffset(mds, 0) + 50] = 0x5A;  // after the terminator

    MdmBuild build = RunBuildMdm(image, 1);
    const size_t sizes[4] = {132, 140, 132, 136};
    ASSERT_EQ(build.result, 100 + 540);
    EXPECT_EQ(GetInt32(build.buffer, 88), 4);
    EXPECT_EQ(GetInt32(build.buffer, 92), 100);
    EXPECT_EQ(GetInt32(build.buffer, 96), 640);

    struct Expected {
        Bytes name;
        int32_t attachBone;
        std::vector<int32_t> boneList;
        TagBits bits;
    };
    Bytes topName = fixture::NameField("tag_top");
    topName[50] = 0x5A;
    const std::vector<Expected> expected = {
        {topName, 0, {0}, ReferenceTag(rootAngles, 1.0f)},
        {Bytes(64, 'm'), 2, {0, 1, 2}, ReferenceTag(pAngles, 7.25f)},
        {fixture::NameField("tag_low"), 0, {0}, ReferenceTag(rootAngles, 3.5f)},
        // R and tag_top both become MDX bone 0: the entry repeats.
        {fixture::NameField("tag_on_tag"), 0, {0, 0}, ReferenceTag(tagLowAngles, 2.0f)},
    };
    size_t tag = 100;
    for (size_t t = 0; t < expected.size(); ++t) {
        SCOPED_TRACE(t);
        const Expected& e = expected[t];
        EXPECT_EQ(Bytes(build.buffer.begin() + static_cast<std::ptrdiff_t>(tag),
                        build.buffer.begin() + static_cast<std::ptrdiff_t>(tag + 64)),
                  e.name);
        EXPECT_EQ(GetInt32(build.buffer, tag + 100), e.attachBone);
        EXPECT_EQ(GetInt32(build.buffer, tag + 116), static_cast<int32_t>(e.boneList.size()));
        EXPECT_EQ(GetInt32(build.buffer, tag + 120), 128);
        EXPECT_EQ(GetInt32(build.buffer, tag + 124), static_cast<int32_t>(sizes[t]));
        for (size_t i = 0; i < e.boneList.size(); ++i) {
            EXPECT_EQ(GetInt32(build.buffer, tag + 128 + 4 * i), e.boneList[i]) << i;
        }
        EXPECT_EQ(ReadTagBits(build.buffer, tag), e.bits);
        tag += sizes[t];
    }
    // Two tags on the same parent share their columns.
    TagBits top = ReadTagBits(build.buffer, 100);
    TagBits low = ReadTagBits(build.buffer, 100 + 132 + 140);
    for (int col = 0; col < 3; ++col) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(top.coord[col][i], low.coord[col][i]);
        }
    }
}

}  // namespace
}  // namespace rigsplit
