// PartitionBones: the two index maps, the count line and the result.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "fixtures/model.h"
#include "fixtures/printed.h"

namespace rigsplit {
namespace {

using fixture::Bone;
using fixture::Bytes;

// A marker no bone index can equal, so any map entry still holding it afterwards was never written
// by the partition.
constexpr int32_t kUntouched = -7777;

// The bone info array of an MDS with these bones and no frames.
Bytes BoneInfos(const std::vector<Bone>& bones) {
    fixture::Mds mds;
    mds.bones = bones;
    Bytes image = fixture::MdsImage(mds);
    // Bone infos are 80 bytes each and sit back to back from bone 0's offset, so five bones give a
    // 400-byte slice.
    size_t first = fixture::MdsBoneInfoOffset(mds, 0);
    return Bytes(image.begin() + static_cast<std::ptrdiff_t>(first),
                 image.begin() + static_cast<std::ptrdiff_t>(first + 80 * bones.size()));
}

std::vector<Bone> BonesWithFlags(const std::vector<int32_t>& flags) {
    std::vector<Bone> bones;
    for (size_t i = 0; i < flags.size(); ++i) {
        Bone bone;
        bone.name = "bone" + std::to_string(i);
        // Bone 0 is the root and every other bone hangs from it; the partition ignores parents
        // anyway.
        bone.parent = i == 0 ? -1 : 0;
        bone.flags = flags[i];
        bones.push_back(bone);
    }
    return bones;
}

struct PartitionOutcome {
    int32_t result;
    std::vector<int32_t> mdxToMds;
    std::vector<int32_t> mdsToMdx;
    std::string text;
};

// Runs the partition over maps of exactly 128 heap entries prefilled with a
// marker, so both stray writes and untouched entries show.
PartitionOutcome Partition(const Bytes& boneInfos, int32_t boneCount) {
    PartitionOutcome outcome;
    // Both maps get exactly kMaxBones entries on the heap, so a write past entry 127 would leave
    // the vector's storage and show up under memory checkers.
    outcome.mdxToMds.assign(kMaxBones, kUntouched);
    outcome.mdsToMdx.assign(kMaxBones, kUntouched);
    // The printed lines are captured so each case can compare the whole text, not just the result.
    outcome.text = fixture::CaptureOutput([&](const Output& out) {
        outcome.result = PartitionBones(boneInfos.data(), boneCount, outcome.mdxToMds.data(),
                                        outcome.mdsToMdx.data(), out);
    });
    return outcome;
}

// Expected map contents: the listed prefix, kUntouched for the rest.
std::vector<int32_t> Map(const std::vector<int32_t>& prefix) {
    std::vector<int32_t> map(kMaxBones, kUntouched);
    for (size_t i = 0; i < prefix.size(); ++i) {
        map[i] = prefix[i];
    }
    return map;
}

struct PartitionCase {
    const char* label;
    std::vector<int32_t> flags;
    int32_t result;
    std::vector<int32_t> mdsToMdx;
    std::vector<int32_t> mdxToMds;
    const char* countLine;
};

TEST(PartitionBonesTest, MapsResultAndCountLine) {
    // A nonzero flags word marks a tag bone. Tracing the first case, flags {0,1,0,1,1}: plain
    // bones 0 and 2 become MDX 0 and 1. Each tag bone maps to the count of plain bones before it
    // (1, 2, 2) and writes its own index into mdxToMds at that count. Entry 2 thus ends as 4,
    // while entry 1 is later overwritten by plain bone 2.
    const std::vector<PartitionCase> cases = {
        {"plain tag plain tag tag",
         {0, 1, 0, 1, 1},
         2,
         {0, 1, 1, 2, 2},
         {0, 2, 4},
         "MDS Bones\t\t\t:5 (Bone 2 + Tag 3)\n"},
        {"no tag bones",
         {0, 0, 0, 0},
         4,
         {0, 1, 2, 3},
         {0, 1, 2, 3},
         "MDS Bones\t\t\t:4 (Bone 4 + Tag 0)\n"},
        {"only tag bones", {1, 1, 1}, 0, {0, 0, 0}, {2}, "MDS Bones\t\t\t:3 (Bone 0 + Tag 3)\n"},
        {"tag before first plain",
         {1, 0, 0},
         2,
         {0, 0, 1},
         {1, 2},
         "MDS Bones\t\t\t:3 (Bone 2 + Tag 1)\n"},
        {"flags 2 and -1 are tags",
         {0, 2, 0, -1, 0},
         3,
         {0, 1, 1, 2, 2},
         {0, 2, 4},
         "MDS Bones\t\t\t:5 (Bone 3 + Tag 2)\n"},
        {"high bit alone is a tag",
         {static_cast<int32_t>(0x80000000u), 0},
         1,
         {0, 0},
         {1},
         "MDS Bones\t\t\t:2 (Bone 1 + Tag 1)\n"},
        {"single plain bone", {0}, 1, {0}, {0}, "MDS Bones\t\t\t:1 (Bone 1 + Tag 0)\n"},
    };
    for (const PartitionCase& c : cases) {
        SCOPED_TRACE(c.label);
        Bytes infos = BoneInfos(BonesWithFlags(c.flags));
        PartitionOutcome out = Partition(infos, static_cast<int32_t>(c.flags.size()));
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.mdsToMdx, Map(c.mdsToMdx));
        EXPECT_EQ(out.mdxToMds, Map(c.mdxToMds));
        // The count line gives the bone count, then the plain count, then the tag count, which is
        // the difference of the two.
        EXPECT_EQ(out.text, std::string("Parsing MDS Bone...Done.\n") + c.countLine);
    }
}

TEST(PartitionBonesTest, SixtyBonesWithSevenTags) {
    std::vector<int32_t> flags(60, 0);
    // Seven tags among sixty bones leave 53 plain bones.
    for (size_t i : {3u, 9u, 10u, 30u, 44u, 58u, 59u}) {
        flags[i] = 1;
    }
    PartitionOutcome out = Partition(BoneInfos(BonesWithFlags(flags)), 60);
    EXPECT_EQ(out.result, 53);
    EXPECT_EQ(out.text, "Parsing MDS Bone...Done.\nMDS Bones\t\t\t:60 (Bone 53 + Tag 7)\n");
    // Spot checks around the tag bones.
    EXPECT_EQ(out.mdsToMdx[3], 3);
    EXPECT_EQ(out.mdsToMdx[4], 3);
    // Before bone 11 come bones 0 to 10 minus the tags 3, 9 and 10, so it maps to 8.
    EXPECT_EQ(out.mdsToMdx[11], 8);
    EXPECT_EQ(out.mdsToMdx[57], 52);
    EXPECT_EQ(out.mdsToMdx[58], 53);
    EXPECT_EQ(out.mdsToMdx[59], 53);
    EXPECT_EQ(out.mdxToMds[3], 4);
    EXPECT_EQ(out.mdxToMds[8], 11);
    EXPECT_EQ(out.mdxToMds[52], 57);
    EXPECT_EQ(out.mdxToMds[53], 59);  // left by the trailing tag bones
    // Entries 0 to 53 are the only ones written, so entry 54 keeps the marker.
    EXPECT_EQ(out.mdxToMds[54], kUntouched);
    // The map of MDS bones has one entry per bone, 0 to 59, and nothing beyond.
    EXPECT_EQ(out.mdsToMdx[60], kUntouched);
}

// 128 bones, 127 of them plain: both maps are used to their last entry.
TEST(PartitionBonesTest, FullMapsAtTheLimits) {
    std::vector<int32_t> flags(128, 0);
    // Any nonzero flag, 5 here, makes bone 127 a tag. With 127 plain bones before it, it maps to
    // 127 and writes mdxToMds[127], the last entry of both maps.
    flags[127] = 5;
    PartitionOutcome out = Partition(BoneInfos(BonesWithFlags(flags)), 128);
    EXPECT_EQ(out.result, 127);
    EXPECT_EQ(out.text, "Parsing MDS Bone...Done.\nMDS Bones\t\t\t:128 (Bone 127 + Tag 1)\n");
    for (int32_t i = 0; i < 127; ++i) {
        ASSERT_EQ(out.mdsToMdx[static_cast<size_t>(i)], i);
        ASSERT_EQ(out.mdxToMds[static_cast<size_t>(i)], i);
    }
    EXPECT_EQ(out.mdsToMdx[127], 127);
    EXPECT_EQ(out.mdxToMds[127], 127);
}

TEST(PartitionBonesTest, NoBonesLeavesMapsUntouched) {
    // Real bone infos are handed over, so a read would find them, yet none of the counts below
    // allows one.
    Bytes infos = BoneInfos(BonesWithFlags({0, 1}));  // present but must not be read
    struct Case {
        int32_t boneCount;
        const char* countLine;
    };
    // With no bone read, the plain count is 0 and the tag count equals the bone count, so negative
    // counts print as negative tag counts.
    for (const Case& c : {Case{0, "MDS Bones\t\t\t:0 (Bone 0 + Tag 0)\n"},
                          Case{-1, "MDS Bones\t\t\t:-1 (Bone 0 + Tag -1)\n"},
                          Case{-300, "MDS Bones\t\t\t:-300 (Bone 0 + Tag -300)\n"}}) {
        SCOPED_TRACE(c.boneCount);
        PartitionOutcome out = Partition(infos, c.boneCount);
        EXPECT_EQ(out.result, 0);
        EXPECT_EQ(out.mdsToMdx, Map({}));
        EXPECT_EQ(out.mdxToMds, Map({}));
        EXPECT_EQ(out.text, std::string("Parsing MDS Bone...Done.\n") + c.countLine);
    }
}

// Only flags decides: names, parents and lengths of any value change nothing.
TEST(PartitionBonesTest, ReadsOnlyFlags) {
    // Parents out of range, an all-ones boneParam, a negative length and a name filling its field
    // all leave the maps as the flags alone give them.
    std::vector<Bone> bones = BonesWithFlags({0, 1, 0});
    bones[0].parent = 99;
    bones[1].parent = -5;
    bones[2].boneParam = 0xFFFFFFFFu;
    bones[2].boneLength = -3.0f;
    bones[1].name = std::string(64, 'x');
    PartitionOutcome out = Partition(BoneInfos(bones), 3);
    EXPECT_EQ(out.result, 2);
    EXPECT_EQ(out.mdsToMdx, Map({0, 1, 1}));
    EXPECT_EQ(out.mdxToMds, Map({0, 2}));
}

}  // namespace
}  // namespace rigsplit
