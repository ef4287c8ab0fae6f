// Comparing two sound files of one kind field by field. Every record is
// found as the checks found it: an MDS surface by its packed layout, an MDM
// surface and tag along their chains; the checks have proven each inside its
// image, and every read here still goes through FitsIn.
#include "inspect/diff.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "formats/bytes.h"
#include "formats/formats.h"
#include "formats/walk.h"
#include "inspect/read.h"

namespace rigsplit::inspect {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A file as the diff reads it: its report and the image the checks read.
struct Side {
    // Throughout the diff x is the before file and y the after file; every Diff function reads the
    // same field offsets in both images, so a field's before and after values always come from one
    // layout.
    const FileReport* report;
    const uint8_t* image;
    int32_t size;  // eofOffset: every record lies below it
};

// Only the integer member is set and the type stays at DiffValue's default; SameValue compares
// every member, so members left at their defaults stay equal between two values built the same
// way.
DiffValue Integer(int64_t value) {
    DiffValue v;
    v.integer = value;
    return v;
}

// Like Integer, each builder below sets the type tag and one payload member, leaving the rest
// default so that only that payload can make two values of one type differ.
DiffValue Real(float value) {
    DiffValue v;
    v.type = DiffValue::Type::Real;
    v.real = value;
    return v;
}

DiffValue Name(const NameBytes& name) {
    DiffValue v;
    v.type = DiffValue::Type::Name;
    v.name = name;
    return v;
}

DiffValue Bits(uint32_t bits) {
    DiffValue v;
    v.type = DiffValue::Type::Bits;
    v.integer = bits;
    return v;
}

DiffValue List(const std::vector<int32_t>& list) {
    DiffValue v;
    v.type = DiffValue::Type::List;
    v.list = list;
    return v;
}

// Reads count floats 4 bytes apart from p; the caller must have all count * 4 bytes inside the
// image. The tag diff uses it for the 3-float attach offset and the 9-float axes.
DiffValue Vector(const uint8_t* p, int count) {
    DiffValue v;
    v.type = DiffValue::Type::Vector;
    for (int i = 0; i < count; ++i) v.reals.push_back(ReadFloat(p + 4 * i));
    return v;
}

// memcmp compares the stored bits, so this is not float equality: NaN matches itself and 0.0f and
// -0.0f differ.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Reals compare by their bits: a NaN equals itself, 0 and -0 differ, as the
// bytes of the file do.
bool SameValue(const DiffValue& a, const DiffValue& b) {
    if (a.type != b.type || a.integer != b.integer || a.name != b.name || a.list != b.list ||
        a.reals.size() != b.reals.size() || !SameBits(a.real, b.real)) {
        return false;
    }
    for (size_t i = 0; i < a.reals.size(); ++i) {
        if (!SameBits(a.reals[i], b.reals[i])) return false;
    }
    return true;
}

// Records a change only when the values differ, so a field that is equal on both sides leaves no
// entry and an empty list means no difference.
void Compare(std::vector<FieldChange>* changes, const char* field, DiffValue before,
             DiffValue after) {
    if (!SameValue(before, after)) changes->push_back({field, std::move(before), std::move(after)});
}

// Rounds a factor to six significant digits, as a user would write it; the
// rounding of a single-precision product does not show then.
double Rounded(double factor) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", factor);
    return std::strtod(text, nullptr);
}

// The shape of a record that comes in numbers: its size, where its lengths
// (floats) lie and where its angles (int16) lie.
struct RecordShape {
    int size;
    std::vector<int> lengths;
    std::vector<int> angles;
};

// These shapes have no lengths and no angles, so their tallies are never reported as scaled and
// their largestAngle is never raised here.
const RecordShape kMdsVertexShape{MdsVertex::size, {}, {}};
const RecordShape kMdmVertexShape{MdmVertex::size, {}, {}};
// The three floats after VertexWeight::offset count as lengths, so a uniform rescale of every
// weight offset reads as one scale.
const RecordShape kWeightShape{
    VertexWeight::size,
    {VertexWeight::offset, VertexWeight::offset + 4, VertexWeight::offset + 8},
    {}};
const RecordShape kTriangleShape{kTriangleSize, {}, {}};
const RecordShape kWordShape{4, {}, {}};
const RecordShape kByteShape{1, {}, {}};
// All thirteen floats of a frame header count as lengths, so any byte change outside them breaks a
// pure scale.
const RecordShape kFrameHeaderShape{
    FrameHeader::size, {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48}, {}};
// Only the int16 angles are listed and there are no lengths, so the tally measures the largest
// angle turned, and any changed record clears pureScale.
const RecordShape kBoneRecordShape{CompressedBone::size, {}, {0, 2, 4, 8, 10}};
// A single float at 0, used on a pointer straight to a bone's length field: the record is just
// those 4 bytes.
const RecordShape kLengthShape{4, {0}, {}};

// Records compared one by one, summed up into a RecordsChange.
struct RecordTally {
    RecordShape shape;
    RecordsChange change;
    bool pureScale = true;  // every changed record changed only by one factor so far
    // factor is after / before of the first changed non-zero length; haveFactor says it is set.
    // Each later ratio must lie within 1e-6 of it, relative to its size.
    bool haveFactor = false;
    double factor = 1.0;
    // Counts lengths whose bits differ; TallyResult needs at least two before it calls the records
    // scaled.
    int64_t changedLengths = 0;
};

