// Loading whole model files into the work buffers, with the header checks
// that make an image safe to hand on.
#include <cstdio>
#include <cstring>

#include "formats/bytes.h"
#include "formats/check.h"
#include "formats/formats.h"
#include "formats/output.h"
#include "formats/walk.h"

namespace rigsplit {

namespace {

// Per-format constants and printed messages that let a single loader and a single header check
// serve all three formats. KindOf picks the instance. Capacity bounds both the read and the
// header's eofOffset.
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

// Only kMds sets frameCountField, so only an MDS can be refused as NoFrames. The message strings
// are printed exactly as given after "ERROR:".
constexpr LoaderKind kMds = {"MDS",
                             "\n--- Loading MDS ---\n\n",
                             kMdsCapacity,
                             kMdsIdent,
                             kMdsVersion,
                             MdsHeader::size,
                             MdsHeader::eofOffset,
                             MdsHeader::frameCount,
                             "This MDS seems to be wrong file.",
                             "This MDS version is not supported.",
                             "This MDS is too large.",
                             "This MDS seems to be valid.\nMDS has been loaded.\n"};

constexpr LoaderKind kMdm = {"MDM",
                             "\n--- Loading MDM ---\n\n",
                             kMdmCapacity,
                             kMdmIdent,
                             kMdmVersion,
                             MdmHeader::size,
                             MdmHeader::eofOffset,
                             -1,
                             "This seems to be wrong MDM file.",
                             "This MDM version is not supported.",
                             "This MDM is too large.",
                             "This MDM seems to be valid.\nMDM has been loaded.\n"};

constexpr LoaderKind kMdx = {"MDX",
                             "\n--- Loading MDX ---\n\n",
                             kMdxCapacity,
                             kMdxIdent,
                             kMdxVersion,
                             MdxHeader::size,
                             MdxHeader::eofOffset,
                             -1,
                             "This seems to be wrong MDX file.",
                             "This MDX version is not supported.",
                             "This MDX is too large.",
                             "This MDX seems to be valid.\nMDX has been loaded.\n"};

// The header tests, in the loader's order. bytes holds the first bytesRead
// bytes of the file, and at least the header (zeros where the file ended).
bool CheckHeaderOf(const LoaderKind& kind, const uint8_t* bytes, int64_t bytesRead,
                   Finding* fault) {
    *fault = Finding{};
    // Every refusal goes through here. It records the tested header field's offset as the
    // location, along with the offending value and the sentence. The "%s" format prints text
    // containing '%' literally, and returning false lets each test end with return refuse(...).
    auto refuse = [&](FaultKind what, int offset, int64_t value, const char* text) {
        SetFinding(fault, what, WholeAt(ModelRecord::Header, offset), value, "%s", text);
        return false;
    };
    char sentence[400];
    uint32_t ident = ReadUint32(bytes);
    // The ident is tested before the length. An empty file reads as ident 0 from the zeroed header
    // and so reports WrongIdent rather than ShortImage.
    if (ident != kind.ident) return refuse(FaultKind::WrongIdent, 0, ident, kind.wrongIdent);
    // Past the end of a file cut inside its header the fields hold zeros, not
    // values of the file: none of them is tested.
    if (bytesRead < kind.headerSize) {
        // bytesRead is below the header size here (at most 120), so the cast to int keeps its
        // value.
        std::snprintf(sentence, sizeof sentence,
                      "This %s is cut inside its header: the file holds %d bytes, but the header "
                      "is %d bytes long.",
                      kind.label, static_cast<int>(bytesRead), kind.headerSize);
        return refuse(FaultKind::ShortImage, 0, bytesRead, sentence);
    }
    // The version sits at byte 4 in all three headers, which is why the offset is fixed rather
    // than taken from kind.
    int32_t version = ReadInt32(bytes + 4);
    if (version != kind.version) {
        return refuse(FaultKind::WrongVersion, 4, version, kind.wrongVersion);
    }
    int32_t eofOffset = ReadInt32(bytes + kind.eofOffsetField);
    // This is tested before the sign and length tests. An MDM whose eofOffset is 2000000 (above
    // 1000000) is therefore refused as TooLarge, even though the read itself stopped at capacity.
    if (eofOffset > kind.capacity) {
        return refuse(FaultKind::TooLarge, kind.eofOffsetField, eofOffset, kind.tooLarge);
    }
    // This comes before the eofOffset sign test, so an MDS with zero frames and a negative
    // eofOffset reports NoFrames.
    if (kind.frameCountField >= 0) {
        int32_t frameCount = ReadInt32(bytes + kind.frameCountField);
        if (frameCount < 1) {
            return refuse(FaultKind::NoFrames, kind.frameCountField, frameCount,
                          "This MDS has no animation data.");
        }
    }
    // After this test and the next one, eofOffset lies between 0 and bytesRead, which is the range
    // LoadModelFile's return value relies on.
    if (eofOffset < 0) {
        std::snprintf(sentence, sizeof sentence,
                      "This %s gives a negative size (Offset to EOF %d).", kind.label, eofOffset);
        return refuse(FaultKind::NegativeCount, kind.eofOffsetField, eofOffset, sentence);
    }
    if (eofOffset > bytesRead) {
        std::snprintf(sentence, sizeof sentence,
                      "This %s is cut short: the file holds %d bytes, but its header gives "
                      "%d (Offset to EOF).",
                      kind.label, static_cast<int>(bytesRead), eofOffset);
        // For example, a 500-byte file whose header says 800 is refused here, with the value 800
        // recorded at the eofOffset field.
        return refuse(FaultKind::ShortImage, kind.eofOffsetField, eofOffset, sentence);
    }
    return true;
}

// Any format other than Mds or Mdm selects the MDX constants.
const LoaderKind& KindOf(ModelFormat format) {
    return format == ModelFormat::Mds ? kMds : format == ModelFormat::Mdm ? kMdm : kMdx;
}

// Prints the banner, reads at most capacity bytes, zero-pads a short header, and runs
// CheckHeaderOf. On success it returns the header's eofOffset, and on any failure it returns -1
// after printing why.
int32_t LoadModelFile(const LoaderKind& kind, const char* path, uint8_t* buffer,
                      const FileAccess& files, const Output& out) {
    Say(out, "%s", kind.banner);
    int64_t got = files.read(files.context, path, buffer, kind.capacity);
    // A missing file gets its own message naming the path. Any other negative result is reported
    // as a generic read failure.
    if (got == kCannotOpen) {
        SayError(out, "Failed to open file[ %s ].", path);
        return -1;
    }
    if (got < 0) {
        SayError(out, "Failed to read file.");
        return -1;
    }
    auto bytesRead = static_cast<size_t>(got);
    // The header tests see zeros where a short file ends; only the header is
    // cleared, so the rest of the buffer stays untouched.
    size_t headerSize = static_cast<size_t>(kind.headerSize);
    // For example, a 50-byte MDS has bytes 50 to 119 zeroed, so the header tests read zeros
    // instead of stale buffer contents. The buffer must hold at least headerSize bytes, which
    // capacity far exceeds.
    if (bytesRead < headerSize) std::memset(buffer + bytesRead, 0, headerSize - bytesRead);

    Say(out, "Checking %s Header...", kind.label);
    Finding fault;
    if (!CheckHeaderOf(kind, buffer, static_cast<int64_t>(bytesRead), &fault)) {
        SayFault(out, fault);
        return -1;
    }
    Say(out, "%s", kind.accepted);
    // Read again from the buffer because CheckHeaderOf does not hand the value back. Bytes the
    // file holds beyond eofOffset are left out of the returned size.
    return ReadInt32(buffer + kind.eofOffsetField);
}

}  // namespace

int32_t LoadMds(const char* path, uint8_t* buffer, const FileAccess& files, const Output& out) {
    return LoadModelFile(kMds, path, buffer, files, out);
}
int32_t LoadMdm(const char* path, uint8_t* buffer, const FileAccess& files, const Output& out) {
    return LoadModelFile(kMdm, path, buffer, files, out);
}
int32_t LoadMdx(const char* path, uint8_t* buffer, const FileAccess& files, const Output& out) {
    return LoadModelFile(kMdx, path, buffer, files, out);
}

// Runs the same tests as the loader without printing. The caller must supply at least HeaderSize
// bytes, zero-padded past the file's end, as LoadModelFile does.
bool CheckLoadedHeader(ModelFormat format, const uint8_t* bytes, int64_t bytesRead,
                       Finding* fault) {
    return CheckHeaderOf(KindOf(format), bytes, bytesRead, fault);
}

int HeaderSize(ModelFormat format) { return KindOf(format).headerSize; }

int32_t Capacity(ModelFormat format) { return KindOf(format).capacity; }

}  // namespace rigsplit
