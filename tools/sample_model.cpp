// The bundled sample model: skeleton, walk cycle and skinned mesh of a small
// humanoid, written as a packed MDS image.
//
// Layout of the image: header (120 bytes), frames, bone infos, surfaces, and
// an empty tag section at the end; every head offset matches its counts and
// eofOffset is the image size. Tag bones hang on plain bones and are never
// weighted; every weight names a plain bone.
#include "tools/sample_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "formats/bytes.h"
#include "formats/formats.h"

namespace rigsplit {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr double kPi = 3.14159265358979323846;

// sin(x) from its Taylor series after reduction to [-pi/2, pi/2]; plain
// double arithmetic only, so every machine gives the same bits.
double Sine(double x) {
    double turns = std::nearbyint(x / (2.0 * kPi));
    x -= turns * (2.0 * kPi);
    if (x > kPi / 2.0) {
        x = kPi - x;
    } else if (x < -kPi / 2.0) {
        x = -kPi - x;
    }
    double x2 = x * x;
    double term = x;
    double sum = x;
    for (int n = 1; n <= 10; ++n) {
        term *= -x2 / static_cast<double>((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

double Cosine(double x) { return Sine(x + kPi / 2.0); }

double Radians(double degrees) { return degrees * (kPi / 180.0); }

// An angle in the int16 units of a CompressedBone, kept inside its range.
int16_t AngleUnits(double radians) {
    double units = std::nearbyint(radians / kAngleUnit);
    units = std::min(32767.0, std::max(-32767.0, units));
    return static_cast<int16_t>(units);
}

double UnitsToRadians(int16_t units) { return static_cast<double>(units) * kAngleUnit; }

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

Vec3 Add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Scale(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(Vec3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
Vec3 Normalize(Vec3 a) { return Scale(a, 1.0 / Length(a)); }

// The direction the two offset angles of a CompressedBone stand for: the x
// axis turned by the pitch e, then by the yaw d.
Vec3 OffsetDirection(int16_t yaw, int16_t pitch) {
    double d = UnitsToRadians(yaw);
    double e = UnitsToRadians(pitch);
    return {Cosine(e) * Cosine(d), Cosine(e) * Sine(d), -Sine(e)};
}

// How a bone moves in the walk cycle: degrees of pitch, yaw and roll around
// a pitch bias, at one or two swings per cycle, shifted by phase cycles.
struct Motion {
    double pitchBias = 0, pitch = 0, yaw = 0, roll = 0;
    int swings = 1;
    double phase = 0;
};

// One bone of the humanoid: where it sits relative to its parent (yaw and
// pitch of the offset in degrees, distance in model units), its own length,
// and its flags (non-zero for a tag bone).
struct BoneRow {
    const char* name;
    const char* parent;  // nullptr for the root
    double yaw, pitch, distance, length;
    int32_t flags;
    Motion motion;
};

// Left side of the body at positive yaw; the right side mirrors it.
// clang-format off
const BoneRow kHumanoid[] = {
    {"pelvis", nullptr, 0, -90, 38, 4, 0, {0, 0, 5, 3, 1, 0}},
    {"spine_lower", "pelvis", 0, -90, 4, 5, 0, {0, 1, -2, 0, 2, 0}},
    {"spine_middle", "spine_lower", 0, -90, 5, 5, 0, {0, 1, -3, 0, 2, 0.1}},
    {"spine_upper", "spine_middle", 0, -90, 5, 5, 0, {0, 1, -3, 1, 1, 0.5}},
    {"chest", "spine_upper", 0, -90, 5, 6, 0, {0, 1, -4, 1, 1, 0.5}},
    {"attach_back", "chest", 179, -10, 4, 4, 2, {}},
    {"neck", "chest", 0, -90, 6, 3, 0, {0, 2, 2, 0, 2, 0.25}},
    {"head", "neck", 0, -90, 3, 7, 0, {0, 3, 2, 1, 2, 0.3}},
    {"jaw", "head", 0, 40, 2.5, 3, 0, {2, 2, 0, 0, 2, 0}},
    {"eye_left", "head", 25, -35, 4, 0.5, 0, {0, 1, 5, 0, 1, 0}},
    {"eye_right", "head", -25, -35, 4, 0.5, 0, {0, 1, 5, 0, 1, 0}},
    {"attach_head", "head", 0, -90, 0, 8, 1, {}},
    {"clavicle_left", "chest", 90, -60, 3, 6, 0, {0, 0, 0, 3, 1, 0.5}},
    {"upper_arm_left", "clavicle_left", 90, -5, 6, 11, 0, {0, 20, 3, 0, 1, 0.5}},
    {"upper_arm_twist_left", "upper_arm_left", 90, 80, 5.5, 5, 0, {0, 0, 0, 8, 1, 0.5}},
    {"forearm_left", "upper_arm_left", 90, 80, 11, 10, 0, {-15, 10, 0, 0, 1, 0.6}},
    {"forearm_twist_left", "forearm_left", 90, 82, 5, 5, 0, {0, 0, 0, 10, 1, 0.6}},
    {"hand_left", "forearm_left", 90, 82, 10, 3.5, 0, {0, 5, 2, 0, 1, 0.7}},
    {"thumb_left", "hand_left", 30, 60, 1.5, 2, 0, {5, 4, 0, 0, 1, 0.7}},
    {"index_left", "hand_left", 70, 80, 3.5, 2.5, 0, {8, 6, 0, 0, 1, 0.75}},
    {"fingers_left", "hand_left", 90, 85, 3.5, 3, 0, {10, 8, 0, 0, 1, 0.8}},
    {"attach_hand_left", "hand_left", 90, 85, 2, 3, 1, {}},
    {"clavicle_right", "chest", -90, -60, 3, 6, 0, {0, 0, 0, -3, 1, 0}},
    {"upper_arm_right", "clavicle_right", -90, -5, 6, 11, 0, {0, 20, -3, 0, 1, 0}},
    {"upper_arm_twist_right", "upper_arm_right", -90, 80, 5.5, 5, 0, {0, 0, 0, -8, 1, 0}},
    {"forearm_right", "upper_arm_right", -90, 80, 11, 10, 0, {-15, 10, 0, 0, 1, 0.1}},
    {"forearm_twist_right", "forearm_right", -90, 82, 5, 5, 0, {0, 0, 0, -10, 1, 0.1}},
    {"hand_right", "forearm_right", -90, 82, 10, 3.5, 0, {0, 5, -2, 0, 1, 0.2}},
    {"thumb_right", "hand_right", -30, 60, 1.5, 2, 0, {5, 4, 0, 0, 1, 0.2}},
    {"index_right", "hand_right", -70, 80, 3.5, 2.5, 0, {8, 6, 0, 0, 1, 0.25}},
    {"fingers_right", "hand_right", -90, 85, 3.5, 3, 0, {10, 8, 0, 0, 1, 0.3}},
    {"attach_hand_right", "hand_right", -90, 85, 2, 3, 1, {}},
    {"thigh_left", "pelvis", 90, 30, 4.5, 17, 0, {0, 25, 0, 2, 1, 0}},
    {"shin_left", "thigh_left", 0, 90, 17, 16, 0, {20, 20, 0, 0, 1, 0.75}},
    {"foot_left", "shin_left", 0, 90, 16, 5, 0, {0, 10, 0, 0, 1, 0.2}},
    {"toes_left", "foot_left", 0, 25, 5, 2.5, 0, {10, 10, 0, 0, 1, 0.3}},
    {"thigh_right", "pelvis", -90, 30, 4.5, 17, 0, {0, 25, 0, -2, 1, 0.5}},
    {"shin_right", "thigh_right", 0, 90, 17, 16, 0, {20, 20, 0, 0, 1, 0.25}},
    {"foot_right", "shin_right", 0, 90, 16, 5, 0, {0, 10, 0, 0, 1, 0.7}},
    {"toes_right", "foot_right", 0, 25, 5, 2.5, 0, {10, 10, 0, 0, 1, 0.8}},
};
// clang-format on
constexpr int32_t kHumanoidBones = static_cast<int32_t>(sizeof kHumanoid / sizeof kHumanoid[0]);

// A skinned tube along a chain of bones: one segment per bone, from the bone
// to the next one in the chain (the last one to its own tip). Rings near a
// joint are shared with the neighbouring bone (the anchor before the first
// bone), and a helper bone takes a share in the middle of its segment.
struct TubeRow {
    int surface;
    const char* bones[5];
    double radii[5];
    const char* helpers[5];
    const char* anchor;
    bool rounded;   // a closed, rounded shape (head, eyes): radius follows a sine
    int ringScale;  // rings per bone, as a multiple of the options' value
};

// clang-format off
const TubeRow kTubes[] = {
    {0, {"pelvis", "spine_lower", "spine_middle", "spine_upper", "chest"},
     {7, 6.5, 6, 6.5, 7.5}, {}, nullptr, false, 1},
    {0, {"neck"}, {2.6}, {}, "chest", false, 1},
    {0, {"thigh_left", "shin_left", "foot_left", "toes_left"}, {5, 3.6, 2.4, 1.8}, {}, "pelvis",
     false, 1},
    {0, {"thigh_right", "shin_right", "foot_right", "toes_right"}, {5, 3.6, 2.4, 1.8}, {},
     "pelvis", false, 1},
    {1, {"clavicle_left", "upper_arm_left", "forearm_left", "hand_left", "fingers_left"},
     {2.6, 2.4, 1.9, 1.3, 0.8}, {nullptr, "upper_arm_twist_left", "forearm_twist_left"}, "chest",
     false, 1},
    {1, {"thumb_left"}, {0.6}, {}, "hand_left", false, 1},
    {1, {"index_left"}, {0.5}, {}, "hand_left", false, 1},
    {1, {"clavicle_right", "upper_arm_right", "forearm_right", "hand_right", "fingers_right"},
     {2.6, 2.4, 1.9, 1.3, 0.8}, {nullptr, "upper_arm_twist_right", "forearm_twist_right"},
     "chest", false, 1},
    {1, {"thumb_right"}, {0.6}, {}, "hand_right", false, 1},
    {1, {"index_right"}, {0.5}, {}, "hand_right", false, 1},
    {2, {"head"}, {4.2}, {"jaw"}, "neck", true, 2},
    {2, {"eye_left"}, {0.7}, {}, "head", true, 2},
    {2, {"eye_right"}, {0.7}, {}, "head", true, 2},
};
// clang-format on

const char* const kSurfaceNames[] = {"body", "arms", "head"};
const char* const kShaderNames[] = {"sample/skin_body", "sample/skin_arms", "sample/skin_head"};
constexpr int kSurfaceCount = 3;

// A bone as written: its info and its rest position in model space.
struct Bone {
    std::string name;
    int32_t parent = -1;
    double distance = 0, length = 0;
    int16_t yaw = 0, pitch = 0;
    int32_t flags = 0;
    float param = 0;
    Motion motion;
    Vec3 position;
};

struct Weight {
    int32_t bone;
    double weight;
};

struct Vertex {
    Vec3 position, normal;
    double u = 0, v = 0;
    std::vector<Weight> weights;
    uint32_t ring = 0, side = 0;
};

struct Surface {
    std::vector<Vertex> vertices;
    std::vector<uint32_t> triangles;   // three vertex indices each
    std::vector<int32_t> collapseMap;  // one vertex index per vertex
};

int32_t FindBone(const std::vector<Bone>& bones, const char* name) {
    for (size_t i = 0; i < bones.size(); ++i) {
        if (bones[i].name == name) return static_cast<int32_t>(i);
    }
    return -1;
}

std::vector<Bone> MakeSkeleton(int32_t boneCount, double scale) {
    std::vector<Bone> bones;
    for (const BoneRow& row : kHumanoid) {
        Bone bone;
        bone.name = row.name;
        bone.parent = row.parent != nullptr ? FindBone(bones, row.parent) : -1;
        bone.distance = row.distance * scale;
        bone.length = row.length * scale;
        bone.yaw = AngleUnits(Radians(row.yaw));
        bone.pitch = AngleUnits(Radians(row.pitch));
        bone.flags = row.flags;
        bone.param = bone.name.find("twist") != std::string::npos ? 0.5f : 1.0f;
        bone.motion = row.motion;
        bones.push_back(bone);
    }
    // Cloth strips around the hips, four bones each, for a larger skeleton.
    int32_t extra = boneCount - kHumanoidBones;
    int32_t strips = (extra + 3) / 4;
    int32_t pelvis = FindBone(bones, "pelvis");
    for (int32_t k = 0; k < extra; ++k) {
        int32_t strip = k / 4;
        int32_t link = k % 4;
        Bone bone;
        char name[32];
        std::snprintf(name, sizeof name, "cloth_%02d_%d", strip + 1, link + 1);
        bone.name = name;
        bone.parent = link == 0 ? pelvis : static_cast<int32_t>(bones.size()) - 1;
        double yaw = -179.0 + 358.0 * (static_cast<double>(strip) + 0.5) / strips;
        bone.yaw = AngleUnits(Radians(yaw));
        bone.pitch = AngleUnits(Radians(link == 0 ? 60.0 : 80.0));
        bone.distance = (link == 0 ? 6.0 : 3.0) * scale;
        bone.length = 3.0 * scale;
        bone.param = 0.25f;
        bone.motion = {2, 6, 2, 0, 1, static_cast<double>(strip) / strips + 0.1 * link};
        bones.push_back(bone);
    }
    for (Bone& bone : bones) {
        Vec3 base = bone.parent >= 0 ? bones[static_cast<size_t>(bone.parent)].position : Vec3{};
        bone.position = Add(base, Scale(OffsetDirection(bone.yaw, bone.pitch), bone.distance));
    }
    return bones;
}

Vec3 Tip(const Bone& bone) {
    return Add(bone.position, Scale(OffsetDirection(bone.yaw, bone.pitch), bone.length));
}

// The weights of the vertices of one ring: the segment's bone, the
// neighbour it blends into near a joint, the helper in the middle.
std::vector<Weight> RingWeights(int32_t self, int32_t previous, int32_t next, int32_t helper,
                                double t) {
    std::vector<Weight> weights = {{self, 1.0}};
    if (t < 0.5 && previous >= 0) {
        weights[0].weight = 0.5 + t;
        weights.push_back({previous, 0.5 - t});
    } else if (t > 0.5 && next >= 0) {
        weights[0].weight = 1.5 - t;
        weights.push_back({next, t - 0.5});
    }
    double share = helper >= 0 ? 0.4 * Sine(kPi * t) : 0.0;
    if (share > 1e-9) {
        for (Weight& weight : weights) weight.weight *= 1.0 - share;
        weights.push_back({helper, share});
    }
    return weights;
}

void AddTube(const TubeRow& row, const std::vector<Bone>& bones, const SampleOptions& options,
             double scale, Surface* surface) {
    int32_t chain[5];
    int chainLength = 0;
    while (chainLength < 5 && row.bones[chainLength] != nullptr) {
        chain[chainLength] = FindBone(bones, row.bones[chainLength]);
        ++chainLength;
    }
    int32_t anchor = row.anchor != nullptr ? FindBone(bones, row.anchor) : -1;
    int rings = options.ringsPerBone * row.ringScale;
    int sides = options.ringSides;
    int totalRings = rings * chainLength + 1;
    uint32_t first = static_cast<uint32_t>(surface->vertices.size());

    for (int ring = 0; ring < totalRings; ++ring) {
        int segment = std::min(ring / rings, chainLength - 1);
        double t = static_cast<double>(ring - segment * rings) / rings;
        const Bone& bone = bones[static_cast<size_t>(chain[segment])];
        Vec3 start = bone.position;
        Vec3 end = segment + 1 < chainLength
                       ? bones[static_cast<size_t>(chain[segment + 1])].position
                       : Tip(bone);
        Vec3 axis = Normalize(Sub(end, start));
        Vec3 reference = std::fabs(axis.z) < 0.9 ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
        Vec3 across = Normalize(Cross(axis, reference));
        Vec3 around = Cross(axis, across);
        Vec3 center = Add(start, Scale(Sub(end, start), t));

        double along = static_cast<double>(ring) / (totalRings - 1);
        double radius;
        if (row.rounded) {
            radius = row.radii[0] * Sine(kPi * (0.08 + 0.84 * along));
        } else {
            double from = row.radii[segment];
            double to = segment + 1 < chainLength ? row.radii[segment + 1] : from * 0.7;
            radius = from + (to - from) * t;
        }
        radius *= scale;

        int32_t previous = segment > 0 ? chain[segment - 1] : anchor;
        int32_t next = segment + 1 < chainLength ? chain[segment + 1] : -1;
        const char* helperName = row.helpers[segment];
        int32_t helper = helperName != nullptr ? FindBone(bones, helperName) : -1;
        std::vector<Weight> weights = RingWeights(chain[segment], previous, next, helper, t);

        for (int side = 0; side < sides; ++side) {
            double angle = 2.0 * kPi * side / sides;
            Vec3 normal = Add(Scale(across, Cosine(angle)), Scale(around, Sine(angle)));
            Vertex vertex;
            vertex.position = Add(center, Scale(normal, radius));
            vertex.normal = normal;
            vertex.u = static_cast<double>(side) / sides;
            vertex.v = along;
            vertex.weights = weights;
            vertex.ring = static_cast<uint32_t>(ring);
            vertex.side = static_cast<uint32_t>(side);
            surface->vertices.push_back(vertex);
            // A vertex collapses onto its neighbour in the ring before; the
            // first ring onto its first vertex.
            int32_t target = ring > 0 ? static_cast<int32_t>(first) + (ring - 1) * sides + side
                                      : static_cast<int32_t>(first);
            surface->collapseMap.push_back(target);
        }
    }
    for (int ring = 0; ring + 1 < totalRings; ++ring) {
        for (int side = 0; side < sides; ++side) {
            uint32_t a = first + static_cast<uint32_t>(ring * sides + side);
            uint32_t b = first + static_cast<uint32_t>(ring * sides + (side + 1) % sides);
            uint32_t c = a + static_cast<uint32_t>(sides);
            uint32_t d = b + static_cast<uint32_t>(sides);
            surface->triangles.insert(surface->triangles.end(), {a, b, c, b, d, c});
        }
    }
}

// Byte writers over a growing image.
void PutUint32(Bytes& out, uint32_t value) {
    size_t at = out.size();
    out.resize(at + 4);
    WriteUint32(out.data() + at, value);
}
void PutInt32(Bytes& out, int32_t value) {
    size_t at = out.size();
    out.resize(at + 4);
    WriteInt32(out.data() + at, value);
}
void PutFloat(Bytes& out, double value) {
    size_t at = out.size();
    out.resize(at + 4);
    WriteFloat(out.data() + at, static_cast<float>(value));
}
void PutInt16(Bytes& out, int16_t value) {
    uint16_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    out.push_back(static_cast<uint8_t>(bits));
    out.push_back(static_cast<uint8_t>(bits >> 8));
}
void PutName(Bytes& out, const std::string& text) {
    size_t at = out.size();
    out.resize(at + kNameSize, 0);
    std::memcpy(out.data() + at, text.data(), std::min(text.size(), size_t{kNameSize - 1}));
}
void SetInt32(Bytes& out, size_t at, int32_t value) { WriteInt32(out.data() + at, value); }
int32_t Size32(size_t value) { return static_cast<int32_t>(value); }

void PutFrames(Bytes& out, const std::vector<Bone>& bones, int32_t frameCount, double scale) {
    Vec3 low{-14, -16, -1}, high{14, 16, 76};
    for (int32_t f = 0; f < frameCount; ++f) {
        double cycle = 2.0 * kPi * f / frameCount;
        double bob = 0.8 * Cosine(2.0 * cycle);
        // Thirteen lengths: bounds (low, high), origin, radius, parent offset.
        PutFloat(out, low.x * scale);
        PutFloat(out, low.y * scale);
        PutFloat(out, low.z * scale);
        PutFloat(out, high.x * scale);
        PutFloat(out, high.y * scale);
        PutFloat(out, (high.z + bob) * scale);
        PutFloat(out, 0.0);
        PutFloat(out, 0.0);
        PutFloat(out, (38.0 + bob) * scale);
        PutFloat(out, 42.0 * scale);
        PutFloat(out, 0.0);
        PutFloat(out, 0.0);
        PutFloat(out, bob * scale);
        for (const Bone& bone : bones) {
            const Motion& m = bone.motion;
            double phase = m.swings * cycle + 2.0 * kPi * m.phase;
            PutInt16(out, AngleUnits(Radians(m.pitchBias + m.pitch * Sine(phase))));
            PutInt16(out, AngleUnits(Radians(m.yaw * Cosine(phase))));
            PutInt16(out, AngleUnits(Radians(m.roll * Sine(phase))));
            PutInt16(out, 0);
            PutInt16(out, bone.yaw);
            PutInt16(out, bone.pitch);
        }
    }
}

void PutBoneInfos(Bytes& out, const std::vector<Bone>& bones) {
    for (const Bone& bone : bones) {
        PutName(out, bone.name);
        PutInt32(out, bone.parent);
        uint32_t param;
        std::memcpy(&param, &bone.param, sizeof param);
        PutUint32(out, param);
        PutFloat(out, bone.length);
        PutInt32(out, bone.flags);
    }
}

// Writes one surface, packed, at the end of out.
void PutSurface(Bytes& out, int index, const Surface& surface, const std::vector<Bone>& bones) {
    size_t start = out.size();
    int32_t vertexCount = Size32(surface.vertices.size());
    PutInt32(out, 9);
    PutName(out, kSurfaceNames[index]);
    PutName(out, kShaderNames[index]);
    PutInt32(out, 0);                // shaderIndex
    PutInt32(out, vertexCount / 4);  // lodMinimum
    PutInt32(out, -Size32(start));   // headerOffset
    PutInt32(out, vertexCount);
    PutInt32(out, SurfaceHead::size);
    PutInt32(out, Size32(surface.triangles.size() / 3));
    size_t offsetsAt = out.size();
    for (int i = 0; i < 5; ++i) PutInt32(out, 0);  // filled in below

    std::vector<bool> used(bones.size(), false);
    for (const Vertex& vertex : surface.vertices) {
        PutFloat(out, vertex.normal.x);
        PutFloat(out, vertex.normal.y);
        PutFloat(out, vertex.normal.z);
        PutFloat(out, vertex.u);
        PutFloat(out, vertex.v);
        PutInt32(out, Size32(vertex.weights.size()));
        PutUint32(out, vertex.ring);
        PutUint32(out, vertex.side);
        for (const Weight& weight : vertex.weights) {
            const Bone& bone = bones[static_cast<size_t>(weight.bone)];
            Vec3 offset = Sub(vertex.position, bone.position);
            PutInt32(out, weight.bone);
            PutFloat(out, weight.weight);
            PutFloat(out, offset.x);
            PutFloat(out, offset.y);
            PutFloat(out, offset.z);
            used[static_cast<size_t>(weight.bone)] = true;
        }
    }
    size_t trianglesAt = out.size();
    for (uint32_t corner : surface.triangles) PutUint32(out, corner);
    size_t collapseMapAt = out.size();
    for (int32_t target : surface.collapseMap) PutInt32(out, target);
    size_t referencesAt = out.size();
    // The bones the weights name, with every ancestor, in bone order.
    for (size_t i = bones.size(); i-- > 0;) {
        if (used[i] && bones[i].parent >= 0) used[static_cast<size_t>(bones[i].parent)] = true;
    }
    int32_t referenceCount = 0;
    for (size_t i = 0; i < bones.size(); ++i) {
        if (!used[i]) continue;
        PutInt32(out, Size32(i));
        ++referenceCount;
    }
    SetInt32(out, offsetsAt, Size32(trianglesAt - start));
    SetInt32(out, offsetsAt + 4, Size32(collapseMapAt - start));
    SetInt32(out, offsetsAt + 8, referenceCount);
    SetInt32(out, offsetsAt + 12, Size32(referencesAt - start));
    SetInt32(out, offsetsAt + 16, Size32(out.size() - start));
}

int32_t Clamp(int32_t value, int32_t low, int32_t high) {
    return std::min(high, std::max(low, value));
}

}  // namespace

int32_t SampleHumanoidBoneCount() { return kHumanoidBones; }

SampleModel MakeSampleModel(const SampleOptions& requested) {
    SampleOptions options = requested;
    options.frameCount = std::max(1, options.frameCount);
    options.boneCount = Clamp(options.boneCount, kHumanoidBones, kSampleMaxBones);
    options.ringsPerBone = std::max(1, options.ringsPerBone);
    options.ringSides = std::max(3, options.ringSides);
    options.scalePercent = std::max(1, options.scalePercent);
    double scale = options.scalePercent / 100.0;

    std::vector<Bone> bones = MakeSkeleton(options.boneCount, scale);
    Surface surfaces[kSurfaceCount];
    for (const TubeRow& tube : kTubes) {
        AddTube(tube, bones, options, scale, &surfaces[tube.surface]);
    }

    SampleModel model;
    Bytes& out = model.mds;
    int32_t boneCount = Size32(bones.size());
    PutUint32(out, kMdsIdent);
    PutInt32(out, kMdsVersion);
    PutName(out, "sample_humanoid");
    PutFloat(out, 1.0);  // lodScale
    PutFloat(out, 0.0);  // lodBias
    PutInt32(out, options.frameCount);
    PutInt32(out, boneCount);
    PutInt32(out, MdsHeader::size);
    PutInt32(out, 0);   // boneInfosOffset, below
    PutUint32(out, 0);  // carriedWord
    PutInt32(out, kSurfaceCount);
    for (int i = 0; i < 4; ++i) PutInt32(out, 0);  // surfacesOffset, tag section, eofOffset

    PutFrames(out, bones, options.frameCount, scale);
    SetInt32(out, MdsHeader::boneInfosOffset, Size32(out.size()));
    PutBoneInfos(out, bones);
    SetInt32(out, MdsHeader::surfacesOffset, Size32(out.size()));
    int64_t mdmSurfaces = 0;
    for (int s = 0; s < kSurfaceCount; ++s) {
        size_t start = out.size();
        PutSurface(out, s, surfaces[s], bones);
        int64_t vertices = static_cast<int64_t>(surfaces[s].vertices.size());
        mdmSurfaces += static_cast<int64_t>(out.size() - start) - 8 * vertices;
        model.vertexCount += static_cast<int32_t>(vertices);
    }
    // The tag section is empty and closes the file.
    SetInt32(out, MdsHeader::tagsOffset, Size32(out.size()));
    SetInt32(out, MdsHeader::eofOffset, Size32(out.size()));

    int32_t plain = 0;
    int64_t tagBytes = 0;
    for (const Bone& bone : bones) {
        if (bone.flags == 0) {
            ++plain;
            continue;
        }
        ++model.tagBoneCount;
        int32_t chain = 0;
        for (int32_t q = bone.parent; q >= 0; q = bones[static_cast<size_t>(q)].parent) ++chain;
        tagBytes += MdmTag::size + 4 * chain;
    }
    model.frameCount = options.frameCount;
    model.boneCount = boneCount;
    model.mdmSize = static_cast<int32_t>(MdmHeader::size + mdmSurfaces + tagBytes);
    model.mdxSize =
        static_cast<int32_t>(MdxHeader::size + int64_t{options.frameCount} * FrameStride(plain) +
                             int64_t{BoneInfo::size} * plain);
    return model;
}

SampleOptions LargeSampleOptions(int32_t mdsSize, int32_t maxMdmSize) {
    SampleOptions best;
    best.boneCount = kSampleMaxBones;
    best.frameCount = 1;
    int32_t bestMdm = 0;
    for (int32_t sides = 16; sides <= 40; sides += 4) {
        SampleOptions options = best;
        options.ringSides = sides;
        // The MDM grows with the rings: find the most that still fit.
        int32_t low = 1, high = 64;
        while (low < high) {
            options.ringsPerBone = (low + high + 1) / 2;
            if (MakeSampleModel(options).mdmSize <= maxMdmSize) {
                low = options.ringsPerBone;
            } else {
                high = options.ringsPerBone - 1;
            }
        }
        options.ringsPerBone = low;
        int32_t mdm = MakeSampleModel(options).mdmSize;
        if (mdm <= maxMdmSize && mdm > bestMdm) {
            bestMdm = mdm;
            best = options;
        }
    }
    // One frame's share of the MDS; the rest is fixed.
    int32_t oneFrame = static_cast<int32_t>(FrameStride(kSampleMaxBones));
    int32_t fixed = Size32(MakeSampleModel(best).mds.size()) - oneFrame;
    best.frameCount = std::max(1, (mdsSize - fixed) / oneFrame);
    return best;
}

}  // namespace rigsplit