// hasLengths and hasAngles come from the shape, so the report can tell which of its summary
// numbers apply to this kind of record.
RecordTally NewTally(const char* what, const RecordShape& shape) {
    RecordTally tally;
    tally.shape = shape;
    tally.change.what = what;
    tally.change.hasLengths = !shape.lengths.empty();
    tally.change.hasAngles = !shape.angles.empty();
    return tally;
}

// Counts are added rather than set, since the weights tally is fed one vertex at a time.
void TallyCounts(RecordTally* tally, int64_t before, int64_t after) {
    tally->change.beforeCount += before;
    tally->change.afterCount += after;
}

// at is a byte offset inside the record. It is a length byte when it falls in the 4 bytes of a
// listed float; for the weight shape that is the 12 bytes from VertexWeight::offset.
bool IsLengthByte(const RecordShape& shape, int at) {
    for (int length : shape.lengths) {
        if (at >= length && at < length + 4) return true;
    }
    return false;
}

// Example: 2.0 to 3.0 sets the factor to 1.5, and 4.0 to 6.0 gives 1.5 again, so the scale holds
// and largestChange is 2.0. A third length going from 4.0 to 5.0 gives 1.25 and clears pureScale.
void TallyLength(RecordTally* tally, float a, float b) {
    if (SameBits(a, b)) {
        // A length left as it was fits a scale only when it is zero.
        if (a != 0.0f) tally->pureScale = false;
        return;
    }
    ++tally->changedLengths;
    // Once set to HUGE_VAL, largestChange stays there, because std::max keeps it for every later
    // length.
    if (!std::isfinite(a) || !std::isfinite(b)) {
        tally->change.largestChange = HUGE_VAL;
        tally->pureScale = false;
        return;
    }
    double before = a, after = b;
    tally->change.largestChange = std::max(tally->change.largestChange, std::fabs(after - before));
    // This test is true for -0.0 as well, so a change between 0 and -0 counts as a changed length
    // but never sets the factor.
    if (before == 0.0) {
        if (after != 0.0) tally->pureScale = false;  // 0 and -0 fit any factor
        return;
    }
    double ratio = after / before;
    if (!tally->haveFactor) {
        tally->factor = ratio;
        tally->haveFactor = true;
    } else if (std::fabs(ratio - tally->factor) > 1e-6 * std::fabs(tally->factor)) {
        tally->pureScale = false;
    }
}

// One record of each side, both of the tally's shape.
void TallyRecord(RecordTally* tally, const uint8_t* a, const uint8_t* b) {
    // compared counts every pair; differing counts only pairs whose bytes are not all equal.
    const RecordShape& shape = tally->shape;
    ++tally->change.compared;
    if (std::memcmp(a, b, static_cast<size_t>(shape.size)) == 0) return;
    ++tally->change.differing;
    // A changed byte outside the length floats means the record changed in more than its lengths,
    // so no single factor explains it.
    for (int at = 0; at < shape.size; ++at) {
        if (a[at] != b[at] && !IsLengthByte(shape, at)) tally->pureScale = false;
    }
    for (int at : shape.lengths) TallyLength(tally, ReadFloat(a + at), ReadFloat(b + at));
    for (int at : shape.angles) {
        // The difference wraps as the angle does: the short way round.
        int step = std::abs(static_cast<int16_t>(ReadInt16(b + at) - ReadInt16(a + at)));
        double degrees = step * kAngleUnit * 180.0 / kPi;
        tally->change.largestAngle = std::max(tally->change.largestAngle, degrees);
    }
}

// The tally is copied, so one tally can be turned into a result more than once. An unscaled result
// always reports factor 1.0.
RecordsChange TallyResult(const RecordTally& tally) {
    RecordsChange change = tally.change;
    // One changed length always fits some factor: a scale takes two.
    change.scaled = change.hasLengths && tally.pureScale && tally.changedLengths >= 2;
    change.factor = change.scaled ? Rounded(tally.factor) : 1.0;
    return change;
}

// Compares count records of both sides from their first records a and b,
// stride bytes apart, each proven inside its image.
void CompareRun(const Side& x, int64_t a, const Side& y, int64_t b, int64_t count, int64_t stride,
                int recordSize, RecordTally* tally) {
    // The run stops at the first record outside either image instead of skipping it, so records
    // after it are left out of compared. A count of 1 with stride 0 compares a single record.
    for (int64_t i = 0; i < count; ++i) {
        int64_t at = a + i * stride, bt = b + i * stride;
        if (!FitsIn(x.size, at, recordSize) || !FitsIn(y.size, bt, recordSize)) return;
        TallyRecord(tally, x.image + at, y.image + bt);
    }
}

// ---------------------------------------------------------------------------
// Header.

