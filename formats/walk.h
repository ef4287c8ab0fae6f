// The walks over surfaces and tags, shared by the checkers and by the
// operations that read or change those records.
//
// Each walk proves that a record lies inside the image before it hands the
// record to its visitor, and stops at the first record that does not: it
// fills the Finding and returns false. A visitor returns false to stop the
// walk after filling the Finding itself. An operation checks its image with
// a walk whose visitors do nothing, then walks it again with visitors that do
// the work; the second walk takes the same path and cannot fail.
#pragma once

#include <cstdint>

#include "formats/bytes.h"
#include "formats/check.h"
#include "formats/formats.h"

namespace rigsplit {

// Refuses an image of size bytes shorter than its headerSize-byte header;
// format names it ("MDS").
bool HoldsHeader(int32_t size, int headerSize, const char* format, Finding* fault);

// The collapse map of a surface, as its head gives it: the bytes from
// collapseMapOffset up to boneReferencesOffset, none when that difference
// is negative.
inline int64_t CollapseMapSize(const uint8_t* head) {
    int64_t size = int64_t{ReadInt32(head + SurfaceHead::boneReferencesOffset)} -
                   ReadInt32(head + SurfaceHead::collapseMapOffset);
    return size < 0 ? 0 : size;
}

// How the vertices of one format lie and how its faults name the image.
struct VertexLayout {
    int size;             // MdsVertex::size or MdmVertex::size; weightCount at the same place
    const char* format;   // "MDS", "MDM"
    const char* outside;  // how a vertex beyond the image is said: "reaches past the end of"
};

constexpr VertexLayout kMdsVertices = {MdsVertex::size, "MDS", "reaches past the end of"};
constexpr VertexLayout kMdmVertices = {MdmVertex::size, "MDM", "lies outside"};

// Walks the vertexCount vertices of surface #s from offset *at, each
// followed by its weights, proving each inside the image of size bytes and
// its weight count not negative. Calls onVertex(v, vertexAt, weightCount) and
// onWeight(v, w, weightAt), either of which returns false to stop. Leaves *at
// after the last weight. The one vertex walk of both formats.
template <typename OnVertex, typename OnWeight>
bool WalkVertices(const uint8_t* image, int32_t size, int32_t s, int32_t vertexCount,
                  const VertexLayout& layout, int64_t* at, Finding* fault, OnVertex&& onVertex,
                  OnWeight&& onWeight) {
    int64_t p = *at;
    for (int32_t v = 0; v < vertexCount; ++v) {
        if (!FitsIn(size, p, layout.size)) {
            SetFinding(fault, FaultKind::OutsideImage, ItemAt(ModelRecord::Vertex, s, v, p), p,
                       "Surface #%d, vertex %d (at offset %lld) %s the %s (%d bytes).", s, v,
                       static_cast<long long>(p), layout.outside, layout.format, size);
            return false;
        }
        int32_t weightCount = ReadInt32(image + p + MdsVertex::weightCount);
        if (weightCount < 0) {
            SetFinding(fault, FaultKind::NegativeCount, ItemAt(ModelRecord::Vertex, s, v, p),
                       weightCount, "Surface #%d, vertex %d has a negative number of weights (%d).",
                       s, v, weightCount);
            return false;
        }
        if (!onVertex(v, p, weightCount)) return false;
        p += layout.size;
        if (!ArrayFitsIn(size, p, weightCount, VertexWeight::size)) {
            SetFinding(fault, FaultKind::OutsideImage, ItemAt(ModelRecord::Vertex, s, v, p),
                       weightCount,
                       "Surface #%d, vertex %d: its %d weights reach past the end of the %s "
                       "(%d bytes).",
                       s, v, weightCount, layout.format, size);
            return false;
        }
        for (int32_t w = 0; w < weightCount; ++w, p += VertexWeight::size) {
            if (!onWeight(v, w, p)) return false;
        }
    }
    *at = p;
    return true;
}

// What the packed walk of one MDS surface found.
struct MdsSurfaceLayout {
    int32_t vertexCount = 0;
    int32_t triangleCount = 0;
    int32_t boneReferenceCount = 0;
    int64_t weightTotal = 0;
    int32_t mostWeights = 0;      // the most weights on one vertex
    int64_t collapseMapSize = 0;  // CollapseMapSize of the head
    int64_t sectionsAt = 0;       // the first triangle, in the image
    int64_t end = 0;              // the byte after the last bone reference
};

// Walks the MDS surface #s whose head begins at offset at, by the packed
// layout (vertices directly after the head, then triangles, collapse map and
// bone references, whatever the head's offsets say). Calls
// onVertex(v, vertexAt) for each vertex, onWeight(v, w, weightAt) for each
// of its weights, and onBoneReference(r, referenceAt) for each bone
// reference, each after proving the record lies inside the image of size
// bytes. Fills layout as it goes.
template <typename OnVertex, typename OnWeight, typename OnBoneReference>
bool WalkMdsSurface(const uint8_t* image, int32_t size, int64_t at, int32_t s,
                    MdsSurfaceLayout* layout, Finding* fault, OnVertex&& onVertex,
                    OnWeight&& onWeight, OnBoneReference&& onBoneReference) {
    if (!FitsIn(size, at, SurfaceHead::size)) {
        SetFinding(fault, FaultKind::OutsideImage, RecordAt(ModelRecord::Surface, s, at), at,
                   "Surface #%d (head at offset %lld) reaches past the end of the MDS (%d bytes).",
                   s, static_cast<long long>(at), size);
        return false;
    }
    const uint8_t* head = image + at;
    *layout = MdsSurfaceLayout{};
    layout->vertexCount = ReadInt32(head + SurfaceHead::vertexCount);
    layout->triangleCount = ReadInt32(head + SurfaceHead::triangleCount);
    layout->boneReferenceCount = ReadInt32(head + SurfaceHead::boneReferenceCount);
    layout->collapseMapSize = CollapseMapSize(head);
    const struct {
        const char* what;
        int32_t count;
        int field;
    } counts[] = {{"vertices", layout->vertexCount, SurfaceHead::vertexCount},
                  {"triangles", layout->triangleCount, SurfaceHead::triangleCount},
                  {"bone references", layout->boneReferenceCount, SurfaceHead::boneReferenceCount}};
    for (const auto& count : counts) {
        if (count.count < 0) {
            SetFinding(fault, FaultKind::NegativeCount,
                       RecordAt(ModelRecord::Surface, s, at + count.field), count.count,
                       "Surface #%d has a negative number of %s (%d).", s, count.what, count.count);
            return false;
        }
    }
    int64_t p = at + SurfaceHead::size;
    bool walked = WalkVertices(
        image, size, s, layout->vertexCount, kMdsVertices, &p, fault,
        [&](int32_t v, int64_t vertexAt, int32_t weightCount) {
            layout->weightTotal += weightCount;
            if (weightCount > layout->mostWeights) layout->mostWeights = weightCount;
            return onVertex(v, vertexAt);
        },
        onWeight);
    if (!walked) return false;
    layout->sectionsAt = p;
    int64_t sectionsSize = int64_t{kTriangleSize} * layout->triangleCount +
                           layout->collapseMapSize + 4 * int64_t{layout->boneReferenceCount};
    if (!FitsIn(size, p, sectionsSize)) {
        SetFinding(fault, FaultKind::OutsideImage, RecordAt(ModelRecord::Surface, s, p), p,
                   "Surface #%d: its %d triangles, %lld-byte collapse map and %d bone "
                   "references reach past the end of the MDS (%d bytes).",
                   s, layout->triangleCount, static_cast<long long>(layout->collapseMapSize),
                   layout->boneReferenceCount, size);
        return false;
    }
    p += sectionsSize - 4 * int64_t{layout->boneReferenceCount};
    for (int32_t r = 0; r < layout->boneReferenceCount; ++r, p += 4) {
        if (!onBoneReference(r, p)) return false;
    }
    layout->end = p;
    return true;
}

// The size of a surface in the MDM made from an MDS surface of this layout:
// the same sections, each vertex without its two extra words.
inline int64_t MdmSurfaceSize(const MdsSurfaceLayout& layout) {
    return SurfaceHead::size + int64_t{MdmVertex::size} * layout.vertexCount +
           int64_t{VertexWeight::size} * layout.weightTotal +
           int64_t{kTriangleSize} * layout.triangleCount + layout.collapseMapSize +
           4 * int64_t{layout.boneReferenceCount};
}

// The section offsets of the MDM surface made from an MDS surface head: the
// head's spans kept, the vertex section 8 bytes shorter per vertex. They wrap
// modulo 2^32, as the file's values lead them.
struct MdmSurfaceOffsets {
    uint32_t triangles, collapseMap, boneReferences, nextSurface;
};

inline MdmSurfaceOffsets ConvertedSurfaceOffsets(const uint8_t* mdsHead) {
    uint32_t vertexCount = ReadUint32(mdsHead + SurfaceHead::vertexCount);
    uint32_t vertices = ReadUint32(mdsHead + SurfaceHead::verticesOffset);
    uint32_t triangles = ReadUint32(mdsHead + SurfaceHead::trianglesOffset);
    uint32_t collapseMap = ReadUint32(mdsHead + SurfaceHead::collapseMapOffset);
    uint32_t boneReferences = ReadUint32(mdsHead + SurfaceHead::boneReferencesOffset);
    uint32_t next = ReadUint32(mdsHead + SurfaceHead::nextSurfaceOffset);
    MdmSurfaceOffsets offsets;
    offsets.triangles = SurfaceHead::size - 8u * vertexCount + (triangles - vertices);
    offsets.collapseMap = offsets.triangles + (collapseMap - triangles);
    offsets.boneReferences = offsets.collapseMap + (boneReferences - collapseMap);
    offsets.nextSurface = offsets.boneReferences + (next - boneReferences);
    return offsets;
}

// Refuses a step from record #index to the next of count records that does
// not move forward; the last record's step is not looked at.
bool StepsForward(const uint8_t* image, int64_t at, int field, ModelRecord record,
                  const char* recordName, const char* label, int32_t index, int32_t count,
                  Finding* fault);

// Refuses a record that begins before consumed, the end of the records the
// walk visited before it.
bool FollowsEarlierRecords(ModelRecord record, const char* recordName, int32_t index, int64_t at,
                           int64_t consumed, Finding* fault);

// The triangles and bone references of the MDM surface #s whose head is at
// offset at lie inside the image, with counts that are not negative.
bool MdmSectionsFit(const uint8_t* image, int32_t size, int64_t at, int32_t s, Finding* fault);

// How deep an MDM surface walk goes, and whether records may overlap.
struct MdmWalk {
    bool intoVertices;          // visit every vertex and weight, not only the heads
    bool inOrder;               // every record begins at or after the end of those before it
    bool intoSections = false;  // prove the triangles and bone references inside the image
};

// Walks the surfaceCount surfaces of an MDM along their chain (each next head
// at the head's start + nextSurfaceOffset). Calls onSurface(s, headAt) for
// each head; when the walk goes into the vertices, onWeight(s, v, w, weightAt)
// for weight w of vertex v. Sets consumed to the end of the last record
// visited.
template <typename OnSurface, typename OnWeight>
bool WalkMdmSurfaces(const uint8_t* image, int32_t size, MdmWalk walk, Finding* fault,
                     int64_t* consumed, OnSurface&& onSurface, OnWeight&& onWeight) {
    int32_t surfaceCount = ReadInt32(image + MdmHeader::surfaceCount);
    if (surfaceCount < 0) {
        SetFinding(fault, FaultKind::NegativeCount,
                   WholeAt(ModelRecord::Header, MdmHeader::surfaceCount), surfaceCount,
                   "The MDM has a negative number of surfaces (%d).", surfaceCount);
        return false;
    }
    int64_t at = ReadInt32(image + MdmHeader::surfacesOffset);
    for (int32_t s = 0; s < surfaceCount; ++s) {
        if (!FitsIn(size, at, SurfaceHead::size)) {
            SetFinding(fault, FaultKind::OutsideImage, RecordAt(ModelRecord::Surface, s, at), at,
                       "Surface #%d (at offset %lld) lies outside the MDM (%d bytes).", s,
                       static_cast<long long>(at), size);
            return false;
        }
        if (walk.inOrder &&
            !FollowsEarlierRecords(ModelRecord::Surface, "Surface", s, at, *consumed, fault)) {
            return false;
        }
        if (!onSurface(s, at)) return false;
        *consumed = at + SurfaceHead::size;
        if (walk.intoVertices) {
            int32_t vertexCount = ReadInt32(image + at + SurfaceHead::vertexCount);
            if (vertexCount < 0) {
                SetFinding(fault, FaultKind::NegativeCount,
                           RecordAt(ModelRecord::Surface, s, at + SurfaceHead::vertexCount),
                           vertexCount, "Surface #%d has a negative number of vertices (%d).", s,
                           vertexCount);
                return false;
            }
            int32_t verticesOffset = ReadInt32(image + at + SurfaceHead::verticesOffset);
            if (vertexCount > 0 && verticesOffset < SurfaceHead::size) {
                SetFinding(fault, FaultKind::Overlap, RecordAt(ModelRecord::Surface, s, at),
                           verticesOffset,
                           "Surface #%d has its vertices at offset %d, inside its %d-byte head.", s,
                           verticesOffset, SurfaceHead::size);
                return false;
            }
            int64_t vertex = at + verticesOffset;
            bool walked = WalkVertices(
                image, size, s, vertexCount, kMdmVertices, &vertex, fault,
                [](int32_t, int64_t, int32_t) { return true; },
                [&](int32_t v, int32_t w, int64_t weightAt) {
                    onWeight(s, v, w, weightAt);
                    return true;
                });
            if (!walked) return false;
            if (vertexCount > 0) *consumed = vertex;
        }
        if (walk.intoSections && !MdmSectionsFit(image, size, at, s, fault)) return false;
        if (!StepsForward(image, at, SurfaceHead::nextSurfaceOffset, ModelRecord::Surface,
                          "Surface", "Offset to NextSurface", s, surfaceCount, fault)) {
            return false;
        }
        at += ReadInt32(image + at + SurfaceHead::nextSurfaceOffset);
    }
    return true;
}

// Walks the tagCount tags of an MDM along their chain from tagsOffset (each
// next tag at the tag's start + nextTagOffset), proving each head and its
// bone list inside the image, and calls onTag(t, tagAt) for each. With
// inOrder, each tag must begin at or after consumed, the end of the records
// visited before it, which the walk moves on.
template <typename OnTag>
bool WalkMdmTags(const uint8_t* image, int32_t size, bool inOrder, Finding* fault,
                 int64_t* consumed, OnTag&& onTag) {
    int32_t tagCount = ReadInt32(image + MdmHeader::tagCount);
    if (tagCount < 0) {
        SetFinding(fault, FaultKind::NegativeCount,
                   WholeAt(ModelRecord::Header, MdmHeader::tagCount), tagCount,
                   "The MDM has a negative number of tags (%d).", tagCount);
        return false;
    }
    int64_t at = ReadInt32(image + MdmHeader::tagsOffset);
    for (int32_t t = 0; t < tagCount; ++t) {
        if (!FitsIn(size, at, MdmTag::size)) {
            SetFinding(fault, FaultKind::OutsideImage, RecordAt(ModelRecord::Tag, t, at), at,
                       "Tag #%d (at offset %lld) lies outside the MDM (%d bytes).", t,
                       static_cast<long long>(at), size);
            return false;
        }
        int32_t boneListCount = ReadInt32(image + at + MdmTag::boneListCount);
        int32_t boneListOffset = ReadInt32(image + at + MdmTag::boneListOffset);
        if (boneListCount < 0) {
            SetFinding(fault, FaultKind::NegativeCount,
                       RecordAt(ModelRecord::Tag, t, at + MdmTag::boneListCount), boneListCount,
                       "Tag #%d has a negative number of bone list entries (%d).", t,
                       boneListCount);
            return false;
        }
        if (boneListCount > 0 && !ArrayFitsIn(size, at + boneListOffset, boneListCount, 4)) {
            SetFinding(fault, FaultKind::OutsideImage,
                       RecordAt(ModelRecord::BoneList, t, at + boneListOffset), at + boneListOffset,
                       "Tag #%d: its bone list (%d entries at offset %d) lies outside the MDM "
                       "(%d bytes).",
                       t, boneListCount, boneListOffset, size);
            return false;
        }
        if (inOrder && !FollowsEarlierRecords(ModelRecord::Tag, "Tag", t, at, *consumed, fault)) {
            return false;
        }
        if (!onTag(t, at)) return false;
        *consumed = at + MdmTag::size;
        if (!StepsForward(image, at, MdmTag::nextTagOffset, ModelRecord::Tag, "Tag",
                          "Offset to Next Tag", t, tagCount, fault)) {
            return false;
        }
        at += ReadInt32(image + at + MdmTag::nextTagOffset);
    }
    return true;
}

}  // namespace rigsplit
