// --explain and the codes document: every code of the fault list has its
// section, whose meaning and remedy are the list's own words, and the
// documentation's table of codes says the same; the program prints a section
// and refuses a code it does not know.
#include "inspect/explain.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/run_harness.h"
#include "fixtures/scratch.h"
#include "formats/faults.h"

namespace rigsplit {
namespace {

namespace fs = std::filesystem;

// The repository root, two directories above this source file; README.md and docs/ are read from
// there, so these tests need the source tree where the build found it.
const fs::path kSourceDir = fs::path(__FILE__).parent_path().parent_path();

// True when line appears as a whole line of text. Prepending "\n" lets the first line match, and
// the needle's trailing "\n" means a last line with no newline is never found: "a\nb" has line "a"
// but not "b".
bool HasLine(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

std::string ReadText(const fs::path& path) {
    // Binary mode reads the bytes untranslated, so the comparison with the built-in document is
    // exact. A missing file gives an empty string.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(ExplainTest, EveryCodeHasItsSection) {
    std::set<std::string> listed;
    // Starts at 1, so entry 0 of kFaultKinds is not required to have a section and is not counted
    // in the set compared with ExplainedCodes.
    for (int i = 1; i < kFaultKindCount; ++i) {
        const FaultInfo& info = kFaultKinds[i];
        SCOPED_TRACE(info.code);
        listed.insert(info.code);
        std::string section = inspect::ExplainCode(info.code);
        ASSERT_FALSE(section.empty());
        // rfind with start position 0 can match only at the front, so this checks that the section
        // opens with its code and a blank line.
        EXPECT_EQ(section.rfind(std::string(info.code) + "\n\n", 0), 0u) << section;
        EXPECT_TRUE(HasLine(section, std::string("Severity: ") + SeverityName(info.severity)));
        EXPECT_TRUE(HasLine(section, std::string("What it means: ") + info.summary)) << section;
        EXPECT_TRUE(HasLine(section, std::string("What to do: ") + info.remedy)) << section;
        EXPECT_NE(section.find("\nUsual cause: "), std::string::npos) << section;
        // A "## " heading inside the section means its extraction ran on into the following
        // section of the document.
        EXPECT_EQ(section.find("## "), std::string::npos) << "runs into the next section";
    }
    std::vector<std::string> explained = inspect::ExplainedCodes();
    // Set equality shows that both sides hold the same codes. The size check below catches a code
    // listed twice, which the set would hide.
    EXPECT_EQ(std::set<std::string>(explained.begin(), explained.end()), listed);
    EXPECT_EQ(explained.size(), listed.size()) << "a code explained twice";
    EXPECT_EQ(inspect::ExplainCode("none"), "");
    // The lower-cased spelling of a real code finds nothing, so lookup is case-sensitive.
    EXPECT_EQ(inspect::ExplainCode("shortimage"), "");
}

// The program carries the document as it is in the source tree.
TEST(ExplainTest, BuiltInDocumentIsTheSourceFile) {
    // Byte-for-byte equality, so editing docs/codes.md without rebuilding the program, or the
    // reverse, fails here.
    EXPECT_EQ(inspect::CodesDocument(), ReadText(kSourceDir / "docs" / "codes.md"));
}

// The table of codes in the README (or wherever the documentation keeps
// it): one row per code, "| `code` | severity | meaning | what to do |", in
// the list's words.
TEST(ExplainTest, DocumentationTableSaysTheSame) {
    std::vector<fs::path> documents = {kSourceDir / "README.md"};
    for (const auto& entry : fs::directory_iterator(kSourceDir / "docs")) {
        // codes.md is left out because its sections are checked above. Every other Markdown file
        // in docs/ may hold the table.
        if (entry.path().extension() == ".md" && entry.path().filename() != "codes.md") {
            documents.push_back(entry.path());
        }
    }
    for (int i = 1; i < kFaultKindCount; ++i) {
        const FaultInfo& info = kFaultKinds[i];
        const std::string row = std::string("| `") + info.code + "` | " +
                                SeverityName(info.severity) + " | " + info.summary + " | " +
                                info.remedy + " |";
        int found = 0;
        for (const fs::path& document : documents) {
            std::string text = ReadText(document);
            // Only documents with a row starting with this code are checked. Each such row must
            // equal the expected row exactly, and at least one document must have one.
            if (text.find(std::string("| `") + info.code + "` |") == std::string::npos) continue;
            ++found;
            EXPECT_TRUE(HasLine(text, row))
                << document << " has another row for " << info.code << "; expected:\n"
                << row;
        }
        EXPECT_GE(found, 1) << "no table row for " << info.code;
    }
}

using ExplainRun = fixture::WithScratchDir<testing::Test>;

TEST_F(ExplainRun, PrintsTheSection) {
    // The printed section is the same text the section checks above require, with a blank line
    // between its parts.
    fixture::RunResult run = fixture::RunInspect(dir, {"--explain", "movedInMdx"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output,
              "movedInMdx\n"
              "\n"
              "Severity: warning\n"
              "\n"
              "What it means: An MDX parent that is a tag bone moves to the plain bone after it.\n"
              "\n"
              "Usual cause: A plain bone hung on a tag bone in the source MDS.\n"
              "\n"
              "What to do: Check the hierarchy; hang plain bones on plain bones to silence "
              "this.\n");
}

TEST_F(ExplainRun, RefusesWhatIsNoCode) {
    // The tail every unknown-code refusal ends with: the codes in the fault list's order, then a
    // newline.
    const std::string codes =
        "; the codes are: shortImage, negativeCount, tooMany, outsideImage, noProgress, overlap, "
        "badBoneIndex, badParent, noParent, parentCycle, outsideMdxSkeleton, tooLarge, "
        "surfaceAfterTags, wrongIdent, wrongVersion, noFrames, notInMdx, chainMismatch, "
        "surfaceSizeMismatch, movedInMdm, movedInMdx\n";
    struct Case {
        std::vector<std::string> args;
        std::string output;  // the whole merged output
    };
    const Case cases[] = {
        {{"--explain", "noSuchCode"}, "rigsplit-inspect: no code \"noSuchCode\"" + codes},
        // The sound file's "code" explains nothing.
        {{"--explain", "none"}, "rigsplit-inspect: no code \"none\"" + codes},
        {{"--explain", "shortImage", "a.mds"},
         "rigsplit-inspect: --explain takes a code and no FILE\n"},
    };
    for (const Case& c : cases) {
        fixture::RunResult run = fixture::RunInspect(dir, c.args, true);
        // Each refusal exits with status 2. args[1] names the failing case in the message.
        EXPECT_EQ(run.exitStatus, 2) << c.args[1];
        EXPECT_EQ(run.output, c.output);
    }
}

}  // namespace
}  // namespace rigsplit
