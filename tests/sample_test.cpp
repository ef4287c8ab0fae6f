// The bundled sample model: a well-formed MDS in every respect the format
// describes, a believable skeleton and a smooth looping walk, converted
// without a warning, and the example configurations working on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "fixtures/printed.h"
#include "fixtures/run_harness.h"
#include "formats/bytes.h"
#include "formats/formats.h"
#include "tools/sample_model.h"

namespace rigsplit {
namespace {

using Bytes = std::vector<uint8_t>;

// Reads the 32-bit value at a byte offset of the image without any bounds check, so callers pass
// header fields or offsets that the layout walk has already kept inside the image.
int32_t At(const Bytes& image, int64_t offset) { return ReadInt32(image.data() + offset); }

// One bone as the tests see it. The parent is an index into the same table, with -1 marking a
// root, and nonzero flags mark a tag bone.
struct BoneView {
    std::string name;
    int32_t parent;
    int32_t flags;
};

// Reads the bone table at boneInfosOffset as boneCount fixed records of BoneInfo::size bytes. Bone
// i starts at base + i × BoneInfo::size.
std::vector<BoneView> Bones(const Bytes& mds) {
    std::vector<BoneView> bones;
    int32_t count = At(mds, MdsHeader::boneCount);
    int32_t base = At(mds, MdsHeader::boneInfosOffset);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* info = mds.data() + base + BoneInfo::size * i;
        const char* name = reinterpret_cast<const char*>(info);
        // strnlen caps the name at kNameSize bytes, so a name that fills the whole field with no
        // zero byte still stays inside its record.
        bones.push_back({std::string(name, strnlen(name, kNameSize)),
                         ReadInt32(info + BoneInfo::parent), ReadInt32(info + BoneInfo::flags)});
    }
    return bones;
}

// Returns one 16-bit field of one bone's compressed entry in one frame. The offset is
// framesOffset, plus frame × FrameStride(boneCount), plus FrameHeader::size, plus bone ×
// CompressedBone::size, plus 2 × field. For example, field 4 is 8 bytes into the bone's entry.
int16_t Angle(const Bytes& mds, int32_t frame, int32_t bone, int field) {
    int32_t boneCount = At(mds, MdsHeader::boneCount);
    int64_t at = At(mds, MdsHeader::framesOffset) + frame * FrameStride(boneCount) +
                 FrameHeader::size + int64_t{CompressedBone::size} * bone + 2 * field;
    return ReadInt16(mds.data() + at);
}

// Walks the file the way the format lays it out and checks every offset and
// index on the way; collects the number of vertices per surface.
void CheckPackedLayout(const Bytes& mds, std::vector<int32_t>* vertexCounts) {
    // The size is kept as int64_t so it compares with the 64-bit offsets below without mixing
    // signed and unsigned values.
    const int64_t size = static_cast<int64_t>(mds.size());
    EXPECT_EQ(At(mds, MdsHeader::ident), static_cast<int32_t>(kMdsIdent));
    EXPECT_EQ(At(mds, MdsHeader::version), kMdsVersion);
    // The end offset must equal the image length, so both trailing bytes and a short image fail
    // here.
    EXPECT_EQ(At(mds, MdsHeader::eofOffset), size);

    const int32_t frameCount = At(mds, MdsHeader::frameCount);
    const int32_t boneCount = At(mds, MdsHeader::boneCount);
    // The sections must be packed with no gaps: header, then frames, then bone infos, then
    // surfaces. With 32 frames, bone infos start at MdsHeader::size + 32 × FrameStride(boneCount).
    EXPECT_EQ(At(mds, MdsHeader::framesOffset), MdsHeader::size);
    const int64_t boneInfos = MdsHeader::size + frameCount * FrameStride(boneCount);
    EXPECT_EQ(At(mds, MdsHeader::boneInfosOffset), boneInfos);
    EXPECT_EQ(At(mds, MdsHeader::surfacesOffset), boneInfos + int64_t{BoneInfo::size} * boneCount);

    std::vector<BoneView> bones = Bones(mds);
    int64_t at = At(mds, MdsHeader::surfacesOffset);
    for (int32_t s = 0; s < At(mds, MdsHeader::surfaceCount); ++s) {
        SCOPED_TRACE("surface " + std::to_string(s));
        const int64_t start = at;
        const int32_t vertexCount = At(mds, start + SurfaceHead::vertexCount);
        const int32_t triangleCount = At(mds, start + SurfaceHead::triangleCount);
        const int32_t referenceCount = At(mds, start + SurfaceHead::boneReferenceCount);
        vertexCounts->push_back(vertexCount);
        // A surface's header offset points back to the start of the file, so it is the negative of
        // the surface's own start.
        EXPECT_EQ(At(mds, start + SurfaceHead::headerOffset), -start);
        EXPECT_EQ(At(mds, start + SurfaceHead::verticesOffset), SurfaceHead::size);
        at = start + SurfaceHead::size;
        // The check at < size ends the walk if a wrong count would run past the image. The offset
        // checks that follow then fail instead of reading out of bounds.
        for (int32_t v = 0; v < vertexCount && at < size; ++v) {
            const int32_t weightCount = At(mds, at + MdsVertex::weightCount);
            EXPECT_GE(weightCount, 1);
            EXPECT_LE(weightCount, 3);
            // Vertex records vary in size: a fixed head followed by weightCount weight records. A
            // vertex with 2 weights advances MdsVertex::size + 2 × VertexWeight::size.
            at += MdsVertex::size;
            for (int32_t w = 0; w < weightCount; ++w, at += VertexWeight::size) {
                const int32_t bone = At(mds, at + VertexWeight::boneIndex);
                // These are ASSERTs rather than EXPECTs so the function returns before bones[] is
                // indexed out of range.
                ASSERT_GE(bone, 0);
                ASSERT_LT(bone, boneCount);
                // Only plain bones (flags 0) may carry vertex weight.
                EXPECT_EQ(bones[static_cast<size_t>(bone)].flags, 0)
                    << "weight on tag bone " << bones[static_cast<size_t>(bone)].name;
            }
        }
        // Every offset in the surface head is measured from the surface start, and each must equal
        // the bytes walked so far. This proves the blocks are packed in order.
        EXPECT_EQ(At(mds, start + SurfaceHead::trianglesOffset), at - start);
        // There are three indices per triangle, at 4 bytes each. The unsigned cast makes a
        // negative index huge, so the same bound rejects it.
        for (int32_t t = 0; t < 3 * triangleCount; ++t, at += 4) {
            EXPECT_LT(static_cast<uint32_t>(At(mds, at)), static_cast<uint32_t>(vertexCount));
        }
        EXPECT_EQ(At(mds, start + SurfaceHead::collapseMapOffset), at - start);
        at += 4 * int64_t{vertexCount};  // one vertex index per vertex
        // Bone references follow the collapse map. Like weights, they must name plain bones that
        // exist.
        EXPECT_EQ(At(mds, start + SurfaceHead::boneReferencesOffset), at - start);
        for (int32_t r = 0; r < referenceCount; ++r, at += 4) {
            const int32_t bone = At(mds, at);
            ASSERT_GE(bone, 0);
            ASSERT_LT(bone, boneCount);
            EXPECT_EQ(bones[static_cast<size_t>(bone)].flags, 0);
        }
        // The next-surface offset must land right after the references, and that is where the next
        // iteration starts.
        EXPECT_EQ(At(mds, start + SurfaceHead::nextSurfaceOffset), at - start);
    }
    // An empty tag section closes the file.
    EXPECT_EQ(At(mds, MdsHeader::tagCount), 0);
    // The tag offset must sit where the last surface ended.
    EXPECT_EQ(At(mds, MdsHeader::tagsOffset), at);
    EXPECT_EQ(at, size);
}

// Equal options must give byte-identical output, and a different scale must change the bytes.
TEST(SampleModelTest, SameBytesEveryTime) {
    EXPECT_EQ(MakeSampleModel({}).mds, MakeSampleModel({}).mds);
    SampleOptions tall;
    tall.scalePercent = 110;
    EXPECT_NE(MakeSampleModel(tall).mds, MakeSampleModel({}).mds);
}

TEST(SampleModelTest, PackedAndWellFormed) {
    SampleModel model = MakeSampleModel({});
    std::vector<int32_t> vertexCounts;
    CheckPackedLayout(model.mds, &vertexCounts);
    // The default sample has two or three surfaces of 100 to 999 vertices each, and 32 frames.
    ASSERT_GE(vertexCounts.size(), 2u);
    ASSERT_LE(vertexCounts.size(), 3u);
    for (int32_t count : vertexCounts) {
        EXPECT_GE(count, 100);
        EXPECT_LE(count, 999);
    }
    EXPECT_EQ(At(model.mds, MdsHeader::frameCount), 32);
}

TEST(SampleModelTest, HumanoidSkeletonWithTagBones) {
    SampleModel model = MakeSampleModel({});
    std::vector<BoneView> bones = Bones(model.mds);
    EXPECT_GE(bones.size(), 35u);
    EXPECT_LE(bones.size(), 45u);

    std::set<std::string> names;
    int roots = 0, tags = 0;
    for (const BoneView& bone : bones) {
        EXPECT_FALSE(bone.name.empty());
        // set::insert reports false in .second when the name is already present, which flags a
        // duplicate.
        EXPECT_TRUE(names.insert(bone.name).second) << "two bones named " << bone.name;
        ASSERT_GE(bone.parent, -1);
        ASSERT_LT(bone.parent, static_cast<int32_t>(bones.size()));
        if (bone.parent == -1) ++roots;
        // Following the parents reaches the root within the bone count.
        int32_t q = bone.parent;
        size_t steps = 0;
        // The step bound stops the walk on a cycle. For example, two bones that are each other's
        // parent keep q off -1 until steps passes bones.size(), and the check below then fails.
        while (q != -1 && steps <= bones.size()) {
            q = bones[static_cast<size_t>(q)].parent;
            ++steps;
        }
        EXPECT_EQ(q, -1) << bone.name << " is on a cycle";
        // A tag bone must hang directly from a plain bone: never at the root, and never under
        // another tag.
        if (bone.flags != 0) {
            ++tags;
            ASSERT_NE(bone.parent, -1) << bone.name;
            EXPECT_EQ(bones[static_cast<size_t>(bone.parent)].flags, 0) << bone.name;
        }
    }
    // The skeleton must have exactly one root, at least three tags, and each listed body part
    // exactly once.
    EXPECT_EQ(roots, 1);
    EXPECT_GE(tags, 3);
    for (const char* part :
         {"pelvis", "neck", "head", "hand_left", "hand_right", "foot_left", "foot_right"}) {
        EXPECT_EQ(names.count(part), 1u) << part;
    }
}

TEST(SampleModelTest, WalkLoopsSmoothly) {
    SampleModel model = MakeSampleModel({});
    const Bytes& mds = model.mds;
    const int32_t frames = At(mds, MdsHeader::frameCount);
    const int32_t boneCount = At(mds, MdsHeader::boneCount);
    bool moves = false;
    for (int32_t bone = 0; bone < boneCount; ++bone) {
        // Only fields 0, 1, 2, 4 and 5 of each compressed entry are compared.
        for (int field : {0, 1, 2, 4, 5}) {
            int largestStep = 0;
            for (int32_t f = 0; f + 1 < frames; ++f) {
                // The int16_t values are promoted to int before subtracting, so a jump from 32767
                // to -32768 counts as a step of 65535 and never wraps to 1.
                int step = std::abs(Angle(mds, f + 1, bone, field) - Angle(mds, f, bone, field));
                largestStep = std::max(largestStep, step);
            }
            // About 11 degrees a frame at most, and the step from the last
            // frame back to the first is no larger than any other.
            EXPECT_LE(largestStep, 2048) << "bone " << bone << " field " << field;
            int seam = std::abs(Angle(mds, 0, bone, field) - Angle(mds, frames - 1, bone, field));
            // The seam from the last frame to the first may exceed the largest step by one unit
            // and no more.
            EXPECT_LE(seam, largestStep + 1) << "bone " << bone << " field " << field;
            // At least one field must change across frames; otherwise a motionless model would
            // pass every bound above.
            moves = moves || largestStep > 0;
        }
    }
    EXPECT_TRUE(moves);
}

// Holds the sizes returned by BuildMdm and BuildMdx and the text both printed.
struct Conversion {
    int32_t mdmSize, mdxSize;
    std::string text;
};

// Fills output buffers sized to kMdmCapacity and kMdxCapacity and records the returned sizes.
// CaptureOutput gathers what both builders print through the Output it supplies.
Conversion Convert(const SampleModel& model, int32_t baseFrame) {
    Bytes mdm(static_cast<size_t>(kMdmCapacity));
    Bytes mdx(static_cast<size_t>(kMdxCapacity));
    int32_t size = static_cast<int32_t>(model.mds.size());
    Conversion result;
    result.text = fixture::CaptureOutput([&](const Output& out) {
        // Only the MDM build takes the base frame.
        result.mdmSize = BuildMdm(model.mds.data(), size, mdm.data(), baseFrame, out);
        result.mdxSize = BuildMdx(model.mds.data(), size, mdx.data(), out);
    });
    return result;
}

TEST(SampleModelTest, ConvertsWithoutWarning) {
    SampleModel model = MakeSampleModel({});
    // The test uses the first and the last of the sample's 32 frames as the base frame.
    for (int32_t baseFrame : {0, 31}) {
        Conversion conversion = Convert(model, baseFrame);
        EXPECT_EQ(conversion.mdmSize, model.mdmSize);
        EXPECT_EQ(conversion.mdxSize, model.mdxSize);
        // Either marker in the printed text counts as a warning.
        EXPECT_EQ(conversion.text.find("Oops"), std::string::npos) << conversion.text;
        EXPECT_EQ(conversion.text.find("ERROR"), std::string::npos) << conversion.text;
        // The exact summary line fixes the default skeleton at 40 bones, split into 36 plain and 4
        // tags.
        EXPECT_NE(conversion.text.find("MDS Bones\t\t\t:40 (Bone 36 + Tag 4)\n"),
                  std::string::npos);
    }
}

TEST(SampleModelTest, LargeModelNearTheLimits) {
    // The options are built from target sizes. The model must land between 9,400,000 and 9,500,000
    // bytes of MDS, and between 950,000 and 995,000 bytes of MDM. It must have exactly kMaxBones
    // bones, with no more than kMaxPlainBones plain ones.
    SampleModel model = MakeSampleModel(LargeSampleOptions(9500000, 995000));
    std::vector<int32_t> vertexCounts;
    CheckPackedLayout(model.mds, &vertexCounts);
    EXPECT_LE(model.mds.size(), 9500000u);
    EXPECT_GE(model.mds.size(), 9400000u);
    EXPECT_EQ(model.boneCount, kMaxBones);
    EXPECT_LE(model.boneCount - model.tagBoneCount, kMaxPlainBones);
    EXPECT_LE(model.mdmSize, 995000);
    EXPECT_GE(model.mdmSize, 950000);
    Conversion conversion = Convert(model, 0);
    EXPECT_EQ(conversion.mdmSize, model.mdmSize);
    EXPECT_EQ(conversion.mdxSize, model.mdxSize);
    EXPECT_EQ(conversion.text.find("Oops"), std::string::npos);
    EXPECT_EQ(conversion.text.find("ERROR"), std::string::npos);
}

// The example configurations of every MODE, run in order on the sample in
// one directory, as examples/run_sample.sh does.
TEST(SampleModelTest, ExamplesRunOnTheSample) {
    namespace fs = std::filesystem;
    // The examples are found from this source file's path through __FILE__, so the test needs the
    // source tree where it was compiled.
    const fs::path examples = fs::path(__FILE__).parent_path().parent_path() / "examples";
    ASSERT_TRUE(fs::exists(examples / "mode3" / "rigsplit.cfg")) << examples;
    const std::string dir = fixture::MakeScratchDir();
    ASSERT_FALSE(dir.empty());
    SampleOptions tall;
    tall.scalePercent = 110;
    // Both inputs are written once. Every mode then runs in the same directory, so later modes
    // also see the files earlier modes wrote.
    ASSERT_TRUE(fixture::WriteFileBytes(dir, "sample.mds", MakeSampleModel({}).mds));
    ASSERT_TRUE(fixture::WriteFileBytes(dir, "sample_tall.mds", MakeSampleModel(tall).mds));
    // outputs[mode - 1] is the file that the given mode must leave in the directory.
    const char* const outputs[] = {"sample_frame16.mdm", "sample_tall.mdx",       "sample.mdx",
                                   "sample_tags16.mdm",  "sample_tall_bones.mdx", "sample_150.mdm",
                                   "sample_150.mdx"};
    for (int mode = 1; mode <= 7; ++mode) {
        SCOPED_TRACE("MODE " + std::to_string(mode));
        // overwrite_existing is needed because each mode replaces the previous mode's
        // configuration at the same name.
        fs::copy_file(examples / ("mode" + std::to_string(mode)) / "rigsplit.cfg",
                      fs::path(dir) / "rigsplit.cfg", fs::copy_options::overwrite_existing);
        fixture::RunResult run = fixture::RunTool(dir);
        ASSERT_TRUE(run.exited);
        // Every mode is expected to exit with status 1.
        EXPECT_EQ(run.exitStatus, 1) << run.output;
        EXPECT_EQ(run.output.find("Oops"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("ERROR"), std::string::npos) << run.output;
        EXPECT_TRUE(fixture::FileExists(dir, outputs[mode - 1]));
    }
    fixture::RemoveScratchDir(dir);
}

// rigsplit-sample's command line: its usage on request, a value out of range
// refused with the range (never brought into it), and a model larger than
// rigsplit reads refused unless --oversize asks for one. Standard error is
// read with standard output.
TEST(SampleGeneratorTest, CommandLine) {
    // One run of the generator: its arguments, the expected exit status, the expected start of its
    // output, and whether it writes the output file.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string printedStart;  // the start of what it printed
        bool writes;               // out.mds made
    };
    const std::string tooFine =
        "rigsplit-sample: --rings 1000 with --sides 100 make too fine a mesh: rings times sides "
        "may be at most 20000\n";
    // Status 2 covers usage and range errors, status 1 covers size refusals, and 0 covers help,
    // version and written models. Only the status-0 cases with a file name expect out.mds.
    const Case cases[] = {
        {{"--help"}, 0, "usage: rigsplit-sample [--frames N]", false},
        {{"out.mds", "-h"}, 0, "usage: rigsplit-sample [--frames N]", false},
        {{"--version"}, 0, "rigsplit-sample " RIGSPLIT_PROJECT_VERSION "\n", false},
        {{}, 2, "usage: rigsplit-sample [--frames N]", false},
        {{"--frame", "3", "out.mds"}, 2, "usage: rigsplit-sample [--frames N]", false},
        {{"out.mds", "other.mds"}, 2, "usage: rigsplit-sample [--frames N]", false},
        {{"--bones", "10", "out.mds"},
         2,
         "rigsplit-sample: --bones needs a whole number from 40 to 128, not 10\n",
         false},
        {{"--bones", "200", "out.mds"},
         2,
         "rigsplit-sample: --bones needs a whole number from 40 to 128, not 200\n",
         false},
        {{"--sides", "2", "out.mds"},
         2,
         "rigsplit-sample: --sides needs a whole number from 3 to 1000, not 2\n",
         false},
        {{"--frames", "0", "out.mds"},
         2,
         "rigsplit-sample: --frames needs a whole number from 1 to 20000, not 0\n",
         false},
        {{"--scale", "12x", "out.mds"},
         2,
         "rigsplit-sample: --scale needs a whole number from 1 to 10000, not 12x\n",
         false},
        {{"out.mds", "--rings"},
         2,
         "rigsplit-sample: --rings needs a whole number from 1 to 1000\n",
         false},
        {{"--rings", "1000", "--sides", "100", "out.mds"}, 2, tooFine, false},
        {{"--rings", "1000", "out.mds"},
         1,
         "rigsplit-sample: these options make an MDS of ",
         false},
        {{"--rings", "60", "out.mds"},
         1,
         "rigsplit-sample: these options make an MDS that converts to an MDM of ",
         false},
        {{"--frames", "20000", "out.mds"},
         1,
         "rigsplit-sample: these options make an MDS of ",
         false},
        {{"--rings", "1000", "--oversize", "out.mds"}, 0, "out.mds: ", true},
        {{"--bones", "40", "--frames", "1", "out.mds"}, 0, "out.mds: ", true},
        {{"--bones", "128", "--sides", "3", "--rings", "1", "out.mds"}, 0, "out.mds: ", true},
        {{"--large", "out.mds"}, 0, "out.mds: ", true},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args) shown += " " + arg;
        SCOPED_TRACE("rigsplit-sample" + shown);
        const std::string dir = fixture::MakeScratchDir();
        ASSERT_FALSE(dir.empty());
        // The shell receives the executable as $0 and the arguments as $@. It merges standard
        // error into standard output, and exec replaces the shell so the status is the generator's
        // own.
        std::vector<std::string> command = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1",
                                            RIGSPLIT_SAMPLE_EXE};
        command.insert(command.end(), c.args.begin(), c.args.end());
        fixture::RunResult run = fixture::RunCommand(command, dir);
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.exitStatus, c.status) << run.output;
        // Only the start of the output is compared. Output shorter than the expected prefix yields
        // a shorter substring and fails.
        EXPECT_EQ(run.output.substr(0, c.printedStart.size()), c.printedStart) << run.output;
        EXPECT_EQ(fixture::FileExists(dir, "out.mds"), c.writes);
        // A status of 1 means the model was refused for size. The message must name the limit and
        // point to --oversize.
        if (c.status == 1) {
            EXPECT_NE(run.output.find("over rigsplit's limit of "), std::string::npos)
                << run.output;
            EXPECT_NE(run.output.find("add --oversize to write it anyway"), std::string::npos);
        }
        // Each case gets a fresh directory, so an out.mds left by one case cannot satisfy the
        // next.
        fixture::RemoveScratchDir(dir);
    }
}

}  // namespace
}  // namespace rigsplit
