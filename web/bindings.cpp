// The web page's binding layer: each page operation is one complete rigsplit
// run in a directory of the in-memory file system. The page's files are
// written there under short fixed names, a rigsplit.cfg for the operation's
// MODE beside them, the run driver does the work, and what it printed and
// the files it saved are handed back. The page so gets the very bytes and
// messages that the console tool gives for the same files.
#include <emscripten/bind.h>
#include <emscripten/val.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/run.h"
#include "edit/edit.h"
#include "formats/bytes.h"
#include "formats/formats.h"
#include "inspect/diff.h"
#include "inspect/inspect.h"
#include "tools/sample_model.h"

namespace rigsplit {
namespace {

using emscripten::val;

// Every run happens here; the names below stay well inside the 63
// characters of the edit modes' path fields.
constexpr char kRunDirectory[] = "/rigsplit";
constexpr char kLogName[] = "/rigsplit-run.log";

struct NamedFile {
    const char* name;
    val bytes;  // a Uint8Array
};

std::vector<uint8_t> BytesOf(const val& array) {
    return emscripten::convertJSArrayToNumberVector<uint8_t>(array);
}

val Uint8ArrayOf(const std::vector<uint8_t>& bytes) {
    return val::global("Uint8Array")
        .new_(emscripten::typed_memory_view(bytes.size(), bytes.data()));
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// The whole file at path; false when it is not there.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    bytes->clear();
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes->insert(bytes->end(), chunk, chunk + got);
    }
    std::fclose(file);
    return true;
}

// Runs work with its standard output sent to kLogName, then puts standard
// output back. Returns what work returns, or 0 when the log cannot be made.
template <typename Work>
int RunCapturingOutput(Work work) {
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int log = open(kLogName, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (saved < 0 || log < 0) {
        if (saved >= 0) close(saved);
        if (log >= 0) close(log);
        return 0;
    }
    dup2(log, STDOUT_FILENO);
    close(log);
    int status = work();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    return status;
}

void RemoveRunFiles(const std::vector<NamedFile>& inputs, const std::vector<const char*>& outputs) {
    const std::string directory = std::string(kRunDirectory) + "/";
    for (const NamedFile& input : inputs) std::remove((directory + input.name).c_str());
    for (const char* output : outputs) std::remove((directory + output).c_str());
    std::remove(kLogName);
}

// One run: writes the inputs and the configuration, runs, collects, and
// removes the copies again. The result is { completed, status, log, files }:
// status is the driver's exit status (1 complete, 0 failed), log the bytes it
// printed, and files maps each output name to its bytes. A failed run hands
// back no file, even one that an earlier step of the same run saved. Throws a
// JavaScript Error when the files cannot be put in place (memory ran out),
// which is no outcome of rigsplit's.
val Run(const std::string& config, const std::vector<NamedFile>& inputs,
        const std::vector<const char*>& outputs) {
    const std::string directory = std::string(kRunDirectory) + "/";
    mkdir(kRunDirectory, 0755);
    std::vector<uint8_t> bytes(config.begin(), config.end());
    bool prepared = WriteWholeFile(directory + "rigsplit.cfg", bytes);
    for (const NamedFile& input : inputs) {
        prepared = prepared && WriteWholeFile(directory + input.name, BytesOf(input.bytes));
    }
    if (!prepared || chdir(kRunDirectory) != 0) {
        RemoveRunFiles(inputs, outputs);
        val::global("Error")
            .new_(std::string("the files could not be stored for the run"))
            .throw_();
    }

    int status = RunCapturingOutput(RunRigsplit);
    val result = val::object();
    if (!ReadWholeFile(kLogName, &bytes)) bytes.clear();
    result.set("completed", status == 1);
    result.set("status", status);
    result.set("log", Uint8ArrayOf(bytes));
    val files = val::object();
    if (status == 1) {
        for (const char* output : outputs) {
            if (ReadWholeFile(directory + output, &bytes)) files.set(output, Uint8ArrayOf(bytes));
        }
    }
    result.set("files", files);
    RemoveRunFiles(inputs, outputs);
    return result;
}

// The report ReportMdm prints of an MDM image, as bytes.
val ReportOf(const std::vector<uint8_t>& mdm) {
    RunCapturingOutput([&mdm] {
        return ReportMdm(mdm.data(), static_cast<int32_t>(mdm.size()));
    });
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(kLogName, &bytes)) bytes.clear();
    std::remove(kLogName);
    return Uint8ArrayOf(bytes);
}

// MODE 3: the MDM and the MDX of an MDS, the tags taken at baseFrame;
// report adds the MDM report to the log, and hands it back on its own as
// the result's report too (the same lines, from the same function).
val Convert(val mds, int32_t baseFrame, bool report) {
    std::string config = "MODE=3\nMDS=model.mds\nMDM=model.mdm\nMDX=model.mdx\n";
    config += "BASEFRAME=" + std::to_string(baseFrame) + "\n";
    config += report ? "REPORT=1\n" : "REPORT=0\n";
    val result = Run(config, {{"model.mds", mds}}, {"model.mdm", "model.mdx"});
    const val mdm = result[std::string("files")][std::string("model.mdm")];
    if (report && !mdm.isUndefined()) result.set("report", ReportOf(BytesOf(mdm)));
    return result;
}

// MODE 4: the MDM source with the tags of the reference MDM.
val ReplaceTags(val source, val reference) {
    return Run("MODE=4\nMDMSOURCE=source.mdm\nREFERENCEMDM=reference.mdm\nMDM=edited.mdm\n",
               {{"source.mdm", source}, {"reference.mdm", reference}}, {"edited.mdm"});
}

// MODE 5: the MDX source with the bone parameters of the reference MDX.
val ReplaceBones(val source, val reference) {
    return Run("MODE=5\nMDXSOURCE=source.mdx\nREFERENCEMDX=reference.mdx\nMDX=edited.mdx\n",
               {{"source.mdx", source}, {"reference.mdx", reference}}, {"edited.mdx"});
}

// MODE 6 and 7: the source rescaled by percent. The factor is written as the
// decimal number it is, so the run reads it as the console tool would.
val RescaleMdmFile(val source, uint32_t percent) {
    return Run("MODE=6\nMDMSOURCE=source.mdm\nMDM=edited.mdm\nRESCALEFACTOR=" +
                   std::to_string(percent) + "\n",
               {{"source.mdm", source}}, {"edited.mdm"});
}

val RescaleMdxFile(val source, uint32_t percent) {
    return Run("MODE=7\nMDXSOURCE=source.mdx\nMDX=edited.mdx\nRESCALEFACTOR=" +
                   std::to_string(percent) + "\n",
               {{"source.mdx", source}}, {"edited.mdx"});
}

// The frame count an MDS header states, read from the file's first bytes
// (the page passes just the header); -1 when they are not an MDS header.
int32_t MdsFrameCount(val head) {
    std::vector<uint8_t> bytes = BytesOf(head);
    if (!FitsIn(static_cast<int64_t>(bytes.size()), 0, MdsHeader::size) ||
        ReadUint32(bytes.data() + MdsHeader::ident) != kMdsIdent) {
        return -1;
    }
    return ReadInt32(bytes.data() + MdsHeader::frameCount);
}

// The bundled sample MDS (the one rigsplit-sample writes) with every length
// at scalePercent percent.
val SampleMds(int32_t scalePercent) {
    SampleOptions options;
    options.scalePercent = scalePercent;
    return Uint8ArrayOf(MakeSampleModel(options).mds);
}

// rigsplit-inspect's report of one file, or of an MDM with its MDX when
// pairName is not empty: { json, document, dot }. json is the report as the
// page shows it, names with their control bytes escaped as the console
// prints them; document is the report as --json prints it, and dot the
// skeleton graph --dot prints, for the same files. The names are those the
// report shows; nothing is written to the file system.
val Inspect(const std::string& name, val bytes, const std::string& pairName, val pairBytes) {
    std::vector<inspect::InputFile> files;
    files.push_back({name, BytesOf(bytes)});
    if (!pairName.empty()) files.push_back({pairName, BytesOf(pairBytes)});
    const inspect::Report report = inspect::InspectFiles(files, inspect::Options());
    val result = val::object();
    result.set("json", inspect::ReportJson(report, true));
    result.set("document", inspect::ReportJson(report));
    result.set("dot", inspect::ReportDot(report));
    return result;
}

// rigsplit-inspect --diff of two files: { json, text, trouble }, the
// document --diff --json prints, the text --diff prints, and, when the
// files could not be compared, why, escaped as the console prints it.
val Diff(const std::string& beforeName, val before, const std::string& afterName, val after) {
    const inspect::DiffReport diff =
        inspect::DiffFiles({beforeName, BytesOf(before)}, {afterName, BytesOf(after)});
    val result = val::object();
    result.set("json", inspect::DiffJson(diff));
    result.set("text", inspect::DiffText(diff));
    result.set("trouble", inspect::EscapeForTerminal(diff.trouble));
    return result;
}

}  // namespace
}  // namespace rigsplit

EMSCRIPTEN_BINDINGS(rigsplit_web) {
    emscripten::function("convert", &rigsplit::Convert);
    emscripten::function("replaceTags", &rigsplit::ReplaceTags);
    emscripten::function("replaceBones", &rigsplit::ReplaceBones);
    emscripten::function("rescaleMdm", &rigsplit::RescaleMdmFile);
    emscripten::function("rescaleMdx", &rigsplit::RescaleMdxFile);
    emscripten::function("inspect", &rigsplit::Inspect);
    emscripten::function("diff", &rigsplit::Diff);
    emscripten::function("mdsFrameCount", &rigsplit::MdsFrameCount);
    emscripten::function("sample", &rigsplit::SampleMds);
    emscripten::constant("mdsHeaderSize", rigsplit::MdsHeader::size);
}
