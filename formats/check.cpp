// What every checker shares: filling a finding, the forward step of a record
// chain, the order of records an operation writes, and printing a fault.
#include "formats/check.h"

#include "formats/bytes.h"
#include "formats/formats.h"
#include "formats/walk.h"

namespace rigsplit {

// Same rule as the printing Step in edit/checks.cpp: a step of zero or less is a fault only while
// more records follow. Here it fills fault as NoProgress, placed at the record, with the step as
// its value, and leaves moving the offset to the caller.
bool StepsForward(const uint8_t* image, int64_t at, int field, ModelRecord record,
                  const char* recordName, const char* label, int32_t index, int32_t count,
                  Finding* fault) {
    int32_t step = ReadInt32(image + at + field);
    if (index + 1 >= count || step > 0) return true;
    SetFinding(fault, FaultKind::NoProgress, RecordAt(record, index, at), step,
               "%s #%d has an %s of %d, which does not lead on to the next one.", recordName, index,
               label, step);
    return false;
}

// consumed is where the records already walked end, and a record starting exactly there passes. A
// record at 480 after records ending at 500 is an Overlap with value 500.
bool FollowsEarlierRecords(ModelRecord record, const char* recordName, int32_t index, int64_t at,
                           int64_t consumed, Finding* fault) {
    if (at >= consumed) return true;
    SetFinding(fault, FaultKind::Overlap, RecordAt(record, index, at), consumed,
               "%s #%d (at offset %lld) overlaps the records before it, which end at offset "
               "%lld.",
               recordName, index, static_cast<long long>(at), static_cast<long long>(consumed));
    return false;
}

bool HoldsHeader(int32_t size, int headerSize, const char* format, Finding* fault) {
    if (size >= headerSize) return true;
    // The fault is placed on the header record as a whole, with the short size as its value.
    SetFinding(fault, FaultKind::ShortImage, WholeAt(ModelRecord::Header, 0), size,
               "The %s is %d bytes long, shorter than its %d-byte header.", format, size,
               headerSize);
    return false;
}

bool MdmSectionsFit(const uint8_t* image, int32_t size, int64_t at, int32_t s, Finding* fault) {
    const struct {
        const char* what;
        int countField, offsetField, recordSize;
    } sections[] = {
        {"triangles", SurfaceHead::triangleCount, SurfaceHead::trianglesOffset, kTriangleSize},
        {"bone references", SurfaceHead::boneReferenceCount, SurfaceHead::boneReferencesOffset, 4},
    };
    for (const auto& section : sections) {
        int32_t count = ReadInt32(image + at + section.countField);
        // Each section's offset counts from the surface head at at.
        int64_t sectionAt = at + ReadInt32(image + at + section.offsetField);
        // A negative count is reported before any bounds test and placed on its count field, so
        // ArrayFitsIn only ever sees a positive count.
        if (count < 0) {
            SetFinding(fault, FaultKind::NegativeCount,
                       RecordAt(ModelRecord::Surface, s, at + section.countField), count,
                       "Surface #%d has a negative number of %s (%d).", s, section.what, count);
            return false;
        }
        // An empty section reads nothing, wherever its offset points.
        if (count > 0 && !ArrayFitsIn(size, sectionAt, count, section.recordSize)) {
            SetFinding(fault, FaultKind::OutsideImage, RecordAt(ModelRecord::Surface, s, sectionAt),
                       sectionAt,
                       "Surface #%d: its %d %s (at offset %lld) lie outside the MDM (%d bytes).", s,
                       count, section.what, static_cast<long long>(sectionAt), size);
            return false;
        }
    }
    return true;
}

}  // namespace rigsplit
