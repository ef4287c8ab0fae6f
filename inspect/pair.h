// Inside the inspect library: the pair check and what it shares with the
// reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "inspect/inspect.h"

namespace rigsplit::inspect {

// Compares the one MDM with the one MDX of the report, when it holds exactly
// one of each; images are the files' images as the checks read them.
PairReport CheckPair(const Report& report, const std::vector<std::vector<uint8_t>>& images);

// What a compared pair without a misfit was checked for, as one sentence
// without its full stop ("no misfit: every bone index ..."); empty when the
// pair was not compared or has a misfit.
std::string FitSentence(const PairReport& pair);
// How many of the MDX's bones the MDM uses ("the MDM uses 2 of the MDX's 5
// bones"); empty when the pair was not compared.
std::string UseSentence(const PairReport& pair);

}  // namespace rigsplit::inspect
