// What each fault and notice code means: the sections of docs/codes.md,
// which the build carries into the library, so that the program explains a
// code in the words of the documentation.
#pragma once

#include <string>
#include <vector>

namespace rigsplit::inspect {

// docs/codes.md as it was when the program was built.
std::string CodesDocument();

// The section of code ("shortImage"): its name, then its lines (severity,
// what it means, its usual cause, what to do) as the document gives them,
// ending with a line break. Empty when the document has no such section.
std::string ExplainCode(const std::string& code);

// Every code the document explains, in its order.
std::vector<std::string> ExplainedCodes();

}  // namespace rigsplit::inspect
