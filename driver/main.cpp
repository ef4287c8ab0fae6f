// rigsplit: everything a run does is set by "rigsplit.cfg" in the working
// directory; of the command line only a request for the usage or the version
// is answered, and every other argument is ignored.
#include <cstdio>

#include "driver/console.h"
#include "driver/run.h"
#include "driver/usage.h"

int main(int argc, char** argv) {
    if (rigsplit::AnswerInfoArgument(argc, argv)) {
        // As a complete run ends: the answer is all the work there is.
        std::fflush(stdout);
        return 1;
    }
    // RunRigsplit returns on every path, a failed run included, so a window
    // opened by a double-click stays until its whole output has been read.
    const int status = rigsplit::RunRigsplit();
    rigsplit::HoldOwnConsoleWindow();
    return status;
}
