// Reporting and editing loaded or freshly built MDM and MDX images in place.
//
// Every operation first runs the checker of its input for what it reads and
// writes (formats/check.h), so a refused edit changes nothing. A refusal
// reports one "ERROR:" line to out naming the record and the value, and returns -1.
#pragma once

#include <cstdint>

#include "formats/output.h"

namespace rigsplit {

// Prints the field-by-field report of an MDM image: header, surface heads,
// tags with their bone lists. Returns 1; returns -1 after an "ERROR:" line,
// before printing anything, when a surface or tag the stored offsets lead to
// lies outside the image.
int ReportMdm(const uint8_t* image, int32_t size, const Output& out);

// Replaces the tag block of target (from its tagsOffset to its eofOffset)
// with the reference's, taking over its tagCount and setting the target's
// eofOffset to the end of the copied block. target must hold kMdmCapacity
// bytes. Refuses (-1, nothing changed) a block outside either image, a
// target with a surface at or after its tags (it would be lost), or a result
// larger than the buffer. Returns the new size of target otherwise.
int32_t ReplaceMdmTags(uint8_t* target, int32_t targetSize, const uint8_t* reference,
                       int32_t referenceSize, const Output& out);

// Copies boneParam and boneLength from every reference bone into the first
// target bone of the same name (names compared within their 64 bytes),
// printing each matched name. Returns 1 when every reference bone matched;
// -1 when the bone counts differ (nothing changed), when a reference bone has
// no match (matched bones stay changed in memory), or when a bone info array
// lies outside its image (nothing changed).
int ReplaceMdxBones(uint8_t* target, int32_t targetSize, const uint8_t* reference,
                    int32_t referenceSize, const Output& out);

// The single-precision factor of a percentage: percent * 0.01 in double,
// rounded once.
float ScaleFactor(int32_t percent);

// Multiplies every weight offset and tag attach offset of an MDM by
// ScaleFactor(percent), printing the surface count and one line per surface.
// Returns 1, or -1 when a record lies outside the image (nothing changed).
int RescaleMdm(uint8_t* image, int32_t size, int32_t percent, const Output& out);

// Multiplies the thirteen lengths of every frame header and every bone's
// boneLength of an MDX by ScaleFactor(percent). Prints nothing on success.
// Returns 1, or -1 when a record lies outside the image (nothing changed).
int RescaleMdx(uint8_t* image, int32_t size, int32_t percent, const Output& out);

// After an edit that succeeded: runs the whole-file check over the edited
// image and, when it finds a fault, prints one "WARNING:" line naming the
// first one and saying that the saved file keeps it. Prints nothing for a
// sound image; changes nothing. The output before it must end with a line
// break.
void WarnOfKeptMdmFault(const uint8_t* image, int32_t size, const Output& out);
void WarnOfKeptMdxFault(const uint8_t* image, int32_t size, const Output& out);

}  // namespace rigsplit
