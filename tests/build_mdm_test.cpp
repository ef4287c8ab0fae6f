// BuildMdm: header and surfaces (bone indices renumbered, per-surface size
// check), the base frame check, the printed progress and the size.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "fixtures/model.h"
#include "fixtures/printed.h"
#include "formats/formats.h"

namespace rigsplit {
namespace {

using fixture::Bone;
using fixture::Bytes;
using fixture::GetInt32;
using fixture::Surface;
using fixture::Vertex;
using fixture::Weight;

constexpr char kMdmName[] = "models/players/temperate/allied/soldier/body.mdm";
constexpr uint8_t kMarker = fixture::kBuildMarker;

using MdmBuild = fixture::BuildRun;
using fixture::RunBuildMdm;

Bytes Slice(const Bytes& bytes, size_t from, size_t to) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

using fixture::MakeBone;

Weight MakeWeight(int32_t boneIndex, uint32_t weight, float x, float y, float z) {
    Weight w;
    w.boneIndex = boneIndex;
    w.weight = weight;
    w.offset[0] = x;
    w.offset[1] = y;
    w.offset[2] = z;
    return w;
}

// The banner, any warning line the check prints, and the partition lines.
std::string Prologue(int boneCount, int plainCount, const std::string& warning = "") {
    return "\n--- Build MDM ---\n\n" + warning +
           "Parsing MDS Bone...Done.\nMDS Bones\t\t\t:" + std::to_string(boneCount) + " (Bone " +
           std::to_string(plainCount) + " + Tag " + std::to_string(boneCount - plainCount) + ")\n";
}

std::string Epilogue(int size) {
    return "Header...Done.\nMDM Convertion has been done.\nMDM size\t\t\t:" + std::to_string(size) +
           "\n";
}

// Appends little-endian fields, for expected images written out by hand.
struct Writer {
    Bytes bytes;
    void U32(uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<uint8_t>(value >> shift));
        }
    }
    void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
    void F32(float value) { U32(fixture::FloatBits(value)); }
    void Name(const std::string& text) {
        Bytes field = fixture::NameField(text);
        bytes.insert(bytes.end(), field.begin(), field.end());
    }
};

// Three bones (root, a tag bone on it, a plain bone), one frame of zero
// angles and one surface with every section present.
fixture::Mds SmallMds() {
    fixture::Mds mds;
    mds.lodScale = 0.75f;
    mds.lodBias = -2.5f;
    mds.bones = {MakeBone("root", -1, 0), MakeBone("tag", 0, 1, 2.0f), MakeBone("hip", 0, 0)};
    mds.frames.resize(1);
    Surface surface;
    surface.name = "body";
    surface.shader = "skin";
    surface.lodMinimum = 3;
    surface.ident = 77;  // not read
    surface.shaderIndex = 5;
    surface.headerOffset = 1234;
    Vertex v0;
    v0.attributes[0] = 1;
    v0.attributes[1] = 2;
    v0.attributes[2] = 3;
    v0.attributes[3] = 4;
    v0.attributes[4] = 5;
    v0.extraWords[0] = 0xAAAAAAAAu;
    v0.extraWords[1] = 0xBBBBBBBBu;
    v0.weights = {MakeWeight(2, 0x3F800000u, 1.0f, 2.0f, 3.0f)};
    Vertex v1;
    v1.attributes[0] = 6;
    v1.attributes[1] = 7;
    v1.attributes[2] = 8;
    v1.attributes[3] = 9;
    v1.attributes[4] = 10;
    v1.weights = {MakeWeight(0, 0x3F000000u, -1.0f, 0.5f, 4.0f),
                  MakeWeight(2, 0x3E800000u, 0.0f, 0.0f, 0.0f)};
    surface.vertices = {v0, v1};
    surface.triangles = {{0, 1, 0}};
    surface.collapseMap = {1, 0, 0xFF};
    surface.boneReferences = {0, 2};
    mds.surfaces = {surface};
    return mds;
}

