// The fuzz targets: every operation that takes outside bytes, driven in
// memory, with the properties that a correct result must have.
//
// Images are copied into static buffers whose bytes past the image are
// poisoned for AddressSanitizer, so that any read or write outside the
// image is reported even though the buffer goes on. Built images are checked
// against walkers written here from the file layouts alone: they share
// nothing with the library but the little-endian helpers and the offset
// constants.
#include "fuzz/targets.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "driver/config.h"
#include "edit/edit.h"
#include "formats/bytes.h"
#include "formats/formats.h"
#include "inspect/diff.h"
#include "inspect/inspect.h"

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
// Without the sanitizer interface the macros only evaluate their arguments. The arenas then act as
// plain buffers, and reads past an image go unreported.
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace rigsplit::fuzz {

namespace {

// stderr is flushed before abort so that the message is not lost when the process dies.
[[noreturn]] void AbortOnFailure(const char* message) {
    std::fprintf(stderr, "fuzz check failed: %s\n", message);
    std::fflush(stderr);
    std::abort();
}

// Every failed check reaches this handler first. SetFailureHandler swaps it; the default aborts.
FailureHandler g_failureHandler = AbortOnFailure;

// The message takes the form "file:line: condition" and is cut at 511 characters by snprintf.
void Fail(const char* condition, const char* file, int line) {
    char message[512];
    std::snprintf(message, sizeof message, "%s:%d: %s", file, line, condition);
    g_failureHandler(message);
    // A handler that returns would let the target run on a broken state.
    AbortOnFailure(message);
}

// The do/while (0) wrapper makes the macro a single statement, so it nests under an if without
// braces. #condition passes the source text of the failed expression on to Fail.
#define FUZZ_CHECK(condition)                                   \
    do {                                                        \
        if (!(condition)) Fail(#condition, __FILE__, __LINE__); \
    } while (0)

// ---------------------------------------------------------------------------
// Buffers.

// A buffer allocated once; only its first `open` bytes are addressable.
struct Arena {
    // malloc'd once in MakeArena and never freed.
    uint8_t* data;
    size_t capacity;
    // The count of leading bytes now unpoisoned. Place poisons exactly these bytes again before
    // opening a new span.
    size_t open;
};

Arena MakeArena(size_t capacity) {
    // The arena starts fully poisoned, so no byte can be read until Place opens it.
    Arena arena = {static_cast<uint8_t*>(std::malloc(capacity)), capacity, 0};
    if (arena.data == nullptr) AbortOnFailure("out of memory for a fuzz buffer");
    ASAN_POISON_MEMORY_REGION(arena.data, capacity);
    return arena;
}

// Places bytes at the start of the arena; everything after them is poisoned.
uint8_t* Place(Arena& arena, const uint8_t* bytes, size_t size) {
    // A request longer than the capacity is cut down to the capacity. The old span is poisoned
    // before the new one is opened, so bytes left over from a longer earlier image become
    // unreadable. Every call returns the same data pointer: placing into an arena again overwrites
    // what an earlier caller got from it.
    if (size > arena.capacity) size = arena.capacity;
    ASAN_POISON_MEMORY_REGION(arena.data, arena.open);
    ASAN_UNPOISON_MEMORY_REGION(arena.data, size);
    arena.open = size;
    if (size > 0) std::memcpy(arena.data, bytes, size);
    return arena.data;
}

// The image arenas (inputs of the operations, poisoned past the image), the
// loaders' buffers and the builders' and tag replacement's output buffers
// (each the capacity its operation needs, fully addressable).
struct Buffers {
    // mdm and reference are given kMdsCapacity, the same as mds.
    Arena mds, mdm, reference, mdx;
    // Zero-filled output buffers with no poisoning. The builders and ReplaceMdmTags may write
    // anywhere within their capacity.
    uint8_t* load;
    uint8_t* mdmOut;
    uint8_t* mdxOut;
    uint8_t* tagTarget;
};

Buffers& TheBuffers() {
    // Built on the first call and kept for the life of the process. Allocation failure aborts
    // instead of letting a target run on null buffers.
    static Buffers buffers = [] {
        Buffers b;
        b.mds = MakeArena(kMdsCapacity);
        b.mdm = MakeArena(kMdsCapacity);
        b.reference = MakeArena(kMdsCapacity);
        b.mdx = MakeArena(kMdxCapacity);
        b.load = static_cast<uint8_t*>(std::calloc(kMdsCapacity, 1));
        b.mdmOut = static_cast<uint8_t*>(std::calloc(kMdmCapacity, 1));
        b.mdxOut = static_cast<uint8_t*>(std::calloc(kMdxCapacity, 1));
        b.tagTarget = static_cast<uint8_t*>(std::calloc(kMdmCapacity, 1));
        if (b.load == nullptr || b.mdmOut == nullptr || b.mdxOut == nullptr ||
            b.tagTarget == nullptr) {
            AbortOnFailure("out of memory for a fuzz buffer");
        }
        return b;
    }();
    return buffers;
}

// ---------------------------------------------------------------------------
// The scratch file through which the loaders and the parser are fed.

std::string& ScratchPath() {
    // mkstemp creates a file with a unique name. The descriptor is closed at once, because the
    // loaders and the parser open the file by path. A TMPDIR that is set and non-empty replaces
    // /tmp, and the file is unlinked at exit.
    static std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        std::string pattern =
            std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/rigsplit-fuzz-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        int fd = mkstemp(name.data());
        if (fd < 0) AbortOnFailure("cannot create the fuzz scratch file");
        close(fd);
        std::atexit([] { unlink(ScratchPath().c_str()); });
        return std::string(name.data());
    }();
    return path;
}

const char* WriteScratch(const uint8_t* data, size_t size) {
    // Each call truncates the file and rewrites all of it, so no earlier input survives. Zero
    // bytes leave an empty file. The returned pointer is the static path's c_str and stays valid,
    // since the path never changes after it is built.
    const char* path = ScratchPath().c_str();
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) AbortOnFailure("cannot open the fuzz scratch file");
    if (size > 0 && std::fwrite(data, 1, size, file) != size) {
        AbortOnFailure("cannot write the fuzz scratch file");
    }
    std::fclose(file);
    return path;
}

// ---------------------------------------------------------------------------
// Small helpers.

int32_t Int32At(const uint8_t* data) { return ReadInt32(data); }

uint32_t Bits(const uint8_t* p) { return ReadUint32(p); }

// Exponent bits all ones and a nonzero mantissa. Example: 0x7FC00000 is a NaN, while 0x7F800000,
// an infinity, is not.
bool IsNanBits(uint32_t bits) { return (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x7FFFFFu); }

// True when after equals before, or differs only inside 4-byte words that
// are NaN on both sides (a multiplication may quiet a signalling NaN).
bool SameButNan(const uint8_t* before, const uint8_t* after, size_t size) {
    // Each differing byte is tested in every 4-byte window that contains it and fits inside the
    // buffer, whether aligned or not. A difference at index 5 is tried in the windows starting at
    // 2, 3, 4 and 5. A difference is excused only when one such window holds a NaN both before and
    // after.
    for (size_t i = 0; i < size; ++i) {
        if (before[i] == after[i]) continue;
        bool explained = false;
        for (size_t j = i >= 3 ? i - 3 : 0; j <= i && j + 4 <= size; ++j) {
            if (IsNanBits(Bits(before + j)) && IsNanBits(Bits(after + j))) {
                explained = true;
                break;
            }
        }
        if (!explained) return false;
    }
    return true;
}

bool Fits(int64_t size, int64_t offset, int64_t length) {
    // length is compared with size - offset so that offset + length is never formed and cannot
    // overflow. Negative offsets or lengths fail.
    return offset >= 0 && length >= 0 && offset <= size && length <= size - offset;
}

// The header of an image, zeros past the end of a file shorter than it, so
// that its fields can be read before its length is judged.
std::vector<uint8_t> PaddedHeader(const uint8_t* data, size_t size, size_t headerSize) {
    // Bytes past a short file stay zero. A truncated file is then judged on zero fields without
    // reading beyond the input.
    std::vector<uint8_t> header(headerSize, 0);
    std::memcpy(header.data(), data, size < headerSize ? size : headerSize);
    return header;
}

// Checks a loader's verdict on the file of size bytes at data: it accepts
// exactly a file with the right ident, a whole header, the right version and
// a size between 0 and the bytes present (and the cap), and an MDS only with
// frames. Returns the
// image size the operations get: the loader's result, or the whole input.
int32_t CheckLoad(int32_t result, const uint8_t* data, size_t size, const uint8_t* loaded,
                  uint32_t ident, int32_t version, int headerSize, int eofField, int frameField,
                  int32_t capacity) {
    // The loader sees at most the cap: held is the input length limited to capacity. The eof
    // offset must be non-negative, within the cap and within the bytes held. A frameField of -1
    // switches off the frame test used for the MDS.
    std::vector<uint8_t> header = PaddedHeader(data, size, static_cast<size_t>(headerSize));
    int32_t eofOffset = ReadInt32(header.data() + eofField);
    size_t held = size < static_cast<size_t>(capacity) ? size : static_cast<size_t>(capacity);
    bool valid = ReadUint32(header.data()) == ident && held >= static_cast<size_t>(headerSize) &&
                 ReadInt32(header.data() + 4) == version &&
                 eofOffset >= 0 && eofOffset <= capacity &&
                 static_cast<size_t>(eofOffset) <= held &&
                 (frameField < 0 || ReadInt32(header.data() + frameField) >= 1);
    FUZZ_CHECK(result == -1 || result >= 0);
    FUZZ_CHECK(valid == (result >= 0));
    // On refusal the operations still run, on the held bytes of the raw input, so that they meet
    // unchecked images too.
    if (result < 0) return static_cast<int32_t>(held);
    FUZZ_CHECK(result == eofOffset);
    // The loader's buffer must hold the file's first held bytes, not only the first eofOffset
    // bytes.
    FUZZ_CHECK(std::memcmp(loaded, data, held) == 0);
    return result;
}

// ---------------------------------------------------------------------------
// What an MDS holds, read independently of the builders.

struct MdsFacts {
    // Both stay false whenever ReadMdsFacts returns early, which makes the fuzz target expect the
    // matching build to refuse.
    bool forMdx = false;  // the MDX build may read it
    bool forMdm = false;  // the MDM build may read it (base frame aside)
    int32_t boneCount = 0, frameCount = 0, plainCount = 0;
    int32_t framesOffset = 0, boneInfosOffset = 0, surfaceCount = 0, surfacesOffset = 0;
    // For a plain bone this is its MDX index. For a tag bone it is the MDX index of the next plain
    // bone, and equals plainCount when no plain bone follows.
    std::vector<int32_t> mdsToMdx;    // number of plain bones before each bone
    std::vector<int32_t> plainBones;  // MDS index of each plain bone
    // The exact byte lengths the builds must return. They are meaningful only when the matching
    // forMdx or forMdm is true.
    int64_t mdmSize = 0, mdxSize = 0;
    int32_t tagCount = 0;
};

bool IsPlain(const uint8_t* mds, const MdsFacts& facts, int32_t bone) {
    // No range check: callers must already know that bone < boneCount and that the bone records
    // fit in the image.
    return ReadInt32(mds + facts.boneInfosOffset + int64_t{BoneInfo::size} * bone +
                     BoneInfo::flags) == 0;
}

int32_t ParentOf(const uint8_t* mds, const MdsFacts& facts, int32_t bone) {
    return ReadInt32(mds + facts.boneInfosOffset + int64_t{BoneInfo::size} * bone +
                     BoneInfo::parent);
}

// True when a bone index that a build writes for MDS bone stays inside the
// MDX skeleton: a plain bone, or a tag bone with a plain bone after it.
bool StaysInSkeleton(const uint8_t* mds, const MdsFacts& facts, int32_t bone) {
    // Example: with bones plain, tag, plain, the tag maps to 1 < 2 and stays. With plain, plain,
    // tag, the tag maps to 2, equal to the plain count, and leaves the skeleton.
    return IsPlain(mds, facts, bone) ||
           facts.mdsToMdx[static_cast<size_t>(bone)] < facts.plainCount;
}

// Walks one MDS surface by its packed layout; returns false when a record
// lies outside the image or names a bone that does not exist or that leaves
// the MDX skeleton. Adds the size
// of its MDM form and moves at past it.
bool WalkMdsSurface(const uint8_t* mds, int64_t size, const MdsFacts& facts, int64_t* at,
                    int64_t* mdmSize) {
    // The walk follows the packed layout from the surface head and never reads the stored
    // next-surface offset. It moves through the head, then each vertex and its weights, then
    // triangles, the collapse map and the bone references. The collapse map's span is the
    // difference of two stored offsets, clamped to zero when negative. The MDM size adds
    // MdmVertex::size, not MdsVertex::size, per vertex.
    if (!Fits(size, *at, SurfaceHead::size)) return false;
    const uint8_t* head = mds + *at;
    int32_t vertexCount = ReadInt32(head + SurfaceHead::vertexCount);
    int32_t triangleCount = ReadInt32(head + SurfaceHead::triangleCount);
    int32_t referenceCount = ReadInt32(head + SurfaceHead::boneReferenceCount);
    int64_t collapse = int64_t{ReadInt32(head + SurfaceHead::boneReferencesOffset)} -
                       ReadInt32(head + SurfaceHead::collapseMapOffset);
    if (collapse < 0) collapse = 0;
    if (vertexCount < 0 || triangleCount < 0 || referenceCount < 0) return false;
    int64_t p = *at + SurfaceHead::size;
    int64_t mdm = SurfaceHead::size;
    for (int32_t v = 0; v < vertexCount; ++v) {
        if (!Fits(size, p, MdsVertex::size)) return false;
        int32_t weightCount = ReadInt32(mds + p + MdsVertex::weightCount);
        if (weightCount < 0) return false;
        p += MdsVertex::size;
        // Weights are checked as one block before any of them is read, so a huge count fails
        // before the loop starts.
        if (!Fits(size, p, int64_t{VertexWeight::size} * weightCount)) return false;
        for (int32_t w = 0; w < weightCount; ++w, p += VertexWeight::size) {
            int32_t bone = ReadInt32(mds + p);
            if (bone < 0 || bone >= facts.boneCount) return false;
            if (!StaysInSkeleton(mds, facts, bone)) return false;
        }
        mdm += MdmVertex::size + int64_t{VertexWeight::size} * weightCount;
    }
    int64_t rest = int64_t{kTriangleSize} * triangleCount + collapse + 4 * int64_t{referenceCount};
    if (!Fits(size, p, rest)) return false;
    // Steps over the triangles and the collapse map to the first bone reference, which the loop
    // below reads.
    p += rest - 4 * int64_t{referenceCount};
    for (int32_t r = 0; r < referenceCount; ++r, p += 4) {
        int32_t bone = ReadInt32(mds + p);
        if (bone < 0 || bone >= facts.boneCount) return false;
        if (!StaysInSkeleton(mds, facts, bone)) return false;
    }
    *mdmSize += mdm + rest;
    *at = p;
    return true;
}

// The checks run in order, and each failure returns at once. forMdx is settled before any surface
// is walked, so a broken surface or tag refuses only the MDM.
MdsFacts ReadMdsFacts(const uint8_t* mds, int32_t size) {
    MdsFacts facts;
    if (size < MdsHeader::size) return facts;
    facts.boneCount = ReadInt32(mds + MdsHeader::boneCount);
    facts.frameCount = ReadInt32(mds + MdsHeader::frameCount);
    facts.framesOffset = ReadInt32(mds + MdsHeader::framesOffset);
    facts.boneInfosOffset = ReadInt32(mds + MdsHeader::boneInfosOffset);
    facts.surfaceCount = ReadInt32(mds + MdsHeader::surfaceCount);
    facts.surfacesOffset = ReadInt32(mds + MdsHeader::surfacesOffset);
    if (facts.boneCount < 0 || facts.boneCount > kMaxBones || facts.frameCount < 0) return facts;
    // An empty array is never looked for, wherever its offset points.
    if (facts.boneCount > 0 &&
        !Fits(size, facts.boneInfosOffset, int64_t{BoneInfo::size} * facts.boneCount)) {
        return facts;
    }
    // Each MDS frame is a header plus one compressed record per bone, tag bones included.
    int64_t stride = FrameHeader::size + int64_t{CompressedBone::size} * facts.boneCount;
    if (facts.frameCount > 0 && !Fits(size, facts.framesOffset, stride * facts.frameCount)) {
        return facts;
    }
    for (int32_t i = 0; i < facts.boneCount; ++i) {
        int32_t parent = ParentOf(mds, facts, i);
        if (parent < -1 || parent >= facts.boneCount) return facts;
        facts.mdsToMdx.push_back(facts.plainCount);
        if (IsPlain(mds, facts, i)) {
            facts.plainBones.push_back(i);
            ++facts.plainCount;
        }
    }
    // Beyond the plain-bone limit both forMdx and forMdm stay false.
    if (facts.plainCount > kMaxPlainBones) return facts;
    int64_t n = facts.plainCount;
    // The header, then each frame with records for the plain bones only, then one bone record per
    // plain bone.
    facts.mdxSize = MdxHeader::size +
                    (FrameHeader::size + int64_t{CompressedBone::size} * n) * facts.frameCount +
                    int64_t{BoneInfo::size} * n;
    // Every MDX parent inside the MDX skeleton, and every chain of them ending.
    std::vector<int32_t> mdxParents;
    bool parentsSound = true;
    for (int32_t bone : facts.plainBones) {
        int32_t parent = ParentOf(mds, facts, bone);
        // A plain bone whose parent is a trailing tag bone would get the MDX parent plainCount,
        // which is outside the skeleton.
        if (parent != -1 && !StaysInSkeleton(mds, facts, parent)) parentsSound = false;
        mdxParents.push_back(parent == -1 ? -1 : facts.mdsToMdx[static_cast<size_t>(parent)]);
    }
    for (int32_t j = 0; parentsSound && j < facts.plainCount; ++j) {
        int32_t q = j;
        // A chain longer than plainCount steps must revisit a bone, so the parents form a cycle
        // and the MDX is refused.
        for (int32_t steps = 0; q != -1; q = mdxParents[static_cast<size_t>(q)]) {
            if (++steps > facts.plainCount) {
                parentsSound = false;
                break;
            }
        }
    }
    facts.forMdx = facts.mdxSize <= kMdxCapacity && parentsSound;

    // Surfaces, then one tag per tag bone with its chain of ancestors.
    if (facts.surfaceCount < 0) return facts;
    int64_t mdmSize = MdmHeader::size;
    int64_t at = facts.surfacesOffset;
    for (int32_t k = 0; k < facts.surfaceCount; ++k) {
        if (!WalkMdsSurface(mds, size, facts, &at, &mdmSize)) return facts;
    }
    for (int32_t i = 0; i < facts.boneCount; ++i) {
        if (IsPlain(mds, facts, i)) continue;
        int32_t q = ParentOf(mds, facts, i);
        // A tag bone with no parent has nothing to attach to, and the MDM is refused.
        if (q == -1) return facts;
        int32_t length = 0;
        for (; q != -1; q = ParentOf(mds, facts, q)) {
            // More steps than there are bones means a cycle among the ancestors.
            if (++length > facts.boneCount) return facts;
            if (!StaysInSkeleton(mds, facts, q)) return facts;
        }
        // Each tag record carries four bytes per ancestor in its bone list.
        mdmSize += MdmTag::size + 4 * int64_t{length};
        ++facts.tagCount;
    }
    facts.mdmSize = mdmSize;
    facts.forMdm = mdmSize <= kMdmCapacity;
    return facts;
}

// ---------------------------------------------------------------------------
// Strict walk of a built MDM, side by side with the MDS it was built from.

constexpr char kMdmName[] = "models/players/temperate/allied/soldier/body.mdm";
// The name written into every built MDX, checked byte for byte by CheckBuiltMdx. kMdmName plays
// the same part for the MDM.
constexpr char kMdxName[] = "output/animations/human/base/body.mdx";

bool NameFieldIs(const uint8_t* field, const char* text) {
    // Equal only when the field starts with the text and every byte after it, up to kNameSize, is
    // zero.
    size_t length = std::strlen(text);
    if (std::memcmp(field, text, length) != 0) return false;
    for (size_t i = length; i < static_cast<size_t>(kNameSize); ++i) {
        if (field[i] != 0) return false;
    }
    return true;
}

// Index that a built MDM stores for MDS bone: its MDX index, or for a tag
// bone the MDX index of the next plain bone (the plain count when none
// follows). Never beyond the plain count.
int32_t MappedBone(const MdsFacts& facts, int32_t bone) {
    // mdsToMdx must already be filled for every bone, which holds once the bone loop in
    // ReadMdsFacts has completed.
    return facts.mdsToMdx[static_cast<size_t>(bone)];
}

void CheckMappedIndex(const MdsFacts& facts, const uint8_t* mds, int32_t mdsBone, int32_t mdmBone) {
    FUZZ_CHECK(mdmBone == MappedBone(facts, mdsBone));
    // A tag bone may map to plainCount; a plain bone must map below it.
    FUZZ_CHECK(mdmBone >= 0 && mdmBone <= facts.plainCount);
    if (IsPlain(mds, facts, mdsBone)) FUZZ_CHECK(mdmBone < facts.plainCount);
}

// Checks one built surface at mdm + at against the MDS surface at mds + from;
// returns its size and moves from past the MDS surface.
int64_t CheckBuiltSurface(const uint8_t* mds, const MdsFacts& facts, int64_t* from,
                          const uint8_t* mdm, int64_t mdmSize, int64_t at) {
    // Surfaces are laid end to end from the header. The built head keeps the MDS name, shader,
    // lodMinimum and counts. It stores ident 9 and shaderIndex 0, a header offset of -at pointing
    // back to the start of the image, and a vertices offset equal to the head size.
    FUZZ_CHECK(Fits(mdmSize, at, SurfaceHead::size));
    const uint8_t* src = mds + *from;
    const uint8_t* dst = mdm + at;
    int32_t vertexCount = ReadInt32(src + SurfaceHead::vertexCount);
    FUZZ_CHECK(ReadInt32(dst + SurfaceHead::ident) == 9);
    FUZZ_CHECK(std::memcmp(dst + SurfaceHead::name, src + SurfaceHead::name, kNameSize) == 0);
    FUZZ_CHECK(std::memcmp(dst + SurfaceHead::shader, src + SurfaceHead::shader, kNameSize) == 0);
    FUZZ_CHECK(ReadInt32(dst + SurfaceHead::shaderIndex) == 0);
    FUZZ_CHECK(Bits(dst + SurfaceHead::lodMinimum) == Bits(src + SurfaceHead::lodMinimum));
    FUZZ_CHECK(ReadInt32(dst + SurfaceHead::headerOffset) == -at);
    FUZZ_CHECK(ReadInt32(dst + SurfaceHead::vertexCount) == vertexCount);
    FUZZ_CHECK(ReadInt32(dst + SurfaceHead::verticesOffset) == SurfaceHead::size);
    FUZZ_CHECK(Bits(dst + SurfaceHead::triangleCount) == Bits(src + SurfaceHead::triangleCount));
    FUZZ_CHECK(Bits(dst + SurfaceHead::boneReferenceCount) ==
               Bits(src + SurfaceHead::boneReferenceCount));
    // Each section keeps the span the MDS head gives it, the vertices 8 bytes
    // shorter per vertex; the arithmetic wraps like the stored words.
    uint32_t triangles =
        176u - 8u * static_cast<uint32_t>(vertexCount) +
        (Bits(src + SurfaceHead::trianglesOffset) - Bits(src + SurfaceHead::verticesOffset));
    uint32_t collapse = triangles + (Bits(src + SurfaceHead::collapseMapOffset) -
                                     Bits(src + SurfaceHead::trianglesOffset));
    uint32_t references = collapse + (Bits(src + SurfaceHead::boneReferencesOffset) -
                                      Bits(src + SurfaceHead::collapseMapOffset));
    uint32_t next = references + (Bits(src + SurfaceHead::nextSurfaceOffset) -
                                  Bits(src + SurfaceHead::boneReferencesOffset));
    FUZZ_CHECK(Bits(dst + SurfaceHead::trianglesOffset) == triangles);
    FUZZ_CHECK(Bits(dst + SurfaceHead::collapseMapOffset) == collapse);
    FUZZ_CHECK(Bits(dst + SurfaceHead::boneReferencesOffset) == references);
    FUZZ_CHECK(Bits(dst + SurfaceHead::nextSurfaceOffset) == next);

    int64_t s = *from + SurfaceHead::size;
    int64_t d = at + SurfaceHead::size;
    for (int32_t v = 0; v < vertexCount; ++v) {
        FUZZ_CHECK(Fits(mdmSize, d, MdmVertex::size));
        // The first MdmVertex::size bytes of each MDS vertex are copied verbatim. The MDS vertex
        // is longer, and the rest of it is dropped.
        FUZZ_CHECK(std::memcmp(mdm + d, mds + s, MdmVertex::size) == 0);
        int32_t weightCount = ReadInt32(mdm + d + MdmVertex::weightCount);
        FUZZ_CHECK(weightCount >= 0);
        s += MdsVertex::size;
        d += MdmVertex::size;
        FUZZ_CHECK(Fits(mdmSize, d, int64_t{VertexWeight::size} * weightCount));
        for (int32_t w = 0; w < weightCount; ++w) {
            // Only the bone index of a weight is remapped; the weight and offset bytes after it
            // are copied unchanged.
            CheckMappedIndex(facts, mds, ReadInt32(mds + s), ReadInt32(mdm + d));
            FUZZ_CHECK(std::memcmp(mdm + d + VertexWeight::weight, mds + s + VertexWeight::weight,
                                   VertexWeight::size - VertexWeight::weight) == 0);
            s += VertexWeight::size;
            d += VertexWeight::size;
        }
    }
    int64_t triangleBytes = int64_t{kTriangleSize} * ReadInt32(src + SurfaceHead::triangleCount);
    int64_t collapseBytes = int64_t{ReadInt32(src + SurfaceHead::boneReferencesOffset)} -
                            ReadInt32(src + SurfaceHead::collapseMapOffset);
    if (collapseBytes < 0) collapseBytes = 0;
    FUZZ_CHECK(Fits(mdmSize, d, triangleBytes + collapseBytes));
    // Triangles and the collapse map are copied as one block, with the collapse span clamped
    // exactly as in WalkMdsSurface.
    FUZZ_CHECK(std::memcmp(mdm + d, mds + s, static_cast<size_t>(triangleBytes + collapseBytes)) ==
               0);
    s += triangleBytes + collapseBytes;
    d += triangleBytes + collapseBytes;
    int32_t referenceCount = ReadInt32(src + SurfaceHead::boneReferenceCount);
    FUZZ_CHECK(Fits(mdmSize, d, 4 * int64_t{referenceCount}));
    for (int32_t r = 0; r < referenceCount; ++r, s += 4, d += 4) {
        CheckMappedIndex(facts, mds, ReadInt32(mds + s), ReadInt32(mdm + d));
    }
    *from = s;
    // from ends after the MDS bone references, the packed position, whatever the stored
    // next-surface offset says.
    return d - at;
}

void CheckBuiltTag(const uint8_t* mds, const MdsFacts& facts, int32_t bone, const uint8_t* mdm,
                   int64_t mdmSize, int64_t at) {
    // Callers pass only tag bones. forMdm guarantees that the parent is not -1 and that every
    // ancestor stays in the skeleton.
    const uint8_t* info = mds + facts.boneInfosOffset + int64_t{BoneInfo::size} * bone;
    FUZZ_CHECK(Fits(mdmSize, at, MdmTag::size));
    const uint8_t* tag = mdm + at;
    FUZZ_CHECK(std::memcmp(tag + MdmTag::name, info + BoneInfo::name, kNameSize) == 0);
    int32_t parent = ReadInt32(info + BoneInfo::parent);
    FUZZ_CHECK(ReadInt32(tag + MdmTag::attachBone) == MappedBone(facts, parent));
    std::vector<int32_t> chain;
    // Example with the rigged bones of the corpus: tag_chained's parent is bone 2, then 1, then 0,
    // and mdsToMdx is {0, 1, 2, 2, 2, 3}. The chain is {2, 1, 0}, stored root first as 0, 1, 2,
    // and attachBone is 2, the MDX index of arm.
    for (int32_t q = parent; q != -1; q = ParentOf(mds, facts, q)) {
        chain.push_back(MappedBone(facts, q));
    }
    int32_t count = static_cast<int32_t>(chain.size());
    FUZZ_CHECK(ReadInt32(tag + MdmTag::boneListCount) == count);
    FUZZ_CHECK(ReadInt32(tag + MdmTag::boneListOffset) == MdmTag::size);
    FUZZ_CHECK(ReadInt32(tag + MdmTag::nextTagOffset) == MdmTag::size + 4 * count);
    FUZZ_CHECK(Fits(mdmSize, at + MdmTag::size, 4 * int64_t{count}));
    for (int32_t j = 0; j < count; ++j) {
        int32_t entry = ReadInt32(tag + MdmTag::size + 4 * j);
        FUZZ_CHECK(entry == chain[static_cast<size_t>(count - 1 - j)]);
        FUZZ_CHECK(entry >= 0 && entry <= facts.plainCount);
    }
    // The rotation columns are unit vectors turned three times: no component
    // can leave [-1, 1] by more than the roundings.
    for (int c = 0; c < 9; ++c) {
        float value = ReadFloat(tag + MdmTag::coord1 + 4 * c);
        FUZZ_CHECK(std::fabs(value) <= 1.0001f);
    }
    // The attach offset has the bone's length; it is finite when that is.
    float length = ReadFloat(info + BoneInfo::boneLength);
    // The norm of the offset must equal |length| to a relative 1e-5. The tiny absolute term lets a
    // zero length pass with a zero offset.
    if (std::isfinite(length)) {
        double sum = 0;
        for (int c = 0; c < 3; ++c) {
            double value = ReadFloat(tag + MdmTag::attachOffset + 4 * c);
            FUZZ_CHECK(std::isfinite(value));
            sum += value * value;
        }
        FUZZ_CHECK(std::fabs(std::sqrt(sum) - std::fabs(double{length})) <=
                   1e-5 * std::fabs(double{length}) + 1e-30);
    }
}

void CheckBuiltMdm(const uint8_t* mds, const MdsFacts& facts, const uint8_t* mdm, int32_t mdmSize) {
    // The built size must be exactly the size ReadMdsFacts derived.
    FUZZ_CHECK(mdmSize >= MdmHeader::size && mdmSize <= kMdmCapacity);
    FUZZ_CHECK(mdmSize == facts.mdmSize);
    FUZZ_CHECK(ReadUint32(mdm + MdmHeader::ident) == kMdmIdent);
    FUZZ_CHECK(ReadInt32(mdm + MdmHeader::version) == kMdmVersion);
    FUZZ_CHECK(NameFieldIs(mdm + MdmHeader::name, kMdmName));
    FUZZ_CHECK(Bits(mdm + MdmHeader::lodScale) == Bits(mds + MdsHeader::lodScale));
    FUZZ_CHECK(Bits(mdm + MdmHeader::lodBias) == Bits(mds + MdsHeader::lodBias));
    FUZZ_CHECK(ReadInt32(mdm + MdmHeader::surfaceCount) == facts.surfaceCount);
    FUZZ_CHECK(ReadInt32(mdm + MdmHeader::surfacesOffset) == MdmHeader::size);
    FUZZ_CHECK(ReadInt32(mdm + MdmHeader::tagCount) == facts.tagCount);
    FUZZ_CHECK(ReadInt32(mdm + MdmHeader::eofOffset) == mdmSize);

    int64_t from = facts.surfacesOffset;
    int64_t at = MdmHeader::size;
    for (int32_t k = 0; k < facts.surfaceCount; ++k) {
        at += CheckBuiltSurface(mds, facts, &from, mdm, mdmSize, at);
    }
    FUZZ_CHECK(ReadInt32(mdm + MdmHeader::tagsOffset) == at);
    // Tags come in the order of the tag bones in the MDS. The walk follows each stored next
    // offset, which CheckBuiltTag has just required to equal the record's length.
    for (int32_t i = 0; i < facts.boneCount; ++i) {
        if (IsPlain(mds, facts, i)) continue;
        CheckBuiltTag(mds, facts, i, mdm, mdmSize, at);
        at += ReadInt32(mdm + at + MdmTag::nextTagOffset);
    }
    // Nothing may follow the last tag.
    FUZZ_CHECK(at == mdmSize);
}

// The MDX a build must give, laid out here from the MDS.
void CheckBuiltMdx(const uint8_t* mds, const MdsFacts& facts, const uint8_t* mdx, int32_t mdxSize) {
    // expected starts zeroed, so every byte not written here, the name's padding included, must be
    // zero in the build. Frames keep their headers and the compressed records of the plain bones
    // in MDX order. The bone records follow, with parents remapped.
    FUZZ_CHECK(mdxSize == facts.mdxSize);
    std::vector<uint8_t> expected(static_cast<size_t>(mdxSize), 0);
    uint8_t* e = expected.data();
    int32_t n = facts.plainCount;
    int64_t mdsStride = FrameHeader::size + int64_t{CompressedBone::size} * facts.boneCount;
    int64_t mdxStride = FrameHeader::size + int64_t{CompressedBone::size} * n;
    // The bone records start right after the last frame.
    int64_t boneInfos = MdxHeader::size + mdxStride * facts.frameCount;
    WriteUint32(e + MdxHeader::ident, kMdxIdent);
    WriteInt32(e + MdxHeader::version, kMdxVersion);
    std::memcpy(e + MdxHeader::name, kMdxName, sizeof kMdxName - 1);
    WriteInt32(e + MdxHeader::frameCount, facts.frameCount);
    WriteInt32(e + MdxHeader::boneCount, n);
    WriteInt32(e + MdxHeader::framesOffset, MdxHeader::size);
    WriteInt32(e + MdxHeader::boneInfosOffset, static_cast<int32_t>(boneInfos));
    // Copied as raw bytes, whatever they hold.
    std::memcpy(e + MdxHeader::carriedWord, mds + MdsHeader::carriedWord, 4);
    WriteInt32(e + MdxHeader::eofOffset, mdxSize);
    for (int32_t f = 0; f < facts.frameCount; ++f) {
        const uint8_t* from = mds + facts.framesOffset + mdsStride * f;
        uint8_t* to = e + MdxHeader::size + mdxStride * f;
        std::memcpy(to, from, FrameHeader::size);
        for (int32_t j = 0; j < n; ++j) {
            std::memcpy(
                to + FrameHeader::size + CompressedBone::size * j,
                from + FrameHeader::size +
                    int64_t{CompressedBone::size} * facts.plainBones[static_cast<size_t>(j)],
                CompressedBone::size);
        }
    }
    for (int32_t j = 0; j < n; ++j) {
        uint8_t* to = e + boneInfos + BoneInfo::size * j;
        std::memcpy(to,
                    mds + facts.boneInfosOffset +
                        int64_t{BoneInfo::size} * facts.plainBones[static_cast<size_t>(j)],
                    BoneInfo::size);
        int32_t parent = ReadInt32(to + BoneInfo::parent);
        // A root keeps its parent of -1; every other parent becomes its MDX index.
        if (parent != -1) WriteInt32(to + BoneInfo::parent, MappedBone(facts, parent));
    }
    FUZZ_CHECK(std::memcmp(mdx, e, expected.size()) == 0);
}

// ---------------------------------------------------------------------------
// The edits, modelled on copies.

// RescaleMdm on a copy, walking the stored counts and offsets. Returns false
// when a record it would scale lies outside the image.
bool ModelRescaleMdm(uint8_t* image, int32_t size, float factor) {
    // Unlike WalkMdsSurface, this follows the stored offsets: vertices from the surface head, the
    // next surface by its stored step, tags by their next offsets. It scales the three offset
    // floats of each weight and the attach offset of each tag. Negative surface or vertex counts
    // scale nothing. A negative weight count fails Fits, and the model then returns false.
    if (size < MdmHeader::size) return false;
    int32_t surfaceCount = ReadInt32(image + MdmHeader::surfaceCount);
    int64_t at = ReadInt32(image + MdmHeader::surfacesOffset);
    for (int32_t s = 0; s < surfaceCount; ++s) {
        if (!Fits(size, at, SurfaceHead::size)) return false;
        int32_t vertexCount = ReadInt32(image + at + SurfaceHead::vertexCount);
        int64_t vertex = at + ReadInt32(image + at + SurfaceHead::verticesOffset);
        for (int32_t v = 0; v < vertexCount; ++v) {
            if (!Fits(size, vertex, MdmVertex::size)) return false;
            int32_t weightCount = ReadInt32(image + vertex + MdmVertex::weightCount);
            vertex += MdmVertex::size;
            if (!Fits(size, vertex, int64_t{VertexWeight::size} * weightCount)) return false;
            for (int32_t w = 0; w < weightCount; ++w, vertex += VertexWeight::size) {
                for (int c = 0; c < 3; ++c) {
                    uint8_t* p = image + vertex + VertexWeight::offset + 4 * c;
                    WriteFloat(p, ReadFloat(p) * factor);
                }
            }
        }
        // The step is not checked. A zero or negative step makes the walk revisit records and
        // scale them again, and the model expects the same of the library.
        at += ReadInt32(image + at + SurfaceHead::nextSurfaceOffset);
    }
    int32_t tagCount = ReadInt32(image + MdmHeader::tagCount);
    at = ReadInt32(image + MdmHeader::tagsOffset);
    for (int32_t t = 0; t < tagCount; ++t) {
        if (!Fits(size, at, MdmTag::size)) return false;
        for (int c = 0; c < 3; ++c) {
            uint8_t* p = image + at + MdmTag::attachOffset + 4 * c;
            WriteFloat(p, ReadFloat(p) * factor);
        }
        at += ReadInt32(image + at + MdmTag::nextTagOffset);
    }
    return true;
}

bool ModelRescaleMdx(uint8_t* image, int32_t size, float factor) {
    // Negative frame or bone counts scale nothing. In each frame, only the leading
    // FrameHeader::lengthCount floats of the header are scaled; in each bone record, only the bone
    // length.
    if (size < MdxHeader::size) return false;
    int32_t frameCount = ReadInt32(image + MdxHeader::frameCount);
    int32_t boneCount = ReadInt32(image + MdxHeader::boneCount);
    int64_t framesOffset = ReadInt32(image + MdxHeader::framesOffset);
    int64_t boneInfosOffset = ReadInt32(image + MdxHeader::boneInfosOffset);
    int64_t stride = FrameHeader::size + int64_t{CompressedBone::size} * boneCount;
    for (int32_t f = 0; f < frameCount; ++f) {
        int64_t at = framesOffset + stride * f;
        if (!Fits(size, at, FrameHeader::size)) return false;
        for (int c = 0; c < FrameHeader::lengthCount; ++c) {
            uint8_t* p = image + at + 4 * c;
            WriteFloat(p, ReadFloat(p) * factor);
        }
    }
    for (int32_t j = 0; j < boneCount; ++j) {
        int64_t at = boneInfosOffset + int64_t{BoneInfo::size} * j;
        if (!Fits(size, at, BoneInfo::size)) return false;
        uint8_t* p = image + at + BoneInfo::boneLength;
        WriteFloat(p, ReadFloat(p) * factor);
    }
    return true;
}

// Runs rescale on a copy of image by 100 and by percent, checking both
// against the unchanged image and the model.
void CheckRescale(int (*rescale)(uint8_t*, int32_t, int32_t, const Output&),
                  bool (*model)(uint8_t*, int32_t, float), Arena& arena, const uint8_t* image,
                  int32_t size, int32_t percent) {
    // Both runs work on the same arena pointer, and each Place first restores the original bytes.
    // At 100 the image may change only inside words that are NaN on both sides. A refusal at
    // percent must leave the image untouched. An acceptance must match the model run on a copy,
    // and the model must itself succeed then.
    size_t bytes = static_cast<size_t>(size);
    uint8_t* work = Place(arena, image, bytes);
    int result = rescale(work, size, 100, Silent());
    FUZZ_CHECK(result == 1 || result == -1);
    FUZZ_CHECK(SameButNan(image, work, bytes));

    work = Place(arena, image, bytes);
    result = rescale(work, size, percent, Silent());
    FUZZ_CHECK(result == 1 || result == -1);
    if (result == -1) {
        FUZZ_CHECK(std::memcmp(image, work, bytes) == 0);
        return;
    }
    std::vector<uint8_t> expected(image, image + bytes);
    FUZZ_CHECK(model(expected.data(), size, ScaleFactor(percent)));
    FUZZ_CHECK(std::memcmp(expected.data(), work, bytes) == 0);
}

// ReplaceMdxBones on copies; the result and the edited bytes must be what the
// bone walk gives.
void CheckReplaceMdxBones(Arena& targetArena, Arena& referenceArena, const uint8_t* target,
                          int32_t targetSize, const uint8_t* reference, int32_t referenceSize) {
    // Refusal comes first: either image is shorter than a header, the bone counts differ, or the
    // bone records lie outside an image or overlap its header. A refusal must leave the target
    // untouched, and the reference is never written in any case.
    size_t bytes = static_cast<size_t>(targetSize);
    uint8_t* work = Place(targetArena, target, bytes);
    const uint8_t* ref = Place(referenceArena, reference, static_cast<size_t>(referenceSize));
    int result = ReplaceMdxBones(work, targetSize, ref, referenceSize, Silent());
    FUZZ_CHECK(result == 1 || result == -1);
    FUZZ_CHECK(std::memcmp(ref, reference, static_cast<size_t>(referenceSize)) == 0);

    bool refused = targetSize < MdxHeader::size || referenceSize < MdxHeader::size;
    int32_t boneCount = 0;
    int64_t targetBones = 0, referenceBones = 0;
    if (!refused) {
        boneCount = ReadInt32(target + MdxHeader::boneCount);
        targetBones = ReadInt32(target + MdxHeader::boneInfosOffset);
        referenceBones = ReadInt32(reference + MdxHeader::boneInfosOffset);
        refused = boneCount != ReadInt32(reference + MdxHeader::boneCount) ||
                  (boneCount > 0 &&
                   (!Fits(targetSize, targetBones, int64_t{BoneInfo::size} * boneCount) ||
                    !Fits(referenceSize, referenceBones, int64_t{BoneInfo::size} * boneCount) ||
                    targetBones < MdxHeader::size || referenceBones < MdxHeader::size));
    }
    if (refused) {
        FUZZ_CHECK(result == -1);
        FUZZ_CHECK(std::memcmp(work, target, bytes) == 0);
        return;
    }
    std::vector<uint8_t> expected(target, target + bytes);
    int32_t matched = 0;
    for (int32_t r = 0; r < boneCount; ++r) {
        const uint8_t* from = reference + referenceBones + int64_t{BoneInfo::size} * r;
        for (int32_t t = 0; t < boneCount; ++t) {
            uint8_t* to = expected.data() + targetBones + int64_t{BoneInfo::size} * t;
            bool same = true;
            // Names compare equal up to their first zero byte, or across all kNameSize bytes when
            // neither has one.
            for (int i = 0; i < kNameSize; ++i) {
                if (to[i] != from[i]) {
                    same = false;
                    break;
                }
                if (to[i] == 0) break;
            }
            if (!same) continue;
            // For each reference bone, the first target bone with its name receives 8 bytes from
            // boneParam. Later bones with the same name are never written.
            std::memcpy(to + BoneInfo::boneParam, from + BoneInfo::boneParam, 8);
            ++matched;
            break;
        }
    }
    // Succeeds only when every reference bone found a name. Even a failed replacement keeps the
    // bones it did copy, and expected holds those too.
    FUZZ_CHECK(result == (matched == boneCount ? 1 : -1));
    FUZZ_CHECK(std::memcmp(work, expected.data(), bytes) == 0);
}

void CheckReplaceMdmTags(const uint8_t* target, int32_t targetSize, Arena& referenceArena,
                         const uint8_t* reference, int32_t referenceSize) {
    size_t bytes = static_cast<size_t>(targetSize);
    // The target goes to the unpoisoned output buffer of kMdmCapacity rather than an arena,
    // because the result may be longer than the input.
    uint8_t* work = TheBuffers().tagTarget;
    std::memcpy(work, target, bytes);
    const uint8_t* ref = Place(referenceArena, reference, static_cast<size_t>(referenceSize));
    int32_t result = ReplaceMdmTags(work, targetSize, ref, referenceSize, Silent());
    FUZZ_CHECK(result >= 0 || result == -1);
    FUZZ_CHECK(std::memcmp(ref, reference, static_cast<size_t>(referenceSize)) == 0);
    if (result == -1) {
        FUZZ_CHECK(std::memcmp(work, target, bytes) == 0);
        return;
    }
    FUZZ_CHECK(targetSize >= MdmHeader::size && referenceSize >= MdmHeader::size);
    int32_t targetTags = ReadInt32(target + MdmHeader::tagsOffset);
    int32_t referenceTags = ReadInt32(reference + MdmHeader::tagsOffset);
    int32_t referenceEnd = ReadInt32(reference + MdmHeader::eofOffset);
    FUZZ_CHECK(0 <= referenceTags && referenceTags <= referenceEnd &&
               referenceEnd <= referenceSize);
    FUZZ_CHECK(0 <= targetTags && targetTags <= targetSize);
    int64_t block = int64_t{referenceEnd} - referenceTags;
    // The target keeps everything before its tags offset, and the reference's block from its tags
    // to its eof follows it. Example: target tags at 500, reference tags from 300 to 420, new size
    // 620.
    int64_t newSize = targetTags + block;
    FUZZ_CHECK(newSize <= kMdmCapacity);
    FUZZ_CHECK(result == newSize);
    // Every surface of the target lies before its tags: a surface after
    // them would be lost.
    int32_t surfaceCount = ReadInt32(target + MdmHeader::surfaceCount);
    FUZZ_CHECK(surfaceCount >= 0);
    int64_t at = ReadInt32(target + MdmHeader::surfacesOffset);
    for (int32_t s = 0; s < surfaceCount; ++s) {
        FUZZ_CHECK(Fits(targetSize, at, SurfaceHead::size));
        FUZZ_CHECK(at + SurfaceHead::size <= targetTags);
        int32_t step = ReadInt32(target + at + SurfaceHead::nextSurfaceOffset);
        // Every step but the last must move forward, so no surface is read twice or lies beyond
        // the tags.
        FUZZ_CHECK(s + 1 == surfaceCount || step > 0);
        at += step;
    }
    // Only the bytes up to the new size, at least a header, are compared; whatever lies beyond a
    // shrunken image is free. The tag count comes from the reference, and the eof word becomes the
    // new size.
    size_t compared = static_cast<size_t>(newSize > MdmHeader::size ? newSize : MdmHeader::size);
    std::vector<uint8_t> expected(compared > bytes ? compared : bytes, 0);
    std::memcpy(expected.data(), target, bytes);
    std::memcpy(expected.data() + targetTags, reference + referenceTags,
                static_cast<size_t>(block));
    std::memcpy(expected.data() + MdmHeader::tagCount, reference + MdmHeader::tagCount, 4);
    WriteInt32(expected.data() + MdmHeader::eofOffset, static_cast<int32_t>(newSize));
    FUZZ_CHECK(std::memcmp(work, expected.data(), compared) == 0);
}

// ---------------------------------------------------------------------------
// Agreement with rigsplit-inspect: a file it calls sound is one every
// operation that reads its kind accepts, and an operation given sound files
// writes a sound file.

inspect::Report InspectImages(std::vector<inspect::InputFile> files, bool pairCheck) {
    // Inspects the files in the order given; a pair check adds the fit between them to the report.
    inspect::Options options;
    options.pairCheck = pairCheck;
    return inspect::InspectFiles(files, options);
}

// rigsplit-inspect's report on one file of size bytes, as it lies on disk.
inspect::FileReport InspectImage(const uint8_t* bytes, size_t size) {
    // One file inspected alone, with no pair check.
    return InspectImages({{"file", {bytes, bytes + size}}}, false).files[0];
}

bool CalledSound(const inspect::FileReport& file, inspect::FileKind kind) {
    // A recognised kind and no fault; warnings do not count against it.
    return file.kind == kind && file.fault.kind == FaultKind::None;
}

bool HasWarning(const inspect::FileReport& file, FaultKind kind) {
    for (const Notice& warning : file.warnings) {
        if (warning.first.kind == kind) return true;
    }
    return false;
}

// MODE 3 against the inspector's verdict on the MDS file: a sound MDS builds
// both files (the MDM at any base frame of its animation), a refused one is
// not sound; both files built are sound, the MDM unless the MDS's notice
// says that it keeps stored offsets that disagree with its layout, and
// without any notice they are a fitting pair.
void CheckMdsAgreement(const uint8_t* file, size_t fileBytes, bool loaded, const uint8_t* mds,
                       int32_t mdsSize, int32_t baseFrame, int32_t mdmSize, int32_t mdxSize) {
    // A loaded MDS has at least one frame, since CheckLoad requires it, so frame 0 is always in
    // range. Rebuilding at frame 0 overwrites mdmOut, so the later checks see that build. The
    // inspector must call the MDS sound exactly when both builds succeed.
    inspect::FileReport verdict = InspectImage(file, fileBytes);
    bool sound = CalledSound(verdict, inspect::FileKind::Mds);
    if (!loaded) {
        FUZZ_CHECK(!sound);
        return;
    }
    Buffers& buffers = TheBuffers();
    int32_t frameCount = mdsSize >= MdsHeader::size ? ReadInt32(mds + MdsHeader::frameCount) : 0;
    if (baseFrame < 0 || baseFrame >= frameCount) {
        // Refused for the base frame alone; the first frame shows the MDS's own verdict.
        mdmSize = BuildMdm(mds, mdsSize, buffers.mdmOut, 0, Silent());
    }
    FUZZ_CHECK(sound == (mdmSize >= 0 && mdxSize >= 0));
    if (!sound) return;

    inspect::Report built =
        InspectImages({{"built.mdm", {buffers.mdmOut, buffers.mdmOut + mdmSize}},
                       {"built.mdx", {buffers.mdxOut, buffers.mdxOut + mdxSize}}},
                      true);
    if (!HasWarning(verdict, FaultKind::SurfaceSizeMismatch)) {
        FUZZ_CHECK(CalledSound(built.files[0], inspect::FileKind::Mdm));
    }
    FUZZ_CHECK(CalledSound(built.files[1], inspect::FileKind::Mdx));
    if (verdict.warnings.empty()) {
        FUZZ_CHECK(built.pair.checked && built.pair.misfits.empty());
    }
}

// The MDM operations against the inspector's verdicts: a sound MDM is
// reported, rescaled and given its own tags; a rescale of a sound MDM and a
// tag replacement between two sound MDMs write a sound MDM.
void CheckMdmAgreement(const uint8_t* target, size_t targetBytes, int32_t mdmSize,
                       const uint8_t* reference, size_t referenceBytes, int32_t percent) {
    // Each Place on buffers.mdm and buffers.reference overwrites the earlier contents at the same
    // pointer. A sound MDM must report with 1 and take back its own tags at its own size, and a
    // rescale at the input percent must be accepted and inspect as sound. The reference is placed
    // at its full file length, not a loaded size.
    Buffers& buffers = TheBuffers();
    bool sound = CalledSound(InspectImage(target, targetBytes), inspect::FileKind::Mdm);
    bool referenceSound =
        CalledSound(InspectImage(reference, referenceBytes), inspect::FileKind::Mdm);
    size_t bytes = static_cast<size_t>(mdmSize);
    if (sound) {
        const uint8_t* mdm = Place(buffers.mdm, target, bytes);
        FUZZ_CHECK(ReportMdm(mdm, mdmSize, Silent()) == 1);
        uint8_t* work = buffers.tagTarget;
        std::memcpy(work, target, bytes);
        const uint8_t* self = Place(buffers.reference, target, bytes);
        int32_t replaced = ReplaceMdmTags(work, mdmSize, self, mdmSize, Silent());
        FUZZ_CHECK(replaced == mdmSize);
        uint8_t* scaled = Place(buffers.mdm, target, bytes);
        FUZZ_CHECK(RescaleMdm(scaled, mdmSize, percent, Silent()) == 1);
        FUZZ_CHECK(CalledSound(InspectImage(scaled, bytes), inspect::FileKind::Mdm));
    }
    if (sound && referenceSound) {
        uint8_t* work = buffers.tagTarget;
        std::memcpy(work, target, bytes);
        const uint8_t* ref = Place(buffers.reference, reference, referenceBytes);
        int32_t replaced =
            ReplaceMdmTags(work, mdmSize, ref, static_cast<int32_t>(referenceBytes), Silent());
        // The two tag blocks may together exceed the buffer; nothing else refuses.
        FUZZ_CHECK(replaced >= 0 || int64_t{ReadInt32(target + MdmHeader::tagsOffset)} +
                                            ReadInt32(reference + MdmHeader::eofOffset) -
                                            ReadInt32(reference + MdmHeader::tagsOffset) >
                                        kMdmCapacity);
        if (replaced >= 0) {
            FUZZ_CHECK(CalledSound(InspectImage(work, static_cast<size_t>(replaced)),
                                   inspect::FileKind::Mdm));
        }
    }
}

// The MDX operations against the inspector's verdicts: a sound MDX is
// rescaled and takes its own bones' parameters; what they and a bone
// replacement between two sound MDXs write is sound.
void CheckMdxAgreement(const uint8_t* target, size_t targetBytes, int32_t mdxSize,
                       const uint8_t* reference, size_t referenceBytes, int32_t percent) {
    // A sound MDX must accept the rescale and its own bones. The self-reference is a copy placed
    // in the reference arena, so target and reference are separate buffers. A replacement from a
    // second sound MDX may fail, but what it writes on success must inspect as sound.
    Buffers& buffers = TheBuffers();
    bool sound = CalledSound(InspectImage(target, targetBytes), inspect::FileKind::Mdx);
    if (!sound) return;
    size_t bytes = static_cast<size_t>(mdxSize);
    uint8_t* work = Place(buffers.mdx, target, bytes);
    FUZZ_CHECK(RescaleMdx(work, mdxSize, percent, Silent()) == 1);
    FUZZ_CHECK(CalledSound(InspectImage(work, bytes), inspect::FileKind::Mdx));
    work = Place(buffers.mdx, target, bytes);
    std::vector<uint8_t> copy(target, target + bytes);
    const uint8_t* self = Place(buffers.reference, copy.data(), bytes);
    FUZZ_CHECK(ReplaceMdxBones(work, mdxSize, self, mdxSize, Silent()) == 1);
    FUZZ_CHECK(CalledSound(InspectImage(work, bytes), inspect::FileKind::Mdx));
    if (!CalledSound(InspectImage(reference, referenceBytes), inspect::FileKind::Mdx)) return;
    work = Place(buffers.mdx, target, bytes);
    const uint8_t* ref = Place(buffers.reference, reference, referenceBytes);
    if (ReplaceMdxBones(work, mdxSize, ref, static_cast<int32_t>(referenceBytes), Silent()) == 1) {
        FUZZ_CHECK(CalledSound(InspectImage(work, bytes), inspect::FileKind::Mdx));
    }
}

// Splits a two-image input; false when it is too short to hold the prefix.
bool SplitInput(const uint8_t* data, size_t size, const uint8_t** target, size_t* targetSize,
                const uint8_t** reference, size_t* referenceSize, int32_t* percent) {
    // The split word, taken modulo rest + 1, gives any split from 0 to rest. Example: rest 10 and
    // word 25 give split 3, a 3-byte target and a 7-byte reference. The second word gives the
    // percent.
    if (size < kSplitPrefix) return false;
    size_t rest = size - kSplitPrefix;
    size_t split = ReadUint32(data) % (rest + 1);
    *percent = Int32At(data + 4);
    *target = data + kSplitPrefix;
    *targetSize = split;
    *reference = data + kSplitPrefix + split;
    *referenceSize = rest - split;
    return true;
}

}  // namespace

