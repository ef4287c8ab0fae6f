// rigsplit: everything a run does is set by "rigsplit.cfg" in the working
// directory; the command line is not read.
#include "driver/run.h"

int main() { return rigsplit::RunRigsplit(); }