TEST(BuildMdmTest, SmallModelByteForByte) {
    fixture::Mds mds = SmallMds();
    Bytes image = fixture::MdsImage(mds);
    // A byte after the surface name's terminator travels with the whole field.
    image[fixture::MdsSurfaceOffset(mds, 0) + 4 + 60] = 'X';

    Writer w;
    // MdmHeader
    w.U32(0x574D444Du);  // "MDMW"
    w.I32(3);
    w.Name(kMdmName);
    w.F32(0.75f);
    w.F32(-2.5f);
    w.I32(1);    // surfaceCount
    w.I32(100);  // surfacesOffset
    w.I32(1);    // tagCount
    w.I32(407);  // tagsOffset
    w.I32(539);  // eofOffset
    // Surface 0 head, at 100
    w.I32(9);
    w.Name("body");
    w.bytes[w.bytes.size() - 4] = 'X';
    w.Name("skin");
    w.I32(0);     // shaderIndex
    w.I32(3);     // lodMinimum
    w.I32(-100);  // headerOffset
    w.I32(2);     // vertexCount
    w.I32(176);   // verticesOffset
    w.I32(1);     // triangleCount
    w.I32(284);   // trianglesOffset: 176 + (24 + 20) + (24 + 40)
    w.I32(296);   // collapseMapOffset
    w.I32(2);     // boneReferenceCount
    w.I32(299);   // boneReferencesOffset
    w.I32(307);   // nextSurfaceOffset
    // Vertex 0: attributes, weightCount, then the weight on MDS bone 2 = MDX 1
    for (uint32_t a : {1u, 2u, 3u, 4u, 5u}) {
        w.U32(a);
    }
    w.I32(1);
    w.I32(1);
    w.U32(0x3F800000u);
    w.F32(1.0f);
    w.F32(2.0f);
    w.F32(3.0f);
    // Vertex 1
    for (uint32_t a : {6u, 7u, 8u, 9u, 10u}) {
        w.U32(a);
    }
    w.I32(2);
    w.I32(0);
    w.U32(0x3F000000u);
    w.F32(-1.0f);
    w.F32(0.5f);
    w.F32(4.0f);
    w.I32(1);
    w.U32(0x3E800000u);
    w.F32(0.0f);
    w.F32(0.0f);
    w.F32(0.0f);
    // Triangle, collapse map, bone references
    w.U32(0);
    w.U32(1);
    w.U32(0);
    w.bytes.insert(w.bytes.end(), {1, 0, 0xFF});
    w.I32(0);
    w.I32(1);
    // Tag from bone 1, at 407: identity columns, offset (L, 0, -0) along its parent
    w.Name("tag");
    for (float c : {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}) {
        w.F32(c);
    }
    w.I32(0);  // attachBone
    w.U32(0x40000000u);
    w.U32(0x00000000u);
    w.U32(0x80000000u);
    w.I32(1);    // boneListCount
    w.I32(128);  // boneListOffset
    w.I32(132);  // nextTagOffset
    w.I32(0);    // boneList
    ASSERT_EQ(w.bytes.size(), 539u);

    MdmBuild build = RunBuildMdm(image);
    EXPECT_EQ(build.result, 539);
    EXPECT_EQ(Slice(build.buffer, 0, 539), w.bytes);
    EXPECT_EQ(build.text, Prologue(3, 2) + "Surfaces...Done.\nTags...Done.\n" + Epilogue(539));
}

// Six bones, tag bones at 1 and 3: MDS 0, 2, 4, 5 are MDX 0, 1, 2, 3.
// The weight of TwoSurfaces on tag bone t3 and its bone reference on it move
// to the plain bone after it.
constexpr char kMovedToB4[] =
    "WARNING:Surface #1, vertex 1, weight 2 names tag bone #3 (t3), which the renumbering moves "
    "to MDX bone 2 (b4). The MDM moves 2 references to tag bones this way.\n";

std::vector<Bone> InterleavedBones() {
    return {MakeBone("b0", -1, 0), MakeBone("t1", 0, 1), MakeBone("b2", 0, 0),
            MakeBone("t3", 2, 1),  MakeBone("b4", 2, 0), MakeBone("b5", 4, 0)};
}

