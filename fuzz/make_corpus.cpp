// Writes the seed corpora of the fuzz targets: valid models of the shapes
// the tests build, each prefixed as its target reads it (targets.h).
//
// Usage: make_corpus <corpus directory>
// Writes <dir>/config, <dir>/mds, <dir>/mdm, <dir>/mdx, <dir>/inspect and
// <dir>/diff, which must exist.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/model.h"
#include "formats/bytes.h"

namespace {

using rigsplit::fixture::Angles;
using rigsplit::fixture::Bone;
using rigsplit::fixture::Bytes;
using rigsplit::fixture::Frame;
using rigsplit::fixture::Mdm;
using rigsplit::fixture::Mds;
using rigsplit::fixture::Mdx;
using rigsplit::fixture::Surface;
using rigsplit::fixture::Tag;
using rigsplit::fixture::Vertex;
using rigsplit::fixture::Weight;

// Set by WriteFile whenever a file cannot be opened or fully written. main turns it into exit
// status 1 only after every corpus has been tried, so one failed file does not stop the others
// from being written.
bool g_failed = false;

// A short write counts as a failure just as a failed open does. The file is closed whether or not
// its bytes all went out.
void WriteFile(const std::string& path, const Bytes& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        std::fprintf(stderr, "make_corpus: cannot write %s\n", path.c_str());
        g_failed = true;
    }
    if (file != nullptr) std::fclose(file);
}

// Four bytes holding value in the byte order of rigsplit::WriteUint32, the same helpers the
// targets use to read their prefix words back.
Bytes Word(uint32_t value) {
    Bytes bytes(4);
    rigsplit::WriteUint32(bytes.data(), value);
    return bytes;
}

