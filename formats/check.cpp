// What every checker shares: filling a finding, the forward step of a record
// chain, the order of records an operation writes, and printing a fault.
#include "formats/check.h"

#include <cstdarg>
#include <cstdio>

#include "formats/bytes.h"
#include "formats/formats.h"
#include "formats/walk.h"

namespace rigsplit {

void SetFinding(Finding* finding, FaultKind kind, ModelRecord record, int32_t index, int32_t item,
                int32_t subItem, int64_t offset, const char* format, ...) {
    finding->kind = kind;
    finding->record = record;
    finding->index = index;
    finding->item = item;
    finding->subItem = subItem;
    finding->offset = offset;
    finding->value = offset;
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(finding->sentence, sizeof finding->sentence, format, arguments);
    va_end(arguments);
}

bool StepsForward(const uint8_t* image, int64_t at, int field, ModelRecord record,
                  const char* recordName, const char* label, int32_t index, int32_t count,
                  Finding* fault) {
    int32_t step = ReadInt32(image + at + field);
    if (index + 1 >= count || step > 0) return true;
    SetFinding(fault, FaultKind::NoProgress, record, index, -1, -1, at,
               "%s #%d has an %s of %d, which does not lead on to the next one.", recordName, index,
               label, step);
    SetValue(fault, step);
    return false;
}

bool FollowsEarlierRecords(ModelRecord record, const char* recordName, int32_t index, int64_t at,
                           int64_t consumed, Finding* fault) {
    if (at >= consumed) return true;
    SetFinding(fault, FaultKind::Overlap, record, index, -1, -1, at,
               "%s #%d (at offset %lld) overlaps the records before it, which end at offset "
               "%lld.",
               recordName, index, static_cast<long long>(at), static_cast<long long>(consumed));
    SetValue(fault, consumed);
    return false;
}

bool HoldsHeader(int32_t size, int headerSize, const char* format, Finding* fault) {
    if (size >= headerSize) return true;
    SetFinding(fault, FaultKind::ShortImage, ModelRecord::Header, -1, -1, -1, 0,
               "The %s is %d bytes long, shorter than its %d-byte header.", format, size,
               headerSize);
    SetValue(fault, size);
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
        int64_t sectionAt = at + ReadInt32(image + at + section.offsetField);
        if (count < 0) {
            SetFinding(fault, FaultKind::NegativeCount, ModelRecord::Surface, s, -1, -1,
                       at + section.countField, "Surface #%d has a negative number of %s (%d).", s,
                       section.what, count);
            SetValue(fault, count);
            return false;
        }
        // An empty section reads nothing, wherever its offset points.
        if (count > 0 && !ArrayFitsIn(size, sectionAt, count, section.recordSize)) {
            SetFinding(fault, FaultKind::OutsideImage, ModelRecord::Surface, s, -1, -1, sectionAt,
                       "Surface #%d: its %d %s (at offset %lld) lie outside the MDM (%d bytes).", s,
                       count, section.what, static_cast<long long>(sectionAt), size);
            return false;
        }
    }
    return true;
}

void PrintFault(const Finding& fault) { std::printf("ERROR:%s\n", fault.sentence); }

}  // namespace rigsplit
