// Whole runs of the rigsplit executable against faults and bad input, as a
// user meets them: a disk that fills up during the save, input files that are
// empty, cut short, too large or malformed, output paths that cannot be
// files, and outputs that are links, pipes or devices. Every run is checked
// for its exact standard output and exit status, and for the files it leaves:
// a file the user had is never lost or half-written, and no temporary file
// ("rigsplit-<n>.tmp") stays behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "fixtures/messages.h"
#include "fixtures/model.h"
#include "fixtures/printed.h"
#include "fixtures/run_harness.h"
#include "fixtures/scratch.h"

namespace rigsplit {
namespace {

namespace fs = std::filesystem;
using fixture::Bytes;

// ---------------------------------------------------------------------------
// What the tool prints.

using namespace fixture::messages;

const std::string kLoadMdsBanner = "\n--- Loading MDS ---\n\n";
const std::string kLoadMdmBanner = "\n--- Loading MDM ---\n\n";
const std::string kLoadMdxBanner = "\n--- Loading MDX ---\n\n";
const std::string kMdsHeader = kLoadMdsBanner + "Checking MDS Header...";
const std::string kMdmHeader = kLoadMdmBanner + "Checking MDM Header...";
const std::string kMdxHeader = kLoadMdxBanner + "Checking MDX Header...";
const std::string kBuildMdmBanner = "\n--- Build MDM ---\n\n";
const std::string kBuildMdxBanner = "\n--- Build MDX ---\n\n";

// The driver's lines.
const std::string kLoadMdsFailed = "ERROR:Failed to load MDS.\n";
const std::string kLoadMdmFailed = "ERROR:Failed to load MDM.\n";
const std::string kLoadMdxFailed = "ERROR:Failed to load MDX.\n";
const std::string kConvertMdmFailed = "ERROR:Failed to Convert MDS to MDM.\n";
const std::string kConvertMdxFailed = "ERROR:Failed to Convert MDS to MDX.\n";

std::string NotWritten(const std::string& path) {
    return "\n--- Exporting File ---\n\nSaving Data ( " + path + " )...Failed to save file.\n";
}

std::string CutInHeader(const std::string& format, size_t held, size_t headerSize) {
    return "ERROR:This " + format + " is cut inside its header: the file holds " +
           std::to_string(held) + " bytes, but the header is " + std::to_string(headerSize) +
           " bytes long.\n";
}

std::string CutShort(const std::string& format, size_t held, size_t eofOffset) {
    return "ERROR:This " + format + " is cut short: the file holds " + std::to_string(held) +
           " bytes, but its header gives " + std::to_string(eofOffset) + " (Offset to EOF).\n";
}

// ---------------------------------------------------------------------------
// The models.
//
// The rig: an MDS of two bones (root, and the tag bone tag_a hanging on it),
// ten frames whose angles are all zero, one surface of one vertex with one
// weight. Its sizes, from the record layouts:
//   MDS  120 header + 10 frames of 52 + 2 x 12 + 2 bone infos of 80
//        + surface (176 head + 32 vertex + 20 weight + 4 bone reference) = 1272
//   MDM  100 header + surface (176 + 24 + 20 + 4) + tag (128 + 4) = 456
//   MDX  96 header + 10 frames of 52 + 12 + 1 bone info of 80 = 816
// so a file-size limit of 600 lets its MDM through and stops its MDX.

constexpr size_t kRigMdsSize = 1272;
constexpr size_t kRigMdmSize = 456;
constexpr size_t kRigMdxSize = 816;

fixture::Surface RigSurface() {
    fixture::Surface surface;
    surface.name = "body";
    surface.shader = "textures/body";
    surface.lodMinimum = 2;
    fixture::Vertex vertex;
    vertex.attributes[0] = 0x3F800000u;
    vertex.attributes[4] = 0x0A0D1A00u;
    vertex.weights = {{0, 0x3F800000u, {1.5f, -2.0f, 0.25f}}};
    vertex.extraWords[0] = 0xDEADBEEFu;
    surface.vertices = {vertex};
    surface.boneReferences = {0};
    return surface;
}

fixture::Mds RigMds() {
    fixture::Mds mds;
    mds.name = "rig.mds";
    mds.lodScale = 0.5f;
    mds.lodBias = 2.0f;
    mds.carriedWord = 0x12345678u;
    mds.bones = {{"root", -1, 0x11u, 1.0f, 0}, {"tag_a", 0, 0x22u, 4.0f, 1}};
    mds.frames.resize(10);
    for (size_t f = 0; f < mds.frames.size(); ++f) {
        for (float& length : mds.frames[f].lengths) length = float(f) + 0.5f;
    }
    mds.surfaces = {RigSurface()};
    return mds;
}

// The MDM the rig converts to: the surface as it is, with MDX bone indices
// (root stays 0), and one tag on root. A parent whose angles are all zero
// leaves the tag unturned: its coordinates are the unit vectors and its
// attachOffset is (L, 0, -L sin 0) = (4, 0, -0).
Bytes RigMdm() {
    fixture::Mdm mdm;
    mdm.name = "models/players/temperate/allied/soldier/body.mdm";
    mdm.lodScale = 0.5f;
    mdm.lodBias = 2.0f;
    mdm.surfaces = {RigSurface()};
    fixture::Tag tag;
    tag.name = "tag_a";
    tag.attachBone = 0;
    tag.attachOffset[0] = 4.0f;
    tag.attachOffset[1] = 0.0f;
    tag.attachOffset[2] = -0.0f;
    tag.boneList = {0};
    mdm.tags = {tag};
    return fixture::MdmImage(mdm);
}

// The MDX the rig converts to: root alone, in every frame.
Bytes RigMdx() {
    fixture::Mdx mdx;
    mdx.name = "output/animations/human/base/body.mdx";
    mdx.carriedWord = 0x12345678u;
    mdx.bones = {RigMds().bones[0]};
    mdx.frames = RigMds().frames;
    return fixture::MdxImage(mdx);
}

const std::string kRigPartition = "Parsing MDS Bone...Done.\nMDS Bones\t\t\t:2 (Bone 1 + Tag 1)\n";
const std::string kRigMdmSteps =
    "Surfaces...Done.\nTags...Done.\nHeader...Done.\n"
    "MDM Convertion has been done.\nMDM size\t\t\t:456\n";
const std::string kBuildRigMdm = kBuildMdmBanner + kRigPartition + kRigMdmSteps;
const std::string kBuildRigMdx = kBuildMdxBanner + kRigPartition +
                                 "Header...Done\nFrames...Done\nBones...Done\n"
                                 "MDX Convertion has been done.\nMDX size\t\t\t:816\n";

// The MDM that the edit modes start from: one surface of two vertices (two
// weights, then one), one triangle, a two-byte collapse map, two bone
// references, and one tag. Layout:
//   100 surface: head to 276, vertex 0 at 276 (weights 300 to 340),
//       vertex 1 at 340 (weight 364 to 384), triangle 384, collapse map 396,
//       bone references 398 to 406
//   406 tag (128 + 4) to 538
constexpr size_t kEditMdmSize = 538;
constexpr size_t kEditMdmVertex1 = 340;

Bytes EditMdm(float scale = 1.0f) {
    fixture::Mdm mdm;
    mdm.name = "edit.mdm";
    fixture::Surface surface;
    surface.name = "body";
    fixture::Vertex v0;
    v0.attributes[2] = 0x40400000u;
    v0.weights = {{0, 0x3F000000u, {1.0f * scale, 2.0f * scale, 3.0f * scale}},
                  {1, 0x3F000000u, {-4.0f * scale, 0.5f * scale, 8.0f * scale}}};
    fixture::Vertex v1;
    v1.weights = {{1, 0x3F800000u, {0.25f * scale, -2.0f * scale, 6.0f * scale}}};
    surface.vertices = {v0, v1};
    surface.triangles = {{0u, 1u, 1u}};
    surface.collapseMap = {0x0D, 0x0A};
    surface.boneReferences = {0, 1};
    mdm.surfaces = {surface};
    fixture::Tag tag;
    tag.name = "tag_a";
    tag.attachBone = 1;
    tag.attachOffset[0] = 1.0f * scale;
    tag.attachOffset[1] = 2.0f * scale;
    tag.attachOffset[2] = -3.0f * scale;
    tag.boneList = {0};
    mdm.tags = {tag};
    return fixture::MdmImage(mdm);
}

// The reference of the tag replacement: no surfaces, two tags of 136 and
// 128 bytes from offset 100. Replacing the edit MDM's tags with them gives
// 406 + 264 = 670 bytes.
constexpr size_t kReplacedSize = 670;

Bytes ReferenceMdm() {
    fixture::Mdm mdm;
    mdm.name = "reference.mdm";
    fixture::Tag first;
    first.name = "ref_a";
    first.boneList = {0, 1};
    fixture::Tag second;
    second.name = "ref_b";
    mdm.tags = {first, second};
    return fixture::MdmImage(mdm);
}

// The MDX that the edit modes start from: 96 header + 3 frames of 52 + 2 x 12
// + 2 bone infos of 80 = 484 bytes.
constexpr size_t kEditMdxSize = 484;

Bytes EditMdx(float scale = 1.0f) {
    fixture::Mdx mdx;
    mdx.name = "edit.mdx";
    mdx.bones = {{"root", -1, 0x11u, 3.0f * scale, 0}, {"arm", 0, 0x22u, -1.5f * scale, 0}};
    mdx.frames.resize(3);
    for (size_t f = 0; f < mdx.frames.size(); ++f) {
        for (size_t k = 0; k < 13; ++k) mdx.frames[f].lengths[k] = float(f + k) * scale;
        fixture::Angles angles;
        angles.rotation[1] = static_cast<int16_t>(100 * f + 1);
        mdx.frames[f].bones = {angles, angles};
    }
    return fixture::MdxImage(mdx);
}

Bytes With(Bytes image, size_t field, int32_t value) {
    fixture::SetInt32(image, field, value);
    return image;
}

Bytes Cut(const Bytes& image, size_t size) {
    return Bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(size));
}

using fixture::Text;

// ---------------------------------------------------------------------------
// Files of a run.

// A file: bytes, then zero bytes up to padTo (made sparse) when padTo is
// larger. A path ending in "/" names a directory, made empty.
struct PlannedFile {
    std::string path;
    Bytes bytes;
    size_t padTo = 0;
};

PlannedFile Config(const std::string& text) { return {"rigsplit.cfg", Text(text), 0}; }

// An older output the run must leave as it was; longer than every limit below.
Bytes OldBytes() {
    Bytes old = Text("an older output that the user still needs\n");
    for (int i = 0; i < 1000; ++i) old.push_back(static_cast<uint8_t>(i * 7));
    return old;
}

PlannedFile Old(const std::string& path) { return {path, OldBytes(), 0}; }

bool NamesDirectory(const PlannedFile& file) {
    return !file.path.empty() && file.path.back() == '/';
}

bool WritePlanned(const std::string& dir, const PlannedFile& file) {
    std::error_code error;
    if (NamesDirectory(file)) return fs::create_directories(fs::path(dir) / file.path, error);
    if (!fixture::WriteFileBytes(dir, file.path, file.bytes)) return false;
    if (file.padTo > file.bytes.size()) {
        fs::resize_file(fs::path(dir) / file.path, file.padTo, error);
        if (error) return false;
    }
    return true;
}

testing::AssertionResult HoldsPlanned(const std::string& dir, const PlannedFile& file) {
    std::optional<Bytes> actual = fixture::ReadFileBytes(dir, file.path);
    if (!actual) return testing::AssertionFailure() << file.path << " missing";
    size_t size = std::max(file.padTo, file.bytes.size());
    if (actual->size() != size) {
        return testing::AssertionFailure()
               << file.path << " holds " << actual->size() << " bytes, expected " << size;
    }
    // Compared a block at a time: the files of the size caps are large.
    static const Bytes zeros(65536, 0);
    for (size_t at = 0; at < size;) {
        const uint8_t* expected = at < file.bytes.size() ? file.bytes.data() + at : zeros.data();
        size_t length =
            at < file.bytes.size() ? file.bytes.size() - at : std::min(zeros.size(), size - at);
        if (std::memcmp(actual->data() + at, expected, length) != 0) {
            while ((*actual)[at] == *expected) {
                ++at;
                ++expected;
            }
            return testing::AssertionFailure()
                   << file.path << ": first difference at byte " << at << ": " << int((*actual)[at])
                   << ", expected " << int(*expected);
        }
        at += length;
    }
    return testing::AssertionSuccess();
}

// The save's temporary files are named "rigsplit-<n>.tmp".
bool IsTemporary(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    const std::string prefix = "rigsplit-";
    const std::string suffix = ".tmp";
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix)) {
        return false;
    }
    return std::all_of(name.begin() + std::ptrdiff_t(prefix.size()),
                       name.end() - std::ptrdiff_t(suffix.size()),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// After a run: every output holds its bytes, every input that is not an
// output is as it was written, and the directory holds nothing else, no
// temporary file in particular.
void CheckFiles(const std::string& dir, const std::vector<PlannedFile>& inputs,
                const std::vector<PlannedFile>& outputs) {
    std::set<std::string> names;
    for (const PlannedFile& file : outputs) {
        names.insert(file.path);
        EXPECT_TRUE(HoldsPlanned(dir, file)) << "output";
    }
    for (const PlannedFile& file : inputs) {
        if (NamesDirectory(file)) {
            EXPECT_TRUE(fs::is_directory(fs::path(dir) / file.path)) << file.path;
            continue;
        }
        if (!names.insert(file.path).second) continue;
        EXPECT_TRUE(HoldsPlanned(dir, file)) << "input changed";
    }
    std::vector<std::string> present = fixture::ListFiles(dir);
    for (const std::string& path : present) {
        EXPECT_FALSE(IsTemporary(path) && names.count(path) == 0)
            << "temporary file left behind: " << path;
    }
    EXPECT_EQ(std::set<std::string>(present.begin(), present.end()), names);
}

// ---------------------------------------------------------------------------
// The table of runs.

// The run prints before, then (when lineParts is not empty) one line that
// begins "ERROR:" and holds each of lineParts (the tool's own wording of a
// malformed record, which names the record and the value), then after.
struct FaultRun {
    std::string name;
    std::vector<PlannedFile> inputs;
    int64_t fileSizeLimit;  // -1: none
    std::string before;
    std::vector<std::string> lineParts;
    std::string after;
    int status;
    std::vector<PlannedFile> outputs;  // files the run writes, with their bytes
    std::string skip;                  // when not empty, why the run cannot be made here
};

void PrintTo(const FaultRun& run, std::ostream* os) { *os << run.name; }

// A run whose whole output is given.
FaultRun Exact(std::string name, std::vector<PlannedFile> inputs, std::string output, int status,
               std::vector<PlannedFile> outputs = {}) {
    return {std::move(name), std::move(inputs),  -1, std::move(output), {}, "",
            status,          std::move(outputs), ""};
}

// A run refused with one "ERROR:" line of the tool's wording.
FaultRun Refused(std::string name, std::vector<PlannedFile> inputs, std::string before,
                 std::vector<std::string> lineParts, std::string after) {
    return {std::move(name),
            std::move(inputs),
            -1,
            std::move(before),
            std::move(lineParts),
            std::move(after),
            0,
            {},
            ""};
}

const char kLimitUnderRunner[] =
    "the file-size limit would bind the runner as well as the tool (a Wine server that the "
    "run starts would inherit it)";

// A run under a file-size limit: the disk fills up during the save.
FaultRun DiskFull(std::string name, std::vector<PlannedFile> inputs, int64_t limit,
                  std::string output, std::vector<PlannedFile> outputs = {}) {
    FaultRun run =
        Exact(std::move(name), std::move(inputs), std::move(output), 0, std::move(outputs));
    run.fileSizeLimit = limit;
    if (fixture::ToolUnderRunner()) run.skip = kLimitUnderRunner;
    return run;
}

PlannedFile Rig(const std::string& path = "rig.mds") {
    return {path, fixture::MdsImage(RigMds()), 0};
}

std::vector<FaultRun> DiskFullRuns() {
    const std::string mode3 = "MODE=3\nMDS=rig.mds\nMDM=out.mdm\nMDX=out.mdx\n";
    const std::string mdmFails =
        kBanner + kLoadMds + kBuildRigMdm + NotWritten("out.mdm") + kSaveFailed;
    const std::string mdxFails = kBanner + kLoadMds + kBuildRigMdm + Saved("out.mdm") + kLoadMds +
                                 kBuildRigMdx + NotWritten("out.mdx") + kSaveFailed;
    const PlannedFile rigMdm = {"out.mdm", RigMdm(), 0};

    const std::string mode4 = "MODE=4\nMDMSOURCE=src.mdm\nREFERENCEMDM=ref.mdm\n";
    const PlannedFile src = {"src.mdm", EditMdm(), 0};
    const PlannedFile ref = {"ref.mdm", ReferenceMdm(), 0};
    const std::string mode4Loads = kBanner + kLoadMdm + kLoadMdm + kReplaced;

    const std::string mode6 = "MODE=6\nMDMSOURCE=src.mdm\nRESCALEFACTOR=200\n";
    const std::string mode6Counts = kBanner + kLoadMdm + "1\n0:0:2\n";

    const std::string mode7 = "MODE=7\nMDXSOURCE=src.mdx\nRESCALEFACTOR=200\n";
    const PlannedFile srcMdx = {"src.mdx", EditMdx(), 0};
    const std::string mode7Load = kBanner + kLoadMdx;

    // Each limit lies between 0 and the size of the output it stops.
    static_assert(300 < kRigMdmSize && 600 > kRigMdmSize && 600 < kRigMdxSize, "rig sizes");
    static_assert(300 < kReplacedSize && 300 < kEditMdmSize && 200 < kEditMdxSize, "sizes");
    return {
        // MODE 3: the MDM save fails, so the MDX group does not run. (An output
        // over the MDS is refused before anything is read: see the whole runs.)
        DiskFull("Mode3MdmNoOutputYet", {Config(mode3), Rig()}, 300, mdmFails),
        DiskFull("Mode3MdmOverOlderOutputs", {Config(mode3), Rig(), Old("out.mdm"), Old("out.mdx")},
                 300, mdmFails),
        // MODE 3: the MDM fits under the limit, the MDX does not; the MDM stays.
        DiskFull("Mode3MdxNoOutputYet", {Config(mode3), Rig()}, 600, mdxFails, {rigMdm}),
        DiskFull("Mode3MdxOverOlderOutputs", {Config(mode3), Rig(), Old("out.mdm"), Old("out.mdx")},
                 600, mdxFails, {rigMdm}),

        DiskFull("Mode4NoOutputYet", {Config(mode4 + "MDM=out.mdm\n"), src, ref}, 300,
                 mode4Loads + NotWritten("out.mdm") + kEditSaveFailed),
        DiskFull("Mode4OverOlderOutput",
                 {Config(mode4 + "MDM=out.mdm\n"), src, ref, Old("out.mdm")}, 300,
                 mode4Loads + NotWritten("out.mdm") + kEditSaveFailed),
        DiskFull("Mode4OverItsSource", {Config(mode4 + "MDM=src.mdm\n"), src, ref}, 300,
                 mode4Loads + NotWritten("src.mdm") + kEditSaveFailed),

        DiskFull("Mode6NoOutputYet", {Config(mode6 + "MDM=out.mdm\n"), src}, 300,
                 mode6Counts + NotWritten("out.mdm") + kSaveFailed),
        DiskFull("Mode6OverOlderOutput", {Config(mode6 + "MDM=out.mdm\n"), src, Old("out.mdm")},
                 300, mode6Counts + NotWritten("out.mdm") + kSaveFailed),
        DiskFull("Mode6OverItsSource", {Config(mode6 + "MDM=src.mdm\n"), src}, 300,
                 mode6Counts + NotWritten("src.mdm") + kSaveFailed),

        DiskFull("Mode7NoOutputYet", {Config(mode7 + "MDX=out.mdx\n"), srcMdx}, 200,
                 mode7Load + NotWritten("out.mdx") + kEditSaveFailed),
        DiskFull("Mode7OverOlderOutput", {Config(mode7 + "MDX=out.mdx\n"), srcMdx, Old("out.mdx")},
                 200, mode7Load + NotWritten("out.mdx") + kEditSaveFailed),
        DiskFull("Mode7OverItsSource", {Config(mode7 + "MDX=src.mdx\n"), srcMdx}, 200,
                 mode7Load + NotWritten("src.mdx") + kEditSaveFailed),
        // Not one byte fits.
        DiskFull("Mode7NoRoomAtAllOverItsSource", {Config(mode7 + "MDX=src.mdx\n"), srcMdx}, 0,
                 mode7Load + NotWritten("src.mdx") + kEditSaveFailed),
        // The limit does not touch a save that fits under it.
        [&] {
            FaultRun run =
                Exact("Mode7FitsUnderTheLimit", {Config(mode7 + "MDX=src.mdx\n"), srcMdx},
                      mode7Load + Saved("src.mdx") + kAllDone, 1, {{"src.mdx", EditMdx(2.0f), 0}});
            run.fileSizeLimit = int64_t{kEditMdxSize};
            if (fixture::ToolUnderRunner()) run.skip = kLimitUnderRunner;
            return run;
        }(),
    };
}

// Inputs that are no file, empty, cut short, or at and past the size caps,
// each through the loader that meets it: MODE 1 for an MDS, 6 for an MDM,
// 7 for an MDX. An older output stays as it was whenever a run fails.
std::vector<FaultRun> InputRuns() {
    const std::string mode1 = "MODE=1\nMDS=in.mds\nMDM=out.mdm\n";
    const std::string mode6 = "MODE=6\nMDMSOURCE=in.mdm\nRESCALEFACTOR=200\nMDM=out.mdm\n";
    const std::string mode7 = "MODE=7\nMDXSOURCE=in.mdx\nRESCALEFACTOR=200\nMDX=out.mdx\n";
    const Bytes mds = fixture::MdsImage(RigMds());
    const Bytes mdm = EditMdm();
    const Bytes mdx = EditMdx();
    const PlannedFile oldMdm = Old("out.mdm");
    const PlannedFile oldMdx = Old("out.mdx");
    auto mdsRun = [&](std::vector<PlannedFile> files) {
        files.insert(files.begin(), {Config(mode1), oldMdm});
        return files;
    };
    auto mdmRun = [&](std::vector<PlannedFile> files) {
        files.insert(files.begin(), {Config(mode6), oldMdm});
        return files;
    };
    auto mdxRun = [&](std::vector<PlannedFile> files) {
        files.insert(files.begin(), {Config(mode7), oldMdx});
        return files;
    };
    // A directory opens for reading on Linux and fails at the read; a
    // Windows program cannot open it at all.
    auto directoryLoad = [](const std::string& banner, const std::string& path) {
        return banner + (fixture::ToolIsWindowsBuild()
                             ? "ERROR:Failed to open file[ " + path + " ].\n"
                             : std::string("ERROR:Failed to read file.\n"));
    };
    const std::string mdsToZero = kBanner + kLoadMds + kBuildMdmBanner;

    // An MDS at the cap: a valid header over one frame of no bones, then
    // zeros up to eofOffset. It converts to an MDM of its header alone.
    fixture::Mds padded;
    padded.name = "padded.mds";
    padded.lodScale = 2.0f;
    padded.lodBias = -1.0f;
    padded.frames.resize(1);
    const Bytes paddedMds = fixture::MdsImage(padded);
    fixture::Mdm headerOnly;
    headerOnly.name = "models/players/temperate/allied/soldier/body.mdm";
    headerOnly.lodScale = 2.0f;
    headerOnly.lodBias = -1.0f;
    const Bytes headerOnlyMdm = fixture::MdmImage(headerOnly);
    const std::string paddedBuilt = kBanner + kLoadMds + kBuildMdmBanner +
                                    "Parsing MDS Bone...Done.\nMDS Bones\t\t\t:0 (Bone 0 + Tag 0)\n"
                                    "Surfaces...Done.\nTags...Done.\nHeader...Done.\n"
                                    "MDM Convertion has been done.\nMDM size\t\t\t:100\n" +
                                    Saved("out.mdm") + kAllDone;
    const size_t mdsCap = 10000000;
    const size_t mdmCap = 1000000;
    const size_t mdxCap = 10000000;
    const int32_t mdsCapField = static_cast<int32_t>(mdsCap);
    const int32_t mdmCapField = static_cast<int32_t>(mdmCap);
    const int32_t mdxCapField = static_cast<int32_t>(mdxCap);

    return {
        // MDS, MODE 1.
        Exact("MdsPathIsDirectory", mdsRun({{"in.mds/", {}, 0}}),
              kBanner + directoryLoad(kLoadMdsBanner, "in.mds") + kLoadMdsFailed, 0),
        Exact("MdsEmpty", mdsRun({{"in.mds", {}, 0}}),
              kBanner + kMdsHeader + "ERROR:This MDS seems to be wrong file.\n" + kLoadMdsFailed,
              0),
        Exact("MdsOneByte", mdsRun({{"in.mds", {'M'}, 0}}),
              kBanner + kMdsHeader + "ERROR:This MDS seems to be wrong file.\n" + kLoadMdsFailed,
              0),
        // Cut inside the header: refused before any field it does not hold.
        Exact("MdsCutAfterIdent", mdsRun({{"in.mds", Cut(mds, 4), 0}}),
              kBanner + kMdsHeader + CutInHeader("MDS", 4, 120) + kLoadMdsFailed, 0),
        Exact("MdsCutAfterVersion", mdsRun({{"in.mds", Cut(mds, 8), 0}}),
              kBanner + kMdsHeader + CutInHeader("MDS", 8, 120) + kLoadMdsFailed, 0),
        Exact("MdsCutBeforeFrameCount", mdsRun({{"in.mds", Cut(mds, 60), 0}}),
              kBanner + kMdsHeader + CutInHeader("MDS", 60, 120) + kLoadMdsFailed, 0),
        Exact("MdsCutBeforeEofOffset", mdsRun({{"in.mds", Cut(mds, 100), 0}}),
              kBanner + kMdsHeader + CutInHeader("MDS", 100, 120) + kLoadMdsFailed, 0),
        Exact("MdsCutInsideEofOffset", mdsRun({{"in.mds", Cut(mds, 118), 0}}),
              kBanner + kMdsHeader + CutInHeader("MDS", 118, 120) + kLoadMdsFailed, 0),
        Exact("MdsCutAtHeaderEnd", mdsRun({{"in.mds", Cut(mds, 120), 0}}),
              kBanner + kMdsHeader + CutShort("MDS", 120, kRigMdsSize) + kLoadMdsFailed, 0),
        Exact("MdsCutInsideFrames", mdsRun({{"in.mds", Cut(mds, 500), 0}}),
              kBanner + kMdsHeader + CutShort("MDS", 500, kRigMdsSize) + kLoadMdsFailed, 0),
        Exact("MdsLastByteMissing", mdsRun({{"in.mds", Cut(mds, kRigMdsSize - 1), 0}}),
              kBanner + kMdsHeader + CutShort("MDS", kRigMdsSize - 1, kRigMdsSize) + kLoadMdsFailed,
              0),
        Exact("MdsAtCap", mdsRun({{"in.mds", With(paddedMds, 116, mdsCapField), mdsCap}}),
              paddedBuilt, 1, {{"out.mdm", headerOnlyMdm, 0}}),
        // Only the first cap bytes are read.
        Exact("MdsFileOnePastCapSizeAtCap",
              mdsRun({{"in.mds", With(paddedMds, 116, mdsCapField), mdsCap + 1}}), paddedBuilt, 1,
              {{"out.mdm", headerOnlyMdm, 0}}),
        Exact("MdsOnePastCap",
              mdsRun({{"in.mds", With(paddedMds, 116, mdsCapField + 1), mdsCap + 1}}),
              kBanner + kMdsHeader + "ERROR:This MDS is too large.\n" + kLoadMdsFailed, 0),

        // A configuration "file" that is a directory: a Linux build opens it
        // and fails to read it, a Windows build cannot open it. Either way it
        // is a configuration error, not an empty configuration.
        Exact("ConfigIsDirectory", {{"rigsplit.cfg/", {}, 0}},
              kBanner +
                  (fixture::ToolIsWindowsBuild() ? "Failed to open config file.\n"
                                                 : "Failed to read config file.\n") +
                  "Error found in config file. Check rigsplit.cfg.\n",
              0),

        // MDM, MODE 6.
        Exact("MdmPathIsDirectory", mdmRun({{"in.mdm/", {}, 0}}),
              kBanner + directoryLoad(kLoadMdmBanner, "in.mdm") + kLoadMdmFailed, 0),
        Exact("MdmEmpty", mdmRun({{"in.mdm", {}, 0}}),
              kBanner + kMdmHeader + "ERROR:This seems to be wrong MDM file.\n" + kLoadMdmFailed,
              0),
        Exact("MdmOneByte", mdmRun({{"in.mdm", {'M'}, 0}}),
              kBanner + kMdmHeader + "ERROR:This seems to be wrong MDM file.\n" + kLoadMdmFailed,
              0),
        Exact("MdmCutAfterVersion", mdmRun({{"in.mdm", Cut(mdm, 8), 0}}),
              kBanner + kMdmHeader + CutInHeader("MDM", 8, 100) + kLoadMdmFailed, 0),
        Exact("MdmCutBeforeEofOffset", mdmRun({{"in.mdm", Cut(mdm, 50), 0}}),
              kBanner + kMdmHeader + CutInHeader("MDM", 50, 100) + kLoadMdmFailed, 0),
        Exact("MdmCutInsideEofOffset", mdmRun({{"in.mdm", Cut(mdm, 98), 0}}),
              kBanner + kMdmHeader + CutInHeader("MDM", 98, 100) + kLoadMdmFailed, 0),
        Exact("MdmCutAtHeaderEnd", mdmRun({{"in.mdm", Cut(mdm, 100), 0}}),
              kBanner + kMdmHeader + CutShort("MDM", 100, kEditMdmSize) + kLoadMdmFailed, 0),
        Exact("MdmCutInsideWeights", mdmRun({{"in.mdm", Cut(mdm, 310), 0}}),
              kBanner + kMdmHeader + CutShort("MDM", 310, kEditMdmSize) + kLoadMdmFailed, 0),
        Exact(
            "MdmLastByteMissing", mdmRun({{"in.mdm", Cut(mdm, kEditMdmSize - 1), 0}}),
            kBanner + kMdmHeader + CutShort("MDM", kEditMdmSize - 1, kEditMdmSize) + kLoadMdmFailed,
            0),
        // A valid MDM followed by zeros up to an eofOffset at the cap: every
        // one of its bytes is saved, the lengths doubled.
        Exact("MdmAtCap", mdmRun({{"in.mdm", With(mdm, 96, mdmCapField), mdmCap}}),
              kBanner + kLoadMdm + "1\n0:0:2\n" + Saved("out.mdm") + kAllDone, 1,
              {{"out.mdm", With(EditMdm(2.0f), 96, mdmCapField), mdmCap}}),
        Exact("MdmFileOnePastCapSizeAtCap",
              mdmRun({{"in.mdm", With(mdm, 96, mdmCapField), mdmCap + 1}}),
              kBanner + kLoadMdm + "1\n0:0:2\n" + Saved("out.mdm") + kAllDone, 1,
              {{"out.mdm", With(EditMdm(2.0f), 96, mdmCapField), mdmCap}}),
        Exact("MdmOnePastCap", mdmRun({{"in.mdm", With(mdm, 96, mdmCapField + 1), mdmCap + 1}}),
              kBanner + kMdmHeader + "ERROR:This MDM is too large.\n" + kLoadMdmFailed, 0),

        // MDX, MODE 7.
        Exact("MdxPathIsDirectory", mdxRun({{"in.mdx/", {}, 0}}),
              kBanner + directoryLoad(kLoadMdxBanner, "in.mdx") + kLoadMdxFailed, 0),
        Exact("MdxEmpty", mdxRun({{"in.mdx", {}, 0}}),
              kBanner + kMdxHeader + "ERROR:This seems to be wrong MDX file.\n" + kLoadMdxFailed,
              0),
        Exact("MdxOneByte", mdxRun({{"in.mdx", {'M'}, 0}}),
              kBanner + kMdxHeader + "ERROR:This seems to be wrong MDX file.\n" + kLoadMdxFailed,
              0),
        Exact("MdxCutAfterIdent", mdxRun({{"in.mdx", Cut(mdx, 4), 0}}),
              kBanner + kMdxHeader + CutInHeader("MDX", 4, 96) + kLoadMdxFailed, 0),
        Exact("MdxCutBeforeEofOffset", mdxRun({{"in.mdx", Cut(mdx, 60), 0}}),
              kBanner + kMdxHeader + CutInHeader("MDX", 60, 96) + kLoadMdxFailed, 0),
        Exact("MdxCutInsideEofOffset", mdxRun({{"in.mdx", Cut(mdx, 94), 0}}),
              kBanner + kMdxHeader + CutInHeader("MDX", 94, 96) + kLoadMdxFailed, 0),
        Exact("MdxCutAtHeaderEnd", mdxRun({{"in.mdx", Cut(mdx, 96), 0}}),
              kBanner + kMdxHeader + CutShort("MDX", 96, kEditMdxSize) + kLoadMdxFailed, 0),
        Exact("MdxCutInsideBoneInfos", mdxRun({{"in.mdx", Cut(mdx, 420), 0}}),
              kBanner + kMdxHeader + CutShort("MDX", 420, kEditMdxSize) + kLoadMdxFailed, 0),
        Exact(
            "MdxLastByteMissing", mdxRun({{"in.mdx", Cut(mdx, kEditMdxSize - 1), 0}}),
            kBanner + kMdxHeader + CutShort("MDX", kEditMdxSize - 1, kEditMdxSize) + kLoadMdxFailed,
            0),
        Exact("MdxAtCap", mdxRun({{"in.mdx", With(mdx, 92, mdxCapField), mdxCap}}),
              kBanner + kLoadMdx + Saved("out.mdx") + kAllDone, 1,
              {{"out.mdx", With(EditMdx(2.0f), 92, mdxCapField), mdxCap}}),
        Exact("MdxFileOnePastCapSizeAtCap",
              mdxRun({{"in.mdx", With(mdx, 92, mdxCapField), mdxCap + 1}}),
              kBanner + kLoadMdx + Saved("out.mdx") + kAllDone, 1,
              {{"out.mdx", With(EditMdx(2.0f), 92, mdxCapField), mdxCap}}),
        Exact("MdxOnePastCap", mdxRun({{"in.mdx", With(mdx, 92, mdxCapField + 1), mdxCap + 1}}),
              kBanner + kMdxHeader + "ERROR:This MDX is too large.\n" + kLoadMdxFailed, 0),
    };
}

// Output paths that cannot name a file. Whatever is in the way stays.
std::vector<FaultRun> OutputPathRuns() {
    const PlannedFile src = {"src.mdm", EditMdm(), 0};
    const PlannedFile srcMdx = {"src.mdx", EditMdx(), 0};
    const PlannedFile inTheWay = {"file.txt", Text("a file, not a directory\n"), 0};
    const std::string mode6 = "MODE=6\nMDMSOURCE=src.mdm\nRESCALEFACTOR=200\n";
    const std::string mode7 = "MODE=7\nMDXSOURCE=src.mdx\nRESCALEFACTOR=200\n";
    const std::string mode6Done = kBanner + kLoadMdm + "1\n0:0:2\n";
    const std::string mode1Done = kBanner + kLoadMds + kBuildRigMdm;
    return {
        Exact("Mode1OutputIsDirectory",
              {Config("MODE=1\nMDS=rig.mds\nMDM=models\n"), Rig(), {"models/", {}, 0}},
              mode1Done + NotCreated("models") + kSaveFailed, 0),
        Exact("Mode1OutputUnderRegularFile",
              {Config("MODE=1\nMDS=rig.mds\nMDM=file.txt/out.mdm\n"), Rig(), inTheWay},
              mode1Done + NotCreated("file.txt/out.mdm") + kSaveFailed, 0),
        Exact("Mode4OutputUnderRegularFile",
              {Config("MODE=4\nMDMSOURCE=src.mdm\nREFERENCEMDM=ref.mdm\nMDM=file.txt/out.mdm\n"),
               src,
               {"ref.mdm", ReferenceMdm(), 0},
               inTheWay},
              kBanner + kLoadMdm + kLoadMdm + kReplaced + NotCreated("file.txt/out.mdm") +
                  kEditSaveFailed,
              0),
        Exact("Mode6OutputIsDirectory",
              {Config(mode6 + "MDM=out.mdm\n"), src, {"out.mdm/", {}, 0}, Old("out.mdm/keep")},
              mode6Done + NotCreated("out.mdm") + kSaveFailed, 0),
        Exact("Mode6OutputInMissingDirectory", {Config(mode6 + "MDM=nodir/deeper/out.mdm\n"), src},
              mode6Done + NotCreated("nodir/deeper/out.mdm") + kSaveFailed, 0),
        Exact("Mode7OutputIsDirectory",
              {Config(mode7 + "MDX=models\n"), srcMdx, {"models/", {}, 0}},
              kBanner + kLoadMdx + NotCreated("models") + kEditSaveFailed, 0),
        Exact("Mode7OutputUnderRegularFile",
              {Config(mode7 + "MDX=file.txt/out.mdx\n"), srcMdx, inTheWay},
              kBanner + kLoadMdx + NotCreated("file.txt/out.mdx") + kEditSaveFailed, 0),
        Exact("Mode7OutputInMissingDirectory", {Config(mode7 + "MDX=nodir/out.mdx\n"), srcMdx},
              kBanner + kLoadMdx + NotCreated("nodir/out.mdx") + kEditSaveFailed, 0),
    };
}

// The replayed regression input of the MDM fuzzer: a split point and a
// percentage, then the image to edit (up to the split point) and the
// reference. Empty when the file cannot be read.
Bytes RegressionTarget(const std::string& name, int32_t* percent) {
#ifdef RIGSPLIT_FUZZ_DIR
    std::ifstream file(std::string(RIGSPLIT_FUZZ_DIR) + "/regressions/" + name, std::ios::binary);
    Bytes data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (data.size() < 8) return {};
    uint32_t split = fixture::GetUint32(data, 0);
    *percent = fixture::GetInt32(data, 4);
    size_t rest = data.size() - 8;
    size_t size = split % (rest + 1);
    return Bytes(data.begin() + 8, data.begin() + 8 + static_cast<std::ptrdiff_t>(size));
#else
    (void)name;
    (void)percent;
    return {};
#endif
}

// Malformed models of the shapes that the fuzzers found interesting, each
// refused with its own message and the driver's line; the older output stays.
std::vector<FaultRun> MalformedRuns() {
    const Bytes mdm = EditMdm();
    const std::string mode6 = "MODE=6\nMDMSOURCE=in.mdm\nRESCALEFACTOR=150\nMDM=out.mdm\n";
    auto mdmRun = [&](Bytes image) {
        return std::vector<PlannedFile>{
            Config(mode6), {"in.mdm", std::move(image), 0}, Old("out.mdm")};
    };
    const std::string mdmLoaded = kBanner + kLoadMdm;

    const std::string mode7 = "MODE=7\nMDXSOURCE=in.mdx\nRESCALEFACTOR=150\nMDX=out.mdx\n";
    auto mdxRun = [&](Bytes image) {
        return std::vector<PlannedFile>{
            Config(mode7), {"in.mdx", std::move(image), 0}, Old("out.mdx")};
    };
    const std::string mdxLoaded = kBanner + kLoadMdx;
    // One bone: a frame is 64 bytes, and 67,108,864 of them are 2^32 bytes,
    // which a 32-bit product wraps to 0.
    fixture::Mdx oneBone;
    oneBone.bones = {{"root", -1, 0u, 1.0f, 0}};
    oneBone.frames.resize(1);
    const Bytes oneBoneMdx = fixture::MdxImage(oneBone);

    auto mdsRun = [&](const std::string& config, const fixture::Mds& model) {
        return std::vector<PlannedFile>{Config(config),
                                        {"in.mds", fixture::MdsImage(model), 0},
                                        Old("out.mdm"),
                                        Old("out.mdx")};
    };
    const std::string mode1 = "MODE=1\nMDS=in.mds\nMDM=out.mdm\n";
    const std::string mode2 = "MODE=2\nMDS=in.mds\nMDX=out.mdx\n";
    const std::string mode3 = "MODE=3\nMDS=in.mds\nMDM=out.mdm\nMDX=out.mdx\n";
    const std::string toMdm = kBanner + kLoadMds + kBuildMdmBanner;
    const std::string toMdx = kBanner + kLoadMds + kBuildMdxBanner;
    fixture::Mds weightPast = RigMds();
    weightPast.surfaces[0].vertices[0].weights[0].boneIndex = 2;
    fixture::Mds weightNegative = RigMds();
    weightNegative.surfaces[0].vertices[0].weights[0].boneIndex = -1;
    fixture::Mds referencePast = RigMds();
    referencePast.surfaces[0].boneReferences = {0, 5};
    fixture::Mds orphanTag = RigMds();
    orphanTag.bones[1].parent = -1;
    fixture::Mds parentPast = RigMds();
    parentPast.bones[1].parent = 7;
    // root hangs on arm and arm on root: tag_a's chain never ends.
    fixture::Mds cycle = RigMds();
    cycle.bones = {{"root", 2, 0u, 1.0f, 0}, {"tag_a", 0, 0u, 4.0f, 1}, {"arm", 0, 0u, 2.0f, 0}};

    // References to tag bones that the renumbering would send past the MDX
    // skeleton, or round a loop. tag_a is the last bone, so a reference to it
    // moves to MDX bone 1, the plain count.
    fixture::Mds weightOnLastTag = RigMds();
    weightOnLastTag.surfaces[0].vertices[0].weights[0].boneIndex = 1;
    fixture::Mds referenceToLastTag = RigMds();
    referenceToLastTag.surfaces[0].boneReferences = {0, 1};
    fixture::Mds nestedTag = RigMds();
    nestedTag.bones.push_back({"tag_b", 1, 0u, 1.0f, 1});
    // arm hangs on tag_a, which moves to MDX bone 1: arm itself.
    fixture::Mds ownParent = RigMds();
    ownParent.bones.push_back({"arm", 1, 0u, 1.0f, 0});
    // arm hangs on tag_b, the last bone, which moves to MDX bone 2 of 2.
    fixture::Mds parentOnLastTag = RigMds();
    parentOnLastTag.bones = {
        {"root", -1, 0u, 1.0f, 0}, {"arm", 2, 0u, 1.0f, 0}, {"tag_b", 0, 0u, 1.0f, 1}};
    // a hangs on b, and b on tag_a, which moves to MDX bone 1: a. So a and
    // b become each other's parents.
    fixture::Mds loopOfTwo = RigMds();
    loopOfTwo.bones = {{"root", -1, 0u, 1.0f, 0},
                       {"tag_a", 0, 0u, 1.0f, 1},
                       {"a", 3, 0u, 1.0f, 0},
                       {"b", 1, 0u, 1.0f, 0}};

    // root, tag_a on root, arm on root, hand on tag_a; the weight on tag_a.
    fixture::Mds movedInside = RigMds();
    movedInside.bones.push_back({"arm", 0, 0x33u, 2.0f, 0});
    movedInside.bones.push_back({"hand", 1, 0x44u, 3.0f, 0});
    movedInside.surfaces[0].vertices[0].weights[0].boneIndex = 1;
    const std::string movedPartition =
        "Parsing MDS Bone...Done.\nMDS Bones\t\t\t:4 (Bone 3 + Tag 1)\n";
    // The rig's MDM with the weight on MDX bone 1; the tag is the rig's.
    Bytes movedMdm = RigMdm();
    fixture::SetInt32(movedMdm, 100 + 176 + 24 + 0, 1);
    fixture::Mdx movedModel;
    movedModel.name = "output/animations/human/base/body.mdx";
    movedModel.carriedWord = 0x12345678u;
    movedModel.bones = {movedInside.bones[0], movedInside.bones[2], movedInside.bones[3]};
    movedModel.bones[2].parent = 1;
    movedModel.frames = movedInside.frames;
    Bytes movedMdx = fixture::MdxImage(movedModel);

    std::vector<FaultRun> runs = {
        Refused("Mode1WeightOnLastTagBone", mdsRun(mode1, weightOnLastTag), toMdm,
                {"Surface #0, vertex 0, weight 0", "tag bone #1 (tag_a)", "MDX bone 1"},
                kConvertMdmFailed),
        Refused("Mode1BoneReferenceToLastTagBone", mdsRun(mode1, referenceToLastTag), toMdm,
                {"Surface #0, bone reference 1", "tag bone #1 (tag_a)", "MDX bone 1"},
                kConvertMdmFailed),
        Refused("Mode3TagOnLastTagBone", mdsRun(mode3, nestedTag), toMdm,
                {"Tag bone #2 (tag_b)", "tag bone #1 (tag_a)", "MDX bone 1"}, kConvertMdmFailed),
        Refused("Mode2OwnParentAfterRenumbering", mdsRun(mode2, ownParent), toMdx,
                {"Bone #2 (arm)", "tag bone #1 (tag_a)", "own ancestor"}, kConvertMdxFailed),
        Refused("Mode2ParentOnLastTagBone", mdsRun(mode2, parentOnLastTag), toMdx,
                {"Bone #1 (arm)", "tag bone #2 (tag_b)", "MDX bone 2"}, kConvertMdxFailed),
        Refused("Mode2LoopOfTwoAfterRenumbering", mdsRun(mode2, loopOfTwo), toMdx,
                {"tag bone #1 (tag_a)", "own ancestor"}, kConvertMdxFailed),
        // The MDX has no surfaces: a weight past its skeleton does not stop it.
        Exact("Mode2WeightOnLastTagBoneStillConverts",
              {Config(mode2), {"in.mds", fixture::MdsImage(weightOnLastTag), 0}},
              kBanner + kLoadMds + kBuildRigMdx + Saved("out.mdx") + kAllDone, 1,
              {{"out.mdx", RigMdx(), 0}}),

        // The weight on tag_a moves to arm, and so does hand's parent: both
        // stay inside the skeleton, so both builds warn and convert.
        Exact("Mode3MovedReferencesWarn",
              {Config(mode3), {"in.mds", fixture::MdsImage(movedInside), 0}},
              kBanner + kLoadMds + kBuildMdmBanner +
                  "WARNING:Surface #0, vertex 0, weight 0 names tag bone #1 (tag_a), which the "
                  "renumbering moves to MDX bone 1 (arm). The MDM moves 1 reference to a tag bone "
                  "this way.\n" +
                  movedPartition + kRigMdmSteps + Saved("out.mdm") + kLoadMds + kBuildMdxBanner +
                  "WARNING:Bone #3 (hand) hangs on tag bone #1 (tag_a), which the renumbering "
                  "moves to MDX bone 1 (arm). The MDX moves 1 reference to a tag bone this way.\n" +
                  movedPartition +
                  "Header...Done\nFrames...Done\nBones...Done\nMDX Convertion has been done.\n"
                  "MDX size\t\t\t:1216\n" +
                  Saved("out.mdx") + kAllDone,
              1, {{"out.mdm", movedMdm, 0}, {"out.mdx", movedMdx, 0}}),

        // Tag 0 is placed at 184, so that its Offset to Next Tag (at 308)
        // is the first weight's offset, a length the rescale would change.
        Refused("Mode6TagOverlapsWeights", mdmRun(With(With(mdm, 92, 184), 88, 2)), mdmLoaded,
                {"Tag #0", "184"}, kRescaleMdmFailed),
        Refused("Mode6NegativeWeightCount", mdmRun(With(mdm, kEditMdmVertex1 + 20, -3)), mdmLoaded,
                {"Surface #0", "vertex 1", "-3"}, kRescaleMdmFailed),
        Refused("Mode6WeightCountPastEnd", mdmRun(With(mdm, kEditMdmVertex1 + 20, 0x7FFFFFFF)),
                mdmLoaded, {"Surface #0", "vertex 1", "2147483647"}, kRescaleMdmFailed),
        Refused("Mode6SurfacesPastEnd", mdmRun(With(mdm, 84, 600)), mdmLoaded,
                {"Surface #0", "600"}, kRescaleMdmFailed),
        Refused("Mode6NextSurfaceOffsetZero", mdmRun(With(With(mdm, 80, 2), 100 + 172, 0)),
                mdmLoaded, {"Surface #0", " 0"}, kRescaleMdmFailed),

        Refused("Mode7FrameSpanWrapsTo32Bits", mdxRun(With(oneBoneMdx, 72, 67108864)), mdxLoaded,
                {"67108864"}, kRescaleMdxFailed),
        Refused("Mode7MostFrames", mdxRun(With(EditMdx(), 72, 0x7FFFFFFF)), mdxLoaded,
                {"2147483647"}, kRescaleMdxFailed),
        Refused("Mode7NegativeBoneCount", mdxRun(With(EditMdx(), 76, -1)), mdxLoaded, {"-1"},
                kRescaleMdxFailed),
        Refused("Mode7MostBones", mdxRun(With(With(EditMdx(), 72, 0), 76, 0x7FFFFFFF)), mdxLoaded,
                {"2147483647"}, kRescaleMdxFailed),

        Refused("Mode1WeightNamesBonePastSkeleton", mdsRun(mode1, weightPast), toMdm,
                {"Surface #0", "vertex 0", "weight 0", "bone 2"}, kConvertMdmFailed),
        Refused("Mode1WeightNamesNegativeBone", mdsRun(mode1, weightNegative), toMdm,
                {"Surface #0", "vertex 0", "weight 0", "-1"}, kConvertMdmFailed),
        Refused("Mode1BoneReferencePastSkeleton", mdsRun(mode1, referencePast), toMdm,
                {"Surface #0", "5"}, kConvertMdmFailed),
        Refused("Mode1NegativeSurfaceCount",
                {Config(mode1),
                 {"in.mds", With(fixture::MdsImage(RigMds()), 100, -1), 0},
                 Old("out.mdm")},
                toMdm, {"-1"}, kConvertMdmFailed),
        Refused("Mode1TooManyBones",
                {Config(mode1),
                 {"in.mds", With(fixture::MdsImage(RigMds()), 84, 129), 0},
                 Old("out.mdm")},
                toMdm, {"129"}, kConvertMdmFailed),
        Refused("Mode1TagBoneWithoutParent", mdsRun(mode1, orphanTag), toMdm, {"#1", "tag_a"},
                kConvertMdmFailed),
        Refused("Mode2ParentPastSkeleton", mdsRun(mode2, parentPast), toMdx, {"#1", "7"},
                kConvertMdxFailed),
        Refused("Mode2FramesPastEnd",
                {Config(mode2),
                 {"in.mds", With(fixture::MdsImage(RigMds()), 80, 1000), 0},
                 Old("out.mdx")},
                toMdx, {"1000"}, kConvertMdxFailed),
        // The MDM group refuses it, so the MDX group does not run either.
        Refused("Mode3ParentCycle", mdsRun(mode3, cycle), toMdm, {"#1", "tag_a"},
                kConvertMdmFailed),
    };

    // The MDM that made the fuzzer find overlapping records: its second
    // surface starts at 389, inside the first one's vertices.
    int32_t percent = 0;
    Bytes overlap = RegressionTarget("mdm/rescale-overlap-partial-scale", &percent);
    FaultRun replay =
        Refused("Mode6FuzzRegressionOverlap",
                {Config("MODE=6\nMDMSOURCE=in.mdm\nRESCALEFACTOR=" + std::to_string(percent) +
                        "\nMDM=in.mdm\n"),
                 {"in.mdm", overlap, 0}},
                mdmLoaded, {"Surface #1", "389"}, kRescaleMdmFailed);
    if (overlap.empty()) replay.skip = "the fuzz regression input cannot be read";
    runs.push_back(replay);
    return runs;
}

using FaultRunTest = fixture::WithScratchDir<testing::TestWithParam<FaultRun>>;

TEST_P(FaultRunTest, PrintsKeepsFilesAndExits) {
    const FaultRun& run = GetParam();
    if (!run.skip.empty()) GTEST_SKIP() << run.skip;
    for (const PlannedFile& file : run.inputs) {
        ASSERT_TRUE(WritePlanned(dir, file)) << file.path;
    }
    fixture::RunOptions options;
    options.fileSizeLimit = run.fileSizeLimit;
    fixture::RunResult result = fixture::RunToolWith(dir, options);
    ASSERT_TRUE(result.started);
    ASSERT_TRUE(result.exited) << "ended by signal " << result.signal;
    EXPECT_EQ(result.exitStatus, run.status);

    const std::string& out = result.output;
    if (run.lineParts.empty()) {
        EXPECT_EQ(out, run.before + run.after);
    } else {
        fixture::ExpectErrorLineBetween(out, run.before, run.after, run.lineParts, "the refusal");
        if (HasFatalFailure()) return;
    }
    CheckFiles(dir, run.inputs, run.outputs);
}

constexpr auto RunName = &fixture::CaseName<FaultRun>;

INSTANTIATE_TEST_SUITE_P(DiskFull, FaultRunTest, testing::ValuesIn(DiskFullRuns()), RunName);
INSTANTIATE_TEST_SUITE_P(BadInput, FaultRunTest, testing::ValuesIn(InputRuns()), RunName);
INSTANTIATE_TEST_SUITE_P(OutputPath, FaultRunTest, testing::ValuesIn(OutputPathRuns()), RunName);
INSTANTIATE_TEST_SUITE_P(Malformed, FaultRunTest, testing::ValuesIn(MalformedRuns()), RunName);

// ---------------------------------------------------------------------------
// What the save keeps of an existing output: its permission bits, a link
// that leads to it, a pipe or device it is.

class SafeSaveTest : public fixture::WithScratchDir<testing::Test> {
protected:
    std::string Path(const std::string& relPath) const { return dir + "/" + relPath; }

    // MODE 7 doubling src.mdx into mdxPath, under limit when not negative.
    fixture::RunResult RescaleInto(const std::string& mdxPath, int64_t limit = -1) {
        EXPECT_TRUE(fixture::WriteFileBytes(dir, "src.mdx", EditMdx()));
        EXPECT_TRUE(fixture::WriteFileText(
            dir, "rigsplit.cfg",
            "MODE=7\nMDXSOURCE=src.mdx\nRESCALEFACTOR=200\nMDX=" + mdxPath + "\n"));
        fixture::RunOptions options;
        options.fileSizeLimit = limit;
        return fixture::RunToolWith(dir, options);
    }

    static std::string Done(const std::string& mdxPath) {
        return kBanner + kLoadMdx + Saved(mdxPath) + kAllDone;
    }

    void ExpectNoTemporaryFiles() {
        for (const std::string& path : fixture::ListFiles(dir)) {
            EXPECT_FALSE(IsTemporary(path)) << "temporary file left behind: " << path;
        }
    }
};

fs::perms PermissionsOf(const std::string& path) {
    std::error_code error;
    return fs::status(path, error).permissions() & fs::perms::mask;
}

TEST_F(SafeSaveTest, ReplacedOutputKeepsItsPermissionBits) {
    if (fixture::ToolIsWindowsBuild()) {
        GTEST_SKIP() << "a Windows build does not see POSIX permission bits";
    }
    const fs::perms modes[] = {
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,  // 0640
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read |
            fs::perms::owner_exec};  // 0704
    for (fs::perms mode : modes) {
        SCOPED_TRACE(testing::Message() << "mode " << std::oct << static_cast<int>(mode));
        ASSERT_TRUE(fixture::WriteFileBytes(dir, "out.mdx", OldBytes()));
        fs::permissions(Path("out.mdx"), mode);
        ASSERT_EQ(PermissionsOf(Path("out.mdx")), mode);
        fixture::RunResult result = RescaleInto("out.mdx");
        ASSERT_TRUE(result.exited);
        EXPECT_EQ(result.output, Done("out.mdx"));
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_TRUE(HoldsPlanned(dir, {"out.mdx", EditMdx(2.0f), 0}));
        EXPECT_EQ(PermissionsOf(Path("out.mdx")), mode);
        ExpectNoTemporaryFiles();
    }
    // A new output can be read and written by its owner.
    std::error_code error;
    fs::remove(Path("out.mdx"), error);
    fixture::RunResult result = RescaleInto("new.mdx");
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exitStatus, 1);
    fs::perms owner = fs::perms::owner_read | fs::perms::owner_write;
    EXPECT_EQ(PermissionsOf(Path("new.mdx")) & owner, owner);
}

