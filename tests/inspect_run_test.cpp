// Whole runs of rigsplit-inspect on small model files: what it prints, its
// JSON read back by a real parser, its DOT edges and its exit status. Where
// rigsplit refuses a file, the inspector's verdict must be rigsplit's own
// sentence.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fixtures/model.h"
#include "fixtures/printed.h"
#include "fixtures/run_harness.h"
#include "fixtures/scratch.h"
#include "formats/formats.h"
#include "inspect/inspect.h"

namespace rigsplit::fixture {
namespace {

using nlohmann::json;

Frame OneFrame() { return Frame{}; }

Weight On(int32_t bone) {
    Weight weight;
    weight.boneIndex = bone;
    return weight;
}

Surface SurfaceOn(std::vector<int32_t> weightBones, std::vector<int32_t> references) {
    Surface surface;
    surface.name = "body";
    for (int32_t bone : weightBones) {
        Vertex vertex;
        vertex.weights = {On(bone)};
        surface.vertices.push_back(vertex);
    }
    surface.triangles = {{0, 0, 0}};
    surface.boneReferences = std::move(references);
    return surface;
}

// root <- arm <- hand tag bone: MDX bones root 0 and arm 1, tag 0 on arm.
Mds ArmMds() {
    Mds mds;
    mds.bones = {MakeBone("root", -1, 0, 1.0f), MakeBone("arm", 0, 0, 2.0f),
                 MakeBone("tag_hand", 1, 1, 0.5f)};
    mds.frames = {OneFrame()};
    mds.surfaces = {SurfaceOn({0, 1}, {0, 1})};
    return mds;
}

Mdx ArmMdx() {
    Mdx mdx;
    mdx.bones = {MakeBone("root", -1, 0, 1.0f), MakeBone("arm", 0, 0, 2.0f)};
    mdx.frames = {OneFrame()};
    return mdx;
}

Mdm ArmMdm() {
    Mdm mdm;
    mdm.surfaces = {SurfaceOn({0, 1}, {0, 1})};
    Tag tag;
    tag.name = "tag_hand";
    tag.attachBone = 1;
    tag.boneList = {0, 1};
    mdm.tags = {tag};
    return mdm;
}

const uint8_t mdsIdent[4] = {'M', 'D', 'S', 'W'};

Bytes Cut(const Bytes& image, size_t length) {
    return Bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length));
}

Bytes Corrupted(Bytes image, size_t offset, int32_t value) {
    SetInt32(image, offset, value);
    return image;
}

// A weight on the tag bone between two plain bones: the conversion moves it
// to the next plain bone and warns.
Bytes MovedWeightMds() {
    Mds mds;
    mds.bones = {MakeBone("root", -1, 0), MakeBone("tag_back", 0, 1), MakeBone("arm", 0, 0)};
    mds.frames = {OneFrame()};
    mds.surfaces = {SurfaceOn({1}, {0})};
    return MdsImage(mds);
}

Bytes OtherSkeletonMdx() {  // arm hangs on a bone the MDM's tag list does not name
    Mdx mdx;
    mdx.bones = {MakeBone("root", -1, 0), MakeBone("arm", 2, 0), MakeBone("spine", 0, 0)};
    mdx.frames = {OneFrame()};
    return MdxImage(mdx);
}

Bytes SmallMdx() {
    Mdx mdx;
    mdx.bones = {MakeBone("root", -1, 0)};
    mdx.frames = {OneFrame()};
    return MdxImage(mdx);
}

Bytes LargerMdx() {
    Mdx mdx;
    mdx.bones = {MakeBone("root", -1, 0), MakeBone("arm", 0, 0), MakeBone("spine", 0, 0),
                 MakeBone("leg", 0, 0), MakeBone("foot", 3, 0)};
    mdx.frames = {OneFrame()};
    return MdxImage(mdx);
}

struct InspectCase {
    std::string name;
    std::vector<NamedFile> files;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> lines;  // whole lines the text output holds
    // The rigsplit configuration whose run refuses the one faulty file; its
    // "ERROR:" sentence must be the inspector's verdict. Empty: not run.
    std::string refusingConfig;
};

void PrintTo(const InspectCase& c, std::ostream* out) { *out << c.name; }

