// Rescaling: the factor of a percentage, the lengths of an MDM (weight
// offsets, tag attach offsets) and of an MDX (frame header lengths,
// boneLength) multiplied by it, everything else left bit for bit, and the
// refusal of images whose records lie outside them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "edit/edit.h"
#include "fixtures/model.h"
#include "fixtures/printed.h"

namespace rigsplit {
namespace {

using fixture::Bytes;

using fixture::CaseName;

int32_t Size(const Bytes& image) { return static_cast<int32_t>(image.size()); }

using Outcome = fixture::Printed;

Outcome RunMdm(Bytes& image, int32_t percent, int32_t size) {
    return fixture::CallPrinting(
        [&](const Output& out) { return RescaleMdm(image.data(), size, percent, out); });
}

Outcome RunMdx(Bytes& image, int32_t percent, int32_t size) {
    return fixture::CallPrinting(
        [&](const Output& out) { return RescaleMdx(image.data(), size, percent, out); });
}

// ---------------------------------------------------------------------------
// The factor.

struct FactorCase {
    int32_t percent;
    uint32_t bits;
};

TEST(ScaleFactorTest, IsTheNearestSingleToPercentOverHundred) {
    const FactorCase cases[] = {
        {100, 0x3F800000u},      // exactly 1
        {50, 0x3F000000u},       // 0.5
        {150, 0x3FC00000u},      // 1.5
        {110, 0x3F8CCCCDu},      // nearest to 1.1
        {200, 0x40000000u},      // 2
        {0, 0x00000000u},        // +0
        {-100, 0xBF800000u},     // -1
        {1, 0x3C23D70Au},        // nearest to 0.01
        {33, 0x3EA8F5C3u},       // nearest to 0.33
        {-200000, 0xC4FA0000u},  // -2000
    };
    for (const FactorCase& test : cases) {
        EXPECT_EQ(fixture::FloatBits(ScaleFactor(test.percent)), test.bits) << test.percent;
    }
    EXPECT_EQ(fixture::FloatBits(1.1f), 0x3F8CCCCDu);
    EXPECT_EQ(fixture::FloatBits(static_cast<float>(110 * 0.01)), fixture::FloatBits(1.1f));
    EXPECT_EQ(fixture::FloatBits(0.33f), 0x3EA8F5C3u);
}

// ---------------------------------------------------------------------------
// MDM. The model's 24 lengths, in file order: the weight offsets of surface 0
// (vertex 0 with two weights, vertex 1 with none, vertex 2 with one), of
// surface 1 (one vertex, three weights), then the attach offsets of two tags.

constexpr size_t kMdmLengths = 24;
using MdmLengths = std::array<float, kMdmLengths>;

constexpr MdmLengths kMdmInput = {2, -0.5f, 4, 1.25f, 0,   -0.0f, -2, 8,  0.75f, 16,     -16, 0.25f,
                                  3, -3,    1, 10,    -10, 0.5f,  2,  -4, 0.5f,  -1.25f, 6,   -8};

fixture::Weight MakeWeight(int32_t bone, uint32_t weight, const float* offset) {
    return {bone, weight, {offset[0], offset[1], offset[2]}};
}

// Everything but the lengths is fixed and must not change: attributes,
// weight words and bone indices, triangles, collapse maps, bone references,
// tag rotations, attach bones and bone lists, and the header's lodScale and
// lodBias.
fixture::Mdm MdmModel(const MdmLengths& lengths) {
    fixture::Mdm mdm;
    mdm.lodScale = 2.0f;
    mdm.lodBias = -4.0f;
    fixture::Surface s0;
    s0.name = "s0";
    fixture::Vertex v0;
    v0.attributes[0] = 0x40000000u;
    v0.attributes[4] = 0xBF800000u;
    v0.weights = {MakeWeight(1, 0x3F000000u, &lengths[0]), MakeWeight(2, 0x3F000000u, &lengths[3])};
    fixture::Vertex v1;  // no weights: 24 bytes, stepped over
    v1.attributes[1] = 0x41200000u;
    fixture::Vertex v2;
    v2.attributes[2] = 0xC0000000u;
    v2.weights = {MakeWeight(0, 0x3F800000u, &lengths[6])};
    s0.vertices = {v0, v1, v2};
    s0.triangles = {{0, 1, 2}, {2, 1, 0}};
    s0.collapseMap = {0x00, 0x00, 0x80, 0x3F};
    s0.boneReferences = {0, 1, 2};
    fixture::Surface s1;
    s1.name = "s1";
    fixture::Vertex w0;
    w0.attributes[3] = 0x40400000u;
    w0.weights = {MakeWeight(3, 0x3E800000u, &lengths[9]), MakeWeight(4, 0x3E800000u, &lengths[12]),
                  MakeWeight(5, 0x3F000000u, &lengths[15])};
    s1.vertices = {w0};
    s1.triangles = {{0, 0, 0}};
    s1.boneReferences = {3};
    mdm.surfaces = {s0, s1};
    fixture::Tag t0;
    t0.name = "t0";
    t0.coord[0][0] = 2.0f;
    t0.coord[2][1] = -3.0f;
    t0.attachBone = 2;
    t0.attachOffset[0] = lengths[18];
    t0.attachOffset[1] = lengths[19];
    t0.attachOffset[2] = lengths[20];
    t0.boneList = {0, 1};
    fixture::Tag t1;
    t1.name = "t1";
    t1.coord[1][1] = 4.0f;
    t1.attachBone = 0;
    t1.attachOffset[0] = lengths[21];
    t1.attachOffset[1] = lengths[22];
    t1.attachOffset[2] = lengths[23];
    mdm.tags = {t0, t1};
    return mdm;
}

struct MdmCase {
    std::string name;
    int32_t percent;
    MdmLengths expected;
};

void PrintTo(const MdmCase& test, std::ostream* os) { *os << test.name; }

class RescaleMdmTest : public testing::TestWithParam<MdmCase> {};

TEST_P(RescaleMdmTest, ScalesOnlyTheLengths) {
    const MdmCase& test = GetParam();
    Bytes image = fixture::MdmImage(MdmModel(kMdmInput));
    Outcome outcome = RunMdm(image, test.percent, Size(image));
    EXPECT_EQ(outcome.result, 1);
    // Two surfaces; surface 0 has 3 vertices, surface 1 one vertex after the
    // 3 weights of surface 0.
    EXPECT_EQ(outcome.text, "2\n0:0:3\n1:3:1\n");
    EXPECT_TRUE(image == fixture::MdmImage(MdmModel(test.expected))) << "image differs";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RescaleMdmTest,
    testing::Values(
        MdmCase{"Hundred", 100, kMdmInput},
        MdmCase{"HundredFifty", 150, {3,      -0.75f, 6,   1.875f, 0,     -0.0f,   -3,   12,
                                      1.125f, 24,     -24, 0.375f, 4.5f,  -4.5f,   1.5f, 15,
                                      -15,    0.75f,  3,   -6,     0.75f, -1.875f, 9,    -12}},
        MdmCase{"Fifty", 50, {1,      -0.25f, 2,  0.625f, 0,     -0.0f,   -1,   4,
                              0.375f, 8,      -8, 0.125f, 1.5f,  -1.5f,   0.5f, 5,
                              -5,     0.25f,  1,  -2,     0.25f, -0.625f, 3,    -4}},
        // Zero keeps the sign: negative values become negative zero.
        MdmCase{"Zero", 0, {0, -0.0f, 0, 0, 0,     -0.0f, -0.0f, 0,     0, 0,     -0.0f, 0,
                            0, -0.0f, 0, 0, -0.0f, 0,     0,     -0.0f, 0, -0.0f, 0,     -0.0f}},
        MdmCase{"MinusHundred", -100, {-2,     0.5f,  -4, -1.25f, -0.0f, 0,     2,  -8,
                                       -0.75f, -16,   16, -0.25f, -3,    3,     -1, -10,
                                       10,     -0.5f, -2, 4,      -0.5f, 1.25f, -6, 8}}),
    CaseName<MdmCase>);

// 3 x 1.10000002384185791015625 = 3.30000007152557373046875 lies exactly
// halfway between the singles 0x40533333 and 0x40533334: one single-precision
// multiplication rounds to the even one. (Multiplying by 1.1 in double
// would give 0x40533333.)
TEST(RescaleMdmValues, HundredTenRoundsOnceInSingle) {
    MdmLengths input = kMdmInput;
    input[0] = 3.0f;
    input[1] = -3.0f;
    input[2] = 10.0f;
    Bytes image = fixture::MdmImage(MdmModel(input));
    Outcome outcome = RunMdm(image, 110, Size(image));
    EXPECT_EQ(outcome.result, 1);
    const size_t offset = 100 + 176 + 24 + 8;  // first weight's offset vector
    EXPECT_EQ(fixture::GetUint32(image, offset), 0x40533334u);
    EXPECT_EQ(fixture::GetUint32(image, offset + 4), 0xC0533334u);
    EXPECT_EQ(fixture::GetUint32(image, offset + 8), 0x41300000u);  // 11
}

// The weight counter runs on across surfaces: it counts weights, not vertices.
TEST(RescaleMdmPrints, RunningWeightCount) {
    fixture::Mdm mdm;
    fixture::Vertex vertex;
    vertex.weights.resize(2);
    fixture::Surface surface;
    surface.vertices.assign(100, vertex);
    mdm.surfaces = {surface, surface};
    Bytes image = fixture::MdmImage(mdm);
    Outcome outcome = RunMdm(image, 150, Size(image));
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.text, "2\n0:0:100\n1:200:100\n");
}

TEST(RescaleMdmPrints, WithoutSurfacesStillScalesTags) {
    fixture::Mdm mdm = MdmModel(kMdmInput);
    mdm.surfaces.clear();
    Bytes image = fixture::MdmImage(mdm);
    Outcome outcome = RunMdm(image, 150, Size(image));
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.text, "0\n");
    fixture::Mdm expected = mdm;
    const float scaled[2][3] = {{3, -6, 0.75f}, {-1.875f, 9, -12}};
    for (int t = 0; t < 2; ++t) {
        for (int k = 0; k < 3; ++k) expected.tags[size_t(t)].attachOffset[k] = scaled[t][k];
    }
    EXPECT_TRUE(image == fixture::MdmImage(expected));
}