void DiffHeader(const Side& x, const Side& y, FileKind kind, DiffReport* diff) {
    // The kind picks a table of header fields; each field is read at its offset in both images and
    // compared as its type letter says, so header changes come out in table order.
    struct Field {
        const char* name;
        int offset;
        char type;  // i integer, r real, n name, b bits
    };
    static const Field kMds[] = {
        {"version", MdsHeader::version, 'i'},
        {"name", MdsHeader::name, 'n'},
        {"lodScale", MdsHeader::lodScale, 'r'},
        {"lodBias", MdsHeader::lodBias, 'r'},
        {"frameCount", MdsHeader::frameCount, 'i'},
        {"boneCount", MdsHeader::boneCount, 'i'},
        {"framesOffset", MdsHeader::framesOffset, 'i'},
        {"boneInfosOffset", MdsHeader::boneInfosOffset, 'i'},
        {"carriedWord", MdsHeader::carriedWord, 'b'},
        {"surfaceCount", MdsHeader::surfaceCount, 'i'},
        {"surfacesOffset", MdsHeader::surfacesOffset, 'i'},
        {"tagCount", MdsHeader::tagCount, 'i'},
        {"tagsOffset", MdsHeader::tagsOffset, 'i'},
        {"eofOffset", MdsHeader::eofOffset, 'i'},
    };
    static const Field kMdm[] = {
        {"version", MdmHeader::version, 'i'},
        {"name", MdmHeader::name, 'n'},
        {"lodScale", MdmHeader::lodScale, 'r'},
        {"lodBias", MdmHeader::lodBias, 'r'},
        {"surfaceCount", MdmHeader::surfaceCount, 'i'},
        {"surfacesOffset", MdmHeader::surfacesOffset, 'i'},
        {"tagCount", MdmHeader::tagCount, 'i'},
        {"tagsOffset", MdmHeader::tagsOffset, 'i'},
        {"eofOffset", MdmHeader::eofOffset, 'i'},
    };
    static const Field kMdx[] = {
        {"version", MdxHeader::version, 'i'},
        {"name", MdxHeader::name, 'n'},
        {"frameCount", MdxHeader::frameCount, 'i'},
        {"boneCount", MdxHeader::boneCount, 'i'},
        {"framesOffset", MdxHeader::framesOffset, 'i'},
        {"boneInfosOffset", MdxHeader::boneInfosOffset, 'i'},
        {"carriedWord", MdxHeader::carriedWord, 'b'},
        {"eofOffset", MdxHeader::eofOffset, 'i'},
    };
    // MDS is the default; DiffFiles only gets this far with one known kind for both files, so one
    // of the three tables always applies.
    const Field* begin = kMds;
    const Field* end = std::end(kMds);
    if (kind == FileKind::Mdm) begin = kMdm, end = std::end(kMdm);
    if (kind == FileKind::Mdx) begin = kMdx, end = std::end(kMdx);
    for (const Field* field = begin; field != end; ++field) {
        const uint8_t* a = x.image + field->offset;
        const uint8_t* b = y.image + field->offset;
        switch (field->type) {
            case 'i':
                Compare(&diff->header, field->name, Integer(ReadInt32(a)), Integer(ReadInt32(b)));
                break;
            case 'r':
                Compare(&diff->header, field->name, Real(ReadFloat(a)), Real(ReadFloat(b)));
                break;
            case 'n':
                Compare(&diff->header, field->name, Name(ReadName(a)), Name(ReadName(b)));
                break;
            // 'b' is the only letter left in the tables, so the default case handles bits.
            default:
                Compare(&diff->header, field->name, Bits(ReadUint32(a)), Bits(ReadUint32(b)));
                break;
        }
    }
}

// ---------------------------------------------------------------------------
// Skeleton and frames (MDS and MDX).

struct Skeleton {
    // Counts and offsets as the header gives them, except that SkeletonOf zeroes a count whose
    // array does not fit.
    int32_t frameCount = 0, boneCount = 0;
    int64_t framesOffset = 0, boneInfosOffset = 0;
};

// The bone count is settled first because the frame stride depends on it: a file whose bone array
// falls outside its image has its frames tested with the stride of zero bones.
Skeleton SkeletonOf(const Side& side, FileKind kind) {
    const uint8_t* p = side.image;
    Skeleton s;
    if (kind == FileKind::Mds) {
        s.frameCount = ReadInt32(p + MdsHeader::frameCount);
        s.boneCount = ReadInt32(p + MdsHeader::boneCount);
        s.framesOffset = ReadInt32(p + MdsHeader::framesOffset);
        s.boneInfosOffset = ReadInt32(p + MdsHeader::boneInfosOffset);
    } else {
        s.frameCount = ReadInt32(p + MdxHeader::frameCount);
        s.boneCount = ReadInt32(p + MdxHeader::boneCount);
        s.framesOffset = ReadInt32(p + MdxHeader::framesOffset);
        s.boneInfosOffset = ReadInt32(p + MdxHeader::boneInfosOffset);
    }
    // A sound file has these inside its image; anything else compares as empty.
    if (s.boneCount < 0 ||
        !ArrayFitsIn(side.size, s.boneInfosOffset, s.boneCount, BoneInfo::size)) {
        s.boneCount = 0;
    }
    if (s.frameCount < 0 ||
        !ArrayFitsIn(side.size, s.framesOffset, s.frameCount, FrameStride(s.boneCount))) {
        s.frameCount = 0;
    }
    return s;
}

