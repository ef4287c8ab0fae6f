// The three model file formats: record layouts, loading and saving.
//
// All integers are 32-bit little-endian two's complement, all reals IEEE-754
// single precision, little-endian. Each record below is a set of byte offsets
// from the record's first byte, plus its size; images are read and written in
// place through the helpers of bytes.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rigsplit {

constexpr int32_t kMdsCapacity = 10000000;
constexpr int32_t kMdxCapacity = 10000000;
constexpr int32_t kMdmCapacity = 1000000;

constexpr uint32_t kMdsIdent = 0x5753444D;  // "MDSW"
constexpr uint32_t kMdmIdent = 0x574D444D;  // "MDMW"
constexpr uint32_t kMdxIdent = 0x5758444D;  // "MDXW"
constexpr int32_t kMdsVersion = 4;
constexpr int32_t kMdmVersion = 3;
constexpr int32_t kMdxVersion = 2;

constexpr int kNameSize = 64;

// One CompressedBone angle step, in radians: 6.283 / 65536.
constexpr double kAngleUnit = 9.58709716796875e-05;

namespace MdsHeader {
constexpr int ident = 0, version = 4, name = 8, lodScale = 72, lodBias = 76, frameCount = 80,
              boneCount = 84, framesOffset = 88, boneInfosOffset = 92, carriedWord = 96,
              surfaceCount = 100, surfacesOffset = 104, tagCount = 108, tagsOffset = 112,
              eofOffset = 116, size = 120;
}

namespace MdmHeader {
constexpr int ident = 0, version = 4, name = 8, lodScale = 72, lodBias = 76, surfaceCount = 80,
              surfacesOffset = 84, tagCount = 88, tagsOffset = 92, eofOffset = 96, size = 100;
}

namespace MdxHeader {
constexpr int ident = 0, version = 4, name = 8, frameCount = 72, boneCount = 76, framesOffset = 80,
              boneInfosOffset = 84, carriedWord = 88, eofOffset = 92, size = 96;
}

// Thirteen lengths at the start of every frame.
namespace FrameHeader {
constexpr int lengths = 0, lengthCount = 13, size = 52;
}

// Six int16: three rotation angles, an uncompressed word, two offset angles.
namespace CompressedBone {
constexpr int rotationAngles = 0, word3 = 6, offsetAngles = 8, size = 12;
}

namespace BoneInfo {
constexpr int name = 0, parent = 64, boneParam = 68, boneLength = 72, flags = 76, size = 80;
}

// The surface head, the same 176 bytes in MDS and MDM. Its offsets count
// from the surface's first byte.
namespace SurfaceHead {
constexpr int ident = 0, name = 4, shader = 68, shaderIndex = 132, lodMinimum = 136,
              headerOffset = 140, vertexCount = 144, verticesOffset = 148, triangleCount = 152,
              trianglesOffset = 156, collapseMapOffset = 160, boneReferenceCount = 164,
              boneReferencesOffset = 168, nextSurfaceOffset = 172, size = 176;
}

// An MDS vertex: five attribute words, the weight count, two extra words that
// the MDM drops, then the weights.
namespace MdsVertex {
constexpr int attributes = 0, weightCount = 20, extraWords = 24, size = 32;
}

// An MDM vertex: the MDS vertex without its two extra words.
namespace MdmVertex {
constexpr int attributes = 0, weightCount = 20, size = 24;
}

namespace VertexWeight {
constexpr int boneIndex = 0, weight = 4, offset = 8, size = 20;
}

constexpr int kTriangleSize = 12;

namespace MdmTag {
constexpr int name = 0, coord1 = 64, coord2 = 76, coord3 = 88, attachBone = 100, attachOffset = 104,
              boneListCount = 116, boneListOffset = 120, nextTagOffset = 124, size = 128;
}

// Byte stride of one frame of boneCount CompressedBone records, in 64 bits so
// that a file's counts cannot overflow it.
inline int64_t FrameStride(int64_t boneCount) {
    return FrameHeader::size + CompressedBone::size * boneCount;
}

struct Output;

// Where model files are read from and saved to: the disk (DiskFiles), or
// images a front end holds in memory.
constexpr int64_t kCannotOpen = -1;  // read: no such file
constexpr int64_t kCannotRead = -2;  // read: the file could not be read
enum class SaveOutcome { Saved, CannotCreate, CannotWrite };
struct FileAccess {
    void* context = nullptr;
    // Reads the file at path into buffer, at most capacity bytes. Returns the
    // number of bytes read, or kCannotOpen or kCannotRead.
    int64_t (*read)(void* context, const char* path, uint8_t* buffer, int64_t capacity) = nullptr;
    // Makes the file at path hold exactly the size bytes of image.
    SaveOutcome (*save)(void* context, const char* path, const uint8_t* image,
                        size_t size) = nullptr;
};

// The files of the file system. A save never overwrites a regular file in
// place (see save.cpp).
const FileAccess& DiskFiles();

// Loaders. Each reports its banner, reads the file at path through files
// into buffer (at most the format's capacity, which buffer must hold), checks
// ident, that the file holds its whole header, version and size (and,
// for an MDS, that it has frames), and reports
// what it found to out. Returns the image size, the header's eofOffset, which
// then lies between 0 and the number of bytes the file held; returns -1 after
// reporting why the file was refused.
int32_t LoadMds(const char* path, uint8_t* buffer, const FileAccess& files, const Output& out);
int32_t LoadMdm(const char* path, uint8_t* buffer, const FileAccess& files, const Output& out);
int32_t LoadMdx(const char* path, uint8_t* buffer, const FileAccess& files, const Output& out);

struct Finding;
enum class ModelFormat { Mds, Mdm, Mdx };

// The loader's header tests without its messages: ident, the whole header
// inside the bytesRead bytes the file held, version, eofOffset within the
// format's capacity, (MDS) at least one frame, eofOffset not negative and
// not beyond bytesRead. bytes holds the
// file's first bytes and at least HeaderSize(format) of them, zeros where the
// file ended. Returns true when the loader would accept the file; otherwise
// fills fault with the sentence the loader prints after "ERROR:".
bool CheckLoadedHeader(ModelFormat format, const uint8_t* bytes, int64_t bytesRead, Finding* fault);
int HeaderSize(ModelFormat format);
// The most bytes the loader reads of a file of this format.
int32_t Capacity(ModelFormat format);

// Writes the first size bytes of image to path through files, creating the
// file or replacing what it held, so that it ends holding exactly those
// bytes. Reports the export banner and the outcome to out. Returns 1 when
// saved, 0 when the file could not be created or written.
int SaveModelFile(const uint8_t* image, const char* path, int32_t size, const FileAccess& files,
                  const Output& out);

// The disk save behind DiskFiles.
SaveOutcome SaveToDisk(const char* path, const uint8_t* image, size_t size);

}  // namespace rigsplit
