// Loading and saving whole model files: header checks, messages, sizes and raw bytes.
//
// Headers are written byte by byte here (ident, version, frameCount, eofOffset; every
// other byte a running pattern), so each case states exactly the fields the loaders test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "fixtures/printed.h"
#include "fixtures/scratch.h"
#include "formats/formats.h"

namespace rigsplit {
namespace {

namespace fs = std::filesystem;
using fixture::CaptureOutput;
using fixture::ProgramScratchDir;
using fixture::WriteScratchFile;
using Bytes = std::vector<uint8_t>;

// One work buffer per capacity, allocated once for the whole test binary.
using fixture::MdmBuffer;
using fixture::MdsBuffer;
using fixture::MdxBuffer;

// Writes bytes, then extends the file with a hole up to size bytes.
fs::path WriteSparseFile(const std::string& name, const Bytes& bytes, uintmax_t size) {
    // WriteScratchFile writes the real bytes first; resize_file then grows the file to size, and
    // the added tail reads back as zero bytes, so cap-sized files need no multi-megabyte buffer in
    // the test.
    fs::path file = WriteScratchFile(name, bytes);
    fs::resize_file(file, size);
    return file;
}

Bytes ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Stores value little-endian at image[offset] to image[offset + 3], for example 200 as C8 00 00
// 00. The memcpy takes the bit pattern of the signed value, so -1 becomes FF FF FF FF and no
// signed shift is needed. operator[] does no bounds check, so the caller keeps offset + 4 within
// the image.
void PutInt32(Bytes& image, size_t offset, int32_t value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (size_t i = 0; i < 4; ++i) {
        image[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
    }
}

// Same little-endian layout as PutInt32 for unsigned values such as the ident.
void PutUint32(Bytes& image, size_t offset, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) {
        image[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// Every byte value, with 13, 10 and 26 close together at the start.
Bytes Filler(size_t size) {
    Bytes bytes(size);
    // After the eight kStart bytes each byte is i * 7 + 3 truncated to 8 bits, for example i = 8
    // gives 59 and i = 40 gives 283 - 256 = 27. Because 7 is odd, any 256 consecutive positions
    // take every byte value, so an image of 264 bytes or more holds all of them.
    for (size_t i = 0; i < size; ++i) {
        static const uint8_t kStart[] = {13, 10, 26, 10, 13, 26, 0, 255};
        bytes[i] = i < sizeof kStart ? kStart[i] : static_cast<uint8_t>(i * 7 + 3);
    }
    return bytes;
}

// What distinguishes the three loaders.
struct Format {
    const char* name;
    // The loader under test gets a path, the destination buffer, file access and an output sink.
    // The tests read its return as the loaded size, or -1 for any refusal.
    int32_t (*load)(const char*, uint8_t*, const FileAccess&, const Output&);
    // Returns the shared work buffer; Load hands its data() to the loader, and tests compare its
    // leading bytes afterwards.
    Bytes& (*buffer)();
    // Largest accepted size: eofOffset equal to cap loads, cap + 1 is refused as too large.
    int32_t cap;
    // A file shorter than this is reported as cut inside its header, and a file of exactly this
    // length loads.
    size_t headerSize;
    uint32_t ident;
    int32_t version;
    // Offset of the int32 size field; in all three formats it is headerSize - 4, the last field of
    // the header.
    size_t eofOffsetAt;
    int frameCountAt;  // -1: the header has no frame count
    const char* banner;
    // Carries no newline, so a refusal or acceptance message follows on the same output line.
    const char* headerLine;
    const char* wrongIdent;
    const char* wrongVersion;
    const char* tooLarge;
    const char* accepted;
};

// Values follow the field order of Format. MDS is the only format whose loader tests the frame
// count at byte 80.
const Format kMds = {"MDS",
                     LoadMds,
                     MdsBuffer,
                     10000000,
                     120,
                     0x5753444Du,
                     4,
                     116,
                     80,
                     "\n--- Loading MDS ---\n\n",
                     "Checking MDS Header...",
                     "ERROR:This MDS seems to be wrong file.\n",
                     "ERROR:This MDS version is not supported.\n",
                     "ERROR:This MDS is too large.\n",
                     "This MDS seems to be valid.\nMDS has been loaded.\n"};
// frameCountAt is -1, so Image never writes a frame count into an MDM, and its cap is ten times
// smaller than the other two.
const Format kMdm = {"MDM",
                     LoadMdm,
                     MdmBuffer,
                     1000000,
                     100,
                     0x574D444Du,
                     3,
                     96,
                     -1,
                     "\n--- Loading MDM ---\n\n",
                     "Checking MDM Header...",
                     "ERROR:This seems to be wrong MDM file.\n",
                     "ERROR:This MDM version is not supported.\n",
                     "ERROR:This MDM is too large.\n",
                     "This MDM seems to be valid.\nMDM has been loaded.\n"};
// An MDX keeps a frame count at byte 72, but LoaderFrameCountTest shows that zero there still
// loads.
const Format kMdx = {"MDX",
                     LoadMdx,
                     MdxBuffer,
                     10000000,
                     96,
                     0x5758444Du,
                     2,
                     92,
                     72,
                     "\n--- Loading MDX ---\n\n",
                     "Checking MDX Header...",
                     "ERROR:This seems to be wrong MDX file.\n",
                     "ERROR:This MDX version is not supported.\n",
                     "ERROR:This MDX is too large.\n",
                     "This MDX seems to be valid.\nMDX has been loaded.\n"};

// A file image of size bytes (at least the header) with the given header fields.
Bytes Image(const Format& f, size_t size, uint32_t ident, int32_t version, int32_t frameCount,
            int32_t eofOffset) {
    // Filler comes first so every byte outside the written fields is patterned rather than zero.
    // size must be at least headerSize, since the Put calls write up to eofOffsetAt + 4 unchecked.
    Bytes image = Filler(size);
    PutUint32(image, 0, ident);
    PutInt32(image, 4, version);
    if (f.frameCountAt >= 0) {
        PutInt32(image, static_cast<size_t>(f.frameCountAt), frameCount);
    }
    PutInt32(image, f.eofOffsetAt, eofOffset);
    return image;
}

// A header that passes every test, eofOffset = size.
Bytes ValidImage(const Format& f, size_t size) {
    // A frame count of 3 passes the MDS test of at least one frame, and eofOffset equals the
    // length on disk, so ValidImage(kMdx, 300) carries eofOffset 300.
    return Image(f, size, f.ident, f.version, 3, static_cast<int32_t>(size));
}

struct LoadOutcome {
    int32_t result;
    std::string output;
};

LoadOutcome Load(const Format& f, const fs::path& file) {
    LoadOutcome outcome{};
    // Every message the loader prints is collected into output instead of reaching the console.
    outcome.output = CaptureOutput([&](const Output& out) {
        // Loads into the same buffer the test inspects afterwards.
        outcome.result = f.load(file.string().c_str(), f.buffer().data(), DiskFiles(), out);
    });
    return outcome;
}

std::string Refused(const Format& f, const char* message) {
    // For an MDM with the wrong version this gives "\n--- Loading MDM ---\n\nChecking MDM
    // Header...ERROR:This MDM version is not supported.\n".
    return std::string(f.banner) + f.headerLine + message;
}

std::string Accepted(const Format& f) { return std::string(f.banner) + f.headerLine + f.accepted; }

// Each TEST_P below runs once for every Format listed in INSTANTIATE_TEST_SUITE_P.
class LoaderTest : public testing::TestWithParam<Format> {};

TEST_P(LoaderTest, AcceptsValidFileByteForByte) {
    const Format& f = GetParam();
    // 300 bytes is past the 264 needed for every byte value to appear, so the byte-for-byte check
    // covers them all.
    const Bytes image = ValidImage(f, 300);
    const fs::path file = WriteScratchFile(std::string("valid.") + f.name, image);

    const LoadOutcome outcome = Load(f, file);

    EXPECT_EQ(outcome.output, Accepted(f));
    EXPECT_EQ(outcome.result, 300);
    // Only the first 300 bytes of the buffer are compared; what lies beyond them is not checked.
    EXPECT_TRUE(std::equal(image.begin(), image.end(), f.buffer().begin()))
        << "the image must arrive unchanged, bytes 13, 10 and 26 included";
}

TEST_P(LoaderTest, AcceptsHeaderOnlyFile) {
    const Format& f = GetParam();
    // Exactly headerSize bytes is the shortest file that is not cut inside its header.
    const Bytes image = ValidImage(f, f.headerSize);
    const fs::path file = WriteScratchFile(std::string("header_only.") + f.name, image);

    const LoadOutcome outcome = Load(f, file);

    EXPECT_EQ(outcome.output, Accepted(f));
    EXPECT_EQ(outcome.result, static_cast<int32_t>(f.headerSize));
}

TEST_P(LoaderTest, RefusesWrongIdent) {
    const Format& f = GetParam();
    // The other two formats' idents (kMdm is chosen when the other would be this format's own),
    // each byte with 0x20 set, the bytes in reversed order, the top bit flipped, and zero.
    const std::vector<uint32_t> idents = {
        kMds.ident == f.ident ? kMdm.ident : kMds.ident,
        kMdx.ident == f.ident ? kMdm.ident : kMdx.ident,
        f.ident | 0x20202020u,  // lower case
        (f.ident >> 24) | (f.ident << 24) | ((f.ident >> 8) & 0xFF00u) |
            ((f.ident << 8) & 0xFF0000u),  // byte order reversed
        f.ident ^ 0x80000000u,
        0u,
    };
    for (uint32_t ident : idents) {
        SCOPED_TRACE(ident);
        const Bytes image = Image(f, 200, ident, f.version, 1, 200);
        const LoadOutcome outcome =
            Load(f, WriteScratchFile(std::string("ident.") + f.name, image));
        EXPECT_EQ(outcome.output, Refused(f, f.wrongIdent));
        EXPECT_EQ(outcome.result, -1);
    }
}

TEST_P(LoaderTest, RefusesWrongVersion) {
    const Format& f = GetParam();
    // f.version + 256 keeps the low byte equal to the real version, so only a full 32-bit
    // comparison refuses it; for MDS that is 260, whose bytes are 04 01 00 00.
    const std::vector<int32_t> versions = {f.version - 1, f.version + 1,   0,
                                           -f.version,    f.version + 256, INT32_MIN};
    for (int32_t version : versions) {
        SCOPED_TRACE(version);
        const Bytes image = Image(f, 200, f.ident, version, 1, 200);
        const LoadOutcome outcome =
            Load(f, WriteScratchFile(std::string("version.") + f.name, image));
        EXPECT_EQ(outcome.output, Refused(f, f.wrongVersion));
        EXPECT_EQ(outcome.result, -1);
    }
}

TEST_P(LoaderTest, IdentTestedBeforeVersion) {
    const Format& f = GetParam();
    // Both the ident and the version are wrong; expecting wrongIdent shows the ident is tested
    // first.
    const Bytes image = Image(f, 200, 0x41414141u, f.version + 1, 1, 200);
    const LoadOutcome outcome = Load(f, WriteScratchFile(std::string("both.") + f.name, image));
    EXPECT_EQ(outcome.output, Refused(f, f.wrongIdent));
    EXPECT_EQ(outcome.result, -1);
}

TEST_P(LoaderTest, AcceptsSizeEqualToCap) {
    const Format& f = GetParam();
    // Only the header holds written bytes. The file is grown to exactly cap bytes, 10000000 for
    // MDS and MDX and 1000000 for MDM, and eofOffset states the same number.
    const Bytes header = Image(f, f.headerSize, f.ident, f.version, 1, f.cap);
    const fs::path file =
        WriteSparseFile(std::string("cap.") + f.name, header, static_cast<uintmax_t>(f.cap));

    const LoadOutcome outcome = Load(f, file);
    // Removed straight after loading so the large file does not stay in the scratch directory.
    fs::remove(file);

    EXPECT_EQ(outcome.output, Accepted(f));
    EXPECT_EQ(outcome.result, f.cap);
}

TEST_P(LoaderTest, RefusesSizeAboveCap) {
    const Format& f = GetParam();
    // One byte past cap in both eofOffset and the length on disk, so the size limit is the only
    // test that fails.
    const Bytes header = Image(f, f.headerSize, f.ident, f.version, 1, f.cap + 1);
    const fs::path file =
        WriteSparseFile(std::string("cap1.") + f.name, header, static_cast<uintmax_t>(f.cap) + 1);

    const LoadOutcome outcome = Load(f, file);
    fs::remove(file);

    EXPECT_EQ(outcome.output, Refused(f, f.tooLarge));
    EXPECT_EQ(outcome.result, -1);
}

TEST_P(LoaderTest, RefusesHugeSizeAsTooLarge) {
    const Format& f = GetParam();
    // The disk holds 200 bytes while eofOffset is INT32_MAX; the expected tooLarge message shows
    // the cap test runs before eofOffset is compared with the bytes on disk.
    const Bytes image = Image(f, 200, f.ident, f.version, 1, INT32_MAX);
    const LoadOutcome outcome = Load(f, WriteScratchFile(std::string("huge.") + f.name, image));
    EXPECT_EQ(outcome.output, Refused(f, f.tooLarge));
    EXPECT_EQ(outcome.result, -1);
}

TEST_P(LoaderTest, LoadsFirstCapBytesOfLongerFile) {
    const Format& f = GetParam();
    // eofOffset is 400 while the disk holds cap + 4096 bytes; the expected result of 400 shows the
    // loader returns eofOffset, not the length on disk.
    const Bytes header = ValidImage(f, 400);
    const fs::path file = WriteSparseFile(std::string("longer_than_cap.") + f.name, header,
                                          static_cast<uintmax_t>(f.cap) + 4096);

    const LoadOutcome outcome = Load(f, file);
    fs::remove(file);

    EXPECT_EQ(outcome.output, Accepted(f));
    EXPECT_EQ(outcome.result, 400);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), f.buffer().begin()));
}

TEST_P(LoaderTest, LongerFileLoadsWithHeaderSize) {
    const Format& f = GetParam();
    Bytes image = ValidImage(f, 500);
    // eofOffset 200 in a 500-byte file: the result is 200, yet all 500 bytes must be in the
    // buffer.
    PutInt32(image, f.eofOffsetAt, 200);
    const fs::path file = WriteScratchFile(std::string("longer.") + f.name, image);

    const LoadOutcome outcome = Load(f, file);

    EXPECT_EQ(outcome.output, Accepted(f));
    EXPECT_EQ(outcome.result, 200);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), f.buffer().begin()))
        << "the bytes past eofOffset are read as well";
}