// Concatenates the parts in the order given; an empty list gives an empty result.
Bytes Join(std::vector<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The two-image input of the MDM and MDX targets.
Bytes Pair(const Bytes& target, const Bytes& reference, int32_t percent) {
    // Layout: a split word equal to the target's length, a percent word, then the two images back
    // to back. The targets take the split as word % (rest + 1), where rest is everything after the
    // two words. The word never exceeds rest, so the modulo leaves it unchanged: a 100-byte target
    // and a 40-byte reference give rest 140 and split 100 % 141 = 100, exactly the end of the
    // target. A negative percent is stored as its two's-complement bits.
    return Join({Word(static_cast<uint32_t>(target.size())), Word(static_cast<uint32_t>(percent)),
                 target, reference});
}

// The bytes of the string without its terminating zero.
Bytes Text(const char* text) { return Bytes(text, text + std::string(text).size()); }

// The thirteen lengths step up by one from length, so a frame made with 2.0 holds 2 through 14.
// Frames made from different starting values therefore never share a length. bones gives the
// per-bone angles of the frame, and may be shorter than the model's bone list.
Frame MakeFrame(float length, std::vector<Angles> bones) {
    Frame frame;
    for (int i = 0; i < 13; ++i) frame.lengths[i] = length + static_cast<float>(i);
    frame.bones = std::move(bones);
    return frame;
}

// word3 is fixed at 7 on every angle record. Only the three rotation words and the two offset
// words vary.
Angles Turned(int16_t a, int16_t b, int16_t c, int16_t d, int16_t e) {
    Angles angles;
    angles.rotation[0] = a;
    angles.rotation[1] = b;
    angles.rotation[2] = c;
    angles.word3 = 7;
    angles.offset[0] = d;
    angles.offset[1] = e;
    return angles;
}

// The five attribute words differ from one another by one, and the two extra words are fixed,
// distinct patterns. A built vertex that drops, shifts or swaps any of these words therefore
// differs from its source byte for byte.
Vertex MakeVertex(std::vector<Weight> weights) {
    Vertex vertex;
    for (uint32_t i = 0; i < 5; ++i) vertex.attributes[i] = 0x3F800000u + i;
    vertex.weights = std::move(weights);
    vertex.extraWords[0] = 0xAAAAAAAAu;
    vertex.extraWords[1] = 0x55555555u;
    return vertex;
}

// The weight word is a fixed raw bit pattern. The offset is (x, -x, 0.5), so a rescale changes all
// three components and a sign mistake shows.
Weight MakeWeight(int32_t bone, float x) {
    Weight weight;
    weight.boneIndex = bone;
    weight.weight = 0x3F000000u;
    weight.offset[0] = x;
    weight.offset[1] = -x;
    weight.offset[2] = 0.5f;
    return weight;
}

// Every surface gets the shader name "shaders/<name>", lodMinimum 2 and a five-entry collapse map,
// whatever its vertex count.
Surface MakeSurface(const char* name, std::vector<Vertex> vertices, std::vector<int32_t> refs) {
    Surface surface;
    surface.name = name;
    surface.shader = std::string("shaders/") + name;
    surface.lodMinimum = 2;
    surface.vertices = std::move(vertices);
    // The test i + 2 < size + 1 is i < size - 1, written so that the unsigned arithmetic never
    // wraps. n vertices give n - 1 triangles (i, i + 1, 0): three vertices give {0,1,0} and
    // {1,2,0}, while zero or one vertex gives none.
    for (uint32_t i = 0; i + 2 < surface.vertices.size() + 1; ++i) {
        surface.triangles.push_back({i, i + 1, 0});
    }
    surface.collapseMap = {0, 1, 2, 3, 4};
    surface.boneReferences = std::move(refs);
    return surface;
}

// Bones: 0 root (plain), 1 spine (plain), 2 tag on spine, 3 tag on the tag
// (a chain through a tag bone), 4 arm (plain, parent the tag bone 2),
// 5 trailing tag on the root.
std::vector<Bone> RiggedBones() {
    // Fields are given in the fixture Bone order, with the parent second. The last value is 0 on
    // exactly the bones the comment above calls plain and nonzero on the tag bones, tag_root's -1
    // included. arm's parent is the tag bone 2, so building an MDX must reparent it.
    return {{"root", -1, 11, 1.0f, 0},     {"spine", 0, 12, 2.5f, 0},
            {"tag_spine", 1, 13, 3.0f, 1}, {"tag_chained", 2, 14, 4.0f, 2},
            {"arm", 2, 15, 5.0f, 0},       {"tag_root", 0, 16, 6.0f, -1}};
}

std::vector<Bytes> MdsSeeds() {
    std::vector<Bytes> seeds;
    // One bone, one frame, nothing else.
    Mds tiny;
    // An empty angle list: the one frame carries no per-bone records.
    tiny.bones = {{"only", -1, 1, 1.0f, 0}};
    tiny.frames = {MakeFrame(1.0f, {})};
    seeds.push_back(rigsplit::fixture::MdsImage(tiny));

    // Tag bones, chained tags, a plain bone under a tag, two frames with
    // angles, a surface with a zero-weight vertex and one with none.
    Mds rigged;
    rigged.bones = RiggedBones();
    rigged.frames = {MakeFrame(0.0f, {Turned(0, 0, 0, 0, 0), Turned(100, 200, 300, 400, 500)}),
                     MakeFrame(2.0f, {Turned(16384, 0, 0, 0, 16384), Turned(-5, 9, -300, 1, 2),
                                      Turned(1, 2, 3, 4, 5)})};
    rigged.surfaces = {
        MakeSurface("body",
                    {MakeVertex({MakeWeight(0, 1.0f), MakeWeight(1, 2.0f)}), MakeVertex({}),
                     MakeVertex({MakeWeight(4, -3.0f), MakeWeight(2, 0.25f)})},
                    {0, 1, 4}),
        MakeSurface("empty", {}, {})};
    // MakeSurface gives every surface a five-entry collapse map. Clearing it and the triangles
    // leaves the "empty" surface with no records of any kind.
    rigged.surfaces[1].collapseMap.clear();
    rigged.surfaces[1].triangles.clear();
    seeds.push_back(rigsplit::fixture::MdsImage(rigged));

    // A surface whose stored size is 4 bytes off, a 64-character bone name,
    // three frames.
    Mds skewed;
    // The 64 'n' characters leave no room for a terminator inside the name, unlike the short names
    // elsewhere.
    skewed.bones = {{std::string(64, 'n'), -1, 1, 1.0f, 0},
                    {"hand", 0, 2, 2.0f, 0},
                    {"tag_hand", 1, 3, 1.5f, 4}};
    skewed.frames = {MakeFrame(1.0f, {}), MakeFrame(2.0f, {Turned(0, 16384, 0, 0, 0)}),
                     MakeFrame(3.0f, {Turned(1000, -1000, 2000, -2000, 3000),
                                      Turned(-16384, 8192, 4096, 2048, 1024)})};
    skewed.surfaces = {MakeSurface("first", {MakeVertex({MakeWeight(1, 1.0f)})}, {1}),
                       MakeSurface("second", {MakeVertex({MakeWeight(0, 4.0f)})}, {0})};
    // The targets derive each built surface's offsets from the spans between the MDS's stored
    // offsets, so the skew carries through to the built MDM rather than being recomputed away.
    skewed.surfaces[0].nextSurfaceSkew = 4;
    seeds.push_back(rigsplit::fixture::MdsImage(skewed));

    // No tag bones, several surfaces.
    Mds plain;
    plain.bones = {{"a", -1, 1, 1.0f, 0}, {"b", 0, 2, 2.0f, 0}, {"c", 1, 3, 3.0f, 0}};
    plain.frames = {MakeFrame(0.5f, {Turned(1, 2, 3, 4, 5)})};
    plain.surfaces = {MakeSurface("s0", {MakeVertex({MakeWeight(2, 1.0f)})}, {2}),
                      MakeSurface("s1", {MakeVertex({}), MakeVertex({MakeWeight(0, 1.0f)})}, {0}),
                      MakeSurface("s2", {MakeVertex({MakeWeight(1, -1.0f)})}, {1, 2})};
    seeds.push_back(rigsplit::fixture::MdsImage(plain));

    // Only tag bones below a plain root, and no surfaces.
    Mds tags;
    // Both tag bones sit under plain bones and no plain bone follows them, so their mapped index
    // equals the plain count of one.
    tags.bones = {{"root", -1, 1, 1.0f, 0}, {"t1", 0, 2, 2.0f, 1}, {"t2", 1, 3, 3.0f, 1}};
    tags.frames = {MakeFrame(1.0f, {Turned(300, 600, 900, 1200, 1500)})};
    seeds.push_back(rigsplit::fixture::MdsImage(tags));

    // Base frame 0 for all of them, and base frame 1 for the rigged model.
    std::vector<Bytes> inputs;
    // FuzzMds reads the first word of its input as the base frame. Frame 0 exists in every seed,
    // because each model above has at least one frame.
    for (const Bytes& seed : seeds) inputs.push_back(Join({Word(0), seed}));
    // seeds[1] is the rigged model, which has two frames.
    inputs.push_back(Join({Word(1), seeds[1]}));
    // seeds[2] is the skewed model; base frame 2 is the last of its three frames.
    inputs.push_back(Join({Word(2), seeds[2]}));
    return inputs;
}

// The attach offset is (x, 2x, -x), so each tag's offset differs from every other tag's, and the
// three components differ within one tag.
Tag MakeTag(const char* name, int32_t bone, std::vector<int32_t> list, float x) {
    Tag tag;
    tag.name = name;
    tag.attachBone = bone;
    tag.attachOffset[0] = x;
    tag.attachOffset[1] = 2.0f * x;
    tag.attachOffset[2] = -x;
    tag.boneList = std::move(list);
    return tag;
}

// Each pair puts an edited image first and its reference second. bare has neither surfaces nor
// tags, tagsOnly has no surfaces and surfacesOnly has no tags, so each edit also meets empty
// sections on one side or the other.
std::vector<Bytes> MdmSeeds() {
    Mdm full;
    full.surfaces = {
        MakeSurface("body",
                    {MakeVertex({MakeWeight(0, 1.0f), MakeWeight(1, 2.0f)}), MakeVertex({})},
                    {0, 1}),
        MakeSurface("head", {MakeVertex({MakeWeight(1, 0.5f)})}, {1})};
    full.tags = {MakeTag("tag_a", 1, {0, 1}, 1.0f), MakeTag("tag_b", 0, {0}, 2.0f),
                 MakeTag("tag_empty", 0, {}, 3.0f)};
    Mdm other;
    other.surfaces = {MakeSurface("other", {MakeVertex({MakeWeight(0, 9.0f)})}, {0})};
    other.tags = {MakeTag("ref_1", 0, {0}, 4.0f), MakeTag("ref_2", 2, {0, 1, 2}, 5.0f),
                  MakeTag("ref_3", 1, {0, 1}, 6.0f), MakeTag("ref_4", 0, {0}, 7.0f),
                  MakeTag("ref_5", 0, {0}, 8.0f)};
    Mdm bare;
    Mdm tagsOnly;
    tagsOnly.tags = {MakeTag("lonely", 0, {0}, 1.5f)};
    Mdm surfacesOnly;
    surfacesOnly.surfaces = {MakeSurface("s", {MakeVertex({})}, {})};

    Bytes fullImage = rigsplit::fixture::MdmImage(full);
    Bytes otherImage = rigsplit::fixture::MdmImage(other);
    Bytes bareImage = rigsplit::fixture::MdmImage(bare);
    Bytes tagsImage = rigsplit::fixture::MdmImage(tagsOnly);
    Bytes surfacesImage = rigsplit::fixture::MdmImage(surfacesOnly);
    // The percent words cover a value above 100, exactly 100, a negative value, zero and a value a
    // little above 100.
    return {Pair(fullImage, otherImage, 150), Pair(otherImage, bareImage, 100),
            Pair(bareImage, fullImage, -100), Pair(tagsImage, surfacesImage, 0),
            Pair(surfacesImage, tagsImage, 110)};
}

std::vector<Bytes> MdxSeeds() {
    Mdx bones;
    bones.bones = {{"root", -1, 1, 1.0f, 0}, {"spine", 0, 2, 2.0f, 0}, {"arm", 1, 3, 3.0f, 0}};
    bones.frames = {MakeFrame(1.0f, {Turned(1, 2, 3, 4, 5)}), MakeFrame(2.0f, {})};
    Mdx reordered;
    // The same three names as bones, in another order and with other values. A replacement by name
    // must therefore find each bone away from its own index.
    reordered.bones = {
        {"arm", 1, 30, 30.0f, 0}, {"root", -1, 10, 10.0f, 0}, {"spine", 0, 20, 20.0f, 0}};
    reordered.frames = {MakeFrame(5.0f, {})};
    Mdx duplicated;
    // Two bones share the name "twin". The name-matching walk in the targets copies into the first
    // target bone of a name only, so the second twin is never written.
    duplicated.bones = {
        {"twin", -1, 1, 1.0f, 0}, {"twin", 0, 2, 2.0f, 0}, {std::string(64, 'x'), 0, 3, 3.0f, 0}};
    duplicated.frames = {MakeFrame(0.0f, {})};
    Mdx empty;
    // No bones at all. Paired with bones below, the bone counts differ (0 against 3), which is one
    // of the refusals CheckReplaceMdxBones models.
    empty.frames = {MakeFrame(1.0f, {}), MakeFrame(2.0f, {}), MakeFrame(3.0f, {})};

    Bytes bonesImage = rigsplit::fixture::MdxImage(bones);
    Bytes reorderedImage = rigsplit::fixture::MdxImage(reordered);
    Bytes duplicatedImage = rigsplit::fixture::MdxImage(duplicated);
    Bytes emptyImage = rigsplit::fixture::MdxImage(empty);
    return {Pair(bonesImage, reorderedImage, 150), Pair(reorderedImage, duplicatedImage, 200),
            Pair(duplicatedImage, bonesImage, 50), Pair(emptyImage, emptyImage, 100),
            Pair(bonesImage, emptyImage, -100)};
}

std::vector<Bytes> ConfigSeeds() {
    // The texts mix LF and CRLF line ends. They also hold the largest 32-bit value for
    // RESCALEFACTOR and a MODE of 9, which lies outside the 1 to 7 that FuzzConfig requires of any
    // MODE it sees set. Further lines have no '=', have an empty value, have a value containing
    // '=', or start with a single slash.
    return {Text("// conversion\nMODE=3\nMDS=in.mds\nMDM=out.mdm\nMDX=out.mdx\nREPORT=1\n"
                 "BASEFRAME=0\n"),
            Text("MODE=4\r\nMDMSOURCE=a.mdm\r\nREFERENCEMDM=b.mdm\r\nMDM=c.mdm\r\n"),
            Text("MODE=7\nMDXSOURCE=a.mdx\nMDX=b.mdx\nRESCALEFACTOR=4294967295\n"
                 "REPLACEMDMNAME=1\nMDMNAME=name\nREPLACEMDXNAME=0\nMDXNAME=x\nREFERENCEMDX=r\n"),
            Text("MODE=9\n"),
            Text("x\n\nKEY\n"),
            Text("MDS=\nMDM=a=b\n/ not a comment\n")};
}

// The inspector's input: the first image of each MDM seed with the first
// image of the MDX seed at the same place (a pair), and each MDS image alone.
std::vector<Bytes> InspectSeeds() {
    // Repeats the targets' split on the seed's own prefix to recover its first image. Every seed
    // here comes from Pair, so the word equals the target length and the cut is exact. 8 is the
    // length of Pair's split and percent words.
    auto firstImage = [](const Bytes& seed) {
        uint32_t split = rigsplit::ReadUint32(seed.data()) % (seed.size() - 8 + 1);
        return Bytes(seed.begin() + 8, seed.begin() + 8 + split);
    };
    std::vector<Bytes> seeds;
    std::vector<Bytes> mdm = MdmSeeds(), mdx = MdxSeeds();
    // Both seed lists hold five entries, so every pair is used; the loop stops at the shorter
    // list.
    for (size_t i = 0; i < mdm.size() && i < mdx.size(); ++i) {
        // The percent word is 0. FuzzInspect takes the pair check from the low bit of that word's
        // first byte, so the pair check is on for all these seeds.
        seeds.push_back(Pair(firstImage(mdm[i]), firstImage(mdx[i]), 0));
    }
    for (const Bytes& mds : MdsSeeds()) {
        // Drops the 4-byte base-frame word that MdsSeeds puts in front of every image.
        Bytes image(mds.begin() + 4, mds.end());
        // The reference is empty, so the split word equals the rest of the input. FuzzInspect then
        // sees split == rest and inspects a single file.
        seeds.push_back(Pair(image, {}, 0));
    }
    return seeds;
}

// The diff's input: the MDM and MDX seeds as they are (an edited image and
// its reference, two files of one kind), each MDS image against itself and
// against the next one.
std::vector<Bytes> DiffSeeds() {
    // The MDM and MDX seeds already carry Pair's prefix. FuzzDiff uses only the split word and
    // ignores the percent.
    std::vector<Bytes> seeds = MdmSeeds();
    for (const Bytes& mdx : MdxSeeds()) seeds.push_back(mdx);
    std::vector<Bytes> mds = MdsSeeds();
    for (size_t i = 0; i < mds.size(); ++i) {
        Bytes image(mds[i].begin() + 4, mds[i].end());
        // The last image wraps around to the first.
        const Bytes& next = mds[(i + 1) % mds.size()];
        seeds.push_back(Pair(image, image, 0));
        seeds.push_back(Pair(image, Bytes(next.begin() + 4, next.end()), 0));
    }
    return seeds;
}

// Files are named <prefix>-<index> inside dir. A write failure is recorded in g_failed and the
// remaining seeds are still written.
void WriteAll(const std::string& dir, const char* prefix, const std::vector<Bytes>& seeds) {
    for (size_t i = 0; i < seeds.size(); ++i) {
        WriteFile(dir + "/" + prefix + "-" + std::to_string(i), seeds[i]);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A wrong argument count exits with 2, keeping it apart from the 1 that reports write
    // failures.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus <corpus directory>\n");
        return 2;
    }
    std::string dir = argv[1];
    WriteAll(dir + "/config", "seed", ConfigSeeds());
    WriteAll(dir + "/mds", "seed", MdsSeeds());
    WriteAll(dir + "/mdm", "seed", MdmSeeds());
    WriteAll(dir + "/mdx", "seed", MdxSeeds());
    WriteAll(dir + "/inspect", "seed", InspectSeeds());
    WriteAll(dir + "/diff", "seed", DiffSeeds());
    return g_failed ? 1 : 0;
}