// Surface 0: two weighted vertices, a triangle, a collapse map and bone
// references into the MDS skeleton. Surface 1: a vertex without weights and an
// empty collapse map. mapped gives the indices the MDM should hold instead.
std::vector<Surface> TwoSurfaces(bool mapped) {
    auto index = [mapped](int32_t mds, int32_t mdx) { return mapped ? mdx : mds; };
    Surface s0;
    s0.name = "first";
    s0.shader = "first_shader";
    s0.lodMinimum = -1;
    Vertex a;
    a.attributes[2] = 0xFFFFFFFFu;
    a.extraWords[0] = 42;
    a.weights = {MakeWeight(index(4, 2), 0x11111111u, 1.0f, -2.0f, 0.25f)};
    Vertex b;
    b.weights = {MakeWeight(index(5, 3), 0x22222222u, 3.0f, 4.0f, 5.0f)};
    s0.vertices = {a, b};
    s0.triangles = {{7, 8, 9}};
    s0.collapseMap = {9, 8, 7, 6};
    s0.boneReferences = {index(5, 3)};

    Surface s1;
    s1.name = "second";
    s1.vertices.resize(1);
    s1.vertices[0].weights = {};
    s1.vertices[0].attributes[4] = 0x80000000u;
    Vertex c;
    c.weights = {MakeWeight(index(0, 0), 1, 0, 0, 0), MakeWeight(index(2, 1), 2, 0, 0, 0),
                 MakeWeight(index(3, 2), 3, 0, 0, 0)};  // MDS 3 is a tag bone
    s1.vertices.push_back(c);
    s1.boneReferences = {index(0, 0), index(2, 1), index(1, 1), index(5, 3)};
    return {s0, s1};
}

