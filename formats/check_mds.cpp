// The MDS checker: every record a conversion reads inside the image, every
// count usable, every bone index naming a bone, every parent chain ending,
// and every bone index the conversion writes inside the MDX skeleton after
// the tag bones have left it.
#include <cstdio>

#include "convert/convert.h"
#include "formats/bytes.h"
#include "formats/check.h"
#include "formats/formats.h"
#include "formats/names.h"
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
        SetFinding(fault, FaultKind::NegativeCount, ModelRecord::Header, -1, -1, -1,
                   MdsHeader::boneCount, "The MDS has a negative number of bones (%d).", boneCount);
        SetValue(fault, boneCount);
        return false;
    }
    if (boneCount > kMaxBones) {
        SetFinding(fault, FaultKind::TooMany, ModelRecord::Header, -1, -1, -1, MdsHeader::boneCount,
                   "The MDS has %d bones, more than the %d that can be converted.", boneCount,
                   kMaxBones);
        SetValue(fault, boneCount);
        return false;
    }
    if (frameCount < 0) {
        SetFinding(fault, FaultKind::NegativeCount, ModelRecord::Header, -1, -1, -1,
                   MdsHeader::frameCount, "The MDS has a negative number of frames (%d).",
                   frameCount);
        SetValue(fault, frameCount);
        return false;
    }
    // An empty array reads nothing, wherever its offset points.
    if (boneCount > 0 && !ArrayFitsIn(mdsSize, boneInfosOffset, boneCount, BoneInfo::size)) {
        SetFinding(fault, FaultKind::OutsideImage, ModelRecord::BoneInfos, -1, -1, -1,
                   boneInfosOffset,
                   "The bone infos (%d bones from offset %d) reach past the end of the MDS (%d "
                   "bytes).",
                   boneCount, boneInfosOffset, mdsSize);
        return false;
    }
    if (frameCount > 0 && !ArrayFitsIn(mdsSize, framesOffset, frameCount, FrameStride(boneCount))) {
        SetFinding(fault, FaultKind::OutsideImage, ModelRecord::Frames, -1, -1, -1, framesOffset,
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
            SetFinding(fault, FaultKind::BadParent, ModelRecord::Bone, i, -1, -1,
                       boneInfosOffset + int64_t{BoneInfo::size} * i,
                       "Bone #%d (%s) names parent %d, but the MDS has %d bones.", i,
                       NameOf(*skeleton, i).text, parent, boneCount);
            SetValue(fault, parent);
            return false;
        }
        if (!IsTagBone(*skeleton, i)) ++plain;
    }
    if (plain > kMaxPlainBones) {
        SetFinding(fault, FaultKind::TooMany, ModelRecord::BoneInfos, -1, -1, -1, boneInfosOffset,
                   "The MDS has %d plain bones, more than the %d that can be converted.", plain,
                   kMaxPlainBones);
        SetValue(fault, plain);
        return false;
    }
    skeleton->plainCount =
        MapBones(skeleton->boneInfos, boneCount, skeleton->mdxToMds, skeleton->mdsToMdx);
    return true;
}

// Where a bone index that the conversion writes is stored: the record that
// holds it. Its sentence is made only when a finding names it, never for
// every index a walk passes.
struct Reference {
    ModelRecord record;
    int32_t index, item, subItem;
    int64_t offset;
};