// Links as the run leaves them: each still names the same target, and the
// file at the end of the chain holds the saved image.
struct LinkCase {
    std::string name;
    std::vector<std::pair<std::string, std::string>> links;  // link path, target text
    std::string mdxPath;                                     // the MDX key
    std::string finalPath;                                   // where the image lands
    bool finalExists;                                        // an older file is there
};

void PrintTo(const LinkCase& link, std::ostream* os) { *os << link.name; }

class SymbolicLinkTest : public SafeSaveTest, public testing::WithParamInterface<LinkCase> {};

TEST_P(SymbolicLinkTest, SaveReplacesTheFileTheLinkLeadsTo) {
    if (fixture::ToolIsWindowsBuild()) {
        GTEST_SKIP() << "a Windows build does not follow the links of this system";
    }
    const LinkCase& link = GetParam();
    std::error_code error;
    fs::create_directories(Path("real"), error);
    fs::create_directories(Path("models"), error);
    if (link.finalExists) {
        ASSERT_TRUE(fixture::WriteFileBytes(dir, link.finalPath, OldBytes()));
    }
    for (const auto& entry : link.links) {
        fs::create_symlink(entry.second, Path(entry.first), error);
        ASSERT_FALSE(error) << entry.first << ": " << error.message();
    }
    fixture::RunResult result = RescaleInto(link.mdxPath);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.output, Done(link.mdxPath));
    EXPECT_EQ(result.exitStatus, 1);
    for (const auto& entry : link.links) {
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Path(entry.first), error))) << entry.first;
        EXPECT_EQ(fs::read_symlink(Path(entry.first), error).string(), entry.second);
    }
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(Path(link.finalPath), error)));
    EXPECT_TRUE(HoldsPlanned(dir, {link.finalPath, EditMdx(2.0f), 0}));
    ExpectNoTemporaryFiles();
}