// Which bone of one skeleton is which of the other, -1 for none. By name
// when each skeleton's names are unique, so that a bone put in or taken out
// does not make every later bone a rename; bones left over on both sides at
// one index are one bone renamed. Skeletons with a repeated name pair by
// index.
struct BoneMatch {
    // afterOf[i] is the after index of before bone i, and beforeOf[j] the reverse. Each pairing
    // goes through the lambda in MatchBones, which sets both, so the two vectors stay inverse.
    std::vector<int32_t> afterOf, beforeOf;
};

// Stops at the first repeated name; an empty list counts as unique.
bool NamesUnique(const std::vector<NameBytes>& names) {
    std::map<NameBytes, int> seen;
    for (const NameBytes& name : names) {
        if (++seen[name] > 1) return false;
    }
    return true;
}

BoneMatch MatchBones(const std::vector<NameBytes>& a, const std::vector<NameBytes>& b) {
    BoneMatch match;
    match.afterOf.assign(a.size(), -1);
    match.beforeOf.assign(b.size(), -1);
    auto pair = [&](size_t i, size_t j) {
        match.afterOf[i] = static_cast<int32_t>(j);
        match.beforeOf[j] = static_cast<int32_t>(i);
    };
    // Example: before [hip, spine, head] and after [hip, chest, spine, head] pair hip 0 to 0,
    // spine 1 to 2 and head 2 to 3; chest has no pair, so it is reported as added rather than
    // every later bone being a rename.
    if (NamesUnique(a) && NamesUnique(b)) {
        std::map<NameBytes, size_t> inB;
        for (size_t j = 0; j < b.size(); ++j) inB[b[j]] = j;
        for (size_t i = 0; i < a.size(); ++i) {
            auto found = inB.find(a[i]);
            if (found != inB.end()) pair(i, found->second);
        }
    }
    // This index pass pairs only when both sides of an index are still free. Example: before [a,
    // b] and after [a, c] leave b and c free at index 1, so they pair as a rename. When names
    // repeat it pairs every index both skeletons share.
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (match.afterOf[i] < 0 && match.beforeOf[i] < 0) pair(i, i);
    }
    return match;
}

// SkeletonOf kept boneCount only if ArrayFitsIn accepted the whole bone array, so each name read
// here lies in that array.
std::vector<NameBytes> BoneNames(const Side& side, const Skeleton& skeleton) {
    std::vector<NameBytes> names;
    for (int32_t i = 0; i < skeleton.boneCount; ++i) {
        names.push_back(
            ReadName(side.image + skeleton.boneInfosOffset + int64_t{BoneInfo::size} * i));
    }
    return names;
}