TEST(RescaleMdmPrints, WithoutTagsScalesWeights) {
    fixture::Mdm mdm;
    fixture::Vertex vertex;
    vertex.weights = {{0, 0x3F800000u, {2, -4, 1}}};
    fixture::Surface surface;
    surface.vertices = {vertex};
    mdm.surfaces = {surface};
    Bytes image = fixture::MdmImage(mdm);
    Outcome outcome = RunMdm(image, 50, Size(image));
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.text, "1\n0:0:1\n");
    mdm.surfaces[0].vertices[0].weights[0] = {0, 0x3F800000u, {1, -2, 0.5f}};
    EXPECT_TRUE(image == fixture::MdmImage(mdm));
}

// ---------------------------------------------------------------------------
// MDX: two frames of three bones. Frame 0's lengths are all 2.0.

constexpr size_t kMdxLengths = 13 + 13 + 3;
using MdxLengths = std::array<float, kMdxLengths>;

constexpr MdxLengths kMdxInput = {
    2,  2,    2,    2,     2, 2,  2,     2,   2,      2, 2,      2,     2,   // frame 0
    -1, 0.5f, 0,    -0.0f, 4, -8, 1.25f, 100, -0.25f, 6, 0.125f, -1000, 64,  // frame 1
    10, -2,   0.75f};                                                        // boneLength

