// The console window of a run started by a double-click on Windows.
#pragma once

namespace rigsplit {

// Windows gives a program started from Explorer a console window of its own
// and closes it the moment the program ends, before its output can be read.
// When this process is the only one on its console and both its standard
// input and its standard output are that console, prints "Press Enter to
// close this window." and waits until a line (or the end of input) is read.
// Does nothing in any other case: in a command prompt or a batch file (the
// shell shares the console), with redirected input or output, and on every
// other system. Call it once, after the run has printed its last line.
void HoldOwnConsoleWindow();

}  // namespace rigsplit
