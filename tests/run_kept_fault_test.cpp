// Whole runs of the edit modes on files with a fault the edit does not read:
// an MDX whose parents leave the skeleton or loop (MODE 5 and 7 read no
// parents), an MDM whose triangles lie outside the image (MODE 4 and 6 read
// none). The edit succeeds and writes its usual bytes, and one "WARNING:"
// line names the fault that the saved file keeps.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "fixtures/messages.h"
#include "fixtures/model.h"
#include "fixtures/printed.h"
#include "fixtures/run_harness.h"
#include "fixtures/scratch.h"
#include "formats/formats.h"

namespace rigsplit::fixture {
namespace {

using namespace messages;

const std::string kKeptMdx = "WARNING:The saved MDX keeps a fault that the edit leaves as it was: ";
const std::string kKeptMdm = "WARNING:The saved MDM keeps a fault that the edit leaves as it was: ";

Mdx TwoBoneMdx(int32_t rootParent, int32_t armParent, float rootLength, float armLength) {
    Mdx mdx;
    mdx.bones = {MakeBone("root", rootParent, 0, rootLength),
                 MakeBone("arm", armParent, 0, armLength)};
    mdx.frames = {Frame{}};
    return mdx;
}

// One surface whose triangle count puts its triangles past the end of the
// image; the tags stay sound. Header 100, surface head 176, one vertex of 24
// bytes with one weight of 20: the triangles begin at 320; one triangle
// (12) and the tag (128 and one bone list entry): 464 bytes.
Bytes MdmWithTrianglesOutside(const std::string& tagName) {
    Mdm mdm;
    Surface surface;
    Vertex vertex;
    vertex.weights = {{0, 0x3F800000u, {2.0f, 0.0f, 0.0f}}};
    surface.vertices = {vertex};
    surface.triangles = {{0, 0, 0}};
    mdm.surfaces = {surface};
    Tag tag;
    tag.name = tagName;
    tag.boneList = {0};
    mdm.tags = {tag};
    Bytes image = MdmImage(mdm);
    SetInt32(image, MdmSurfaceOffset(mdm, 0) + SurfaceHead::triangleCount, 1000);
    return image;
}

struct KeptFaultRun {
    std::string name;
    std::vector<NamedFile> inputs;
    std::string output;
    NamedFile written;
};

void PrintTo(const KeptFaultRun& run, std::ostream* os) { *os << run.name; }

std::vector<KeptFaultRun> Runs() {
    const std::string mode5 = "MODE=5\nMDXSOURCE=src.mdx\nREFERENCEMDX=ref.mdx\nMDX=out.mdx\n";
    const std::string mode7 = "MODE=7\nMDXSOURCE=src.mdx\nRESCALEFACTOR=200\nMDX=out.mdx\n";
    const std::string mode4 = "MODE=4\nMDMSOURCE=src.mdm\nREFERENCEMDM=ref.mdm\nMDM=out.mdm\n";
    const std::string mode6 = "MODE=6\nMDMSOURCE=src.mdm\nRESCALEFACTOR=100\nMDM=out.mdm\n";
    const std::string outside = "Bone #1 (arm) names parent 7, but the MDX has 2 bones.\n";
    const std::string loop =
        "The parent chain of bone #0 (root) runs in a cycle through bone #0.\n";
    const std::string triangles =
        "Surface #0: its 1000 triangles (at offset 320) lie outside the MDM (464 bytes).\n";
    const Bytes mdm = MdmWithTrianglesOutside("tag_old");
    const Bytes reference = MdmWithTrianglesOutside("tag_new");
    return {
        {"Mode5ParentOutsideSkeleton",
         {{"rigsplit.cfg", Text(mode5)},
          {"src.mdx", MdxImage(TwoBoneMdx(-1, 7, 1.0f, 2.0f))},
          {"ref.mdx", MdxImage(TwoBoneMdx(-1, 0, 5.0f, 6.0f))}},
         kBanner + kLoadMdx + kLoadMdx + "root\narm\n" + kKeptMdx + outside + Saved("out.mdx") +
             kAllDone,
         {"out.mdx", MdxImage(TwoBoneMdx(-1, 7, 5.0f, 6.0f))}},
        {"Mode5ParentLoop",
         {{"rigsplit.cfg", Text(mode5)},
          {"src.mdx", MdxImage(TwoBoneMdx(1, 0, 1.0f, 2.0f))},
          {"ref.mdx", MdxImage(TwoBoneMdx(-1, 0, 5.0f, 6.0f))}},
         kBanner + kLoadMdx + kLoadMdx + "root\narm\n" + kKeptMdx + loop + Saved("out.mdx") +
             kAllDone,
         {"out.mdx", MdxImage(TwoBoneMdx(1, 0, 5.0f, 6.0f))}},
        {"Mode7ParentOutsideSkeleton",
         {{"rigsplit.cfg", Text(mode7)}, {"src.mdx", MdxImage(TwoBoneMdx(-1, 7, 1.0f, 2.0f))}},
         kBanner + kLoadMdx + kKeptMdx + outside + Saved("out.mdx") + kAllDone,
         {"out.mdx", MdxImage(TwoBoneMdx(-1, 7, 2.0f, 4.0f))}},
        {"Mode7ParentLoop",
         {{"rigsplit.cfg", Text(mode7)}, {"src.mdx", MdxImage(TwoBoneMdx(1, 0, 1.0f, 2.0f))}},
         kBanner + kLoadMdx + kKeptMdx + loop + Saved("out.mdx") + kAllDone,
         {"out.mdx", MdxImage(TwoBoneMdx(1, 0, 2.0f, 4.0f))}},
        {"Mode4TrianglesOutside",
         {{"rigsplit.cfg", Text(mode4)}, {"src.mdm", mdm}, {"ref.mdm", reference}},
         kBanner + kLoadMdm + kLoadMdm + kReplaced + kKeptMdm + triangles + Saved("out.mdm") +
             kAllDone,
         {"out.mdm", MdmWithTagsOf(mdm, reference)}},
        {"Mode6TrianglesOutside",
         {{"rigsplit.cfg", Text(mode6)}, {"src.mdm", mdm}},
         kBanner + kLoadMdm + "1\n0:0:1\n" + kKeptMdm + triangles + Saved("out.mdm") + kAllDone,
         {"out.mdm", mdm}},
    };
}

class KeptFaultRunTest : public WithScratchDir<testing::TestWithParam<KeptFaultRun>> {};

TEST_P(KeptFaultRunTest, WarnsAndWritesTheEdit) {
    const KeptFaultRun& run = GetParam();
    WriteInputs(dir, run.inputs);
    RunResult result = RunTool(dir);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.output, run.output);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(SameBytes(ReadFileBytes(dir, run.written.first), run.written.second));
}

INSTANTIATE_TEST_SUITE_P(Edits, KeptFaultRunTest, testing::ValuesIn(Runs()),
                         CaseName<KeptFaultRun>);

}  // namespace
}  // namespace rigsplit::fixture