// The start of a sentence about the index at `at` ("Surface #2, vertex 17,
// weight 1 names").
void DescribeReference(const Skeleton& skeleton, const Reference& at, char* what, size_t size) {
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
bool RenumberTagBoneReference(const Skeleton& skeleton, int32_t bone, const Reference& at,
                              Notice* moved, Finding* fault);

inline bool RenumberReference(const Skeleton& skeleton, int32_t bone, const Reference& at,
                              Notice* moved, Finding* fault) {
    return !IsTagBone(skeleton, bone) || RenumberTagBoneReference(skeleton, bone, at, moved, fault);
}

bool RenumberTagBoneReference(const Skeleton& skeleton, int32_t bone, const Reference& at,
                              Notice* moved, Finding* fault) {
    int32_t mdxBone = skeleton.mdsToMdx[bone];
    if (mdxBone >= skeleton.plainCount) {
        char what[kReferenceTextSize];
        DescribeReference(skeleton, at, what, sizeof what);
        SetFinding(fault, FaultKind::OutsideMdxSkeleton, at.record, at.index, at.item, at.subItem,
                   at.offset,
                   "%s tag bone #%d (%s), which the renumbering moves to MDX bone %d, but the "
                   "MDX has %d bones.",
                   what, bone, NameOf(skeleton, bone).text, mdxBone, skeleton.plainCount);
        SetValue(fault, mdxBone);
        return false;
    }
    if (moved->count++ == 0) {
        char what[kReferenceTextSize];
        DescribeReference(skeleton, at, what, sizeof what);
        SetFinding(&moved->first, FaultKind::MovedReference, at.record, at.index, at.item,
                   at.subItem, at.offset,
                   "%s tag bone #%d (%s), which the renumbering moves to MDX bone %d (%s).", what,
                   bone, NameOf(skeleton, bone).text, mdxBone,
                   NameOf(skeleton, skeleton.mdxToMds[mdxBone]).text);
        SetValue(&moved->first, mdxBone);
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
        const Reference at = {ModelRecord::Bone, bone, -1, -1,
                              boneInfosOffset + int64_t{BoneInfo::size} * bone};
        if (!RenumberReference(skeleton, parent, at, moved, fault)) return false;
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
                SetFinding(fault, FaultKind::ParentCycle, ModelRecord::Bone, bone, -1, -1,
                           boneInfosOffset + int64_t{BoneInfo::size} * bone,
                           "Bone #%d (%s) hangs on tag bone #%d (%s), which the "
                           "renumbering moves to MDX bone %d, so that the bone would be its "
                           "own ancestor in the MDX.",
                           bone, NameOf(skeleton, bone).text, parent, NameOf(skeleton, parent).text,
                           parents[q]);
                SetValue(fault, parents[q]);
                return false;
            }
            q = parents[q];
        } while (q != start);
        int32_t bone = skeleton.mdxToMds[start];
        SetFinding(fault, FaultKind::ParentCycle, ModelRecord::Bone, bone, -1, -1,
                   boneInfosOffset + int64_t{BoneInfo::size} * bone,
                   "The parent chain of bone #%d (%s) runs in a cycle.", bone,
                   NameOf(skeleton, bone).text);
        SetValue(fault, ParentOf(skeleton, bone));
        return false;
    }
    return true;
}

