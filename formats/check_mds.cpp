// The MDS checker: every record a conversion reads inside the image, every
// count usable, every bone index naming a bone, every parent chain ending,
// and every bone index the conversion writes inside the MDX skeleton after
// the tag bones have left it.
#include <cstdio>
#include <utility>

#include "convert/convert.h"
#include "formats/bytes.h"
#include "formats/check.h"
#include "formats/formats.h"
#include "formats/walk.h"

namespace rigsplit {

namespace {

// The skeleton as the checks see it, after the header and the bone infos
// have been proven inside the image.
struct Skeleton {
    const uint8_t* boneInfos;
    int32_t boneCount;
    int32_t plainCount;
    int32_t mdxToMds[kMaxBones];
    int32_t mdsToMdx[kMaxBones];
};

const char* NameOf(const Skeleton& skeleton, int32_t bone) {
    return reinterpret_cast<const char*>(skeleton.boneInfos + int64_t{BoneInfo::size} * bone);
}

int32_t ParentOf(const Skeleton& skeleton, int32_t bone) {
    return ReadInt32(skeleton.boneInfos + int64_t{BoneInfo::size} * bone + BoneInfo::parent);
}

bool IsTagBone(const Skeleton& skeleton, int32_t bone) {
    return ReadInt32(skeleton.boneInfos + int64_t{BoneInfo::size} * bone + BoneInfo::flags) != 0;
}

bool CheckSkeleton(const uint8_t* mds, int32_t mdsSize, Skeleton* skeleton, Finding* fault) {
    int32_t frameCount = ReadInt32(mds + MdsHeader::frameCount);
    int32_t boneCount = ReadInt32(mds + MdsHeader::boneCount);
    int32_t framesOffset = ReadInt32(mds + MdsHeader::framesOffset);
    int32_t boneInfosOffset = ReadInt32(mds + MdsHeader::boneInfosOffset);
    if (boneCount < 0) {
        SetFinding(fault, FaultKind::NegativeCount,
                   WholeAt(ModelRecord::Header, MdsHeader::boneCount), boneCount,
                   "The MDS has a negative number of bones (%d).", boneCount);
        return false;
    }
    if (boneCount > kMaxBones) {
        SetFinding(fault, FaultKind::TooMany, WholeAt(ModelRecord::Header, MdsHeader::boneCount),
                   boneCount, "The MDS has %d bones, more than the %d that can be converted.",
                   boneCount, kMaxBones);
        return false;
    }
    if (frameCount < 0) {
        SetFinding(fault, FaultKind::NegativeCount,
                   WholeAt(ModelRecord::Header, MdsHeader::frameCount), frameCount,
                   "The MDS has a negative number of frames (%d).", frameCount);
        return false;
    }
    if (!ArrayFitsIn(mdsSize, boneInfosOffset, boneCount, BoneInfo::size)) {
        SetFinding(fault, FaultKind::OutsideImage, WholeAt(ModelRecord::BoneInfos, boneInfosOffset),
                   boneInfosOffset,
                   "The bone infos (%d bones from offset %d) reach past the end of the MDS (%d "
                   "bytes).",
                   boneCount, boneInfosOffset, mdsSize);
        return false;
    }
    if (!ArrayFitsIn(mdsSize, framesOffset, frameCount, FrameStride(boneCount))) {
        SetFinding(fault, FaultKind::OutsideImage, WholeAt(ModelRecord::Frames, framesOffset),
                   framesOffset,
                   "The frames (%d frames of %d bones from offset %d) reach past the end of the "
                   "MDS (%d bytes).",
                   frameCount, boneCount, framesOffset, mdsSize);
        return false;
    }
    skeleton->boneInfos = mds + boneInfosOffset;
    skeleton->boneCount = boneCount;
    int32_t plain = 0;
    for (int32_t i = 0; i < boneCount; ++i) {
        int32_t parent = ParentOf(*skeleton, i);
        if (parent < -1 || parent >= boneCount) {
            SetFinding(
                fault, FaultKind::BadParent,
                RecordAt(ModelRecord::Bone, i, boneInfosOffset + int64_t{BoneInfo::size} * i),
                parent, "Bone #%d (%.64s) names parent %d, but the MDS has %d bones.", i,
                NameOf(*skeleton, i), parent, boneCount);
            return false;
        }
        if (!IsTagBone(*skeleton, i)) ++plain;
    }
    if (plain > kMaxPlainBones) {
        SetFinding(fault, FaultKind::TooMany, WholeAt(ModelRecord::BoneInfos, boneInfosOffset),
                   plain, "The MDS has %d plain bones, more than the %d that can be converted.",
                   plain, kMaxPlainBones);
        return false;
    }
    skeleton->plainCount =
        MapBones(skeleton->boneInfos, boneCount, skeleton->mdxToMds, skeleton->mdsToMdx);
    return true;
}

// A bone index that the conversion writes, renumbered from MDS bone `bone`.
// A plain bone keeps its place; a tag bone moves to the plain bone after it,
// which must exist. what names the record that holds the index, as the start
// of a sentence ("Surface #2, vertex 17, weight 1 names"). A move is counted
// in moved, the first one kept with its sentence.
bool RenumberReference(const Skeleton& skeleton, int32_t bone, const Location& at, const char* what,
                       FaultKind movedKind, Notice* moved, Finding* fault) {
    if (!IsTagBone(skeleton, bone)) return true;
    int32_t mdxBone = skeleton.mdsToMdx[bone];
    if (mdxBone >= skeleton.plainCount) {
        SetFinding(fault, FaultKind::OutsideMdxSkeleton, at, mdxBone,
                   "%s tag bone #%d (%.64s), which the renumbering moves to MDX bone %d, but the "
                   "MDX has %d bones.",
                   what, bone, NameOf(skeleton, bone), mdxBone, skeleton.plainCount);
        return false;
    }
    if (moved->count++ == 0) {
        SetFinding(&moved->first, movedKind, at, mdxBone,
                   "%s tag bone #%d (%.64s), which the renumbering moves to MDX bone %d (%.64s).",
                   what, bone, NameOf(skeleton, bone), mdxBone,
                   NameOf(skeleton, skeleton.mdxToMds[mdxBone]));
    }
    return true;
}

// The MDX parents: every plain bone's parent renumbered, inside the MDX
// skeleton, and every chain of them reaching a root.
bool CheckMdxParents(const uint8_t* mds, const Skeleton& skeleton, Notice* moved, Finding* fault) {
    int64_t boneInfosOffset = ReadInt32(mds + MdsHeader::boneInfosOffset);
    int32_t parents[kMaxBones];
    for (int32_t j = 0; j < skeleton.plainCount; ++j) {
        int32_t bone = skeleton.mdxToMds[j];
        int32_t parent = ParentOf(skeleton, bone);
        parents[j] = parent == -1 ? -1 : skeleton.mdsToMdx[parent];
        if (parent == -1) continue;
        char what[128];
        std::snprintf(what, sizeof what, "Bone #%d (%.64s) hangs on", bone, NameOf(skeleton, bone));
        const Location at =
            RecordAt(ModelRecord::Bone, bone, boneInfosOffset + int64_t{BoneInfo::size} * bone);
        if (!RenumberReference(skeleton, parent, at, what, FaultKind::MovedInMdx, moved, fault))
            return false;
    }
    for (int32_t j = 0; j < skeleton.plainCount; ++j) {
        // Without a cycle a chain visits each bone at most once.
        int32_t q = j;
        for (int32_t steps = 0; q != -1 && steps <= skeleton.plainCount; ++steps) q = parents[q];
        if (q == -1) continue;
        // q lies on the cycle: name a bone of it that hangs on a tag bone,
        // the link the renumbering made, or else the cycle the MDS holds.
        int32_t start = q;
        do {
            int32_t bone = skeleton.mdxToMds[q];
            int32_t parent = ParentOf(skeleton, bone);
            if (IsTagBone(skeleton, parent)) {
                SetFinding(fault, FaultKind::ParentCycle,
                           RecordAt(ModelRecord::Bone, bone,
                                    boneInfosOffset + int64_t{BoneInfo::size} * bone),
                           parents[q],
                           "Bone #%d (%.64s) hangs on tag bone #%d (%.64s), which the "
                           "renumbering moves to MDX bone %d, so that the bone would be its "
                           "own ancestor in the MDX.",
                           bone, NameOf(skeleton, bone), parent, NameOf(skeleton, parent),
                           parents[q]);
                return false;
            }
            q = parents[q];
        } while (q != start);
        int32_t bone = skeleton.mdxToMds[start];
        SetFinding(
            fault, FaultKind::ParentCycle,
            RecordAt(ModelRecord::Bone, bone, boneInfosOffset + int64_t{BoneInfo::size} * bone),
            ParentOf(skeleton, bone), "The parent chain of bone #%d (%.64s) runs in a cycle.", bone,
            NameOf(skeleton, bone));
        return false;
    }
    return true;
}

// The surfaces by their packed layout, as the MDM build reads them. Adds the
// size of their MDM form to mdmSize.
bool CheckSurfaces(const uint8_t* mds, int32_t mdsSize, const Skeleton& skeleton,
                   Findings* findings, int64_t* mdmSize) {
    Finding* fault = &findings->fault;
    int32_t surfaceCount = ReadInt32(mds + MdsHeader::surfaceCount);
    if (surfaceCount < 0) {
        SetFinding(fault, FaultKind::NegativeCount,
                   WholeAt(ModelRecord::Header, MdsHeader::surfaceCount), surfaceCount,
                   "The MDS has a negative number of surfaces (%d).", surfaceCount);
        return false;
    }
    auto boneIndex = [&](int32_t bone, const Location& at, const char* what) {
        if (bone < 0 || bone >= skeleton.boneCount) {
            SetFinding(fault, FaultKind::BadBoneIndex, at, bone,
                       "%s bone %d, but the MDS has %d bones.", what, bone, skeleton.boneCount);
            return false;
        }
        return RenumberReference(skeleton, bone, at, what, FaultKind::MovedInMdm,
                                 &findings->movedInMdm, fault);
    };
    int64_t at = ReadInt32(mds + MdsHeader::surfacesOffset);
    for (int32_t k = 0; k < surfaceCount; ++k) {
        MdsSurfaceLayout layout;
        bool walked = WalkMdsSurface(
            mds, mdsSize, at, k, &layout, fault, [](int32_t, int64_t) { return true; },
            [&](int32_t v, int32_t w, int64_t weightAt) {
                char what[96];
                std::snprintf(what, sizeof what, "Surface #%d, vertex %d, weight %d names", k, v,
                              w);
                return boneIndex(ReadInt32(mds + weightAt + VertexWeight::boneIndex),
                                 SubItemAt(ModelRecord::Weight, k, v, w, weightAt), what);
            },
            [&](int32_t r, int64_t referenceAt) {
                char what[96];
                std::snprintf(what, sizeof what, "Surface #%d, bone reference %d names", k, r);
                return boneIndex(ReadInt32(mds + referenceAt),
                                 ItemAt(ModelRecord::BoneReference, k, r, referenceAt), what);
            });
        if (!walked) return false;
        int64_t size = MdmSurfaceSize(layout);
        uint32_t stored = ConvertedSurfaceOffsets(mds + at).nextSurface;
        if (stored != static_cast<uint64_t>(size)) {
            Finding notice;
            SetFinding(&notice, FaultKind::SurfaceSizeMismatch,
                       RecordAt(ModelRecord::Surface, k, at), static_cast<int32_t>(stored),
                       "Surface #%d: its stored offsets make it %d bytes long in the MDM, but "
                       "its counts make it %lld.",
                       k, static_cast<int32_t>(stored), static_cast<long long>(size));
            if (findings->surfaceSizes.count++ == 0) findings->surfaceSizes.first = notice;
            findings->surfaceSizeEach.push_back(std::move(notice));
        }
        *mdmSize += size;
        at = layout.end;
    }
    return true;
}

// Tag bones hang on their parent and list its chain of ancestors: each needs
// a parent, each chain must reach a root, and every bone it names must stay
// inside the MDX skeleton. Adds the tags' total size to mdmSize.
bool CheckTagChains(const uint8_t* mds, const Skeleton& skeleton, Findings* findings,
                    int64_t* mdmSize) {
    Finding* fault = &findings->fault;
    int64_t boneInfosOffset = ReadInt32(mds + MdsHeader::boneInfosOffset);
    for (int32_t i = 0; i < skeleton.boneCount; ++i) {
        if (!IsTagBone(skeleton, i)) continue;
        int64_t boneAt = boneInfosOffset + int64_t{BoneInfo::size} * i;
        int32_t parent = ParentOf(skeleton, i);
        if (parent == -1) {
            SetFinding(fault, FaultKind::NoParent, RecordAt(ModelRecord::TagBone, i, boneAt),
                       parent, "Tag bone #%d (%.64s) has no parent bone to hang on.", i,
                       NameOf(skeleton, i));
            return false;
        }
        int32_t chain[kMaxBones];
        int32_t length = 0;
        for (int32_t q = parent; q != -1; q = ParentOf(skeleton, q)) {
            // Without a cycle a chain visits each bone at most once.
            if (length == skeleton.boneCount) {
                SetFinding(fault, FaultKind::ParentCycle, RecordAt(ModelRecord::TagBone, i, boneAt),
                           q,
                           "The parent chain of tag bone #%d (%.64s) runs in a cycle through "
                           "bone #%d.",
                           i, NameOf(skeleton, i), q);
                return false;
            }
            chain[length++] = q;
        }
        char what[128];
        std::snprintf(what, sizeof what, "Tag bone #%d (%.64s) hangs on", i, NameOf(skeleton, i));
        if (!RenumberReference(skeleton, parent, RecordAt(ModelRecord::TagBone, i, boneAt), what,
                               FaultKind::MovedInMdm, &findings->movedInMdm, fault)) {
            return false;
        }
        // The tag lists the chain root first.
        for (int32_t j = 0; j < length; ++j) {
            std::snprintf(what, sizeof what, "Bone list entry %d of tag bone #%d (%.64s) names", j,
                          i, NameOf(skeleton, i));
            if (!RenumberReference(skeleton, chain[length - 1 - j],
                                   ItemAt(ModelRecord::BoneList, i, j, boneAt), what,
                                   FaultKind::MovedInMdm, &findings->movedInMdm, fault)) {
                return false;
            }
        }
        *mdmSize += MdmTag::size + 4 * int64_t{length};
    }
    return true;
}

}  // namespace

bool CheckMds(const uint8_t* image, int32_t size, MdsUse use, Findings* findings) {
    *findings = Findings{};
    Finding* fault = &findings->fault;
    if (!HoldsHeader(size, MdsHeader::size, "MDS", fault)) return false;
    Skeleton skeleton;
    if (!CheckSkeleton(image, size, &skeleton, fault)) return false;
    if (use != MdsUse::ForMdm) {
        if (!CheckMdxParents(image, skeleton, &findings->movedInMdx, fault)) return false;
        int32_t frameCount = ReadInt32(image + MdsHeader::frameCount);
        int64_t mdxSize = MdxHeader::size + FrameStride(skeleton.plainCount) * frameCount +
                          int64_t{BoneInfo::size} * skeleton.plainCount;
        if (mdxSize > kMdxCapacity) {
            SetFinding(fault, FaultKind::TooLarge, Whole(ModelRecord::Output), mdxSize,
                       "The MDX would be %lld bytes, more than the %d it may hold.",
                       static_cast<long long>(mdxSize), kMdxCapacity);
            return false;
        }
    }
    if (use != MdsUse::ForMdx) {
        int64_t mdmSize = MdmHeader::size;
        if (!CheckSurfaces(image, size, skeleton, findings, &mdmSize)) return false;
        if (!CheckTagChains(image, skeleton, findings, &mdmSize)) return false;
        if (mdmSize > kMdmCapacity) {
            SetFinding(fault, FaultKind::TooLarge, Whole(ModelRecord::Output), mdmSize,
                       "The MDM would be %lld bytes, more than the %d it may hold.",
                       static_cast<long long>(mdmSize), kMdmCapacity);
            return false;
        }
    }
    return true;
}

}  // namespace rigsplit
