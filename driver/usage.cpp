// The usage and the version, asked for on the command line.
#include "driver/usage.h"

#include <cstdio>
#include <cstring>

#ifndef RIGSPLIT_VERSION
// The build may define RIGSPLIT_VERSION; without it, "--version" prints "rigsplit unknown".
#define RIGSPLIT_VERSION "unknown"
#endif

namespace rigsplit {

namespace {

// Where the installed packages put the example configurations: beside the
// program in the Windows zip, under the documentation directory elsewhere.
#ifdef _WIN32
constexpr char kExamplesPlace[] = "  the examples folder beside rigsplit.exe\n";
#else
// Each place ends in its own line break, because the usage text puts a blank line straight after
// the %s.
constexpr char kExamplesPlace[] =
    "  /usr/share/doc/rigsplit/examples when installed from the .deb,\n"
    "  share/doc/rigsplit/examples beside bin/ when unpacked from the .tar.gz\n";
#endif

// Printed on standard output, which main flushes before it returns 1.
void PrintUsage() {
    std::printf(
        "Usage: rigsplit [--help | --version]\n"
        "\n"
        "Converts and edits skeletal model files: splits an MDS into an MDM (mesh and\n"
        "tags) and an MDX (animation and bones), replaces the tags of an MDM, copies\n"
        "bone parameters between MDX files and rescales an MDM or an MDX.\n"
        "\n"
        "Everything a run does is set by the file rigsplit.cfg in the current\n"
        "directory: MODE (1 to 7) selects the operation, further keys give the paths\n"
        "and numbers. Other arguments are ignored.\n"
        "\n"
        "Examples, a rigsplit.cfg for every MODE, are in\n"
        "%s"
        "\n"
        "Exit status: 1 after a complete run, 0 after a failed one.\n",
        kExamplesPlace);
}

}  // namespace

// Scans the arguments after the program name in order, and the first help or version request wins,
// so "--version --help" prints only the version. Returns false when none matches, and then the run
// goes on with every argument ignored.
bool AnswerInfoArgument(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0 ||
            std::strcmp(argument, "/?") == 0) {
            PrintUsage();
            return true;
        }
        // Only the long form is answered: "-v" is ignored like any other argument.
        if (std::strcmp(argument, "--version") == 0) {
            std::printf("rigsplit %s\n", RIGSPLIT_VERSION);
            return true;
        }
    }
    return false;
}

}  // namespace rigsplit