void SetFailureHandler(FailureHandler handler) {
    // A null handler restores the default, which aborts.
    g_failureHandler = handler != nullptr ? handler : AbortOnFailure;
}

void SilenceStdout() {
    // stdout is flushed first so that buffered output is not lost when the stream is redirected.
    std::fflush(stdout);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) AbortOnFailure("cannot silence stdout");
}

int FuzzConfig(const uint8_t* data, size_t size) {
    RunConfig before;
    // Filling with 0x5A and putting "unset" in every text field makes any byte the parser changes
    // visible. keysSet starts at 0, so every set bit comes from the parse.
    std::memset(&before, 0x5A, sizeof before);
    char* texts[] = {before.MDS,          before.MDM,       before.MDX,
                     before.MDMNAME,      before.MDXNAME,   before.REFERENCEMDM,
                     before.REFERENCEMDX, before.MDMSOURCE, before.MDXSOURCE};
    for (char* text : texts) std::strcpy(text, "unset");
    before.keysSet = 0;
    RunConfig config = before;
    int result = ParseConfigFile(WriteScratch(data, size), &config, Silent());
    FUZZ_CHECK(result == 1 || result == -1);
    // No bit may be set at or above kKeyCount.
    FUZZ_CHECK((config.keysSet >> kKeyCount) == 0);

    struct Field {
        int key;
        size_t offset, width;  // width 0: an integer
    };
    const Field fields[] = {
        {kKeyMode, offsetof(RunConfig, MODE), 0},
        {kKeyMds, offsetof(RunConfig, MDS), sizeof before.MDS},
        {kKeyMdm, offsetof(RunConfig, MDM), sizeof before.MDM},
        {kKeyMdx, offsetof(RunConfig, MDX), sizeof before.MDX},
        {kKeyReport, offsetof(RunConfig, REPORT), 0},
        {kKeyBaseFrame, offsetof(RunConfig, BASEFRAME), 0},
        {kKeyReplaceMdmName, offsetof(RunConfig, REPLACEMDMNAME), 0},
        {kKeyMdmName, offsetof(RunConfig, MDMNAME), sizeof before.MDMNAME},
        {kKeyReplaceMdxName, offsetof(RunConfig, REPLACEMDXNAME), 0},
        {kKeyMdxName, offsetof(RunConfig, MDXNAME), sizeof before.MDXNAME},
        {kKeyRescaleFactor, offsetof(RunConfig, RESCALEFACTOR), 0},
        {kKeyReferenceMdm, offsetof(RunConfig, REFERENCEMDM), sizeof before.REFERENCEMDM},
        {kKeyReferenceMdx, offsetof(RunConfig, REFERENCEMDX), sizeof before.REFERENCEMDX},
        {kKeyMdmSource, offsetof(RunConfig, MDMSOURCE), sizeof before.MDMSOURCE},
        {kKeyMdxSource, offsetof(RunConfig, MDXSOURCE), sizeof before.MDXSOURCE},
    };
    const auto* oldBytes = reinterpret_cast<const uint8_t*>(&before);
    const auto* newBytes = reinterpret_cast<const uint8_t*>(&config);
    for (const Field& field : fields) {
        // Integer fields are compared as four bytes; text fields across their whole width.
        size_t width = field.width != 0 ? field.width : sizeof(int32_t);
        bool set = (config.keysSet >> field.key) & 1u;
        // A key the parse does not mark as set must leave its field byte-identical.
        if (!set) {
            FUZZ_CHECK(std::memcmp(oldBytes + field.offset, newBytes + field.offset, width) == 0);
        } else if (field.width != 0) {
            // A text field holds a terminated string within its width.
            FUZZ_CHECK(std::memchr(newBytes + field.offset, 0, width) != nullptr);
        }
    }
    // MODE=9 in the corpus meets this check: a mode outside 1 to 7 must not be marked as set.
    if (config.keysSet & (1u << kKeyMode)) FUZZ_CHECK(config.MODE >= 1 && config.MODE <= 7);
    return 0;
}

