// Building an MDM from an MDS: the surfaces, then the tags, then the header.
#include <cstdio>
#include <cstring>

#include "convert/convert.h"
#include "convert/tags.h"
#include "formats/bytes.h"
#include "formats/formats.h"

namespace rigsplit {

namespace {

constexpr char kMdmName[] = "models/players/temperate/allied/soldier/body.mdm";

// Converts one surface from src to dst and returns its size in the MDM. The
// head keeps the spans of the MDS head's sections (the vertex section 8 bytes
// shorter per vertex); the sections themselves are read and written packed.
int32_t ConvertSurface(const uint8_t* src, uint8_t* dst, int32_t surfaceIndex, int32_t position,
                       const int32_t* mdsToMdx, const uint8_t** srcEnd) {
    int32_t vertexCount = ReadInt32(src + SurfaceHead::vertexCount);
    int32_t triangleCount = ReadInt32(src + SurfaceHead::triangleCount);
    int32_t boneReferenceCount = ReadInt32(src + SurfaceHead::boneReferenceCount);
    uint32_t verticesOffset = ReadUint32(src + SurfaceHead::verticesOffset);
    uint32_t trianglesOffset = ReadUint32(src + SurfaceHead::trianglesOffset);
    uint32_t collapseMapOffset = ReadUint32(src + SurfaceHead::collapseMapOffset);
    uint32_t boneReferencesOffset = ReadUint32(src + SurfaceHead::boneReferencesOffset);
    uint32_t nextSurfaceOffset = ReadUint32(src + SurfaceHead::nextSurfaceOffset);

    // The head's offsets are stored as the file gives them, wrapping modulo 2^32.
    uint32_t newTriangles = SurfaceHead::size - 8u * static_cast<uint32_t>(vertexCount) +
                            (trianglesOffset - verticesOffset);
    uint32_t newCollapseMap = newTriangles + (collapseMapOffset - trianglesOffset);
    uint32_t newBoneReferences = newCollapseMap + (boneReferencesOffset - collapseMapOffset);
    uint32_t newNextSurface = newBoneReferences + (nextSurfaceOffset - boneReferencesOffset);

    WriteInt32(dst + SurfaceHead::ident, 9);
    std::memcpy(dst + SurfaceHead::name, src + SurfaceHead::name, kNameSize);
    std::memcpy(dst + SurfaceHead::shader, src + SurfaceHead::shader, kNameSize);
    WriteInt32(dst + SurfaceHead::shaderIndex, 0);
    std::memcpy(dst + SurfaceHead::lodMinimum, src + SurfaceHead::lodMinimum, 4);
    WriteInt32(dst + SurfaceHead::headerOffset, -position);
    WriteInt32(dst + SurfaceHead::vertexCount, vertexCount);
    WriteInt32(dst + SurfaceHead::verticesOffset, SurfaceHead::size);
    WriteInt32(dst + SurfaceHead::triangleCount, triangleCount);
    WriteUint32(dst + SurfaceHead::trianglesOffset, newTriangles);
    WriteUint32(dst + SurfaceHead::collapseMapOffset, newCollapseMap);
    WriteInt32(dst + SurfaceHead::boneReferenceCount, boneReferenceCount);
    WriteUint32(dst + SurfaceHead::boneReferencesOffset, newBoneReferences);
    WriteUint32(dst + SurfaceHead::nextSurfaceOffset, newNextSurface);

    const uint8_t* s = src + SurfaceHead::size;
    uint8_t* d = dst + SurfaceHead::size;
    int32_t weightTotal = 0;
    for (int32_t v = 0; v < vertexCount; ++v) {
        int32_t weightCount = ReadInt32(s + MdsVertex::weightCount);
        std::memcpy(d, s, MdmVertex::size);  // attributes and weight count
        s += MdsVertex::size;
        d += MdmVertex::size;
        for (int32_t w = 0; w < weightCount; ++w) {
            WriteInt32(d + VertexWeight::boneIndex,
                       mdsToMdx[ReadInt32(s + VertexWeight::boneIndex)]);
            std::memcpy(d + VertexWeight::weight, s + VertexWeight::weight,
                        VertexWeight::size - VertexWeight::weight);
            s += VertexWeight::size;
            d += VertexWeight::size;
        }
        weightTotal += weightCount;
    }
    size_t trianglesSize = size_t{kTriangleSize} * static_cast<size_t>(triangleCount);
    std::memcpy(d, s, trianglesSize);
    s += trianglesSize;
    d += trianglesSize;
    int64_t collapseMapSize = int64_t{ReadInt32(src + SurfaceHead::boneReferencesOffset)} -
                              ReadInt32(src + SurfaceHead::collapseMapOffset);
    if (collapseMapSize > 0) {
        std::memcpy(d, s, static_cast<size_t>(collapseMapSize));
        s += collapseMapSize;
        d += collapseMapSize;
    } else {
        collapseMapSize = 0;
    }
    for (int32_t r = 0; r < boneReferenceCount; ++r, s += 4, d += 4) {
        WriteInt32(d, mdsToMdx[ReadInt32(s)]);
    }
    *srcEnd = s;

    int32_t size = SurfaceHead::size + MdmVertex::size * vertexCount +
                   VertexWeight::size * weightTotal + kTriangleSize * triangleCount +
                   static_cast<int32_t>(collapseMapSize) + 4 * boneReferenceCount;
    int32_t offset = static_cast<int32_t>(newNextSurface);
    int32_t address = static_cast<int32_t>(d - dst);
    if (offset != size || address != size) {
        std::printf(
            "Oops, Offset does not match total size in #%d surface."
            "(SIZE:%d)(OFFSET:%d)(ADDRESS:%d)\n",
            surfaceIndex, size, offset, address);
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

int32_t BuildMdm(const uint8_t* mdsImage, int32_t mdsSize, uint8_t* mdmBuffer, int32_t baseFrame) {
    std::printf("\n--- Build MDM ---\n\n");
    if (!CheckMds(mdsImage, mdsSize, MdsUse::ForMdm)) return -1;

    int32_t mdxToMds[kMaxBones];
    int32_t mdsToMdx[kMaxBones];
    const uint8_t* boneInfos = mdsImage + ReadInt32(mdsImage + MdsHeader::boneInfosOffset);
    PartitionBones(boneInfos, ReadInt32(mdsImage + MdsHeader::boneCount), mdxToMds, mdsToMdx);

    std::printf("Surfaces...");
    int32_t surfaceCount = ReadInt32(mdsImage + MdsHeader::surfaceCount);
    const uint8_t* src = mdsImage + ReadInt32(mdsImage + MdsHeader::surfacesOffset);
    int32_t surfacesSize = 0;
    for (int32_t k = 0; k < surfaceCount; ++k) {
        int32_t position = MdmHeader::size + surfacesSize;
        surfacesSize += ConvertSurface(src, mdmBuffer + position, k, position, mdsToMdx, &src);
    }
    std::printf("Done.\n");

    std::printf("Tags...");
    int32_t tagCount = 0;
    int32_t tagsSize = 0;
    if (!WriteTags(mdsImage, baseFrame, mdsToMdx, mdmBuffer + MdmHeader::size + surfacesSize,
                   &tagCount, &tagsSize)) {
        return -1;
    }
    std::printf("Done.\n");

    std::printf("Header...");
    WriteMdmHeader(mdsImage, mdmBuffer, surfacesSize, tagCount, tagsSize);
    std::printf("Done.\n");

    int32_t eofOffset = MdmHeader::size + surfacesSize + tagsSize;
    std::printf("MDM Convertion has been done.\n");
    std::printf("MDM size\t\t\t:%d\n", eofOffset);
    return eofOffset;
}

}  // namespace rigsplit
