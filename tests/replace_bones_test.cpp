// Bone replacement: boneParam and boneLength travel from a reference MDX to
// the first target bone of the same name; names are compared within their
// 64 bytes. Every other byte of the target stays as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "edit/edit.h"
#include "fixtures/model.h"
#include "fixtures/printed.h"

namespace rigsplit {
namespace {

using fixture::Bone;
using fixture::Bytes;

const std::string kNotSame = "ERROR: Number of bones not same.\n";
const std::string kInsufficient = "ERROR: Insufficient number of replaced bones.\n";

using fixture::CaseName;

using Outcome = fixture::Printed;

Outcome Replace(Bytes& target, size_t targetSize, const Bytes& reference, size_t referenceSize) {
    return fixture::CallPrinting([&](const Output& out) {
        return ReplaceMdxBones(target.data(), static_cast<int32_t>(targetSize), reference.data(),
                               static_cast<int32_t>(referenceSize), out);
    });
}

// Two frames whose headers and angles must come through untouched.
Bytes MdxWith(const std::vector<Bone>& bones) {
    fixture::Mdx mdx;
    mdx.carriedWord = 0x12345678u;
    for (int f = 0; f < 2; ++f) {
        fixture::Frame frame;
        for (int k = 0; k < 13; ++k) frame.lengths[k] = float(f * 13 + k) - 6.5f;
        for (size_t b = 0; b < bones.size(); ++b) {
            fixture::Angles angles;
            angles.rotation[0] = static_cast<int16_t>(100 * f + int(b));
            angles.word3 = -1;
            angles.offset[1] = 7;
            frame.bones.push_back(angles);
        }
        mdx.frames.push_back(frame);
    }
    mdx.bones = bones;
    return fixture::MdxImage(mdx);
}

const std::string kLong64 = "bone_name_that_fills_all_sixty_four_bytes_of_its_field_exactly__";

struct BoneCase {
    std::string name;
    std::vector<Bone> target;
    std::vector<Bone> reference;
    int expectedResult;
    std::string expectedText;
    std::vector<Bone> expectedTarget;  // the target's bones afterwards
};

void PrintTo(const BoneCase& test, std::ostream* os) { *os << test.name; }

std::vector<BoneCase> BoneCases() {
    // name, parent, boneParam, boneLength, flags
    const Bone root{"root", -1, 1u, 1.0f, 0};
    const Bone arm{"arm", 0, 2u, 2.0f, 0};
    const Bone hand{"hand", 1, 3u, 3.0f, 0};
    return {
        {"SameOrder",
         {root, arm},
         {{"root", 5, 0xA1u, 10.5f, 9}, {"arm", 6, 0xA2u, -20.25f, 9}},
         1,
         "root\narm\n",
         {{"root", -1, 0xA1u, 10.5f, 0}, {"arm", 0, 0xA2u, -20.25f, 0}}},
        // Each target bone receives the values of the reference bone of its own name.
        {"Reordered",
         {root, arm, hand},
         {{"hand", 0, 0xC3u, 30.0f, 0}, {"root", 0, 0xC1u, 10.0f, 0}, {"arm", 0, 0xC2u, 20.0f, 0}},
         1,
         "hand\nroot\narm\n",
         {{"root", -1, 0xC1u, 10.0f, 0},
          {"arm", 0, 0xC2u, 20.0f, 0},
          {"hand", 1, 0xC3u, 30.0f, 0}}},
        // Both reference bones match the first target bone; the later one's values stay.
        {"DuplicateReferenceNames",
         {root, arm},
         {{"root", 0, 0xD1u, 11.0f, 0}, {"root", 0, 0xD2u, 12.0f, 0}},
         1,
         "root\nroot\n",
         {{"root", -1, 0xD2u, 12.0f, 0}, arm}},
        // Only the first of two target bones of one name receives values.
        {"DuplicateTargetNames",
         {{"x", -1, 1u, 1.0f, 0}, {"x", 0, 2u, 2.0f, 0}, {"y", 0, 3u, 3.0f, 0}},
         {{"y", 0, 0xE3u, 33.0f, 0}, {"x", 0, 0xE1u, 11.0f, 0}, {"z", 0, 0xE9u, 99.0f, 0}},
         -1,
         "y\nx\n" + kInsufficient,
         {{"x", -1, 0xE1u, 11.0f, 0}, {"x", 0, 2u, 2.0f, 0}, {"y", 0, 0xE3u, 33.0f, 0}}},
        {"DuplicatesOnBothSides",
         {{"x", -1, 1u, 1.0f, 0}, {"x", 0, 2u, 2.0f, 0}},
         {{"x", 0, 0xF1u, 11.0f, 0}, {"x", 0, 0xF2u, 22.0f, 0}},
         1,
         "x\nx\n",
         {{"x", -1, 0xF2u, 22.0f, 0}, {"x", 0, 2u, 2.0f, 0}}},
        {"CaseDiffers",
         {{"Root", -1, 1u, 1.0f, 0}},
         {{"root", 0, 9u, 9.0f, 0}},
         -1,
         kInsufficient,
         {{"Root", -1, 1u, 1.0f, 0}}},
        {"ReferenceNameIsPrefix",
         {{"arm_upper", -1, 1u, 1.0f, 0}},
         {{"arm", 0, 9u, 9.0f, 0}},
         -1,
         kInsufficient,
         {{"arm_upper", -1, 1u, 1.0f, 0}}},
        {"TargetNameIsPrefix",
         {{"arm", -1, 1u, 1.0f, 0}},
         {{"arm_upper", 0, 9u, 9.0f, 0}},
         -1,
         kInsufficient,
         {{"arm", -1, 1u, 1.0f, 0}}},
        // The bones matched before the failure keep their new values in memory.
        {"OneMissing",
         {root, arm},
         {{"arm", 0, 0xB2u, 22.0f, 0}, {"elbow", 0, 0xB9u, 99.0f, 0}},
         -1,
         "arm\n" + kInsufficient,
         {root, {"arm", 0, 0xB2u, 22.0f, 0}}},
        {"NoBones", {}, {}, 1, "", {}},
        {"CountsDiffer", {root, arm}, {{"root", 0, 9u, 9.0f, 0}}, -1, kNotSame, {root, arm}},
        // A name filling all 64 bytes is those 64 bytes; the parent word that
        // follows the field differs and does not take part.
        {"SixtyFourByteName",
         {{kLong64, 5, 1u, 1.0f, 0}},
         {{kLong64, 7, 0x99u, 9.5f, 0}},
         1,
         kLong64 + "\n",
         {{kLong64, 5, 0x99u, 9.5f, 0}}},
        {"SixtyFourAgainstSixtyThree",
         {{kLong64, 5, 1u, 1.0f, 0}},
         {{kLong64.substr(0, 63), 5, 0x99u, 9.5f, 0}},
         -1,
         kInsufficient,
         {{kLong64, 5, 1u, 1.0f, 0}}},
    };
}

class ReplaceMdxBonesTest : public testing::TestWithParam<BoneCase> {};

TEST_P(ReplaceMdxBonesTest, CopiesByName) {
    const BoneCase& test = GetParam();
    Bytes target = MdxWith(test.target);
    const Bytes reference = MdxWith(test.reference);
    const Bytes referenceBefore = reference;
    Outcome outcome = Replace(target, target.size(), reference, reference.size());
    EXPECT_EQ(outcome.result, test.expectedResult);
    EXPECT_EQ(outcome.text, test.expectedText);
    EXPECT_TRUE(target == MdxWith(test.expectedTarget)) << "target bytes differ";
    EXPECT_TRUE(reference == referenceBefore);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceMdxBonesTest, testing::ValuesIn(BoneCases()),
                         CaseName<BoneCase>);

// The two values are raw words: a signalling NaN and an all-ones parameter
// come over bit for bit.
TEST(ReplaceMdxBonesRaw, CopiesWordsWithoutConversion) {
    Bytes target = MdxWith({{"a", -1, 1u, 1.0f, 0}, {"b", 0, 2u, 2.0f, 0}});
    Bytes reference = MdxWith({{"b", 0, 0u, 0.0f, 0}, {"a", 0, 0u, 0.0f, 0}});
    const size_t targetBones = static_cast<size_t>(fixture::GetInt32(target, 84));
    const size_t referenceBones = static_cast<size_t>(fixture::GetInt32(reference, 84));
    // Reference bone 1 ("a"): boneParam at 68, boneLength at 72.
    fixture::SetInt32(reference, referenceBones + 80 + 68, -1);
    fixture::SetInt32(reference, referenceBones + 80 + 72, 0x7F800001);
    fixture::SetInt32(reference, referenceBones + 68, 0x00C0FFEE);
    fixture::SetInt32(reference, referenceBones + 72, static_cast<int32_t>(0x80000000u));
    Bytes expected = target;
    fixture::SetInt32(expected, targetBones + 68, -1);
    fixture::SetInt32(expected, targetBones + 72, 0x7F800001);
    fixture::SetInt32(expected, targetBones + 80 + 68, 0x00C0FFEE);
    fixture::SetInt32(expected, targetBones + 80 + 72, static_cast<int32_t>(0x80000000u));
    Outcome outcome = Replace(target, target.size(), reference, reference.size());
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.text, "b\na\n");
    EXPECT_TRUE(target == expected);
}

TEST(ReplaceMdxBonesCounts, EqualNegativeCountsMatchNothing) {
    Bytes target = MdxWith({{"a", -1, 1u, 1.0f, 0}});
    Bytes reference = MdxWith({{"a", -1, 2u, 2.0f, 0}});
    fixture::SetInt32(target, 76, -2);
    fixture::SetInt32(reference, 76, -2);
    const Bytes before = target;
    Outcome outcome = Replace(target, target.size(), reference, reference.size());
    EXPECT_EQ(outcome.result, -1);
    EXPECT_EQ(outcome.text, kInsufficient);
    EXPECT_TRUE(target == before);
}

// ---------------------------------------------------------------------------
// Bone info arrays outside their image: refused with one "ERROR:" line, the
// target unchanged. Both files hold the bones a, b.

struct OutsideCase {
    std::string name;
    FaultKind kind;  // the fault the refusal reports
    size_t field;    // int32 in the header
    int32_t value;
    bool inTarget;  // else in the reference
    bool inBoth = false;
    int32_t targetSize = 0;  // when not 0, the size handed over for the target
};

void PrintTo(const OutsideCase& test, std::ostream* os) { *os << test.name; }

class ReplaceMdxBonesRefusesTest : public testing::TestWithParam<OutsideCase> {};

TEST_P(ReplaceMdxBonesRefusesTest, LeavesTheTargetUnchanged) {
    const OutsideCase& test = GetParam();
    const std::vector<Bone> bones = {{"a", -1, 1u, 1.0f, 0}, {"b", 0, 2u, 2.0f, 0}};
    Bytes target = MdxWith(bones);
    Bytes reference = MdxWith({{"b", 0, 0xAu, 5.0f, 0}, {"a", 0, 0xBu, 6.0f, 0}});
    ASSERT_EQ(target.size(), 408u);
    ASSERT_EQ(fixture::GetInt32(target, 84), 248);
    if (test.inTarget || test.inBoth) fixture::SetInt32(target, test.field, test.value);
    if (!test.inTarget || test.inBoth) fixture::SetInt32(reference, test.field, test.value);
    const Bytes before = target;
    size_t targetSize = test.targetSize != 0 ? static_cast<size_t>(test.targetSize) : target.size();
    Outcome outcome = Replace(target, targetSize, reference, reference.size());
    EXPECT_EQ(outcome.result, -1);
    EXPECT_EQ(outcome.text.compare(0, 6, "ERROR:"), 0) << outcome.text;
    EXPECT_EQ(outcome.text.find('\n'), outcome.text.size() - 1) << outcome.text;
    EXPECT_TRUE(target == before) << "the target changed";
    EXPECT_EQ(FaultCode(outcome.fault), std::string(FaultCode(test.kind)));
}

// Both images: 96-byte header, two frames of 76 bytes, bone infos at 248,
// eofOffset 408.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceMdxBonesRefusesTest,
    testing::Values(
        OutsideCase{"TargetBoneInfosPastEnd", FaultKind::OutsideImage, 84, 408 - 80 - 40, true},
        OutsideCase{"TargetBoneInfosNegative", FaultKind::OutsideImage, 84, -80, true},
        OutsideCase{"ReferenceBoneInfosPastEnd", FaultKind::OutsideImage, 84, 408, false},
        OutsideCase{"ReferenceBoneInfosNegative", FaultKind::OutsideImage, 84, INT32_MIN, false},
        OutsideCase{"BothCountsPastTheArrays", FaultKind::OutsideImage, 76, 5, true, true},
        // 80 x 53,687,092 wraps to 64 in 32 bits.
        OutsideCase{"BothCountsWrapping", FaultKind::OutsideImage, 76, 53687092, true, true},
        OutsideCase{"TargetShorterThanHeader", FaultKind::ShortImage, 0, 0x5758444D, true, false,
                    95}),
    CaseName<OutsideCase>);

}  // namespace
}  // namespace rigsplit
