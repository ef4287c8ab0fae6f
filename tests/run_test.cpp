// Whole runs of the rigsplit executable in a scratch working directory: the
// exact standard output, the exit status (1 complete, 0 failed) and every
// file the run leaves behind.
//
// The model used by the conversion runs is tiny; its MDM and MDX are written
// out below field by field from the record layouts, and the editing runs start
// from those images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "driver/config.h"
#include "driver/steps.h"
#include "fixtures/messages.h"
#include "fixtures/model.h"
#include "fixtures/printed.h"
#include "fixtures/run_harness.h"
#include "fixtures/scratch.h"
#include "formats/formats.h"
#include "formats/output.h"

namespace rigsplit {
namespace {

using fixture::Bytes;

// ---------------------------------------------------------------------------
// Little-endian writers for the expected images.

void Put32(Bytes& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutI32(Bytes& out, int32_t value) { Put32(out, static_cast<uint32_t>(value)); }

void Set32(Bytes& image, size_t offset, uint32_t value) {
    for (int k = 0; k < 4; ++k) image[offset + size_t(k)] = static_cast<uint8_t>(value >> (8 * k));
}

void SetF32(Bytes& image, size_t offset, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    Set32(image, offset, bits);
}

void PutI16(Bytes& out, int16_t value) {
    uint16_t bits = static_cast<uint16_t>(value);
    out.push_back(static_cast<uint8_t>(bits));
    out.push_back(static_cast<uint8_t>(bits >> 8));
}

void PutF32(Bytes& out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    Put32(out, bits);
}

void PutChars(Bytes& out, const char* text) {
    for (; *text != '\0'; ++text) out.push_back(static_cast<uint8_t>(*text));
}

// A 64-byte name field: the text, then zero bytes.
void PutName(Bytes& out, const std::string& text) {
    PutChars(out, text.c_str());
    out.insert(out.end(), 64 - text.size(), 0);
}

// ---------------------------------------------------------------------------
// The model: four bones, of which bone 1 is a tag bone hanging on bone 2,
// two frames, one surface of two vertices.
//
//   MDS bone   name         parent  kind   MDX index
//   0          root         -1      plain  0
//   1          tag_weapon   2       tag    -
//   2          arm          0       plain  1
//   3          hand         2       plain  2

struct BoneData {
    const char* name;
    int32_t parent;
    uint32_t boneParam;
    float boneLength;
    int32_t flags;
};

constexpr BoneData kBones[4] = {
    {"root", -1, 0x01020304u, 1.5f, 0},
    {"tag_weapon", 2, 0xA0B0C0D0u, 4.0f, 1},
    {"arm", 0, 0x7F800001u, 2.25f, 0},
    {"hand", 2, 0xFFFFFFFFu, 0.5f, 0},
};

constexpr float kLengths[2][13] = {
    {1.25f, -2.5f, 0.0f, 3.0f, 0.125f, -0.0f, 7.0f, 8.5f, 9.0f, -10.0f, 11.0f, 12.0f, 1e-3f},
    {-1.0f, 2.0f, 4.0f, 0.5f, 6.0f, 100.0f, -7.25f, 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f},
};

// Per frame and bone: rotation angles 0..2, word3, offset angles 0..1. The tag's
// parent (bone 2) is all zero in frame 0, apart from word3, which the tag
// computation does not read; in frame 1 it is turned, so a tag taken from
// the wrong frame shows.
constexpr int16_t kAngles[2][4][6] = {
    {{1, 2, 3, 4, 5, 6},
     {-7, 8, -9, 10, 11, -12},
     {0, 0, 0, 0x1234, 0, 0},
     {-32768, 32767, -1, -2, 300, -300}},
    {{100, -100, 16384, 0, -5, 5},
     {0, 0, 0, 0, 0, 0},
     {100, 200, 300, 7, 400, 500},
     {1, 1, 1, 1, 1, 1}},
};

constexpr uint32_t kAttributes0[5] = {0x3F800000u, 0x40000000u, 0xBF800000u, 1u, 0xFFFFFFFFu};
constexpr uint32_t kAttributes1[5] = {1u, 2u, 3u, 4u, 5u};
// Includes CR, LF and the end-of-file mark byte.
const Bytes kCollapseMap = {0x00, 0x0D, 0x0A, 0x1A, 0xFF, 0x00, 0x01, 0x02};

fixture::Mds SmallMds() {
    fixture::Mds mds;
    mds.name = "body.mds";
    mds.lodScale = 0.75f;
    mds.lodBias = -2.0f;
    mds.carriedWord = 0xCAFEF00Du;
    mds.tagCount = 5;  // the tag section is never read
    mds.tagsOffset = 999;
    for (const BoneData& bone : kBones) {
        mds.bones.push_back({bone.name, bone.parent, bone.boneParam, bone.boneLength, bone.flags});
    }
    for (int f = 0; f < 2; ++f) {
        fixture::Frame frame;
        for (int k = 0; k < 13; ++k) frame.lengths[k] = kLengths[f][k];
        for (int b = 0; b < 4; ++b) {
            const int16_t* a = kAngles[f][b];
            fixture::Angles angles;
            angles.rotation[0] = a[0];
            angles.rotation[1] = a[1];
            angles.rotation[2] = a[2];
            angles.word3 = a[3];
            angles.offset[0] = a[4];
            angles.offset[1] = a[5];
            frame.bones.push_back(angles);
        }
        mds.frames.push_back(frame);
    }
    fixture::Surface surface;
    surface.name = "body";
    surface.shader = "textures/skin";
    surface.lodMinimum = 3;
    surface.ident = 77;  // not read: the MDM gets 9, 0 and its own position
    surface.shaderIndex = 5;
    surface.headerOffset = 123;
    fixture::Vertex v0;
    std::memcpy(v0.attributes, kAttributes0, sizeof v0.attributes);
    v0.weights = {{3, 0x3F800000u, {0.5f, -1.0f, 2.0f}}};
    v0.extraWords[0] = 0xAAAAAAAAu;
    v0.extraWords[1] = 0xBBBBBBBBu;
    fixture::Vertex v1;
    std::memcpy(v1.attributes, kAttributes1, sizeof v1.attributes);
    v1.weights = {{0, 0x3F000000u, {1.0f, 0.0f, 0.0f}}, {2, 0x3F000000u, {0.25f, 0.125f, -8.0f}}};
    v1.extraWords[0] = 0xCCCCCCCCu;
    v1.extraWords[1] = 0xDDDDDDDDu;
    surface.vertices = {v0, v1};
    surface.triangles = {{0u, 1u, 1u}};
    surface.collapseMap = kCollapseMap;
    surface.boneReferences = {0, 2, 3};
    mds.surfaces.push_back(surface);
    return mds;
}

Bytes SmallMdsImage() { return fixture::MdsImage(SmallMds()); }

// The MDM built from the model at base frame 0: 100 header + 316 surface +
// 136 tag = 552 bytes. The lengths in it (weight offsets and the tag's
// attachOffset) are multiplied by scale, a power of two in every use, so the
// products are exact.
Bytes ExpectedMdm(float scale = 1.0f) {
    Bytes out;
    // Header.
    PutChars(out, "MDMW");
    PutI32(out, 3);
    PutName(out, "models/players/temperate/allied/soldier/body.mdm");
    PutF32(out, 0.75f);  // lodScale
    PutF32(out, -2.0f);  // lodBias
    PutI32(out, 1);      // surfaceCount
    PutI32(out, 100);    // surfacesOffset
    PutI32(out, 1);      // tagCount
    PutI32(out, 416);    // tagsOffset
    PutI32(out, 552);    // eofOffset
    // Surface head, at 100.
    PutI32(out, 9);
    PutName(out, "body");
    PutName(out, "textures/skin");
    PutI32(out, 0);     // shaderIndex
    PutI32(out, 3);     // lodMinimum
    PutI32(out, -100);  // headerOffset
    PutI32(out, 2);     // vertexCount
    PutI32(out, 176);   // verticesOffset
    PutI32(out, 1);     // triangleCount
    PutI32(out, 284);   // trianglesOffset: 176 + 44 + 64
    PutI32(out, 296);   // collapseMapOffset
    PutI32(out, 3);     // boneReferenceCount
    PutI32(out, 304);   // boneReferencesOffset
    PutI32(out, 316);   // nextSurfaceOffset
    // Vertex 0: one weight on MDS bone 3, MDX bone 2.
    for (uint32_t word : kAttributes0) Put32(out, word);
    PutI32(out, 1);
    PutI32(out, 2);
    Put32(out, 0x3F800000u);
    PutF32(out, 0.5f * scale);
    PutF32(out, -1.0f * scale);
    PutF32(out, 2.0f * scale);
    // Vertex 1: weights on MDS bones 0 and 2, MDX bones 0 and 1.
    for (uint32_t word : kAttributes1) Put32(out, word);
    PutI32(out, 2);
    PutI32(out, 0);
    Put32(out, 0x3F000000u);
    PutF32(out, 1.0f * scale);
    PutF32(out, 0.0f);
    PutF32(out, 0.0f);
    PutI32(out, 1);
    Put32(out, 0x3F000000u);
    PutF32(out, 0.25f * scale);
    PutF32(out, 0.125f * scale);
    PutF32(out, -8.0f * scale);
    // Triangle, collapse map, bone references (MDS 0, 2, 3).
    Put32(out, 0);
    Put32(out, 1);
    Put32(out, 1);
    out.insert(out.end(), kCollapseMap.begin(), kCollapseMap.end());
    PutI32(out, 0);
    PutI32(out, 1);
    PutI32(out, 2);
    // Tag, at 416: the parent's angles are zero in frame 0.
    PutName(out, "tag_weapon");
    PutF32(out, 1.0f);  // coord1
    PutF32(out, 0.0f);
    PutF32(out, 0.0f);
    PutF32(out, 0.0f);  // coord2
    PutF32(out, 1.0f);
    PutF32(out, 0.0f);
    PutF32(out, 0.0f);  // coord3
    PutF32(out, 0.0f);
    PutF32(out, 1.0f);
    PutI32(out, 1);             // attachBone: arm
    PutF32(out, 4.0f * scale);  // attachOffset: (L, 0, -L sin 0)
    PutF32(out, 0.0f);
    Put32(out, 0x80000000u);  // -0.0f
    PutI32(out, 2);           // boneListCount
    PutI32(out, 128);         // boneListOffset
    PutI32(out, 136);         // nextTagOffset
    PutI32(out, 0);           // bone list, root first: root, arm
    PutI32(out, 1);
    return out;
}

// The MDX built from the model: 96 header + 2 frames of 88 + 3 bone infos of
// 80 = 512 bytes. Its lengths (frame lengths, boneLength) are multiplied by
// scale, as above.
Bytes ExpectedMdx(float scale = 1.0f) {
    Bytes out;
    PutChars(out, "MDXW");
    PutI32(out, 2);
    PutName(out, "output/animations/human/base/body.mdx");
    PutI32(out, 2);    // frameCount
    PutI32(out, 3);    // boneCount
    PutI32(out, 96);   // framesOffset
    PutI32(out, 272);  // boneInfosOffset
    Put32(out, 0xCAFEF00Du);
    PutI32(out, 512);  // eofOffset
    const int plainBones[3] = {0, 2, 3};
    for (int f = 0; f < 2; ++f) {
        for (float length : kLengths[f]) PutF32(out, length * scale);
        for (int b : plainBones) {
            for (int16_t value : kAngles[f][b]) PutI16(out, value);
        }
    }
    const int32_t mdxParents[3] = {-1, 0, 1};
    for (int j = 0; j < 3; ++j) {
        const BoneData& bone = kBones[plainBones[j]];
        PutName(out, bone.name);
        PutI32(out, mdxParents[j]);
        Put32(out, bone.boneParam);
        PutF32(out, bone.boneLength * scale);
        PutI32(out, 0);
    }
    return out;
}

// ---------------------------------------------------------------------------
// What the tool prints.

using namespace fixture::messages;

const std::string kConfigFailed = "Error found in config file. Check rigsplit.cfg.\n";
const std::string kPartition = "Parsing MDS Bone...Done.\nMDS Bones\t\t\t:4 (Bone 3 + Tag 1)\n";
const std::string kBuildMdmUpToTags =
    "\n--- Build MDM ---\n\n" + kPartition + "Surfaces...Done.\nTags...";
const std::string kBuildMdm = kBuildMdmUpToTags +
                              "Done.\nHeader...Done.\n"
                              "MDM Convertion has been done.\n"
                              "MDM size\t\t\t:552\n";
const std::string kBuildMdx = "\n--- Build MDX ---\n\n" + kPartition +
                              "Header...Done\nFrames...Done\nBones...Done\n"
                              "MDX Convertion has been done.\n"
                              "MDX size\t\t\t:512\n";
const std::string kBadBaseFrame =
    "ERROR: Invalid BASEFRAME value.\nERROR:Failed to Convert MDS to MDM.\n";
const std::string kLoadFailed = "ERROR:Failed to load MDS.\n";

std::string WrongMds() {
    return "\n--- Loading MDS ---\n\nChecking MDS Header...ERROR:This MDS seems to be wrong "
           "file.\n";
}

// ---------------------------------------------------------------------------
// Shared checks.

using fixture::CaseName;
using fixture::CheckFiles;
using fixture::NamedFile;
using fixture::Text;
using fixture::WithScratchDir;
using fixture::WriteInputs;

// ---------------------------------------------------------------------------
// Runs with their exact output.

// A second name for an input file, made after the inputs are written:
// name leads to target, both relative to the run's directory.
struct Link {
    bool symbolic;
    std::string name;
    std::string target;
};

struct RunCase {
    std::string name;
    std::vector<NamedFile> inputs;  // rigsplit.cfg among them when the run has one
    std::vector<std::string> args;
    std::string expectedOutput;
    int expectedStatus;
    std::vector<NamedFile> outputs;  // files the run writes, with their bytes
    std::vector<Link> links = {};
};

NamedFile Config(const std::string& text) { return {"rigsplit.cfg", Text(text)}; }

NamedFile Model(const std::string& path = "model.mds") { return {path, SmallMdsImage()}; }

RunCase MissingKey(const std::string& name, const std::string& config, const std::string& key) {
    return {name, {Config(config), Model()},
            {},   kBanner + "Parsing config error:Missing key(" + key + ").\n" + kConfigFailed,
            0,    {}};
}

// An MDM with one surface of its own and two tags, used as the reference of
// the tag replacement: only its tag block may reach the result.
Bytes ReferenceMdm() {
    fixture::Mdm mdm;
    mdm.name = "reference.mdm";
    fixture::Surface surface;
    surface.vertices.resize(1);
    surface.boneReferences = {0};
    mdm.surfaces = {surface};
    fixture::Tag first;
    first.name = "tag_a";
    first.coord[0][1] = 0.5f;
    first.attachBone = 7;
    first.attachOffset[0] = 1.0f;
    first.attachOffset[2] = -3.0f;
    first.boneList = {0, 7};
    fixture::Tag second;
    second.name = "tag_b";
    second.attachBone = 3;
    second.boneList = {3};
    mdm.tags = {first, second};
    return fixture::MdmImage(mdm);
}

// The model's MDM with the tag block of reference in place of its own.
Bytes MdmWithTagsOf(const Bytes& reference) {
    Bytes out = ExpectedMdm();
    out.resize(416);
    size_t tagsOffset = static_cast<size_t>(fixture::GetInt32(reference, 92));
    out.insert(out.end(), reference.begin() + std::ptrdiff_t(tagsOffset), reference.end());
    Set32(out, 88, static_cast<uint32_t>(fixture::GetInt32(reference, 88)));
    Set32(out, 96, static_cast<uint32_t>(out.size()));
    return out;
}

// A one-frame MDX whose bones carry the given names, with boneParam and
// boneLength values of their own.
Bytes ReferenceMdx(const std::vector<std::string>& names) {
    fixture::Mdx mdx;
    uint32_t param = 0x11u;
    float length = 9.0f;
    for (const std::string& name : names) {
        mdx.bones.push_back({name, -1, param, length, 0});
        param += 0x11u;
        length -= 1.0f;
    }
    mdx.frames.resize(1);
    return fixture::MdxImage(mdx);
}

// The model's MDX with the bone parameters of ReferenceMdx({"hand", "root", "arm"}).
Bytes MdxWithReferenceParams() {
    Bytes out = ExpectedMdx();
    Set32(out, 272 + 68, 0x22u);  // root
    SetF32(out, 272 + 72, 8.0f);
    Set32(out, 352 + 68, 0x33u);  // arm
    SetF32(out, 352 + 72, 7.0f);
    Set32(out, 432 + 68, 0x11u);  // hand
    SetF32(out, 432 + 72, 9.0f);
    return out;
}

void PrintTo(const RunCase& run, std::ostream* os) { *os << run.name; }

std::vector<RunCase> RunCases() {
    const std::string mode1 = "MODE=1\nMDS=model.mds\nMDM=out.mdm\n";
    const std::string mode2 = "MODE=2\nMDS=model.mds\nMDX=out.mdx\n";
    const std::string mode3 = "MODE=3\nMDS=model.mds\nMDM=out.mdm\nMDX=out.mdx\n";
    const std::string fullMode1 = kBanner + kLoadMds + kBuildMdm + Saved("out.mdm") + kAllDone;
    const std::string fullMode2 = kBanner + kLoadMds + kBuildMdx + Saved("out.mdx") + kAllDone;
    const std::string fullMode3 = kBanner + kLoadMds + kBuildMdm + Saved("out.mdm") + kLoadMds +
                                  kBuildMdx + Saved("out.mdx") + kAllDone;
    Bytes wrongIdent = SmallMdsImage();
    fixture::SetInt32(wrongIdent, 0, 0x5853444D);  // "MDSX"
    const std::string longMdm = std::string(251, 'm') + ".mdm";
    const std::string longMdx = std::string(251, 'x') + ".mdx";

    std::vector<RunCase> cases = {
        // The configuration.
        {"NoConfigFile",
         {Model()},
         {},
         kBanner + "Failed to open config file.\n" + kConfigFailed,
         0,
         {}},
        {"ConfigUnknownKey",
         {Config(mode1 + "mds=other.mds\n"), Model()},
         {},
         kBanner + "Parsing config error at line 4:No such key(mds).\n" + kConfigFailed,
         0,
         {}},
        {"ConfigInvalidMode",
         {Config("// convert\nMODE=9\nMDS=model.mds\nMDM=out.mdm\n"), Model()},
         {},
         kBanner + "Parsing config error at line 2:Invalid MODE value\n" + kConfigFailed,
         0,
         {}},
        {"ConfigLineErrorComesBeforeMissingKeys",
         {Config("MDS=model.mds\n   \n"), Model()},
         {},
         kBanner + "Parsing config error at line 2:No Value\n" + kConfigFailed,
         0,
         {}},

        // First missing key, in configuration key order.
        MissingKey("MissingModeInEmptyFile", "", "MODE"),
        MissingKey("MissingModeWithPaths", "MDS=model.mds\nMDM=out.mdm\nMDX=out.mdx\n", "MODE"),
        MissingKey("Mode1WithoutKeys", "MODE=1\n", "MDS"),
        MissingKey("Mode1WithoutMds", "MODE=1\nMDM=out.mdm\nMDX=out.mdx\n", "MDS"),
        MissingKey("Mode1WithoutMdm", "MODE=1\nMDS=model.mds\nMDX=out.mdx\nMDMSOURCE=a.mdm\n",
                   "MDM"),
        MissingKey("Mode2WithoutMdx", "MODE=2\nMDS=model.mds\nMDM=out.mdm\n", "MDX"),
        MissingKey("Mode2WithoutMds", "MODE=2\nMDX=out.mdx\nMDM=out.mdm\n", "MDS"),
        MissingKey("Mode3WithoutMds", "MODE=3\nMDX=out.mdx\nMDM=out.mdm\n", "MDS"),
        MissingKey("Mode3WithoutMdmAndMdx", "MODE=3\nMDS=model.mds\n", "MDM"),
        MissingKey("Mode3WithoutMdx", "MODE=3\nMDS=model.mds\nMDM=out.mdm\n", "MDX"),
        MissingKey("Mode4WithoutKeys", "MODE=4\n", "MDM"),
        MissingKey("Mode4WithoutReference", "MODE=4\nMDMSOURCE=a.mdm\nMDM=out.mdm\n",
                   "REFERENCEMDM"),
        MissingKey("Mode4WithoutSource", "MODE=4\nREFERENCEMDM=r.mdm\nMDM=out.mdm\n", "MDMSOURCE"),
        MissingKey("Mode5WithoutKeys", "MODE=5\n", "MDX"),
        MissingKey("Mode5WithoutReference", "MODE=5\nMDXSOURCE=a.mdx\nMDX=out.mdx\n",
                   "REFERENCEMDX"),
        MissingKey("Mode5WithoutSource", "MODE=5\nREFERENCEMDX=r.mdx\nMDX=out.mdx\n", "MDXSOURCE"),
        MissingKey("Mode6WithoutKeys", "MODE=6\n", "MDM"),
        MissingKey("Mode6WithoutFactor", "MODE=6\nMDMSOURCE=a.mdm\nMDM=out.mdm\n", "RESCALEFACTOR"),
        MissingKey("Mode6WithoutSource", "MODE=6\nRESCALEFACTOR=50\nMDM=out.mdm\n", "MDMSOURCE"),
        MissingKey("Mode7WithoutKeys", "MODE=7\n", "MDX"),
        MissingKey("Mode7WithoutFactor", "MODE=7\nMDXSOURCE=a.mdx\nMDX=out.mdx\n", "RESCALEFACTOR"),
        MissingKey("Mode7WithoutSource", "MODE=7\nRESCALEFACTOR=50\nMDX=out.mdx\n", "MDXSOURCE"),

        // MODE 1: REPORT and BASEFRAME absent, so no report and base frame 0.
        {"Mode1", {Config(mode1), Model()}, {}, fullMode1, 1, {{"out.mdm", ExpectedMdm()}}},
        {"Mode1KeysWithoutEffect",
         {Config("// body\nMODE=1\nMDS=models/body.mds\nMDM=models/body.mdm\nREPORT=2\n"
                 "BASEFRAME=0\nMDMNAME=other.mdm\nREPLACEMDMNAME=1\nMDX=unused.mdx\n"
                 "RESCALEFACTOR=50\n"),
          Model("models/body.mds")},
         {},
         kBanner + kLoadMds + kBuildMdm + Saved("models/body.mdm") + kAllDone,
         1,
         {{"models/body.mdm", ExpectedMdm()}}},
        {"Mode1PathKeepsLeadingBlank",
         {Config("MODE=1\nMDS=model.mds\nMDM= out.mdm\n"), Model()},
         {},
         kBanner + kLoadMds + kBuildMdm + Saved(" out.mdm") + kAllDone,
         1,
         {{" out.mdm", ExpectedMdm()}}},
        {"Mode1OutputPathIsDirectory",
         {Config("MODE=1\nMDS=models/body.mds\nMDM=models\n"), Model("models/body.mds")},
         {},
         kBanner + kLoadMds + kBuildMdm + NotCreated("models") + kSaveFailed,
         0,
         {}},
        {"Mode1NegativeBaseFrame",
         {Config(mode1 + "BASEFRAME=-1\n"), Model()},
         {},
         kBanner + kLoadMds + kBuildMdmUpToTags + kBadBaseFrame,
         0,
         {}},
        {"Mode1TextFileAsMds",
         {Config(mode1), {"model.mds", Text("abcd")}},
         {},
         kBanner + WrongMds() + kLoadFailed,
         0,
         {}},
        {"Mode1SaveIntoMissingDirectory",
         {Config("MODE=1\nMDS=model.mds\nMDM=nodir/out.mdm\n"), Model()},
         {},
         kBanner + kLoadMds + kBuildMdm + NotCreated("nodir/out.mdm") + kSaveFailed,
         0,
         {}},

        // MODE 2.
        {"Mode2", {Config(mode2), Model()}, {}, fullMode2, 1, {{"out.mdx", ExpectedMdx()}}},
        {"Mode2CrLfLines",
         {Config("MODE=2\r\nMDS=model.mds\r\nMDX=out.mdx"), Model()},
         {},
         fullMode2,
         1,
         {{"out.mdx", ExpectedMdx()}}},
        {"Mode2IgnoresBaseFrame",
         {Config(mode2 + "BASEFRAME=7\nREPORT=1\n"), Model()},
         {},
         fullMode2,
         1,
         {{"out.mdx", ExpectedMdx()}}},
        {"Mode2CutsLongerOutputFile",
         {Config(mode2), Model(), {"out.mdx", Bytes(1000, 0xEE)}},
         {},
         fullMode2,
         1,
         {{"out.mdx", ExpectedMdx()}}},
        {"Mode2EmptyMdxPath",
         {Config("MODE=2\nMDS=model.mds\nMDX=\n"), Model()},
         {},
         kBanner + kLoadMds + kBuildMdx + NotCreated("") + kSaveFailed,
         0,
         {}},

        // MODE 3: the MDS is loaded twice, the MDM saved before the second load.
        {"Mode3",
         {Config(mode3), Model()},
         {},
         fullMode3,
         1,
         {{"out.mdm", ExpectedMdm()}, {"out.mdx", ExpectedMdx()}}},
        {"Mode3IgnoresArguments",
         {Config(mode3), Model()},
         {"MODE=1", "--HELP", "-help", "help", "-H", "/h", "-v", "--versions", "rigsplit.cfg", "-"},
         fullMode3,
         1,
         {{"out.mdm", ExpectedMdm()}, {"out.mdx", ExpectedMdx()}}},
        {"Mode3ExplicitDefaults",
         {Config(mode3 + "BASEFRAME=0\nREPORT=0\n"), Model()},
         {},
         fullMode3,
         1,
         {{"out.mdm", ExpectedMdm()}, {"out.mdx", ExpectedMdx()}}},
        {"Mode3BaseFramePastLastFrame",
         {Config(mode3 + "BASEFRAME=2\n"), Model()},
         {},
         kBanner + kLoadMds + kBuildMdmUpToTags + kBadBaseFrame,
         0,
         {}},
        {"Mode3MissingMds",
         {Config("MODE=3\nMDS=absent.mds\nMDM=out.mdm\nMDX=out.mdx\n")},
         {},
         kBanner + "\n--- Loading MDS ---\n\nERROR:Failed to open file[ absent.mds ].\n" +
             kLoadFailed,
         0,
         {}},
        {"Mode3WrongIdent",
         {Config(mode3), {"model.mds", wrongIdent}},
         {},
         kBanner + WrongMds() + kLoadFailed,
         0,
         {}},
        {"Mode3MdmSaveFailsBeforeMdxGroup",
         {Config("MODE=3\nMDS=model.mds\nMDM=nodir/out.mdm\nMDX=out.mdx\n"), Model()},
         {},
         kBanner + kLoadMds + kBuildMdm + NotCreated("nodir/out.mdm") + kSaveFailed,
         0,
         {}},
        {"Mode3MdxSaveFailsKeepsMdm",
         {Config("MODE=3\nMDS=model.mds\nMDM=out.mdm\nMDX=nodir/out.mdx\n"), Model()},
         {},
         kBanner + kLoadMds + kBuildMdm + Saved("out.mdm") + kLoadMds + kBuildMdx +
             NotCreated("nodir/out.mdx") + kSaveFailed,
         0,
         {{"out.mdm", ExpectedMdm()}}},

        // MODE 4: the tag block of the reference replaces the MDM's own.
        {"Mode4",
         {Config("MODE=4\nMDMSOURCE=body.mdm\nREFERENCEMDM=ref.mdm\nMDM=out.mdm\n"),
          {"body.mdm", ExpectedMdm()},
          {"ref.mdm", ReferenceMdm()}},
         {},
         kBanner + kLoadMdm + kLoadMdm + "\nMDM tag total replacement...Done.\n" +
             Saved("out.mdm") + kAllDone,
         1,
         {{"out.mdm", MdmWithTagsOf(ReferenceMdm())}}},
        {"Mode4ReferenceWithoutTags",
         {Config("MODE=4\nMDMSOURCE=body.mdm\nREFERENCEMDM=ref.mdm\nMDM=body.mdm\n"),
          {"body.mdm", ExpectedMdm()},
          {"ref.mdm", fixture::MdmImage(fixture::Mdm{})}},
         {},
         kBanner + kLoadMdm + kLoadMdm + "\nMDM tag total replacement...Done.\n" +
             Saved("body.mdm") + kAllDone,
         1,
         {{"body.mdm", MdmWithTagsOf(fixture::MdmImage(fixture::Mdm{}))}}},
        {"Mode4MissingReference",
         {Config("MODE=4\nMDMSOURCE=body.mdm\nREFERENCEMDM=absent.mdm\nMDM=out.mdm\n"),
          {"body.mdm", ExpectedMdm()}},
         {},
         kBanner + kLoadMdm + NotOpened("MDM", "absent.mdm") +
             "ERROR:Failed to load Reference MDM.\n",
         0,
         {}},

        // MODE 5: boneParam and boneLength come over by bone name.
        {"Mode5",
         {Config("MODE=5\nMDXSOURCE=body.mdx\nREFERENCEMDX=ref.mdx\nMDX=out.mdx\n"),
          {"body.mdx", ExpectedMdx()},
          {"ref.mdx", ReferenceMdx({"hand", "root", "arm"})}},
         {},
         kBanner + kLoadMdx + kLoadMdx + "hand\nroot\narm\n" + Saved("out.mdx") + kAllDone,
         1,
         {{"out.mdx", MdxWithReferenceParams()}}},
        {"Mode5UnmatchedBoneName",
         {Config("MODE=5\nMDXSOURCE=body.mdx\nREFERENCEMDX=ref.mdx\nMDX=out.mdx\n"),
          {"body.mdx", ExpectedMdx()},
          {"ref.mdx", ReferenceMdx({"root", "arm", "HAND"})}},
         {},
         kBanner + kLoadMdx + kLoadMdx + "root\narm\n" +
             "ERROR: Insufficient number of replaced bones.\nERROR: Failed to replace bones.\n",
         0,
         {}},
        {"Mode5BoneCountsDiffer",
         {Config("MODE=5\nMDXSOURCE=body.mdx\nREFERENCEMDX=ref.mdx\nMDX=out.mdx\n"),
          {"body.mdx", ExpectedMdx()},
          {"ref.mdx", ReferenceMdx({"root", "arm"})}},
         {},
         kBanner + kLoadMdx + kLoadMdx +
             "ERROR: Number of bones not same.\nERROR: Failed to replace bones.\n",
         0,
         {}},
        {"Mode5MissingReference",
         {Config("MODE=5\nMDXSOURCE=body.mdx\nREFERENCEMDX=absent.mdx\nMDX=out.mdx\n"),
          {"body.mdx", ExpectedMdx()}},
         {},
         kBanner + kLoadMdx + NotOpened("MDX", "absent.mdx") +
             "ERROR:Failed to load Reference MDX.\n",
         0,
         {}},

        // MODE 6: the MDM's lengths times RESCALEFACTOR percent; REPORT has no effect.
        {"Mode6",
         {Config("MODE=6\nMDMSOURCE=body.mdm\nRESCALEFACTOR=200\nMDM=out.mdm\nREPORT=1\n"),
          {"body.mdm", ExpectedMdm()}},
         {},
         kBanner + kLoadMdm + "1\n0:0:2\n" + Saved("out.mdm") + kAllDone,
         1,
         {{"out.mdm", ExpectedMdm(2.0f)}}},
        {"Mode6SaveIntoMissingDirectory",
         {Config("MODE=6\nMDMSOURCE=body.mdm\nRESCALEFACTOR=200\nMDM=nodir/out.mdm\n"),
          {"body.mdm", ExpectedMdm()}},
         {},
         kBanner + kLoadMdm + "1\n0:0:2\n" + NotCreated("nodir/out.mdm") + kSaveFailed,
         0,
         {}},
        {"Mode6MissingSource",
         {Config("MODE=6\nMDMSOURCE=absent.mdm\nRESCALEFACTOR=200\nMDM=out.mdm\n")},
         {},
         kBanner + NotOpened("MDM", "absent.mdm") + "ERROR:Failed to load MDM.\n",
         0,
         {}},

        // Output names as long as a file name may be (255 bytes): the save's
        // temporary file beside them has a short name of its own, and none stays.
        {"Mode1LongOutputName",
         {Config("MODE=1\nMDS=model.mds\nMDM=" + longMdm + "\n"), Model()},
         {},
         kBanner + kLoadMds + kBuildMdm + Saved(longMdm) + kAllDone,
         1,
         {{longMdm, ExpectedMdm()}}},
        {"Mode2LongOutputName",
         {Config("MODE=2\nMDS=model.mds\nMDX=" + longMdx + "\n"), Model()},
         {},
         kBanner + kLoadMds + kBuildMdx + Saved(longMdx) + kAllDone,
         1,
         {{longMdx, ExpectedMdx()}}},
        {"Mode3LongOutputNames",
         {Config("MODE=3\nMDS=model.mds\nMDM=" + longMdm + "\nMDX=" + longMdx + "\n"), Model()},
         {},
         kBanner + kLoadMds + kBuildMdm + Saved(longMdm) + kLoadMds + kBuildMdx + Saved(longMdx) +
             kAllDone,
         1,
         {{longMdm, ExpectedMdm()}, {longMdx, ExpectedMdx()}}},
        // The older file of that name is replaced.
        {"Mode6LongOutputNameOverOlderFile",
         {Config("MODE=6\nMDMSOURCE=body.mdm\nRESCALEFACTOR=200\nMDM=" + longMdm + "\n"),
          {"body.mdm", ExpectedMdm()},
          {longMdm, Text("an older output\n")}},
         {},
         kBanner + kLoadMdm + "1\n0:0:2\n" + Saved(longMdm) + kAllDone,
         1,
         {{longMdm, ExpectedMdm(2.0f)}}},

        // MODE 7: the MDX's lengths times RESCALEFACTOR percent, saved with its eofOffset.
        {"Mode7InPlace",
         {Config("MODE=7\nMDXSOURCE=anim.mdx\nRESCALEFACTOR=50\nMDX=anim.mdx\n"),
          {"anim.mdx", ExpectedMdx()}},
         {},
         kBanner + kLoadMdx + Saved("anim.mdx") + kAllDone,
         1,
         {{"anim.mdx", ExpectedMdx(0.5f)}}},
        {"Mode7SourceLongerThanImage",
         {Config("MODE=7\nMDXSOURCE=anim.mdx\nRESCALEFACTOR=50\nMDX=out.mdx\n"),
          {"anim.mdx",
           [] {
               Bytes longer = ExpectedMdx();
               longer.insert(longer.end(), 100, 0x5A);
               return longer;
           }()}},
         {},
         kBanner + kLoadMdx + Saved("out.mdx") + kAllDone,
         1,
         {{"out.mdx", ExpectedMdx(0.5f)}}},
        {"Mode7SaveIntoMissingDirectory",
         {Config("MODE=7\nMDXSOURCE=anim.mdx\nRESCALEFACTOR=50\nMDX=nodir/out.mdx\n"),
          {"anim.mdx", ExpectedMdx()}},
         {},
         kBanner + kLoadMdx + NotCreated("nodir/out.mdx") + kEditSaveFailed,
         0,
         {}},
        {"Mode7MissingSource",
         {Config("MODE=7\nMDXSOURCE=absent.mdx\nRESCALEFACTOR=50\nMDX=out.mdx\n")},
         {},
         kBanner + NotOpened("MDX", "absent.mdx") + "ERROR:Failed to load MDX.\n",
         0,
         {}},
    };
    return cases;
}

// ---------------------------------------------------------------------------
// Slips in rigsplit.cfg that would lose a model or quietly do other than
// asked, each refused as a configuration error before any file is read or
// written; and the settings beside them that are no slip and run as before.

std::string ConfigRefusal(const std::string& line) {
    return kBanner + "Parsing config error" + line + "\n" + kConfigFailed;
}

std::string SameFile(const std::string& output, const std::string& outputPath,
                     const std::string& other, const std::string& otherPath) {
    return ConfigRefusal(":" + output + "(" + outputPath + ") names the same file as " + other +
                         "(" + otherPath + ").");
}

std::string TooLong(int line, const std::string& key, size_t length, size_t limit) {
    return ConfigRefusal(" at line " + std::to_string(line) + ":Too long " + key + " value(" +
                         std::to_string(length) + " characters, at most " + std::to_string(limit) +
                         ").");
}

std::string NoScale(int line, const std::string& value) {
    return ConfigRefusal(" at line " + std::to_string(line) + ":Invalid RESCALEFACTOR value(" +
                         value + "), a whole percentage above 0 such as 150 is expected.");
}

RunCase Refused(const std::string& name, const std::vector<NamedFile>& inputs,
                const std::string& output, const std::vector<Link>& links = {}) {
    return {name, inputs, {}, output, 0, {}, links};
}

std::vector<RunCase> SameFileCases() {
    const std::string fullMode1 = kBanner + kLoadMds + kBuildMdm + Saved("out.mdm") + kAllDone;
    const std::string fullMode2 = kBanner + kLoadMds + kBuildMdx + Saved("out.mdx") + kAllDone;
    const NamedFile subDir = {"sub/notes.txt", Text("keeps sub/ in place\n")};
    return {
        // An output over the MDS, spelt in every way that leads to it.
        Refused("Mode1MdmIsMds", {Config("MODE=1\nMDS=model.mds\nMDM=model.mds\n"), Model()},
                SameFile("MDM", "model.mds", "MDS", "model.mds")),
        Refused("Mode2MdxIsMds", {Config("MODE=2\nMDS=model.mds\nMDX=model.mds\n"), Model()},
                SameFile("MDX", "model.mds", "MDS", "model.mds")),
        Refused("Mode3MdmIsMds",
                {Config("MODE=3\nMDS=model.mds\nMDM=model.mds\nMDX=out.mdx\n"), Model()},
                SameFile("MDM", "model.mds", "MDS", "model.mds")),
        Refused("Mode3MdxIsMds",
                {Config("MODE=3\nMDS=model.mds\nMDM=out.mdm\nMDX=model.mds\n"), Model()},
                SameFile("MDX", "model.mds", "MDS", "model.mds")),
        Refused("Mode1MdmIsMdsWithDot",
                {Config("MODE=1\nMDS=model.mds\nMDM=./model.mds\n"), Model()},
                SameFile("MDM", "./model.mds", "MDS", "model.mds")),
        Refused("Mode2MdxIsMdsThroughParent",
                {Config("MODE=2\nMDS=model.mds\nMDX=sub/../model.mds\n"), Model(), subDir},
                SameFile("MDX", "sub/../model.mds", "MDS", "model.mds")),
        Refused("Mode2MdsIsMdxThroughParent",
                {Config("MODE=2\nMDS=sub/../model.mds\nMDX=.//model.mds\n"), Model(), subDir},
                SameFile("MDX", ".//model.mds", "MDS", "sub/../model.mds")),
        Refused(
            "Mode1MdmIsHardLinkOfMds", {Config("MODE=1\nMDS=model.mds\nMDM=copy.mds\n"), Model()},
            SameFile("MDM", "copy.mds", "MDS", "model.mds"), {{false, "copy.mds", "model.mds"}}),
        Refused("Mode3MdxIsSymbolicLinkToMds",
                {Config("MODE=3\nMDS=model.mds\nMDM=out.mdm\nMDX=link.mds\n"), Model()},
                SameFile("MDX", "link.mds", "MDS", "model.mds"), {{true, "link.mds", "model.mds"}}),
        Refused("Mode1MdsIsSymbolicLinkToMdm",
                {Config("MODE=1\nMDS=link.mds\nMDM=model.mds\n"), Model()},
                SameFile("MDM", "model.mds", "MDS", "link.mds"), {{true, "link.mds", "model.mds"}}),
        // An MDS that does not exist, named as the output too: the same path.
        Refused("Mode1MissingMdsIsMdm", {Config("MODE=1\nMDS=absent.mds\nMDM=absent.mds\n")},
                SameFile("MDM", "absent.mds", "MDS", "absent.mds")),

        // MODE 3's two outputs, existing or not yet.
        Refused("Mode3MdxIsMdm",
                {Config("MODE=3\nMDS=model.mds\nMDM=out.mdm\nMDX=out.mdm\n"), Model()},
                SameFile("MDX", "out.mdm", "MDM", "out.mdm")),
        Refused("Mode3MdxIsMdmWithDot",
                {Config("MODE=3\nMDS=model.mds\nMDM=out.mdm\nMDX=./out.mdm\n"), Model()},
                SameFile("MDX", "./out.mdm", "MDM", "out.mdm")),
        Refused("Mode3MdxIsMdmThroughParent",
                {Config("MODE=3\nMDS=model.mds\nMDM=sub/out.m\nMDX=sub/../sub/out.m\n"), Model(),
                 subDir},
                SameFile("MDX", "sub/../sub/out.m", "MDM", "sub/out.m")),
        Refused("Mode3MdxIsExistingMdm",
                {Config("MODE=3\nMDS=model.mds\nMDM=out.mdm\nMDX=./out.mdm\n"),
                 Model(),
                 {"out.mdm", Text("an older output\n")}},
                SameFile("MDX", "./out.mdm", "MDM", "out.mdm")),
        // A link that leads to the MDM not written yet, and a directory reached
        // through a link of its own: the paths they lead to are the same.
        Refused("Mode3MdxIsLinkToMdmNotYetWritten",
                {Config("MODE=3\nMDS=model.mds\nMDM=out.mdm\nMDX=later.mdx\n"), Model()},
                SameFile("MDX", "later.mdx", "MDM", "out.mdm"), {{true, "later.mdx", "out.mdm"}}),
        Refused(
            "Mode3OutputsThroughLinkedDirectory",
            {Config("MODE=3\nMDS=model.mds\nMDM=alias/out.m\nMDX=sub/out.m\n"), Model(), subDir},
            SameFile("MDX", "sub/out.m", "MDM", "alias/out.m"), {{true, "alias", "sub"}}),

        // Keys the MODE does not write, and the edit modes, which read their
        // source and reference whole before they write over them.
        {"Mode1IgnoresMdxOverMds",
         {Config("MODE=1\nMDS=model.mds\nMDM=out.mdm\nMDX=model.mds\n"), Model()},
         {},
         fullMode1,
         1,
         {{"out.mdm", ExpectedMdm()}}},
        {"Mode2IgnoresMdmOverMds",
         {Config("MODE=2\nMDS=model.mds\nMDX=out.mdx\nMDM=model.mds\n"), Model()},
         {},
         fullMode2,
         1,
         {{"out.mdx", ExpectedMdx()}}},
        {"Mode3OutputsApartInOneDirectory",
         {Config("MODE=3\nMDS=sub/model.mds\nMDM=sub/model.mdm\nMDX=sub/model.mdx\n"),
          Model("sub/model.mds")},
         {},
         kBanner + kLoadMds + kBuildMdm + Saved("sub/model.mdm") + kLoadMds + kBuildMdx +
             Saved("sub/model.mdx") + kAllDone,
         1,
         {{"sub/model.mdm", ExpectedMdm()}, {"sub/model.mdx", ExpectedMdx()}}},
        {"Mode4OverItsReference",
         {Config("MODE=4\nMDMSOURCE=body.mdm\nREFERENCEMDM=ref.mdm\nMDM=./ref.mdm\n"),
          {"body.mdm", ExpectedMdm()},
          {"ref.mdm", ReferenceMdm()}},
         {},
         kBanner + kLoadMdm + kLoadMdm + kReplaced + Saved("./ref.mdm") + kAllDone,
         1,
         {{"ref.mdm", MdmWithTagsOf(ReferenceMdm())}}},
        {"Mode5InPlace",
         {Config("MODE=5\nMDXSOURCE=body.mdx\nREFERENCEMDX=ref.mdx\nMDX=body.mdx\n"),
          {"body.mdx", ExpectedMdx()},
          {"ref.mdx", ReferenceMdx({"hand", "root", "arm"})}},
         {},
         kBanner + kLoadMdx + kLoadMdx + "hand\nroot\narm\n" + Saved("body.mdx") + kAllDone,
         1,
         {{"body.mdx", MdxWithReferenceParams()}}},
        {"Mode6InPlace",
         {Config("MODE=6\nMDMSOURCE=body.mdm\nRESCALEFACTOR=200\nMDM=sub/../body.mdm\n"),
          {"body.mdm", ExpectedMdm()},
          subDir},
         {},
         kBanner + kLoadMdm + "1\n0:0:2\n" + Saved("sub/../body.mdm") + kAllDone,
         1,
         {{"body.mdm", ExpectedMdm(2.0f)}}},
    };
}

std::vector<RunCase> LengthCases() {
    const std::string mds255 = std::string(251, 's') + ".mds";
    const std::string mdm255 = std::string(251, 'm') + ".mdm";
    const std::string mdx255 = std::string(251, 'x') + ".mdx";
    const std::string source63 = std::string(59, 'b') + ".mdm";
    const std::string mdx63 = std::string(59, 'a') + ".mdx";
    const std::string full6 = kLoadMdm + "1\n0:0:2\n" + Saved("out.mdm") + kAllDone;
    const std::string fullMode1 = kBanner + kLoadMds + kBuildMdm + Saved("out.mdm") + kAllDone;
    const NamedFile body = {"body.mdm", ExpectedMdm()};
    const NamedFile anim = {"anim.mdx", ExpectedMdx()};
    return {
        // At the limit, and one over it: the cut name would lead to another file.
        {"Mode1MdsAtItsLimit",
         {Config("MODE=1\nMDS=" + mds255 + "\nMDM=out.mdm\n"), Model(mds255)},
         {},
         fullMode1,
         1,
         {{"out.mdm", ExpectedMdm()}}},
        Refused("Mode1MdsOneOverItsLimit",
                {Config("MODE=1\nMDS=" + mds255 + "x\nMDM=out.mdm\n"), Model(mds255)},
                TooLong(2, "MDS", 256, 255)),
        Refused("Mode1MdmOneOverItsLimit",
                {Config("MODE=1\nMDS=model.mds\nMDM=" + mdm255 + "m\n"), Model()},
                TooLong(3, "MDM", 256, 255)),
        Refused("Mode2MdxOneOverItsLimit",
                {Config("MODE=2\nMDS=model.mds\nMDX=" + mdx255 + "x\n"), Model()},
                TooLong(3, "MDX", 256, 255)),
        Refused("Mode3MdxFarOverItsLimit",
                {Config("MODE=3\nMDS=model.mds\nMDM=out.mdm\nMDX=" + std::string(600, 'x') + "\n"),
                 Model()},
                TooLong(4, "MDX", 600, 255)),
        {"Mode6SourceAtItsLimit",
         {Config("MODE=6\nMDMSOURCE=" + source63 + "\nRESCALEFACTOR=200\nMDM=out.mdm\n"),
          {source63, ExpectedMdm()}},
         {},
         kBanner + full6,
         1,
         {{"out.mdm", ExpectedMdm(2.0f)}}},
        Refused("Mode6SourceOneOverItsLimit",
                {Config("MODE=6\nMDMSOURCE=" + source63 + "x\nRESCALEFACTOR=200\nMDM=out.mdm\n"),
                 {source63, ExpectedMdm()}},
                TooLong(2, "MDMSOURCE", 64, 63)),
        Refused(
            "Mode6MdmOneOverItsLimit",
            {Config("MODE=6\nMDMSOURCE=body.mdm\nRESCALEFACTOR=200\nMDM=" + mdm255 + "m\n"), body},
            TooLong(4, "MDM", 256, 255)),
        Refused(
            "Mode4ReferenceOneOverItsLimit",
            {Config("MODE=4\nMDMSOURCE=body.mdm\nREFERENCEMDM=" + source63 + "x\nMDM=out.mdm\n"),
             body,
             {source63, ReferenceMdm()}},
            TooLong(3, "REFERENCEMDM", 64, 63)),
        Refused("Mode5SourceOneOverItsLimit",
                {Config("MODE=5\nMDXSOURCE=" + mdx63 + "x\nREFERENCEMDX=ref.mdx\nMDX=out.mdx\n"),
                 {mdx63, ExpectedMdx()}},
                TooLong(2, "MDXSOURCE", 64, 63)),
        Refused("Mode5ReferenceOneOverItsLimit",
                {Config("MODE=5\nMDXSOURCE=anim.mdx\nREFERENCEMDX=" + mdx63 + "x\nMDX=out.mdx\n"),
                 anim,
                 {mdx63, ReferenceMdx({"hand", "root", "arm"})}},
                TooLong(3, "REFERENCEMDX", 64, 63)),
        Refused("Mode7SourceOneOverItsLimit",
                {Config("MODE=7\nRESCALEFACTOR=50\nMDX=out.mdx\nMDXSOURCE=" + mdx63 + "x\n"),
                 {mdx63, ExpectedMdx()}},
                TooLong(4, "MDXSOURCE", 64, 63)),
        // Of several, the first in key order, at the line that set it.
        Refused(
            "Mode3FirstLongKeyInKeyOrder",
            {Config("MODE=3\nMDX=" + mdx255 + "x\nMDS=model.mds\nMDM=" + mdm255 + "mm\n"), Model()},
            TooLong(4, "MDM", 257, 255)),
        // A key the MODE needs and the file leaves out comes first.
        Refused("MissingKeyBeforeLongValue",
                {Config("MODE=1\nMDS=" + mds255 + "x\n"), Model(mds255)},
                kBanner + "Parsing config error:Missing key(MDM).\n" + kConfigFailed),
        // The value of the last line that sets a key is the one read.
        {"LongValueReplacedOnLaterLine",
         {Config("MODE=1\nMDS=model.mds\nMDM=" + mdm255 + "m\nMDM=out.mdm\n"), Model()},
         {},
         fullMode1,
         1,
         {{"out.mdm", ExpectedMdm()}}},
        // Keys that MODE 1 does not read may be longer than their fields.
        {"Mode1AcceptsLongKeysItDoesNotRead",
         {Config("MODE=1\nMDS=model.mds\nMDM=out.mdm\nMDMNAME=" + std::string(100, 'n') +
                 "\nMDXNAME=" + std::string(64, 'n') + "\nMDMSOURCE=" + std::string(70, 'a') +
                 "\nREFERENCEMDX=" + std::string(64, 'r') + "\nMDX=" + std::string(300, 'x') +
                 "\n"),
          Model()},
         {},
         fullMode1,
         1,
         {{"out.mdm", ExpectedMdm()}}},
    };
}

std::vector<RunCase> RescaleCases() {
    const std::string head6 = "MODE=6\nMDMSOURCE=body.mdm\nRESCALEFACTOR=";
    const std::string tail6 = "\nMDM=out.mdm\n";
    const std::string head7 = "MODE=7\nMDXSOURCE=anim.mdx\nMDX=out.mdx\nRESCALEFACTOR=";
    const NamedFile body = {"body.mdm", ExpectedMdm()};
    const NamedFile anim = {"anim.mdx", ExpectedMdx()};
    auto refused6 = [&](const std::string& name, const std::string& value) {
        return Refused(name, {Config(head6 + value + tail6), body}, NoScale(3, value));
    };
    auto refused7 = [&](const std::string& name, const std::string& value) {
        return Refused(name, {Config(head7 + value + "\n"), anim}, NoScale(4, value));
    };
    auto doubled = [&](const std::string& name, const std::string& value) {
        return RunCase{name, {Config(head6 + value + tail6), body},
                       {},   kBanner + kLoadMdm + "1\n0:0:2\n" + Saved("out.mdm") + kAllDone,
                       1,    {{"out.mdm", ExpectedMdm(2.0f)}}};
    };
    auto halved = [&](const std::string& name, const std::string& value) {
        return RunCase{name, {Config(head7 + value + "\n"), anim},
                       {},   kBanner + kLoadMdx + Saved("out.mdx") + kAllDone,
                       1,    {{"out.mdx", ExpectedMdx(0.5f)}}};
    };
    return {
        refused6("Mode6FactorWithDecimalPoint", "1.5"),
        refused6("Mode6FactorWithDecimalComma", "1,5"),
        refused6("Mode6PercentWithDecimals", "200.0"),
        refused6("Mode6NegativeFactor", "-5"),
        refused6("Mode6EmptyFactor", ""),
        refused6("Mode6ZeroFactor", "0"),
        refused6("Mode6ZerosFactor", "000 // none"),
        refused6("Mode6WordFactor", "twice"),
        refused6("Mode6FactorAfterBlank", " 200"),
        refused6("Mode6FactorWrappingToZero", "4294967296"),
        refused6("Mode6FactorWrappingBelowZero", "3000000000"),
        refused7("Mode7FactorWithDecimalPoint", "0.5"),
        refused7("Mode7FactorWithDecimalComma", "0,5"),
        refused7("Mode7NegativeFactor", "-50"),
        refused7("Mode7EmptyFactor", ""),
        refused7("Mode7ZeroFactor", "0"),
        doubled("Mode6Factor", "200"),
        doubled("Mode6FactorWithPercentSign", "200%"),
        doubled("Mode6FactorWithComment", "200 // twice the size"),
        doubled("Mode6FactorWithLeadingZero", "0200"),
        halved("Mode7FactorWithPercentSign", "50%"),
        halved("Mode7FactorWithComment", "50 // half again"),
        // The last line that sets the key counts.
        doubled("Mode6DecimalFactorReplacedOnLaterLine", "1.5\nRESCALEFACTOR=200"),
        // The other modes do not read the key.
        {"Mode1IgnoresDecimalFactor",
         {Config("MODE=1\nMDS=model.mds\nMDM=out.mdm\nRESCALEFACTOR=1.5\n"), Model()},
         {},
         kBanner + kLoadMds + kBuildMdm + Saved("out.mdm") + kAllDone,
         1,
         {{"out.mdm", ExpectedMdm()}}},
        {"Mode5IgnoresZeroFactor",
         {Config("MODE=5\nMDXSOURCE=anim.mdx\nREFERENCEMDX=ref.mdx\nMDX=out.mdx\n"
                 "RESCALEFACTOR=0\n"),
          anim,
          {"ref.mdx", ReferenceMdx({"hand", "root", "arm"})}},
         {},
         kBanner + kLoadMdx + kLoadMdx + "hand\nroot\narm\n" + Saved("out.mdx") + kAllDone,
         1,
         {{"out.mdx", MdxWithReferenceParams()}}},
    };
}

std::vector<RunCase> ByteOrderMarkCases() {
    const std::string fullMode2 = kBanner + kLoadMds + kBuildMdx + Saved("out.mdx") + kAllDone;
    const std::string mark = "\xEF\xBB\xBF";
    auto mode2 = [&](const std::string& name, const std::string& config) {
        return RunCase{name, {Config(config), Model()},   {}, fullMode2,
                       1,    {{"out.mdx", ExpectedMdx()}}};
    };
    auto noSuchKey = [&](const std::string& name, const std::string& config, int line,
                         const std::string& key) {
        return Refused(
            name, {Config(config), Model()},
            ConfigRefusal(" at line " + std::to_string(line) + ":No such key(" + key + ")."));
    };
    return {
        mode2("ByteOrderMarkSkipped", mark + "MODE=2\nMDS=model.mds\nMDX=out.mdx\n"),
        mode2("ByteOrderMarkWithCrLfLines", mark + "MODE=2\r\nMDS=model.mds\r\nMDX=out.mdx\r\n"),
        mode2("ByteOrderMarkBeforeComment",
              mark + "// split\nMODE=2\nMDS=model.mds\nMDX=out.mdx\n"),
        // Skipped once, at the start of the file only.
        noSuchKey("SecondByteOrderMark", mark + mark + "MODE=2\nMDS=model.mds\nMDX=out.mdx\n", 1,
                  mark + "MODE"),
        noSuchKey("ByteOrderMarkOnSecondLine", "MODE=2\n" + mark + "MDS=model.mds\nMDX=out.mdx\n",
                  2, mark + "MDS"),
        noSuchKey("PartOfByteOrderMark", "\xEF\xBBMODE=2\nMDS=model.mds\nMDX=out.mdx\n", 1,
                  "\xEF\xBBMODE"),
    };
}

// What --help, -h and /? print: the examples are where the packages put
// them, beside the program in the Windows zip.
std::string Usage() {
    const std::string examples =
        fixture::ToolIsWindowsBuild()
            ? "  the examples folder beside rigsplit.exe\n"
            : "  /usr/share/doc/rigsplit/examples when installed from the .deb,\n"
              "  share/doc/rigsplit/examples beside bin/ when unpacked from the .tar.gz\n";
    return "Usage: rigsplit [--help | --version]\n"
           "\n"
           "Converts and edits skeletal model files: splits an MDS into an MDM (mesh and\n"
           "tags) and an MDX (animation and bones), replaces the tags of an MDM, copies\n"
           "bone parameters between MDX files and rescales an MDM or an MDX.\n"
           "\n"
           "Everything a run does is set by the file rigsplit.cfg in the current\n"
           "directory: MODE (1 to 7) selects the operation, further keys give the paths\n"
           "and numbers. Other arguments are ignored.\n"
           "\n"
           "Examples, a rigsplit.cfg for every MODE, are in\n" +
           examples +
           "\n"
           "Exit status: 1 after a complete run, 0 after a failed one.\n";
}

// The answers end the run as a complete one, without reading rigsplit.cfg:
// the MODE 3 setup beside them writes nothing.
std::vector<RunCase> ArgumentCases() {
    const std::vector<NamedFile> mode3 = {
        Config("MODE=3\nMDS=model.mds\nMDM=out.mdm\nMDX=out.mdx\n"), Model()};
    const std::string version = std::string("rigsplit ") + RIGSPLIT_VERSION + "\n";
    auto answered = [&](const std::string& name, const std::vector<std::string>& args,
                        const std::string& output) {
        return RunCase{name, mode3, args, output, 1, {}};
    };
    return {
        answered("Help", {"--help"}, Usage()),
        answered("ShortHelp", {"-h"}, Usage()),
        answered("SlashQuestionMark", {"/?"}, Usage()),
        answered("Version", {"--version"}, version),
        answered("HelpAfterOtherArguments", {"MODE=1", "-x", "-h"}, Usage()),
        answered("FirstAnswerCounts", {"--version", "--help"}, version),
        // A broken configuration is not read either.
        {"HelpBesideBrokenConfig", {Config("MODE=9\n")}, {"--help"}, Usage(), 1, {}},
        {"VersionWithoutConfig", {}, {"--version"}, version, 1, {}},
    };
}

using WholeRunTest = WithScratchDir<testing::TestWithParam<RunCase>>;

bool MakeLink(const std::string& dir, const Link& link) {
    std::error_code error;
    const std::filesystem::path at = std::filesystem::path(dir) / link.name;
    if (link.symbolic) {
        std::filesystem::create_symlink(link.target, at, error);
    } else {
        std::filesystem::create_hard_link(std::filesystem::path(dir) / link.target, at, error);
    }
    return !error;
}

TEST_P(WholeRunTest, PrintsWritesAndExits) {
    const RunCase& run = GetParam();
    WriteInputs(dir, run.inputs);
    if (HasFatalFailure()) return;
    // A hard link to an input file is listed as a file of its own, with its
    // bytes (the listing passes over symbolic links).
    std::vector<NamedFile> present = run.inputs;
    for (const Link& link : run.links) {
        ASSERT_TRUE(MakeLink(dir, link)) << link.name;
        std::error_code error;
        if (link.symbolic && fixture::ToolIsWindowsBuild() &&
            !std::filesystem::exists(std::filesystem::path(dir) / link.name, error)) {
            // Wine leads a Windows program through a link to a file or a
            // directory, but shows one that leads nowhere yet as a file of its own.
            GTEST_SKIP() << "a symbolic link that leads nowhere is no link to a Windows build";
        }
        for (const NamedFile& file : run.inputs) {
            if (!link.symbolic && file.first == link.target) {
                present.push_back({link.name, file.second});
            }
        }
    }
    fixture::RunResult result = fixture::RunTool(dir, run.args);
    ASSERT_TRUE(result.started);
    ASSERT_TRUE(result.exited) << "ended by signal " << result.signal;
    EXPECT_EQ(result.output, run.expectedOutput);
    EXPECT_EQ(result.exitStatus, run.expectedStatus);
    CheckFiles(dir, present, run.outputs);
}

// The in-memory entry runs the same configuration on the same files held in
// memory and gives the same log, status and saved files, and reports each
// error and warning line of the log as data. Runs the file system decides
// (an output that cannot be created, an input that cannot be read) and runs
// the configuration file stops have no counterpart in memory.
std::vector<RunCase> InMemoryCases() {
    std::vector<RunCase> cases;
    for (const RunCase& run : RunCases()) {
        bool fileSystemOnly = false;
        for (const char* outcome :
             {"Error found in config file", "Failed to create file", "Failed to read file",
              "Failed to save file", "Failed to Save File"}) {
            fileSystemOnly |= run.expectedOutput.find(outcome) != std::string::npos;
        }
        if (!fileSystemOnly) cases.push_back(run);
    }
    return cases;
}

using InMemoryRunTest = WholeRunTest;

TEST_P(InMemoryRunTest, GivesTheConsoleRun) {
    const RunCase& run = GetParam();
    WriteInputs(dir, run.inputs);
    if (HasFatalFailure()) return;
    RunConfig config = {};
    ASSERT_EQ(ParseConfigFile((dir + "/rigsplit.cfg").c_str(), &config, Silent()), 1);
    std::vector<ModelFile> inputs;
    for (const NamedFile& input : run.inputs) {
        if (input.first != "rigsplit.cfg") inputs.push_back({input.first, input.second});
    }
    ConfiguredRun memory = RunConfigured(config, inputs);
    EXPECT_EQ(memory.reported.log, run.expectedOutput);
    EXPECT_EQ(memory.status, run.expectedStatus);
    for (const NamedFile& output : run.outputs) {
        auto saved = std::find_if(memory.outputs.begin(), memory.outputs.end(),
                                  [&](const ModelFile& file) { return file.path == output.first; });
        ASSERT_NE(saved, memory.outputs.end()) << output.first;
        EXPECT_EQ(saved->bytes, output.second) << output.first;
    }
    // Every error and warning line of the log, in order, and nothing else.
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = memory.reported.log.find('\n', start)) != std::string::npos;
         start = end + 1) {
        std::string line = memory.reported.log.substr(start, end - start);
        for (const char* prefix : {"ERROR:", "WARNING:", "Oops, "}) {
            size_t at = line.find(prefix);
            if (at != std::string::npos) {
                lines.push_back(line.substr(at));
                break;
            }
        }
    }
    std::vector<std::string> reported;
    for (const Reported& message : memory.reported.messages) {
        reported.push_back(message.line);
        EXPECT_EQ(message.kind == Message::Error, message.line.rfind("ERROR:", 0) == 0);
        if (message.finding.kind != FaultKind::None) {
            EXPECT_NE(message.line.find(message.finding.sentence), std::string::npos);
            // A warning line may also carry a fault an edit keeps.
            if (message.kind == Message::Error) {
                EXPECT_EQ(DescribeFault(message.finding.kind).severity, Severity::Error);
            }
        }
    }
    EXPECT_EQ(reported, lines);
}

INSTANTIATE_TEST_SUITE_P(Runs, WholeRunTest, testing::ValuesIn(RunCases()), CaseName<RunCase>);
INSTANTIATE_TEST_SUITE_P(SameFile, WholeRunTest, testing::ValuesIn(SameFileCases()),
                         CaseName<RunCase>);
INSTANTIATE_TEST_SUITE_P(Lengths, WholeRunTest, testing::ValuesIn(LengthCases()),
                         CaseName<RunCase>);
INSTANTIATE_TEST_SUITE_P(Rescale, WholeRunTest, testing::ValuesIn(RescaleCases()),
                         CaseName<RunCase>);
INSTANTIATE_TEST_SUITE_P(ByteOrderMark, WholeRunTest, testing::ValuesIn(ByteOrderMarkCases()),
                         CaseName<RunCase>);
INSTANTIATE_TEST_SUITE_P(Arguments, WholeRunTest, testing::ValuesIn(ArgumentCases()),
                         CaseName<RunCase>);
INSTANTIATE_TEST_SUITE_P(Runs, InMemoryRunTest, testing::ValuesIn(InMemoryCases()),
                         CaseName<RunCase>);

// The work buffers are reserved at start, but a run touches only the bytes it
// uses: converting a small model stays far below the 20,000,000 bytes of the
// MDS and MDX buffers alone.
#if defined(__SANITIZE_ADDRESS__)
#define RIGSPLIT_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RIGSPLIT_ADDRESS_SANITIZER 1
#endif
#endif

using RunMemoryTest = WithScratchDir<testing::Test>;

TEST_F(RunMemoryTest, SmallConversionTouchesLittleMemory) {
#ifdef RIGSPLIT_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer runtime holds memory of its own";
#endif
    if (fixture::ToolCommand().size() != 1) GTEST_SKIP() << "the tool runs under a runner";
    const std::vector<NamedFile> inputs = {
        Config("MODE=3\nMDS=model.mds\nMDM=out.mdm\nMDX=out.mdx\n"), Model()};
    WriteInputs(dir, inputs);
    if (HasFatalFailure()) return;
    // This process may have grown past the limit (other tests ran in it
    // first), and a child it forks counts those pages in its peak: a small
    // process of its own starts the tool and reports the tool's figure.
    std::vector<std::string> command = fixture::ToolCommand();
    command.insert(command.begin(), RIGSPLIT_PEAK_RSS_EXE);
    fixture::RunResult result = fixture::RunCommand(command, dir);
    ASSERT_TRUE(result.exited);
    int status = -1;
    long peakKb = 0;
    ASSERT_EQ(std::sscanf(result.output.c_str(), "%d %ld", &status, &peakKb), 2) << result.output;
    EXPECT_EQ(status, 1);
    EXPECT_GT(peakKb, 0);
    EXPECT_LT(peakKb, 8 * 1024);
}

}  // namespace
}  // namespace rigsplit

namespace rigsplit {
namespace {

// The report spells a NaN the same way on every system, sign included, so
// the Windows build's output matches this one's.
using RunReportTest = WithScratchDir<testing::Test>;

TEST_F(RunReportTest, NanLengthsPrintWithTheirSign) {
    fixture::Bytes mds = SmallMdsImage();
    fixture::SetInt32(mds, MdsHeader::lodScale, static_cast<int32_t>(0xFFC00000u));
    fixture::SetInt32(mds, MdsHeader::lodBias, 0x7FC00000);
    WriteInputs(dir,
                {Config("MODE=1\nMDS=model.mds\nMDM=out.mdm\nREPORT=1\n"), {"model.mds", mds}});
    if (HasFatalFailure()) return;
    fixture::RunResult result = fixture::RunTool(dir);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.output.find("\nLoD Scale\t\t\t\t\t:-nan\nLoD Bias\t\t\t\t\t:nan\n"),
              std::string::npos)
        << result.output;
}

}  // namespace
}  // namespace rigsplit
