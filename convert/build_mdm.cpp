// Building an MDM from an MDS: the surfaces, then the tags, then the header.
#include <cstdio>
#include <cstring>

#include "convert/convert.h"
#include "convert/tags.h"
#include "formats/bytes.h"
#include "formats/check.h"
#include "formats/formats.h"
#include "formats/walk.h"

namespace rigsplit {

namespace {

constexpr char kMdmName[] = "models/players/temperate/allied/soldier/body.mdm";

// Converts the MDS surface #surfaceIndex, whose head is at offset at, to dst
// at MDM position position. Returns its size in the MDM and sets next to the
// MDS offset after it. sizeNotice is the checker's notice when the surface's
// stored offsets disagree with its counts, else nullptr. The head keeps the spans of the MDS head's
// sections (the vertex section 8 bytes shorter per vertex); the sections themselves are read by the
// packed walk and written packed.
int32_t ConvertSurface(const uint8_t* mds, int32_t mdsSize, int64_t at, uint8_t* dst,
                       int32_t surfaceIndex, int32_t position, const int32_t* mdsToMdx,
                       int64_t* next, const Finding* sizeNotice, const Output& out) {
    const uint8_t* src = mds + at;
    const MdmSurfaceOffsets offsets = ConvertedSurfaceOffsets(src);
    WriteInt32(dst + SurfaceHead::ident, 9);
    std::memcpy(dst + SurfaceHead::name, src + SurfaceHead::name, kNameSize);
    std::memcpy(dst + SurfaceHead::shader, src + SurfaceHead::shader, kNameSize);
    WriteInt32(dst + SurfaceHead::shaderIndex, 0);
    std::memcpy(dst + SurfaceHead::lodMinimum, src + SurfaceHead::lodMinimum, 4);
    WriteInt32(dst + SurfaceHead::headerOffset, -position);
    std::memcpy(dst + SurfaceHead::vertexCount, src + SurfaceHead::vertexCount, 4);
    WriteInt32(dst + SurfaceHead::verticesOffset, SurfaceHead::size);
    std::memcpy(dst + SurfaceHead::triangleCount, src + SurfaceHead::triangleCount, 4);
    WriteUint32(dst + SurfaceHead::trianglesOffset, offsets.triangles);
    WriteUint32(dst + SurfaceHead::collapseMapOffset, offsets.collapseMap);
    std::memcpy(dst + SurfaceHead::boneReferenceCount, src + SurfaceHead::boneReferenceCount, 4);
    WriteUint32(dst + SurfaceHead::boneReferencesOffset, offsets.boneReferences);
    WriteUint32(dst + SurfaceHead::nextSurfaceOffset, offsets.nextSurface);

    // The MDS has been checked, so the walk cannot fail. Vertices lose their
    // two extra words; bone indices are renumbered; triangles and the
    // collapse map are copied as they are, between the vertices and the bone
    // references.
    uint8_t* d = dst + SurfaceHead::size;
    MdsSurfaceLayout layout;
    Finding unused;
    WalkMdsSurface(
        mds, mdsSize, at, surfaceIndex, &layout, &unused,
        [&](int32_t, int64_t vertexAt) {
            std::memcpy(d, mds + vertexAt, MdmVertex::size);  // attributes and weight count
            d += MdmVertex::size;
            return true;
        },
        [&](int32_t, int32_t, int64_t weightAt) {
            WriteInt32(d + VertexWeight::boneIndex,
                       mdsToMdx[ReadInt32(mds + weightAt + VertexWeight::boneIndex)]);
            std::memcpy(d + VertexWeight::weight, mds + weightAt + VertexWeight::weight,
                        VertexWeight::size - VertexWeight::weight);
            d += VertexWeight::size;
            return true;
        },
        [&](int32_t r, int64_t referenceAt) {
            uint8_t* references =
                d + int64_t{kTriangleSize} * layout.triangleCount + layout.collapseMapSize;
            WriteInt32(references + 4 * r, mdsToMdx[ReadInt32(mds + referenceAt)]);
            return true;
        });
    std::memcpy(d, mds + layout.sectionsAt,
                static_cast<size_t>(int64_t{kTriangleSize} * layout.triangleCount +
                                    layout.collapseMapSize));
    *next = layout.end;

    // The MDS has been checked against the MDM buffer, so the size fits 32 bits.
    int32_t size = static_cast<int32_t>(MdmSurfaceSize(layout));
    if (sizeNotice != nullptr) {
        SayWarning(out, *sizeNotice,
                   "Oops, Offset does not match total size in #%d surface."
                   "(SIZE:%d)(OFFSET:%d)(ADDRESS:%d)",
                   surfaceIndex, size, static_cast<int32_t>(sizeNotice->value), size);
    }
    return size;
}

void WriteMdmHeader(const uint8_t* mds, uint8_t* mdm, int32_t surfacesSize, int32_t tagCount,
                    int32_t tagsSize) {
    WriteUint32(mdm + MdmHeader::ident, kMdmIdent);
    WriteInt32(mdm + MdmHeader::version, kMdmVersion);
    std::memset(mdm + MdmHeader::name, 0, kNameSize);
    std::memcpy(mdm + MdmHeader::name, kMdmName, sizeof kMdmName - 1);
    std::memcpy(mdm + MdmHeader::lodScale, mds + MdsHeader::lodScale, 4);
    std::memcpy(mdm + MdmHeader::lodBias, mds + MdsHeader::lodBias, 4);
    std::memcpy(mdm + MdmHeader::surfaceCount, mds + MdsHeader::surfaceCount, 4);
    WriteInt32(mdm + MdmHeader::surfacesOffset, MdmHeader::size);
    WriteInt32(mdm + MdmHeader::tagCount, tagCount);
    WriteInt32(mdm + MdmHeader::tagsOffset, MdmHeader::size + surfacesSize);
    WriteInt32(mdm + MdmHeader::eofOffset, MdmHeader::size + surfacesSize + tagsSize);
}

}  // namespace

int32_t BuildMdm(const uint8_t* mdsImage, int32_t mdsSize, uint8_t* mdmBuffer, int32_t baseFrame,
                 const Output& out) {
    Say(out, "\n--- Build MDM ---\n\n");
    Findings findings;
    if (!CheckMds(mdsImage, mdsSize, MdsUse::ForMdm, &findings)) {
        SayFault(out, findings.fault);
        return -1;
    }
    ReportMovedReferences(findings.movedInMdm, "MDM", out);

    int32_t mdxToMds[kMaxBones];
    int32_t mdsToMdx[kMaxBones];
    int32_t boneCount = ReadInt32(mdsImage + MdsHeader::boneCount);
    const uint8_t* boneInfos =
        ArrayAt(mdsImage, ReadInt32(mdsImage + MdsHeader::boneInfosOffset), boneCount);
    PartitionBones(boneInfos, boneCount, mdxToMds, mdsToMdx, out);

    Say(out, "Surfaces...");
    int32_t surfaceCount = ReadInt32(mdsImage + MdsHeader::surfaceCount);
    int64_t at = ReadInt32(mdsImage + MdsHeader::surfacesOffset);
    int32_t surfacesSize = 0;
    size_t notice = 0;  // the next of the checker's surface-size notices
    for (int32_t k = 0; k < surfaceCount; ++k) {
        int32_t position = MdmHeader::size + surfacesSize;
        const Finding* sizeNotice = nullptr;
        if (notice < findings.surfaceSizeEach.size() &&
            findings.surfaceSizeEach[notice].where.index == k) {
            sizeNotice = &findings.surfaceSizeEach[notice++];
        }
        surfacesSize += ConvertSurface(mdsImage, mdsSize, at, mdmBuffer + position, k, position,
                                       mdsToMdx, &at, sizeNotice, out);
    }
    Say(out, "Done.\n");

    Say(out, "Tags...");
    int32_t tagCount = 0;
    int32_t tagsSize = 0;
    if (!WriteTags(mdsImage, baseFrame, mdsToMdx, mdmBuffer + MdmHeader::size + surfacesSize,
                   &tagCount, &tagsSize, out)) {
        return -1;
    }
    Say(out, "Done.\n");

    Say(out, "Header...");
    WriteMdmHeader(mdsImage, mdmBuffer, surfacesSize, tagCount, tagsSize);
    Say(out, "Done.\n");

    int32_t eofOffset = MdmHeader::size + surfacesSize + tagsSize;
    Say(out, "MDM Convertion has been done.\n");
    Say(out, "MDM size\t\t\t:%d\n", eofOffset);
    return eofOffset;
}

}  // namespace rigsplit
