// Inside the inspect library: the pair check and what it shares with the
// reader.
#pragma once

#include <cstdint>
#include <vector>

#include "inspect/inspect.h"

namespace rigsplit::inspect {

// Follows the weights that WalkMdmSurfaces visits to the vertex and place
// each belongs to. The walk lays a surface's vertices out one after another,
// each a 24-byte head and then its weights, so a weight that does not follow
// the previous one directly comes after as many vertex heads as the gap
// holds (vertices without weights included).
struct WeightCursor {
    int64_t next = 0;     // where a weight of the same vertex would begin
    int32_t vertex = -1;  // the vertex of the last weight
    int32_t weight = -1;  // its place in that vertex
};
void StartSurface(WeightCursor* cursor, int64_t verticesAt);
void NextWeight(WeightCursor* cursor, int64_t weightAt);

// Compares the one MDM with the one MDX of the report, when it holds exactly
// one of each; images are the files' images as the checks read them.
PairReport CheckPair(const Report& report, const std::vector<std::vector<uint8_t>>& images);

}  // namespace rigsplit::inspect
