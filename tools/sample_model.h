// The bundled sample model: a small walking humanoid written as an MDS image.
//
// Everything is computed from fixed tables with integer loops and our own
// sine, so the same options give the same bytes on every machine: no clock,
// no random device, no library trigonometry.
#pragma once

#include <cstdint>
#include <vector>

namespace rigsplit {

struct SampleOptions {
    // Frames of the looping walk cycle; at least 1.
    int32_t frameCount = 32;
    // Total number of bones. 0 (or anything up to the humanoid's own 40) gives
    // the humanoid alone; more adds plain bones in cloth chains hanging from
    // the pelvis, up to 128 bones of which at most 127 plain.
    int32_t boneCount = 0;
    // Mesh resolution: rings of vertices along each bone of a limb, and
    // vertices around each ring. The head gets twice the rings.
    int32_t ringsPerBone = 3;
    int32_t ringSides = 8;
    // Every length of the model (skeleton, mesh, frame lengths) in percent.
    int32_t scalePercent = 100;
};

struct SampleModel {
    std::vector<uint8_t> mds;  // the MDS image; its eofOffset is its size
    int32_t frameCount = 0;
    int32_t boneCount = 0;
    int32_t tagBoneCount = 0;
    int32_t vertexCount = 0;  // over all surfaces
    int32_t mdmSize = 0;      // size of the MDM and of the MDX converted from it
    int32_t mdxSize = 0;
};

// Fewest and most bones SampleOptions::boneCount can ask for.
int32_t SampleHumanoidBoneCount();
constexpr int32_t kSampleMaxBones = 128;

// Builds the sample. Options outside their ranges are brought into them
// (frames at least 1, bones between the humanoid's count and 128, at least
// 1 ring of 3 sides, scale at least 1 percent).
SampleModel MakeSampleModel(const SampleOptions& options);

// Options for the benchmark model: all 128 bones, a mesh whose MDM comes as
// close to maxMdmSize as the ring counts allow without passing it, and as
// many frames as keep the MDS within mdsSize bytes.
SampleOptions LargeSampleOptions(int32_t mdsSize, int32_t maxMdmSize);

}  // namespace rigsplit