int FuzzMds(const uint8_t* data, size_t size) {
    // Inputs too short to hold the base-frame word are skipped.
    if (size < 4) return 0;
    Buffers& buffers = TheBuffers();
    int32_t baseFrame = Int32At(data);
    const uint8_t* image = data + 4;
    size_t imageBytes = size - 4;

    int32_t loaded = LoadMds(WriteScratch(image, imageBytes), buffers.load, DiskFiles(), Silent());
    int32_t mdsSize =
        CheckLoad(loaded, image, imageBytes, buffers.load, kMdsIdent, kMdsVersion, MdsHeader::size,
                  MdsHeader::eofOffset, MdsHeader::frameCount, kMdsCapacity);
    // The builds read the placed copy, where bytes past mdsSize are poisoned. facts come from the
    // input itself.
    const uint8_t* mds = Place(buffers.mds, image, static_cast<size_t>(mdsSize));
    MdsFacts facts = ReadMdsFacts(image, mdsSize);

    int32_t mdmSize = BuildMdm(mds, mdsSize, buffers.mdmOut, baseFrame, Silent());
    // A build must leave the MDS unchanged.
    FUZZ_CHECK(std::memcmp(mds, image, static_cast<size_t>(mdsSize)) == 0);
    // The MDM also needs a base frame inside the animation; facts.forMdm ignores the base frame.
    bool mdmValid = facts.forMdm && baseFrame >= 0 && baseFrame < facts.frameCount;
    FUZZ_CHECK(mdmSize == -1 || mdmSize >= 0);
    FUZZ_CHECK(mdmValid == (mdmSize >= 0));
    if (mdmSize >= 0) {
        CheckBuiltMdm(image, facts, buffers.mdmOut, mdmSize);
        // The report and the rescale get the built MDM with nothing after it.
        const uint8_t* built = buffers.mdmOut;
        const uint8_t* mdm = Place(buffers.mdm, built, static_cast<size_t>(mdmSize));
        int report = ReportMdm(mdm, mdmSize, Silent());
        FUZZ_CHECK(report == 1 || report == -1);
        // Only 100 is tried here, since this target's input carries no percent.
        CheckRescale(RescaleMdm, ModelRescaleMdm, buffers.mdm, built, mdmSize, 100);
    }

    int32_t mdxSize = BuildMdx(mds, mdsSize, buffers.mdxOut, Silent());
    FUZZ_CHECK(std::memcmp(mds, image, static_cast<size_t>(mdsSize)) == 0);
    FUZZ_CHECK(mdxSize == -1 || mdxSize >= 0);
    FUZZ_CHECK(facts.forMdx == (mdxSize >= 0));
    if (mdxSize >= 0) {
        CheckBuiltMdx(image, facts, buffers.mdxOut, mdxSize);
        std::vector<uint8_t> built(buffers.mdxOut, buffers.mdxOut + mdxSize);
        CheckRescale(RescaleMdx, ModelRescaleMdx, buffers.mdx, built.data(), mdxSize, 100);
        // Every bone of a built MDX finds itself by name.
        uint8_t* target = Place(buffers.mdx, built.data(), built.size());
        const uint8_t* reference = Place(buffers.reference, built.data(), built.size());
        // Every name in a built MDX finds a bone; with duplicate names the first one is found.
        FUZZ_CHECK(ReplaceMdxBones(target, mdxSize, reference, mdxSize, Silent()) == 1);
    }
    CheckMdsAgreement(image, imageBytes, loaded >= 0, mds, mdsSize, baseFrame, mdmSize, mdxSize);
    return 0;
}

