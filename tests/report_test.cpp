// The MDM report: every line of a small MDM written out by hand from the
// record layouts, and the walks that stop at a record the stored offsets
// place outside the image.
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

using fixture::Bytes;

using fixture::Printed;

using fixture::CaseName;

Printed Report(const Bytes& image) {
    return fixture::CallPrinting([&](const Output& out) {
        return ReportMdm(image.data(), static_cast<int32_t>(image.size()), out);
    });
}

// 64 characters: a name that fills its whole field, without a terminator.
const std::string kLongName = "surface_name_that_fills_every_one_of_its_sixty_four_bytes_xxxxxx";

// One surface of 244 bytes at 100 (one vertex of one weight, one triangle, a
// 4-byte collapse map, two bone references), then two tags at 344: 128 bytes
// with an empty bone list, 136 bytes with the list 3 7. eofOffset 608.
fixture::Mdm ReportModel() {
    fixture::Mdm mdm;
    mdm.name = "report.mdm";
    mdm.lodScale = -0.25f;
    mdm.lodBias = 100.0f;
    fixture::Surface surface;
    surface.name = kLongName;  // the shader name follows directly in the head
    surface.shader = "textures/skin";
    surface.lodMinimum = 2;
    fixture::Vertex vertex;
    vertex.weights.push_back({1, 0x3F800000u, {1.0f, 2.0f, 3.0f}});
    surface.vertices.push_back(vertex);
    surface.triangles.push_back({0, 0, 0});
    surface.collapseMap = {1, 2, 3, 4};
    surface.boneReferences = {0, 1};
    mdm.surfaces.push_back(surface);

    fixture::Tag head;
    head.name = "tag_head";
    head.attachBone = 1;
    head.attachOffset[0] = 1.5f;
    head.attachOffset[1] = -0.25f;
    head.attachOffset[2] = -0.0f;
    fixture::Tag weapon;
    weapon.name = "tag_weapon";
    weapon.coord[0][0] = 0.0f;
    weapon.coord[0][1] = -1.0f;
    weapon.coord[1][0] = 1.0f;
    weapon.coord[1][1] = 0.0f;
    weapon.coord[2][2] = 100.0f;
    weapon.attachBone = -2;
    weapon.attachOffset[0] = 0.125f;
    weapon.attachOffset[1] = 100.0f;
    weapon.attachOffset[2] = 2.0f;
    weapon.boneList = {3, 7};
    mdm.tags = {head, weapon};
    return mdm;
}

const char kReportHead[] = "\nReport MDM\n\n***--- Header ---***\n\n";
const char kSurfaceBanner[] = "\n***--- Surface ---***\n\n";

const std::string kReportHeader = std::string(kReportHead) +
                                  "MDM Identification\t\t\t:MDMW\n"
                                  "MDM Version\t\t\t\t\t:3\n"
                                  "MDM Name\t\t\t\t\t:report.mdm\n"
                                  "LoD Scale\t\t\t\t\t:-0.250000\n"
                                  "LoD Bias\t\t\t\t\t:100.000000\n"
                                  "Number of Surfaces\t\t\t:1\n"
                                  "Offset to Surfaces\t\t\t:100\n"
                                  "Number of Tags\t\t\t\t:2\n"
                                  "Offset to Tags\t\t\t\t:344\n"
                                  "Offset to EOF\t\t\t\t:608\n" +
                                  kSurfaceBanner;

const std::string kReportSurface =
    "\n--- Surface #0---\n\n"
    "Surface Identification\t\t:9\n"
    "Surface Name\t\t\t\t:" +
    kLongName +
    "\n"
    "Shader Name\t\t\t\t\t:textures/skin\n"
    "Shader Index\t\t\t\t:0\n"
    "LoD\tMinimum\t\t\t\t\t:2\n"
    "Offset to Surface Header\t:-100\n"
    "Number of Vertices\t\t\t:1\n"
    "Offset to Vertices\t\t\t:176\n"
    "Number of Triangles\t\t\t:1\n"
    "Offset to Triangles\t\t\t:220\n"
    "Offset to Collapsemap\t\t:232\n"
    "Number of Bone Refferences\t:2\n"
    "Offset to Bobe Refferences\t:236\n"
    "Offset to NextSurface\t\t:244\n";