INSTANTIATE_TEST_SUITE_P(
    Links, SymbolicLinkTest,
    testing::Values(
        LinkCase{"IntoSubdirectory",
                 {{"out.mdx", "real/target.mdx"}},
                 "out.mdx",
                 "real/target.mdx",
                 true},
        // The target text counts from the link's own directory.
        LinkCase{"RelativeFromLinkDirectory",
                 {{"models/out.mdx", "../real/target.mdx"}},
                 "models/out.mdx",
                 "real/target.mdx",
                 true},
        LinkCase{"Chain",
                 {{"out.mdx", "models/middle.mdx"}, {"models/middle.mdx", "../real/target.mdx"}},
                 "out.mdx",
                 "real/target.mdx",
                 true},
        // A link to a file not yet made: the file is made where it points.
        LinkCase{
            "Dangling", {{"out.mdx", "real/target.mdx"}}, "out.mdx", "real/target.mdx", false}),
    [](const testing::TestParamInfo<LinkCase>& test) { return test.param.name; });

TEST_F(SafeSaveTest, DiskFullThroughLinkKeepsLinkAndTarget) {
    if (fixture::ToolIsWindowsBuild()) {
        GTEST_SKIP() << "a Windows build does not follow the links of this system";
    }
    if (fixture::ToolUnderRunner()) GTEST_SKIP() << kLimitUnderRunner;
    std::error_code error;
    fs::create_directories(Path("real"), error);
    ASSERT_TRUE(fixture::WriteFileBytes(dir, "real/target.mdx", OldBytes()));
    fs::create_symlink("real/target.mdx", Path("out.mdx"), error);
    ASSERT_FALSE(error) << error.message();
    fixture::RunResult result = RescaleInto("out.mdx", 200);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.output, kBanner + kLoadMdx + NotWritten("out.mdx") + kEditSaveFailed);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Path("out.mdx"), error)));
    EXPECT_TRUE(HoldsPlanned(dir, {"real/target.mdx", OldBytes(), 0}));
    ExpectNoTemporaryFiles();
}