int FuzzMdm(const uint8_t* data, size_t size) {
    const uint8_t *target, *reference;
    size_t targetBytes, referenceBytes;
    int32_t percent;
    if (!SplitInput(data, size, &target, &targetBytes, &reference, &referenceBytes, &percent)) {
        return 0;
    }
    // Images over the capacity are skipped, not cut down.
    if (targetBytes > static_cast<size_t>(kMdmCapacity) ||
        referenceBytes > static_cast<size_t>(kMdmCapacity)) {
        return 0;
    }
    Buffers& buffers = TheBuffers();
    int32_t loaded =
        LoadMdm(WriteScratch(target, targetBytes), buffers.load, DiskFiles(), Silent());
    int32_t mdmSize = CheckLoad(loaded, target, targetBytes, buffers.load, kMdmIdent, kMdmVersion,
                                MdmHeader::size, MdmHeader::eofOffset, -1, kMdmCapacity);

    // Runs on the loader's size, or on the whole input when the loader refused.
    const uint8_t* mdm = Place(buffers.mdm, target, static_cast<size_t>(mdmSize));
    int report = ReportMdm(mdm, mdmSize, Silent());
    FUZZ_CHECK(report == 1 || report == -1);
    FUZZ_CHECK(std::memcmp(mdm, target, static_cast<size_t>(mdmSize)) == 0);

    // The rescale and the tag replacement get the input's bytes and size even when the loader
    // refused them.
    CheckRescale(RescaleMdm, ModelRescaleMdm, buffers.mdm, target, mdmSize, percent);
    CheckReplaceMdmTags(target, mdmSize, buffers.reference, reference,
                        static_cast<int32_t>(referenceBytes));
    CheckMdmAgreement(target, targetBytes, mdmSize, reference, referenceBytes, percent);
    return 0;
}

