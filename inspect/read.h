// Inside the inspect library: reading one file, for the report and the diff.
#pragma once

#include <cstdint>
#include <vector>

#include "inspect/inspect.h"

namespace rigsplit::inspect {

// The name in a 64-byte name field: its bytes up to the first zero byte.
NameBytes ReadName(const uint8_t* field);

// Inspects one file. image receives the image the checks read: the file's
// first bytes up to its format's capacity, padded with zeros to its header's
// size; for a sound file every record lies inside its first eofOffset bytes.
FileReport InspectFile(const InputFile& input, std::vector<uint8_t>* image);

}  // namespace rigsplit::inspect
