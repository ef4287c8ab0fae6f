// The field-by-field report of an MDM image.
#include <cmath>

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
void PrintName(const Output& out, const char* format, const uint8_t* field) {
    Say(out, format, Printable(field).text);
}

// A real as %f prints it, widened to double. A NaN is spelt out here, with
// its sign, because C runtimes disagree on how %f shows one.
void PrintReal(const Output& out, const uint8_t* p) {
    // The float is widened first because %f takes a double; the NaN test runs on the widened
    // value, whose sign is kept.
    double value = static_cast<double>(ReadFloat(p));
    if (std::isnan(value)) {
        Say(out, "%s", std::signbit(value) ? "-nan" : "nan");
    } else {
        Say(out, "%f", value);
    }
}

void PrintRealLine(const Output& out, const char* label, const uint8_t* p) {
    Say(out, "%s", label);
    PrintReal(out, p);
    Say(out, "\n");
}

// label, then "(x,y,z)" and the line end.
void PrintVector(const Output& out, const char* label, const uint8_t* p) {
    Say(out, "%s", label);
    Say(out, "(");
    PrintReal(out, p);
    Say(out, ",");
    PrintReal(out, p + 4);
    Say(out, ",");
    PrintReal(out, p + 8);
    Say(out, ")\n");
}

void PrintHeader(const Output& out, const uint8_t* image) {
    Say(out, "\nReport MDM\n\n");
    Say(out, "***--- Header ---***\n\n");
    // %.4s prints at most the four identification bytes, so no terminator is needed after them.
    Say(out, "MDM Identification\t\t\t:%.4s\n", reinterpret_cast<const char*>(image));
    Say(out, "MDM Version\t\t\t\t\t:%d\n", ReadInt32(image + MdmHeader::version));
    PrintName(out, "MDM Name\t\t\t\t\t:%s\n", image + MdmHeader::name);
    PrintRealLine(out, "LoD Scale\t\t\t\t\t:", image + MdmHeader::lodScale);
    PrintRealLine(out, "LoD Bias\t\t\t\t\t:", image + MdmHeader::lodBias);
    Say(out, "Number of Surfaces\t\t\t:%d\n", ReadInt32(image + MdmHeader::surfaceCount));
    Say(out, "Offset to Surfaces\t\t\t:%d\n", ReadInt32(image + MdmHeader::surfacesOffset));
    Say(out, "Number of Tags\t\t\t\t:%d\n", ReadInt32(image + MdmHeader::tagCount));
    Say(out, "Offset to Tags\t\t\t\t:%d\n", ReadInt32(image + MdmHeader::tagsOffset));
    Say(out, "Offset to EOF\t\t\t\t:%d\n", ReadInt32(image + MdmHeader::eofOffset));
    Say(out, "\n***--- Surface ---***\n\n");
}

void PrintSurface(const Output& out, const uint8_t* surface, int32_t s) {
    // %0d prints as %d does: the 0 flag has no width to pad.
    Say(out, "\n--- Surface #%0d---\n\n", s);
    Say(out, "Surface Identification\t\t:%d\n", ReadInt32(surface + SurfaceHead::ident));
    PrintName(out, "Surface Name\t\t\t\t:%s\n", surface + SurfaceHead::name);
    PrintName(out, "Shader Name\t\t\t\t\t:%s\n", surface + SurfaceHead::shader);
    Say(out, "Shader Index\t\t\t\t:%d\n", ReadInt32(surface + SurfaceHead::shaderIndex));
    Say(out, "LoD\tMinimum\t\t\t\t\t:%d\n", ReadInt32(surface + SurfaceHead::lodMinimum));
    Say(out, "Offset to Surface Header\t:%d\n", ReadInt32(surface + SurfaceHead::headerOffset));
    Say(out, "Number of Vertices\t\t\t:%d\n", ReadInt32(surface + SurfaceHead::vertexCount));
    Say(out, "Offset to Vertices\t\t\t:%d\n", ReadInt32(surface + SurfaceHead::verticesOffset));
    Say(out, "Number of Triangles\t\t\t:%d\n", ReadInt32(surface + SurfaceHead::triangleCount));
    Say(out, "Offset to Triangles\t\t\t:%d\n", ReadInt32(surface + SurfaceHead::trianglesOffset));
    Say(out, "Offset to Collapsemap\t\t:%d\n", ReadInt32(surface + SurfaceHead::collapseMapOffset));
    Say(out, "Number of Bone Refferences\t:%d\n",
        ReadInt32(surface + SurfaceHead::boneReferenceCount));
    Say(out, "Offset to Bobe Refferences\t:%d\n",
        ReadInt32(surface + SurfaceHead::boneReferencesOffset));
    Say(out, "Offset to NextSurface\t\t:%d\n", ReadInt32(surface + SurfaceHead::nextSurfaceOffset));
}

void PrintTag(const Output& out, const uint8_t* tag, int32_t t) {
    Say(out, "\n--- Tag #%0d ---\n\n", t);
    PrintName(out, "Name\t\t\t\t\t:%s\n", tag + MdmTag::name);
    PrintVector(out, "Coord1\t\t\t\t\t:", tag + MdmTag::coord1);
    PrintVector(out, "Coord2\t\t\t\t\t:", tag + MdmTag::coord2);
    PrintVector(out, "Coord3\t\t\t\t\t:", tag + MdmTag::coord3);
    Say(out, "Attach Bone Number\t\t:%d\n", ReadInt32(tag + MdmTag::attachBone));
    PrintVector(out, "Attach Bone Number\t\t:", tag + MdmTag::attachOffset);
    // The bone list offset counts from the tag's start. The Report check proved a positive count's
    // entries lie inside the image, so a tag at 2000 with offset 128 and 2 entries reads 2128 and
    // 2132.
    int32_t boneListCount = ReadInt32(tag + MdmTag::boneListCount);
    Say(out, "Number of Bone List\t\t:%d\n", boneListCount);
    int32_t boneListOffset = ReadInt32(tag + MdmTag::boneListOffset);
    Say(out, "Offset to Bone List\t\t:%d\n", boneListOffset);
    Say(out, "Offset to Next Tag\t\t:%d\n", ReadInt32(tag + MdmTag::nextTagOffset));
    Say(out, "Bone List\t\t\t\t: ");
    // A zero or negative count prints an empty list.
    for (int32_t j = 0; j < boneListCount; ++j) {
        // Each entry is a 4-byte integer, read at 4 * j past the list start.
        Say(out, "%0d ", ReadInt32(tag + boneListOffset + 4 * j));
    }
    Say(out, "\n");
}

}  // namespace

int ReportMdm(const uint8_t* image, int32_t size, const Output& out) {
    Findings findings;
    // The check runs before any output, so a refused image prints only its ERROR: line.
    if (!CheckMdm(image, size, MdmUse::Report, &findings)) {
        SayFault(out, findings.fault);
        return -1;
    }
    PrintHeader(out, image);
    // The walks write into unused and consumed; after a passed check neither is read here.
    Finding unused;
    int64_t consumed = 0;
    // The surface walk runs before the tag walk, so every surface prints before any tag.
    WalkMdmSurfaces(
        image, size, MdmWalk{false, false}, &unused, &consumed,
        [&](int32_t s, int64_t at) {
            PrintSurface(out, image + at, s);
            return true;
        },
        [](int32_t, int32_t, int32_t, int64_t) {});
    WalkMdmTags(image, size, false, &unused, &consumed, [&](int32_t t, int64_t at) {
        PrintTag(out, image + at, t);
        return true;
    });
    // Once the check has passed, the report always ends with 1.
    return 1;
}

}  // namespace rigsplit
