// The console window of a double-clicked run. On systems other than Windows
// it compiles to nothing.
#include "driver/console.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#endif

namespace rigsplit {

#ifdef _WIN32

namespace {

// True when the console of this process was made for it alone (a shell that
// started it would be a second process on it) and is not redirected:
// GetConsoleMode fails on a handle that is a file or a pipe.
bool OwnsConsoleWindow(HANDLE input, HANDLE output) {
    DWORD processes[2];
    if (GetConsoleProcessList(processes, 2) != 1) return false;
    DWORD mode = 0;
    return GetConsoleMode(input, &mode) != 0 && GetConsoleMode(output, &mode) != 0;
}

}  // namespace

void HoldOwnConsoleWindow() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!OwnsConsoleWindow(input, output)) return;
    std::fputs("Press Enter to close this window.\n", stdout);
    std::fflush(stdout);
    // Keys pressed while the run was printing do not count as the answer.
    FlushConsoleInputBuffer(input);
    int c = 0;
    do {
        c = std::getchar();
    } while (c != '\n' && c != EOF);
}

#else

void HoldOwnConsoleWindow() {}

#endif

}  // namespace rigsplit
