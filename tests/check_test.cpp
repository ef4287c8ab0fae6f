// The format checkers as a second front end sees them: the first fault as
// data (kind, record, indices, offset, value) beside its sentence, and the
// notices that leave a file usable.
#include "formats/check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fixtures/model.h"
#include "formats/formats.h"

namespace rigsplit {
namespace {

using fixture::Bytes;
using fixture::MakeBone;

// root, tag_a on root, arm on root; one surface whose only weight is on
// root, with one bone reference to root.
fixture::Mds SoundMds() {
    fixture::Mds mds;
    mds.bones = {MakeBone("root", -1, 0), MakeBone("tag_a", 0, 1), MakeBone("arm", 0, 0)};
    mds.frames.resize(2);
    fixture::Surface surface;
    fixture::Vertex vertex;
    vertex.weights = {{0, 0, {1, 2, 3}}};
    surface.vertices = {vertex, vertex};
    surface.boneReferences = {0};
    mds.surfaces = {surface};
    return mds;
}

struct Expected {
    FaultKind kind;
    ModelRecord record;
    int32_t index, item, subItem;
    int64_t value;
    std::string sentence;
};

void ExpectFault(const Finding& fault, const Expected& e) {
    EXPECT_EQ(fault.kind, e.kind);
    EXPECT_EQ(fault.where.record, e.record);
    EXPECT_EQ(fault.where.index, e.index);
    EXPECT_EQ(fault.where.item, e.item);
    EXPECT_EQ(fault.where.subItem, e.subItem);
    EXPECT_EQ(fault.value, e.value);
    EXPECT_EQ(std::string(fault.sentence), e.sentence);
}

struct MdsCase {
    std::string name;
    std::function<void(fixture::Mds&)> change;
    MdsUse use;
    Expected expected;
};

TEST(CheckMdsTest, FirstFaultAsData) {
    const std::vector<MdsCase> cases = {
        {"weight past the skeleton",
         [](fixture::Mds& m) { m.surfaces[0].vertices[1].weights[0].boneIndex = 9; },
         MdsUse::ForMdm,
         {FaultKind::BadBoneIndex, ModelRecord::Weight, 0, 1, 0, 9,
          "Surface #0, vertex 1, weight 0 names bone 9, but the MDS has 3 bones."}},
        {"weight on the last tag bone",
         [](fixture::Mds& m) {
             m.bones.push_back(MakeBone("tag_z", 2, 1));
             m.surfaces[0].vertices[0].weights[0].boneIndex = 3;
         },
         MdsUse::ForMdm,
         {FaultKind::OutsideMdxSkeleton, ModelRecord::Weight, 0, 0, 0, 2,
          "Surface #0, vertex 0, weight 0 names tag bone #3 (tag_z), which the renumbering "
          "moves to MDX bone 2, but the MDX has 2 bones."}},
        {"bone list through the last tag bone",
         [](fixture::Mds& m) {
             m.bones.push_back(MakeBone("tag_y", 0, 1));
             m.bones.push_back(MakeBone("tag_x", 3, 1));
         },
         MdsUse::ForMdm,
         {FaultKind::OutsideMdxSkeleton, ModelRecord::TagBone, 4, -1, -1, 2,
          "Tag bone #4 (tag_x) hangs on tag bone #3 (tag_y), which the renumbering moves to "
          "MDX bone 2, but the MDX has 2 bones."}},
        {"a plain loop the MDS holds",
         [](fixture::Mds& m) {
             m.bones[0].parent = 2;
             m.bones[1].parent = 2;  // tag_a would otherwise lead into the loop
             m.bones[2].parent = 0;
         },
         MdsUse::ForMdx,
         {FaultKind::ParentCycle, ModelRecord::Bone, 2, -1, -1, 0,
          "The parent chain of bone #2 (arm) runs in a cycle."}},
        {"the same loop does not stop the MDM build",
         [](fixture::Mds& m) {
             m.bones[0].parent = 2;
             m.bones[1].parent = -1;
             m.bones[1].flags = 0;
             m.bones[2].parent = 0;
         },
         MdsUse::ForMdm,
         {FaultKind::None, ModelRecord::Header, -1, -1, -1, 0, ""}},
    };
    for (const MdsCase& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::Mds mds = SoundMds();
        c.change(mds);
        Bytes image = fixture::MdsImage(mds);
        Findings findings;
        bool sound = CheckMds(image.data(), static_cast<int32_t>(image.size()), c.use, &findings);
        EXPECT_EQ(sound, c.expected.kind == FaultKind::None);
        ExpectFault(findings.fault, c.expected);
        if (c.expected.kind != FaultKind::None) {
            // Whole finds the same first fault where the MDX checks pass.
            Findings whole;
            EXPECT_FALSE(
                CheckMds(image.data(), static_cast<int32_t>(image.size()), MdsUse::Whole, &whole));
        }
    }
}

TEST(CheckMdsTest, NoticesCountAndNameTheFirst) {
    fixture::Mds mds = SoundMds();
    // Both weights on tag_a and the bone reference too: three moves to arm.
    mds.surfaces[0].vertices[0].weights[0].boneIndex = 1;
    mds.surfaces[0].vertices[1].weights[0].boneIndex = 1;
    mds.surfaces[0].boneReferences = {1};
    mds.surfaces[0].nextSurfaceSkew = 8;
    mds.bones.push_back(MakeBone("hand", 1, 0));  // hangs on tag_a: moves to arm
    Bytes image = fixture::MdsImage(mds);
    Findings findings;
    ASSERT_TRUE(
        CheckMds(image.data(), static_cast<int32_t>(image.size()), MdsUse::Whole, &findings));
    // Two weights and the reference; tag_a itself hangs on root, which stays.
    EXPECT_EQ(findings.movedInMdm.count, 3);
    EXPECT_EQ(std::string(findings.movedInMdm.first.sentence),
              "Surface #0, vertex 0, weight 0 names tag bone #1 (tag_a), which the renumbering "
              "moves to MDX bone 1 (arm).");
    EXPECT_EQ(findings.movedInMdm.first.kind, FaultKind::MovedInMdm);
    EXPECT_EQ(findings.movedInMdx.count, 1);
    EXPECT_EQ(findings.movedInMdx.first.kind, FaultKind::MovedInMdx);
    EXPECT_EQ(findings.movedInMdx.first.where.record, ModelRecord::Bone);
    EXPECT_EQ(findings.movedInMdx.first.where.index, 3);
    EXPECT_EQ(findings.surfaceSizes.count, 1);
    EXPECT_EQ(findings.surfaceSizes.first.where.index, 0);
    EXPECT_EQ(findings.surfaceSizes.first.kind, FaultKind::SurfaceSizeMismatch);
}

// The published list: each kind at its own place, codes unique and found
// again by name, faults errors and notices warnings.
TEST(FaultKindsTest, ListIsCompleteAndCodesAreUnique) {
    std::set<std::string> codes;
    for (int i = 0; i < kFaultKindCount; ++i) {
        const FaultInfo& info = kFaultKinds[i];
        SCOPED_TRACE(info.code);
        EXPECT_EQ(static_cast<int>(info.kind), i);
        EXPECT_TRUE(codes.insert(info.code).second);
        EXPECT_EQ(FaultKindOfCode(info.code), info.kind);
        EXPECT_NE(std::string(info.summary), "");
        EXPECT_NE(std::string(info.remedy), "");
    }
    EXPECT_EQ(kFaultKinds[kFaultKindCount - 1].kind, FaultKind::MovedInMdx);
    EXPECT_EQ(DescribeFault(FaultKind::OutsideImage).severity, Severity::Error);
    EXPECT_EQ(DescribeFault(FaultKind::MovedInMdm).severity, Severity::Warning);
    EXPECT_EQ(FaultKindOfCode("noSuchCode"), FaultKind::None);
}

// The MDM surface keeps the MDS head's spans: a stored offset that puts a
// section that holds something elsewhere than its packed place is noticed,
// one of an empty section never. Packed in the MDM, the surface below has
// its triangle at 176 + 2 x (24 + 20) = 264 and ends at 280.
TEST(CheckMdsTest, NoticesStoredOffsetsAwayFromTheLayout) {
    struct Case {
        std::string name;
        bool withTriangle;
        int trianglesShift;  // added to the stored trianglesOffset
        int32_t nextSkew;
        std::string sentence;  // empty: no notice
    };
    const std::string carried =
        "; the MDM built from it carries those stored offsets, which disagree with its layout.";
    const std::vector<Case> cases = {
        {"packed", true, 0, 0, ""},
        {"triangles shifted", true, 4, 0,
         "Surface #0: its stored offsets put its triangles at offset 268 of its MDM surface, but "
         "its counts put them at 264" +
             carried},
        {"no triangles, offset far away", false, 559786827, 0, ""},
        {"next surface skewed", true, 4, 8,
         "Surface #0: its stored offsets make it 288 bytes long in the MDM, but its counts make "
         "it 280" +
             carried},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::Mds mds = SoundMds();
        if (c.withTriangle) mds.surfaces[0].triangles = {{0, 1, 0}};
        mds.surfaces[0].nextSurfaceSkew = c.nextSkew;
        Bytes image = fixture::MdsImage(mds);
        size_t field = fixture::MdsSurfaceOffset(mds, 0) + SurfaceHead::trianglesOffset;
        fixture::SetInt32(image, field, fixture::GetInt32(image, field) + c.trianglesShift);
        Findings findings;
        ASSERT_TRUE(
            CheckMds(image.data(), static_cast<int32_t>(image.size()), MdsUse::Whole, &findings));
        EXPECT_EQ(findings.surfaceSizes.count, c.sentence.empty() ? 0 : 1);
        EXPECT_EQ(std::string(findings.surfaceSizes.first.sentence), c.sentence);
    }
}

TEST(CheckMdxTest, RescaleRefusesFramesOverBoneInfosAndNegativeCounts) {
    fixture::Mdx mdx;
    mdx.bones = {MakeBone("root", -1, 0), MakeBone("arm", 0, 0)};
    mdx.frames.resize(3);
    const Bytes sound = fixture::MdxImage(mdx);
    struct Case {
        std::string name;
        size_t field;
        int32_t value;
        MdxUse use;
        FaultKind kind;
    };
    const int32_t boneInfos = fixture::GetInt32(sound, 84);
    const std::vector<Case> cases = {
        {"sound", 0, 0x5758444D, MdxUse::Whole, FaultKind::None},
        // The bone infos start inside the last frame: a value in both would
        // be scaled twice.
        {"bone infos inside the frames", 84, boneInfos - 40, MdxUse::Rescale, FaultKind::Overlap},
        {"negative frame count", 72, -1, MdxUse::Rescale, FaultKind::NegativeCount},
        {"negative bone count", 76, -2, MdxUse::BoneReplace, FaultKind::NegativeCount},
        // arm's parent is arm: no rescale reads it, an inspection does.
        {"own parent", static_cast<size_t>(boneInfos) + 80 + 64, 1, MdxUse::Rescale,
         FaultKind::None},
        {"own parent, whole", static_cast<size_t>(boneInfos) + 80 + 64, 1, MdxUse::Whole,
         FaultKind::ParentCycle},
        {"parent past the skeleton", static_cast<size_t>(boneInfos) + 80 + 64, 2, MdxUse::Whole,
         FaultKind::BadParent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes image = sound;
        fixture::SetInt32(image, c.field, c.value);
        Findings findings;
        EXPECT_EQ(CheckMdx(image.data(), static_cast<int32_t>(image.size()), c.use, &findings),
                  c.kind == FaultKind::None);
        EXPECT_EQ(findings.fault.kind, c.kind) << findings.fault.sentence;
    }
}

// The bone references and triangles of an MDM are read by no edit, so only
// the whole check looks at them.
TEST(CheckMdmTest, WholeCoversSectionsNoEditReads) {
    fixture::Mdm mdm;
    fixture::Surface surface;
    surface.vertices.resize(1);
    surface.triangles = {{0, 0, 0}};
    surface.boneReferences = {0, 0};
    mdm.surfaces = {surface};
    const Bytes sound = fixture::MdmImage(mdm);
    struct Case {
        std::string name;
        size_t field;
        int32_t value;
        std::string sentence;
    };
    const std::vector<Case> cases = {
        {"bone references past the end", 100 + 168, 4000,
         "Surface #0: its 2 bone references (at offset 4100) lie outside the MDM (" +
             std::to_string(sound.size()) + " bytes)."},
        {"negative triangle count", 100 + 152, -1,
         "Surface #0 has a negative number of triangles (-1)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes image = sound;
        fixture::SetInt32(image, c.field, c.value);
        const int32_t size = static_cast<int32_t>(image.size());
        Findings findings;
        EXPECT_TRUE(CheckMdm(image.data(), size, MdmUse::Rescale, &findings));
        EXPECT_FALSE(CheckMdm(image.data(), size, MdmUse::Whole, &findings));
        EXPECT_EQ(std::string(findings.fault.sentence), c.sentence);
    }
}

}  // namespace
}  // namespace rigsplit

namespace rigsplit {
namespace {

// A rescale walks the vertices from the head's verticesOffset: an offset
// inside the head would have the rescale write over the head's own fields.
// One vertex is enough to refuse; a surface without vertices reads none.
TEST(CheckMdmTest, VerticesInsideTheHeadRefused) {
    struct Case {
        const char* name;
        size_t vertexCount;
        int32_t verticesOffset;
        bool sound;
    };
    const Case cases[] = {
        {"one vertex at the head's start", 1, 0, false},
        {"one vertex in the middle of the head", 1, 100, false},
        {"one vertex on the head's last bytes", 1, 175, false},
        {"one vertex right after the head", 1, 176, true},
        {"no vertex, offset inside the head", 0, 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::Mdm mdm;
        fixture::Surface surface;
        surface.vertices.resize(c.vertexCount);
        mdm.surfaces = {surface};
        Bytes image = fixture::MdmImage(mdm);
        const size_t head = fixture::MdmSurfaceOffset(mdm, 0);
        fixture::SetInt32(image, head + SurfaceHead::verticesOffset, c.verticesOffset);
        Findings findings;
        EXPECT_EQ(
            CheckMdm(image.data(), static_cast<int32_t>(image.size()), MdmUse::Rescale, &findings),
            c.sound);
        if (c.sound) continue;
        EXPECT_EQ(findings.fault.kind, FaultKind::Overlap);
        EXPECT_EQ(findings.fault.where.record, ModelRecord::Surface);
        EXPECT_EQ(findings.fault.where.index, 0);
        EXPECT_EQ(findings.fault.where.offset, static_cast<int64_t>(head));
        EXPECT_EQ(findings.fault.value, c.verticesOffset);
        EXPECT_EQ(findings.fault.sentence, "Surface #0 has its vertices at offset " +
                                               std::to_string(c.verticesOffset) +
                                               ", inside its 176-byte head.");
    }
}

}  // namespace
}  // namespace rigsplit
