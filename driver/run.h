// The run driver: one complete run of the tool in the working directory.
#pragma once

namespace rigsplit {

// Prints the banner, takes the work buffers, reads "rigsplit.cfg" and runs
// the steps its MODE selects. Returns the process exit status: 1 after a
// complete run, 0 after a failed one (existing scripts rely on this reversed
// convention). Standard output is flushed before it returns. It returns on
// every path and never ends the process itself: main has the last word.
int RunRigsplit();

struct Output;

// The Output of the console: prints every piece on standard output as it
// comes, exactly as the operations give it.
Output ConsoleOutput();

}  // namespace rigsplit
