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
    return fixture::CallPrinting(
        [&] { return ReportMdm(image.data(), static_cast<int32_t>(image.size())); });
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
                    HeaderOnlyCase{"NoSurfaces", 0, true, HeaderLines(0, 1, 232) + kPlainTag},
                    // A negative count walks no surface either.
                    HeaderOnlyCase{"NegativeSurfaceCount", -3, true,
                                   HeaderLines(-3, 1, 232) + kPlainTag}),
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
    size_t field;  // byte position of the int32 that is changed
    int32_t value;
    std::string printedBefore;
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
    const std::string& text = printed.text;
    ASSERT_EQ(text.compare(0, test.printedBefore.size(), test.printedBefore), 0) << text;
    std::string rest = text.substr(test.printedBefore.size());
    EXPECT_EQ(rest.compare(0, 6, "ERROR:"), 0) << rest;
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.find('\n'), rest.size() - 1) << "more than one line after the report: " << rest;
}

std::vector<RefusedCase> RefusedCases() {
    const std::string tags = kReportHeader + kReportSurface;
    // The header fields are printed as stored, so a changed one shows in the
    // first block.
    auto withHeader = [](const std::string& from, const std::string& to) {
        std::string text = kReportHeader;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    return {
        {"SurfacePastEnd", 84, 608 - 175, withHeader("Surfaces\t\t\t:100", "Surfaces\t\t\t:433")},
        {"SurfaceNegativeOffset", 84, -100,
         withHeader("Surfaces\t\t\t:100", "Surfaces\t\t\t:-100")},
        {"TagPastEnd", 92, 608 - 127,
         withHeader("Tags\t\t\t\t:344", "Tags\t\t\t\t:481") + kReportSurface},
        {"TagNegativeOffset", 92, -4,
         withHeader("Tags\t\t\t\t:344", "Tags\t\t\t\t:-4") + kReportSurface},
        {"TagCountTooLarge", 88, 3,
         withHeader("Tags\t\t\t\t:2", "Tags\t\t\t\t:3") + kReportSurface + kReportTag0 +
             kReportTag1},
        {"BoneListPastEnd", kTag1At + 116, 3, tags + kReportTag0},
        {"BoneListOffsetPastEnd", kTag1At + 120, 1000, tags + kReportTag0},
        {"BoneListNegativeOffset", kTag1At + 120, -600, tags + kReportTag0},
        {"HugeBoneList", kTag1At + 116, 0x40000001, tags + kReportTag0},
        // A next-record offset that does not move forward while records follow.
        {"TagStepZero", kTagsAt + 124, 0,
         tags + kReportTag0.substr(0, kReportTag0.find("Offset to Next Tag")) +
             "Offset to Next Tag\t\t:0\nBone List\t\t\t\t: \n"},
        {"TagStepBack", kTagsAt + 124, -128,
         tags + kReportTag0.substr(0, kReportTag0.find("Offset to Next Tag")) +
             "Offset to Next Tag\t\t:-128\nBone List\t\t\t\t: \n"},
        // The image ends inside the last tag.
        {"ImageEndsInsideLastTag", 0, 0x574D444D, tags + kReportTag0, 607},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportRefusesTest, testing::ValuesIn(RefusedCases()),
                         CaseName<RefusedCase>);

// Two surfaces whose first one steps back onto itself: the walk would never
// end, so the report stops after printing surface 0.
TEST(ReportMdmTest, RefusesSurfaceStepThatDoesNotMoveOn) {
    fixture::Mdm mdm;
    mdm.surfaces.resize(2);
    Bytes image = fixture::MdmImage(mdm);
    fixture::SetInt32(image, 100 + 172, 0);
    Printed printed = Report(image);
    EXPECT_EQ(printed.result, -1);
    const std::string surface0 =
        "\n--- Surface #0---\n\n"
        "Surface Identification\t\t:9\n"
        "Surface Name\t\t\t\t:surface\n"
        "Shader Name\t\t\t\t\t:shader\n"
        "Shader Index\t\t\t\t:0\n"
        "LoD\tMinimum\t\t\t\t\t:0\n"
        "Offset to Surface Header\t:-100\n"
        "Number of Vertices\t\t\t:0\n"
        "Offset to Vertices\t\t\t:176\n"
        "Number of Triangles\t\t\t:0\n"
        "Offset to Triangles\t\t\t:176\n"
        "Offset to Collapsemap\t\t:176\n"
        "Number of Bone Refferences\t:0\n"
        "Offset to Bobe Refferences\t:176\n"
        "Offset to NextSurface\t\t:0\n";
    const std::string header = std::string(kReportHead) +
                               "MDM Identification\t\t\t:MDMW\n"
                               "MDM Version\t\t\t\t\t:3\n"
                               "MDM Name\t\t\t\t\t:test.mdm\n"
                               "LoD Scale\t\t\t\t\t:1.000000\n"
                               "LoD Bias\t\t\t\t\t:0.000000\n"
                               "Number of Surfaces\t\t\t:2\n"
                               "Offset to Surfaces\t\t\t:100\n"
                               "Number of Tags\t\t\t\t:0\n"
                               "Offset to Tags\t\t\t\t:452\n"
                               "Offset to EOF\t\t\t\t:452\n" +
                               kSurfaceBanner;
    const std::string before = header + surface0;
    ASSERT_EQ(printed.text.compare(0, before.size(), before), 0) << printed.text;
    std::string rest = printed.text.substr(before.size());
    EXPECT_EQ(rest.compare(0, 6, "ERROR:"), 0) << rest;
    EXPECT_EQ(rest.find('\n'), rest.size() - 1) << rest;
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
