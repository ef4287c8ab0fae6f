// Validation of an MDS image before a build reads it: every record inside
// the image, every count usable, every bone index naming a bone, every parent
// chain ending. The builders then read the image without further checks.
#include <cinttypes>
#include <cstdio>

#include "convert/convert.h"
#include "formats/bytes.h"
#include "formats/formats.h"

namespace rigsplit {

namespace {

// Treats the start of the bone's record as its name. Every caller prints it with %.64s, so at most
// 64 bytes are read even without a terminator. The 64-bit product keeps the offset from
// overflowing.
const char* NameOf(const uint8_t* boneInfos, int32_t bone) {
    return reinterpret_cast<const char*>(boneInfos + int64_t{BoneInfo::size} * bone);
}

// Sets plainCount to the number of plain bones.
bool CheckSkeleton(const uint8_t* mds, int32_t mdsSize, int32_t* plainCount) {
    int32_t frameCount = ReadInt32(mds + MdsHeader::frameCount);
    int32_t boneCount = ReadInt32(mds + MdsHeader::boneCount);
    int32_t framesOffset = ReadInt32(mds + MdsHeader::framesOffset);
    int32_t boneInfosOffset = ReadInt32(mds + MdsHeader::boneInfosOffset);
    // The signs and the bone limit are checked first. That way the ArrayFitsIn calls below get
    // counts of zero or more, and FrameStride gets a bone count of at most kMaxBones.
    if (boneCount < 0) {
        std::printf("ERROR:The MDS has a negative number of bones (%d).\n", boneCount);
        return false;
    }
    if (boneCount > kMaxBones) {
        std::printf("ERROR:The MDS has %d bones, more than the %d that can be converted.\n",
                    boneCount, kMaxBones);
        return false;
    }
    if (frameCount < 0) {
        std::printf("ERROR:The MDS has a negative number of frames (%d).\n", frameCount);
        return false;
    }
    // The records must fit before the loop below reads each bone's parent and flags.
    if (!ArrayFitsIn(mdsSize, boneInfosOffset, boneCount, BoneInfo::size)) {
        std::printf(
            "ERROR:The bone infos (%d bones from offset %d) reach past the end of the "
            "MDS (%d bytes).\n",
            boneCount, boneInfosOffset, mdsSize);
        return false;
    }
    // Every frame, FrameStride(boneCount) bytes each, must lie inside the image, since WriteTags
    // reads the base frame at framesOffset without checks.
    if (!ArrayFitsIn(mdsSize, framesOffset, frameCount, FrameStride(boneCount))) {
        std::printf(
            "ERROR:The frames (%d frames of %d bones from offset %d) reach past the end "
            "of the MDS (%d bytes).\n",
            frameCount, boneCount, framesOffset, mdsSize);
        return false;
    }
    const uint8_t* boneInfos = mds + boneInfosOffset;
    int32_t plain = 0;
    for (int32_t i = 0; i < boneCount; ++i) {
        const uint8_t* bone = boneInfos + BoneInfo::size * i;
        int32_t parent = ReadInt32(bone + BoneInfo::parent);
        // -1 marks a root, where CheckTagChains ends its walk; any other value must index a bone.
        if (parent < -1 || parent >= boneCount) {
            std::printf("ERROR:Bone #%d (%.64s) names parent %d, but the MDS has %d bones.\n", i,
                        NameOf(boneInfos, i), parent, boneCount);
            return false;
        }
        // Flags of 0 make a plain bone and any other value a tag bone, the same split
        // CheckTagChains uses. For flags 0, 0, 5, plain ends at 2.
        if (ReadInt32(bone + BoneInfo::flags) == 0) ++plain;
    }
    if (plain > kMaxPlainBones) {
        std::printf("ERROR:The MDS has %d plain bones, more than the %d that can be converted.\n",
                    plain, kMaxPlainBones);
        return false;
    }
    *plainCount = plain;
    return true;
}

// Tag bones hang on their parent and list its chain of ancestors: each needs
// a parent, and each chain must reach a root. Adds the tags' total size to
// mdmSize.
bool CheckTagChains(const uint8_t* mds, int64_t* mdmSize) {
    // Runs after CheckSkeleton, which proved the records fit and every parent is -1 or a bone, so
    // the walk below reads only records inside the image.
    int32_t boneCount = ReadInt32(mds + MdsHeader::boneCount);
    const uint8_t* boneInfos = mds + ReadInt32(mds + MdsHeader::boneInfosOffset);
    for (int32_t i = 0; i < boneCount; ++i) {
        const uint8_t* bone = boneInfos + BoneInfo::size * i;
        if (ReadInt32(bone + BoneInfo::flags) == 0) continue;
        int32_t q = ReadInt32(bone + BoneInfo::parent);
        if (q == -1) {
            std::printf("ERROR:Tag bone #%d (%.64s) has no parent bone to hang on.\n", i,
                        NameOf(boneInfos, i));
            return false;
        }
        // Without a cycle a chain visits each bone at most once.
        int32_t length = 0;
        // length counts the tag bone's ancestors, parent first. For tag bone 5 with parent 3,
        // whose parent 0 is a root, length is 2 and the tag adds MdmTag::size + 8 bytes.
        for (; q != -1; q = ReadInt32(boneInfos + BoneInfo::size * q + BoneInfo::parent)) {
            // A chain without a cycle has at most boneCount bones, so one step more proves a
            // repeat, and q lies on the cycle. The bound also keeps length within kMaxBones, the
            // size of the chain buffer in WriteTags.
            if (++length > boneCount) {
                std::printf(
                    "ERROR:The parent chain of tag bone #%d (%.64s) runs in a cycle "
                    "through bone #%d.\n",
                    i, NameOf(boneInfos, i), q);
                return false;
            }
        }
        *mdmSize += MdmTag::size + 4 * int64_t{length};
    }
    return true;
}

// Unlike a parent, a bone index here may not be -1.
bool CheckBoneIndex(int32_t index, int32_t boneCount) { return index >= 0 && index < boneCount; }

// Walks the surfaces by their packed layout, as the MDM builder reads them,
// and adds the size of their MDM form to mdmSize.
bool CheckSurfaces(const uint8_t* mds, int32_t mdsSize, int64_t* mdmSize) {
    int32_t boneCount = ReadInt32(mds + MdsHeader::boneCount);
    int32_t surfaceCount = ReadInt32(mds + MdsHeader::surfaceCount);
    if (surfaceCount < 0) {
        std::printf("ERROR:The MDS has a negative number of surfaces (%d).\n", surfaceCount);
        return false;
    }
    // at and p are 64-bit, so an offset plus a section size cannot overflow. Each surface starts
    // where the previous one's bone references end.
    int64_t at = ReadInt32(mds + MdsHeader::surfacesOffset);
    for (int32_t k = 0; k < surfaceCount; ++k) {
        if (!FitsIn(mdsSize, at, SurfaceHead::size)) {
            std::printf("ERROR:Surface #%d (head at offset %" PRId64
                        ") reaches past the end of the MDS (%d bytes).\n",
                        k, at, mdsSize);
            return false;
        }
        const uint8_t* head = mds + at;
        int32_t vertexCount = ReadInt32(head + SurfaceHead::vertexCount);
        int32_t triangleCount = ReadInt32(head + SurfaceHead::triangleCount);
        int32_t boneReferenceCount = ReadInt32(head + SurfaceHead::boneReferenceCount);
        // Only the gap between the two offsets is used, as the collapse map's size; the sections
        // are found by walking, not by these offsets. Offsets 340 and 400 give 60 bytes; a
        // reversed pair gives a negative gap, counted as 0.
        int64_t collapseMapSize = int64_t{ReadInt32(head + SurfaceHead::boneReferencesOffset)} -
                                  ReadInt32(head + SurfaceHead::collapseMapOffset);
        if (collapseMapSize < 0) collapseMapSize = 0;
        // One loop over this table reports whichever count is negative, by name, before any of
        // them sizes a walk.
        const struct {
            const char* what;
            int32_t count;
        } counts[] = {{"vertices", vertexCount},
                      {"triangles", triangleCount},
                      {"bone references", boneReferenceCount}};
        for (const auto& count : counts) {
            if (count.count < 0) {
                std::printf("ERROR:Surface #%d has a negative number of %s (%d).\n", k, count.what,
                            count.count);
                return false;
            }
        }
        // The vertices follow the head. Each has a fixed part and then its own weights, so their
        // span is known only by walking them.
        int64_t p = at + SurfaceHead::size;
        int64_t weightTotal = 0;
        for (int32_t v = 0; v < vertexCount; ++v) {
            if (!FitsIn(mdsSize, p, MdsVertex::size)) {
                std::printf("ERROR:Surface #%d, vertex %d (at offset %" PRId64
                            ") reaches past the end of the MDS (%d bytes).\n",
                            k, v, p, mdsSize);
                return false;
            }
            int32_t weightCount = ReadInt32(mds + p + MdsVertex::weightCount);
            if (weightCount < 0) {
                std::printf("ERROR:Surface #%d, vertex %d has a negative number of weights (%d).\n",
                            k, v, weightCount);
                return false;
            }
            p += MdsVertex::size;
            // p has already moved past the vertex's fixed part, so this checks the weights that
            // follow it.
            if (!ArrayFitsIn(mdsSize, p, weightCount, VertexWeight::size)) {
                std::printf(
                    "ERROR:Surface #%d, vertex %d: its %d weights reach past the end of "
                    "the MDS (%d bytes).\n",
                    k, v, weightCount, mdsSize);
                return false;
            }
            for (int32_t w = 0; w < weightCount; ++w, p += VertexWeight::size) {
                int32_t bone = ReadInt32(mds + p + VertexWeight::boneIndex);
                if (!CheckBoneIndex(bone, boneCount)) {
                    std::printf(
                        "ERROR:Surface #%d, vertex %d, weight %d names bone %d, but the "
                        "MDS has %d bones.\n",
                        k, v, w, bone, boneCount);
                    return false;
                }
            }
            weightTotal += weightCount;
        }
        // After the vertices come the triangles, the collapse map and the bone references, checked
        // as one span. With 10 triangles, a 60-byte map and 4 references it is 10 * kTriangleSize
        // + 60 + 16.
        int64_t sectionsSize = int64_t{kTriangleSize} * triangleCount + collapseMapSize +
                               4 * int64_t{boneReferenceCount};
        if (!FitsIn(mdsSize, p, sectionsSize)) {
            std::printf("ERROR:Surface #%d: its %d triangles, %" PRId64
                        "-byte collapse map and %d bone references reach past the end of the "
                        "MDS (%d bytes).\n",
                        k, triangleCount, collapseMapSize, boneReferenceCount, mdsSize);
            return false;
        }
        // Skips the triangles and the map to reach the bone references, the last 4 *
        // boneReferenceCount bytes of the span.
        p += sectionsSize - 4 * int64_t{boneReferenceCount};
        for (int32_t r = 0; r < boneReferenceCount; ++r, p += 4) {
            int32_t bone = ReadInt32(mds + p);
            if (!CheckBoneIndex(bone, boneCount)) {
                std::printf(
                    "ERROR:Surface #%d, bone reference %d names bone %d, but the MDS has "
                    "%d bones.\n",
                    k, r, bone, boneCount);
                return false;
            }
        }
        *mdmSize += SurfaceHead::size + int64_t{MdmVertex::size} * vertexCount +
                    int64_t{VertexWeight::size} * weightTotal + sectionsSize;
        // The MDM size above counts each vertex at MdmVertex::size and keeps the weights and the
        // three sections as they are. The next surface head begins right after the last bone
        // reference.
        at = p;
    }
    return true;
}

}  // namespace

bool CheckMds(const uint8_t* mdsImage, int32_t mdsSize, MdsUse use) {
    // Every header field is read after this, so the header must fit first.
    if (mdsSize < MdsHeader::size) {
        std::printf("ERROR:The MDS is %d bytes long, shorter than its %d-byte header.\n", mdsSize,
                    MdsHeader::size);
        return false;
    }
    int32_t plainCount = 0;
    // Both uses need the skeleton checked, and the MDX size below uses the plain bone count it
    // finds.
    if (!CheckSkeleton(mdsImage, mdsSize, &plainCount)) return false;
    if (use == MdsUse::ForMdx) {
        int32_t frameCount = ReadInt32(mdsImage + MdsHeader::frameCount);
        // The MDX holds the header, every frame restricted to the plain bones and one bone info
        // per plain bone. With 2 plain bones and 10 frames it is MdxHeader::size + 10 *
        // FrameStride(2) + 2 * BoneInfo::size.
        int64_t mdxSize = MdxHeader::size + FrameStride(plainCount) * frameCount +
                          int64_t{BoneInfo::size} * plainCount;
        if (mdxSize > kMdxCapacity) {
            std::printf("ERROR:The MDX would be %" PRId64 " bytes, more than the %d it may hold.\n",
                        mdxSize, kMdxCapacity);
            return false;
        }
        return true;
    }
    // The surface walk and the tag chains each add their MDM size to a total that starts at the
    // header.
    int64_t mdmSize = MdmHeader::size;
    if (!CheckSurfaces(mdsImage, mdsSize, &mdmSize)) return false;
    if (!CheckTagChains(mdsImage, &mdmSize)) return false;
    if (mdmSize > kMdmCapacity) {
        std::printf("ERROR:The MDM would be %" PRId64 " bytes, more than the %d it may hold.\n",
                    mdmSize, kMdmCapacity);
        return false;
    }
    return true;
}

}  // namespace rigsplit
