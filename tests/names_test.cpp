// Names read from model files, printed: a control byte shows as \xNN
// wherever a program prints a name (the report, the bone list of a bone
// replacement, the sentences of errors and warnings, the inspector), so that
// a name can neither break a line nor reach the terminal as a control
// sequence; every other byte prints as it is.
#include "formats/names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "edit/edit.h"
#include "fixtures/model.h"
#include "fixtures/printed.h"
#include "fixtures/run_harness.h"
#include "fixtures/scratch.h"
#include "formats/formats.h"

namespace rigsplit::fixture {
namespace {

// The escape function itself.

struct EscapeCase {
    const char* label;
    std::string bytes;
    unsigned flags;
    std::string printed;
};

TEST(EscapeNameTest, EscapesControlBytesOnly) {
    const EscapeCase cases[] = {
        {"printable", "tag_weapon 2.0 ~!", 0, "tag_weapon 2.0 ~!"},
        {"line feed and ESC", "arm\n\x1b[2J", 0, "arm\\x0A\\x1B[2J"},
        {"first and last control byte", "\x01-\x1f", 0, "\\x01-\\x1F"},
        {"delete", "a\x7f", 0, "a\\x7F"},
        {"space is no control byte", " ", 0, " "},
        {"upper-case hex digits", "\x1a\x0b", 0, "\\x1A\\x0B"},
        {"bytes above 127 as they are", "\x80\x9b\xe9\xff", 0, "\x80\x9b\xe9\xff"},
        {"backslash as it is", "a\\x41", 0, "a\\x41"},
        {"backslash doubled on request", "a\\b", kEscapeBackslash, "a\\\\b"},
        {"Latin-1 controls on request", "\x80\x9f\xa0", kEscapeLatin1Controls, "\\x80\\x9F\xa0"},
        {"non-ASCII on request", "\xa0\xff", kEscapeNonAscii, "\\xA0\\xFF"},
    };
    for (const EscapeCase& c : cases) {
        EXPECT_EQ(EscapeName(c.bytes, c.flags), c.printed) << c.label;
        std::vector<char> out(4 * c.bytes.size() + 1);
        size_t written = EscapeName(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                    c.bytes.size(), out.data(), c.flags);
        EXPECT_EQ(std::string(out.data(), written), c.printed) << c.label;
        EXPECT_EQ(out[written], '\0') << c.label;
    }
}

// A name field stops at its first zero, and never reads past its 64 bytes.
TEST(EscapeNameTest, NameFieldStopsAtZeroAndAtItsEnd) {
    Bytes field = NameField("ab\ncd");
    EXPECT_STREQ(Printable(field.data()).text, "ab\\x0Acd");

    Bytes full(kNameSize + 8, 0x1b);  // 64 ESC bytes without a terminator, then more
    std::string expected;
    for (int i = 0; i < kNameSize; ++i) expected += "\\x1B";
    EXPECT_STREQ(Printable(full.data()).text, expected.c_str());
}

// The report.

TEST(ReportNamesTest, ControlBytesOfEveryNameAreEscaped) {
    Mdm mdm;
    mdm.name = "model\r\n";
    Surface surface;
    surface.name = "body\nWARNING:fake";
    surface.shader = "\x1b]0;title\x07skin";
    mdm.surfaces = {surface};
    Tag tag;
    tag.name = "tag\x7f";
    mdm.tags = {tag};
    const Bytes image = MdmImage(mdm);

    const std::string out = CaptureOutput([&](const Output& output) {
        ReportMdm(image.data(), static_cast<int32_t>(image.size()), output);
    });

    EXPECT_NE(out.find("MDM Name\t\t\t\t\t:model\\x0D\\x0A\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Surface Name\t\t\t\t:body\\x0AWARNING:fake\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Shader Name\t\t\t\t\t:\\x1B]0;title\\x07skin\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Name\t\t\t\t\t:tag\\x7F\n"), std::string::npos) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    EXPECT_EQ(out.find('\r'), std::string::npos);
}

// Whole runs.

bool HasLine(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

Frame OneFrame() { return Frame{}; }

using NameRun = WithScratchDir<testing::Test>;

// MODE 5 lists each replaced bone's name on a line of its own.
TEST_F(NameRun, BoneReplacementListsEscapedNames) {
    Mdx mdx;
    mdx.bones = {MakeBone("root", -1, 0, 1.0f), MakeBone("arm\n\x1b[2J", 0, 0, 2.0f)};
    mdx.frames = {OneFrame()};
    Mdx reference = mdx;
    reference.bones[1].boneLength = 3.0f;
    WriteInputs(dir, {{"a.mdx", MdxImage(mdx)},
                      {"ref.mdx", MdxImage(reference)},
                      {"rigsplit.cfg", Text("MODE=5\nMDXSOURCE=a.mdx\nREFERENCEMDX=ref.mdx\n"
                                            "MDX=out.mdx\n")}});
    RunResult run = RunTool(dir);
    EXPECT_EQ(run.exitStatus, 1) << run.output;
    EXPECT_TRUE(HasLine(run.output, "root")) << run.output;
    EXPECT_TRUE(HasLine(run.output, "arm\\x0A\\x1B[2J")) << run.output;
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
}

// A notice of the conversion names the tag bone in a "WARNING:" line that
// stays one line.
TEST_F(NameRun, WarningSentenceStaysOneLine) {
    Mds mds;
    mds.bones = {MakeBone("root", -1, 0), MakeBone("tag\nback", 0, 1), MakeBone("arm", 0, 0)};
    mds.frames = {OneFrame()};
    Surface surface;
    Vertex vertex;
    vertex.weights = {{1, 0, {0, 0, 0}}};
    surface.vertices = {vertex};
    surface.triangles = {{0, 0, 0}};
    mds.surfaces = {surface};
    WriteInputs(dir, {{"a.mds", MdsImage(mds)},
                      {"rigsplit.cfg", Text("MODE=1\nMDS=a.mds\nMDM=out.mdm\n")}});
    RunResult run = RunTool(dir);
    EXPECT_EQ(run.exitStatus, 1) << run.output;
    EXPECT_TRUE(HasLine(run.output,
                        "WARNING:Surface #0, vertex 0, weight 0 names tag bone #1 (tag\\x0Aback), "
                        "which the renumbering moves to MDX bone 1 (arm). The MDM moves 1 "
                        "reference to a tag bone this way."))
        << run.output;
}

// A fault names the bone in its "ERROR:" line, escaped.
TEST_F(NameRun, ErrorSentenceEscapesTheBoneName) {
    Mds mds;
    mds.bones = {MakeBone("root", -1, 0), MakeBone("\x1b]0;owned\x07", 9, 0)};
    mds.frames = {OneFrame()};
    WriteInputs(dir, {{"a.mds", MdsImage(mds)},
                      {"rigsplit.cfg", Text("MODE=2\nMDS=a.mds\nMDX=out.mdx\n")}});
    RunResult run = RunTool(dir);
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_TRUE(HasLine(run.output,
                        "ERROR:Bone #1 (\\x1B]0;owned\\x07) names parent 9, but the MDS has 2 "
                        "bones."))
        << run.output;
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
    EXPECT_FALSE(FileExists(dir, "out.mdx"));
}

// The inspector: a name in a list and the same name in the verdict, each
// escaped once.
TEST_F(NameRun, InspectorEscapesNamesAndVerdict) {
    Mdx mdx;
    mdx.bones = {MakeBone("root", -1, 0), MakeBone("arm\n\x1b[1m", 5, 0)};
    mdx.frames = {OneFrame()};
    WriteInputs(dir, {{"a.mdx", MdxImage(mdx)}});
    RunResult run = RunInspect(dir, {"a.mdx"});
    EXPECT_EQ(run.exitStatus, 1) << run.output;
    EXPECT_TRUE(HasLine(run.output,
                        "verdict: Bone #1 (arm\\x0A\\x1B[1m) names parent 5, but the "
                        "MDX has 2 bones. [badParent] (rigsplit-inspect --explain badParent)"))
        << run.output;
    EXPECT_NE(run.output.find("\"arm\\x0A\\x1B[1m\""), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace rigsplit::fixture
