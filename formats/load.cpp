// Loading whole model files into the work buffers, with the header checks
// that make an image safe to hand on.
#include <cstdio>
#include <cstring>

#include "formats/bytes.h"
#include "formats/formats.h"

namespace rigsplit {

namespace {

struct LoaderKind {
    const char* label;  // "MDS", "MDM", "MDX"
    const char* banner;
    int32_t capacity;
    uint32_t ident;
    int32_t version;
    int headerSize;
    int eofOffsetField;
    int frameCountField;  // -1: not tested
    const char* wrongIdent;
    const char* wrongVersion;
    const char* tooLarge;
    const char* accepted;
};

constexpr LoaderKind kMds = {"MDS",
                             "\n--- Loading MDS ---\n\n",
                             kMdsCapacity,
                             kMdsIdent,
                             kMdsVersion,
                             MdsHeader::size,
                             MdsHeader::eofOffset,
                             MdsHeader::frameCount,
                             "ERROR:This MDS seems to be wrong file.\n",
                             "ERROR:This MDS version is not supported.\n",
                             "ERROR:This MDS is too large.\n",
                             "This MDS seems to be valid.\nMDS has been loaded.\n"};

constexpr LoaderKind kMdm = {"MDM",
                             "\n--- Loading MDM ---\n\n",
                             kMdmCapacity,
                             kMdmIdent,
                             kMdmVersion,
                             MdmHeader::size,
                             MdmHeader::eofOffset,
                             -1,
                             "ERROR:This seems to be wrong MDM file.\n",
                             "ERROR:This MDM version is not supported.\n",
                             "ERROR:This MDM is too large.\n",
                             "This MDM seems to be valid.\nMDM has been loaded.\n"};

constexpr LoaderKind kMdx = {"MDX",
                             "\n--- Loading MDX ---\n\n",
                             kMdxCapacity,
                             kMdxIdent,
                             kMdxVersion,
                             MdxHeader::size,
                             MdxHeader::eofOffset,
                             -1,
                             "ERROR:This seems to be wrong MDX file.\n",
                             "ERROR:This MDX version is not supported.\n",
                             "ERROR:This MDX is too large.\n",
                             "This MDX seems to be valid.\nMDX has been loaded.\n"};

int32_t LoadModelFile(const LoaderKind& kind, const char* path, uint8_t* buffer) {
    std::fputs(kind.banner, stdout);
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::printf("ERROR:Failed to open file[ %s ].\n", path);
        return -1;
    }
    size_t bytesRead = std::fread(buffer, 1, static_cast<size_t>(kind.capacity), file);
    bool readFailed = std::ferror(file) != 0;
    std::fclose(file);
    if (readFailed) {
        std::printf("ERROR:Failed to read file.\n");
        return -1;
    }
    // The header tests see zeros where a short file ends; only the header is
    // cleared, so the rest of the buffer stays untouched.
    size_t headerSize = static_cast<size_t>(kind.headerSize);
    if (bytesRead < headerSize) std::memset(buffer + bytesRead, 0, headerSize - bytesRead);

    std::printf("Checking %s Header...", kind.label);
    if (ReadUint32(buffer) != kind.ident) {
        std::fputs(kind.wrongIdent, stdout);
        return -1;
    }
    if (ReadInt32(buffer + 4) != kind.version) {
        std::fputs(kind.wrongVersion, stdout);
        return -1;
    }
    int32_t eofOffset = ReadInt32(buffer + kind.eofOffsetField);
    if (eofOffset > kind.capacity) {
        std::fputs(kind.tooLarge, stdout);
        return -1;
    }
    if (kind.frameCountField >= 0 && ReadInt32(buffer + kind.frameCountField) < 1) {
        std::printf("ERROR:This MDS has no animation data.\n");
        return -1;
    }
    if (eofOffset < 0) {
        std::printf("ERROR:This %s gives a negative size (Offset to EOF %d).\n", kind.label,
                    eofOffset);
        return -1;
    }
    if (static_cast<size_t>(eofOffset) > bytesRead) {
        std::printf(
            "ERROR:This %s is cut short: the file holds %d bytes, but its header gives "
            "%d (Offset to EOF).\n",
            kind.label, static_cast<int>(bytesRead), eofOffset);
        return -1;
    }
    std::fputs(kind.accepted, stdout);
    return eofOffset;
}

}  // namespace

int32_t LoadMds(const char* path, uint8_t* buffer) { return LoadModelFile(kMds, path, buffer); }
int32_t LoadMdm(const char* path, uint8_t* buffer) { return LoadModelFile(kMdm, path, buffer); }
int32_t LoadMdx(const char* path, uint8_t* buffer) { return LoadModelFile(kMdx, path, buffer); }

}  // namespace rigsplit