const std::string kReportTag0 =
    "\n--- Tag #0 ---\n\n"
    "Name\t\t\t\t\t:tag_head\n"
    "Coord1\t\t\t\t\t:(1.000000,0.000000,0.000000)\n"
    "Coord2\t\t\t\t\t:(0.000000,1.000000,0.000000)\n"
    "Coord3\t\t\t\t\t:(0.000000,0.000000,1.000000)\n"
    "Attach Bone Number\t\t:1\n"
    "Attach Bone Number\t\t:(1.500000,-0.250000,-0.000000)\n"
    "Number of Bone List\t\t:0\n"
    "Offset to Bone List\t\t:128\n"
    "Offset to Next Tag\t\t:128\n"
    "Bone List\t\t\t\t: \n";

const std::string kReportTag1 =
    "\n--- Tag #1 ---\n\n"
    "Name\t\t\t\t\t:tag_weapon\n"
    "Coord1\t\t\t\t\t:(0.000000,-1.000000,0.000000)\n"
    "Coord2\t\t\t\t\t:(1.000000,0.000000,0.000000)\n"
    "Coord3\t\t\t\t\t:(0.000000,0.000000,100.000000)\n"
    "Attach Bone Number\t\t:-2\n"
    "Attach Bone Number\t\t:(0.125000,100.000000,2.000000)\n"
    "Number of Bone List\t\t:2\n"
    "Offset to Bone List\t\t:128\n"
    "Offset to Next Tag\t\t:136\n"
    "Bone List\t\t\t\t: 3 7 \n";

constexpr size_t kTagsAt = 344;
constexpr size_t kTag1At = 344 + 128;

TEST(ReportMdmTest, PrintsEveryField) {
    Bytes image = fixture::MdmImage(ReportModel());
    ASSERT_EQ(image.size(), 608u);
    ASSERT_EQ(fixture::GetInt32(image, 92), static_cast<int32_t>(kTagsAt));
    const Bytes before = image;
    Printed printed = Report(image);
    EXPECT_EQ(printed.result, 1);
    EXPECT_EQ(printed.text, kReportHeader + kReportSurface + kReportTag0 + kReportTag1);
    EXPECT_EQ(image, before);
}

// A tag name of 64 bytes runs straight into coord1, whose first byte is made
// printable here: the name ends with its field.
TEST(ReportMdmTest, NameFillingItsFieldStopsAtSixtyFourBytes) {
    fixture::Mdm mdm;
    fixture::Tag tag;
    tag.name = std::string(64, 'N');
    mdm.tags.push_back(tag);
    Bytes image = fixture::MdmImage(mdm);
    fixture::SetInt32(image, 100 + 64, 0x3F800041);  // coord1.x: 'A' first, 1.0000077 in all
    Printed printed = Report(image);
    EXPECT_EQ(printed.result, 1);
    EXPECT_NE(printed.text.find("Name\t\t\t\t\t:" + std::string(64, 'N') + "\n"), std::string::npos)
        << printed.text;
    EXPECT_NE(printed.text.find("Coord1\t\t\t\t\t:(1.000008,0.000000,0.000000)\n"),
              std::string::npos)
        << printed.text;
}

struct HeaderOnlyCase {
    std::string name;
    int32_t surfaceCount;  // stored as given; the image holds no surface
    bool withTag;
    std::string expected;
};

void PrintTo(const HeaderOnlyCase& test, std::ostream* os) { *os << test.name; }

