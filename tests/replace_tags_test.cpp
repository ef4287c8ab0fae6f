// Tag replacement: the edited MDM keeps its header and surfaces, takes the
// reference's tag block byte for byte at its own tagsOffset, and ends where
// that block ends. Malformed headers and oversized results are refused
// before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "edit/edit.h"
#include "fixtures/model.h"
#include "fixtures/printed.h"
#include "formats/formats.h"

namespace rigsplit {
namespace {

using fixture::Bytes;

constexpr uint8_t kUntouched = 0xEE;
const std::string kReplaced = "\nMDM tag total replacement...Done.\n";

using fixture::CaseName;

// The edited MDM sits at the start of a full MDM work buffer; the rest of the
// buffer holds a marker byte.
Bytes WorkBuffer(const Bytes& image) {
    Bytes buffer(static_cast<size_t>(kMdmCapacity), kUntouched);
    std::copy(image.begin(), image.end(), buffer.begin());
    return buffer;
}

using Outcome = fixture::Printed;

Outcome Replace(Bytes& buffer, size_t targetSize, const Bytes& reference, size_t referenceSize) {
    return fixture::CallPrinting([&](const Output& out) {
        return ReplaceMdmTags(buffer.data(), static_cast<int32_t>(targetSize), reference.data(),
                              static_cast<int32_t>(referenceSize), out);
    });
}

fixture::Tag MakeTag(const std::string& name, std::vector<int32_t> boneList, float offset) {
    fixture::Tag tag;
    tag.name = name;
    tag.coord[0][1] = offset;
    tag.attachBone = static_cast<int32_t>(boneList.size());
    tag.attachOffset[0] = offset;
    tag.attachOffset[1] = -offset;
    tag.attachOffset[2] = 0.5f;
    tag.boneList = std::move(boneList);
    return tag;
}

fixture::Surface MakeSurface(const std::string& name, size_t vertexCount) {
    fixture::Surface surface;
    surface.name = name;
    for (size_t v = 0; v < vertexCount; ++v) {
        fixture::Vertex vertex;
        vertex.attributes[0] = static_cast<uint32_t>(v);
        vertex.weights.push_back({0, 0x3F800000u, {1.0f, static_cast<float>(v), -2.0f}});
        surface.vertices.push_back(vertex);
    }
    surface.triangles.push_back({0, 1, 2});
    surface.collapseMap = {0x0D, 0x0A, 0x1A};
    surface.boneReferences = {0, 5};
    return surface;
}

fixture::Mdm Target(size_t tagCount) {
    fixture::Mdm mdm;
    mdm.name = "target.mdm";
    mdm.lodScale = 0.75f;
    mdm.surfaces = {MakeSurface("body", 3), MakeSurface("head", 1)};
    const std::vector<fixture::Tag> tags = {MakeTag("tag_a", {1}, 1.0f), MakeTag("tag_b", {}, 2.0f),
                                            MakeTag("tag_c", {2, 3}, 3.0f)};
    mdm.tags.assign(tags.begin(), tags.begin() + static_cast<std::ptrdiff_t>(tagCount));
    return mdm;
}

fixture::Mdm Reference(size_t tagCount, size_t surfaceCount) {
    fixture::Mdm mdm;
    mdm.name = "reference.mdm";
    mdm.lodBias = 4.0f;
    for (size_t s = 0; s < surfaceCount; ++s) mdm.surfaces.push_back(MakeSurface("other", 5));
    for (size_t t = 0; t < tagCount; ++t) {
        std::vector<int32_t> list;
        for (size_t j = 0; j < t + 2; ++j) list.push_back(static_cast<int32_t>(10 * t + j));
        mdm.tags.push_back(MakeTag("ref_tag_" + std::to_string(t), list, 10.0f + float(t)));
    }
    return mdm;
}

struct ReplaceCase {
    std::string name;
    fixture::Mdm target;
    fixture::Mdm reference;
    int32_t expectedTagCount;
    size_t referenceTrailingBytes = 0;  // bytes after the reference's eofOffset
};

void PrintTo(const ReplaceCase& test, std::ostream* os) { *os << test.name; }

class ReplaceMdmTagsTest : public testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceMdmTagsTest, CopiesTheReferenceTagBlock) {
    const ReplaceCase& test = GetParam();
    const Bytes target = fixture::MdmImage(test.target);
    Bytes reference = fixture::MdmImage(test.reference);
    const size_t referenceEnd = reference.size();
    const Bytes expected = fixture::MdmWithTagsOf(target, reference);
    reference.insert(reference.end(), test.referenceTrailingBytes, 0x5A);
    const Bytes referenceBefore = reference;

    Bytes buffer = WorkBuffer(target);
    Outcome outcome = Replace(buffer, target.size(), reference, reference.size());
    EXPECT_EQ(outcome.result, static_cast<int32_t>(expected.size()));
    EXPECT_EQ(outcome.text, kReplaced);
    EXPECT_EQ(reference, referenceBefore);

