// Inside the inspect library: the pair check and what it shares with the
// reader.
#pragma once

#include <cstdint>
#include <vector>

#include "inspect/inspect.h"

namespace rigsplit::inspect {

// Compares the one MDM with the one MDX of the report, when it holds exactly
// one of each; images are the files' images as the checks read them.
PairReport CheckPair(const Report& report, const std::vector<std::vector<uint8_t>>& images);

}  // namespace rigsplit::inspect