// A removed bone is listed by its before index and an added bone by its after index. A matched
// bone is listed only when one of its fields differs.
void DiffSkeleton(const Side& x, const Side& y, FileKind kind, DiffReport* diff) {
    Skeleton a = SkeletonOf(x, kind), b = SkeletonOf(y, kind);
    std::vector<NameBytes> beforeNames = BoneNames(x, a), afterNames = BoneNames(y, b);
    BoneMatch match = MatchBones(beforeNames, afterNames);
    RecordTally lengths = NewTally("boneLengths", kLengthShape);
    TallyCounts(&lengths, a.boneCount, b.boneCount);
    for (int32_t i = 0; i < a.boneCount; ++i) {
        BoneDiff bone;
        bone.index = i;
        bone.beforeName = beforeNames[static_cast<size_t>(i)];
        int32_t j = match.afterOf[static_cast<size_t>(i)];
        if (j < 0) {
            bone.presence = Presence::Removed;
            diff->bones.push_back(bone);
            continue;
        }
        bone.afterName = afterNames[static_cast<size_t>(j)];
        const uint8_t* before = x.image + a.boneInfosOffset + int64_t{BoneInfo::size} * i;
        const uint8_t* after = y.image + b.boneInfosOffset + int64_t{BoneInfo::size} * j;
        // The index is compared as a field, so a bone shifted by an insertion is listed with its
        // old and new index even when nothing else changed.
        Compare(&bone.fields, "index", Integer(i), Integer(j));
        Compare(&bone.fields, "name", Name(bone.beforeName), Name(bone.afterName));
        // A parent is the same when it is the same bone, wherever it moved.
        int32_t parent = ReadInt32(before + BoneInfo::parent);
        int32_t afterParent = ReadInt32(after + BoneInfo::parent);
        // A parent that has no counterpart (removed) is never the same.
        bool sameParent =
            parent >= 0 && parent < a.boneCount
                ? afterParent >= 0 && match.afterOf[static_cast<size_t>(parent)] == afterParent
                : parent == afterParent;
        if (!sameParent) {
            // Pushed directly instead of through Compare, because sameness here is decided by the
            // bone match, not by equal values.
            bone.fields.push_back({"parent", Integer(parent), Integer(afterParent)});
        }
        Compare(&bone.fields, "boneParam", Bits(ReadUint32(before + BoneInfo::boneParam)),
                Bits(ReadUint32(after + BoneInfo::boneParam)));
        Compare(&bone.fields, "length", Real(ReadFloat(before + BoneInfo::boneLength)),
                Real(ReadFloat(after + BoneInfo::boneLength)));
        Compare(&bone.fields, "flags", Integer(ReadInt32(before + BoneInfo::flags)),
                Integer(ReadInt32(after + BoneInfo::flags)));
        // Every matched bone's length also goes through the boneLengths tally, which tells whether
        // all lengths changed by one factor.
        TallyRecord(&lengths, before + BoneInfo::boneLength, after + BoneInfo::boneLength);
        if (!bone.fields.empty()) diff->bones.push_back(bone);
    }
    for (int32_t j = 0; j < b.boneCount; ++j) {
        if (match.beforeOf[static_cast<size_t>(j)] >= 0) continue;
        BoneDiff bone;
        bone.index = j;
        bone.presence = Presence::Added;
        bone.afterName = afterNames[static_cast<size_t>(j)];
        diff->bones.push_back(bone);
    }
    diff->boneLengths = TallyResult(lengths);

    Compare(&diff->frames, "frameCount", Integer(a.frameCount), Integer(b.frameCount));
    Compare(&diff->frames, "stride", Integer(FrameStride(a.boneCount)),
            Integer(FrameStride(b.boneCount)));
    RecordTally headers = NewTally("frameHeaders", kFrameHeaderShape);
    RecordTally records = NewTally("boneRecords", kBoneRecordShape);
    TallyCounts(&headers, a.frameCount, b.frameCount);
    // Taken as int64 so that frames times bones cannot overflow int32.
    TallyCounts(&records, int64_t{a.frameCount} * a.boneCount, int64_t{b.frameCount} * b.boneCount);
    // A bone's records pair as the bones do.
    for (int32_t f = 0; f < std::min(a.frameCount, b.frameCount); ++f) {
        // at and bt point past the frame header to the first bone record; the header run starts
        // FrameHeader::size before them.
        int64_t at = a.framesOffset + f * FrameStride(a.boneCount) + FrameHeader::size;
        int64_t bt = b.framesOffset + f * FrameStride(b.boneCount) + FrameHeader::size;
        CompareRun(x, at - FrameHeader::size, y, bt - FrameHeader::size, 1, 0, FrameHeader::size,
                   &headers);
        for (int32_t i = 0; i < a.boneCount; ++i) {
            int32_t j = match.afterOf[static_cast<size_t>(i)];
            // A removed bone has no records to compare with, but its records were still counted in
            // beforeCount above.
            if (j < 0) continue;
            CompareRun(x, at + int64_t{CompressedBone::size} * i, y,
                       bt + int64_t{CompressedBone::size} * j, 1, 0, CompressedBone::size,
                       &records);
        }
    }
    // A tally is reported only if a record differed or the counts differ.
    for (const RecordTally* tally : {&headers, &records}) {
        RecordsChange change = TallyResult(*tally);
        if (change.differing > 0 || change.beforeCount != change.afterCount) {
            diff->frameRecords.push_back(change);
        }
    }
}

// ---------------------------------------------------------------------------
// Surfaces (MDS and MDM).

struct SurfaceSpans {
    // Offsets are from the start of the image. The counts bound the arrays that are compared.
    int64_t head = 0;
    std::vector<int64_t> vertices;  // each vertex's first byte
    std::vector<int32_t> weightCounts;
    int64_t triangles = 0, collapseMap = 0, boneReferences = 0;
    int32_t triangleCount = 0, boneReferenceCount = 0;
    int64_t collapseMapSize = 0;
};

// MDS surfaces are packed: each starts where the last one's layout ended. The first surface
// WalkMdsSurface refuses ends the list, so it and any later ones are missing from this side.
std::vector<SurfaceSpans> MdsSurfaces(const Side& side) {
    std::vector<SurfaceSpans> surfaces;
    const uint8_t* image = side.image;
    int32_t count = ReadInt32(image + MdsHeader::surfaceCount);
    int64_t at = ReadInt32(image + MdsHeader::surfacesOffset);
    Finding fault;
    for (int32_t s = 0; s < count; ++s) {
        SurfaceSpans spans;
        spans.head = at;
        MdsSurfaceLayout layout;
        bool walked = WalkMdsSurface(
            image, side.size, at, s, &layout, &fault,
            [&](int32_t, int64_t vertexAt) {
                // Records each vertex's first byte and its weight count. The two other callbacks
                // accept everything, so only the vertices are gathered while walking.
                spans.vertices.push_back(vertexAt);
                spans.weightCounts.push_back(ReadInt32(image + vertexAt + MdsVertex::weightCount));
                return true;
            },
            [](int32_t, int32_t, int64_t) { return true; }, [](int32_t, int64_t) { return true; });
        if (!walked) break;
        spans.triangleCount = layout.triangleCount;
        // The sections follow one another from sectionsAt: triangles, then the collapse map, then
        // the bone references.
        spans.triangles = layout.sectionsAt;
        spans.collapseMap = spans.triangles + int64_t{kTriangleSize} * layout.triangleCount;
        spans.collapseMapSize = layout.collapseMapSize;
        spans.boneReferenceCount = layout.boneReferenceCount;
        spans.boneReferences = spans.collapseMap + layout.collapseMapSize;
        surfaces.push_back(std::move(spans));
        at = layout.end;
    }
    return surfaces;
}

