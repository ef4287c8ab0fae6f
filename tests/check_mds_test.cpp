// Malformed MDS images given to the builders: each is refused with a single
// "ERROR:" line naming the offending value, result -1, nothing written and
// nothing printed after the refusal. Images are handed over in exactly sized
// heap copies so that a stray read past the end shows under AddressSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "fixtures/model.h"
#include "fixtures/printed.h"
#include "formats/formats.h"

namespace rigsplit {
namespace {

using fixture::Bone;
using fixture::Bytes;
using fixture::GetInt32;
using fixture::Mds;
using fixture::SetInt32;
using fixture::Surface;
using fixture::Vertex;
using fixture::Weight;

// Fill byte for the watched output bytes: after a refused build every one of them must still hold
// it, so any byte that differs shows that the builder wrote output.
constexpr uint8_t kMarker = 0xCD;
// Only the first 65536 output bytes are filled and compared, so a write past this prefix is not
// detected by the untouched check.
constexpr size_t kWatched = 1 << 16;  // leading output bytes checked for stray writes

// Output buffers shared by every build: allocated once at full capacity.
using fixture::MdmBuffer;
using fixture::MdxBuffer;

enum class Builder { Mdm, Mdx };

// What one build gives back: its return value, its printed log, the fault named by its error
// report and whether the watched output survived.
struct Outcome {
    int32_t result = 0;
    std::string text;
    FaultKind kind = FaultKind::None;  // the fault behind the ERROR: line, as reported
    bool untouched = false;            // the watched output bytes still hold the marker
};

// Runs one builder on the first size bytes of image and collects its outcome; a size below
// image.size() hands the builder a truncated image.
Outcome Build(Builder builder, const Bytes& image, size_t size) {
    // A fresh vector of exactly size bytes, so the builder's input ends where the image ends and
    // any read beyond it leaves the allocation.
    Bytes copy(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(size));
    Bytes& out = builder == Builder::Mdm ? MdmBuffer() : MdxBuffer();
    // The output buffers are shared across builds, so the marker is refilled each time; otherwise
    // bytes left by an earlier successful build would count as writes by this one.
    std::fill(out.begin(), out.begin() + kWatched, kMarker);
    Outcome outcome;
    Recorded recorded;
    const Output output = RecordInto(&recorded);
    if (builder == Builder::Mdm) {
        outcome.result = BuildMdm(copy.data(), static_cast<int32_t>(size), out.data(), 0, output);
    } else {
        outcome.result = BuildMdx(copy.data(), static_cast<int32_t>(size), out.data(), output);
    }
    outcome.text = recorded.log;
    // When several error messages are reported, the kind of the last one wins; with none, kind
    // stays FaultKind::None.
    for (const Reported& message : recorded.messages) {
        if (message.kind == Message::Error) outcome.kind = message.finding.kind;
    }
    outcome.untouched =
        std::all_of(out.begin(), out.begin() + kWatched, [](uint8_t b) { return b == kMarker; });
    return outcome;
}

Outcome Build(Builder builder, const Bytes& image) { return Build(builder, image, image.size()); }

// Splits on '\n' without keeping a trailing empty piece: "x\ny\n" gives "x" (start 0, end 1), then
// "y" (start 2, end 3), then start 4 equals the size and the loop stops; "a\n\nb" gives "a", ""
// and "b"; empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// True when number appears in line as a whole number, not as part of a
// longer one (nor, for a positive number, as the tail of a negative one).
bool HasNumber(const std::string& line, const std::string& number) {
    // Every occurrence is tried, restarting one character later, so a first match that is part of
    // a longer number does not hide a later whole one.
    for (size_t at = line.find(number); at != std::string::npos; at = line.find(number, at + 1)) {
        // A match must start the line or follow a non-digit; a positive number must also not
        // follow '-', so "3" in "got -3" is rejected while "-3" is accepted.
        bool before = at == 0 || (!std::isdigit(static_cast<unsigned char>(line[at - 1])) &&
                                  (number[0] == '-' || line[at - 1] != '-'));
        size_t next = at + number.size();
        // The match must also end the line or be followed by a non-digit, so "12" inside "128"
        // does not count.
        bool after = next == line.size() || !std::isdigit(static_cast<unsigned char>(line[next]));
        if (before && after) {
            return true;
        }
    }
    return false;
}

// The ERROR line: the one line that begins with "ERROR:", and the last thing
// printed. Empty when the output does not have that shape.
std::string ErrorLine(const std::string& text) {
    // Lines drops the empty piece after a final newline, so lines.back() below is the last printed
    // line.
    std::vector<std::string> lines = Lines(text);
    size_t errors = 0;
    for (const std::string& line : lines) {
        // rfind with position 0 only checks whether the line starts with "ERROR:".
        errors += line.rfind("ERROR:", 0) == 0 ? 1u : 0u;
    }
    // For empty text the count is 0, so the condition is already true before lines.back() would be
    // called on an empty vector.
    if (errors != 1 || text.empty() || text.back() != '\n' ||
        lines.back().rfind("ERROR:", 0) != 0) {
        return "";
    }
    return lines.back();
}

// An empty number skips the number check; kind None only requires that some fault was reported.
// Faults are compared through FaultCode strings, so a failure prints readable codes.
void ExpectRefused(const Outcome& outcome, const std::string& number,
                   FaultKind kind = FaultKind::None) {
    EXPECT_EQ(outcome.result, -1);
    if (kind != FaultKind::None) {
        EXPECT_EQ(FaultCode(outcome.kind), std::string(FaultCode(kind))) << outcome.text;
    } else {
        EXPECT_NE(outcome.kind, FaultKind::None) << "the refusal names no fault";
    }
    std::string line = ErrorLine(outcome.text);
    EXPECT_FALSE(line.empty()) << "want one ERROR: line, printed last; got:\n" << outcome.text;
    if (!number.empty()) {
        EXPECT_TRUE(HasNumber(line, number)) << "no " << number << " in: " << line;
    }
    EXPECT_TRUE(outcome.untouched) << "output buffer written";
}

// Every bone gets the same length, 2.0f, so the cases differ only in name, parent and flags.
Bone MakeBone(const std::string& name, int32_t parent, int32_t flags) {
    Bone bone;
    bone.name = name;
    bone.parent = parent;
    bone.flags = flags;
    bone.boneLength = 2.0f;
    return bone;
}

Weight MakeWeight(int32_t boneIndex) {
    Weight weight;
    weight.boneIndex = boneIndex;
    weight.weight = 0x3F800000u;
    return weight;
}

// Four bones (bone 2 a tag bone on bone 1), two frames, two surfaces.
Mds ValidMds() {
    // Bone 2 carries flags 1 and is the tag bone; weights point at bones 0, 3, 1 and 3 and the
    // bone references are 0, 1, 3 and 1, all below the count of four.
    Mds mds;
    mds.bones = {MakeBone("root", -1, 0), MakeBone("spine", 0, 0), MakeBone("tag_hand", 1, 1),
                 MakeBone("head", 1, 0)};
    mds.frames.resize(2);
    Surface s0;
    Vertex v0;
    v0.weights = {MakeWeight(0)};
    Vertex v1;
    v1.weights = {MakeWeight(3)};
    s0.vertices = {v0, v1};
    s0.triangles = {{0, 1, 1}};
    s0.collapseMap = {0, 1};
    s0.boneReferences = {0, 1, 3};
    Surface s1;
    Vertex v2;
    v2.weights = {MakeWeight(1), MakeWeight(3)};
    s1.vertices = {v2};
    s1.boneReferences = {1};
    mds.surfaces = {s0, s1};
    return mds;
}

TEST(CheckMdsTest, ValidModelBuildsBoth) {
    Bytes image = fixture::MdsImage(ValidMds());
    Outcome mdm = Build(Builder::Mdm, image);
    Outcome mdx = Build(Builder::Mdx, image);
    EXPECT_GT(mdm.result, 0) << mdm.text;
    EXPECT_GT(mdx.result, 0) << mdx.text;
    EXPECT_EQ(mdm.text.find("ERROR"), std::string::npos);
    EXPECT_EQ(mdx.text.find("ERROR"), std::string::npos);
}

// One damaging edit. With forMdx false and mdxMustAccept true, the MDX build must match the valid
// image's result and text; with both false the MDX outcome is not checked.
struct Corruption {
    const char* label;
    std::function<void(Bytes&, const Mds&)> apply;
    bool forMdx;         // BuildMdx must refuse it too; otherwise BuildMdx must accept it
    const char* number;  // the value the message must name ("" for no check)
    FaultKind kind;      // the fault the refusal reports
    bool mdxMustAccept = true;
};

// Offset of surface k in the packed image as laid out by the fixture.
size_t Surf(const Mds& mds, size_t k) { return fixture::MdsSurfaceOffset(mds, k); }
size_t Info(const Mds& mds, size_t i) { return fixture::MdsBoneInfoOffset(mds, i); }
// Reads the int32 at byte 116; the cases derive their near-the-end offsets from it.
int32_t Eof(const Bytes& image) { return GetInt32(image, 116); }
// First bone reference of surface k (the packed layout).
size_t FirstReference(const Bytes& image, const Mds& mds, size_t k) {
    // The int32 at surface offset +168 is added to the surface's own start, so it is read as
    // relative to the surface.
    return Surf(mds, k) + static_cast<size_t>(GetInt32(image, Surf(mds, k) + 168));
}

TEST(CheckMdsTest, CorruptedFieldsRefused) {
    // In the surface cases the first vertex starts at +176, with its weight count at +20 and its
    // first weight's bone index at +32; one weight adds 20 bytes, so "+176 + 52" is the second
    // vertex of surface 0 and "+176 + 32 + 20" is the second weight of the only vertex of surface
    // 1.
    const std::vector<Corruption> cases = {
        {"boneCount negative", [](Bytes& m, const Mds&) { SetInt32(m, 84, -3); }, true, "-3",
         FaultKind::NegativeCount},
        {"boneCount above 128", [](Bytes& m, const Mds&) { SetInt32(m, 84, 200); }, true, "",
         FaultKind::TooMany},
        {"frames past eof", [](Bytes& m, const Mds&) { SetInt32(m, 80, 100000); }, true, "",
         FaultKind::OutsideImage},
        {"framesOffset near eof", [](Bytes& m, const Mds&) { SetInt32(m, 88, Eof(m) - 20); }, true,
         "", FaultKind::OutsideImage},
        {"framesOffset negative", [](Bytes& m, const Mds&) { SetInt32(m, 88, -8); }, true, "",
         FaultKind::OutsideImage},
        {"boneInfosOffset near eof", [](Bytes& m, const Mds&) { SetInt32(m, 92, Eof(m) - 40); },
         true, "", FaultKind::OutsideImage},
        {"boneInfosOffset negative", [](Bytes& m, const Mds&) { SetInt32(m, 92, -80); }, true, "",
         FaultKind::OutsideImage},
        {"parent far outside", [](Bytes& m, const Mds& d) { SetInt32(m, Info(d, 3) + 64, 77); },
         true, "77", FaultKind::BadParent},
        {"parent -2", [](Bytes& m, const Mds& d) { SetInt32(m, Info(d, 1) + 64, -2); }, true, "-2",
         FaultKind::BadParent},
        {"parent equal to boneCount",
         [](Bytes& m, const Mds& d) { SetInt32(m, Info(d, 3) + 64, 4); }, true, "",
         FaultKind::BadParent},
        {"surfaceCount negative", [](Bytes& m, const Mds&) { SetInt32(m, 100, -2); }, false, "-2",
         FaultKind::NegativeCount},
        {"surfaceCount beyond the surfaces", [](Bytes& m, const Mds&) { SetInt32(m, 100, 3); },
         false, "", FaultKind::OutsideImage},
        {"surfacesOffset near eof", [](Bytes& m, const Mds&) { SetInt32(m, 104, Eof(m) - 100); },
         false, "", FaultKind::OutsideImage},
        {"vertexCount negative", [](Bytes& m, const Mds& d) { SetInt32(m, Surf(d, 1) + 144, -7); },
         false, "-7", FaultKind::NegativeCount},
        {"vertexCount past eof",
         [](Bytes& m, const Mds& d) { SetInt32(m, Surf(d, 0) + 144, 5000); }, false, "",
         FaultKind::OutsideImage},
        {"weightCount negative",
         [](Bytes& m, const Mds& d) { SetInt32(m, Surf(d, 0) + 176 + 20, -6); }, false, "-6",
         FaultKind::NegativeCount},
        {"weightCount past eof",
         [](Bytes& m, const Mds& d) { SetInt32(m, Surf(d, 1) + 176 + 20, 1000000); }, false, "",
         FaultKind::OutsideImage},
        {"triangleCount negative",
         [](Bytes& m, const Mds& d) { SetInt32(m, Surf(d, 0) + 152, -5); }, false, "-5",
         FaultKind::NegativeCount},
        {"triangleCount past eof",
         [](Bytes& m, const Mds& d) { SetInt32(m, Surf(d, 1) + 152, 100000); }, false, "",
         FaultKind::OutsideImage},
        {"boneReferenceCount negative",
         [](Bytes& m, const Mds& d) { SetInt32(m, Surf(d, 1) + 164, -9); }, false, "-9",
         FaultKind::NegativeCount},
        {"boneReferenceCount past eof",
         [](Bytes& m, const Mds& d) { SetInt32(m, Surf(d, 1) + 164, 100000); }, false, "",
         FaultKind::OutsideImage},
        {"collapse map past eof",
         [](Bytes& m, const Mds& d) { SetInt32(m, Surf(d, 1) + 168, 900000); }, false, "",
         FaultKind::OutsideImage},
        {"weight boneIndex far outside",
         [](Bytes& m, const Mds& d) { SetInt32(m, Surf(d, 0) + 176 + 32, 77); }, false, "77",
         FaultKind::BadBoneIndex},
        {"weight boneIndex negative",
         [](Bytes& m, const Mds& d) { SetInt32(m, Surf(d, 1) + 176 + 32 + 20, -4); }, false, "-4",
         FaultKind::BadBoneIndex},
        {"weight boneIndex equal to boneCount",
         [](Bytes& m, const Mds& d) { SetInt32(m, Surf(d, 0) + 176 + 52 + 32, 4); }, false, "",
         FaultKind::BadBoneIndex},
        {"bone reference far outside",
         [](Bytes& m, const Mds& d) { SetInt32(m, FirstReference(m, d, 0) + 8, 99); }, false, "99",
         FaultKind::BadBoneIndex},
        {"bone reference negative",
         [](Bytes& m, const Mds& d) { SetInt32(m, FirstReference(m, d, 1), -11); }, false, "-11",
         FaultKind::BadBoneIndex},
        {"bone reference 128",
         [](Bytes& m, const Mds& d) { SetInt32(m, FirstReference(m, d, 0), 128); }, false, "128",
         FaultKind::BadBoneIndex},
        // The tag bone's chain runs spine -> root -> spine ...
        {"parent cycle above a tag bone",
         [](Bytes& m, const Mds& d) { SetInt32(m, Info(d, 0) + 64, 1); }, false, "",
         FaultKind::ParentCycle, false},
        {"bone its own parent above a tag bone",
         [](Bytes& m, const Mds& d) { SetInt32(m, Info(d, 1) + 64, 1); }, false, "",
         FaultKind::ParentCycle, false},
        {"tag bone without parent",
         [](Bytes& m, const Mds& d) { SetInt32(m, Info(d, 2) + 64, -1); }, false, "",
         FaultKind::NoParent, false},
    };
    // The valid MDX outcome is built once and serves as the reference for every case the MDX
    // builder must accept.
    const Mds mds = ValidMds();
    const Bytes valid = fixture::MdsImage(mds);
    const Outcome validMdx = Build(Builder::Mdx, valid);
    for (const Corruption& c : cases) {
        SCOPED_TRACE(c.label);
        Bytes image = valid;
        // The model is passed along so the edit can find its field offsets in the packed layout.
        c.apply(image, mds);
        {
            SCOPED_TRACE("BuildMdm");
            // The MDM builder must refuse every case, with the case's number and fault kind.
            ExpectRefused(Build(Builder::Mdm, image), c.number, c.kind);
        }
        SCOPED_TRACE("BuildMdx");
        Outcome mdx = Build(Builder::Mdx, image);
        if (c.forMdx) {
            ExpectRefused(mdx, c.number, c.kind);
        } else if (c.mdxMustAccept) {
            // The MDX build reads no surface.
            EXPECT_EQ(mdx.result, validMdx.result);
            EXPECT_EQ(mdx.text, validMdx.text);
        }
    }
}

// A skeleton beyond the partition: more than 128 bones, or more than 127
// plain ones. Both builders refuse it.
TEST(CheckMdsTest, SkeletonBeyondPartitionRefused) {
    // Bones as plain and tag counts plus the count the error must name: 100 + 29 and 128 + 1 give
    // 129 bones in all, 0 + 129 gives 129 tags, and 128 + 0 exceeds the 127 plain bones with 128.
    struct Case {
        int plain;
        int tags;
        const char* number;
    };
    for (const Case& c :
         {Case{100, 29, "129"}, Case{128, 0, "128"}, Case{128, 1, "129"}, Case{0, 129, "129"}}) {
        SCOPED_TRACE(testing::Message() << c.plain << " plain, " << c.tags << " tags");
        Mds mds;
        // With no plain bones the root itself is a tag bone, so the skeleton holds exactly plain +
        // tags bones.
        mds.bones.push_back(MakeBone("root", -1, c.plain > 0 ? 0 : 1));
        for (int i = 1; i < c.plain + c.tags; ++i) {
            // Bones 1 to plain − 1 are plain and the rest are tags, all hanging on the root.
            mds.bones.push_back(MakeBone("b" + std::to_string(i), 0, i < c.plain ? 0 : 1));
        }
        mds.frames.resize(1);
        Bytes image = fixture::MdsImage(mds);
        {
            SCOPED_TRACE("BuildMdm");
            ExpectRefused(Build(Builder::Mdm, image), c.number, FaultKind::TooMany);
        }
        SCOPED_TRACE("BuildMdx");
        ExpectRefused(Build(Builder::Mdx, image), c.number, FaultKind::TooMany);
    }
}

// Every prefix of a valid image, given as a shorter image.
TEST(CheckMdsTest, TruncatedImagesRefused) {
    const Mds mds = ValidMds();
    const Bytes image = fixture::MdsImage(mds);
    // Offset of the first surface: a truncation at or past it still holds the header, frames and
    // bone infos.
    const size_t skeletonEnd = fixture::MdsSurfaceOffset(mds, 0);
    const Outcome fullMdx = Build(Builder::Mdx, image);
    ASSERT_GT(fullMdx.result, 0);
    // Every length from 0 to one byte short of the full image; the MDM builder must refuse each
    // one.
    for (size_t size = 0; size < image.size(); ++size) {
        SCOPED_TRACE(size);
        ExpectRefused(Build(Builder::Mdm, image, size), "");
        Outcome mdx = Build(Builder::Mdx, image, size);
        if (size < skeletonEnd) {
            ExpectRefused(mdx, "");
        } else {
            // The header, the frames and the bone infos lie before the first
            // surface: everything the MDX build reads is there.
            EXPECT_EQ(mdx.result, fullMdx.result);
            EXPECT_EQ(mdx.text, fullMdx.text);
        }
        // Stops at the first failing size, so a broken bound does not report hundreds of
        // near-identical failures.
        if (HasFailure()) {
            break;  // one failing size says enough
        }
    }
}

// The MDM must fit its 1,000,000-byte buffer, tags included.
TEST(CheckMdsTest, MdmLargerThanItsBufferRefused) {
    // MDM size: header 100 + surface head 176 + collapse map + one tag of 132.
    struct Case {
        // The MDM size is 100 + 176 + 132 = 408 bytes plus the collapse map: 999592 gives exactly
        // 1000000 and is accepted, while 999593 gives 1000001 and is refused.
        size_t collapseBytes;
        int32_t size;  // -1: refused
    };
    for (const Case& c : {Case{999592, 1000000}, Case{999593, -1}, Case{1000000, -1}}) {
        SCOPED_TRACE(c.collapseBytes);
        Mds mds;
        mds.bones = {MakeBone("root", -1, 0), MakeBone("tag", 0, 1)};
        mds.frames.resize(1);
        Surface surface;
        // The collapse map is filled with 0x42 bytes; only its length matters here.
        surface.collapseMap.assign(c.collapseBytes, 0x42);
        mds.surfaces = {surface};
        Bytes image = fixture::MdsImage(mds);
        Outcome outcome = Build(Builder::Mdm, image);
        // A positive expected size means the build must succeed with exactly that size and print
        // no error.
        if (c.size > 0) {
            EXPECT_EQ(outcome.result, c.size);
            EXPECT_EQ(outcome.text.find("ERROR"), std::string::npos) << outcome.text;
        } else {
            ExpectRefused(outcome, "");
        }
    }
}

}  // namespace
}  // namespace rigsplit