    // Hand-checked facts of the expected image.
    const size_t targetTags = static_cast<size_t>(fixture::GetInt32(target, 92));
    const size_t referenceTags = static_cast<size_t>(fixture::GetInt32(reference, 92));
    ASSERT_EQ(expected.size(), targetTags + referenceEnd - referenceTags);
    EXPECT_EQ(fixture::GetInt32(expected, 88), test.expectedTagCount);

    EXPECT_EQ(fixture::GetInt32(buffer, 88), test.expectedTagCount);
    EXPECT_EQ(fixture::GetInt32(buffer, 92), static_cast<int32_t>(targetTags));
    EXPECT_EQ(fixture::GetInt32(buffer, 96), static_cast<int32_t>(expected.size()));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()))
        << "the edited image differs";
    // Nothing is written past the old or the new end of the image.
    size_t end = std::max(expected.size(), target.size());
    EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(end), buffer.end(),
                            [](uint8_t byte) { return byte == kUntouched; }));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceMdmTagsTest,
    testing::Values(
        // Three tags give way to five of other sizes: the image grows.
        ReplaceCase{"MoreTags", Target(3), Reference(5, 1), 5},
        // One tag for three: the image shrinks.
        ReplaceCase{"FewerTags", Target(3), Reference(1, 0), 1},
        ReplaceCase{"TargetWithoutTags", Target(0), Reference(2, 2), 2},
        // An empty reference block: the edited image ends with its last surface.
        ReplaceCase{"EmptyReferenceBlock", Target(3), Reference(0, 1), 0},
        ReplaceCase{"BothWithoutTags", Target(0), Reference(0, 0), 0},
        // Bytes past the reference's eofOffset are not part of its block.
        ReplaceCase{"ReferenceLongerThanItsImage", Target(2), Reference(2, 0), 2, 40}),
    CaseName<ReplaceCase>);

// The reference's 5 tags take 5 x 128 + 4 x (2+3+4+5+6) = 720 bytes; the
// target's 3 tags 128 x 3 + 12 = 396 bytes behind two surfaces.
TEST(ReplaceMdmTagsSizes, MoreTagsGrowByTheBlockDifference) {
    const Bytes target = fixture::MdmImage(Target(3));
    const Bytes reference = fixture::MdmImage(Reference(5, 1));
    const int32_t targetTags = fixture::GetInt32(target, 92);
    ASSERT_EQ(fixture::GetInt32(target, 96) - targetTags, 396);
    ASSERT_EQ(fixture::GetInt32(reference, 96) - fixture::GetInt32(reference, 92), 720);
    Bytes buffer = WorkBuffer(target);
    Outcome outcome = Replace(buffer, target.size(), reference, reference.size());
    EXPECT_EQ(outcome.result, targetTags + 720);
    EXPECT_EQ(fixture::GetInt32(buffer, 96), targetTags + 720);
    EXPECT_EQ(fixture::GetInt32(buffer, 80), 2);
    EXPECT_EQ(fixture::GetInt32(buffer, 84), 100);
}

// ---------------------------------------------------------------------------
// Refusals: one "ERROR:" line, -1, and the whole work buffer as it was.

struct RefusedCase {
    std::string name;
    FaultKind kind;  // the fault the refusal reports
    std::function<void(Bytes& target, Bytes& reference)> corrupt;
    int32_t targetSizeChange = 0;  // added to the target size handed over
};

void PrintTo(const RefusedCase& test, std::ostream* os) { *os << test.name; }

class ReplaceMdmTagsRefusesTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(ReplaceMdmTagsRefusesTest, LeavesTheTargetUnchanged) {
    const RefusedCase& test = GetParam();
    Bytes target = fixture::MdmImage(Target(2));
    Bytes reference = fixture::MdmImage(Reference(3, 1));
    test.corrupt(target, reference);
    Bytes buffer = WorkBuffer(target);
    const Bytes before = buffer;
    Outcome outcome = Replace(
        buffer, static_cast<size_t>(static_cast<int32_t>(target.size()) + test.targetSizeChange),
        reference, reference.size());
    EXPECT_EQ(outcome.result, -1);
    EXPECT_EQ(outcome.text.compare(0, 6, "ERROR:"), 0) << outcome.text;
    EXPECT_EQ(outcome.text.find('\n'), outcome.text.size() - 1) << outcome.text;
    EXPECT_TRUE(buffer == before) << "the target changed";
    EXPECT_EQ(FaultCode(outcome.fault), std::string(FaultCode(test.kind)));
}