// MDM surfaces follow their chain through WalkMdmSurfaces, and every offset inside a surface is
// relative to its head.
std::vector<SurfaceSpans> MdmSurfaces(const Side& side) {
    std::vector<SurfaceSpans> surfaces;
    const uint8_t* image = side.image;
    Finding fault;
    int64_t consumed = 0;
    WalkMdmSurfaces(
        image, side.size, MdmWalk{false, false}, &fault, &consumed,
        [&](int32_t, int64_t at) {
            const uint8_t* head = image + at;
            SurfaceSpans spans;
            spans.head = at;
            int32_t vertexCount = ReadInt32(head + SurfaceHead::vertexCount);
            int64_t vertex = at + ReadInt32(head + SurfaceHead::verticesOffset);
            // Each vertex is followed by its weights, so the next one starts MdmVertex::size plus
            // weights times VertexWeight::size later. The first vertex or weight array that does
            // not fit ends the list.
            for (int32_t v = 0; v < vertexCount; ++v) {
                if (!FitsIn(side.size, vertex, MdmVertex::size)) break;
                int32_t weights = ReadInt32(image + vertex + MdmVertex::weightCount);
                if (!ArrayFitsIn(side.size, vertex + MdmVertex::size, weights,
                                 VertexWeight::size)) {
                    break;
                }
                spans.vertices.push_back(vertex);
                spans.weightCounts.push_back(weights);
                vertex += MdmVertex::size + int64_t{VertexWeight::size} * weights;
            }
            spans.triangles = at + ReadInt32(head + SurfaceHead::trianglesOffset);
            // A negative count becomes 0, and an array that does not fit whole is dropped entirely
            // rather than cut short.
            spans.triangleCount = std::max(0, ReadInt32(head + SurfaceHead::triangleCount));
            if (!ArrayFitsIn(side.size, spans.triangles, spans.triangleCount, kTriangleSize)) {
                spans.triangleCount = 0;
            }
            spans.boneReferences = at + ReadInt32(head + SurfaceHead::boneReferencesOffset);
            spans.boneReferenceCount =
                std::max(0, ReadInt32(head + SurfaceHead::boneReferenceCount));
            if (!ArrayFitsIn(side.size, spans.boneReferences, spans.boneReferenceCount, 4)) {
                spans.boneReferenceCount = 0;
            }
            // The collapse map is opaque and no check places it: only the
            // part of it inside the image is compared.
            spans.collapseMap = std::clamp<int64_t>(
                at + ReadInt32(head + SurfaceHead::collapseMapOffset), 0, side.size);
            // Example: a map offset past the image is clamped to side.size, which leaves zero
            // bytes to compare.
            spans.collapseMapSize =
                std::min<int64_t>(CollapseMapSize(head), side.size - spans.collapseMap);
            surfaces.push_back(std::move(spans));
            return true;
        },
        [](int32_t, int32_t, int32_t, int64_t) {});
    return surfaces;
}

// The SurfaceHead offsets serve for both MDS and MDM heads. The names come first, then the twelve
// integer fields in table order.
void DiffSurfaceHeads(const uint8_t* a, const uint8_t* b, SurfaceDiff* surface) {
    struct Field {
        const char* name;
        int offset;
    };
    static const Field kIntegers[] = {
        {"ident", SurfaceHead::ident},
        {"shaderIndex", SurfaceHead::shaderIndex},
        {"lodMinimum", SurfaceHead::lodMinimum},
        {"headerOffset", SurfaceHead::headerOffset},
        {"vertexCount", SurfaceHead::vertexCount},
        {"verticesOffset", SurfaceHead::verticesOffset},
        {"triangleCount", SurfaceHead::triangleCount},
        {"trianglesOffset", SurfaceHead::trianglesOffset},
        {"collapseMapOffset", SurfaceHead::collapseMapOffset},
        {"boneReferenceCount", SurfaceHead::boneReferenceCount},
        {"boneReferencesOffset", SurfaceHead::boneReferencesOffset},
        {"nextSurfaceOffset", SurfaceHead::nextSurfaceOffset},
    };
    Compare(&surface->fields, "name", Name(ReadName(a + SurfaceHead::name)),
            Name(ReadName(b + SurfaceHead::name)));
    Compare(&surface->fields, "shader", Name(ReadName(a + SurfaceHead::shader)),
            Name(ReadName(b + SurfaceHead::shader)));
    for (const Field& field : kIntegers) {
        Compare(&surface->fields, field.name, Integer(ReadInt32(a + field.offset)),
                Integer(ReadInt32(b + field.offset)));
    }
}

