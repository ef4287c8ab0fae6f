// Whole runs of the editing modes (MODE 4 tag replacement, 5 bone
// replacement, 6 MDM rescale, 7 MDX rescale) in a scratch working directory:
// the exact standard output, the exit status (1 complete, 0 failed) and
// every file the run leaves behind, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/messages.h"
#include "fixtures/model.h"
#include "fixtures/printed.h"
#include "fixtures/run_harness.h"
#include "fixtures/scratch.h"

namespace rigsplit {
namespace {

using fixture::Bone;
using fixture::Bytes;

// ---------------------------------------------------------------------------
// What the tool prints.

using namespace fixture::messages;

// The four failure lines of the bone and tag editors, each with a space after "ERROR:", unlike the
// load failures written out in the runs below. kNotSame and kInsufficient are expected as whole
// lines in the bone runs. kTagsFailed and kBonesFailed close a failed replacement.
const std::string kNotSame = "ERROR: Number of bones not same.\n";
const std::string kInsufficient = "ERROR: Insufficient number of replaced bones.\n";
const std::string kTagsFailed = "ERROR: Failed to replace tags.\n";
const std::string kBonesFailed = "ERROR: Failed to replace bones.\n";

// ---------------------------------------------------------------------------
// The models.

fixture::Tag MakeTag(const std::string& name, std::vector<int32_t> boneList, float offset) {
    // The attach offset depends only on offset: 0.5 gives (0.5, -1, 0.25). Tags with different
    // offsets and bone lists therefore differ in their bytes, so the expected image shows which
    // tag set a saved file carries.
    fixture::Tag tag;
    tag.name = name;
    tag.coord[1][0] = offset;
    tag.attachBone = 1;
    tag.attachOffset[0] = offset;
    tag.attachOffset[1] = -2.0f * offset;
    tag.attachOffset[2] = 0.25f;
    tag.boneList = std::move(boneList);
    return tag;
}

// Twelve lengths: the weight offsets of surface 0 (vertex 0 with two
// weights, vertex 1 with none), of surface 1 (one weight), then the attach
// offset of the only tag.
using MdmLengths = std::array<float, 12>;
// In order: vertex 0's first weight (2, -4, 0.5), its second weight (1, 3, -0), surface 1's weight
// (8, -6, 0.25), then the tag's (10, -2, 1.5).
constexpr MdmLengths kMdmInput = {2, -4, 0.5f, 1, 3, -0.0f, 8, -6, 0.25f, 10, -2, 1.5f};
// kMdmInput at 50 percent: every length halves, 0.25 becomes 0.125 and -0.0 keeps its sign.
constexpr MdmLengths kMdmHalved = {1, -2, 0.25f, 0.5f, 1.5f, -0.0f, 4, -3, 0.125f, 5, -1, 0.75f};

// Vertex 0 carries weights on bones 0 and 1, vertex 1 carries none, and surface 1's single vertex
// has one weight on bone 1. Together with tag_head's attach offset, these hold every length that k
// places.
fixture::Mdm MdmModel(const MdmLengths& k, size_t extraTags = 0) {
    fixture::Mdm mdm;
    mdm.name = "body.mdm";
    mdm.lodScale = 0.5f;
    fixture::Surface s0;
    s0.name = "body";
    fixture::Vertex v0;
    v0.attributes[0] = 0x3F800000u;
    v0.weights = {{0, 0x3F000000u, {k[0], k[1], k[2]}}, {1, 0x3F000000u, {k[3], k[4], k[5]}}};
    fixture::Vertex v1;
    v1.attributes[1] = 0x40000000u;
    s0.vertices = {v0, v1};
    s0.triangles = {{0, 1, 1}};
    s0.collapseMap = {0x0D, 0x0A, 0x1A, 0x00};
    s0.boneReferences = {0, 1};
    fixture::Surface s1;
    s1.name = "head";
    fixture::Vertex w0;
    w0.weights = {{1, 0x3F800000u, {k[6], k[7], k[8]}}};
    s1.vertices = {w0};
    mdm.surfaces = {s0, s1};
    fixture::Tag tag = MakeTag("tag_head", {0, 1}, 1.0f);
    // MakeTag's own offset is overwritten, so a rescale run changes this tag through k alone.
    tag.attachOffset[0] = k[9];
    tag.attachOffset[1] = k[10];
    tag.attachOffset[2] = k[11];
    mdm.tags = {tag};
    // Extra tags come after tag_head and keep MakeTag's fixed offset 2. They only make the
    // source's tag block longer for the replacement runs.
    for (size_t t = 0; t < extraTags; ++t) mdm.tags.push_back(MakeTag("tag_extra", {1}, 2.0f));
    return mdm;
}

// A reference MDM for the tag replacement, with tags of several sizes and a
// surface of its own that must not come over.
Bytes ReferenceMdm(size_t tagCount) {
    // Its surface of four default vertices differs from the source's surfaces. This lets the
    // expected image show that only the tags are taken.
    fixture::Mdm mdm;
    mdm.name = "reference.mdm";
    fixture::Surface surface;
    surface.name = "other";
    surface.vertices.resize(4);
    mdm.surfaces = {surface};
    for (size_t t = 0; t < tagCount; ++t) {
        // Tag t lists bone t, t + 1 times: ref_2 has {2, 2, 2} and offset 2.5. Each tag is
        // therefore longer than the one before.
        std::vector<int32_t> list(t + 1, static_cast<int32_t>(t));
        mdm.tags.push_back(MakeTag("ref_" + std::to_string(t), list, float(t) + 0.5f));
    }
    return fixture::MdmImage(mdm);
}

using fixture::MdmWithTagsOf;

// Twenty-eight lengths: two frames of thirteen, then two boneLengths.
using MdxLengths = std::array<float, 28>;
// Frame 0 holds twelve 2s and a 1, frame 1 holds 2 to 13, and the bone lengths are root 4 and arm
// -1.
constexpr MdxLengths kMdxInput = {2, 2, 2, 2, 2, 2, 2, 2, 2,  2,  2,  2,  2, 1,
                                  2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 4, -1};
// kMdxInput times 1.5: 13 becomes 19.5 and -1 becomes -1.5.
constexpr MdxLengths kMdx150 = {3,  3,     3,  3,     3,  3,     3, 3,    3, 3,
                                3,  3,     3,  1.5f,  3,  4.5f,  6, 7.5f, 9, 10.5f,
                                12, 13.5f, 15, 16.5f, 18, 19.5f, 6, -1.5f};
// kMdxInput doubled. It is used both as the 200 percent result and as the bone-replacement
// reference's lengths.
constexpr MdxLengths kMdx200 = {4, 4, 4, 4,  4,  4,  4,  4,  4,  4,  4,  4,  4, 2,
                                4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 8, -2};

// With no bones given, root and arm take their lengths from k[26] and k[27]. Every frame gets one
// Angles per bone.
Bytes MdxImage(const MdxLengths& k, std::vector<Bone> bones = {}) {
    fixture::Mdx mdx;
    mdx.carriedWord = 0x0A0D1A00u;
    mdx.bones = bones.empty()
                    ? std::vector<Bone>{{"root", -1, 0x11u, k[26], 0}, {"arm", 0, 0x22u, k[27], 0}}
                    : bones;
    for (int f = 0; f < 2; ++f) {
        fixture::Frame frame;
        // Frame f takes k[13f] to k[13f + 12]: frame 1's lengths[5] is k[18] = 7.
        for (int i = 0; i < 13; ++i) frame.lengths[i] = k[size_t(13 * f + i)];
        for (size_t b = 0; b < mdx.bones.size(); ++b) {
            fixture::Angles angles;
            // The value 300f + b makes each frame's angles distinct: frame 1, bone 1 gets 301.
            angles.rotation[0] = static_cast<int16_t>(300 * f + int(b));
            angles.word3 = 0x0A0D;
            angles.offset[1] = -5;
            frame.bones.push_back(angles);
        }
        mdx.frames.push_back(frame);
    }
    return fixture::MdxImage(mdx);
}

// The reference holds the same names in another order, with parent 9 and a final field of 1.
const std::vector<Bone> kSourceBones = {
    {"root", -1, 1u, 1.0f, 0}, {"arm", 0, 2u, 2.0f, 0}, {"hand", 1, 3u, 3.0f, 0}};
const std::vector<Bone> kReferenceBones = {
    {"hand", 9, 0xC3u, 30.5f, 1}, {"root", 9, 0xC1u, 10.5f, 1}, {"arm", 9, 0xC2u, 20.5f, 1}};
// The expected result keeps the source's order, parents and final 0, and takes the word and length
// of the reference bone with the same name. Root, for example, gets 0xC1 and 10.5.
const std::vector<Bone> kReplacedBones = {
    {"root", -1, 0xC1u, 10.5f, 0}, {"arm", 0, 0xC2u, 20.5f, 0}, {"hand", 1, 0xC3u, 30.5f, 0}};

// Appends bytes past the model's end, so a run can show that the save writes the model's own size
// and not the file's.
Bytes Longer(Bytes image, size_t extra) {
    image.insert(image.end(), extra, 0x77);
    return image;
}

// Changes one 32-bit field at byte offset field of a copy. The callers pick offsets that their
// comments name, such as 92 for an MDM's tagsOffset and 96 for its eofOffset.
Bytes With(Bytes image, size_t field, int32_t value) {
    fixture::SetInt32(image, field, value);
    return image;
}

// ---------------------------------------------------------------------------
// The runs.

using fixture::NamedFile;
using fixture::Text;

// Every run's configuration is written under the name rigsplit.cfg.
NamedFile Config(const std::string& text) { return {"rigsplit.cfg", Text(text)}; }

// The printed text is before, then (when errorLine) one line of the editor's
// own that begins "ERROR:", then after.
struct EditRun {
    std::string name;
    std::vector<NamedFile> inputs;
    std::string before;
    // When true, the error line's wording is not pinned: only its "ERROR:" start and its place
    // between before and after are checked.
    bool errorLine;
    std::string after;
    // 1 for a complete run, 0 for a failed one.
    int status;
    std::vector<NamedFile> outputs;  // files the run writes, with their bytes
};

// Lets gtest name a failing parameter by its case name instead of dumping its bytes.
void PrintTo(const EditRun& run, std::ostream* os) { *os << run.name; }

// Older outputs placed in failing runs, whose outputs list stays empty, so the file check covers
// what a failed run does to them.
const NamedFile kOldOutput = {"out.mdm", Text("an older output")};
const NamedFile kOldMdxOutput = {"out.mdx", Text("an older output")};

// The source has three tags (tag_head and two tag_extra), so the references of five, one and no
// tags give more, fewer and no tags.
std::vector<EditRun> Mode4Runs() {
    const std::string config = "MODE=4\nMDMSOURCE=src.mdm\nREFERENCEMDM=ref.mdm\nMDM=out.mdm\n";
    const Bytes source = fixture::MdmImage(MdmModel(kMdmInput, 2));
    const Bytes five = ReferenceMdm(5);
    const Bytes one = ReferenceMdm(1);
    const Bytes none = ReferenceMdm(0);
    // The MDM load line appears twice: once for the source and once for the reference.
    const std::string loads = kBanner + kLoadMdm + kLoadMdm;
    const std::string done = loads + kReplaced + Saved("out.mdm") + kAllDone;
    // Both failing block cases add an older output and expect no files written. One moves the
    // reference's tagsOffset 4 bytes past its eofOffset. The other moves the source's tagsOffset 8
    // bytes past the source's size.
    return {
        // REPORT 1 prints nothing outside MODE 1 and 3.
        {"Mode4MoreTags",
         {Config(config + "REPORT=1\n"), {"src.mdm", source}, {"ref.mdm", five}},
         done,
         false,
         "",
         1,
         {{"out.mdm", MdmWithTagsOf(source, five)}}},
        {"Mode4FewerTags",
         {Config(config), {"src.mdm", source}, {"ref.mdm", one}},
         done,
         false,
         "",
         1,
         {{"out.mdm", MdmWithTagsOf(source, one)}}},
        // The saved file ends with the last surface.
        {"Mode4EmptyReference",
         {Config(config), {"src.mdm", source}, {"ref.mdm", none}},
         done,
         false,
         "",
         1,
         {{"out.mdm", MdmWithTagsOf(source, none)}}},
        // The new size is saved, not the length of the file that was read.
        {"Mode4SourceLongerOnDisk",
         {Config(config), {"src.mdm", Longer(source, 300)}, {"ref.mdm", five}},
         done,
         false,
         "",
         1,
         {{"out.mdm", MdmWithTagsOf(source, five)}}},
        // Written over its own source: the file ends up shorter than it was.
        {"Mode4OverSource",
         {Config("MODE=4\nMDMSOURCE=src.mdm\nREFERENCEMDM=ref.mdm\nMDM=src.mdm\n"),
          {"src.mdm", source},
          {"ref.mdm", one}},
         loads + kReplaced + Saved("src.mdm") + kAllDone,
         false,
         "",
         1,
         {{"src.mdm", MdmWithTagsOf(source, one)}}},
        {"Mode4MissingSource",
         {Config("MODE=4\nMDMSOURCE=absent.mdm\nREFERENCEMDM=ref.mdm\nMDM=out.mdm\n"),
          {"ref.mdm", five}},
         kBanner + NotOpened("MDM", "absent.mdm") + "ERROR:Failed to load MDM.\n",
         false,
         "",
         0,
         {}},
        {"Mode4MissingReference",
         {Config("MODE=4\nMDMSOURCE=src.mdm\nREFERENCEMDM=absent.mdm\nMDM=out.mdm\n"),
          {"src.mdm", source}},
         kBanner + kLoadMdm + NotOpened("MDM", "absent.mdm") +
             "ERROR:Failed to load Reference MDM.\n",
         false,
         "",
         0,
         {}},
        // The reference's tagsOffset lies past its eofOffset.
        {"Mode4ReferenceBlockOutside",
         {Config(config),
          {"src.mdm", source},
          {"ref.mdm", With(five, 92, fixture::GetInt32(five, 96) + 4)},
          kOldOutput},
         loads,
         true,
         kTagsFailed,
         0,
         {}},
        // The source's tagsOffset lies past its eofOffset: its tags are not its last block.
        {"Mode4SourceTagsPastEnd",
         {Config(config),
          {"src.mdm", With(source, 92, static_cast<int32_t>(source.size()) + 8)},
          {"ref.mdm", five},
          kOldOutput},
         loads,
         true,
         kTagsFailed,
         0,
         {}},
        {"Mode4SaveFails",
         {Config("MODE=4\nMDMSOURCE=src.mdm\nREFERENCEMDM=ref.mdm\nMDM=nodir/out.mdm\n"),
          {"src.mdm", source},
          {"ref.mdm", five}},
         loads + kReplaced + NotCreated("nodir/out.mdm") + kEditSaveFailed,
         false,
         "",
         0,
         {}},
    };
}

// The reference brings kMdx200 frames, but the expected image keeps kMdxInput frames. This shows
// that only bone infos come across.
std::vector<EditRun> Mode5Runs() {
    const std::string config = "MODE=5\nMDXSOURCE=src.mdx\nREFERENCEMDX=ref.mdx\nMDX=out.mdx\n";
    const Bytes source = MdxImage(kMdxInput, kSourceBones);
    const Bytes reference = MdxImage(kMdx200, kReferenceBones);
    const Bytes replaced = MdxImage(kMdxInput, kReplacedBones);
    const std::string loads = kBanner + kLoadMdx + kLoadMdx;
    // The reference's bone names, printed one per line in the reference's order.
    const std::string names = "hand\nroot\narm\n";
    std::vector<Bone> partial = kReferenceBones;
    // With root renamed neck, only hand and arm find a match. The run prints those two names, then
    // kInsufficient.
    partial[1].name = "neck";
    // A default model of no bones: replacing nothing with nothing is still a complete run that
    // saves the input image.
    fixture::Mdx empty;
    // Mode5BoneInfosOutside puts field 84 at 80 bytes before the end. That leaves room for one
    // 80-byte bone info where three are needed.
    return {
        {"Mode5",
         {Config(config + "REPORT=1\n"), {"src.mdx", source}, {"ref.mdx", reference}},
         loads + names + Saved("out.mdx") + kAllDone,
         false,
         "",
         1,
         {{"out.mdx", replaced}}},
        // Only the loaded eofOffset bytes are saved.
        {"Mode5SourceLongerOnDisk",
         {Config(config), {"src.mdx", Longer(source, 123)}, {"ref.mdx", reference}},
         loads + names + Saved("out.mdx") + kAllDone,
         false,
         "",
         1,
         {{"out.mdx", replaced}}},
        {"Mode5OverSource",
         {Config("MODE=5\nMDXSOURCE=src.mdx\nREFERENCEMDX=ref.mdx\nMDX=src.mdx\n"),
          {"src.mdx", source},
          {"ref.mdx", reference}},
         loads + names + Saved("src.mdx") + kAllDone,
         false,
         "",
         1,
         {{"src.mdx", replaced}}},
        {"Mode5NoBones",
         {Config(config),
          {"src.mdx", fixture::MdxImage(empty)},
          {"ref.mdx", fixture::MdxImage(empty)}},
         loads + Saved("out.mdx") + kAllDone,
         false,
         "",
         1,
         {{"out.mdx", fixture::MdxImage(empty)}}},
        // A failed replacement writes nothing, not even over its own source.
        {"Mode5MissingName",
         {Config("MODE=5\nMDXSOURCE=src.mdx\nREFERENCEMDX=ref.mdx\nMDX=src.mdx\n"),
          {"src.mdx", source},
          {"ref.mdx", MdxImage(kMdx200, partial)}},
         loads + "hand\narm\n" + kInsufficient + kBonesFailed,
         false,
         "",
         0,
         {}},
        {"Mode5CountsDiffer",
         {Config(config),
          {"src.mdx", source},
          {"ref.mdx", MdxImage(kMdx200, {kReferenceBones[0], kReferenceBones[1]})},
          kOldMdxOutput},
         loads + kNotSame + kBonesFailed,
         false,
         "",
         0,
         {}},
        {"Mode5BoneInfosOutside",
         {Config(config),
          {"src.mdx", With(source, 84, static_cast<int32_t>(source.size()) - 80)},
          {"ref.mdx", reference},
          kOldMdxOutput},
         loads,
         true,
         kBonesFailed,
         0,
         {}},
        {"Mode5MissingSource",
         {Config("MODE=5\nMDXSOURCE=absent.mdx\nREFERENCEMDX=ref.mdx\nMDX=out.mdx\n"),
          {"ref.mdx", reference}},
         kBanner + NotOpened("MDX", "absent.mdx") + "ERROR:Failed to load MDX.\n",
         false,
         "",
         0,
         {}},
        {"Mode5MissingReference",
         {Config("MODE=5\nMDXSOURCE=src.mdx\nREFERENCEMDX=absent.mdx\nMDX=out.mdx\n"),
          {"src.mdx", source}},
         kBanner + kLoadMdx + NotOpened("MDX", "absent.mdx") +
             "ERROR:Failed to load Reference MDX.\n",
         false,
         "",
         0,
         {}},
        {"Mode5SaveFails",
         {Config("MODE=5\nMDXSOURCE=src.mdx\nREFERENCEMDX=ref.mdx\nMDX=nodir/out.mdx\n"),
          {"src.mdx", source},
          {"ref.mdx", reference}},
         loads + names + NotCreated("nodir/out.mdx") + kEditSaveFailed,
         false,
         "",
         0,
         {}},
    };
}

// RESCALEFACTOR=50 turns the source into halved. The MDM rescale ends a failed save with
// kSaveFailed, whereas modes 4, 5 and 7 end with kEditSaveFailed.
std::vector<EditRun> Mode6Runs() {
    const std::string config = "MODE=6\nMDMSOURCE=src.mdm\nRESCALEFACTOR=50\nMDM=out.mdm\n";
    const Bytes source = fixture::MdmImage(MdmModel(kMdmInput));
    const Bytes halved = fixture::MdmImage(MdmModel(kMdmHalved));
    // Surface 1 begins after surface 0's head, its vertices of 64 and 24
    // bytes, one triangle, four collapse map bytes and two bone references.
    const size_t s1 = 100 + 176 + 64 + 24 + 12 + 4 + 8;
    // Printed whether or not REPORT is set: Mode6SourceLongerOnDisk has no REPORT line and prints
    // the same counts.
    const std::string counts = "2\n0:0:2\n1:2:1\n";
    const std::string load = kBanner + kLoadMdm;
    // Failed rescales stop after the load line, then print an ERROR line of the editor's and
    // kRescaleMdmFailed. The older output is present so the file check covers it.
    return {
        {"Mode6",
         {Config(config + "REPORT=1\n"), {"src.mdm", source}},
         load + counts + Saved("out.mdm") + kAllDone,
         false,
         "",
         1,
         {{"out.mdm", halved}}},
        {"Mode6SourceLongerOnDisk",
         {Config(config), {"src.mdm", Longer(source, 64)}},
         load + counts + Saved("out.mdm") + kAllDone,
         false,
         "",
         1,
         {{"out.mdm", halved}}},
        // 100 percent over its own source leaves the file as it was.
        {"Mode6HundredOverSource",
         {Config("MODE=6\nMDMSOURCE=src.mdm\nRESCALEFACTOR=100\nMDM=src.mdm\n"),
          {"src.mdm", source}},
         load + counts + Saved("src.mdm") + kAllDone,
         false,
         "",
         1,
         {{"src.mdm", source}}},
        {"Mode6MissingSource",
         {Config("MODE=6\nMDMSOURCE=absent.mdm\nRESCALEFACTOR=50\nMDM=out.mdm\n")},
         kBanner + NotOpened("MDM", "absent.mdm") + "ERROR:Failed to load MDM.\n",
         false,
         "",
         0,
         {}},
        {"Mode6NegativeWeightCount",
         {Config(config), {"src.mdm", With(source, s1 + 176 + 20, -3)}, kOldOutput},
         load,
         true,
         kRescaleMdmFailed,
         0,
         {}},
        {"Mode6TagPastEnd",
         {Config(config), {"src.mdm", With(source, 88, 2)}, kOldOutput},
         load,
         true,
         kRescaleMdmFailed,
         0,
         {}},
        {"Mode6SaveFails",
         {Config("MODE=6\nMDMSOURCE=src.mdm\nRESCALEFACTOR=50\nMDM=nodir/out.mdm\n"),
          {"src.mdm", source}},
         load + counts + NotCreated("nodir/out.mdm") + kSaveFailed,
         false,
         "",
         0,
         {}},
    };
}

// 150 and 200 percent give kMdx150 and kMdx200. A failed MDX rescale ends with kRescaleMdxFailed
// after an ERROR line of the editor's.
std::vector<EditRun> Mode7Runs() {
    const std::string config = "MODE=7\nMDXSOURCE=src.mdx\nRESCALEFACTOR=150\nMDX=out.mdx\n";
    const Bytes source = MdxImage(kMdxInput);
    const std::string load = kBanner + kLoadMdx;
    // Mode7FramesPastEnd puts 9 in field 72. Mode7BoneInfosPastEnd leaves 8 bytes past the
    // bone-info offset, less than the two bone infos need.
    return {
        {"Mode7",
         {Config(config + "REPORT=1\n"), {"src.mdx", source}},
         load + Saved("out.mdx") + kAllDone,
         false,
         "",
         1,
         {{"out.mdx", MdxImage(kMdx150)}}},
        {"Mode7SourceLongerOnDisk",
         {Config(config), {"src.mdx", Longer(source, 1000)}},
         load + Saved("out.mdx") + kAllDone,
         false,
         "",
         1,
         {{"out.mdx", MdxImage(kMdx150)}}},
        {"Mode7OverSource",
         {Config("MODE=7\nMDXSOURCE=src.mdx\nRESCALEFACTOR=200\nMDX=src.mdx\n"),
          {"src.mdx", source}},
         load + Saved("src.mdx") + kAllDone,
         false,
         "",
         1,
         {{"src.mdx", MdxImage(kMdx200)}}},
        {"Mode7MissingSource",
         {Config("MODE=7\nMDXSOURCE=absent.mdx\nRESCALEFACTOR=150\nMDX=out.mdx\n")},
         kBanner + NotOpened("MDX", "absent.mdx") + "ERROR:Failed to load MDX.\n",
         false,
         "",
         0,
         {}},
        // Nine frames where the file holds two and its bone infos.
        {"Mode7FramesPastEnd",
         {Config(config), {"src.mdx", With(source, 72, 9)}, kOldMdxOutput},
         load,
         true,
         kRescaleMdxFailed,
         0,
         {}},
        {"Mode7BoneInfosPastEnd",
         {Config(config),
          {"src.mdx", With(source, 84, static_cast<int32_t>(source.size()) - 8)},
          kOldMdxOutput},
         load,
         true,
         kRescaleMdxFailed,
         0,
         {}},
        {"Mode7SaveFails",
         {Config("MODE=7\nMDXSOURCE=src.mdx\nRESCALEFACTOR=150\nMDX=nodir/out.mdx\n"),
          {"src.mdx", source}},
         load + NotCreated("nodir/out.mdx") + kEditSaveFailed,
         false,
         "",
         0,
         {}},
    };
}

using EditRunTest = fixture::WithScratchDir<testing::TestWithParam<EditRun>>;

// Inputs go into a fresh scratch directory, the tool runs there, and the test checks exit status,
// printed text and the files left behind.
TEST_P(EditRunTest, PrintsWritesAndExits) {
    const EditRun& run = GetParam();
    fixture::WriteInputs(dir, run.inputs);
    // A fatal assertion inside the helper returns only from the helper, so the test must stop here
    // itself.
    if (HasFatalFailure()) return;
    fixture::RunResult result = fixture::RunTool(dir);
    ASSERT_TRUE(result.started);
    // A run ended by a signal has no exit status worth comparing.
    ASSERT_TRUE(result.exited) << "ended by signal " << result.signal;
    EXPECT_EQ(result.exitStatus, run.status);

    const std::string& out = result.output;
    if (!run.errorLine) {
        EXPECT_EQ(out, run.before + run.after);
    } else {
        // No required parts: any wording passes, as long as the line starts with "ERROR:" and sits
        // between before and after.
        fixture::ExpectErrorLineBetween(out, run.before, run.after, {}, "the editor's line");
        if (HasFatalFailure()) return;
    }
    fixture::CheckFiles(dir, run.inputs, run.outputs);
}

// Test names come from each case's name field, so names must stay unique and made of letters,
// digits and underscores.
constexpr auto RunName = &fixture::CaseName<EditRun>;

// A case appears as, for example, TagReplacement/EditRunTest.PrintsWritesAndExits/Mode4MoreTags.
INSTANTIATE_TEST_SUITE_P(TagReplacement, EditRunTest, testing::ValuesIn(Mode4Runs()), RunName);
INSTANTIATE_TEST_SUITE_P(BoneReplacement, EditRunTest, testing::ValuesIn(Mode5Runs()), RunName);
INSTANTIATE_TEST_SUITE_P(MdmRescale, EditRunTest, testing::ValuesIn(Mode6Runs()), RunName);
INSTANTIATE_TEST_SUITE_P(MdxRescale, EditRunTest, testing::ValuesIn(Mode7Runs()), RunName);

}  // namespace
}  // namespace rigsplit
