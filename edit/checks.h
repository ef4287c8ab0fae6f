// Checks shared by the editors and the report. Each prints one "ERROR:" line
// naming the record and the value when it fails.
#pragma once

#include <cstdint>

namespace rigsplit {

// The image of size bytes holds at least its headerSize-byte header; what
// names the image in the message ("MDM", "reference MDX").
bool HoldsHeader(int32_t size, int headerSize, const char* what);

// The 176-byte head of surface s, at offset at, lies inside the image.
bool SurfaceHeadFits(int32_t size, int64_t at, int32_t s);

// The 128-byte head of tag t, at offset at, and its bone list lie inside the
// image.
bool TagFits(const uint8_t* image, int32_t size, int64_t at, int32_t t);

// Moves at from record s (or t) to the next of count surfaces (or tags), refusing a
// step that does not move forward while more records follow, so that every
// walk ends within the image's size.
bool StepToNextSurface(const uint8_t* image, int64_t* at, int32_t s, int32_t count);
bool StepToNextTag(const uint8_t* image, int64_t* at, int32_t t, int32_t count);

}  // namespace rigsplit
