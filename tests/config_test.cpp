// The configuration parser: line grammar, keys, values, messages and line numbers.
//
// Every case writes its text to a file of its own, hands ParseConfigFile a RunConfig
// filled with a sentinel byte, and checks the result, the printed text, every field
// (set ones hold their value, the others still hold the sentinel) and keysSet.
#include "driver/config.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "fixtures/printed.h"
#include "fixtures/scratch.h"

namespace rigsplit {
namespace {

namespace fs = std::filesystem;
using fixture::ProgramScratchDir;
using fixture::WriteScratchFile;

// Every byte of the RunConfig under test is filled with this value before parsing, so any field
// the parser leaves alone still reads as a run of it afterwards.
constexpr uint8_t kSentinel = 0xA5;
// The int32 that four sentinel bytes form; all four bytes are equal, so it is the same on either
// byte order, and untouched integer fields are compared against it.
constexpr int32_t kSentinelInt = static_cast<int32_t>(0xA5A5A5A5u);

// The keys as they are written in the file, in RunConfig order.
const char* const kKeyNames[kKeyCount] = {
    "MODE",
    "MDS",
    "MDM",
    "MDX",
    "REPORT",
    "BASEFRAME",
    "REPLACEMDMNAME",
    "MDMNAME",
    "REPLACEMDXNAME",
    "MDXNAME",
    "RESCALEFACTOR",
    "REFERENCEMDM",
    "REFERENCEMDX",
    "MDMSOURCE",
    "MDXSOURCE",
};

// A string literal with its embedded zero bytes kept.
template <size_t N>
std::string Raw(const char (&text)[N]) {
    // N counts the literal's terminating zero, so N - 1 keeps every byte written, embedded zeros
    // included; building from the bare pointer would stop at the first zero, e.g.
    // Raw("MO\0DE=1\n") gives 8 bytes where the pointer form gives 2.
    return std::string(text, N - 1);
}

// n characters that never repeat within 62, so a cut in the wrong place shows.
std::string Pattern(size_t n) {
    // 62 digits and letters; the literal's terminating zero sits at index 62, which i % 62 never
    // reaches.
    static const char kAlphabet[] =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        // Pattern(64) ends in "YZ01", so a field cut one character early or late differs in its
        // last character from the expected substring.
        text += kAlphabet[i % 62];
    }
    return text;
}

// The four messages the parser prints, with the line number counted from 1; NoValue alone has no
// full stop before its line feed, and output is compared byte for byte, so each must keep this
// exact form.
std::string NoValue(int line) {
    return "Parsing config error at line " + std::to_string(line) + ":No Value\n";
}
std::string NoSuchKey(int line, const std::string& key) {
    return "Parsing config error at line " + std::to_string(line) + ":No such key(" + key + ").\n";
}
std::string TooLongKey(int line) {
    return "Parsing config error at line " + std::to_string(line) + ":Too long key entry.\n";
}
std::string InvalidMode(int line) {
    return "Parsing config error at line " + std::to_string(line) + ":Invalid MODE value\n";
}

// Where a key lands in RunConfig: a text field of some width, or an integer.
struct FieldRef {
    // For a known key exactly one of text and number is non-null; width is the size of the text
    // array, which the checks below scan to its end.
    char* text;
    size_t width;
    int32_t* number;
};

// Maps a key index to the RunConfig member it fills: paths are 256 bytes wide, names, references
// and sources 64, and the cut cases expect one fewer character kept. An unknown index gets all
// members null.
FieldRef FieldOf(RunConfig& config, int key) {
    switch (key) {
        case kKeyMode: return {nullptr, 0, &config.MODE};
        case kKeyMds: return {config.MDS, 256, nullptr};
        case kKeyMdm: return {config.MDM, 256, nullptr};
        case kKeyMdx: return {config.MDX, 256, nullptr};
        case kKeyReport: return {nullptr, 0, &config.REPORT};
        case kKeyBaseFrame: return {nullptr, 0, &config.BASEFRAME};
        case kKeyReplaceMdmName: return {nullptr, 0, &config.REPLACEMDMNAME};
        case kKeyMdmName: return {config.MDMNAME, 64, nullptr};
        case kKeyReplaceMdxName: return {nullptr, 0, &config.REPLACEMDXNAME};
        case kKeyMdxName: return {config.MDXNAME, 64, nullptr};
        case kKeyRescaleFactor: return {nullptr, 0, &config.RESCALEFACTOR};
        case kKeyReferenceMdm: return {config.REFERENCEMDM, 64, nullptr};
        case kKeyReferenceMdx: return {config.REFERENCEMDX, 64, nullptr};
        case kKeyMdmSource: return {config.MDMSOURCE, 64, nullptr};
        case kKeyMdxSource: return {config.MDXSOURCE, 64, nullptr};
        default: return {nullptr, 0, nullptr};
    }
}

// The scratch RunConfig is never read; only the addresses of its members are taken, so its
// contents don't matter.
bool IsTextKey(int key) {
    RunConfig scratch;
    return FieldOf(scratch, key).text != nullptr;
}

// Same scratch use as IsTextKey, returning the width instead; integer keys give 0.
size_t TextWidth(int key) {
    RunConfig scratch;
    return FieldOf(scratch, key).width;
}

struct Field {
    int key;
    std::string text;  // for a text key
    int32_t number;    // for an integer key
};

// The unused member of each pair stays empty or zero; the check reads only the one that FieldOf
// gives the key.
Field Text(int key, const std::string& text) { return {key, text, 0}; }
Field Number(int key, int32_t number) { return {key, "", number}; }

// result is what ParseConfigFile returns: 1 when the whole file parses, -1 at the first error,
// after which later lines set nothing.
struct ConfigCase {
    std::string name;
    std::string file;
    int result;
    std::string output;
    std::vector<Field> fields;  // every key the file sets, with its final value
    uint32_t unchecked = 0;     // keys whose field and keysSet bit may hold anything
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

// A key's bit in keysSet is its index; the fifteen keys fit in a uint32_t.
uint32_t Bit(int key) { return 1u << key; }

// The table covers skipped lines, key matching, MODE, values, line numbering, CR, byte order mark
// and zero bytes; the pushes after it add cuts and piece boundaries worked out from lengths.
std::vector<ConfigCase> GrammarCases() {
    // From these cases: lines shorter than three characters are skipped, so "ab" and "==" set
    // nothing, while three blanks are read and fail with No Value for lack of an equals sign; only
    // "//" at the first column makes a comment. MODE takes 1 to 7 and needs a digit first;
    // "4294967297" wraps to 1 and passes, "4294967295" wraps to -1, the value ParseDecimal gives
    // for no digit, and is refused like an empty MODE. Refused MODE cases mark the key unchecked.
    std::vector<ConfigCase> cases = {
        // Files that set nothing.
        {"EmptyFile", "", 1, "", {}},
        {"OnlyLineFeeds", "\n\n\n", 1, "", {}},
        {"OnlyCommentsAndShortLines",
         "// a comment\n//\n//MODE=0\n///\na\nab\nA=\n=\n==\n\n// MODE=9",
         1,
         "",
         {}},
        {"CommentWithoutLineFeedAtEnd", "// last", 1, "", {}},
        {"ThreeBlanksHaveNoValue", "\n   \n", -1, NoValue(2), {}},
        {"SingleSlashIsNoComment", "/x=1\n", -1, NoSuchKey(1, "/x"), {}},
        {"SingleSlashLineHasNoValue", "/ comment\n", -1, NoValue(1), {}},
        {"CommentAfterBlankHasNoValue", " //x\n", -1, NoValue(1), {}},
        {"CommentAfterBlankIsAKey", " //MODE=1\n", -1, NoSuchKey(1, " //MODE"), {}},
        {"CommentAfterTabHasNoValue", "\t// comment\n", -1, NoValue(1), {}},
        {"LineWithoutEquals", "MODE 1\n", -1, NoValue(1), {}},

        // Keys match whole, byte for byte.
        {"KeyInLowerCase", "mode=1\n", -1, NoSuchKey(1, "mode"), {}},
        {"KeyInMixedCase", "Mds=a\n", -1, NoSuchKey(1, "Mds"), {}},
        {"BlankBeforeEquals", "MODE =1\n", -1, NoSuchKey(1, "MODE "), {}},
        {"BlankBeforeKey", " MODE=1\n", -1, NoSuchKey(1, " MODE"), {}},
        {"TabBeforeKey", "\tMODE=1\n", -1, NoSuchKey(1, "\tMODE"), {}},
        {"LetterAppendedToKey", "MDSX=a\n", -1, NoSuchKey(1, "MDSX"), {}},
        {"ShortKeyDoesNotMatchLongKey", "MDMSOURC=a\n", -1, NoSuchKey(1, "MDMSOURC"), {}},
        {"LongKeyNotMatchedByPrefix", "MDXSOURCES=a\n", -1, NoSuchKey(1, "MDXSOURCES"), {}},
        {"PartialKey", "MD=a\n", -1, NoSuchKey(1, "MD"), {}},
        {"EmptyKey", "=abc\n", -1, NoSuchKey(1, ""), {}},
        {"EmptyKeyAndEmptyValueAfterTwoEquals", "===\n", -1, NoSuchKey(1, ""), {}},
        {"KeyWithHighByte", "MD\xC5=a\n", -1, NoSuchKey(1, "MD\xC5"), {}},

        // MODE values.
        {"ModeOne", "MODE=1\n", 1, "", {Number(kKeyMode, 1)}},
        {"ModeSeven", "MODE=7\n", 1, "", {Number(kKeyMode, 7)}},
        {"ModeWithTrailingComment", "MODE=3 // c\n", 1, "", {Number(kKeyMode, 3)}},
        {"ModeWithLeadingZero", "MODE=03\n", 1, "", {Number(kKeyMode, 3)}},
        {"ModeWrappingToOne", "MODE=4294967297\n", 1, "", {Number(kKeyMode, 1)}},
        {"ModeWithBlankBeforeDigit", "MODE= 3\n", -1, InvalidMode(1), {}, Bit(kKeyMode)},
        {"ModeWithTabBeforeDigit", "MODE=\t3\n", -1, InvalidMode(1), {}, Bit(kKeyMode)},
        {"ModeEmpty", "MODE=\n", -1, InvalidMode(1), {}, Bit(kKeyMode)},
        {"ModeZero", "MODE=0\n", -1, InvalidMode(1), {}, Bit(kKeyMode)},
        {"ModeEight", "MODE=8\n", -1, InvalidMode(1), {}, Bit(kKeyMode)},
        {"ModeNegative", "MODE=-1\n", -1, InvalidMode(1), {}, Bit(kKeyMode)},
        {"ModePlusSign", "MODE=+3\n", -1, InvalidMode(1), {}, Bit(kKeyMode)},
        {"ModeHighByte", "MODE=\xB3\n", -1, InvalidMode(1), {}, Bit(kKeyMode)},
        {"ModeWrappingToMinusOne", "MODE=4294967295\n", -1, InvalidMode(1), {}, Bit(kKeyMode)},

        // Values.
        {"EmptyTextValue", "MDS=\n", 1, "", {Text(kKeyMds, "")}},
        {"EmptyIntegerValue", "REPORT=\n", 1, "", {Number(kKeyReport, -1)}},
        {"ValueKeepsBlanksTabsAndEquals",
         "MDS= a\tb=c= \t\n",
         1,
         "",
         {Text(kKeyMds, " a\tb=c= \t")}},
        {"ValueAfterLeadingBlank", "MDM= out.mdm\n", 1, "", {Text(kKeyMdm, " out.mdm")}},
        {"ReportNotANumber", "REPORT=yes\n", 1, "", {Number(kKeyReport, -1)}},
        {"BaseFrameNegative", "BASEFRAME=-5\n", 1, "", {Number(kKeyBaseFrame, -1)}},
        {"NumberEndsAtFirstNonDigit",
         "RESCALEFACTOR=150%\n",
         1,
         "",
         {Number(kKeyRescaleFactor, 150)}},
        {"IntegerWrapsToMinusOne", "BASEFRAME=4294967295\n", 1, "", {Number(kKeyBaseFrame, -1)}},
        {"IntegerWrapsToMinimum",
         "RESCALEFACTOR=2147483648\n",
         1,
         "",
         {Number(kKeyRescaleFactor, INT32_MIN)}},
        {"IntegerWrapsToOne",
         "REPLACEMDMNAME=4294967297\n",
         1,
         "",
         {Number(kKeyReplaceMdmName, 1)}},
        {"IntegerWrapsManyTimes",
         "REPLACEMDXNAME=99999999999\n",
         1,
         "",
         {Number(kKeyReplaceMdxName, 1215752191)}},
        {"HighByteIsNoDigit",
         "REPORT=\xB3\nBASEFRAME=2\xB9\n",
         1,
         "",
         {Number(kKeyReport, -1), Number(kKeyBaseFrame, 2)}},
        {"TextKeepsHighBytes",
         "MDS=\xC3\xA9\xFF\x80\n",
         1,
         "",
         {Text(kKeyMds, "\xC3\xA9\xFF\x80")}},
        {"KeySetTwiceKeepsLater",
         "MODE=1\nMDS=longer.mds\nMODE=2\nMDS=a\n",
         1,
         "",
         {Number(kKeyMode, 2), Text(kKeyMds, "a")}},

        // Line numbers count every line read, skipped ones included.
        {"ErrorAfterThreeComments",
         "// one\n// two\n// three\nMODX=1\n",
         -1,
         NoSuchKey(4, "MODX"),
         {}},
        {"ErrorAfterShortLines",
         "\nab\n\nMODE=2\nBAD=1\nMDM=never\n",
         -1,
         NoSuchKey(5, "BAD"),
         {Number(kKeyMode, 2)}},
        {"EarlierLinesStayAfterError",
         "MODE=2\nMDS=a.mds\nBASEFRAME=x\nFOO=1\nMDM=b\n",
         -1,
         NoSuchKey(4, "FOO"),
         {Number(kKeyMode, 2), Text(kKeyMds, "a.mds"), Number(kKeyBaseFrame, -1)}},

        // The last line needs no LF.
        {"LastLineWithoutLineFeed",
         "MODE=5\nMDS=abc",
         1,
         "",
         {Number(kKeyMode, 5), Text(kKeyMds, "abc")}},
        {"OnlyLineWithoutLineFeed", "MODE=6", 1, "", {Number(kKeyMode, 6)}},
        {"ErrorOnLastLineWithoutLineFeed",
         "MODE=5\nFOO=1",
         -1,
         NoSuchKey(2, "FOO"),
         {Number(kKeyMode, 5)}},

        // A CR directly before an LF is dropped; any other CR is an ordinary character.
        {"CrLfDropsCr", "MDS=ab\r\nMODE=3\r\n", 1, "", {Text(kKeyMds, "ab"), Number(kKeyMode, 3)}},
        {"CrInsideValueKept", "MDS=a\rb\n", 1, "", {Text(kKeyMds, "a\rb")}},
        {"CrInsideKeyKept", "MODE\r=1\n", -1, NoSuchKey(1, "MODE\r"), {}},
        {"OnlyLastOfTwoCrsDropped", "MDS=a\r\r\n", 1, "", {Text(kKeyMds, "a\r")}},
        {"CrAtEndOfFileKept", "MDX=ab\r", 1, "", {Text(kKeyMdx, "ab\r")}},
        {"TwoCharLineWithCrLfSkipped", "ab\r\nMODE=1\r\n", 1, "", {Number(kKeyMode, 1)}},
        {"CrLfLineOfThreeBlanks", "   \r\n", -1, NoValue(1), {}},
        {"CrLfLineNumbers", "// c\r\n\r\nBAD=1\r\n", -1, NoSuchKey(3, "BAD"), {}},

        // A UTF-8 byte order mark as the file's first three bytes is skipped,
        // once; the bytes read ahead to look for it come back in order.
        {"ByteOrderMarkAlone", "\xEF\xBB\xBF", 1, "", {}},
        {"ByteOrderMarkSkipped", "\xEF\xBB\xBFMODE=2\n", 1, "", {Number(kKeyMode, 2)}},
        {"ByteOrderMarkBeforeShortLine",
         "\xEF\xBB\xBF"
         "ab\nMODE=1\n",
         1,
         "",
         {Number(kKeyMode, 1)}},
        {"ByteOrderMarkTwice",
         "\xEF\xBB\xBF\xEF\xBB\xBFMODE=1\n",
         -1,
         NoSuchKey(1, "\xEF\xBB\xBFMODE"),
         {}},
        {"CutByteOrderMarkIsShortLine", "\xEF\xBB", 1, "", {}},
        {"FirstByteOfMarkBeforeCrLf", "\xEF\r\nMODE=1\n", 1, "", {Number(kKeyMode, 1)}},
        {"TwoBytesOfMarkBeforeCr", "\xEF\xBB\rX=1\n", -1, NoSuchKey(1, "\xEF\xBB\rX"), {}},

        // A zero byte ends the text of its line.
        {"ZeroByteEndsValue",
         Raw("MDS=ab\0cd\nBAD=1\n"),
         -1,
         NoSuchKey(2, "BAD"),
         {Text(kKeyMds, "ab")}},
        {"ZeroByteAtStartSkipsLine", Raw("\0MODE=9\nMODE=4\n"), 1, "", {Number(kKeyMode, 4)}},
        {"ZeroByteLeavesShortLine", Raw("MO\0DE=1\n"), 1, "", {}},
        {"ZeroByteBeforeEquals", Raw("MODE\0=1\n"), -1, NoValue(1), {}},
    };

    // Text values are cut to the field's width less one.
    const std::string long300 = Pattern(300);
    // A 300-character path goes into a 256-byte field: 255 characters are kept and the last byte
    // holds the terminator.
    cases.push_back(
        {"LongPathCut", "MDS=" + long300 + "\n", 1, "", {Text(kKeyMds, long300.substr(0, 255))}});
    // 255 characters is the longest path kept whole.
    cases.push_back({"PathOf255Kept",
                     "MDM=" + long300.substr(0, 255) + "\n",
                     1,
                     "",
                     {Text(kKeyMdm, long300.substr(0, 255))}});
    // One character past that loses its final character.
    cases.push_back({"PathOf256Cut",
                     "MDX=" + long300.substr(0, 256) + "\n",
                     1,
                     "",
                     {Text(kKeyMdx, long300.substr(0, 255))}});
    // The 64-byte fields follow the same rule: 63 characters kept, one fewer than the width.
    cases.push_back({"ShortFieldOf63Kept",
                     "MDMSOURCE=" + long300.substr(0, 63) + "\n",
                     1,
                     "",
                     {Text(kKeyMdmSource, long300.substr(0, 63))}});
    cases.push_back({"ShortFieldOf64Cut",
                     "MDXSOURCE=" + long300.substr(0, 64) + "\n",
                     1,
                     "",
                     {Text(kKeyMdxSource, long300.substr(0, 63))}});
    // A value far over a short field is cut to the same 63, not to the path width.
    cases.push_back({"ShortFieldLongValueCut",
                     "REFERENCEMDM=" + long300 + "\n",
                     1,
                     "",
                     {Text(kKeyReferenceMdm, long300.substr(0, 63))}});

    // Key length: 255 characters pass the length test, 256 do not.
    const std::string key255(255, 'K');
    const std::string key256(256, 'K');
    // A 255-character key passes the length test, then fails the lookup and is reported in full.
    cases.push_back({"KeyOf255",
                     "MODE=2\n" + key255 + "=1\n",
                     -1,
                     NoSuchKey(2, key255),
                     {Number(kKeyMode, 2)}});
    cases.push_back(
        {"KeyOf256", "MODE=2\n" + key256 + "=1\n", -1, TooLongKey(2), {Number(kKeyMode, 2)}});
    // Without an equals sign the same 255/256 boundary decides between No Value and Too long key
    // entry, so the length is tested before the missing value.
    cases.push_back({"LineWithoutEqualsOf255", key255 + "\n", -1, NoValue(1), {}});
    cases.push_back({"LineWithoutEqualsOf256", key256 + "\n", -1, TooLongKey(1), {}});
    // A 1022-character line is still a single piece, so it fails on length, not through splitting.
    cases.push_back(
        {"LineWithoutEqualsOf1022", std::string(1022, 'L') + "\n", -1, TooLongKey(1), {}});

    // Long lines are read in pieces of at most 1023 characters, each one a line.
    const std::string value1018 = Pattern(1018);
    // "MDS=" plus 1019 characters is 1023, exactly one full piece, which leaves the LF for the
    // next read.
    const std::string value1019 = Pattern(1019);
    cases.push_back({"LineOf1022IsOnePiece",
                     "MDS=" + value1018 + "\nBAD=1\n",
                     -1,
                     NoSuchKey(2, "BAD"),
                     {Text(kKeyMds, value1018.substr(0, 255))}});
    cases.push_back({"LineOf1023LeavesLineFeedPiece",
                     "MDS=" + value1019 + "\nBAD=1\n",
                     -1,
                     NoSuchKey(3, "BAD"),
                     {Text(kKeyMds, value1019.substr(0, 255))}});
    cases.push_back(
        {"SecondPieceSetsKey",
         "MDX=" + value1019 + "MODE=2\nREPORT=0\nBAD=1\n",
         -1,
         NoSuchKey(4, "BAD"),
         {Text(kKeyMdx, value1019.substr(0, 255)), Number(kKeyMode, 2), Number(kKeyReport, 0)}});
    cases.push_back({"SecondPieceTooLong",
                     "MDS=" + value1019 + std::string(1023, 'A') + "\n",
                     -1,
                     TooLongKey(2),
                     {Text(kKeyMds, value1019.substr(0, 255))}});
    // The second piece, "REPORT=" plus 1016 sevens, fills exactly 1023 characters, so the LF is a
    // third piece; the sevens wrap in ParseDecimal to the large expected REPORT.
    cases.push_back({"ThirdPieceOnlyLineFeed",
                     "MDS=" + value1019 + "REPORT=" + std::string(1016, '7') + "\nBAD=1\n",
                     -1,
                     NoSuchKey(4, "BAD"),
                     {Text(kKeyMds, value1019.substr(0, 255)), Number(kKeyReport, 1908874353)}});
    cases.push_back({"CommentDoesNotSpanPieces",
                     "//" + std::string(1021, 'c') + "MODE=3\nX=1\n",
                     -1,
                     NoSuchKey(3, "X"),
                     {Number(kKeyMode, 3)}});
    // The byte order mark is not part of the first line's piece.
    cases.push_back({"ByteOrderMarkBeforeLineOf1022",
                     "\xEF\xBB\xBFMDS=" + value1018 + "\nBAD=1\n",
                     -1,
                     NoSuchKey(2, "BAD"),
                     {Text(kKeyMds, value1018.substr(0, 255))}});
    cases.push_back({"LineOf1022WithCrLfIsOnePiece",
                     "MDS=" + value1018 + "\r\nBAD=1\n",
                     -1,
                     NoSuchKey(2, "BAD"),
                     {Text(kKeyMds, value1018.substr(0, 255))}});
    cases.push_back({"LineOf1023WithCrLfLeavesLineFeedPiece",
                     "MDS=" + value1019 + "\r\nBAD=1\n",
                     -1,
                     NoSuchKey(3, "BAD"),
                     {Text(kKeyMds, value1019.substr(0, 255))}});
    // The second piece "MDX=z" ends the file without an LF and still sets MDX.
    cases.push_back(
        {"LongLineWithoutLineFeedAtEnd",
         "MODE=1\nMDM=" + value1019 + "MDX=z",
         1,
         "",
         {Number(kKeyMode, 1), Text(kKeyMdm, value1019.substr(0, 255)), Text(kKeyMdx, "z")}});

    // Every key lands in its own field with its own width.
    int32_t number = 11;
    // Each key alone, to catch a key written into another key's field; integer keys get 11, 12 and
    // so on, each distinct, except MODE, which only takes 1 to 7 and gets 4.
    for (int key = 0; key < kKeyCount; ++key) {
        const std::string name = kKeyNames[key];
        if (!IsTextKey(key)) {
            const int32_t value = key == kKeyMode ? 4 : number++;
            cases.push_back({"Sets" + name,
                             name + "=" + std::to_string(value) + "\n",
                             1,
                             "",
                             {Number(key, value)}});
            continue;
        }
        // long300 is longer than any field, so the kept length shows the field's width: 255 for
        // paths, 63 for the others.
        const size_t keep = TextWidth(key) - 1;
        cases.push_back({"Sets" + name,
                         name + "=" + long300 + "\n",
                         1,
                         "",
                         {Text(key, long300.substr(0, keep))}});
    }

    // All fifteen keys in one file.
    std::string all;
    std::vector<Field> allFields;
    // All fifteen keys in one file, to check that setting one key doesn't overwrite another.
    for (int key = 0; key < kKeyCount; ++key) {
        const std::string name = kKeyNames[key];
        if (IsTextKey(key)) {
            // The key name as prefix makes each value distinct; the tail grows with the key index,
            // so MDS gets "MDS/" plus 20 characters and fits, while MDXSOURCE gets "MDXSOURCE/"
            // plus 280 and is cut to 63.
            const std::string value = name + "/" + Pattern(static_cast<size_t>(key) * 20);
            all += name + "=" + value + "\n";
            allFields.push_back(Text(key, value.substr(0, TextWidth(key) - 1)));
        } else {
            // MODE takes 7, the top of its range; the other integers take 1000 plus their index.
            const int32_t value = key == kKeyMode ? 7 : 1000 + key;
            all += name + "=" + std::to_string(value) + "\n";
            allFields.push_back(Number(key, value));
        }
    }
    cases.push_back({"AllKeysInOneFile", all, 1, "", allFields});
    return cases;
}

class ConfigFileTest : public testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigFileTest, ParsesAsExpected) {
    const ConfigCase& c = GetParam();
    // Each case writes a file named after itself, so no two cases share a file.
    const fs::path file = WriteScratchFile(c.name + ".cfg", c.file);

