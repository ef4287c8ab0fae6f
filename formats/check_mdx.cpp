// The MDX checker: the frames and the bone infos inside the image, apart
// from each other where a rescale scales both, and the parent links.
#include <vector>

#include "formats/bytes.h"
#include "formats/check.h"
#include "formats/formats.h"
#include "formats/names.h"
#include "formats/skeleton.h"
#include "formats/walk.h"

namespace rigsplit {

namespace {

// Finds bone `bone`'s info at BoneInfo::size bytes per bone from boneInfos and makes its name
// printable; callers pass only bones already proven inside the array.
PrintableName NameOf(const uint8_t* boneInfos, int32_t bone) {
    return Printable(boneInfos + int64_t{BoneInfo::size} * bone);
}

// The bone infos and frames, which the edits write, begin after the header:
// an edit would otherwise change the header's counts and offsets.
bool OutsideHeader(ModelRecord record, const char* what, int32_t offset, Finding* fault) {
    // The frames or bone infos may start at the header's end or later, never before it.
    if (offset >= MdxHeader::size) return true;
    SetFinding(fault, FaultKind::Overlap, WholeAt(record, offset), offset,
               "The %s (from offset %d) begin inside the MDX's %d-byte header.", what, offset,
               MdxHeader::size);
    return false;
}

// A negative count fails. A count of zero passes with its offset unchecked. Otherwise the whole
// array must lie in the image and start past the header.
bool CheckBoneInfos(const uint8_t* image, int32_t size, Finding* fault) {
    int32_t boneCount = ReadInt32(image + MdxHeader::boneCount);
    int32_t boneInfosOffset = ReadInt32(image + MdxHeader::boneInfosOffset);
    if (boneCount < 0) {
        SetFinding(fault, FaultKind::NegativeCount,
                   WholeAt(ModelRecord::Header, MdxHeader::boneCount), boneCount,
                   "The MDX has a negative number of bones (%d).", boneCount);
        return false;
    }
    // An empty array points at nothing, wherever its offset lies.
    if (boneCount == 0) return true;
    if (!ArrayFitsIn(size, boneInfosOffset, boneCount, BoneInfo::size)) {
        SetFinding(fault, FaultKind::OutsideImage, WholeAt(ModelRecord::BoneInfos, boneInfosOffset),
                   boneInfosOffset,
                   "The bone infos (%d bones from offset %d) reach past the end of the MDX (%d "
                   "bytes).",
                   boneCount, boneInfosOffset, size);
        return false;
    }
    return OutsideHeader(ModelRecord::BoneInfos, "bone infos", boneInfosOffset, fault);
}

// The frames inside the image, and apart from the bone infos: a rescale
// scales a value in both only once.
bool CheckFrames(const uint8_t* image, int32_t size, Finding* fault) {
    // Runs only after CheckBoneInfos has passed, so boneCount here is never negative.
    int32_t frameCount = ReadInt32(image + MdxHeader::frameCount);
    int32_t boneCount = ReadInt32(image + MdxHeader::boneCount);
    int32_t framesOffset = ReadInt32(image + MdxHeader::framesOffset);
    int32_t boneInfosOffset = ReadInt32(image + MdxHeader::boneInfosOffset);
    if (frameCount < 0) {
        SetFinding(fault, FaultKind::NegativeCount,
                   WholeAt(ModelRecord::Header, MdxHeader::frameCount), frameCount,
                   "The MDX has a negative number of frames (%d).", frameCount);
        return false;
    }
    // Frames are looked at only when there are any; an empty frame array passes wherever its
    // offset points.
    if (frameCount > 0 && !ArrayFitsIn(size, framesOffset, frameCount, FrameStride(boneCount))) {
        SetFinding(fault, FaultKind::OutsideImage, WholeAt(ModelRecord::Frames, framesOffset),
                   framesOffset,
                   "The frames (%d frames of %d bones from offset %d) reach past the end of the "
                   "MDX (%d bytes).",
                   frameCount, boneCount, framesOffset, size);
        return false;
    }
    if (frameCount > 0 && !OutsideHeader(ModelRecord::Frames, "frames", framesOffset, fault)) {
        return false;
    }
    // The ends are exclusive, so two spans overlap only when each starts before the other ends.
    // For example, frames from 100 to 200 and bone infos from 200 to 300 only touch: 200 < 200 is
    // false, so they pass.
    int64_t framesEnd = framesOffset + FrameStride(boneCount) * frameCount;
    int64_t boneInfosEnd = boneInfosOffset + int64_t{BoneInfo::size} * boneCount;
    if (frameCount > 0 && boneCount > 0 && framesOffset < boneInfosEnd &&
        boneInfosOffset < framesEnd) {
        SetFinding(fault, FaultKind::Overlap, WholeAt(ModelRecord::Frames, framesOffset),
                   framesOffset,
                   "The frames (offset %d to %lld) and the bone infos (offset %d to %lld) "
                   "overlap.",
                   framesOffset, static_cast<long long>(framesEnd), boneInfosOffset,
                   static_cast<long long>(boneInfosEnd));
        return false;
    }
    return true;
}

// Every parent names a bone of the MDX or is -1, and every chain of parents
// reaches a root.
bool CheckParents(const uint8_t* image, Finding* fault) {
    // Reads the bone infos without bounds checks, so it relies on CheckBoneInfos having proven the
    // array inside the image; CheckMdxFor calls it only after that check.
    int32_t boneCount = ReadInt32(image + MdxHeader::boneCount);
    int64_t boneInfosOffset = ReadInt32(image + MdxHeader::boneInfosOffset);
    const uint8_t* boneInfos = image + boneInfosOffset;
    auto parentOf = [&](int32_t bone) { return ParentOf(boneInfos, bone); };
    // Every parent is bounded before any chain is followed, so FollowParentChain only ever reads
    // indices of real bones.
    for (int32_t j = 0; j < boneCount; ++j) {
        int32_t parent = parentOf(j);
        if (parent < -1 || parent >= boneCount) {
            SetFinding(
                fault, FaultKind::BadParent,
                RecordAt(ModelRecord::Bone, j, boneInfosOffset + int64_t{BoneInfo::size} * j),
                parent, "Bone #%d (%s) names parent %d, but the MDX has %d bones.", j,
                NameOf(boneInfos, j).text, parent, boneCount);
            return false;
        }
    }
    // One set of marks is shared by every start, so a bone already seen is not walked again. A
    // result other than -1 is the bone where that chain's cycle was found.
    std::vector<uint8_t> marks(static_cast<size_t>(boneCount), kUnseen);
    for (int32_t j = 0; j < boneCount; ++j) {
        int32_t q = FollowParentChain(j, parentOf, marks.data());
        if (q != -1) {
            SetFinding(
                fault, FaultKind::ParentCycle,
                RecordAt(ModelRecord::Bone, j, boneInfosOffset + int64_t{BoneInfo::size} * j), q,
                "The parent chain of bone #%d (%s) runs in a cycle through bone #%d.", j,
                NameOf(boneInfos, j).text, q);
            return false;
        }
    }
    return true;
}

// Each use adds checks on top of the one before: Header checks the header only, BoneReplace adds
// the bone infos, any further use adds the frames, and Whole adds the parent links. Findings is
// cleared first, so a pass leaves it empty.
bool CheckMdxFor(const uint8_t* image, int32_t size, MdxUse use, Findings* findings) {
    *findings = Findings{};
    Finding* fault = &findings->fault;
    if (!HoldsHeader(size, MdxHeader::size, "MDX", fault)) return false;
    if (use == MdxUse::Header) return true;
    if (!CheckBoneInfos(image, size, fault)) return false;
    if (use == MdxUse::BoneReplace) return true;
    if (!CheckFrames(image, size, fault)) return false;
    return use != MdxUse::Whole || CheckParents(image, fault);
}

}  // namespace

// For Whole, the skeleton counts as readable when the whole check passes or the header and bone
// infos do. That second run writes into `part`, so findings keeps the fault from the Whole check.
bool CheckMdx(const uint8_t* image, int32_t size, MdxUse use, Findings* findings) {
    bool sound = CheckMdxFor(image, size, use, findings);
    if (use != MdxUse::Whole) return sound;
    Findings part;
    findings->readable.skeleton = sound || CheckMdxFor(image, size, MdxUse::BoneReplace, &part);
    return sound;
}

}  // namespace rigsplit