// Surfaces pair by position, not by name; the longer list's extra surfaces are reported as removed
// or added.
void DiffSurfaces(const Side& x, const Side& y, FileKind kind, DiffReport* diff) {
    std::vector<SurfaceSpans> a = kind == FileKind::Mds ? MdsSurfaces(x) : MdmSurfaces(x);
    std::vector<SurfaceSpans> b = kind == FileKind::Mds ? MdsSurfaces(y) : MdmSurfaces(y);
    const RecordShape& vertexShape = kind == FileKind::Mds ? kMdsVertexShape : kMdmVertexShape;
    // A vertex's weights start right after its fixed part, whose size depends on the kind.
    int vertexHead = kind == FileKind::Mds ? MdsVertex::size : MdmVertex::size;
    for (size_t s = 0; s < std::max(a.size(), b.size()); ++s) {
        SurfaceDiff surface;
        surface.index = static_cast<int32_t>(s);
        if (s < a.size()) surface.beforeName = ReadName(x.image + a[s].head + SurfaceHead::name);
        if (s < b.size()) surface.afterName = ReadName(y.image + b[s].head + SurfaceHead::name);
        if (s >= b.size() || s >= a.size()) {
            surface.presence = s >= b.size() ? Presence::Removed : Presence::Added;
            diff->surfaces.push_back(surface);
            continue;
        }
        const SurfaceSpans& p = a[s];
        const SurfaceSpans& q = b[s];
        DiffSurfaceHeads(x.image + p.head, y.image + q.head, &surface);

        RecordTally vertices = NewTally("vertices", vertexShape);
        RecordTally weights = NewTally("weights", kWeightShape);
        TallyCounts(&vertices, static_cast<int64_t>(p.vertices.size()),
                    static_cast<int64_t>(q.vertices.size()));
        // Weight counts are summed over every vertex of each side, including vertices past the end
        // of the shorter list.
        for (int32_t count : p.weightCounts) TallyCounts(&weights, count, 0);
        for (int32_t count : q.weightCounts) TallyCounts(&weights, 0, count);
        for (size_t v = 0; v < std::min(p.vertices.size(), q.vertices.size()); ++v) {
            CompareRun(x, p.vertices[v], y, q.vertices[v], 1, 0, vertexShape.size, &vertices);
            // Weights are compared only up to the smaller weight count of the two paired vertices.
            CompareRun(x, p.vertices[v] + vertexHead, y, q.vertices[v] + vertexHead,
                       std::min(p.weightCounts[v], q.weightCounts[v]), VertexWeight::size,
                       VertexWeight::size, &weights);
        }
        RecordTally triangles = NewTally("triangles", kTriangleShape);
        TallyCounts(&triangles, p.triangleCount, q.triangleCount);
        CompareRun(x, p.triangles, y, q.triangles, std::min(p.triangleCount, q.triangleCount),
                   kTriangleSize, kTriangleSize, &triangles);
        RecordTally collapseMap = NewTally("collapseMap", kByteShape);
        TallyCounts(&collapseMap, p.collapseMapSize, q.collapseMapSize);
        CompareRun(x, p.collapseMap, y, q.collapseMap,
                   std::min(p.collapseMapSize, q.collapseMapSize), 1, 1, &collapseMap);
        RecordTally references = NewTally("boneReferences", kWordShape);
        TallyCounts(&references, p.boneReferenceCount, q.boneReferenceCount);
        CompareRun(x, p.boneReferences, y, q.boneReferences,
                   std::min(p.boneReferenceCount, q.boneReferenceCount), 4, 4, &references);
        for (const RecordTally* tally :
             {&vertices, &weights, &triangles, &collapseMap, &references}) {
            RecordsChange change = TallyResult(*tally);
            if (change.differing > 0 || change.beforeCount != change.afterCount) {
                surface.records.push_back(change);
            }
        }
        // A surface is listed only when a head field or a record tally changed.
        if (!surface.fields.empty() || !surface.records.empty()) diff->surfaces.push_back(surface);
    }
}

// ---------------------------------------------------------------------------
// Tags (MDM).

std::vector<int64_t> MdmTagHeads(const Side& side) {
    // Collects each tag head's offset in chain order; the tag index used by DiffTags is the
    // position in this list.
    std::vector<int64_t> heads;
    Finding fault;
    int64_t consumed = 0;
    WalkMdmTags(side.image, side.size, false, &fault, &consumed, [&](int32_t, int64_t at) {
        heads.push_back(at);
        return true;
    });
    return heads;
}

// The list offset is relative to the tag head. A count of zero or less, or a list outside the
// image, reads as an empty list.
std::vector<int32_t> BoneListAt(const Side& side, int64_t at) {
    const uint8_t* head = side.image + at;
    int32_t count = ReadInt32(head + MdmTag::boneListCount);
    int64_t list = at + ReadInt32(head + MdmTag::boneListOffset);
    std::vector<int32_t> bones;
    if (count <= 0 || !ArrayFitsIn(side.size, list, count, 4)) return bones;
    for (int32_t j = 0; j < count; ++j) bones.push_back(ReadInt32(side.image + list + 4 * j));
    return bones;
}

