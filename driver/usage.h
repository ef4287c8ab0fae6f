// The command-line arguments rigsplit answers: a short usage and the version.
#pragma once

namespace rigsplit {

// Looks through the arguments for the first of "--help", "-h", "/?" (prints
// the usage) and "--version" (prints the version), and prints its answer to
// standard output. Every other argument is ignored, as a run ignores it.
// Returns true when it printed an answer: the process then ends without
// reading "rigsplit.cfg" or writing any file.
bool AnswerInfoArgument(int argc, const char* const* argv);

}  // namespace rigsplit
