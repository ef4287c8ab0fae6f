// The field-by-field report of an MDM image.
#include <cmath>
#include <cstdio>

#include "edit/edit.h"
#include "formats/bytes.h"
#include "formats/check.h"
#include "formats/formats.h"
#include "formats/names.h"
#include "formats/walk.h"

namespace rigsplit {

namespace {

// A 64-byte name prints up to its terminator, never past its field, with
// its control bytes escaped.
void PrintName(const char* format, const uint8_t* field) {
    std::printf(format, Printable(field).text);
}

// A real as %f prints it, widened to double. A NaN is spelt out here, with
// its sign, because C runtimes disagree on how %f shows one.
void PrintReal(const uint8_t* p) {
    double value = static_cast<double>(ReadFloat(p));
    if (std::isnan(value)) {
        std::fputs(std::signbit(value) ? "-nan" : "nan", stdout);
    } else {
        std::printf("%f", value);
    }
}

void PrintRealLine(const char* label, const uint8_t* p) {
    std::fputs(label, stdout);
    PrintReal(p);
    std::fputs("\n", stdout);
}

// label, then "(x,y,z)" and the line end.
void PrintVector(const char* label, const uint8_t* p) {
    std::fputs(label, stdout);
    std::fputs("(", stdout);
    PrintReal(p);
    std::fputs(",", stdout);
    PrintReal(p + 4);
    std::fputs(",", stdout);
    PrintReal(p + 8);
    std::fputs(")\n", stdout);
}

void PrintHeader(const uint8_t* image) {
    std::printf("\nReport MDM\n\n");
    std::printf("***--- Header ---***\n\n");
    std::printf("MDM Identification\t\t\t:%.4s\n", reinterpret_cast<const char*>(image));
    std::printf("MDM Version\t\t\t\t\t:%d\n", ReadInt32(image + MdmHeader::version));
    PrintName("MDM Name\t\t\t\t\t:%s\n", image + MdmHeader::name);
    PrintRealLine("LoD Scale\t\t\t\t\t:", image + MdmHeader::lodScale);
    PrintRealLine("LoD Bias\t\t\t\t\t:", image + MdmHeader::lodBias);
    std::printf("Number of Surfaces\t\t\t:%d\n", ReadInt32(image + MdmHeader::surfaceCount));
    std::printf("Offset to Surfaces\t\t\t:%d\n", ReadInt32(image + MdmHeader::surfacesOffset));
    std::printf("Number of Tags\t\t\t\t:%d\n", ReadInt32(image + MdmHeader::tagCount));
    std::printf("Offset to Tags\t\t\t\t:%d\n", ReadInt32(image + MdmHeader::tagsOffset));
    std::printf("Offset to EOF\t\t\t\t:%d\n", ReadInt32(image + MdmHeader::eofOffset));
    std::printf("\n***--- Surface ---***\n\n");
}

void PrintSurface(const uint8_t* surface, int32_t s) {
    std::printf("\n--- Surface #%0d---\n\n", s);
    std::printf("Surface Identification\t\t:%d\n", ReadInt32(surface + SurfaceHead::ident));
    PrintName("Surface Name\t\t\t\t:%s\n", surface + SurfaceHead::name);
    PrintName("Shader Name\t\t\t\t\t:%s\n", surface + SurfaceHead::shader);
    std::printf("Shader Index\t\t\t\t:%d\n", ReadInt32(surface + SurfaceHead::shaderIndex));
    std::printf("LoD\tMinimum\t\t\t\t\t:%d\n", ReadInt32(surface + SurfaceHead::lodMinimum));
    std::printf("Offset to Surface Header\t:%d\n", ReadInt32(surface + SurfaceHead::headerOffset));
    std::printf("Number of Vertices\t\t\t:%d\n", ReadInt32(surface + SurfaceHead::vertexCount));
    std::printf("Offset to Vertices\t\t\t:%d\n", ReadInt32(surface + SurfaceHead::verticesOffset));
    std::printf("Number of Triangles\t\t\t:%d\n", ReadInt32(surface + SurfaceHead::triangleCount));
    std::printf("Offset to Triangles\t\t\t:%d\n",
                ReadInt32(surface + SurfaceHead::trianglesOffset));
    std::printf("Offset to Collapsemap\t\t:%d\n",
                ReadInt32(surface + SurfaceHead::collapseMapOffset));
    std::printf("Number of Bone Refferences\t:%d\n",
                ReadInt32(surface + SurfaceHead::boneReferenceCount));
    std::printf("Offset to Bobe Refferences\t:%d\n",
                ReadInt32(surface + SurfaceHead::boneReferencesOffset));
    std::printf("Offset to NextSurface\t\t:%d\n",
                ReadInt32(surface + SurfaceHead::nextSurfaceOffset));
}

void PrintTag(const uint8_t* tag, int32_t t) {
    std::printf("\n--- Tag #%0d ---\n\n", t);
    PrintName("Name\t\t\t\t\t:%s\n", tag + MdmTag::name);
    PrintVector("Coord1\t\t\t\t\t:", tag + MdmTag::coord1);
    PrintVector("Coord2\t\t\t\t\t:", tag + MdmTag::coord2);
    PrintVector("Coord3\t\t\t\t\t:", tag + MdmTag::coord3);
    std::printf("Attach Bone Number\t\t:%d\n", ReadInt32(tag + MdmTag::attachBone));
    PrintVector("Attach Bone Number\t\t:", tag + MdmTag::attachOffset);
    int32_t boneListCount = ReadInt32(tag + MdmTag::boneListCount);
    std::printf("Number of Bone List\t\t:%d\n", boneListCount);
    int32_t boneListOffset = ReadInt32(tag + MdmTag::boneListOffset);
    std::printf("Offset to Bone List\t\t:%d\n", boneListOffset);
    std::printf("Offset to Next Tag\t\t:%d\n", ReadInt32(tag + MdmTag::nextTagOffset));
    std::printf("Bone List\t\t\t\t: ");
    for (int32_t j = 0; j < boneListCount; ++j) {
        std::printf("%0d ", ReadInt32(tag + boneListOffset + 4 * j));
    }
    std::printf("\n");
}

}  // namespace

int ReportMdm(const uint8_t* image, int32_t size) {
    Findings findings;
    if (!CheckMdm(image, size, MdmUse::Report, &findings)) {
        PrintFault(findings.fault);
        return -1;
    }
    PrintHeader(image);
    Finding unused;
    int64_t consumed = 0;
    WalkMdmSurfaces(
        image, size, MdmWalk{false, false}, &unused, &consumed,
        [&](int32_t s, int64_t at) {
            PrintSurface(image + at, s);
            return true;
        },
        [](int32_t, int32_t, int32_t, int64_t) {});
    WalkMdmTags(image, size, false, &unused, &consumed, [&](int32_t t, int64_t at) {
        PrintTag(image + at, t);
        return true;
    });
    return 1;
}

}  // namespace rigsplit
