// The inspector's report of single files, read from the library: the header
// fields it shows, and which sections a faulty file still shows.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures/model.h"
#include "formats/formats.h"
#include "formats/skeleton.h"
#include "inspect/inspect.h"

namespace rigsplit {
namespace {

using fixture::Bytes;
using fixture::MakeBone;

inspect::FileReport InspectOne(const std::string& name, const Bytes& bytes) {
    inspect::Report report = inspect::InspectFiles({{name, bytes}}, inspect::Options{});
    return report.files.at(0);
}

bool HasLine(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

bool HasLineStarting(const std::string& text, const std::string& start) {
    return ("\n" + text).find("\n" + start) != std::string::npos;
}

// Each header's LOD scale and bias come from its own fields.
TEST(InspectReport, LodScaleAndBiasOfEachKind) {
    fixture::Mdm mdm;
    mdm.lodScale = 2.5f;
    mdm.lodBias = 0.75f;
    fixture::Mds mds;
    mds.lodScale = 3.5f;
    mds.lodBias = -1.25f;
    mds.bones = {MakeBone("root", -1, 0)};
    mds.frames.resize(1);
    struct Case {
        const char* name;
        Bytes bytes;
        float scale, bias;
        const char* line;
    };
    const Case cases[] = {
        {"a.mdm", fixture::MdmImage(mdm), 2.5f, 0.75f, "LOD scale 2.5, bias 0.75"},
        {"a.mds", fixture::MdsImage(mds), 3.5f, -1.25f, "LOD scale 3.5, bias -1.25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inspect::FileReport file = InspectOne(c.name, c.bytes);
        ASSERT_TRUE(file.hasLod);
        EXPECT_EQ(file.lodScale, c.scale);
        EXPECT_EQ(file.lodBias, c.bias);
        inspect::Report report = inspect::InspectFiles({{c.name, c.bytes}}, inspect::Options{});
        std::string text = inspect::ReportText(report);
        EXPECT_TRUE(HasLine(text, c.line)) << text;
    }
}

// A faulty file says which of its own sections the checks did not prove,
// and names no section its kind does not have.
TEST(InspectReport, FaultyFileNamesOnlyItsOwnSections) {
    fixture::Mds mds;
    mds.bones = {MakeBone("root", -1, 0), MakeBone("arm", 0, 0)};
    mds.frames.resize(1);
    Bytes faultyMds = fixture::MdsImage(mds);
    fixture::SetInt32(faultyMds, MdsHeader::boneInfosOffset, 1 << 20);
    fixture::Mdx mdx;
    mdx.bones = {MakeBone("root", -1, 0)};
    mdx.frames.resize(1);
    Bytes faultyMdx = fixture::MdxImage(mdx);
    fixture::SetInt32(faultyMdx, MdxHeader::boneInfosOffset, 1 << 20);
    fixture::Mdm mdm;
    mdm.surfaces.resize(1);
    Bytes faultyMdm = fixture::MdmImage(mdm);
    fixture::SetInt32(faultyMdm, MdmHeader::surfacesOffset, 1 << 20);
    fixture::SetInt32(faultyMdm, MdmHeader::tagCount, -1);
    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<std::string> shown, absent;
    };
    const std::string skeleton = "skeleton: not shown, the check did not prove it";
    const std::string surfaces = "surfaces: not shown, the check did not prove them";
    const std::string tags = "tags: not shown, the check did not prove them";
    const Case cases[] = {
        {"a.mds", faultyMds, {skeleton, surfaces}, {"tags:"}},
        {"a.mdx", faultyMdx, {skeleton}, {"surfaces:", "tags:"}},
        {"a.mdm", faultyMdm, {surfaces, tags}, {"skeleton:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inspect::Report report = inspect::InspectFiles({{c.name, c.bytes}}, inspect::Options{});
        ASSERT_NE(report.files.at(0).fault.kind, FaultKind::None);
        std::string text = inspect::ReportText(report);
        for (const std::string& line : c.shown) EXPECT_TRUE(HasLine(text, line)) << text;
        for (const std::string& start : c.absent) {
            EXPECT_FALSE(HasLineStarting(text, start)) << text;
        }
    }
}

// A faulty MDX still shows the skeleton when its bone infos lie inside the
// file: the fault is elsewhere (frames, parents).
TEST(InspectReport, FaultyMdxShowsTheSkeletonItsChecksProved) {
    fixture::Mdx mdx;
    mdx.bones = {MakeBone("root", -1, 0), MakeBone("arm", 0, 0)};
    mdx.frames.resize(2);
    const Bytes sound = fixture::MdxImage(mdx);
    const size_t arm = sound.size() - BoneInfo::size;  // the last bone info
    struct Case {
        const char* name;
        size_t field;
        int32_t value;
        FaultKind kind;
        bool skeletonShown;
    };
    const Case cases[] = {
        {"frames outside the file", MdxHeader::frameCount, 1000, FaultKind::OutsideImage, true},
        {"a parent cycle", arm + BoneInfo::parent, 1, FaultKind::ParentCycle, true},
        {"a parent outside", arm + BoneInfo::parent, 7, FaultKind::BadParent, true},
        {"bone infos outside the file", MdxHeader::boneInfosOffset, 1 << 20,
         FaultKind::OutsideImage, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes image = sound;
        fixture::SetInt32(image, c.field, c.value);
        inspect::FileReport file = InspectOne("a.mdx", image);
        EXPECT_EQ(file.fault.kind, c.kind) << file.fault.sentence;
        EXPECT_EQ(file.skeletonRead, c.skeletonShown);
        if (!c.skeletonShown) continue;
        ASSERT_EQ(file.bones.size(), 2u);
        EXPECT_EQ(file.bones[1].name, "arm");
        EXPECT_EQ(file.bones[1].mdxIndex, 1);
        EXPECT_EQ(file.bones[1].parent, c.field == MdxHeader::frameCount ? 0 : c.value);
    }
}

// Plain bones that follow each other in the MDS move as one block; a run
// never reaches past the plain bones, even where the renumbering map holds
// the trace of a trailing tag bone right after the last of them.
TEST(PlainRunTest, StopsAtThePlainBoneCount) {
    struct Case {
        const char* name;
        std::vector<int32_t> flags;  // of the MDS bones
        int32_t from;
        int32_t run;
    };
    const Case cases[] = {
        {"all plain", {0, 0, 0}, 0, 3},
        {"trailing tag bone after the last plain bone", {0, 0, 1}, 0, 2},
        {"two trailing tag bones", {0, 0, 1, 1}, 1, 1},
        {"a tag bone between", {0, 1, 0, 0}, 0, 1},
        {"after a tag bone", {0, 1, 0, 0}, 1, 2},
        {"last plain bone before a trailing tag bone", {0, 1, 0, 1}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes boneInfos(c.flags.size() * BoneInfo::size, 0);
        for (size_t i = 0; i < c.flags.size(); ++i) {
            fixture::SetInt32(boneInfos, i * BoneInfo::size + BoneInfo::flags, c.flags[i]);
        }
        std::vector<int32_t> mdxToMds(kMaxBones, 0), mdsToMdx(kMaxBones, 0);
        int32_t plainCount = MapBones(boneInfos.data(), static_cast<int32_t>(c.flags.size()),
                                      mdxToMds.data(), mdsToMdx.data());
        EXPECT_EQ(PlainRun(mdxToMds.data(), c.from, plainCount), c.run);
    }
}

// The JSON document's shape, pinned: a sound MDS with a warning, an MDM and
// an MDX that do not fit, and a file of no known kind. A change of this file
// is a change of the published shape: schemaVersion goes up when a key is
// renamed or removed or a value changes its meaning.
TEST(InspectReport, JsonDocumentMatchesTheGoldenOne) {
    fixture::Mds mds;
    mds.bones = {MakeBone("root", -1, 0), MakeBone("tag_back", 0, 1), MakeBone("arm", 0, 0)};
    mds.frames.resize(1);
    fixture::Surface surface;
    surface.name = "body";
    surface.vertices.resize(1);
    surface.vertices[0].weights.resize(1);
    surface.vertices[0].weights[0].boneIndex = 1;
    surface.boneReferences = {1};
    surface.triangles = {{0, 0, 0}};
    mds.surfaces = {surface};
    fixture::Mdm mdm;
    surface.vertices[0].weights[0].boneIndex = 1;
    mdm.surfaces = {surface};
    fixture::Tag tag;
    tag.name = "tag_hand";
    tag.attachBone = 1;
    tag.boneList = {0, 1};
    mdm.tags = {tag};
    fixture::Mdx mdx;
    mdx.bones = {MakeBone("root", -1, 0, 1.5f)};
    mdx.frames.resize(1);
    const std::string document = inspect::InspectToJson({{"a.mds", fixture::MdsImage(mds)},
                                                         {"a.mdm", fixture::MdmImage(mdm)},
                                                         {"a.mdx", fixture::MdxImage(mdx)},
                                                         {"notes.txt", Bytes{'h', 'i', '\n'}}},
                                                        inspect::Options{});
    std::ifstream golden(RIGSPLIT_GOLDEN_DIR "/inspect.json", std::ios::binary);
    ASSERT_TRUE(golden) << "missing " RIGSPLIT_GOLDEN_DIR "/inspect.json";
    const std::string expected{std::istreambuf_iterator<char>(golden),
                               std::istreambuf_iterator<char>()};
    EXPECT_EQ(document, expected);
}

}  // namespace
}  // namespace rigsplit
