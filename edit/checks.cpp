/*
 * Bounds and progress checks for walking an MDM image record by record; each prints one ERROR:
 * line and returns false at its fault. A walk first proves the head at the current offset fits
 * with SurfaceHeadFits or TagFits, then reads that head's fields, then moves on with
 * StepToNextSurface or StepToNextTag, which both go through Step.
 */
#include "edit/checks.h"

#include <cinttypes>
#include <cstdio>

#include "formats/bytes.h"
#include "formats/formats.h"

namespace rigsplit {

namespace {

// field is where the step lies within the record at *at, and the step counts from that record's
// start. *at is advanced only when the step is accepted.
bool Step(const uint8_t* image, int64_t* at, int field, const char* record, const char* label,
          int32_t index, int32_t count) {
    int32_t step = ReadInt32(image + *at + field);
    // The last record's step is never refused, since nothing is read after it: with count 3, index
    // 2 gives 3 < 3, so even a step of 0 passes.
    if (index + 1 < count && step <= 0) {
        std::printf("ERROR:%s #%d has an %s of %d, which does not lead on to the next one.\n",
                    record, index, label, step);
        return false;
    }
    *at += step;
    return true;
}

}  // namespace

bool HoldsHeader(int32_t size, int headerSize, const char* what) {
    if (size >= headerSize) return true;
    std::printf("ERROR:The %s is %d bytes long, shorter than its %d-byte header.\n", what, size,
                headerSize);
    return false;
}

bool SurfaceHeadFits(int32_t size, int64_t at, int32_t s) {
    if (FitsIn(size, at, SurfaceHead::size)) return true;
    std::printf("ERROR:Surface #%d (at offset %" PRId64 ") lies outside the MDM (%d bytes).\n", s,
                at, size);
    return false;
}

bool TagFits(const uint8_t* image, int32_t size, int64_t at, int32_t t) {
    if (!FitsIn(size, at, MdmTag::size)) {
        std::printf("ERROR:Tag #%d (at offset %" PRId64 ") lies outside the MDM (%d bytes).\n", t,
                    at, size);
        return false;
    }
    int32_t boneListCount = ReadInt32(image + at + MdmTag::boneListCount);
    int32_t boneListOffset = ReadInt32(image + at + MdmTag::boneListOffset);
    // The bone list offset counts from the tag's start, and a zero or negative count skips this
    // test: a tag at 1000 with offset 128 and 3 entries needs 1140 <= size.
    if (boneListCount > 0 && !ArrayFitsIn(size, at + boneListOffset, boneListCount, 4)) {
        std::printf(
            "ERROR:Tag #%d: its bone list (%d entries at offset %d) lies outside the MDM "
            "(%d bytes).\n",
            t, boneListCount, boneListOffset, size);
        return false;
    }
    return true;
}

bool StepToNextSurface(const uint8_t* image, int64_t* at, int32_t s, int32_t count) {
    return Step(image, at, SurfaceHead::nextSurfaceOffset, "Surface", "Offset to NextSurface", s,
                count);
}

bool StepToNextTag(const uint8_t* image, int64_t* at, int32_t t, int32_t count) {
    return Step(image, at, MdmTag::nextTagOffset, "Tag", "Offset to Next Tag", t, count);
}

}  // namespace rigsplit