fixture::Mdx MdxModel(const MdxLengths& lengths) {
    fixture::Mdx mdx;
    mdx.carriedWord = 0xDEADBEEFu;
    mdx.bones = {{"root", -1, 0x3F800000u, lengths[26], 0},
                 {"arm", 0, 0xFFFFFFFFu, lengths[27], 0},
                 {"hand", 1, 0x40000000u, lengths[28], 3}};
    for (int f = 0; f < 2; ++f) {
        fixture::Frame frame;
        for (int k = 0; k < 13; ++k) frame.lengths[k] = lengths[size_t(13 * f + k)];
        for (int b = 0; b < 3; ++b) {
            fixture::Angles angles;
            angles.rotation[0] = static_cast<int16_t>(1000 * b + f);
            angles.rotation[1] = -2;
            angles.rotation[2] = 16384;
            angles.word3 = 0x4000;  // 2.0 as the high half of a float: still not a length
            angles.offset[0] = -32768;
            angles.offset[1] = static_cast<int16_t>(b);
            frame.bones.push_back(angles);
        }
        mdx.frames.push_back(frame);
    }
    return mdx;
}

struct MdxCase {
    std::string name;
    int32_t percent;
    MdxLengths expected;
};

void PrintTo(const MdxCase& test, std::ostream* os) { *os << test.name; }

class RescaleMdxTest : public testing::TestWithParam<MdxCase> {};

