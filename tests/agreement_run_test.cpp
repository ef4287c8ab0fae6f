// Whole runs of rigsplit and rigsplit-inspect on the same files: a file the
// inspector calls sound is accepted by every operation that reads its kind,
// and what those operations write is sound again. The models hold empty
// arrays whose offsets point far outside the file, which an empty array
// never reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/model.h"
#include "fixtures/printed.h"
#include "fixtures/run_harness.h"
#include "fixtures/scratch.h"
#include "formats/formats.h"

namespace rigsplit::fixture {
namespace {

constexpr int32_t kFarAway = 559786827;

Surface BodySurface(bool withTriangles, bool withReferences) {
    Surface surface;
    surface.name = "body";
    Vertex vertex;
    Weight weight;
    weight.boneIndex = 1;
    vertex.weights = {weight};
    surface.vertices = {vertex, vertex};
    if (withTriangles) surface.triangles = {{0, 1, 0}};
    if (withReferences) surface.boneReferences = {1};
    return surface;
}

// root <- arm <- tag_hand.
Mds ArmMds(bool withTriangles) {
    Mds mds;
    mds.bones = {MakeBone("root", -1, 0, 1.0f), MakeBone("arm", 0, 0, 2.0f),
                 MakeBone("tag_hand", 1, 1, 0.5f)};
    mds.frames = {Frame{}};
    mds.surfaces = {BodySurface(withTriangles, true)};
    return mds;
}

Mdm ArmMdm(bool withTriangles, bool withReferences, bool withBoneList) {
    Mdm mdm;
    mdm.surfaces = {BodySurface(withTriangles, withReferences)};
    Tag tag;
    tag.name = "tag_hand";
    tag.attachBone = 1;
    if (withBoneList) tag.boneList = {0, 1};
    mdm.tags = {tag};
    return mdm;
}

Bytes Far(Bytes image, size_t field) {
    SetInt32(image, field, kFarAway);
    return image;
}

// An MDS without triangles in its surface, whose trianglesOffset the MDM
// keeps as a span: the MDM's empty triangle array points outside it too.
Bytes MdsWithoutTriangles() {
    Mds mds = ArmMds(false);
    return Far(MdsImage(mds), MdsSurfaceOffset(mds, 0) + SurfaceHead::trianglesOffset);
}

// An MDS with no bones at all, and its bone infos far away.
Bytes MdsWithoutBones() {
    Mds mds;
    mds.frames = {Frame{}};
    Surface surface;
    surface.vertices = {Vertex{}};
    mds.surfaces = {surface};
    return Far(MdsImage(mds), MdsHeader::boneInfosOffset);
}

size_t MdmSurfaceField(int field) {
    return MdmSurfaceOffset(ArmMdm(true, true, true), 0) + static_cast<size_t>(field);
}

Bytes MdmWith(bool withTriangles, bool withReferences, bool withBoneList, size_t farField) {
    return Far(MdmImage(ArmMdm(withTriangles, withReferences, withBoneList)), farField);
}

Bytes MdmWithoutSurfaces() {
    Mdm mdm = ArmMdm(true, true, true);
    mdm.surfaces.clear();
    return Far(MdmImage(mdm), MdmHeader::surfacesOffset);
}

Bytes MdmTagWithoutBoneList() {
    Mdm mdm = ArmMdm(true, true, false);
    Bytes image = MdmImage(mdm);
    size_t tag = static_cast<size_t>(GetInt32(image, MdmHeader::tagsOffset));
    return Far(image, tag + MdmTag::boneListOffset);
}

Bytes MdxWithout(bool bones, bool frames, size_t farField) {
    Mdx mdx;
    if (bones) mdx.bones = {MakeBone("root", -1, 0, 1.0f)};
    if (frames) mdx.frames = {Frame{}};
    return Far(MdxImage(mdx), farField);
}

enum class Kind { Mds, Mdm, Mdx };

struct AgreementCase {
    std::string name;
    Kind kind;
    Bytes image;
};

void PrintTo(const AgreementCase& c, std::ostream* out) { *out << c.name; }

std::vector<AgreementCase> Cases() {
    return {
        {"MdsSurfaceWithoutTriangles", Kind::Mds, MdsWithoutTriangles()},
        {"MdsWithoutBones", Kind::Mds, MdsWithoutBones()},
        {"MdmSurfaceWithoutTriangles", Kind::Mdm,
         MdmWith(false, true, true, MdmSurfaceField(SurfaceHead::trianglesOffset))},
        {"MdmSurfaceWithoutBoneReferences", Kind::Mdm,
         MdmWith(true, false, true, MdmSurfaceField(SurfaceHead::boneReferencesOffset))},
        {"MdmWithoutSurfaces", Kind::Mdm, MdmWithoutSurfaces()},
        {"MdmTagWithoutBoneList", Kind::Mdm, MdmTagWithoutBoneList()},
        {"MdxWithoutBones", Kind::Mdx, MdxWithout(false, true, MdxHeader::boneInfosOffset)},
        {"MdxWithoutFrames", Kind::Mdx, MdxWithout(true, false, MdxHeader::framesOffset)},
    };
}

// The rigsplit configurations that read a file of the kind, each writing
// out.*: every operation that takes that kind, an edit taking the file as
// its own reference.
std::vector<std::string> ConfigsFor(Kind kind) {
    switch (kind) {
        case Kind::Mds:
            return {"MODE=3\nMDS=in.mds\nMDM=out.mdm\nMDX=out.mdx\nBASEFRAME=0\nREPORT=1\n"};
        case Kind::Mdm:
            return {"MODE=4\nMDMSOURCE=in.mdm\nREFERENCEMDM=in.mdm\nMDM=out.mdm\n",
                    "MODE=6\nMDMSOURCE=in.mdm\nMDM=out.mdm\nRESCALEFACTOR=150\n"};
        case Kind::Mdx:
            return {"MODE=5\nMDXSOURCE=in.mdx\nREFERENCEMDX=in.mdx\nMDX=out.mdx\n",
                    "MODE=7\nMDXSOURCE=in.mdx\nMDX=out.mdx\nRESCALEFACTOR=150\n"};
    }
    return {};
}

const char* InputName(Kind kind) {
    return kind == Kind::Mds ? "in.mds" : kind == Kind::Mdm ? "in.mdm" : "in.mdx";
}

class Agreement : public WithScratchDir<testing::TestWithParam<AgreementCase>> {};

TEST_P(Agreement, SoundFileIsAcceptedAndItsOutputsAreSound) {
    const AgreementCase& c = GetParam();
    WriteInputs(dir, {{InputName(c.kind), c.image}});
    RunResult verdict = RunInspect(dir, {InputName(c.kind)});
    EXPECT_EQ(verdict.exitStatus, 0) << verdict.output;
    for (const std::string& config : ConfigsFor(c.kind)) {
        WriteFileText(dir, "rigsplit.cfg", config);
        RunResult run = RunTool(dir);
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.exitStatus, 1) << config << run.output;  // 1: a complete run
        EXPECT_EQ(run.output.find("ERROR"), std::string::npos) << config << run.output;
        std::vector<std::string> outputs;
        for (const char* out : {"out.mdm", "out.mdx"}) {
            if (FileExists(dir, out)) outputs.push_back(out);
        }
        ASSERT_FALSE(outputs.empty()) << config;
        RunResult written = RunInspect(dir, outputs);
        EXPECT_EQ(written.exitStatus, 0) << config << written.output;
    }
}

INSTANTIATE_TEST_SUITE_P(EmptyArraysFarAway, Agreement, testing::ValuesIn(Cases()),
                         CaseName<AgreementCase>);

using SurfaceSizeStory = WithScratchDir<testing::Test>;

// A surface whose stored offsets disagree with its counts: the conversion
// goes on from the counts but keeps the stored offsets, so the MDM written
// looks for the next surface outside itself. The inspector's notice on the
// MDS says so before the conversion, and it calls that MDM faulty after it.
TEST_F(SurfaceSizeStory, NoticeOnTheMdsForetellsTheFaultyMdm) {
    Mds mds = ArmMds(true);
    mds.surfaces.push_back(BodySurface(true, true));
    mds.surfaces[0].nextSurfaceSkew = 100000;
    WriteInputs(dir, {{"in.mds", MdsImage(mds)}});

    RunResult notice = RunInspect(dir, {"in.mds"});
    EXPECT_EQ(notice.exitStatus, 0) << notice.output;
    size_t counted = MdmSurfaceSize(mds.surfaces[0]);
    std::string warning =
        "WARNING: Surface #0: its stored offsets make it " + std::to_string(counted + 100000) +
        " bytes long in the MDM, but its counts make it " + std::to_string(counted) +
        "; the MDM built from it carries those stored offsets, which disagree "
        "with its layout. (1 in all) [surfaceSizeMismatch] (rigsplit-inspect --explain "
        "surfaceSizeMismatch)\n";
    EXPECT_NE(notice.output.find(warning), std::string::npos) << notice.output;

    WriteFileText(dir, "rigsplit.cfg", "MODE=1\nMDS=in.mds\nMDM=out.mdm\nBASEFRAME=0\n");
    RunResult run = RunTool(dir);
    EXPECT_EQ(run.exitStatus, 1) << run.output;
    EXPECT_NE(run.output.find("Oops, Offset does not match total size in #0 surface."),
              std::string::npos)
        << run.output;
    RunResult built = RunInspect(dir, {"out.mdm"});
    EXPECT_EQ(built.exitStatus, 1) << built.output;
    EXPECT_NE(built.output.find("verdict: Surface #1 (at offset "), std::string::npos)
        << built.output;
}

}  // namespace
}  // namespace rigsplit::fixture