TEST_P(LoaderTest, MissingFile) {
    const Format& f = GetParam();
    const fs::path file = ProgramScratchDir() / (std::string("missing.") + f.name);

    const LoadOutcome outcome = Load(f, file);

    EXPECT_EQ(outcome.output,
              std::string(f.banner) + "ERROR:Failed to open file[ " + file.string() + " ].\n");
    EXPECT_EQ(outcome.result, -1);
    EXPECT_FALSE(fs::exists(file)) << "a load must not create its input";
}

TEST_P(LoaderTest, DirectoryAsInput) {
    const Format& f = GetParam();
    const fs::path dir = ProgramScratchDir() / (std::string("dir.") + f.name);
    fs::create_directories(dir);

    const LoadOutcome outcome = Load(f, dir);

    // The exact text is left open; it only has to be an ERROR right after the banner, come before
    // any header check and end with a newline.
    const std::string prefix = std::string(f.banner) + "ERROR:";
    EXPECT_EQ(outcome.output.substr(0, prefix.size()), prefix) << outcome.output;
    EXPECT_EQ(outcome.output.find("Checking"), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.output.back(), '\n');
    EXPECT_EQ(outcome.result, -1);
}

TEST_P(LoaderTest, TextFileHasWrongIdent) {
    const Format& f = GetParam();
    // A four-byte file fails the ident test, which is reported as wrongIdent rather than as a cut
    // header.
    const LoadOutcome outcome =
        Load(f, WriteScratchFile(std::string("text.") + f.name, Bytes{'a', 'b', 'c', 'd'}));
    EXPECT_EQ(outcome.output, Refused(f, f.wrongIdent));
    EXPECT_EQ(outcome.result, -1);
}