TEST_P(RescaleMdxTest, ScalesOnlyTheLengths) {
    const MdxCase& test = GetParam();
    Bytes image = fixture::MdxImage(MdxModel(kMdxInput));
    Outcome outcome = RunMdx(image, test.percent, Size(image));
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.text, "");
    EXPECT_TRUE(image == fixture::MdxImage(MdxModel(test.expected))) << "image differs";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RescaleMdxTest,
    testing::Values(
        MdxCase{"Hundred", 100, kMdxInput},
        // A frame header of thirteen 2.0 becomes thirteen 3.0.
        MdxCase{"HundredFifty", 150, {3,   3,       3, 3,       3,     3,  3,     3,  3,     3,
                                      3,   3,       3, -1.5f,   0.75f, 0,  -0.0f, 6,  -12,   1.875f,
                                      150, -0.375f, 9, 0.1875f, -1500, 96, 15,    -3, 1.125f}},
        MdxCase{"Zero", 0, {0, 0,     0, 0,     0, 0, 0,     0, 0, 0,     0, 0, 0,     -0.0f, 0,
                            0, -0.0f, 0, -0.0f, 0, 0, -0.0f, 0, 0, -0.0f, 0, 0, -0.0f, 0}},
        MdxCase{
            "MinusHundred", -100, {-2,   -2,    -2, -2,      -2,    -2,    -2,  -2, -2,    -2,
                                   -2,   -2,    -2, 1,       -0.5f, -0.0f, 0,   -4, 8,     -1.25f,
                                   -100, 0.25f, -6, -0.125f, 1000,  -64,   -10, 2,  -0.75f}}),
    CaseName<MdxCase>);

// Doubling and then halving is exact for values well inside single range.
TEST(RescaleMdxValues, TwoHundredThenFiftyGivesBackTheValues) {
    MdxLengths input = kMdxInput;
    input[13] = 3.3f;
    input[14] = -1e-3f;
    input[15] = 12345.678f;
    input[26] = 1e30f;
    const Bytes original = fixture::MdxImage(MdxModel(input));
    Bytes image = original;
    EXPECT_EQ(RunMdx(image, 200, Size(image)).result, 1);
    EXPECT_EQ(fixture::GetFloat(image, 96 + 52 + 36 + 4), -2e-3f);  // frame 1, second length
    EXPECT_EQ(RunMdx(image, 50, Size(image)).result, 1);
    EXPECT_TRUE(image == original);
}

TEST(RescaleMdxValues, BonesWithoutFrames) {
    fixture::Mdx mdx;
    mdx.bones = {{"a", -1, 7u, 4.0f, 0}, {"b", 0, 8u, -6.0f, 0}};
    Bytes image = fixture::MdxImage(mdx);
    EXPECT_EQ(RunMdx(image, 50, Size(image)).result, 1);
    mdx.bones[0].boneLength = 2.0f;
    mdx.bones[1].boneLength = -3.0f;
    EXPECT_TRUE(image == fixture::MdxImage(mdx));
}

// ---------------------------------------------------------------------------
// Refusals: -1, the one "ERROR:" line alone (no count lines), the image as
// it was.

struct RefusedCase {
    std::string name;
    FaultKind kind;  // the fault the refusal reports
    std::function<void(Bytes&)> corrupt;
    int32_t sizeChange = 0;        // added to the size handed over
    int32_t size = 0;              // when not 0, the size handed over instead
    const char* number = nullptr;  // a value the message names, when given
};

void PrintTo(const RefusedCase& test, std::ostream* os) { *os << test.name; }

void ExpectRefused(const Outcome& outcome, const Bytes& image, const Bytes& before,
                   const RefusedCase& test) {
    EXPECT_EQ(outcome.result, -1);
    EXPECT_EQ(outcome.text.compare(0, 6, "ERROR:"), 0) << outcome.text;
    EXPECT_EQ(outcome.text.find('\n'), outcome.text.size() - 1) << outcome.text;
    if (test.number != nullptr) {
        EXPECT_NE(outcome.text.find(test.number), std::string::npos) << outcome.text;
    }
    EXPECT_TRUE(image == before) << "the image changed";
    EXPECT_EQ(FaultCode(outcome.fault), std::string(FaultCode(test.kind)));
}

std::function<void(Bytes&)> Set(size_t field, int32_t value) {
    return [field, value](Bytes& image) { fixture::SetInt32(image, field, value); };
}

// Positions in the MDM model: surface 1 and its only vertex, the tags.
const size_t kS1 = fixture::MdmSurfaceOffset(MdmModel(kMdmInput), 1);
const size_t kS1Vertex = kS1 + 176;
const size_t kTags = fixture::MdmSurfaceOffset(MdmModel(kMdmInput), 2);
const size_t kTag1 = kTags + 128 + 8;

class RescaleMdmRefusesTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(RescaleMdmRefusesTest, LeavesTheImageUnchanged) {
    const RefusedCase& test = GetParam();
    Bytes image = fixture::MdmImage(MdmModel(kMdmInput));
    test.corrupt(image);
    const Bytes before = image;
    Outcome outcome =
        RunMdm(image, 150, test.size != 0 ? test.size : Size(image) + test.sizeChange);
    ExpectRefused(outcome, image, before, test);
}

