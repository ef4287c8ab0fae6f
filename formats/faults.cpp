// The published list of fault and notice kinds.
#include "formats/faults.h"

#include <cstdarg>
#include <cstdio>

namespace rigsplit {

// DescribeFault indexes this table by the numeric value of FaultKind, so the rows must stay in the
// enum's order with None first. For example, Overlap is value 6 and must be the seventh row. A new
// kind is added as a new row in its enum position, and its code string is never changed once
// released.
const FaultInfo kFaultKinds[] = {
    {FaultKind::None, "none", Severity::None, "No fault: the file is sound.", "Nothing to do."},
    {FaultKind::ShortImage, "shortImage", Severity::Error,
     "The file holds fewer bytes than its header, or than its eofOffset says.",
     "The file is incomplete (an interrupted download or copy); get it again."},
    {FaultKind::NegativeCount, "negativeCount", Severity::Error,
     "A count of records (bones, frames, surfaces, vertices, weights, tags...) is below zero.",
     "The file is corrupt; export it again."},
    {FaultKind::TooMany, "tooMany", Severity::Error,
     "The skeleton has more bones (or plain bones) than a conversion can map.",
     "Reduce the skeleton in the exporter."},
    {FaultKind::OutsideImage, "outsideImage", Severity::Error,
     "A record, or part of one, lies outside the file.",
     "The file is corrupt or cut short; export it again."},
    {FaultKind::NoProgress, "noProgress", Severity::Error,
     "A stored step to the next surface or tag does not lead forward.",
     "The file is corrupt; export it again."},
    {FaultKind::Overlap, "overlap", Severity::Error,
     "A record begins inside records before it, where an edit would write over them.",
     "The file is corrupt; export it again."},
    {FaultKind::BadBoneIndex, "badBoneIndex", Severity::Error,
     "A weight or bone reference names a bone the file does not have.",
     "Re-export the mesh with the skeleton it was skinned to."},
    {FaultKind::BadParent, "badParent", Severity::Error,
     "A bone names a parent the file does not have.", "The skeleton is corrupt; export it again."},
    {FaultKind::NoParent, "noParent", Severity::Error,
     "A tag bone (flags not 0) has no parent bone to hang on.",
     "Give the tag bone a parent, or clear its flags if it is not a tag."},
    {FaultKind::ParentCycle, "parentCycle", Severity::Error,
     "A parent chain never reaches a root, in the file or after the tag bones leave it.",
     "Fix the hierarchy so that every chain ends at a root."},
    {FaultKind::OutsideMdxSkeleton, "outsideMdxSkeleton", Severity::Error,
     "A reference to a tag bone moves to the plain bone after it, but none follows.",
     "Place a plain bone after the tag bone, or point the reference at a plain bone."},
    {FaultKind::TooLarge, "tooLarge", Severity::Error,
     "The file, or the file an operation would write, exceeds the tool's limit.",
     "Reduce the model (fewer frames, bones or vertices)."},
    {FaultKind::SurfaceAfterTags, "surfaceAfterTags", Severity::Error,
     "A surface lies at or after the tag block that a tag replacement writes over.",
     "The MDM is laid out in an unusual order; rebuild it from its MDS."},
    {FaultKind::WrongIdent, "wrongIdent", Severity::Error,
     "The file does not begin with its format's four letters.", "Name a file of the right kind."},
    {FaultKind::WrongVersion, "wrongVersion", Severity::Error,
     "The header's version is not the one the tool reads (MDS 4, MDM 3, MDX 2).",
     "Convert the file with the exporter that made it."},
    {FaultKind::NoFrames, "noFrames", Severity::Error, "The MDS has no animation frames.",
     "Export it with its animation."},
    {FaultKind::NotInMdx, "notInMdx", Severity::Error,
     "A bone index of the MDM names no bone of the MDX it is paired with.",
     "Pair the MDM with the MDX converted from the same MDS."},
    {FaultKind::ChainMismatch, "chainMismatch", Severity::Error,
     "A tag's bone list is not the chain of its attach bone in the paired MDX.",
     "Pair the MDM with the MDX converted from the same MDS."},
    {FaultKind::SurfaceSizeMismatch, "surfaceSizeMismatch", Severity::Warning,
     "A surface's stored offsets disagree with the places its counts give its records; the "
     "conversion reads the counts, but the MDM keeps the stored offsets and so disagrees with "
     "its own layout.",
     "Repair the MDS's surface offsets (or re-export it) and convert again: the MDM built "
     "from it as it is may be refused or misread."},
    {FaultKind::MovedInMdm, "movedInMdm", Severity::Warning,
     "An MDM reference (weight, bone reference, attach bone, bone list) to a tag bone moves to "
     "the plain bone after it.",
     "Check that the mesh still deforms as meant; point it at a plain bone to silence this."},
    {FaultKind::MovedInMdx, "movedInMdx", Severity::Warning,
     "An MDX parent that is a tag bone moves to the plain bone after it.",
     "Check the hierarchy; hang plain bones on plain bones to silence this."},
};

// Derived from the table's size (22 rows here), so adding a row updates the count without further
// edits.
const int kFaultKindCount = static_cast<int>(sizeof kFaultKinds / sizeof kFaultKinds[0]);

const FaultInfo& DescribeFault(FaultKind kind) {
    // FaultKind's underlying type is uint8_t, so i is never negative and only the upper bound
    // needs a test.
    auto i = static_cast<int>(kind);
    // A value cast into FaultKind past the table's end falls back to row 0, the None description,
    // instead of reading beyond the array.
    return kFaultKinds[i < kFaultKindCount ? i : 0];
}

// Linear, exact and case-sensitive match against each published code. An unknown code and the code
// "none" both return None, so a caller cannot tell them apart from the result alone.
FaultKind FaultKindOfCode(const std::string& code) {
    for (const FaultInfo& info : kFaultKinds) {
        if (code == info.code) return info.kind;
    }
    return FaultKind::None;
}

// None, and any value outside the enum, fall through the switch to "none".
const char* SeverityName(Severity severity) {
    switch (severity) {
        case Severity::Error: return "error";
        case Severity::Warning: return "warning";
        case Severity::None: break;
    }
    return "none";
}

// These are the strings the JSON prints for the record. A value outside the enum gives "unknown".
const char* RecordCode(ModelRecord record) {
    switch (record) {
        case ModelRecord::Header: return "header";
        case ModelRecord::Bone: return "bone";
        case ModelRecord::BoneInfos: return "boneInfos";
        case ModelRecord::Frames: return "frames";
        case ModelRecord::Surface: return "surface";
        case ModelRecord::Vertex: return "vertex";
        case ModelRecord::Weight: return "weight";
        case ModelRecord::BoneReference: return "boneReference";
        case ModelRecord::Tag: return "tag";
        case ModelRecord::BoneList: return "boneList";
        case ModelRecord::TagBone: return "tagBone";
        case ModelRecord::TagBlock: return "tagBlock";
        case ModelRecord::Output: return "output";
    }
    return "unknown";
}

// Formats into a 1024-byte stack buffer first and uses a second pass only when the sentence is
// longer. The va_copy exists because the first vsnprintf consumes the argument list, and reusing
// it for the second pass would be undefined behaviour.
void SetFinding(Finding* finding, FaultKind kind, Location where, int64_t value, const char* format,
                ...) {
    finding->kind = kind;
    finding->where = where;
    finding->value = value;
    va_list arguments, again;
    va_start(arguments, format);
    va_copy(again, arguments);
    char sentence[1024];
    // vsnprintf returns the full length it wanted to write, excluding the terminating null, even
    // when it truncates. A negative result means the formatting failed, and the sentence is then
    // left empty.
    int length = std::vsnprintf(sentence, sizeof sentence, format, arguments);
    if (length < 0) {
        finding->sentence.clear();
    } else if (static_cast<size_t>(length) < sizeof sentence) {
        finding->sentence.assign(sentence, static_cast<size_t>(length));
    } else {
        // For example, a 1500-character sentence gets a 1501-byte string so vsnprintf has room for
        // its null. The resize then cuts the string back to 1500.
        finding->sentence.assign(static_cast<size_t>(length) + 1, '\0');
        std::vsnprintf(&finding->sentence[0], finding->sentence.size(), format, again);
        finding->sentence.resize(static_cast<size_t>(length));
    }
    // Each va_start and va_copy needs its own va_end.
    va_end(again);
    va_end(arguments);
}

}  // namespace rigsplit