// A file cut inside its header is refused after the ident test and before
// any field it does not hold whole is looked at, whatever the buffer held
// before: the sentence gives the bytes on disk and the header's size.
TEST_P(LoaderTest, RefusesFileCutInsideItsHeader) {
    const Format& f = GetParam();
    // A valid header is copied into the buffer before each load, so a loader that tested fields it
    // had not read from disk would find them valid.
    const Bytes stale = ValidImage(f, f.headerSize);
    // 4: the ident only; 8: ident and version; 60: inside the counts; one
    // byte short of the header: everything but the last byte of eofOffset.
    for (size_t length : {size_t{4}, size_t{8}, size_t{60}, f.headerSize - 1}) {
        std::copy(stale.begin(), stale.end(), f.buffer().begin());
        // The first length bytes of that same valid header, so the ident always matches.
        const Bytes image(stale.begin(), stale.begin() + static_cast<std::ptrdiff_t>(length));

        const LoadOutcome outcome =
            Load(f, WriteScratchFile(std::string("cut_header.") + f.name, image));

        // For MDX and length 60 this is "ERROR:This MDX is cut inside its header: the file holds
        // 60 bytes, but the header is 96 bytes long.\n".
        const std::string expected = std::string("ERROR:This ") + f.name +
                                     " is cut inside its header: the file holds " +
                                     std::to_string(length) + " bytes, but the header is " +
                                     std::to_string(f.headerSize) + " bytes long.\n";
        EXPECT_EQ(outcome.output, Refused(f, expected.c_str())) << length;
        EXPECT_EQ(outcome.result, -1) << length;
    }
}