// The MDM surface built from an MDS surface keeps the spans of the MDS head
// but holds its sections packed: where a stored offset disagrees with the
// packed place of its section, the MDM disagrees with its own layout. The
// end of the surface (the next surface) is looked at first, then each
// section that holds something; an empty one is never looked for. Counts the
// surface in notice, keeping the first with its sentence.
void NoteStoredOffsets(const uint8_t* head, const MdsSurfaceLayout& layout, int32_t k, int64_t at,
                       Notice* notice) {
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
        ++notice->count;
        if (first == nullptr) return;
        SetFinding(first, FaultKind::SurfaceSizeMismatch, ModelRecord::Surface, k, -1, -1, at,
                   "Surface #%d: its stored offsets make it %d bytes long in the MDM, but its "
                   "counts make it %lld; the MDM built from it carries those stored offsets, "
                   "which disagree with its layout.",
                   k, static_cast<int32_t>(stored.nextSurface), static_cast<long long>(size));
        SetValue(first, static_cast<int32_t>(stored.nextSurface));
        return;
    }
    for (const auto& section : sections) {
        if (!section.held || section.stored == static_cast<uint64_t>(section.packed)) continue;
        ++notice->count;
        if (first == nullptr) return;
        SetFinding(first, FaultKind::SurfaceSizeMismatch, ModelRecord::Surface, k, -1, -1, at,
                   "Surface #%d: its stored offsets put its %s at offset %d of its MDM surface, "
                   "but its counts put them at %lld; the MDM built from it carries those stored "
                   "offsets, which disagree with its layout.",
                   k, section.what, static_cast<int32_t>(section.stored),
                   static_cast<long long>(section.packed));
        SetValue(first, static_cast<int32_t>(section.stored));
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
        SetFinding(fault, FaultKind::NegativeCount, ModelRecord::Header, -1, -1, -1,
                   MdsHeader::surfaceCount, "The MDS has a negative number of surfaces (%d).",
                   surfaceCount);
        SetValue(fault, surfaceCount);
        return false;
    }
    auto boneIndex = [&](int32_t bone, const Reference& at) {
        if (bone < 0 || bone >= skeleton.boneCount) {
            char what[kReferenceTextSize];
            DescribeReference(skeleton, at, what, sizeof what);
            SetFinding(fault, FaultKind::BadBoneIndex, at.record, at.index, at.item, at.subItem,
                       at.offset, "%s bone %d, but the MDS has %d bones.", what, bone,
                       skeleton.boneCount);
            SetValue(fault, bone);
            return false;
        }
        return RenumberReference(skeleton, bone, at, &findings->movedInMdm, fault);
    };
    int64_t at = ReadInt32(mds + MdsHeader::surfacesOffset);
    for (int32_t k = 0; k < surfaceCount; ++k) {
        MdsSurfaceLayout layout;
        bool walked = WalkMdsSurface(
            mds, mdsSize, at, k, &layout, fault, [](int32_t, int64_t) { return true; },
            [&](int32_t v, int32_t w, int64_t weightAt) {
                return boneIndex(ReadInt32(mds + weightAt + VertexWeight::boneIndex),
                                 {ModelRecord::Weight, k, v, w, weightAt});
            },
            [&](int32_t r, int64_t referenceAt) {
                return boneIndex(ReadInt32(mds + referenceAt),
                                 {ModelRecord::BoneReference, k, r, -1, referenceAt});
            });
        if (!walked) return false;
        int64_t size = MdmSurfaceSize(layout);
        NoteStoredOffsets(mds + at, layout, k, at, &findings->surfaceSizes);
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
            SetFinding(fault, FaultKind::NoParent, ModelRecord::TagBone, i, -1, -1, boneAt,
                       "Tag bone #%d (%s) has no parent bone to hang on.", i,
                       NameOf(skeleton, i).text);
            SetValue(fault, parent);
            return false;
        }
        int32_t chain[kMaxBones];
        int32_t length = 0;
        for (int32_t q = parent; q != -1; q = ParentOf(skeleton, q)) {
            // Without a cycle a chain visits each bone at most once.
            if (length == skeleton.boneCount) {
                SetFinding(fault, FaultKind::ParentCycle, ModelRecord::TagBone, i, -1, -1, boneAt,
                           "The parent chain of tag bone #%d (%s) runs in a cycle through "
                           "bone #%d.",
                           i, NameOf(skeleton, i).text, q);
                SetValue(fault, q);
                return false;
            }
            chain[length++] = q;
        }
        if (!RenumberReference(skeleton, parent, {ModelRecord::TagBone, i, -1, -1, boneAt},
                               &findings->movedInMdm, fault)) {
            return false;
        }
        // The tag lists the chain root first.
        for (int32_t j = 0; j < length; ++j) {
            if (!RenumberReference(skeleton, chain[length - 1 - j],
                                   {ModelRecord::BoneList, i, j, -1, boneAt}, &findings->movedInMdm,
                                   fault)) {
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
            SetFinding(fault, FaultKind::TooLarge, ModelRecord::Output, -1, -1, -1, -1,
                       "The MDX would be %lld bytes, more than the %d it may hold.",
                       static_cast<long long>(mdxSize), kMdxCapacity);
            SetValue(fault, mdxSize);
            return false;
        }
    }
    if (use != MdsUse::ForMdx) {
        int64_t mdmSize = MdmHeader::size;
        if (!CheckSurfaces(image, size, skeleton, findings, &mdmSize)) return false;
        if (!CheckTagChains(image, skeleton, findings, &mdmSize)) return false;
        if (mdmSize > kMdmCapacity) {
            SetFinding(fault, FaultKind::TooLarge, ModelRecord::Output, -1, -1, -1, -1,
                       "The MDM would be %lld bytes, more than the %d it may hold.",
                       static_cast<long long>(mdmSize), kMdmCapacity);
            SetValue(fault, mdmSize);
            return false;
        }
    }
    return true;
}

}  // namespace rigsplit