int FuzzMdx(const uint8_t* data, size_t size) {
    const uint8_t *target, *reference;
    size_t targetBytes, referenceBytes;
    int32_t percent;
    if (!SplitInput(data, size, &target, &targetBytes, &reference, &referenceBytes, &percent)) {
        return 0;
    }
    if (targetBytes > static_cast<size_t>(kMdxCapacity) ||
        referenceBytes > static_cast<size_t>(kMdxCapacity)) {
        return 0;
    }
    Buffers& buffers = TheBuffers();
    int32_t loaded =
        LoadMdx(WriteScratch(target, targetBytes), buffers.load, DiskFiles(), Silent());
    int32_t mdxSize = CheckLoad(loaded, target, targetBytes, buffers.load, kMdxIdent, kMdxVersion,
                                MdxHeader::size, MdxHeader::eofOffset, -1, kMdxCapacity);

    // The reference is given at its full length, never judged by a loader.
    CheckRescale(RescaleMdx, ModelRescaleMdx, buffers.mdx, target, mdxSize, percent);
    CheckReplaceMdxBones(buffers.mdx, buffers.reference, target, mdxSize, reference,
                         static_cast<int32_t>(referenceBytes));
    CheckMdxAgreement(target, targetBytes, mdxSize, reference, referenceBytes, percent);
    return 0;
}