// The ident test comes first: a cut file that does not begin with the ident
// is a wrong file, not a short one.
TEST_P(LoaderTest, CutFileWithWrongIdentIsWrongFile) {
    const Format& f = GetParam();
    // Six bytes, shorter than any header, whose first four do not match the ident of any of the
    // three formats.
    const Bytes image = {'M', 'D', 'Q', 'W', 1, 0};
    const LoadOutcome outcome =
        Load(f, WriteScratchFile(std::string("cut_wrong_ident.") + f.name, image));
    EXPECT_EQ(outcome.output, Refused(f, f.wrongIdent));
}

TEST_P(LoaderTest, RefusesFileShorterThanItsSize) {
    const Format& f = GetParam();
    Bytes image = ValidImage(f, 250);
    // eofOffset 4321 in a 250-byte file; the message must quote both numbers, with the exact
    // wording left open.
    PutInt32(image, f.eofOffsetAt, 4321);
    const LoadOutcome outcome = Load(f, WriteScratchFile(std::string("short.") + f.name, image));

    const std::string prefix = std::string(f.banner) + f.headerLine + "ERROR:";
    EXPECT_EQ(outcome.output.substr(0, prefix.size()), prefix) << outcome.output;
    EXPECT_NE(outcome.output.find("4321"), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("250"), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.output.back(), '\n');
    EXPECT_EQ(outcome.result, -1);
}

