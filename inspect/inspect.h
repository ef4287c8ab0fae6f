// rigsplit-inspect's library: what model files hold, whether they are sound,
// and whether an MDM and an MDX fit together.
//
// InspectFiles reads file images held in memory (no file I/O) into a
// FileReport each and, for exactly one MDM with one MDX, a PairReport.
// Everything it judges comes from the format checkers (formats/check.h) and
// the loaders' header tests; it reads only records that those have proven to
// lie inside the image. The writers turn a report into text, JSON or a
// Graphviz graph; InspectToJson and InspectToDot do both steps in one call
// for front ends without a file system (a web page through WebAssembly).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/check.h"

namespace rigsplit::inspect {

// One file as the front end read it: its name as given and its bytes.
struct InputFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

struct Options {
    bool pairCheck = true;  // compare one MDM with one MDX
    // JSON names as the programs print them (control bytes as \xNN), for a
    // page that shows them; false: the names' own bytes, read as Latin-1.
    bool printableNames = false;
};

enum class FileKind { Unknown, Mds, Mdm, Mdx };

// A name field's bytes up to its first zero byte (all 64 without one).
using NameBytes = std::string;

struct Bone {
    int32_t index = 0;
    NameBytes name;
    int32_t parent = -1;  // as stored
    float length = 0.0f;
    int32_t flags = 0;
    bool isTag = false;      // MDS: a tag bone
    int32_t mdxIndex = -1;   // MDS plain bone: its index in the MDX
    int32_t tagIndex = -1;   // MDS tag bone: the MDM tag it becomes
    int32_t attachMdx = -1;  // MDS tag bone: the MDX bone that tag hangs on
};

struct Surface {
    NameBytes name, shader;
    int32_t lodMinimum = 0;
    int32_t vertexCount = 0;
    int32_t triangleCount = 0;
    bool weightsRead = false;  // false: the weights lie beyond what was proven
    int64_t weightTotal = 0;
    int32_t mostWeights = 0;
    int32_t boneReferenceCount = 0;
    bool boneReferencesRead = false;
    std::vector<int32_t> boneReferences;  // the bones the surface uses
};

struct Tag {
    NameBytes name;
    int32_t attachBone = 0;
    std::vector<int32_t> boneList;
};

struct Count {
    const char* what;
    int32_t value;
};

struct FileReport {
    std::string path;
    FileKind kind = FileKind::Unknown;     // by the file's first bytes
    FileKind namedAs = FileKind::Unknown;  // by the path's extension (.mds, .mdm, .mdx)
    int64_t sizeOnDisk = 0;
    // The header, when the file is of a known kind. A file cut inside its
    // header gives only the fields it holds whole; the has* flags say which.
    bool hasVersion = true, hasName = true, hasEofOffset = true;
    int32_t version = 0;
    NameBytes name;
    int32_t eofOffset = 0;
    bool hasLod = false;  // MDS and MDM
    float lodScale = 0.0f, lodBias = 0.0f;
    std::vector<Count> counts;
    bool hasFrames = false;  // MDS and MDX
    int32_t frameCount = 0;
    int64_t frameStride = 0;
    // The sections that the checks proved safe to read.
    bool skeletonRead = false;
    std::vector<Bone> bones;
    bool surfacesRead = false;
    std::vector<Surface> surfaces;
    bool tagsRead = false;
    std::vector<Tag> tags;
    // The verdict: fault.kind None for a sound file.
    Finding fault;
    // The notices of the checks (conditions that leave the file sound), each
    // with its first occurrence; first.kind names it.
    std::vector<Notice> warnings;
};

struct PairReport {
    bool checked = false;
    int mdm = -1, mdx = -1;  // indices into Report::files
    // The first misfit of each record kind: NotInMdx for a weight, a bone
    // reference, an attach bone (record Tag) and a bone-list entry whose MDM
    // bone index (the value) names no MDX bone; ChainMismatch for a tag whose
    // bone list is not its attach bone's chain in the MDX. Sentences name MDX
    // bones as NameBytes, Latin-1.
    std::vector<Finding> misfits;
    // What the comparison covered: the MDX's bones, and the MDX bones that
    // the MDM's weights, bone references, attach bones and bone lists name,
    // each once, in index order.
    int32_t mdxBoneCount = 0;
    std::vector<int32_t> usedBones;
    std::string skipped;  // why two files of the pair were not compared; empty when compared
};

// A file the front end could not read, and the system's reason.
struct Unreadable {
    std::string path;
    std::string reason;  // "No such file or directory"
};

struct Report {
    std::vector<FileReport> files;
    PairReport pair;
    std::vector<Unreadable> unreadable;  // filled by the front end; InspectFiles reads no files
};

Report InspectFiles(const std::vector<InputFile>& files, const Options& options);

// The sentences a report states about a file, as every presenter shows
// them (the terminal text, the JSON document, the web page). Bytes as the
// file gave them: a presenter escapes or decodes names. An empty sentence is
// not stated.
struct FileSentences {
    // Per section of the file's kind that the checks did not prove readable
    // in a faulty file: "skeleton: not shown, the check did not prove it".
    std::string skeleton, surfaces, tags;
    std::string verdict;                // "verdict: sound" or "verdict: " and the fault
    std::vector<std::string> warnings;  // "WARNING: " the first occurrence " (N in all)"
};
FileSentences SentencesOf(const FileReport& file);

// The lines of the pair check: why it was skipped, its fit, or one
// "misfit: " line per misfit. None when there is no pair.
std::vector<std::string> SentencesOf(const PairReport& pair);

// The sections a file of some kind has: the skeleton (MDS, MDX), the
// surfaces (MDS, MDM), the tags (MDM).
enum class Section { Skeleton, Surfaces, Tags };

// The receiver of one walk of a report (WalkReport), in the spirit of a
// scoped printer: the terminal text and the JSON document are two of them,
// so they cannot drift apart. For each file: BeginFile, then for each
// section its kind has ShowSection (the checks proved it) or HideSection
// (with the sentence that says so, empty in a sound file), then EndFile with
// the verdict and warnings; after the files, Pair when there is a pair.
class ReportPrinter {
public:
    virtual ~ReportPrinter() = default;
    virtual void BeginFile(const FileReport& file) = 0;
    virtual void ShowSection(const FileReport& file, Section section) = 0;
    virtual void HideSection(const FileReport& file, Section section,
                             const std::string& sentence) = 0;
    virtual void EndFile(const FileReport& file, const FileSentences& sentences) = 0;
    virtual void Pair(const Report& report, const PairReport& pair,
                      const std::vector<std::string>& lines) = 0;
};

// Walks report once, in file order, calling printer.
void WalkReport(const Report& report, ReportPrinter* printer);

// 0: every file sound and the pair fits; 1: a file with a fault or a pair
// misfit; 2: a file of no known kind, or one the front end could not read.
int ExitStatus(const Report& report);

// The report as text for a terminal: names and paths with every control
// and non-ASCII byte escaped (\xNN) and the backslash doubled; sentences,
// whose names the checkers have escaped already, with their non-ASCII bytes
// escaped. Nothing a file holds can move the cursor or be read as a format.
std::string ReportText(const Report& report);
// The version of the JSON document's shape, its "schemaVersion": a script
// that reads the document checks it. It goes up whenever a key is renamed or
// removed or a value changes its meaning; added keys keep it.
constexpr int kJsonSchemaVersion = 1;

// The report as one JSON document (its shape is documented in the README);
// names decode as Latin-1, one byte one character; with printable, they are
// first escaped as the programs print them (control bytes as \xNN).
std::string ReportJson(const Report& report, bool printable = false);
// The skeletons as one Graphviz digraph, a cluster per file with a skeleton;
// the tags of a paired MDM on its MDX's skeleton, and those of an MDM
// without one on the chains its bone lists give.
std::string ReportDot(const Report& report);
// For each file of a known kind that ReportDot draws nothing of, one
// sentence saying why ("a.mdm: nothing to draw: ...").
std::vector<std::string> DotNotDrawn(const Report& report);

// The entry points of a front end without files: inspect and write in one.
std::string InspectToJson(const std::vector<InputFile>& files, const Options& options);
std::string InspectToDot(const std::vector<InputFile>& files, const Options& options);

// Text helpers shared by the writers.
std::string EscapeForTerminal(const std::string& bytes);
std::string SentenceForTerminal(const std::string& sentence);
std::string Latin1ToUtf8(const std::string& bytes);
const char* KindName(FileKind kind);
const char* KindWithArticle(FileKind kind);  // "an MDS"
// True when a file of a known kind has the extension of another kind.
bool Misnamed(const FileReport& file);

}  // namespace rigsplit::inspect