const std::string kMds2 = "MODE=2\nMDS=a.mds\nMDX=out.mdx\n";
const std::string kMds1 = "MODE=1\nMDS=a.mds\nMDM=out.mdm\nBASEFRAME=0\n";
const std::string kMdm6 = "MODE=6\nMDMSOURCE=a.mdm\nMDM=out.mdm\nRESCALEFACTOR=100\n";
const std::string kMdx7 = "MODE=7\nMDXSOURCE=a.mdx\nMDX=out.mdx\nRESCALEFACTOR=100\n";
const std::string kMdx5 = "MODE=5\nMDXSOURCE=a.mdx\nREFERENCEMDX=a.mdx\nMDX=out.mdx\n";

std::vector<InspectCase> Cases() {
    Bytes mds = MdsImage(ArmMds());
    Bytes mdm = MdmImage(ArmMdm());
    Bytes mdx = MdxImage(ArmMdx());
    size_t weight0 = MdsSurfaceOffset(ArmMds(), 0) + SurfaceHead::size + MdsVertex::size;
    return {
        {"SoundMds",
         {{"a.mds", mds}},
         {"a.mds"},
         0,
         {"  #0 \"root\" length 1, MDX bone 0", "    #1 \"arm\" length 2, MDX bone 1",
          "      #2 \"tag_hand\" length 0.5, tag bone: becomes tag #0 on MDX bone 1",
          "    weights 2, at most 1 per vertex", "    bone references 2: 0 \"root\", 1 \"arm\"",
          "frames: 1, stride 88 bytes", "verdict: sound"},
         ""},
        {"MdsWeightOutsideSkeleton",
         {{"a.mds", Corrupted(mds, weight0 + VertexWeight::boneIndex, 9)}},
         {"a.mds"},
         1,
         {"    #1 \"arm\" length 2, MDX bone 1",
          "surfaces: not shown, the check did not prove them"},
         kMds1},
        {"MdsVersion",
         {{"a.mds", Corrupted(mds, MdsHeader::version, 5)}},
         {"a.mds"},
         1,
         {"verdict: This MDS version is not supported. [wrongVersion] (rigsplit-inspect --explain "
          "wrongVersion)"},
         kMds2},
        {"MdsWithMovedWeight",
         {{"a.mds", MovedWeightMds()}},
         {"a.mds"},
         0,
         {"verdict: sound",
          "WARNING: Surface #0, vertex 0, weight 0 names tag bone #1 (tag_back), which the "
          "renumbering moves to MDX bone 1 (arm). (1 in all) [movedInMdm] (rigsplit-inspect "
          "--explain movedInMdm)"},
         ""},
        // Cut inside the header: rigsplit's sentence, and only the fields
        // the file holds.
        {"MdsIdentOnly",
         {{"a.mds", Cut(mds, 4)}},
         {"a.mds"},
         1,
         {"== a.mds: MDS ==", "size: 4 bytes on disk",
          "verdict: This MDS is cut inside its header: the file holds 4 bytes, but the header is "
          "120 bytes long. [shortImage] (rigsplit-inspect --explain shortImage)"},
         kMds2},
        {"MdsCutAfterVersion",
         {{"a.mds", Cut(mds, 8)}},
         {"a.mds"},
         1,
         {"== a.mds: MDS version 4 ==", "size: 8 bytes on disk"},
         kMds2},
        {"MdxCutInsideName",
         {{"a.mdx", Cut(mdx, 60)}},
         {"a.mdx"},
         1,
         {"== a.mdx: MDX version 2 ==", "size: 60 bytes on disk",
          "verdict: This MDX is cut inside its header: the file holds 60 bytes, but the header is "
          "96 bytes long. [shortImage] (rigsplit-inspect --explain shortImage)"},
         kMdx7},
        {"MdmCutInsideTagCount",  // holds the surface count, not the tag count
         {{"a.mdm", Cut(mdm, 90)}},
         {"a.mdm"},
         1,
         {"== a.mdm: MDM version 3 ==", "name: \"test.mdm\"", "size: 90 bytes on disk",
          "LOD scale 1, bias 0", "counts: surfaces 1"},
         kMdm6},
        {"SoundMdm",
         {{"a.mdm", mdm}},
         {"a.mdm"},
         0,
         {"  #0 \"tag_hand\" on bone 1, bone list 0 1", "verdict: sound"},
         ""},
        {"MdmNegativeTagCount",
         {{"a.mdm", Corrupted(mdm, MdmHeader::tagCount, -1)}},
         {"a.mdm"},
         1,
         {"tags: not shown, the check did not prove them"},
         kMdm6},
        {"MdmCutShort",
         {{"a.mdm", Corrupted(mdm, MdmHeader::eofOffset, static_cast<int32_t>(mdm.size()) + 1)}},
         {"a.mdm"},
         1,
         {},
         kMdm6},
        // A tag replacement would overwrite the triangle, or leave the bone
        // list behind: the MDM is not surfaces, then tags. (Surface at 100,
        // 284 bytes long; the tag at 384 with its 2-entry list.)
        {"MdmTriangleAmongTags",
         {{"a.mdm", Corrupted(mdm, MdmHeader::size + SurfaceHead::trianglesOffset, 284)}},
         {"a.mdm"},
         1,
         {"verdict: Surface #0 (at offset 100) reaches offset 396, past the MDM's tags (Offset "
          "to Tags 384), which a tag replacement overwrites. [surfaceAfterTags] (rigsplit-inspect "
          "--explain surfaceAfterTags)"},
         ""},
        {"MdmBoneListBeforeTags",
         {{"a.mdm", Corrupted(mdm, 384 + MdmTag::boneListOffset, -100)}},
         {"a.mdm"},
         1,
         {"verdict: Tag #0 (at offset 384) or its bone list (at offset 284) lies outside the "
          "MDM's tag block (offset 384 to 520), which a tag replacement moves as one. "
          "[outsideImage] (rigsplit-inspect --explain outsideImage)"},
         ""},
        {"SoundMdx", {{"a.mdx", mdx}}, {"a.mdx"}, 0, {"    #1 \"arm\" length 2"}, ""},
        {"MdxFramesOutsideImage",
         {{"a.mdx", Corrupted(mdx, MdxHeader::frameCount, 1000)}},
         {"a.mdx"},
         1,
         {},
         kMdx7},
        // An edit of these would write into the header.
        {"MdxFramesInsideHeader",
         {{"a.mdx", Corrupted(mdx, MdxHeader::framesOffset, 4)}},
         {"a.mdx"},
         1,
         {"verdict: The frames (from offset 4) begin inside the MDX's 96-byte header. "
          "[overlap] (rigsplit-inspect --explain overlap)"},
         kMdx7},
        {"MdxBoneInfosInsideHeader",
         {{"a.mdx", Corrupted(mdx, MdxHeader::boneInfosOffset, 0)}},
         {"a.mdx"},
         1,
         {"verdict: The bone infos (from offset 0) begin inside the MDX's 96-byte header. "
          "[overlap] (rigsplit-inspect --explain overlap)"},
         kMdx5},
        // Paired, the MDM's bone indices show with the MDX's names.
        {"PairFits",
         {{"a.mdm", mdm}, {"a.mdx", mdx}},
         {"a.mdm", "a.mdx"},
         0,
         {"== pair: a.mdm with a.mdx ==",
          "no misfit: every bone index of the MDM lies in the MDX's 2 bones, and every tag's "
          "bone list is its attach bone's chain in the MDX",
          "the MDM uses 2 of the MDX's 2 bones", "    bone references 2: 0 \"root\", 1 \"arm\"",
          "  #0 \"tag_hand\" on bone 1 \"arm\", bone list 0 1"},
         ""},
        // An unrelated, larger skeleton fits every index: the count of the
        // bones used tells the user what the fit is worth.
        {"PairWithLargerSkeleton",
         {{"a.mdm", mdm}, {"a.mdx", LargerMdx()}},
         {"a.mdm", "a.mdx"},
         0,
         {"no misfit: every bone index of the MDM lies in the MDX's 5 bones, and every tag's "
          "bone list is its attach bone's chain in the MDX",
          "the MDM uses 2 of the MDX's 5 bones"},
         ""},
        {"PairOutsideSkeleton",
         {{"a.mdm", mdm}, {"a.mdx", SmallMdx()}},
         {"a.mdm", "a.mdx"},
         1,
         {"misfit: Surface #0, vertex 1, weight 0 names bone 1, but the MDX has 1 bones. "
          "[notInMdx] "
          "(rigsplit-inspect --explain notInMdx)",
          "misfit: Surface #0, bone reference 1 names bone 1, but the MDX has 1 bones. [notInMdx]",
          "misfit: Tag #0 (tag_hand) hangs on bone 1, but the MDX has 1 bones. [notInMdx]",
          "misfit: Tag #0 (tag_hand), bone list entry 1 names bone 1, but the MDX has 1 bones. "
          "[notInMdx]",
          "the MDM uses 1 of the MDX's 1 bones"},
         ""},
        {"PairOtherChain",
         {{"a.mdx", OtherSkeletonMdx()}, {"a.mdm", mdm}},
         {"a.mdx", "a.mdm"},
         1,
         {"misfit: Tag #0 (tag_hand) lists the bones 0 1, but in the MDX its attach bone 1 "
          "\"arm\" has the chain 0 \"root\", 2 \"spine\", 1 \"arm\". [chainMismatch] "
          "(rigsplit-inspect --explain chainMismatch)"},
         ""},
        {"PairCheckOff",
         {{"a.mdm", mdm}, {"a.mdx", SmallMdx()}},
         {"--no-pair", "a.mdm", "a.mdx"},
         0,
         {},
         ""},
        {"UnknownKind",
         {{"a.txt", Text("hello, world")}},
         {"a.txt"},
         2,
         {"verdict: The file is not an MDS, MDM or MDX: it does not begin with \"MDSW\", "
          "\"MDMW\" or \"MDXW\". [wrongIdent] (rigsplit-inspect --explain wrongIdent)"},
         ""},
        {"MissingFile", {}, {"none.mds"}, 2, {}, ""},
        {"NoArguments", {}, {}, 2, {}, ""},
    };
}