// Example: before [hand, hand, head] and after [head, hand] pair before 0 with after 1 and before
// 2 with after 0; the second hand has no partner and is reported as removed.
void DiffTags(const Side& x, const Side& y, DiffReport* diff) {
    std::vector<int64_t> a = MdmTagHeads(x), b = MdmTagHeads(y);
    // The n-th tag of a name in one file pairs with the n-th of that name in
    // the other.
    std::map<NameBytes, std::vector<size_t>> byName;
    for (size_t t = 0; t < b.size(); ++t) byName[ReadName(y.image + b[t])].push_back(t);
    std::map<NameBytes, size_t> used;
    std::vector<bool> paired(b.size(), false);
    for (size_t t = 0; t < a.size(); ++t) {
        TagDiff tag;
        tag.name = ReadName(x.image + a[t]);
        tag.beforeIndex = static_cast<int32_t>(t);
        // For a name that is absent from the after file, byName makes an empty list, so the tag
        // falls to removed; used starts each name at 0.
        const std::vector<size_t>& candidates = byName[tag.name];
        size_t& next = used[tag.name];
        if (next >= candidates.size()) {
            tag.presence = Presence::Removed;
            diff->tags.push_back(tag);
            continue;
        }
        size_t u = candidates[next++];
        paired[u] = true;
        tag.afterIndex = static_cast<int32_t>(u);
        const uint8_t* p = x.image + a[t];
        const uint8_t* q = y.image + b[u];
        Compare(&tag.fields, "index", Integer(tag.beforeIndex), Integer(tag.afterIndex));
        Compare(&tag.fields, "attachBone", Integer(ReadInt32(p + MdmTag::attachBone)),
                Integer(ReadInt32(q + MdmTag::attachBone)));
        // Lists compare element by element, so the same bones in another order count as a change.
        Compare(&tag.fields, "boneList", List(BoneListAt(x, a[t])), List(BoneListAt(y, b[u])));
        Compare(&tag.fields, "attachOffset", Vector(p + MdmTag::attachOffset, 3),
                Vector(q + MdmTag::attachOffset, 3));
        Compare(&tag.fields, "axes", Vector(p + MdmTag::coord1, 9), Vector(q + MdmTag::coord1, 9));
        Compare(&tag.fields, "boneListOffset", Integer(ReadInt32(p + MdmTag::boneListOffset)),
                Integer(ReadInt32(q + MdmTag::boneListOffset)));
        Compare(&tag.fields, "nextTagOffset", Integer(ReadInt32(p + MdmTag::nextTagOffset)),
                Integer(ReadInt32(q + MdmTag::nextTagOffset)));
        if (!tag.fields.empty()) diff->tags.push_back(tag);
    }
    for (size_t u = 0; u < b.size(); ++u) {
        if (paired[u]) continue;
        TagDiff tag;
        tag.name = ReadName(y.image + b[u]);
        tag.presence = Presence::Added;
        tag.afterIndex = static_cast<int32_t>(u);
        diff->tags.push_back(tag);
    }
}

// An empty string means the file can be compared.
std::string Troubled(const FileReport& file) {
    if (file.kind == FileKind::Unknown) {
        return file.path + " is not an MDS, MDM or MDX file.";
    }
    if (file.fault.kind != FaultKind::None) {
        return file.path + " has a fault: " + file.fault.sentence;
    }
    return "";
}

}  // namespace

// Both files are inspected first; the checks of the first troubled file, before before after, set
// trouble and end the diff.
DiffReport DiffFiles(const InputFile& before, const InputFile& after) {
    DiffReport diff;
    std::vector<uint8_t> beforeImage, afterImage;
    diff.before = InspectFile(before, &beforeImage);
    diff.after = InspectFile(after, &afterImage);
    for (const FileReport* file : {&diff.before, &diff.after}) {
        // trouble is overwritten on each pass, so a sound before file leaves it empty for the
        // after file's turn.
        diff.trouble = Troubled(*file);
        if (!diff.trouble.empty()) return diff;
    }
    FileKind kind = diff.before.kind;
    if (diff.after.kind != kind) {
        diff.trouble = diff.before.path + " is " + KindWithArticle(kind) + " file and " +
                       diff.after.path + " " + KindWithArticle(diff.after.kind) +
                       " file: only files of one kind compare.";
        return diff;
    }
    // The images belong to the local vectors, so the Side pointers are used only within this call.
    Side x{&diff.before, beforeImage.data(), diff.before.eofOffset};
    Side y{&diff.after, afterImage.data(), diff.after.eofOffset};
    DiffHeader(x, y, kind, &diff);
    // The skeleton and frames exist in MDS and MDX, surfaces in MDS and MDM, and tags only in MDM.
    if (kind != FileKind::Mdm) DiffSkeleton(x, y, kind, &diff);
    if (kind != FileKind::Mdx) DiffSurfaces(x, y, kind, &diff);
    if (kind == FileKind::Mdm) DiffTags(x, y, &diff);
    return diff;
}

// boneLengths is not consulted: any length it counts as changed also leaves a "length" field on a
// matched bone, which makes bones non-empty.
bool DiffSame(const DiffReport& diff) {
    return diff.trouble.empty() && diff.header.empty() && diff.bones.empty() &&
           diff.surfaces.empty() && diff.tags.empty() && diff.frames.empty() &&
           diff.frameRecords.empty();
}

// 2 when a file could not be compared, 1 when they differ, 0 when they are the same.
int DiffExitStatus(const DiffReport& diff) {
    if (!diff.trouble.empty()) return 2;
    return DiffSame(diff) ? 0 : 1;
}

}  // namespace rigsplit::inspect
