// Whole MODE 2 runs that build the MDX over the MDS they have read and, for
// an MDS whose frames begin inside the MDX header's 96 bytes, in a buffer of
// its own: either way the saved MDX holds the bytes of a build into a
// separate buffer.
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

// Three bones, the middle one a tag bone, two frames of distinct angles.
Mds ThreeBoneMds() {
    Mds mds;
    mds.bones = {MakeBone("root", -1, 0, 1.0f), MakeBone("tag_a", 0, 1, 2.0f),
                 MakeBone("arm", 0, 0, 3.0f)};
    for (int f = 0; f < 2; ++f) {
        Frame frame;
        for (int i = 0; i < 13; ++i) frame.lengths[i] = static_cast<float>(f * 13 + i);
        for (int b = 0; b < 3; ++b) {
            Angles angles;
            angles.rotation[0] = static_cast<int16_t>(100 * f + b);
            angles.offset[1] = static_cast<int16_t>(-100 * f - b);
            frame.bones.push_back(angles);
        }
        mds.frames.push_back(frame);
    }
    return mds;
}

using MdxOverMdsRun = WithScratchDir<testing::Test>;

TEST_F(MdxOverMdsRun, SavedMdxIsTheSeparateBuild) {
    const Bytes packed = MdsImage(ThreeBoneMds());
    // Frames from offset 40: they overlap the MDS header, and an MDX header
    // written over them would overwrite the first frame before it moves.
    Bytes early = packed;
    SetInt32(early, MdsHeader::framesOffset, 40);
    for (const Bytes& mds : {packed, early}) {
        const BuildRun separate = RunBuildMdx(mds);
        ASSERT_GT(separate.result, 0) << separate.text;
        WriteInputs(dir,
                    {{"a.mds", mds}, {"rigsplit.cfg", Text("MODE=2\nMDS=a.mds\nMDX=out.mdx\n")}});
        RunResult run = RunTool(dir);
        EXPECT_EQ(run.exitStatus, 1) << run.output;
        EXPECT_TRUE(
            SameBytes(ReadFileBytes(dir, "out.mdx"),
                      Bytes(separate.buffer.begin(), separate.buffer.begin() + separate.result)));
    }
}

}  // namespace
}  // namespace rigsplit::fixture