std::vector<RefusedCase> RefusedCases() {
    auto setReference = [](size_t field, std::function<int32_t(const Bytes&)> value) {
        return [field, value](Bytes&, Bytes& reference) {
            fixture::SetInt32(reference, field, value(reference));
        };
    };
    auto setTarget = [](size_t field, std::function<int32_t(const Bytes&)> value) {
        return [field, value](Bytes& target, Bytes&) {
            fixture::SetInt32(target, field, value(target));
        };
    };
    auto tagsOffset = [](const Bytes& image) { return fixture::GetInt32(image, 92); };
    auto size = [](const Bytes& image) { return static_cast<int32_t>(image.size()); };
    return {
        // The reference's block must lie inside the reference image.
        {"ReferenceTagsPastItsEof", FaultKind::OutsideImage,
         setReference(96, [=](const Bytes& image) { return tagsOffset(image) - 4; })},
        {"ReferenceEofPastItsSize", FaultKind::OutsideImage,
         setReference(96, [=](const Bytes& image) { return size(image) + 4; })},
        {"ReferenceTagsNegative", FaultKind::OutsideImage,
         setReference(92, [](const Bytes&) { return -4; })},
        {"ReferenceTagsInsideHeader", FaultKind::OutsideImage,
         setReference(92, [](const Bytes&) { return 60; })},
        {"ReferenceTagsHugeNegative", FaultKind::OutsideImage,
         setReference(92, [](const Bytes&) { return INT32_MIN; })},
        // The target's tags must be its last block.
        {"TargetTagsPastItsEof", FaultKind::OutsideImage,
         setTarget(92, [=](const Bytes& image) { return size(image) + 4; })},
        {"TargetTagsNegative", FaultKind::OutsideImage,
         setTarget(92, [](const Bytes&) { return -4; })},
        {"TargetTagsInsideHeader", FaultKind::OutsideImage,
         setTarget(92, [](const Bytes&) { return 8; })},
        // A surface at or after the tags would be lost with them: here both
        // surfaces follow the tags, or the second surface is where they start.
        {"TargetSurfacesAfterItsTags", FaultKind::SurfaceAfterTags,
         setTarget(92, [](const Bytes&) { return 100; })},
        {"TargetLastSurfaceAtItsTags", FaultKind::SurfaceAfterTags,
         setTarget(92,
                   [](const Bytes& image) { return 100 + fixture::GetInt32(image, 100 + 172); })},
        {"TargetSurfaceStepsBack", FaultKind::NoProgress,
         setTarget(100 + 172, [](const Bytes&) { return -100; })},
        // An image shorter than its own header.
        {"TargetShorterThanHeader", FaultKind::ShortImage, [](Bytes&, Bytes&) {},
         99 - static_cast<int32_t>(fixture::MdmImage(Target(2)).size())},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceMdmTagsRefusesTest, testing::ValuesIn(RefusedCases()),
                         CaseName<RefusedCase>);

// The result must fit in the MDM buffer. The target's tags start behind one
// surface whose collapse map pads it; the reference's only tag carries a bone
// list of 100,000 entries (a block of 400,128 bytes).
struct LimitCase {
    std::string name;
    size_t collapseMapSize;
    int expectedResult;
};

void PrintTo(const LimitCase& test, std::ostream* os) { *os << test.name; }

class ReplaceMdmTagsLimitTest : public testing::TestWithParam<LimitCase> {};

TEST_P(ReplaceMdmTagsLimitTest, ResultFitsTheBuffer) {
    const LimitCase& test = GetParam();
    fixture::Mdm targetModel;
    fixture::Surface surface;
    surface.collapseMap.assign(test.collapseMapSize, 0x33);
    targetModel.surfaces.push_back(surface);
    targetModel.tags.push_back(MakeTag("old", {1, 2}, 1.0f));
    const Bytes target = fixture::MdmImage(targetModel);
    fixture::Mdm referenceModel;
    referenceModel.tags.push_back(MakeTag("big", std::vector<int32_t>(100000, 7), 2.0f));
    const Bytes reference = fixture::MdmImage(referenceModel);
    ASSERT_EQ(reference.size(), 100u + 400128u);
    const size_t newSize = 100 + 176 + test.collapseMapSize + 400128;

    Bytes buffer = WorkBuffer(target);
    const Bytes before = buffer;
    Outcome outcome = Replace(buffer, target.size(), reference, reference.size());
    EXPECT_EQ(outcome.result, test.expectedResult);
    if (test.expectedResult > 0) {
        ASSERT_EQ(newSize, 1000000u);
        EXPECT_EQ(outcome.text, kReplaced);
        EXPECT_EQ(fixture::GetInt32(buffer, 96), 1000000);
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(),
                               fixture::MdmWithTagsOf(target, reference).begin()));
    } else {
        ASSERT_GT(newSize, 1000000u);
        EXPECT_EQ(outcome.text.compare(0, 6, "ERROR:"), 0) << outcome.text;
        EXPECT_EQ(outcome.text.find('\n'), outcome.text.size() - 1) << outcome.text;
        EXPECT_NE(outcome.text.find(std::to_string(newSize)), std::string::npos)
            << "the message names the size: " << outcome.text;
        EXPECT_TRUE(buffer == before) << "the target changed";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceMdmTagsLimitTest,
                         testing::Values(LimitCase{"ExactlyOneMillion", 599596, 1000000},
                                         LimitCase{"OneByteTooMany", 599597, -1},
                                         LimitCase{"FarTooMany", 900000, -1}),
                         CaseName<LimitCase>);

}  // namespace
}  // namespace rigsplit