// The bytes of a UTF-8 text whose characters all lie below 256.
std::string Latin1Of(const std::string& utf8) {
    std::string bytes;
    for (size_t i = 0; i < utf8.size(); ++i) {
        auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte >= 0x80 && i + 1 < utf8.size()) {
            byte = static_cast<unsigned char>((byte & 0x1F) << 6 | (utf8[++i] & 0x3F));
        }
        bytes += static_cast<char>(byte);
    }
    return bytes;
}

bool HasLine(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// A line of text that is start, then the finding's code in brackets, then
// nothing or the one hint of the run.
bool HasCodedLine(const std::string& text, const std::string& start, const std::string& code) {
    std::string line = start + " [" + code + "]";
    return HasLine(text, line) ||
           HasLine(text, line + " (rigsplit-inspect --explain " + code + ")");
}

// The sentence of the first "ERROR:" line of a rigsplit run.
std::string FirstError(const std::string& output) {
    size_t at = output.find("ERROR:");
    if (at == std::string::npos) return "";
    size_t end = output.find('\n', at);
    return output.substr(at + 6, end - at - 6);
}

class InspectRun : public WithScratchDir<testing::TestWithParam<InspectCase>> {};

TEST_P(InspectRun, PrintsAndExits) {
    const InspectCase& c = GetParam();
    WriteInputs(dir, c.files);
    RunResult text = RunInspect(dir, c.args);
    ASSERT_TRUE(text.exited);
    EXPECT_EQ(text.exitStatus, c.status) << text.output;
    for (const std::string& line : c.lines) {
        EXPECT_TRUE(HasLine(text.output, line)) << line << "\n" << text.output;
    }
    if (!c.refusingConfig.empty()) {
        WriteFileText(dir, "rigsplit.cfg", c.refusingConfig);
        std::string sentence = FirstError(RunTool(dir).output);
        ASSERT_FALSE(sentence.empty());
        EXPECT_NE(("\n" + text.output).find("\nverdict: " + sentence + " ["), std::string::npos)
            << text.output;
    }
    if (c.status == 2 && c.files.empty()) return;

    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--json");
    RunResult run = RunInspect(dir, args);
    EXPECT_EQ(run.exitStatus, c.status);
    json document = json::parse(run.output);  // throws on anything but one JSON document
    EXPECT_EQ(document["exitStatus"], c.status);
    ASSERT_EQ(document["files"].size(), c.files.size());
    for (const json& file : document["files"]) {
        bool sound = file["verdict"]["sound"];
        EXPECT_EQ(sound, file["verdict"]["fault"].is_null());
        if (!sound) {
            const json& fault = file["verdict"]["fault"];
            EXPECT_TRUE(HasCodedLine(text.output, "verdict: " + fault["message"].get<std::string>(),
                                     fault["code"]))
                << text.output;
        }
    }
    if (document["pair"].is_object() && document["pair"]["compared"]) {
        const json& pair = document["pair"];
        EXPECT_EQ(pair["fits"], c.status == 0);
        const json& skeleton = document["files"][pair["mdx"].get<size_t>()]["skeleton"];
        EXPECT_EQ(pair["mdxBoneCount"], skeleton.size());
        for (const json& bone : pair["usedBones"]) {
            EXPECT_EQ(bone["name"], skeleton[bone["index"].get<size_t>()]["name"]);
        }
        EXPECT_TRUE(
            HasLine(text.output, "the MDM uses " + std::to_string(pair["usedBones"].size()) +
                                     " of the MDX's " + pair["mdxBoneCount"].dump() + " bones"));
        for (const json& misfit : document["pair"]["misfits"]) {
            EXPECT_TRUE(HasCodedLine(text.output, "misfit: " + misfit["message"].get<std::string>(),
                                     misfit["code"]))
                << text.output;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, InspectRun, testing::ValuesIn(Cases()), CaseName<InspectCase>);

// The pair check reports findings of the one fault model: the kind, the
// record of the MDM and its place in it, and the MDM's bone index.
TEST(PairFindings, NameKindRecordAndPlace) {
    inspect::Options options;
    inspect::Report outside =
        inspect::InspectFiles({{"a.mdm", MdmImage(ArmMdm())}, {"a.mdx", SmallMdx()}}, options);
    struct Expected {
        FaultKind kind;
        Location where;
    };
    // Surface 0: vertex 1's weight 0 and bone reference 1 name bone 1; tag 0
    // hangs on bone 1 and lists it as entry 1. The weight lies after the
    // head, vertex 0 with its one weight and vertex 1's own fields.
    const int64_t weightAt =
        MdmHeader::size + SurfaceHead::size + 2 * MdmVertex::size + VertexWeight::size;
    const Expected expected[] = {
        {FaultKind::NotInMdx, SubItemAt(ModelRecord::Weight, 0, 1, 0, weightAt)},
        {FaultKind::NotInMdx, ItemAt(ModelRecord::BoneReference, 0, 1, -1)},
        {FaultKind::NotInMdx, RecordAt(ModelRecord::Tag, 0, -1)},
        {FaultKind::NotInMdx, ItemAt(ModelRecord::BoneList, 0, 1, -1)},
    };
    ASSERT_EQ(outside.pair.misfits.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const Finding& misfit = outside.pair.misfits[i];
        SCOPED_TRACE(misfit.sentence);
        EXPECT_EQ(misfit.kind, expected[i].kind);
        EXPECT_EQ(misfit.where.record, expected[i].where.record);
        EXPECT_EQ(misfit.where.index, expected[i].where.index);
        EXPECT_EQ(misfit.where.item, expected[i].where.item);
        EXPECT_EQ(misfit.where.subItem, expected[i].where.subItem);
        EXPECT_EQ(misfit.where.offset, expected[i].where.offset);
        EXPECT_EQ(misfit.value, 1);
    }
    inspect::Report chain = inspect::InspectFiles(
        {{"a.mdm", MdmImage(ArmMdm())}, {"a.mdx", OtherSkeletonMdx()}}, options);
    ASSERT_EQ(chain.pair.misfits.size(), 1u);
    EXPECT_EQ(chain.pair.misfits[0].kind, FaultKind::ChainMismatch);
    EXPECT_EQ(chain.pair.misfits[0].where.record, ModelRecord::Tag);
    EXPECT_EQ(chain.pair.misfits[0].where.index, 0);
    EXPECT_EQ(chain.pair.misfits[0].value, 1);
}

using InspectOutput = WithScratchDir<testing::Test>;

// A file cut inside its header: no field past its end shows, in the text or
// in the JSON.
TEST_F(InspectOutput, CutHeaderShowsOnlyWhatTheFileHolds) {
    WriteInputs(dir, {{"a.mdx", Cut(MdxImage(ArmMdx()), 60)}});
    RunResult text = RunInspect(dir, {"a.mdx"});
    EXPECT_EQ(text.output,
              "== a.mdx: MDX version 2 ==\n"
              "size: 60 bytes on disk\n"
              "skeleton: not shown, the check did not prove it\n"
              "verdict: This MDX is cut inside its header: the file holds 60 bytes, but the "
              "header is 96 bytes long. [shortImage] (rigsplit-inspect --explain shortImage)\n");
    RunResult run = RunInspect(dir, {"--json", "a.mdx"});
    json header = json::parse(run.output)["files"][0]["header"];
    EXPECT_EQ(header, json::parse(R"({"version": 2, "counts": {}})")) << header.dump();
}

// The sanitizer runtime holds tens of megabytes of its own, so a memory
// bound says nothing about the tool in such a build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// What cannot be a model file is refused by name before it is read, and a
// file larger than any model file after one byte more than the largest.
TEST_F(InspectOutput, RefusesWhatIsNoModelFile) {
    if (ToolIsWindowsBuild()) GTEST_SKIP() << "devices and FIFOs of a POSIX system";
    ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir + "/models.mds").c_str(), 0700), 0);
    Bytes large(10000001, 0);
    std::copy(mdsIdent, mdsIdent + 4, large.begin());
    ASSERT_TRUE(WriteFileBytes(dir, "large.mds", large));
    large.pop_back();
    ASSERT_TRUE(WriteFileBytes(dir, "largest.mds", large));

    const struct {
        const char* path;
        const char* refusal;
    } cases[] = {
        {"models.mds", "rigsplit-inspect: models.mds: is a directory\n"},
        {"/dev/zero", "rigsplit-inspect: /dev/zero: is a device\n"},
        {"pipe", "rigsplit-inspect: pipe: is a FIFO\n"},
        {"large.mds",
         "rigsplit-inspect: large.mds: larger than 10000000 bytes: not a model file\n"},
    };
    for (const auto& c : cases) {
        RunResult run = RunInspect(dir, {c.path}, true);
        ASSERT_TRUE(run.exited) << c.path;  // a FIFO without a writer would block an open
        EXPECT_EQ(run.exitStatus, 2) << c.path;
        EXPECT_EQ(run.output, c.refusal);
        if (!kSanitized) {
            EXPECT_LT(run.peakResidentKb, 64 * 1024) << c.path;
        }
    }
    // The largest a model file can be is read and judged.
    RunResult run = RunInspect(dir, {"largest.mds"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(HasLine(run.output, "size: 10000000 bytes on disk, Offset to EOF 0")) << run.output;
}

// Each parent-child link is an edge; plain and tag bones are drawn apart.
TEST_F(InspectOutput, DotHoldsEverySkeletonEdge) {
    WriteInputs(dir, {{"a.mds", MdsImage(ArmMds())}, {"a.mdx", MdxImage(ArmMdx())}});
    RunResult run = RunInspect(dir, {"--dot", "a.mds", "a.mdx"});
    EXPECT_EQ(run.exitStatus, 0);
    for (const char* edge : {"f0b0 -> f0b1;", "f0b1 -> f0b2;", "f1b0 -> f1b1;"}) {
        EXPECT_NE(run.output.find(edge), std::string::npos) << edge << "\n" << run.output;
    }
    EXPECT_NE(run.output.find("f0b2 [label=\"#2 tag_hand\\ntag #0\", shape=ellipse, style=dashed]"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("f0b1 [label=\"#1 arm\\nMDX 1\", shape=box"), std::string::npos);
    EXPECT_EQ(run.output.find("f1b2"), std::string::npos);
}

struct DotCase {
    std::string name;
    std::vector<NamedFile> files;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> present;  // texts the output holds
    std::vector<std::string> absent;   // texts it does not hold
};

void PrintTo(const DotCase& c, std::ostream* out) { *out << c.name; }

std::vector<DotCase> DotCases() {
    Mdm untagged = ArmMdm();
    untagged.tags.clear();
    return {
        // The MDM's tag hangs on the MDX's arm, dashed; the MDM draws no
        // cluster of its own.
        {"PairHangsTagsOnTheMdx",
         {{"a.mdm", MdmImage(ArmMdm())}, {"a.mdx", MdxImage(ArmMdx())}},
         {"a.mdm", "a.mdx"},
         0,
         {"label=\"a.mdx (MDX), tags of a.mdm\";",
          "f1t0 [label=\"tag #0 tag_hand\", shape=ellipse, style=dashed];",
          "f1b1 -> f1t0 [style=dashed];", "f1b0 -> f1b1;"},
         {"cluster_0", "nothing to draw"}},
        // Alone, an MDM draws the chain its tag's bone list gives.
        {"MdmAlone",
         {{"a.mdm", MdmImage(ArmMdm())}},
         {"a.mdm"},
         0,
         {"label=\"a.mdm (MDM)\";", "f0b0 [label=\"bone 0\", shape=box, style=rounded];",
          "f0b0 -> f0b1;", "f0b1 -> f0t0 [style=dashed];"},
         {"nothing to draw"}},
        {"MdmWithoutTags",
         {{"a.mdm", MdmImage(untagged)}},
         {"a.mdm"},
         2,
         {"rigsplit-inspect: a.mdm: nothing to draw: an MDM holds no skeleton, and this one has "
          "no tags.\n"},
         {"cluster_"}},
        // One file drawn is an answer; the other is named on stderr.
        {"MdmWithoutTagsBesideMds",
         {{"a.mdm", MdmImage(untagged)}, {"a.mds", MdsImage(ArmMds())}},
         {"a.mdm", "a.mds"},
         0,
         {"rigsplit-inspect: a.mdm: nothing to draw: an MDM holds no skeleton, and this one has "
          "no tags.\n",
          "cluster_1"},
         {"cluster_0"}},
        {"FaultyMdx",
         {{"a.mdx", Corrupted(MdxImage(ArmMdx()), MdxHeader::boneCount, 1000)}},
         {"a.mdx"},
         2,
         {"rigsplit-inspect: a.mdx: nothing to draw: the check did not prove its skeleton "
          "inside the file.\n"},
         {"cluster_"}},
    };
}

class InspectDot : public WithScratchDir<testing::TestWithParam<DotCase>> {};

TEST_P(InspectDot, DrawsOrSaysWhyNot) {
    const DotCase& c = GetParam();
    WriteInputs(dir, c.files);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--dot");
    RunResult run = RunInspect(dir, args, true);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, c.status) << run.output;
    for (const std::string& text : c.present) {
        EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
    }
    for (const std::string& text : c.absent) {
        EXPECT_EQ(run.output.find(text), std::string::npos) << text << "\n" << run.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, InspectDot, testing::ValuesIn(DotCases()), CaseName<DotCase>);

// Files that cannot be read are named with the system's reason after the
// report of every file that can; the exit status is then 2.
struct UnreadableCase {
    std::string name;
    std::vector<std::string> args;
    std::string expected;  // the whole merged output, after the report of a.mdm
    bool needsPermissions = false;
};

void PrintTo(const UnreadableCase& c, std::ostream* out) { *out << c.name; }

class InspectUnreadable : public WithScratchDir<testing::TestWithParam<UnreadableCase>> {};

TEST_P(InspectUnreadable, ReportsTheRestThenTheReason) {
    const UnreadableCase& c = GetParam();
    if (c.needsPermissions && (geteuid() == 0 || ToolIsWindowsBuild())) {
        GTEST_SKIP() << "file permissions do not bind this user or this build";
    }
    WriteInputs(dir, {{"a.mdm", MdmImage(ArmMdm())}, {"locked.mds", MdsImage(ArmMds())}});
    std::filesystem::create_directory(std::filesystem::path(dir) / "folder.mdx");
    std::filesystem::permissions(std::filesystem::path(dir) / "locked.mds",
                                 std::filesystem::perms::none);
    RunResult alone = RunInspect(dir, {"a.mdm"});
    RunResult run = RunInspect(dir, c.args, true);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.output, alone.output + c.expected);

    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--json");
    json document = json::parse(RunInspect(dir, args).output);
    EXPECT_EQ(document["exitStatus"], 2);
    EXPECT_EQ(document["files"].size(), 1u);
    EXPECT_EQ(document["unreadable"].size(), c.args.size() - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, InspectUnreadable,
    testing::Values(
        UnreadableCase{"Missing",
                       {"a.mdm", "none.mds"},
                       "rigsplit-inspect: cannot read none.mds: No such file or directory\n"},
        UnreadableCase{"MissingBeforeReadable",
                       {"none.mds", "a.mdm"},
                       "rigsplit-inspect: cannot read none.mds: No such file or directory\n"},
        UnreadableCase{
            "Directory", {"folder.mdx", "a.mdm"}, "rigsplit-inspect: folder.mdx: is a directory\n"},
        UnreadableCase{"NoPermission",
                       {"a.mdm", "locked.mds"},
                       "rigsplit-inspect: cannot read locked.mds: Permission denied\n",
                       true},
        UnreadableCase{"Several",
                       {"none.mds", "a.mdm", "folder.mdx"},
                       "rigsplit-inspect: cannot read none.mds: No such file or directory\n"
                       "rigsplit-inspect: folder.mdx: is a directory\n"}),
    CaseName<UnreadableCase>);

// The kind comes from the first bytes; an extension of another kind is
// pointed out, in any case of letters, and a foreign extension is not.
struct NamingCase {
    std::string name;
    std::string path;
    Bytes bytes;
    std::string warning;  // the expected line; empty: none
    json namedAs;
};

void PrintTo(const NamingCase& c, std::ostream* out) { *out << c.name; }

class InspectNaming : public WithScratchDir<testing::TestWithParam<NamingCase>> {};

TEST_P(InspectNaming, PointsOutAForeignExtension) {
    const NamingCase& c = GetParam();
    WriteInputs(dir, {{c.path, c.bytes}});
    RunResult text = RunInspect(dir, {c.path});
    EXPECT_EQ(text.exitStatus, 0);
    if (c.warning.empty()) {
        EXPECT_EQ(text.output.find("WARNING: an"), std::string::npos) << text.output;
    } else {
        EXPECT_TRUE(HasLine(text.output, c.warning)) << text.output;
    }
    json file = json::parse(RunInspect(dir, {"--json", c.path}).output)["files"][0];
    EXPECT_EQ(file["namedAs"], c.namedAs);
    EXPECT_EQ(file["misnamed"], !c.warning.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Runs, InspectNaming,
    testing::Values(NamingCase{"MdxNamedMdm", "a.mdm", MdxImage(ArmMdx()),
                               "WARNING: an MDX file named .mdm", "MDM"},
                    NamingCase{"MdmNamedMds", "a.MDS", MdmImage(ArmMdm()),
                               "WARNING: an MDM file named .mds", "MDS"},
                    NamingCase{"MdsNamedMdx", "a.mdx", MdsImage(ArmMds()),
                               "WARNING: an MDS file named .mdx", "MDX"},
                    NamingCase{"RightNameInCapitals", "A.MDX", MdxImage(ArmMdx()), "", "MDX"},
                    NamingCase{"OtherExtension", "a.bin", MdxImage(ArmMdx()), "", nullptr},
                    NamingCase{"NoExtension", "model", MdmImage(ArmMdm()), "", nullptr}),
    CaseName<NamingCase>);

// Every finding shows its code; only the first of a run says where the
// code is explained.
TEST_F(InspectOutput, ExplainHintOncePerRun) {
    Bytes mds = MdsImage(ArmMds());
    WriteInputs(dir, {{"a.mds", Corrupted(mds, MdsHeader::version, 5)},
                      {"b.mds", Corrupted(mds, MdsHeader::frameCount, 0)},
                      {"c.mdm", MdmImage(ArmMdm())},
                      {"c.mdx", SmallMdx()}});
    RunResult run = RunInspect(dir, {"a.mds", "b.mds", "c.mdm", "c.mdx"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(HasLine(run.output,
                        "verdict: This MDS version is not supported. [wrongVersion] "
                        "(rigsplit-inspect --explain wrongVersion)"))
        << run.output;
    EXPECT_TRUE(HasLine(run.output, "verdict: This MDS has no animation data. [noFrames]"))
        << run.output;
    size_t first = run.output.find("(rigsplit-inspect --explain");
    EXPECT_EQ(run.output.find("(rigsplit-inspect --explain", first + 1), std::string::npos);
    EXPECT_NE(run.output.find("[notInMdx]\n"), std::string::npos) << run.output;
}

// A 64-byte name without a terminator, holding control bytes, quotes,
// printf conversions and bytes above 127: the text escapes it, the JSON keeps
// every byte as one Latin-1 character.
TEST_F(InspectOutput, HostileNamesSurvive) {
    std::string name = "\x01\x1b[2J\"%s%n\\\xff";
    name += std::string(64 - name.size(), 'x');
    Mdx mdx;
    mdx.bones = {MakeBone(name, -1, 0)};
    mdx.frames = {OneFrame()};
    WriteInputs(dir, {{"a.mdx", MdxImage(mdx)}});

    RunResult text = RunInspect(dir, {"a.mdx"});
    EXPECT_EQ(text.exitStatus, 0);
    EXPECT_TRUE(HasLine(text.output, "  #0 \"\\x01\\x1B[2J\"%s%n\\\\\\xFF" +
                                         std::string(64 - 12, 'x') + "\" length 0"))
        << text.output;

    RunResult run = RunInspect(dir, {"--json", "a.mdx"});
    json document = json::parse(run.output);
    std::string decoded = Latin1Of(document["files"][0]["skeleton"][0]["name"]);
    EXPECT_EQ(decoded, name);
}

}  // namespace
}  // namespace rigsplit::fixture