    RunConfig config;
    std::memset(&config, kSentinel, sizeof config);
    config.keysSet = 0;  // the parser only adds the bits of the keys it sets

    int result = 0;
    // CaptureOutput collects what the parser writes through the given Output, compared below with
    // the expected message.
    const std::string output = fixture::CaptureOutput(
        [&](const Output& out) { result = ParseConfigFile(file.string().c_str(), &config, out); });
    fs::remove(file);

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(output, c.output);

    // Gathers a bit for each key the case expects set, compared with keysSet at the end.
    uint32_t expectedBits = 0;
    for (int key = 0; key < kKeyCount; ++key) {
        SCOPED_TRACE(kKeyNames[key]);
        if (c.unchecked & Bit(key)) {
            continue;
        }
        const FieldRef field = FieldOf(config, key);
        // If a case lists a key twice, the last entry wins.
        const Field* expected = nullptr;
        for (const Field& f : c.fields) {
            if (f.key == key) expected = &f;
        }
        // A key the file doesn't set must leave its whole field as the sentinel, over the full
        // width for text, so a stray terminator or partial write shows here.
        if (expected == nullptr) {
            if (field.text != nullptr) {
                EXPECT_EQ(std::string(field.text, field.width),
                          std::string(field.width, static_cast<char>(kSentinel)));
            } else {
                EXPECT_EQ(*field.number, kSentinelInt);
            }
            continue;
        }
        expectedBits |= Bit(key);
        if (field.text != nullptr) {
            // strnlen stops at the width, so an unterminated field is measured without reading
            // past it, and the next line then reports it.
            const size_t length = strnlen(field.text, field.width);
            EXPECT_LT(length, field.width) << "text field not terminated";
            EXPECT_EQ(std::string(field.text, length), expected->text);
        } else {
            EXPECT_EQ(*field.number, expected->number);
        }
    }
    // Masking out the unchecked keys lets a refused MODE leave its bit either way, while every
    // other bit must match exactly.
    EXPECT_EQ(config.keysSet & ~c.unchecked, expectedBits);
}

// Each test's name suffix is its case name, which gtest requires to be letters, digits and
// underscores; the case names keep to that.
INSTANTIATE_TEST_SUITE_P(Grammar, ConfigFileTest, testing::ValuesIn(GrammarCases()),
                         [](const testing::TestParamInfo<ConfigCase>& param) {
                             return param.param.name;
                         });

// A file that can't be opened makes ParseConfigFile return -1 with its own message and touch no
// field.
TEST(ConfigFileOpen, MissingFileFails) {
    const fs::path file = ProgramScratchDir() / "does_not_exist.cfg";
    RunConfig config;
    std::memset(&config, kSentinel, sizeof config);

    int result = 0;
    const std::string output = fixture::CaptureOutput(
        [&](const Output& out) { result = ParseConfigFile(file.string().c_str(), &config, out); });

    EXPECT_EQ(result, -1);
    EXPECT_EQ(output, "Failed to open config file.\n");
    for (int key = 0; key < kKeyCount; ++key) {
        SCOPED_TRACE(kKeyNames[key]);
        const FieldRef field = FieldOf(config, key);
        if (field.text != nullptr) {
            EXPECT_EQ(std::string(field.text, field.width),
                      std::string(field.width, static_cast<char>(kSentinel)));
        } else {
            EXPECT_EQ(*field.number, kSentinelInt);
        }
    }
}

// ConfigKeyName must give the same spelling as kKeyNames at every index, so this table and the
// parser's key list stay in step.
TEST(ConfigKeys, NamesInRunConfigOrder) {
    for (int key = 0; key < kKeyCount; ++key) {
        EXPECT_STREQ(ConfigKeyName(key), kKeyNames[key]) << "key " << key;
    }
}

// From the cases: conversion reads digits from the first character and stops at the first
// non-digit, and a first character that is no digit gives -1, high bytes included. The sum wraps
// modulo 2^32: 10^30 - 1 is 2^30 x 5^30 - 1, and 5^30 leaves 1 modulo 4, so the result is 2^30 - 1
// = 1073741823.
TEST(ParseDecimalTest, ConvertsLeadingDigits) {
    struct Case {
        std::string text;
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {"0", 0},
        {"7", 7},
        {"03", 3},
        {"000000000000000000007", 7},
        {"3 // c", 3},
        {"12abc34", 12},
        {"150%", 150},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MIN},
        {"4294967295", -1},
        {"4294967296", 0},
        {"4294967297", 1},
        {"99999999999", 1215752191},
        {"12345678901234567890", -350287150},
        {"999999999999999999999999999999", 1073741823},
        {"", -1},
        {" 3", -1},
        {"\t3", -1},
        {"-3", -1},
        {"+3", -1},
        {"x3", -1},
        {"\xB3", -1},
        {"\xFF"
         "1",
         -1},
        {"1\xB9", 1},
        {"9\x80"
         "9",
         9},
        {"/", -1},
        {":", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseDecimal(c.text.c_str()), c.expected) << "text \"" << c.text << "\"";
    }
}

// StringsEqual returns 1 only when both strings have the same length and the same bytes; a prefix
// or a case difference gives 0, and high bytes and CR compare as plain bytes.
TEST(StringsEqualTest, ComparesWholeStringsByteForByte) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const std::vector<Case> cases = {
        {"MODE", "MODE", 1},
        {"", "", 1},
        {"MODE", "mode", 0},
        {"MODE", "MODE ", 0},
        {"MODE ", "MODE", 0},
        {" MODE", "MODE", 0},
        {"MDS", "MDSW", 0},
        {"MDM", "MDMSOURCE", 0},
        {"MDMSOURCE", "MDM", 0},
        {"", "A", 0},
        {"A", "", 0},
        {"ab", "ac", 0},
        {"ba", "ca", 0},
        {"\xC3\xA9", "\xC3\xA9", 1},
        {"\xC3", "\xC4", 0},
        {"\xC3", "C", 0},
        {"a\rb", "a\rb", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringsEqual(c.a, c.b), c.expected) << "\"" << c.a << "\" vs \"" << c.b << "\"";
    }
}

}  // namespace
}  // namespace rigsplit
