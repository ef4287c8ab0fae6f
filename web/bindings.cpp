// The web page's binding layer: each page operation is one complete rigsplit
// run of a configuration the binding fills in, on the page's files held in
// memory under short fixed names. The library's in-memory entry does the
// work and hands back the files it saved and what it reported: the log, as
// the console tool prints it, and each error and warning line with its fault
// code. The page so gets the very bytes and messages that the console tool
// gives for the same files, and its faults as data.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver/config.h"
#include "driver/steps.h"
#include "formats/bytes.h"
#include "formats/faults.h"
#include "formats/formats.h"
#include "formats/output.h"
#include "inspect/inspect.h"

namespace rigsplit {
namespace {

using emscripten::val;

std::vector<uint8_t> BytesOf(const val& array) {
    return emscripten::convertJSArrayToNumberVector<uint8_t>(array);
}

val Uint8ArrayOf(const std::vector<uint8_t>& bytes) {
    return val::global("Uint8Array")
        .new_(emscripten::typed_memory_view(bytes.size(), bytes.data()));
}

// A text field of the configuration; the names here are short and fit.
template <size_t N>
void SetText(char (&field)[N], const char* text) {
    std::strncpy(field, text, N - 1);
    field[N - 1] = '\0';
}

RunConfig ConfigOfMode(int32_t mode) {
    RunConfig config = {};
    config.MODE = mode;
    return config;
}

// One reported line as the page shows it: { kind, line, code, severity,
// sentence }; code and sentence are empty for a line without a finding (a
// file that cannot be opened, the driver's line naming the failed step).
val MessageOf(const Reported& reported) {
    val message = val::object();
    message.set("kind", reported.kind == Message::Warning ? "warning" : "error");
    message.set("line", reported.line);
    bool hasFinding = reported.finding.kind != FaultKind::None;
    const FaultInfo& info = DescribeFault(reported.finding.kind);
    message.set("code", hasFinding ? info.code : "");
    message.set("severity", hasFinding ? SeverityName(info.severity) : "");
    message.set("sentence", reported.finding.sentence);
    return message;
}

// One run of config on the named inputs. The result is { completed, status,
// log, messages, files }: status is the run's exit status (1 complete, 0
// failed), log the bytes it printed, messages each error and warning line in
// order, and files maps each output name to its bytes. A failed run hands
// back no file, even one that an earlier step of the same run saved.
val Run(const RunConfig& config, const std::vector<std::pair<const char*, val>>& inputs,
        const std::vector<const char*>& outputs) {
    std::vector<ModelFile> files;
    for (const auto& input : inputs) files.push_back(ModelFile{input.first, BytesOf(input.second)});
    ConfiguredRun run = RunConfigured(config, files);
    val result = val::object();
    result.set("completed", run.status == 1);
    result.set("status", run.status);
    result.set("log", Uint8ArrayOf(
                          std::vector<uint8_t>(run.reported.log.begin(), run.reported.log.end())));
    val messages = val::array();
    for (const Reported& reported : run.reported.messages) {
        messages.call<void>("push", MessageOf(reported));
    }
    result.set("messages", messages);
    val saved = val::object();
    if (run.status == 1) {
        for (const char* output : outputs) {
            for (const ModelFile& file : run.outputs) {
                if (file.path == output) saved.set(output, Uint8ArrayOf(file.bytes));
            }
        }
    }
    result.set("files", saved);
    return result;
}

// MODE 3: the MDM and the MDX of an MDS, the tags taken at baseFrame;
// report adds the MDM report to the log.
val Convert(val mds, int32_t baseFrame, bool report) {
    RunConfig config = ConfigOfMode(3);
    SetText(config.MDS, "model.mds");
    SetText(config.MDM, "model.mdm");
    SetText(config.MDX, "model.mdx");
    config.BASEFRAME = baseFrame;
    config.REPORT = report ? 1 : 0;
    return Run(config, {{"model.mds", mds}}, {"model.mdm", "model.mdx"});
}

// MODE 4: the MDM source with the tags of the reference MDM.
val ReplaceTags(val source, val reference) {
    RunConfig config = ConfigOfMode(4);
    SetText(config.MDMSOURCE, "source.mdm");
    SetText(config.REFERENCEMDM, "reference.mdm");
    SetText(config.MDM, "edited.mdm");
    return Run(config, {{"source.mdm", source}, {"reference.mdm", reference}}, {"edited.mdm"});
}

// MODE 5: the MDX source with the bone parameters of the reference MDX.
val ReplaceBones(val source, val reference) {
    RunConfig config = ConfigOfMode(5);
    SetText(config.MDXSOURCE, "source.mdx");
    SetText(config.REFERENCEMDX, "reference.mdx");
    SetText(config.MDX, "edited.mdx");
    return Run(config, {{"source.mdx", source}, {"reference.mdx", reference}}, {"edited.mdx"});
}

// MODE 6 and 7: the source rescaled by percent, which the configuration
// file reads modulo 2^32.
val RescaleMdm(val source, uint32_t percent) {
    RunConfig config = ConfigOfMode(6);
    SetText(config.MDMSOURCE, "source.mdm");
    SetText(config.MDM, "edited.mdm");
    config.RESCALEFACTOR = static_cast<int32_t>(percent);
    return Run(config, {{"source.mdm", source}}, {"edited.mdm"});
}

val RescaleMdx(val source, uint32_t percent) {
    RunConfig config = ConfigOfMode(7);
    SetText(config.MDXSOURCE, "source.mdx");
    SetText(config.MDX, "edited.mdx");
    config.RESCALEFACTOR = static_cast<int32_t>(percent);
    return Run(config, {{"source.mdx", source}}, {"edited.mdx"});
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

// rigsplit-inspect's report of one file, or of an MDM with its MDX when
// pairName is not empty: { json, dot }, the document --json prints and the
// skeleton graph --dot prints for the same files. The names are those the
// report shows; nothing is written to the file system.
val Inspect(const std::string& name, val bytes, const std::string& pairName, val pairBytes) {
    std::vector<inspect::InputFile> files;
    files.push_back({name, BytesOf(bytes)});
    if (!pairName.empty()) files.push_back({pairName, BytesOf(pairBytes)});
    inspect::Options options;
    options.printableNames = true;  // the page shows names as the console prints them
    val result = val::object();
    result.set("json", inspect::InspectToJson(files, options));
    result.set("dot", inspect::InspectToDot(files, options));
    return result;
}

}  // namespace
}  // namespace rigsplit

EMSCRIPTEN_BINDINGS(rigsplit_web) {
    emscripten::function("convert", &rigsplit::Convert);
    emscripten::function("replaceTags", &rigsplit::ReplaceTags);
    emscripten::function("replaceBones", &rigsplit::ReplaceBones);
    emscripten::function("rescaleMdm", &rigsplit::RescaleMdm);
    emscripten::function("rescaleMdx", &rigsplit::RescaleMdx);
    emscripten::function("inspect", &rigsplit::Inspect);
    emscripten::function("mdsFrameCount", &rigsplit::MdsFrameCount);
    emscripten::constant("mdsHeaderSize", rigsplit::MdsHeader::size);
}