std::string HeaderLines(int32_t surfaceCount, int32_t tagCount, int32_t eof) {
    return std::string(kReportHead) +
           "MDM Identification\t\t\t:MDMW\n"
           "MDM Version\t\t\t\t\t:3\n"
           "MDM Name\t\t\t\t\t:test.mdm\n"
           "LoD Scale\t\t\t\t\t:1.000000\n"
           "LoD Bias\t\t\t\t\t:0.000000\n"
           "Number of Surfaces\t\t\t:" +
           std::to_string(surfaceCount) +
           "\n"
           "Offset to Surfaces\t\t\t:100\n"
           "Number of Tags\t\t\t\t:" +
           std::to_string(tagCount) +
           "\n"
           "Offset to Tags\t\t\t\t:100\n"
           "Offset to EOF\t\t\t\t:" +
           std::to_string(eof) + "\n" + kSurfaceBanner;
}

const std::string kPlainTag =
    "\n--- Tag #0 ---\n\n"
    "Name\t\t\t\t\t:t\n"
    "Coord1\t\t\t\t\t:(1.000000,0.000000,0.000000)\n"
    "Coord2\t\t\t\t\t:(0.000000,1.000000,0.000000)\n"
    "Coord3\t\t\t\t\t:(0.000000,0.000000,1.000000)\n"
    "Attach Bone Number\t\t:0\n"
    "Attach Bone Number\t\t:(0.000000,0.000000,0.000000)\n"
    "Number of Bone List\t\t:1\n"
    "Offset to Bone List\t\t:128\n"
    "Offset to Next Tag\t\t:132\n"
    "Bone List\t\t\t\t: -1 \n";

class ReportWithoutSurfacesTest : public testing::TestWithParam<HeaderOnlyCase> {};

