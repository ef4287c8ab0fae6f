// The MDS checker: every record a conversion reads inside the image, every
// count usable, every bone index naming a bone, every parent chain ending,
// and every bone index the conversion writes inside the MDX skeleton after
// the tag bones have left it.
#include <cstdio>
#include <utility>
#include <vector>

#include "formats/bytes.h"
#include "formats/check.h"
#include "formats/formats.h"
#include "formats/names.h"
#include "formats/skeleton.h"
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

// A bone's name as a sentence shows it.
PrintableName NameOf(const Skeleton& skeleton, int32_t bone) {
    return Printable(skeleton.boneInfos + int64_t{BoneInfo::size} * bone);
}

int32_t ParentOf(const Skeleton& skeleton, int32_t bone) {
    return rigsplit::ParentOf(skeleton.boneInfos, bone);
}

bool IsTagBone(const Skeleton& skeleton, int32_t bone) {
    return rigsplit::IsTagBone(skeleton.boneInfos, bone);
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
    // An empty array reads nothing, wherever its offset points.
    if (boneCount > 0 && !ArrayFitsIn(mdsSize, boneInfosOffset, boneCount, BoneInfo::size)) {
        SetFinding(fault, FaultKind::OutsideImage, WholeAt(ModelRecord::BoneInfos, boneInfosOffset),
                   boneInfosOffset,
                   "The bone infos (%d bones from offset %d) reach past the end of the MDS (%d "
                   "bytes).",
                   boneCount, boneInfosOffset, mdsSize);
        return false;
    }
    if (frameCount > 0 && !ArrayFitsIn(mdsSize, framesOffset, frameCount, FrameStride(boneCount))) {
        SetFinding(fault, FaultKind::OutsideImage, WholeAt(ModelRecord::Frames, framesOffset),
                   framesOffset,
                   "The frames (%d frames of %d bones from offset %d) reach past the end of the "
                   "MDS (%d bytes).",
                   frameCount, boneCount, framesOffset, mdsSize);
        return false;
    }
    skeleton->boneInfos = ArrayAt(mds, boneInfosOffset, boneCount);
    skeleton->boneCount = boneCount;
    int32_t plain = 0;
    for (int32_t i = 0; i < boneCount; ++i) {
        int32_t parent = ParentOf(*skeleton, i);
        if (parent < -1 || parent >= boneCount) {
            SetFinding(
                fault, FaultKind::BadParent,
                RecordAt(ModelRecord::Bone, i, boneInfosOffset + int64_t{BoneInfo::size} * i),
                parent, "Bone #%d (%s) names parent %d, but the MDS has %d bones.", i,
                NameOf(*skeleton, i).text, parent, boneCount);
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

// A bone index that the conversion writes is stored in a record, its
// Location. Its sentence is made only when a finding names it, never for
// every index a walk passes.

// The start of a sentence about the index at `at` ("Surface #2, vertex 17,
// weight 1 names").
void DescribeReference(const Skeleton& skeleton, const Location& at, char* what, size_t size) {
    switch (at.record) {
        case ModelRecord::Weight:
            std::snprintf(what, size, "Surface #%d, vertex %d, weight %d names", at.index, at.item,
                          at.subItem);
            break;
        case ModelRecord::BoneReference:
            std::snprintf(what, size, "Surface #%d, bone reference %d names", at.index, at.item);
            break;
        case ModelRecord::Bone:
            std::snprintf(what, size, "Bone #%d (%s) hangs on", at.index,
                          NameOf(skeleton, at.index).text);
            break;
        case ModelRecord::TagBone:
            std::snprintf(what, size, "Tag bone #%d (%s) hangs on", at.index,
                          NameOf(skeleton, at.index).text);
            break;
        default:  // ModelRecord::BoneList
            std::snprintf(what, size, "Bone list entry %d of tag bone #%d (%s) names", at.item,
                          at.index, NameOf(skeleton, at.index).text);
            break;
    }
}

// The description's longest form: the words and numbers, and one name.
constexpr size_t kReferenceTextSize = 96 + kEscapedNameSize;

// A bone index that the conversion writes, renumbered from MDS bone `bone`.
// A plain bone keeps its place; a tag bone moves to the plain bone after it,
// which must exist. A move is counted in moved, the first one kept with its
// sentence. The plain bone, by far the most common, is tested inline; a tag
// bone takes the call.
bool RenumberTagBoneReference(const Skeleton& skeleton, int32_t bone, const Location& at,
                              FaultKind movedKind, Notice* moved, Finding* fault);

inline bool RenumberReference(const Skeleton& skeleton, int32_t bone, const Location& at,
                              FaultKind movedKind, Notice* moved, Finding* fault) {
    return !IsTagBone(skeleton, bone) ||
           RenumberTagBoneReference(skeleton, bone, at, movedKind, moved, fault);
}

bool RenumberTagBoneReference(const Skeleton& skeleton, int32_t bone, const Location& at,
                              FaultKind movedKind, Notice* moved, Finding* fault) {
    int32_t mdxBone = skeleton.mdsToMdx[bone];
    if (mdxBone >= skeleton.plainCount) {
        char what[kReferenceTextSize];
        DescribeReference(skeleton, at, what, sizeof what);
        SetFinding(fault, FaultKind::OutsideMdxSkeleton, at, mdxBone,
                   "%s tag bone #%d (%s), which the renumbering moves to MDX bone %d, but the "
                   "MDX has %d bones.",
                   what, bone, NameOf(skeleton, bone).text, mdxBone, skeleton.plainCount);
        return false;
    }
    if (moved->count++ == 0) {
        char what[kReferenceTextSize];
        DescribeReference(skeleton, at, what, sizeof what);
        SetFinding(&moved->first, movedKind, at, mdxBone,
                   "%s tag bone #%d (%s), which the renumbering moves to MDX bone %d (%s).", what,
                   bone, NameOf(skeleton, bone).text, mdxBone,
                   NameOf(skeleton, skeleton.mdxToMds[mdxBone]).text);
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
        const Location at =
            RecordAt(ModelRecord::Bone, bone, boneInfosOffset + int64_t{BoneInfo::size} * bone);
        if (!RenumberReference(skeleton, parent, at, FaultKind::MovedInMdx, moved, fault)) {
            return false;
        }
    }
    uint8_t marks[kMaxBones] = {};
    auto parentOf = [&](int32_t q) { return parents[q]; };
    for (int32_t j = 0; j < skeleton.plainCount; ++j) {
        if (FollowParentChain(j, parentOf, marks) == -1) continue;
        // The chain runs in a cycle. Name the bone it reaches after as many
        // steps as there are bones, on the cycle, or rather a bone of the
        // cycle from there on that hangs on a tag bone: the link the
        // renumbering made, or else the cycle the MDS holds.
        int32_t q = j;
        for (int32_t steps = 0; steps <= skeleton.plainCount; ++steps) q = parents[q];
        int32_t start = q;
        do {
            int32_t bone = skeleton.mdxToMds[q];
            int32_t parent = ParentOf(skeleton, bone);
            if (IsTagBone(skeleton, parent)) {
                SetFinding(fault, FaultKind::ParentCycle,
                           RecordAt(ModelRecord::Bone, bone,
                                    boneInfosOffset + int64_t{BoneInfo::size} * bone),
                           parents[q],
                           "Bone #%d (%s) hangs on tag bone #%d (%s), which the "
                           "renumbering moves to MDX bone %d, so that the bone would be its "
                           "own ancestor in the MDX.",
                           bone, NameOf(skeleton, bone).text, parent, NameOf(skeleton, parent).text,
                           parents[q]);
                return false;
            }
            q = parents[q];
        } while (q != start);
        int32_t bone = skeleton.mdxToMds[start];
        SetFinding(
            fault, FaultKind::ParentCycle,
            RecordAt(ModelRecord::Bone, bone, boneInfosOffset + int64_t{BoneInfo::size} * bone),
            ParentOf(skeleton, bone), "The parent chain of bone #%d (%s) runs in a cycle.", bone,
            NameOf(skeleton, bone).text);
        return false;
    }
    return true;
}

// The MDM surface built from an MDS surface keeps the spans of the MDS head
// but holds its sections packed: where a stored offset disagrees with the
// packed place of its section, the MDM disagrees with its own layout. The
// end of the surface (the next surface) is looked at first, then each
// section that holds something; an empty one is never looked for. Counts the
// surface in notice, keeping the first with its sentence. A surface whose
// stored size disagrees also goes to sizes (its value the stored size), for
// the MDM build that notes each of them.
void NoteStoredOffsets(const uint8_t* head, const MdsSurfaceLayout& layout, int32_t k, int64_t at,
                       Notice* notice, std::vector<Finding>* sizes) {
    const MdmSurfaceOffsets stored = ConvertedSurfaceOffsets(head);
    const int64_t size = MdmSurfaceSize(layout);
    const int64_t triangles = SurfaceHead::size + int64_t{MdmVertex::size} * layout.vertexCount +
                              int64_t{VertexWeight::size} * layout.weightTotal;
    const int64_t collapseMap = triangles + int64_t{kTriangleSize} * layout.triangleCount;
    const int64_t boneReferences = collapseMap + layout.collapseMapSize;
    const struct {
        const char* what;
        bool held;
        uint32_t stored;
        int64_t packed;
    } sections[] = {
        {"triangles", layout.triangleCount > 0, stored.triangles, triangles},
        {"collapse map", layout.collapseMapSize > 0, stored.collapseMap, collapseMap},
        {"bone references", layout.boneReferenceCount > 0, stored.boneReferences, boneReferences},
    };
    Finding* first = notice->count == 0 ? &notice->first : nullptr;
    if (stored.nextSurface != static_cast<uint64_t>(size)) {
        Finding each;
        each.kind = FaultKind::SurfaceSizeMismatch;
        each.where = RecordAt(ModelRecord::Surface, k, at);
        each.value = static_cast<int32_t>(stored.nextSurface);
        sizes->push_back(std::move(each));
        ++notice->count;
        if (first == nullptr) return;
        SetFinding(first, FaultKind::SurfaceSizeMismatch, RecordAt(ModelRecord::Surface, k, at),
                   static_cast<int32_t>(stored.nextSurface),
                   "Surface #%d: its stored offsets make it %d bytes long in the MDM, but its "
                   "counts make it %lld; the MDM built from it carries those stored offsets, "
                   "which disagree with its layout.",
                   k, static_cast<int32_t>(stored.nextSurface), static_cast<long long>(size));
        return;
    }
    for (const auto& section : sections) {
        if (!section.held || section.stored == static_cast<uint64_t>(section.packed)) continue;
        ++notice->count;
        if (first == nullptr) return;
        SetFinding(first, FaultKind::SurfaceSizeMismatch, RecordAt(ModelRecord::Surface, k, at),
                   static_cast<int32_t>(section.stored),
                   "Surface #%d: its stored offsets put its %s at offset %d of its MDM surface, "
                   "but its counts put them at %lld; the MDM built from it carries those stored "
                   "offsets, which disagree with its layout.",
                   k, section.what, static_cast<int32_t>(section.stored),
                   static_cast<long long>(section.packed));
        return;
    }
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
    auto boneIndex = [&](int32_t bone, const Location& at) {
        if (bone < 0 || bone >= skeleton.boneCount) {
            char what[kReferenceTextSize];
            DescribeReference(skeleton, at, what, sizeof what);
            SetFinding(fault, FaultKind::BadBoneIndex, at, bone,
                       "%s bone %d, but the MDS has %d bones.", what, bone, skeleton.boneCount);
            return false;
        }
        return RenumberReference(skeleton, bone, at, FaultKind::MovedInMdm, &findings->movedInMdm,
                                 fault);
    };
    int64_t at = ReadInt32(mds + MdsHeader::surfacesOffset);
    for (int32_t k = 0; k < surfaceCount; ++k) {
        MdsSurfaceLayout layout;
        bool walked = WalkMdsSurface(
            mds, mdsSize, at, k, &layout, fault, [](int32_t, int64_t) { return true; },
            [&](int32_t v, int32_t w, int64_t weightAt) {
                return boneIndex(ReadInt32(mds + weightAt + VertexWeight::boneIndex),
                                 SubItemAt(ModelRecord::Weight, k, v, w, weightAt));
            },
            [&](int32_t r, int64_t referenceAt) {
                return boneIndex(ReadInt32(mds + referenceAt),
                                 ItemAt(ModelRecord::BoneReference, k, r, referenceAt));
            });
        if (!walked) return false;
        int64_t size = MdmSurfaceSize(layout);
        NoteStoredOffsets(mds + at, layout, k, at, &findings->surfaceSizes,
                          &findings->surfaceSizeEach);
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
                       parent, "Tag bone #%d (%s) has no parent bone to hang on.", i,
                       NameOf(skeleton, i).text);
            return false;
        }
        int32_t chain[kMaxBones];
        int32_t length = AncestorChain(
            parent, skeleton.boneCount, [&](int32_t q) { return ParentOf(skeleton, q); }, chain);
        if (length < 0) {
            // The bone the walk reached when it had taken a step per bone.
            int32_t q = ParentOf(skeleton, chain[skeleton.boneCount - 1]);
            SetFinding(fault, FaultKind::ParentCycle, RecordAt(ModelRecord::TagBone, i, boneAt), q,
                       "The parent chain of tag bone #%d (%s) runs in a cycle through bone #%d.", i,
                       NameOf(skeleton, i).text, q);
            return false;
        }
        if (!RenumberReference(skeleton, parent, RecordAt(ModelRecord::TagBone, i, boneAt),
                               FaultKind::MovedInMdm, &findings->movedInMdm, fault)) {
            return false;
        }
        // The tag lists the chain root first.
        for (int32_t j = 0; j < length; ++j) {
            if (!RenumberReference(skeleton, chain[length - 1 - j],
                                   ItemAt(ModelRecord::BoneList, i, j, boneAt),
                                   FaultKind::MovedInMdm, &findings->movedInMdm, fault)) {
                return false;
            }
        }
        *mdmSize += MdmTagSize(length);
    }
    return true;
}

bool CheckMdsFor(const uint8_t* image, int32_t size, MdsUse use, Findings* findings) {
    *findings = Findings{};
    Finding* fault = &findings->fault;
    if (!HoldsHeader(size, MdsHeader::size, "MDS", fault)) return false;
    Skeleton skeleton;
    if (!CheckSkeleton(image, size, &skeleton, fault)) return false;
    if (use != MdsUse::ForMdm) {
        if (!CheckMdxParents(image, skeleton, &findings->movedInMdx, fault)) return false;
        int32_t frameCount = ReadInt32(image + MdsHeader::frameCount);
        int64_t mdxSize = MdxSize(skeleton.plainCount, frameCount);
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

}  // namespace

bool CheckMds(const uint8_t* image, int32_t size, MdsUse use, Findings* findings) {
    bool sound = CheckMdsFor(image, size, use, findings);
    if (use != MdsUse::Whole) return sound;
    // The skeleton is shown when either conversion could read it; the
    // surfaces when the MDM conversion could.
    Findings part;
    bool forMdm = sound || CheckMdsFor(image, size, MdsUse::ForMdm, &part);
    bool forMdx = sound || CheckMdsFor(image, size, MdsUse::ForMdx, &part);
    Readable& readable = findings->readable;
    readable.skeleton = forMdx || forMdm;
    readable.surfaceHeads = readable.weights = readable.boneReferences = forMdm;
    return sound;
}

}  // namespace rigsplit
