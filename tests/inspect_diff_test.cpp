// Whole runs of rigsplit-inspect --diff: the sample and the files that each
// edit MODE makes of it with the real rigsplit, two exports of one model
// built in code, and pairs it must refuse. The text is compared whole, so a
// diff that shows more than an edit changed fails as surely as one that
// shows less.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fixtures/model.h"
#include "fixtures/printed.h"
#include "fixtures/run_harness.h"
#include "fixtures/scratch.h"
#include "formats/formats.h"
#include "tools/sample_model.h"

namespace rigsplit::fixture {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A directory holding the sample and every file the example configurations
// of MODE 1 to 7 make of it, as examples/run_sample.sh makes them. Made once.
const std::string& SampleEditsDir() {
    static const std::string dir = [] {
        const fs::path examples = fs::path(__FILE__).parent_path().parent_path() / "examples";
        std::string made = (ProgramScratchDir() / "diff-sample").string();
        fs::create_directories(made);
        SampleOptions tall;
        tall.scalePercent = 110;
        WriteFileBytes(made, "sample.mds", MakeSampleModel({}).mds);
        WriteFileBytes(made, "sample_tall.mds", MakeSampleModel(tall).mds);
        for (int mode = 1; mode <= 7; ++mode) {
            fs::copy_file(examples / ("mode" + std::to_string(mode)) / "rigsplit.cfg",
                          fs::path(made) / "rigsplit.cfg", fs::copy_options::overwrite_existing);
            RunTool(made);
        }
        return made;
    }();
    return dir;
}

struct SampleDiffCase {
    std::string name;
    std::string before, after;  // files of SampleEditsDir()
    int status;
    std::string text;  // the whole standard output
};

void PrintTo(const SampleDiffCase& c, std::ostream* out) { *out << c.name; }

// The sample's tags at frame 16 against those at frame 0: the back and the
// hands turn, the head does not.
const std::string kFrame16Tags =
    "tags:\n"
    "  \"attach_back\"\n"
    "    axes (0.997565, 0.0697374, 0, -0.0697374, 0.997565, 0, 0, 0, 1) -> (0.997565, "
    "-0.0697374, 0, 0.0697374, 0.997565, 0, 0, 0, 1)\n"
    "  \"attach_hand_left\"\n"
    "    axes (0.996497, -0.0108332, 0.082924, 0.0107959, 0.999941, 0.000898386, "
    "-0.0829289, 0, 0.996555) -> (0.996497, 0.0108332, -0.082924, -0.0107959, 0.999941, "
    "0.000898386, 0.0829289, 0, 0.996555)\n"
    "  \"attach_hand_right\"\n"
    "    axes (0.996497, -0.0108332, -0.082924, 0.0107959, 0.999941, -0.000898386, "
    "0.0829289, 0, 0.996555) -> (0.996497, 0.0108332, 0.082924, -0.0107959, 0.999941, "
    "-0.000898386, -0.0829289, 0, 0.996555)\n";

std::vector<SampleDiffCase> SampleCases() {
    return {
        {"SameFile", "sample.mdm", "sample.mdm", 0,
         "--- sample.mdm (MDM)\n"
         "+++ sample.mdm (MDM)\n"
         "same in every field of the MDM format\n"},
        // The tags of a build at frame 16: only their rotations differ.
        {"Mode4TagsReplaced", "sample.mdm", "sample_tags16.mdm", 1,
         "--- sample.mdm (MDM)\n"
         "+++ sample_tags16.mdm (MDM)\n" +
             kFrame16Tags},
        // The bone lengths of the sample made at 110 percent.
        {"Mode5BonesReplaced", "sample.mdx", "sample_tall_bones.mdx", 1,
         "--- sample.mdx (MDX)\n"
         "+++ sample_tall_bones.mdx (MDX)\n"
         "skeleton:\n"
         "  36 bone lengths scaled by 1.1\n"},
        {"Mode6MdmRescaled", "sample.mdm", "sample_150.mdm", 1,
         "--- sample.mdm (MDM)\n"
         "+++ sample_150.mdm (MDM)\n"
         "surfaces:\n"
         "  #0 \"body\"\n"
         "    656 weight offsets scaled by 1.5\n"
         "  #1 \"arms\"\n"
         "    736 weight offsets scaled by 1.5\n"
         "  #2 \"head\"\n"
         "    280 weight offsets scaled by 1.5\n"
         "tags:\n"
         "  \"attach_back\"\n"
         "    attachOffset (0.000185307, 0, 4) -> (0.000277961, 0, 6)\n"
         "  \"attach_head\"\n"
         "    attachOffset (0.000370614, 0, 8) -> (0.000555922, 0, 12)\n"
         "  \"attach_hand_left\"\n"
         "    attachOffset (1.93434e-05, 0.417543, -2.9708) -> (2.90152e-05, 0.626315, "
         "-4.4562)\n"
         "  \"attach_hand_right\"\n"
         "    attachOffset (1.93434e-05, -0.417543, -2.9708) -> (2.90152e-05, -0.626315, "
         "-4.4562)\n"},
        {"Mode7MdxRescaled", "sample.mdx", "sample_150.mdx", 1,
         "--- sample.mdx (MDX)\n"
         "+++ sample_150.mdx (MDX)\n"
         "skeleton:\n"
         "  36 bone lengths scaled by 1.5\n"
         "frames:\n"
         "  32 frame headers scaled by 1.5\n"},
        // Two exports of the sample, the second 10 percent taller.
        {"TallerExport", "sample.mds", "sample_tall.mds", 1,
         "--- sample.mds (MDS)\n"
         "+++ sample_tall.mds (MDS)\n"
         "skeleton:\n"
         "  40 bone lengths scaled by 1.1\n"
         "surfaces:\n"
         "  #0 \"body\"\n"
         "    656 weight offsets scaled by 1.1\n"
         "  #1 \"arms\"\n"
         "    736 weight offsets scaled by 1.1\n"
         "  #2 \"head\"\n"
         "    280 weight offsets scaled by 1.1\n"
         "frames:\n"
         "  32 frame headers scaled by 1.1\n"},
        // The conversion at frame 0 and at frame 16 differ in their tags only:
        // the MODE 4 result above is that conversion.
        {"OtherBaseFrame", "sample.mdm", "sample_frame16.mdm", 1,
         "--- sample.mdm (MDM)\n"
         "+++ sample_frame16.mdm (MDM)\n" +
             kFrame16Tags},
        {"DifferentKinds", "sample.mdm", "sample.mdx", 2, ""},
        {"MdsAgainstMdx", "sample.mds", "sample.mdx", 2, ""},
    };
}

class SampleDiff : public testing::TestWithParam<SampleDiffCase> {};

TEST_P(SampleDiff, ShowsWhatTheEditChanged) {
    const SampleDiffCase& c = GetParam();
    const std::string& dir = SampleEditsDir();
    ASSERT_TRUE(FileExists(dir, c.after)) << c.after;
    RunResult text = RunInspect(dir, {"--diff", c.before, c.after});
    ASSERT_TRUE(text.exited);
    EXPECT_EQ(text.exitStatus, c.status);
    EXPECT_EQ(text.output, c.text);

    RunResult run = RunInspect(dir, {"--json", "--diff", c.before, c.after});
    EXPECT_EQ(run.exitStatus, c.status);
    json document = json::parse(run.output);
    EXPECT_EQ(document["exitStatus"], c.status);
    EXPECT_EQ(document["same"], c.status == 0);
    EXPECT_EQ(document["compared"], c.status != 2);
    EXPECT_EQ(document["trouble"].is_string(), c.status == 2);
}

INSTANTIATE_TEST_SUITE_P(Runs, SampleDiff, testing::ValuesIn(SampleCases()),
                         CaseName<SampleDiffCase>);

// The JSON of the MODE 6 rescale says the same as its text: each surface's
// weights scaled by 1.5, every one of them.
TEST(SampleDiffJson, RescaleAsData) {
    RunResult run =
        RunInspect(SampleEditsDir(), {"--json", "--diff", "sample.mdm", "sample_150.mdm"});
    json document = json::parse(run.output);
    ASSERT_EQ(document["surfaces"].size(), 3u);
    for (const json& surface : document["surfaces"]) {
        ASSERT_EQ(surface["records"].size(), 1u) << surface;
        const json& weights = surface["records"][0];
        EXPECT_EQ(weights["what"], "weights");
        EXPECT_EQ(weights["scaledBy"], 1.5);
        EXPECT_EQ(weights["differing"], weights["compared"]);
        EXPECT_TRUE(surface["changes"].empty());
    }
    EXPECT_TRUE(document["header"].empty());
    EXPECT_TRUE(document["skeleton"].is_null());
    EXPECT_TRUE(document["frames"].is_null());
}

// Two exports of one small model.
Weight WeightOn(int32_t bone, float x, float y, float z) {
    Weight weight;
    weight.boneIndex = bone;
    weight.offset[0] = x;
    weight.offset[1] = y;
    weight.offset[2] = z;
    return weight;
}

Surface Body(const std::string& shader, float lastOffset) {
    Surface surface;
    surface.name = "body";
    surface.shader = shader;
    Vertex first, second;
    first.weights = {WeightOn(1, 1.0f, 0.0f, 0.0f)};
    second.weights = {WeightOn(2, 1.0f, 0.0f, lastOffset)};
    surface.vertices = {first, second};
    surface.triangles = {{0, 1, 0}};
    surface.boneReferences = {1, 2};
    return surface;
}

Frame AFrame(int32_t bones, int16_t angle) {
    Frame frame;
    for (float& length : frame.lengths) length = 1.0f;
    frame.bones.resize(static_cast<size_t>(bones));
    frame.bones[1].rotation[0] = angle;
    return frame;
}

// root <- spine <- arm <- tag_hand (a tag bone).
Mds FirstExport() {
    Mds mds;
    mds.bones = {MakeBone("root", -1, 0, 1.0f), MakeBone("spine", 0, 0, 2.0f),
                 MakeBone("arm", 1, 0, 1.5f), MakeBone("tag_hand", 2, 1, 0.5f)};
    mds.frames = {AFrame(4, 0)};
    mds.surfaces = {Body("skin", 0.0f)};
    return mds;
}

// The arm renamed and hung on the root, a tag bone added on the spine, the
// body's shader and one weight offset changed, the spine turned by 1024
// angle steps (1024 x 6.283 / 65536 radians, 5.62483 degrees).
Mds SecondExport() {
    Mds mds = FirstExport();
    mds.bones[2].name = "upper_arm";
    mds.bones[2].parent = 0;
    mds.bones.push_back(MakeBone("tag_head", 1, 1, 0.25f));
    mds.frames = {AFrame(5, 1024)};
    mds.surfaces = {Body("skin_dark", 0.5f)};
    return mds;
}

// A chest put in between the root and the spine: the bones after it move
// up one index and keep their names.
Mds InsertedBoneExport() {
    Mds mds = FirstExport();
    mds.bones.insert(mds.bones.begin() + 1, MakeBone("chest", 0, 0, 1.0f));
    for (size_t i = 2; i < mds.bones.size(); ++i) ++mds.bones[i].parent;
    mds.frames = {AFrame(5, 0)};
    return mds;
}

// The root taken out: the spine becomes the root, and the weights and bone
// references follow their bones.
Mds RootRemovedExport() {
    Mds mds = FirstExport();
    mds.bones.erase(mds.bones.begin());
    for (Bone& bone : mds.bones) --bone.parent;
    mds.bones[0].parent = -1;
    mds.frames = {AFrame(3, 0)};
    for (Vertex& vertex : mds.surfaces[0].vertices) --vertex.weights[0].boneIndex;
    mds.surfaces[0].boneReferences = {0, 1};
    return mds;
}

Mdm FirstMdm() {
    Mdm mdm;
    mdm.surfaces = {Body("skin", 0.0f)};
    Tag hand;
    hand.name = "tag_hand";
    hand.attachBone = 2;
    hand.attachOffset[2] = 0.5f;
    hand.boneList = {0, 1, 2};
    mdm.tags = {hand};
    return mdm;
}

// The hand tag moved to the spine, a head tag added before it, the surface
// renamed.
Mdm SecondMdm() {
    Mdm mdm = FirstMdm();
    mdm.surfaces[0].name = "torso";
    Tag head;
    head.name = "tag_head";
    head.attachBone = 1;
    head.boneList = {0, 1};
    mdm.tags[0].attachBone = 1;
    mdm.tags[0].boneList = {0, 1};
    mdm.tags.insert(mdm.tags.begin(), head);
    return mdm;
}

struct ExportDiffCase {
    std::string name;
    std::vector<NamedFile> files;
    std::vector<std::string> args;
    int status;
    std::string text;
};

void PrintTo(const ExportDiffCase& c, std::ostream* out) { *out << c.name; }

Bytes WithInt32(Bytes image, size_t offset, int32_t value) {
    SetInt32(image, offset, value);
    return image;
}

// The header of a.mds against b.mds with one bone more: a frame is 12
// bytes longer, the bone infos 80.
const std::string kOneBoneMore =
    "--- a.mds (MDS)\n"
    "+++ b.mds (MDS)\n"
    "header:\n"
    "  boneCount 4 -> 5\n"
    "  boneInfosOffset 220 -> 232\n"
    "  surfacesOffset 540 -> 632\n"
    "  eofOffset 840 -> 932\n";

std::vector<ExportDiffCase> ExportCases() {
    Bytes first = MdsImage(FirstExport()), second = MdsImage(SecondExport());
    Bytes firstMdm = MdmImage(FirstMdm()), secondMdm = MdmImage(SecondMdm());
    return {
        {"MdsExports",
         {{"a.mds", first}, {"b.mds", second}},
         {"a.mds", "b.mds"},
         1,
         kOneBoneMore +
             "skeleton:\n"
             "  #2 \"arm\": name \"arm\" -> \"upper_arm\", parent 1 \"spine\" -> 0 \"root\"\n"
             "  + #4 \"tag_head\" (parent 1 \"spine\", length 0.25, tag bone)\n"
             "surfaces:\n"
             "  #0 \"body\"\n"
             "    shader \"skin\" -> \"skin_dark\"\n"
             "    1 of 2 weights differ, largest offset change 0.5\n"
             "frames:\n"
             "  stride 100 -> 112\n"
             "  bone records 4 -> 5, 1 of 4 bone records differ, largest angle change 5.62483 "
             "degrees\n"},
        {"MdsExportsReversed",
         {{"a.mds", first}, {"b.mds", second}},
         {"b.mds", "a.mds"},
         1,
         "--- b.mds (MDS)\n"
         "+++ a.mds (MDS)\n"
         "header:\n"
         "  boneCount 5 -> 4\n"
         "  boneInfosOffset 232 -> 220\n"
         "  surfacesOffset 632 -> 540\n"
         "  eofOffset 932 -> 840\n"
         "skeleton:\n"
         "  #2 \"upper_arm\": name \"upper_arm\" -> \"arm\", parent 0 \"root\" -> 1 \"spine\"\n"
         "  - #4 \"tag_head\" (parent 1 \"spine\", length 0.25, tag bone)\n"
         "surfaces:\n"
         "  #0 \"body\"\n"
         "    shader \"skin_dark\" -> \"skin\"\n"
         "    1 of 2 weights differ, largest offset change 0.5\n"
         "frames:\n"
         "  stride 112 -> 100\n"
         "  bone records 5 -> 4, 1 of 4 bone records differ, largest angle change 5.62483 "
         "degrees\n"},
        // Bones pair by name: one added, the others moved, the spine
        // re-parented; their frame records pair the same way.
        {"BoneInserted",
         {{"a.mds", first}, {"b.mds", MdsImage(InsertedBoneExport())}},
         {"a.mds", "b.mds"},
         1,
         kOneBoneMore + "skeleton:\n"
                        "  #1 \"spine\": index 1 -> 2, parent 0 \"root\" -> 1 \"chest\"\n"
                        "  #2 \"arm\": index 2 -> 3\n"
                        "  #3 \"tag_hand\": index 3 -> 4\n"
                        "  + #1 \"chest\" (parent 0 \"root\", length 1)\n"
                        "frames:\n"
                        "  stride 100 -> 112\n"
                        "  bone records 4 -> 5\n"},
        // A parent that is gone is a changed parent, root or not.
        {"RootRemoved",
         {{"a.mds", first}, {"b.mds", MdsImage(RootRemovedExport())}},
         {"a.mds", "b.mds"},
         1,
         "--- a.mds (MDS)\n"
         "+++ b.mds (MDS)\n"
         "header:\n"
         "  boneCount 4 -> 3\n"
         "  boneInfosOffset 220 -> 208\n"
         "  surfacesOffset 540 -> 448\n"
         "  eofOffset 840 -> 748\n"
         "skeleton:\n"
         "  - #0 \"root\" (parent -1, length 1)\n"
         "  #1 \"spine\": index 1 -> 0, parent 0 \"root\" -> -1\n"
         "  #2 \"arm\": index 2 -> 1\n"
         "  #3 \"tag_hand\": index 3 -> 2\n"
         "surfaces:\n"
         "  #0 \"body\"\n"
         "    2 of 2 weights differ\n"
         "    2 of 2 bone references differ\n"
         "frames:\n"
         "  stride 100 -> 88\n"
         "  bone records 4 -> 3\n"},
        // Tags pair up by name wherever they lie.
        {"MdmExports",
         {{"a.mdm", firstMdm}, {"b.mdm", secondMdm}},
         {"a.mdm", "b.mdm"},
         1,
         "--- a.mdm (MDM)\n"
         "+++ b.mdm (MDM)\n"
         "header:\n"
         "  tagCount 1 -> 2\n"
         "  eofOffset 524 -> 656\n"
         "surfaces:\n"
         "  #0 \"body\"\n"
         "    name \"body\" -> \"torso\"\n"
         "tags:\n"
         "  \"tag_hand\"\n"
         "    index 0 -> 1\n"
         "    attachBone 2 -> 1\n"
         "    boneList 0 1 2 -> 0 1\n"
         "    nextTagOffset 140 -> 136\n"
         "  + \"tag_head\" (#0) on bone 1, bone list 0 1\n"},
        {"SameBytesOtherName",
         {{"a.mds", first}, {"copy.mds", first}},
         {"a.mds", "copy.mds"},
         0,
         "--- a.mds (MDS)\n"
         "+++ copy.mds (MDS)\n"
         "same in every field of the MDS format\n"},
        // Bytes after eofOffset are no field of the format.
        {"TrailingBytesIgnored",
         {{"a.mdm", firstMdm},
          {"b.mdm",
           [&] {
               Bytes longer = firstMdm;
               longer.push_back(7);
               return longer;
           }()}},
         {"a.mdm", "b.mdm"},
         0,
         "--- a.mdm (MDM)\n"
         "+++ b.mdm (MDM)\n"
         "same in every field of the MDM format\n"},
        {"FaultyFile",
         {{"a.mdm", firstMdm}, {"b.mdm", WithInt32(firstMdm, MdmHeader::tagCount, -1)}},
         {"a.mdm", "b.mdm"},
         2,
         ""},
        {"NotAModel", {{"a.mdm", firstMdm}, {"b.txt", Text("hello")}}, {"a.mdm", "b.txt"}, 2, ""},
        {"OneFile", {{"a.mdm", firstMdm}}, {"a.mdm"}, 2, ""},
        {"MissingFile", {{"a.mdm", firstMdm}}, {"a.mdm", "none.mdm"}, 2, ""},
    };
}

class ExportDiff : public WithScratchDir<testing::TestWithParam<ExportDiffCase>> {};

TEST_P(ExportDiff, ShowsTheDifferences) {
    const ExportDiffCase& c = GetParam();
    WriteInputs(dir, c.files);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--diff");
    RunResult text = RunInspect(dir, args);
    ASSERT_TRUE(text.exited);
    EXPECT_EQ(text.exitStatus, c.status);
    EXPECT_EQ(text.output, c.text);
}

INSTANTIATE_TEST_SUITE_P(Runs, ExportDiff, testing::ValuesIn(ExportCases()),
                         CaseName<ExportDiffCase>);

using ExportDiffJson = WithScratchDir<testing::Test>;

// The document of the MDS exports, pinned whole.
TEST_F(ExportDiffJson, GoldenDocument) {
    WriteInputs(dir, {{"a.mds", MdsImage(FirstExport())}, {"b.mds", MdsImage(SecondExport())}});
    RunResult run = RunInspect(dir, {"--json", "--diff", "a.mds", "b.mds"});
    EXPECT_EQ(run.exitStatus, 1);
    const json golden = json::parse(R"({
      "before": {"path": "a.mds", "kind": "MDS", "sound": true, "fault": null, "code": null},
      "after": {"path": "b.mds", "kind": "MDS", "sound": true, "fault": null, "code": null},
      "compared": true,
      "trouble": null,
      "same": false,
      "header": [
        {"field": "boneCount", "before": 4, "after": 5},
        {"field": "boneInfosOffset", "before": 220, "after": 232},
        {"field": "surfacesOffset", "before": 540, "after": 632},
        {"field": "eofOffset", "before": 840, "after": 932}
      ],
      "skeleton": {
        "bones": [
          {"index": 2, "presence": "both", "beforeName": "arm", "afterName": "upper_arm",
           "changes": [{"field": "name", "before": "arm", "after": "upper_arm"},
                       {"field": "parent", "before": 1, "after": 0}],
           "only": null},
          {"index": 4, "presence": "added", "beforeName": null, "afterName": "tag_head",
           "changes": [], "only": {"parent": 1, "length": 0.25, "flags": 1}}
        ],
        "boneLengths": {"what": "boneLengths", "beforeCount": 4, "afterCount": 5, "compared": 4,
                        "differing": 0, "largestChange": 0.0, "scaledBy": null,
                        "largestAngleDegrees": null}
      },
      "surfaces": [
        {"index": 0, "presence": "both", "beforeName": "body", "afterName": "body",
         "changes": [{"field": "shader", "before": "skin", "after": "skin_dark"}],
         "records": [
           {"what": "weights", "beforeCount": 2, "afterCount": 2, "compared": 2,
            "differing": 1, "largestChange": 0.5, "scaledBy": null,
            "largestAngleDegrees": null}
         ]}
      ],
      "tags": null,
      "frames": {
        "changes": [{"field": "stride", "before": 100, "after": 112}],
        "records": [
          {"what": "boneRecords", "beforeCount": 4, "afterCount": 5, "compared": 4,
           "differing": 1, "largestChange": null, "scaledBy": null,
           "largestAngleDegrees": 5.624834104385879}
        ]
      },
      "exitStatus": 1
    })");
    EXPECT_EQ(json::parse(run.output), golden) << run.output;
}

// A file that cannot be compared is named with its verdict.
TEST_F(ExportDiffJson, TroubleNamesTheVerdict) {
    Bytes mdm = MdmImage(FirstMdm());
    WriteInputs(dir, {{"a.mdm", mdm}, {"b.mdm", WithInt32(mdm, MdmHeader::tagCount, -1)}});
    RunResult run = RunInspect(dir, {"--json", "--diff", "a.mdm", "b.mdm"});
    EXPECT_EQ(run.exitStatus, 2);
    json document = json::parse(run.output);
    EXPECT_EQ(document["trouble"],
              "b.mdm has a fault: The MDM has a negative number of tags (-1).");
    EXPECT_EQ(document["after"]["fault"], "The MDM has a negative number of tags (-1).");
    EXPECT_EQ(document["after"]["code"], "negativeCount");
    EXPECT_TRUE(document["before"]["sound"]);
    EXPECT_FALSE(document.contains("header"));
}

}  // namespace
}  // namespace rigsplit::fixture