TEST(BuildMdmTest, SurfacesRenumberedAndSizeCheck) {
    // Surface 0 in the MDM: 176 + 2 x 44 + 12 + 4 + 4 = 284 bytes;
    // surface 1: 176 + 24 + 84 + 16 = 300 bytes.
    struct Case {
        int32_t skew;
        std::string warning;
    };
    const std::vector<Case> cases = {
        {0, ""},
        {4,
         "Oops, Offset does not match total size in #0 surface."
         "(SIZE:284)(OFFSET:288)(ADDRESS:284)\n"},
        {-4,
         "Oops, Offset does not match total size in #0 surface."
         "(SIZE:284)(OFFSET:280)(ADDRESS:284)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skew);
        fixture::Mds mds;
        mds.lodScale = 3.0f;
        mds.lodBias = 0.125f;
        mds.bones = InterleavedBones();
        mds.frames.resize(2);
        mds.surfaces = TwoSurfaces(false);
        mds.surfaces[0].nextSurfaceSkew = c.skew;
        mds.surfaces[1].ident = -1;
        mds.surfaces[1].headerOffset = 55;

        fixture::Mdm expected;
        expected.name = kMdmName;
        expected.lodScale = 3.0f;
        expected.lodBias = 0.125f;
        expected.surfaces = TwoSurfaces(true);
        expected.surfaces[0].nextSurfaceSkew = c.skew;
        Bytes expectedImage = fixture::MdmImage(expected);
        ASSERT_EQ(expectedImage.size(), 684u);

        MdmBuild build = RunBuildMdm(fixture::MdsImage(mds));
        // Two tags (t1 on b0, t3 on b2) follow the surfaces; they are checked
        // in the tag tests. Here: header fields, surfaces and the size.
        int32_t size = 684 + 132 + 136;
        ASSERT_EQ(build.result, size);
        EXPECT_EQ(Slice(build.buffer, 0, 80), Slice(expectedImage, 0, 80));
        EXPECT_EQ(GetInt32(build.buffer, 80), 2);
        EXPECT_EQ(GetInt32(build.buffer, 84), 100);
        EXPECT_EQ(GetInt32(build.buffer, 88), 2);
        EXPECT_EQ(GetInt32(build.buffer, 92), 684);
        EXPECT_EQ(GetInt32(build.buffer, 96), size);
        EXPECT_EQ(Slice(build.buffer, 100, 684), Slice(expectedImage, 100, 684));
        EXPECT_EQ(GetInt32(build.buffer, 100 + 140), -100);
        EXPECT_EQ(GetInt32(build.buffer, 384 + 140), -384);
        EXPECT_EQ(GetInt32(build.buffer, 100 + 172), 284 + c.skew);
        EXPECT_EQ(GetInt32(build.buffer, 384 + 172), 300);
        EXPECT_EQ(build.text, Prologue(6, 4, kMovedToB4) + "Surfaces..." + c.warning +
                                  "Done.\nTags...Done.\n" + Epilogue(size));
    }
}

TEST(BuildMdmTest, NoSurfaces) {
    struct Case {
        const char* label;
        std::vector<Bone> bones;
        int32_t size;
        int32_t tagCount;
    };
    const std::vector<Case> cases = {
        {"no tags", {MakeBone("root", -1, 0)}, 100, 0},
        {"one tag", {MakeBone("root", -1, 0), MakeBone("tag", 0, 3, 1.0f)}, 232, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fixture::Mds mds;
        mds.bones = c.bones;
        mds.frames.resize(1);
        MdmBuild build = RunBuildMdm(fixture::MdsImage(mds));
        ASSERT_EQ(build.result, c.size);
        EXPECT_EQ(GetInt32(build.buffer, 80), 0);
        EXPECT_EQ(GetInt32(build.buffer, 84), 100);
        EXPECT_EQ(GetInt32(build.buffer, 88), c.tagCount);
        EXPECT_EQ(GetInt32(build.buffer, 92), 100);
        EXPECT_EQ(GetInt32(build.buffer, 96), c.size);
        int boneCount = static_cast<int>(c.bones.size());
        EXPECT_EQ(build.text,
                  Prologue(boneCount, 1) + "Surfaces...Done.\nTags...Done.\n" + Epilogue(c.size));
    }
}

// Ten frames: base frames 0 to 9 are accepted, anything else stops the build
// after the surfaces, before any tag or the header.
TEST(BuildMdmTest, BaseFrameRange) {
    fixture::Mds mds;
    mds.bones = InterleavedBones();
    mds.frames.resize(10);
    mds.surfaces = TwoSurfaces(false);
    Bytes image = fixture::MdsImage(mds);

    fixture::Mdm expected;
    expected.surfaces = TwoSurfaces(true);
    Bytes surfaces = Slice(fixture::MdmImage(expected), 100, 684);
    std::string beforeTags = Prologue(6, 4, kMovedToB4) + "Surfaces...Done.\nTags...";

    for (int32_t baseFrame : {0, 9, 5}) {
        SCOPED_TRACE(baseFrame);
        MdmBuild build = RunBuildMdm(image, baseFrame);
        EXPECT_EQ(build.result, 684 + 132 + 136);
        EXPECT_EQ(build.text, beforeTags + "Done.\n" + Epilogue(684 + 132 + 136));
    }
    for (int32_t baseFrame : {10, -1, 11, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(baseFrame);
        MdmBuild build = RunBuildMdm(image, baseFrame);
        EXPECT_EQ(build.result, -1);
        EXPECT_EQ(build.text, beforeTags + "ERROR: Invalid BASEFRAME value.\n");
        EXPECT_EQ(Slice(build.buffer, 0, 100), Bytes(100, kMarker));  // no header
        EXPECT_EQ(Slice(build.buffer, 100, 684), surfaces);
        EXPECT_EQ(Slice(build.buffer, 684, 684 + 268), Bytes(268, kMarker));  // no tag
    }
}

// A header that disagrees with the packed sections: the MDM head keeps the
// spans the MDS head gives, while the data is read and written packed.
TEST(BuildMdmTest, HeadSpansCarriedOver) {
    fixture::Mds mds;
    mds.bones = {MakeBone("root", -1, 0)};
    mds.frames.resize(1);
    Surface s;
    s.vertices.resize(3);
    s.triangles = {{1, 2, 3}, {4, 5, 6}};
    s.collapseMap = {1, 2, 3, 4, 5, 6, 7, 8};
    s.boneReferences = {0};
    mds.surfaces = {s};
    Bytes image = fixture::MdsImage(mds);
    size_t head = fixture::MdsSurfaceOffset(mds, 0);
    // Packed MDS: triangles at 272, collapse map at 296, references at 304, next 308.
    ASSERT_EQ(GetInt32(image, head + 156), 272);
    fixture::SetInt32(image, head + 156, 280);  // triangles span 296 - 280 = 16
    fixture::SetInt32(image, head + 160, 296);  // collapse span 304 - 296 = 8
    fixture::SetInt32(image, head + 168, 304);
    fixture::SetInt32(image, head + 172, 312);  // references span 8

    MdmBuild build = RunBuildMdm(image);
    // SIZE: 176 + 3 x 24 + 24 + 8 + 4 = 284. Head: triangles 176 - 24 + 104 = 256,
    // collapse map 272, references 280, next 288.
    ASSERT_EQ(build.result, 100 + 284);
    EXPECT_EQ(GetInt32(build.buffer, 100 + 156), 256);
    EXPECT_EQ(GetInt32(build.buffer, 100 + 160), 272);
    EXPECT_EQ(GetInt32(build.buffer, 100 + 168), 280);
    EXPECT_EQ(GetInt32(build.buffer, 100 + 172), 288);
    EXPECT_EQ(GetInt32(build.buffer, 92), 384);
    EXPECT_NE(build.text.find("Surfaces...Oops, Offset does not match total size in #0 surface."
                              "(SIZE:284)(OFFSET:288)(ADDRESS:284)\nDone.\n"),
              std::string::npos)
        << build.text;
}

}  // namespace
}  // namespace rigsplit
