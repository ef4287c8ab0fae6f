// rigsplit-inspect: shows what MDS, MDM and MDX files hold, whether each is
// sound, and whether an MDM and an MDX fit together; with --diff, what
// differs between two files of one kind.
//
// Exit status: 0 every file sound (and the pair fits), 1 a file with a fault
// or a pair that does not fit, 2 a usage error, a file that cannot be read or
// a file of no known kind. Documents go to standard output, errors to
// standard error. With --diff: 0 the files are the same in every field of
// their format, 1 they differ, 2 they cannot be compared. With --explain
// CODE: 0 when the code is explained, 2 for a code there is none of.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "inspect/diff.h"
#include "inspect/explain.h"
#include "inspect/inspect.h"

#ifndef RIGSPLIT_VERSION
#define RIGSPLIT_VERSION "unknown"
#endif

namespace {

constexpr int kUsageStatus = 2;

// No model file is larger than the largest capacity of the three formats.
constexpr int64_t kLargestModelFile =
    std::max({rigsplit::kMdsCapacity, rigsplit::kMdmCapacity, rigsplit::kMdxCapacity});

// Reads the file at path into bytes, at most one byte more than a model file
// can hold. Returns an empty string, or why the file was not read: refused
// set, a directory, device, FIFO or socket by name, before it is opened (a
// device or FIFO may never end, or never begin), or a larger file after that
// extra byte; refused clear, the system's reason why it could not be opened
// or read ("No such file or directory", "Permission denied").
std::string ReadModelFile(const std::string& path, std::vector<uint8_t>* bytes, bool* refused) {
    *refused = true;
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
    *refused = false;
    errno = 0;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::strerror(errno);
    const size_t limit = static_cast<size_t>(kLargestModelFile) + 1;
    uint8_t chunk[65536];
    size_t got;
    while (bytes->size() < limit &&
           (got = std::fread(chunk, 1, std::min(sizeof chunk, limit - bytes->size()), file)) > 0) {
        bytes->insert(bytes->end(), chunk, chunk + got);
    }
    int readError = std::ferror(file) != 0 ? errno : 0;
    std::fclose(file);
    if (readError != 0) {
        bytes->clear();
        return std::strerror(readError);
    }
    if (bytes->size() == limit) {
        bytes->clear();
        *refused = true;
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
    bool json = false, dot = false, noPair = false, diff = false;
    std::string explain;
    app.add_option("FILE", paths, "MDS, MDM or MDX files");
    auto* jsonFlag = app.add_flag("--json", json, "print one JSON document");
    auto* dotFlag =
        app.add_flag("--dot", dot, "print the skeletons as a Graphviz graph")->excludes(jsonFlag);
    auto* noPairFlag =
        app.add_flag("--no-pair", noPair, "do not check whether an MDM and an MDX fit together");
    app.add_flag("--diff", diff,
                 "compare two files of one kind (OLD NEW): exit 0 the same, 1 they differ, 2 "
                 "trouble")
        ->excludes(dotFlag)
        ->excludes(noPairFlag);
    app.add_option("--explain", explain,
                   "print what a fault or notice CODE means, its usual cause and what to do")
        ->option_text("CODE");
    app.set_version_flag("--version", "rigsplit-inspect " RIGSPLIT_VERSION);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        int status = app.exit(error);
        return status == 0 ? 0 : kUsageStatus;
    }

    if (!explain.empty()) {
        if (!paths.empty()) {
            std::fprintf(stderr, "rigsplit-inspect: --explain takes a code and no FILE\n");
            return kUsageStatus;
        }
        std::string text = rigsplit::inspect::ExplainCode(explain);
        if (text.empty()) {
            std::string codes;
            for (const std::string& code : rigsplit::inspect::ExplainedCodes()) {
                codes += (codes.empty() ? "" : ", ") + code;
            }
            std::fprintf(stderr, "rigsplit-inspect: no code \"%s\"; the codes are: %s\n",
                         rigsplit::inspect::EscapeForTerminal(explain).c_str(), codes.c_str());
            return kUsageStatus;
        }
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    if (paths.empty()) {
        std::fprintf(stderr,
                     "rigsplit-inspect: FILE is required\nRun with --help for more information.\n");
        return kUsageStatus;
    }
    if (diff && paths.size() != 2) {
        std::fprintf(stderr, "rigsplit-inspect: --diff compares two files: OLD NEW\n");
        return kUsageStatus;
    }
    // Every file that can be read is reported; those that cannot are named
    // after the report.
    std::vector<rigsplit::inspect::InputFile> files;
    std::vector<rigsplit::inspect::Unreadable> unreadable;
    std::vector<std::string> troubles;
    for (const std::string& path : paths) {
        rigsplit::inspect::InputFile file{path, {}};
        bool refused = false;
        std::string reason = ReadModelFile(path, &file.bytes, &refused);
        if (reason.empty()) {
            files.push_back(std::move(file));
            continue;
        }
        unreadable.push_back({path, reason});
        std::string shown = rigsplit::inspect::EscapeForTerminal(path);
        troubles.push_back(refused ? shown + ": " + reason
                                   : "cannot read " + shown + ": " + reason);
    }
    auto reportUnreadable = [&troubles] {
        for (const std::string& trouble : troubles) {
            std::fprintf(stderr, "rigsplit-inspect: %s\n", trouble.c_str());
        }
    };
    if (diff && !unreadable.empty()) {
        reportUnreadable();
        return kUsageStatus;
    }
    if (diff) {
        rigsplit::inspect::DiffReport report = rigsplit::inspect::DiffFiles(files[0], files[1]);
        std::string document =
            json ? rigsplit::inspect::DiffJson(report) : rigsplit::inspect::DiffText(report);
        std::fwrite(document.data(), 1, document.size(), stdout);
        std::fflush(stdout);
        if (!report.trouble.empty()) {
            std::fprintf(stderr, "rigsplit-inspect: cannot compare: %s\n",
                         rigsplit::inspect::EscapeForTerminal(report.trouble).c_str());
        }
        std::fflush(stdout);
        return rigsplit::inspect::DiffExitStatus(report);
    }
    rigsplit::inspect::Options options;
    options.pairCheck = !noPair;
    rigsplit::inspect::Report report = rigsplit::inspect::InspectFiles(files, options);
    report.unreadable = unreadable;
    std::string document = json  ? rigsplit::inspect::ReportJson(report)
                           : dot ? rigsplit::inspect::ReportDot(report)
                                 : rigsplit::inspect::ReportText(report);
    std::fwrite(document.data(), 1, document.size(), stdout);
    std::fflush(stdout);  // the report first, then what went wrong
    for (const auto& file : report.files) {
        if (file.kind == rigsplit::inspect::FileKind::Unknown) {
            std::fprintf(stderr, "rigsplit-inspect: %s is not an MDS, MDM or MDX file\n",
                         rigsplit::inspect::EscapeForTerminal(file.path).c_str());
        }
    }
    reportUnreadable();
    int status = rigsplit::inspect::ExitStatus(report);
    if (dot) {
        std::vector<std::string> notDrawn = rigsplit::inspect::DotNotDrawn(report);
        for (const std::string& why : notDrawn) {
            std::fprintf(stderr, "rigsplit-inspect: %s\n",
                         rigsplit::inspect::EscapeForTerminal(why).c_str());
        }
        // A graph without a node is no answer.
        size_t unknown = 0;
        for (const auto& file : report.files) {
            if (file.kind == rigsplit::inspect::FileKind::Unknown) ++unknown;
        }
        if (notDrawn.size() + unknown == report.files.size()) status = kUsageStatus;
    }
    std::fflush(stdout);
    return status;
}