// The faults sit in the last surface or the last tag, so that a rescale that
// scaled as it went would already have changed the records before them.
INSTANTIATE_TEST_SUITE_P(
    Cases, RescaleMdmRefusesTest,
    testing::Values(
        RefusedCase{"NegativeWeightCount", FaultKind::NegativeCount, Set(kS1Vertex + 20, -1), 0, 0,
                    "-1"},
        RefusedCase{"WeightsPastEnd", FaultKind::OutsideImage, Set(kS1Vertex + 20, 1000), 0, 0,
                    "1000"},
        // 20 x 214,748,365 wraps to 4 in 32 bits.
        RefusedCase{"WeightCountWrapping", FaultKind::OutsideImage, Set(kS1Vertex + 20, 214748365)},
        RefusedCase{"VerticesPastEnd", FaultKind::OutsideImage, Set(kS1 + 144, 1000)},
        RefusedCase{"VerticesOffsetPastEnd", FaultKind::OutsideImage, Set(kS1 + 148, 100000)},
        RefusedCase{"VerticesOffsetNegative", FaultKind::Overlap, Set(kS1 + 148, -100000)},
        RefusedCase{"SurfacesOffsetPastEnd", FaultKind::OutsideImage, Set(84, 0x7FFFFFF0)},
        RefusedCase{"NextSurfacePastEnd", FaultKind::OutsideImage, Set(100 + 172, 100000)},
        RefusedCase{"NextSurfaceStandsStill", FaultKind::NoProgress, Set(100 + 172, 0)},
        RefusedCase{"TagCountPastEnd", FaultKind::OutsideImage, Set(88, 3)},
        RefusedCase{"TagsOffsetNegative", FaultKind::OutsideImage, Set(92, -8)},
        RefusedCase{"TagsOffsetPastEnd", FaultKind::OutsideImage, Set(92, 100000)},
        RefusedCase{"NextTagStandsStill", FaultKind::NoProgress, Set(kTags + 124, 0)},
        RefusedCase{"BoneListPastEnd", FaultKind::OutsideImage, Set(kTag1 + 116, 50)},
        RefusedCase{"ImageEndsInsideLastTag", FaultKind::OutsideImage, [](Bytes&) {}, -1},
        RefusedCase{"ShorterThanHeader", FaultKind::ShortImage, [](Bytes&) {}, 0, 99}),
    CaseName<RefusedCase>);

class RescaleMdxRefusesTest : public testing::TestWithParam<RefusedCase> {};

// The MDX model: frames of 88 bytes at 96 and 184, bone infos at 272,
// eofOffset 512.
TEST_P(RescaleMdxRefusesTest, LeavesTheImageUnchanged) {
    const RefusedCase& test = GetParam();
    Bytes image = fixture::MdxImage(MdxModel(kMdxInput));
    ASSERT_EQ(image.size(), 512u);
    test.corrupt(image);
    const Bytes before = image;
    Outcome outcome =
        RunMdx(image, 150, test.size != 0 ? test.size : Size(image) + test.sizeChange);
    ExpectRefused(outcome, image, before, test);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RescaleMdxRefusesTest,
    testing::Values(
        RefusedCase{"FramesPastEnd", FaultKind::OutsideImage, Set(72, 6)},
        // 88 x 48,806,447 wraps to 40 in 32 bits.
        RefusedCase{"FrameCountWrapping", FaultKind::OutsideImage, Set(72, 48806447)},
        RefusedCase{"FramesOffsetPastEnd", FaultKind::OutsideImage, Set(80, 500)},
        RefusedCase{"FramesOffsetNegative", FaultKind::OutsideImage, Set(80, -96)},
        RefusedCase{"BoneInfosPastEnd", FaultKind::OutsideImage, Set(84, 512 - 80)},
        RefusedCase{"BoneInfosNegative", FaultKind::OutsideImage, Set(84, -240)},
        RefusedCase{"BoneCountPastEnd", FaultKind::OutsideImage, Set(76, 5)},
        // Frames shorter than their own header.
        RefusedCase{"NegativeBoneCount", FaultKind::NegativeCount, Set(76, -5), 0, 0, "-5"},
        RefusedCase{"MinusOneBoneCount", FaultKind::NegativeCount, Set(76, -1), 0, 0, "-1"},
        RefusedCase{"ImageEndsInsideLastBone", FaultKind::OutsideImage, [](Bytes&) {}, -1},
        RefusedCase{"ShorterThanHeader", FaultKind::ShortImage, [](Bytes&) {}, 0, 95}),
    CaseName<RefusedCase>);

}  // namespace
}  // namespace rigsplit