TEST_P(ReportWithoutSurfacesTest, GoesFromBannerToTags) {
    const HeaderOnlyCase& test = GetParam();
    fixture::Mdm mdm;
    if (test.withTag) {
        fixture::Tag tag;
        tag.name = "t";
        tag.boneList = {-1};
        mdm.tags.push_back(tag);
    }
    Bytes image = fixture::MdmImage(mdm);
    fixture::SetInt32(image, 80, test.surfaceCount);
    Printed printed = Report(image);
    EXPECT_EQ(printed.result, 1);
    EXPECT_EQ(printed.text, test.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportWithoutSurfacesTest,
    testing::Values(HeaderOnlyCase{"NoSurfacesNoTags", 0, false, HeaderLines(0, 0, 100)},
                    HeaderOnlyCase{"NoSurfaces", 0, true, HeaderLines(0, 1, 232) + kPlainTag}),
    CaseName<HeaderOnlyCase>);

// The last record may have any step: no record follows it.
TEST(ReportMdmTest, LastRecordsStepIsNotFollowed) {
    Bytes image = fixture::MdmImage(ReportModel());
    fixture::SetInt32(image, 100 + 172, 0);       // the only surface's nextSurfaceOffset
    fixture::SetInt32(image, kTag1At + 124, -1);  // the last tag's nextTagOffset
    Printed printed = Report(image);
    EXPECT_EQ(printed.result, 1);
    std::string surface = kReportSurface;
    surface.replace(surface.find("NextSurface\t\t:244"), 17, "NextSurface\t\t:0");
    std::string tag1 = kReportTag1;
    tag1.replace(tag1.find("Next Tag\t\t:136"), 14, "Next Tag\t\t:-1");
    EXPECT_EQ(printed.text, kReportHeader + surface + kReportTag0 + tag1);
}

// ---------------------------------------------------------------------------
// Records the stored offsets place outside the image: the report prints up to
// the record before, then one "ERROR:" line, and nothing after it.

struct RefusedCase {
    std::string name;
    FaultKind kind;  // the fault the refusal reports
    size_t field;    // byte position of the int32 that is changed
    int32_t value;
    std::string named;       // what the error line names
    size_t imageSize = 608;  // the size handed to the report (the image is cut to it)
};

void PrintTo(const RefusedCase& test, std::ostream* os) { *os << test.name; }

class ReportRefusesTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(ReportRefusesTest, StopsWithOneErrorLine) {
    const RefusedCase& test = GetParam();
    Bytes image = fixture::MdmImage(ReportModel());
    fixture::SetInt32(image, test.field, test.value);
    image.resize(test.imageSize);
    Printed printed = Report(image);
    EXPECT_EQ(printed.result, -1);
    // The check comes first: nothing of the report is printed.
    const std::string& text = printed.text;
    EXPECT_EQ(text.compare(0, 6, "ERROR:"), 0) << text;
    EXPECT_NE(text.find(test.named), std::string::npos) << text;
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "more than one line: " << text;
    EXPECT_EQ(FaultCode(printed.fault), std::string(FaultCode(test.kind)));
}

std::vector<RefusedCase> RefusedCases() {
    return {
        {"SurfacePastEnd", FaultKind::OutsideImage, 84, 608 - 175, "Surface #0 (at offset 433)"},
        {"SurfaceNegativeOffset", FaultKind::OutsideImage, 84, -100, "Surface #0 (at offset -100)"},
        {"NegativeSurfaceCount", FaultKind::NegativeCount, 80, -3,
         "negative number of surfaces (-3)"},
        {"TagPastEnd", FaultKind::OutsideImage, 92, 608 - 127, "Tag #0 (at offset 481)"},
        {"TagNegativeOffset", FaultKind::OutsideImage, 92, -4, "Tag #0 (at offset -4)"},
        {"TagCountTooLarge", FaultKind::OutsideImage, 88, 3, "Tag #2"},
        {"NegativeTagCount", FaultKind::NegativeCount, 88, -1, "negative number of tags (-1)"},
        {"BoneListPastEnd", FaultKind::OutsideImage, kTag1At + 116, 3,
         "Tag #1: its bone list (3 entries"},
        {"BoneListOffsetPastEnd", FaultKind::OutsideImage, kTag1At + 120, 1000,
         "Tag #1: its bone list"},
        {"BoneListNegativeOffset", FaultKind::OutsideImage, kTag1At + 120, -600,
         "Tag #1: its bone list"},
        {"HugeBoneList", FaultKind::OutsideImage, kTag1At + 116, 0x40000001,
         "Tag #1: its bone list"},
        {"NegativeBoneList", FaultKind::NegativeCount, kTag1At + 116, -2,
         "Tag #1 has a negative number"},
        // A next-record offset that does not move forward while records follow.
        {"TagStepZero", FaultKind::NoProgress, kTagsAt + 124, 0,
         "Tag #0 has an Offset to Next Tag of 0"},
        {"TagStepBack", FaultKind::NoProgress, kTagsAt + 124, -128,
         "Tag #0 has an Offset to Next Tag of -128"},
        // The image ends inside the last tag.
        {"ImageEndsInsideLastTag", FaultKind::OutsideImage, 0, 0x574D444D, "Tag #1", 607},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportRefusesTest, testing::ValuesIn(RefusedCases()),
                         CaseName<RefusedCase>);

// Two surfaces whose first one steps back onto itself: the walk would never
// end, so the report is refused before it prints anything.
TEST(ReportMdmTest, RefusesSurfaceStepThatDoesNotMoveOn) {
    fixture::Mdm mdm;
    mdm.surfaces.resize(2);
    Bytes image = fixture::MdmImage(mdm);
    fixture::SetInt32(image, 100 + 172, 0);
    Printed printed = Report(image);
    EXPECT_EQ(printed.result, -1);
    EXPECT_EQ(printed.text,
              "ERROR:Surface #0 has an Offset to NextSurface of 0, which does not lead on to the "
              "next one.\n");
}

TEST(ReportMdmTest, RefusesImageShorterThanHeader) {
    Bytes image = fixture::MdmImage(fixture::Mdm{});
    image.resize(99);
    Printed printed = Report(image);
    EXPECT_EQ(printed.result, -1);
    EXPECT_EQ(printed.text.compare(0, 6, "ERROR:"), 0) << printed.text;
    EXPECT_EQ(printed.text.find('\n'), printed.text.size() - 1) << printed.text;
}

}  // namespace
}  // namespace rigsplit