int FuzzInspect(const uint8_t* data, size_t size) {
    // Inputs too short for the prefix are skipped.
    if (size < kSplitPrefix) return 0;
    size_t rest = size - kSplitPrefix;
    size_t split = ReadUint32(data) % (rest + 1);
    const uint8_t* images = data + kSplitPrefix;
    std::vector<inspect::InputFile> files = {{"first", {images, images + split}}};
    // A second file is inspected only when the split leaves bytes for it.
    if (split < rest) files.push_back({"second", {images + split, images + rest}});
    inspect::Options options;
    // The pair check is on when the low bit of the percent word's first byte is 0.
    options.pairCheck = (data[4] & 1) == 0;

    inspect::Report report = inspect::InspectFiles(files, options);
    for (char c : inspect::ReportText(report)) {
        // Text output may hold only printable ASCII and newlines.
        FUZZ_CHECK(c == '\n' || (c >= 0x20 && c < 0x7F));
    }
    nlohmann::json document = nlohmann::json::parse(inspect::ReportJson(report), nullptr, false);
    FUZZ_CHECK(!document.is_discarded());
    FUZZ_CHECK(document["exitStatus"] == inspect::ExitStatus(report));
    FUZZ_CHECK(document["files"].size() == files.size());
    std::string dot = inspect::ReportDot(report);
    FUZZ_CHECK(dot.rfind("digraph skeletons {\n", 0) == 0 && dot.back() == '\n');
    for (const inspect::FileReport& file : report.files) {
        // A file of unknown kind must carry a fault.
        FUZZ_CHECK(file.kind != inspect::FileKind::Unknown || file.fault.kind != FaultKind::None);
    }
    return 0;
}

