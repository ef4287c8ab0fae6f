// rigsplit: everything a run does is set by "rigsplit.cfg" in the working
// directory; the command line is not read.
#include "driver/console.h"
#include "driver/run.h"

int main() {
    // RunRigsplit returns on every path, a failed run included, so a window
    // opened by a double-click stays until its whole output has been read.
    const int status = rigsplit::RunRigsplit();
    rigsplit::HoldOwnConsoleWindow();
    return status;
}
