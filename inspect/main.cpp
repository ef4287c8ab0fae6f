// rigsplit-inspect: shows what MDS, MDM and MDX files hold, whether each is
// sound, and whether an MDM and an MDX fit together.
//
// Exit status: 0 every file sound (and the pair fits), 1 a file with a fault
// or a pair that does not fit, 2 a usage error, a file that cannot be read or
// a file of no known kind. Documents go to standard output, errors to
// standard error.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "inspect/inspect.h"

#ifndef RIGSPLIT_VERSION
#define RIGSPLIT_VERSION "unknown"
#endif

namespace {

constexpr int kUsageStatus = 2;

// No model file is larger than the largest capacity of the three formats.
constexpr int64_t kLargestModelFile =
    std::max({rigsplit::kMdsCapacity, rigsplit::kMdmCapacity, rigsplit::kMdxCapacity});

constexpr char kCannotRead[] = "cannot read";

// Reads the file at path into bytes, at most one byte more than a model file
// can hold. Returns an empty string, or why the file was not read:
// kCannotRead when it cannot be opened or read; a directory, device, FIFO or
// socket by name, before it is opened (a device or FIFO may never end, or
// never begin); a larger file after that extra byte.
std::string ReadModelFile(const std::string& path, std::vector<uint8_t>* bytes) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    switch (status.type()) {
        case std::filesystem::file_type::directory: return "is a directory";
        case std::filesystem::file_type::block:
        case std::filesystem::file_type::character: return "is a device";
        case std::filesystem::file_type::fifo: return "is a FIFO";
        case std::filesystem::file_type::socket: return "is a socket";
        default: break;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return kCannotRead;
    const size_t limit = static_cast<size_t>(kLargestModelFile) + 1;
    uint8_t chunk[65536];
    size_t got;
    while (bytes->size() < limit &&
           (got = std::fread(chunk, 1, std::min(sizeof chunk, limit - bytes->size()), file)) > 0) {
        bytes->insert(bytes->end(), chunk, chunk + got);
    }
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return kCannotRead;
    if (bytes->size() == limit) {
        bytes->clear();
        return "larger than " + std::to_string(kLargestModelFile) + " bytes: not a model file";
    }
    return std::string();
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Shows what MDS, MDM and MDX model files hold, whether each is sound, and whether an "
        "MDM and an MDX fit together.\n"
        "Exit status: 0 sound, 1 a fault or a misfit, 2 a usage error or an unreadable file.",
        "rigsplit-inspect"};
    std::vector<std::string> paths;
    bool json = false, dot = false, noPair = false;
    app.add_option("FILE", paths, "MDS, MDM or MDX files")->required();
    auto* jsonFlag = app.add_flag("--json", json, "print one JSON document");
    app.add_flag("--dot", dot, "print the skeletons as a Graphviz graph")->excludes(jsonFlag);
    app.add_flag("--no-pair", noPair, "do not check whether an MDM and an MDX fit together");
    app.set_version_flag("--version", "rigsplit-inspect " RIGSPLIT_VERSION);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        int status = app.exit(error);
        return status == 0 ? 0 : kUsageStatus;
    }

    std::vector<rigsplit::inspect::InputFile> files;
    for (const std::string& path : paths) {
        rigsplit::inspect::InputFile file{path, {}};
        const std::string refusal = ReadModelFile(path, &file.bytes);
        if (refusal == kCannotRead) {
            std::fprintf(stderr, "rigsplit-inspect: cannot read %s\n", path.c_str());
            return kUsageStatus;
        }
        if (!refusal.empty()) {
            std::fprintf(stderr, "rigsplit-inspect: %s: %s\n", path.c_str(), refusal.c_str());
            return kUsageStatus;
        }
        files.push_back(std::move(file));
    }
    rigsplit::inspect::Options options;
    options.pairCheck = !noPair;
    rigsplit::inspect::Report report = rigsplit::inspect::InspectFiles(files, options);
    std::string document = json  ? rigsplit::inspect::ReportJson(report)
                           : dot ? rigsplit::inspect::ReportDot(report)
                                 : rigsplit::inspect::ReportText(report);
    std::fwrite(document.data(), 1, document.size(), stdout);
    for (const auto& file : report.files) {
        if (file.kind == rigsplit::inspect::FileKind::Unknown) {
            std::fprintf(stderr, "rigsplit-inspect: %s is not an MDS, MDM or MDX file\n",
                         rigsplit::inspect::EscapeForTerminal(file.path).c_str());
        }
    }
    std::fflush(stdout);
    return rigsplit::inspect::ExitStatus(report);
}