namespace {

void CheckRecords(const inspect::RecordsChange& change) {
    // No section may compare more records than either file holds, and a scaled change must have at
    // least one differing record.
    FUZZ_CHECK(change.differing >= 0 && change.differing <= change.compared);
    FUZZ_CHECK(change.compared <= change.beforeCount && change.compared <= change.afterCount);
    FUZZ_CHECK(!change.scaled || change.differing > 0);
}

// The parts of a diff that swapping the files keeps: how many changes each
// section holds and the exit status.
std::vector<size_t> DiffShape(const inspect::DiffReport& diff) {
    // Section counts in a fixed order, followed by the field and record counts of each surface in
    // turn.
    std::vector<size_t> shape = {diff.header.size(),
                                 diff.bones.size(),
                                 diff.surfaces.size(),
                                 diff.tags.size(),
                                 diff.frames.size(),
                                 diff.frameRecords.size(),
                                 static_cast<size_t>(inspect::DiffExitStatus(diff))};
    for (const inspect::SurfaceDiff& surface : diff.surfaces) {
        shape.push_back(surface.fields.size());
        shape.push_back(surface.records.size());
    }
    return shape;
}

}  // namespace

int FuzzDiff(const uint8_t* data, size_t size) {
    // Inputs too short for the prefix are skipped. When the split reaches the end, the second file
    // is empty.
    if (size < kSplitPrefix) return 0;
    size_t rest = size - kSplitPrefix;
    size_t split = ReadUint32(data) % (rest + 1);
    const uint8_t* images = data + kSplitPrefix;
    inspect::InputFile first{"first", {images, images + split}};
    inspect::InputFile second{"second", {images + split, images + rest}};

    inspect::DiffReport diff = inspect::DiffFiles(first, second);
    int status = inspect::DiffExitStatus(diff);
    FUZZ_CHECK(status >= 0 && status <= 2);
    for (char c : inspect::DiffText(diff)) {
        FUZZ_CHECK(c == '\n' || (c >= 0x20 && c < 0x7F));
    }
    nlohmann::json document = nlohmann::json::parse(inspect::DiffJson(diff), nullptr, false);
    FUZZ_CHECK(!document.is_discarded());
    FUZZ_CHECK(document["exitStatus"] == status);
    // "same" in the JSON must mean exit status 0.
    FUZZ_CHECK(document["same"] == (status == 0));
    CheckRecords(diff.boneLengths);
    for (const inspect::RecordsChange& change : diff.frameRecords) CheckRecords(change);
    for (const inspect::SurfaceDiff& surface : diff.surfaces) {
        for (const inspect::RecordsChange& change : surface.records) CheckRecords(change);
    }

    // Swapping the files must keep every count and the exit status.
    FUZZ_CHECK(DiffShape(inspect::DiffFiles(second, first)) == DiffShape(diff));
    inspect::DiffReport self = inspect::DiffFiles(first, first);
    bool sound =
        self.before.kind != inspect::FileKind::Unknown && self.before.fault.kind == FaultKind::None;
    // A file diffed against itself must give status 0 when it is recognised with no fault, and 2
    // otherwise.
    FUZZ_CHECK(inspect::DiffExitStatus(self) == (sound ? 0 : 2));
    return 0;
}

}  // namespace rigsplit::fuzz