TEST_P(LoaderTest, RefusesNegativeSize) {
    const Format& f = GetParam();
    // -250 is the negated file length; INT32_MIN is the most negative value.
    for (int32_t eofOffset : {-1, -250, INT32_MIN}) {
        SCOPED_TRACE(eofOffset);
        Bytes image = ValidImage(f, 250);
        PutInt32(image, f.eofOffsetAt, eofOffset);
        const LoadOutcome outcome =
            Load(f, WriteScratchFile(std::string("negative.") + f.name, image));

        const std::string prefix = std::string(f.banner) + f.headerLine + "ERROR:";
        EXPECT_EQ(outcome.output.substr(0, prefix.size()), prefix) << outcome.output;
        // For INT32_MIN the message must contain "-2147483648".
        EXPECT_NE(outcome.output.find(std::to_string(eofOffset)), std::string::npos)
            << outcome.output;
        EXPECT_EQ(outcome.output.back(), '\n');
        EXPECT_EQ(outcome.result, -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, LoaderTest, testing::Values(kMds, kMdm, kMdx),
                         [](const testing::TestParamInfo<Format>& param) {
                             return std::string(param.param.name);
                         });

// Only the MDS loader tests a frame count: below 1 it has no animation. An
// MDX with no frames loads, and an MDM has no frame count at all (zero in the
// word where an MDS keeps it changes nothing).
struct FrameCountCase {
    const Format* format;
    // The offset is given explicitly, so the MDM case can write zero at 80, where an MDS keeps its
    // count.
    size_t at;
    int32_t frameCount;
    const char* refusal;  // nullptr: accepted
};

TEST(LoaderFrameCountTest, OnlyAnMdsNeedsFrames) {
    const char* noFrames = "ERROR:This MDS has no animation data.\n";
    const FrameCountCase cases[] = {
        {&kMds, 80, 0, noFrames}, {&kMds, 80, -1, noFrames}, {&kMds, 80, INT32_MIN, noFrames},
        {&kMds, 80, 1, nullptr},  {&kMdx, 72, 0, nullptr},   {&kMdm, 80, 0, nullptr},
    };
    for (const FrameCountCase& c : cases) {
        SCOPED_TRACE(std::string(c.format->name) + " frame count " + std::to_string(c.frameCount));
        Bytes image = ValidImage(*c.format, 200);
        // Overwrites the frame count of 3 that ValidImage wrote.
        PutInt32(image, c.at, c.frameCount);
        const LoadOutcome outcome =
            Load(*c.format, WriteScratchFile(std::string("frames.") + c.format->name, image));
        if (c.refusal != nullptr) {
            EXPECT_EQ(outcome.output, Refused(*c.format, c.refusal));
            EXPECT_EQ(outcome.result, -1);
        } else {
            EXPECT_EQ(outcome.output, Accepted(*c.format));
            EXPECT_EQ(outcome.result, 200);
        }
    }
}

TEST(LoadMdsTest, TooLargeTestedBeforeFrames) {
    // Frame count 0 together with size cap + 1; expecting tooLarge shows the size is tested before
    // the frames.
    const Bytes header = Image(kMds, kMds.headerSize, kMds.ident, kMds.version, 0, kMds.cap + 1);
    const fs::path file =
        WriteSparseFile("too_large_no_frames.mds", header, static_cast<uintmax_t>(kMds.cap) + 1);
    const LoadOutcome outcome = Load(kMds, file);
    fs::remove(file);
    EXPECT_EQ(outcome.output, Refused(kMds, kMds.tooLarge));
    EXPECT_EQ(outcome.result, -1);
}

// Saving.

std::string SaveText(const fs::path& file, const char* outcome) {
    // No newline follows "...", so the result text continues the same line, for example "Done.\n".
    return "\n--- Exporting File ---\n\nSaving Data ( " + file.string() + " )..." + outcome;
}

struct SaveOutcome {
    int result;
    std::string output;
};

SaveOutcome Save(const Bytes& image, const fs::path& file, int32_t size) {
    SaveOutcome outcome{};
    outcome.output = CaptureOutput([&](const Output& out) {
        // The tests read the return as 1 for a completed save and 0 for any failure.
        outcome.result = SaveModelFile(image.data(), file.string().c_str(), size, DiskFiles(), out);
    });
    return outcome;
}

// A save leaves exactly the first size bytes of the image, whatever the file
// held before: nothing, more bytes, or fewer.
struct SaveCase {
    const char* name;
    int32_t size;
    const char* existing;  // what the file held before, or nullptr for no file
    size_t existingSize;
};

TEST(SaveModelFileTest, LeavesExactlyTheFirstSizeBytes) {
    const Bytes image = Filler(1000);
    const SaveCase cases[] = {
        {"whole_image.bin", 1000, nullptr, 0},
        {"first_bytes.bin", 300, nullptr, 0},
        {"empty.bin", 0, nullptr, 0},
        {"over_longer_file.bin", 100, "x", 5000},
        {"over_shorter_file.bin", 700, "x", 10},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = ProgramScratchDir() / c.name;
        if (c.existing != nullptr) {
            // The old file holds bytes of 'x': 5000 of them, more than the 100 saved, or 10, fewer
            // than the 700 saved.
            WriteScratchFile(c.name, Bytes(c.existingSize, static_cast<uint8_t>(*c.existing)));
        }

        const SaveOutcome outcome = Save(image, file, c.size);

        EXPECT_EQ(outcome.output, SaveText(file, "Done.\n"));
        EXPECT_EQ(outcome.result, 1);
        ASSERT_TRUE(fs::is_regular_file(file));
        // Exact equality means a longer old file is cut to size, and size 0 leaves an empty file.
        EXPECT_EQ(ReadFile(file), Bytes(image.begin(), image.begin() + c.size));
    }
}

// A negative size is no image: nothing is created or replaced.
TEST(SaveModelFileTest, RefusesNegativeSize) {
    const Bytes image = Filler(100);
    const Bytes older(50, 'x');
    for (int32_t size : {-1, -100, INT32_MIN}) {
        SCOPED_TRACE(size);
        // negative_new.bin is never written, so it must still be absent after each refused save.
        const fs::path absent = ProgramScratchDir() / "negative_new.bin";
        const fs::path existing = WriteScratchFile("negative_existing.bin", older);
        for (const fs::path& file : {absent, existing}) {
            const SaveOutcome outcome = Save(image, file, size);

            const std::string prefix = SaveText(file, "ERROR:");
            EXPECT_EQ(outcome.output.substr(0, prefix.size()), prefix) << outcome.output;
            EXPECT_NE(outcome.output.find(std::to_string(size)), std::string::npos)
                << outcome.output;
            EXPECT_EQ(outcome.output.back(), '\n');
            EXPECT_EQ(outcome.result, 0);
        }
        // Checked after both saves: no file was created, and the old one keeps all 50 bytes.
        EXPECT_FALSE(fs::exists(absent));
        EXPECT_EQ(ReadFile(existing), older);
    }
}

TEST(SaveModelFileTest, MissingDirectoryFails) {
    // The parent directory does not exist; it must still be absent afterwards, so the save creates
    // no directories.
    const fs::path file = ProgramScratchDir() / "no_such_dir" / "out.mdm";
    const Bytes image = Filler(100);

    const SaveOutcome outcome = Save(image, file, 100);

    EXPECT_EQ(outcome.output,
              SaveText(file, "") + "Failed to create file[ " + file.string() + " ].\n");
    EXPECT_EQ(outcome.result, 0);
    EXPECT_FALSE(fs::exists(file.parent_path()));
}

TEST(SaveModelFileTest, DirectoryAsOutputFails) {
    const fs::path dir = ProgramScratchDir() / "out_dir";
    fs::create_directories(dir);
    const Bytes image = Filler(100);

    const SaveOutcome outcome = Save(image, dir, 100);

    EXPECT_EQ(outcome.output,
              SaveText(dir, "") + "Failed to create file[ " + dir.string() + " ].\n");
    EXPECT_EQ(outcome.result, 0);
    // The directory must survive the failed save.
    EXPECT_TRUE(fs::is_directory(dir));
}

// A device that accepts the file but refuses every write: the write fault is reported.
TEST(SaveModelFileTest, WriteErrorFails) {
    // Opening /dev/full succeeds, but every write to it fails, so the write failure is reached.
    const fs::path device = "/dev/full";
    if (!fs::exists(device)) {
        GTEST_SKIP() << "no /dev/full on this system";
    }
    const Bytes image = Filler(100);

    const SaveOutcome outcome = Save(image, device, 100);

    // A different message from the create failure: here the file was opened and the write itself
    // failed.
    EXPECT_EQ(outcome.output, SaveText(device, "Failed to save file.\n"));
    EXPECT_EQ(outcome.result, 0);
}

// A saved image loads back byte for byte: no byte is translated either way.
TEST(SaveModelFileTest, SavedImageLoadsBack) {
    const Bytes image = ValidImage(kMdm, 600);
    const fs::path file = ProgramScratchDir() / "round_trip.mdm";

    ASSERT_EQ(Save(image, file, 600).result, 1);
    // Zeroing the first 600 bytes of the shared buffer keeps the comparison from passing on bytes
    // left there by an earlier MDM load.
    std::fill(MdmBuffer().begin(), MdmBuffer().begin() + 600, uint8_t{0});
    const LoadOutcome outcome = Load(kMdm, file);

    // The load returns the 600 stored as eofOffset, the same number that was saved.
    EXPECT_EQ(outcome.result, 600);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), MdmBuffer().begin()));
}

}  // namespace
}  // namespace rigsplit
