// Entry points of the fuzz targets, shared by the libFuzzer mains and by the
// regression test that replays the corpora through the ordinary test suite.
//
// Each target feeds its bytes to the library in memory and checks properties
// of the results, not only that nothing crashes. A broken property calls the
// failure handler, which by default prints the condition to stderr and
// aborts, so that libFuzzer keeps the input.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rigsplit::fuzz {

// The configuration parser: the bytes are the text of the file.
int FuzzConfig(const uint8_t* data, size_t size);

// An MDS image through LoadMds, BuildMdm and BuildMdx. Bytes 0 to 3 hold the
// base frame (int32, little-endian); the rest is the image. Also checks that
// rigsplit-inspect agrees: it calls the MDS sound exactly when both builds
// accept it (the MDM at the first frame when the base frame is outside the
// animation); built files are sound (the MDM unless the MDS's notice says it
// keeps stored offsets that disagree with its layout) and, when the MDS has
// no notice, a fitting pair.
int FuzzMds(const uint8_t* data, size_t size);

// MDM images through LoadMdm, ReportMdm, RescaleMdm and ReplaceMdmTags.
// Bytes 0 to 3 give the split point (uint32, little-endian, taken modulo the
// length of the rest plus one), bytes 4 to 7 a rescale percentage (int32);
// the rest is the edited image up to the split point, then the reference.
// Also checks that an MDM rigsplit-inspect calls sound is reported, rescaled
// and given its own tags, and that a rescale of a sound MDM and a tag
// replacement between two sound MDMs write an MDM it calls sound.
int FuzzMdm(const uint8_t* data, size_t size);

// MDX images through LoadMdx, RescaleMdx and ReplaceMdxBones, with the same
// input layout as FuzzMdm, and the same agreement with rigsplit-inspect.
int FuzzMdx(const uint8_t* data, size_t size);

// One or two images through rigsplit-inspect's library: the report, its
// text, JSON and DOT. Bytes 0 to 3 give the split point as for FuzzMdm,
// bit 0 of byte 4 turns the pair check off; the first file is the rest up to
// the split point, the second (when not empty) the bytes after it. Checks
// that the text holds only printable ASCII and line breaks, that the JSON
// parses and agrees with the exit status, and that the DOT is one graph.
int FuzzInspect(const uint8_t* data, size_t size);

// Two images through rigsplit-inspect's diff, split as for FuzzInspect
// (bytes 4 to 7 unused). Checks that the text holds only printable ASCII and
// line breaks, that the JSON parses and agrees with the exit status, that
// the diff of the two files is the diff of them swapped with before and
// after exchanged, and that a sound file is the same as itself.
int FuzzDiff(const uint8_t* data, size_t size);

// Length of the prefix that FuzzMdm and FuzzMdx read before the images.
constexpr size_t kSplitPrefix = 8;

// Sends standard output to /dev/null, so that the fuzzers do not spend their
// time printing progress lines. Called once by each fuzz main.
void SilenceStdout();

// Called with a description of a broken property. The default prints it to
// stderr and aborts; the regression test installs one that throws.
using FailureHandler = void (*)(const char* message);
void SetFailureHandler(FailureHandler handler);

}  // namespace rigsplit::fuzz