TEST_F(SafeSaveTest, PipeOutputIsWrittenInPlace) {
    if (fixture::ToolIsWindowsBuild()) {
        GTEST_SKIP() << "a pipe made here is no pipe to a Windows build";
    }
    const std::string pipePath = Path("pipe.mdx");
    ASSERT_EQ(mkfifo(pipePath.c_str(), 0600), 0);
    Bytes received;
    std::atomic<bool> readerDone{false};
    std::thread reader([&] {
        int fd = open(pipePath.c_str(), O_RDONLY);
        if (fd >= 0) {
            uint8_t chunk[4096];
            for (;;) {
                ssize_t got = read(fd, chunk, sizeof chunk);
                if (got <= 0) break;
                received.insert(received.end(), chunk, chunk + got);
            }
            close(fd);
        }
        readerDone = true;
    });
    fixture::RunResult result = RescaleInto("pipe.mdx");
    // A reader still waiting in open (the tool never opened the pipe) is
    // woken by a writer that comes and goes.
    for (int attempt = 0; attempt < 500 && !readerDone; ++attempt) {
        int fd = open(pipePath.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!readerDone) reader.detach();
    ASSERT_TRUE(readerDone) << "the pipe's reader never finished";
    reader.join();
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.output, Done("pipe.mdx"));
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(received == EditMdx(2.0f)) << "read " << received.size() << " bytes";
    struct stat info {};
    ASSERT_EQ(lstat(pipePath.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    ExpectNoTemporaryFiles();
}

TEST_F(SafeSaveTest, DeviceOutputIsWrittenInPlace) {
    if (fixture::ToolIsWindowsBuild()) {
        GTEST_SKIP() << "/dev/null is no device to a Windows build";
    }
    fixture::RunResult result = RescaleInto("/dev/null");
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.output, Done("/dev/null"));
    EXPECT_EQ(result.exitStatus, 1);
    struct stat info {};
    ASSERT_EQ(lstat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    std::error_code error;
    for (fs::directory_iterator it("/dev", error), end; !error && it != end; it.increment(error)) {
        EXPECT_FALSE(IsTemporary(it->path().filename().string())) << it->path();
    }
}

TEST_F(SafeSaveTest, ReadOnlyOutputIsNotReplaced) {
    if (fixture::ToolIsWindowsBuild()) {
        GTEST_SKIP() << "a Windows build does not see POSIX permission bits";
    }
    if (geteuid() == 0) {
        GTEST_SKIP() << "running as root, which may write to a read-only file anyway";
    }
    ASSERT_TRUE(fixture::WriteFileBytes(dir, "out.mdx", OldBytes()));
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read;
    fs::permissions(Path("out.mdx"), readOnly);
    fixture::RunResult result = RescaleInto("out.mdx");
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.output, kBanner + kLoadMdx + NotCreated("out.mdx") + kEditSaveFailed);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(HoldsPlanned(dir, {"out.mdx", OldBytes(), 0}));
    EXPECT_EQ(PermissionsOf(Path("out.mdx")), readOnly);
    ExpectNoTemporaryFiles();
}

// A file that happens to bear the first temporary name is not the save's to
// overwrite or remove.
TEST_F(SafeSaveTest, TakenTemporaryNamesAreLeftAlone) {
    const Bytes theirs = Text("a file of someone else's\n");
    const std::vector<std::string> taken = {"models/rigsplit-0.tmp", "models/rigsplit-1.tmp"};
    for (const std::string& name : taken) {
        ASSERT_TRUE(fixture::WriteFileBytes(dir, name, theirs));
    }
    ASSERT_TRUE(fixture::WriteFileBytes(dir, "models/out.mdx", OldBytes()));
    fixture::RunResult result = RescaleInto("models/out.mdx");
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.output, Done("models/out.mdx"));
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(HoldsPlanned(dir, {"models/out.mdx", EditMdx(2.0f), 0}));
    for (const std::string& name : taken) {
        EXPECT_TRUE(HoldsPlanned(dir, {name, theirs, 0}));
    }
    std::vector<std::string> present = fixture::ListFiles(dir);
    EXPECT_EQ(std::set<std::string>(present.begin(), present.end()),
              (std::set<std::string>{"models/out.mdx", "models/rigsplit-0.tmp",
                                     "models/rigsplit-1.tmp", "rigsplit.cfg", "src.mdx"}));
}

}  // namespace
}  // namespace rigsplit
