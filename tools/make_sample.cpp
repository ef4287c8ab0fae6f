// rigsplit-sample: writes the bundled sample model, an MDS file.
//
//   rigsplit-sample [options] OUTPUT.mds
//   rigsplit-sample --help | --version
//
//   --frames N     frames of the walk cycle, 1 to 20000 (default 32)
//   --bones N      total bones, 40 to 128 (default 40: the humanoid alone)
//   --rings N      rings of vertices per bone of a limb, 1 to 1000 (default 3)
//   --sides N      vertices around each ring, 3 to 1000 (default 8)
//   --scale P      every length in percent, 1 to 10000 (default 100)
//   --large        the benchmark model: 128 bones, an MDM just under
//                  1,000,000 bytes, an MDS of about 9,500,000 bytes
//   --oversize     write the model even when rigsplit would refuse it as
//                  too large (a test input for that refusal)
//
// A value outside its range is refused, never brought into it. So is a model
// larger than rigsplit reads (an MDS or MDX over 10,000,000 bytes, or one
// whose MDM would pass 1,000,000), unless --oversize asks for it.
//
// The same options always give the same bytes. Exit status 0 when the file
// was written, 1 when it was not (too large, or the file could not be
// written), 2 for a usage error (the usual convention, unlike rigsplit's).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/formats.h"
#include "tools/sample_model.h"

namespace {

constexpr int32_t kLargeMdsSize = 9500000;
constexpr int32_t kLargeMaxMdmSize = 995000;
// The mesh grows with rings times sides (26.8 MB at 1000 rings of 8 sides);
// this bound keeps even an oversize model within a few hundred megabytes of
// memory and far from the 2 GB an MDS's 32-bit offsets can address.
constexpr int64_t kMaxRingVertices = 20000;

const char kUsage[] =
    "usage: rigsplit-sample [--frames N] [--bones N] [--rings N] [--sides N]\n"
    "                       [--scale PERCENT] [--large] [--oversize] OUTPUT.mds\n"
    "       rigsplit-sample --help | --version\n"
    "\n"
    "Writes the sample model, a walking humanoid, as an MDS file.\n"
    "\n"
    "  --frames N     frames of the walk cycle, 1 to 20000 (default 32)\n"
    "  --bones N      bones in all, 40 to 128 (default 40: the humanoid alone;\n"
    "                 more adds cloth strips hanging from the pelvis)\n"
    "  --rings N      rings of vertices along each bone of a limb, 1 to 1000 (default 3)\n"
    "  --sides N      vertices around each ring, 3 to 1000 (default 8)\n"
    "  --scale P      every length in percent, 1 to 10000 (default 100)\n"
    "  --large        the benchmark model: 128 bones, about 9.5 MB, an MDM just\n"
    "                 under rigsplit's 1,000,000-byte limit\n"
    "  --oversize     write the model even when rigsplit would refuse it as too large\n"
    "  --help         print this text\n"
    "  --version      print the version\n";

struct CountOption {
    const char* name;
    int32_t rigsplit::SampleOptions::*field;
    int32_t lowest;
    int32_t highest;
};

const CountOption kCountOptions[] = {
    {"--frames", &rigsplit::SampleOptions::frameCount, 1, 20000},
    {"--bones", &rigsplit::SampleOptions::boneCount, 40, rigsplit::kSampleMaxBones},
    {"--rings", &rigsplit::SampleOptions::ringsPerBone, 1, 1000},
    {"--sides", &rigsplit::SampleOptions::ringSides, 3, 1000},
    {"--scale", &rigsplit::SampleOptions::scalePercent, 1, 10000},
};

int UsageError() {
    std::fputs(kUsage, stderr);
    return 2;
}

// Reads text as a whole number from lowest to highest into value.
bool ParseCount(const char* text, int32_t lowest, int32_t highest, int32_t* value) {
    char* end = nullptr;
    long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < lowest || parsed > highest) return false;
    *value = static_cast<int32_t>(parsed);
    return true;
}

// Names the first limit of rigsplit that model passes, or returns false.
bool RefusedAsTooLarge(const rigsplit::SampleModel& model) {
    const char* what = nullptr;
    long long size = 0;
    long long limit = 0;
    if (model.mds.size() > static_cast<size_t>(rigsplit::kMdsCapacity)) {
        what = "an MDS of";
        size = static_cast<long long>(model.mds.size());
        limit = rigsplit::kMdsCapacity;
    } else if (model.mdmSize > rigsplit::kMdmCapacity) {
        what = "an MDS that converts to an MDM of";
        size = model.mdmSize;
        limit = rigsplit::kMdmCapacity;
    } else if (model.mdxSize > rigsplit::kMdxCapacity) {
        what = "an MDS that converts to an MDX of";
        size = model.mdxSize;
        limit = rigsplit::kMdxCapacity;
    } else {
        return false;
    }
    std::fprintf(stderr,
                 "rigsplit-sample: these options make %s %lld bytes, over rigsplit's limit of "
                 "%lld bytes; ask for fewer frames, rings or sides, or add --oversize to write "
                 "it anyway\n",
                 what, size, limit);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("rigsplit-sample %s\n", RIGSPLIT_VERSION);
        return 0;
    }
    rigsplit::SampleOptions options;
    bool oversize = false;
    const char* output = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--large") == 0) {
            options = rigsplit::LargeSampleOptions(kLargeMdsSize, kLargeMaxMdmSize);
            continue;
        }
        if (std::strcmp(arg, "--oversize") == 0) {
            oversize = true;
            continue;
        }
        const CountOption* option = nullptr;
        for (const CountOption& candidate : kCountOptions) {
            if (std::strcmp(arg, candidate.name) == 0) option = &candidate;
        }
        if (option == nullptr) {
            if (arg[0] == '-' || output != nullptr) return UsageError();
            output = arg;
            continue;
        }
        if (i + 1 >= argc ||
            !ParseCount(argv[i + 1], option->lowest, option->highest, &(options.*option->field))) {
            std::fprintf(stderr, "rigsplit-sample: %s needs a whole number from %d to %d%s%s\n",
                         arg, option->lowest, option->highest, i + 1 < argc ? ", not " : "",
                         i + 1 < argc ? argv[i + 1] : "");
            return 2;
        }
        ++i;
    }
    if (output == nullptr) return UsageError();
    if (int64_t{options.ringsPerBone} * options.ringSides > kMaxRingVertices) {
        std::fprintf(
            stderr,
            "rigsplit-sample: --rings %d with --sides %d make too fine a mesh: rings times "
            "sides may be at most %lld\n",
            options.ringsPerBone, options.ringSides, static_cast<long long>(kMaxRingVertices));
        return 2;
    }

    rigsplit::SampleModel model = rigsplit::MakeSampleModel(options);
    if (!oversize && RefusedAsTooLarge(model)) return 1;
    FILE* file = std::fopen(output, "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "rigsplit-sample: cannot create %s\n", output);
        return 1;
    }
    size_t written = std::fwrite(model.mds.data(), 1, model.mds.size(), file);
    if (std::fclose(file) != 0 || written != model.mds.size()) {
        std::fprintf(stderr, "rigsplit-sample: cannot write %s\n", output);
        return 1;
    }
    std::printf(
        "%s: %zu bytes, %d frames, %d bones (%d tag bones), %d vertices; "
        "converts to an MDM of %d bytes and an MDX of %d bytes\n",
        output, model.mds.size(), model.frameCount, model.boneCount, model.tagBoneCount,
        model.vertexCount, model.mdmSize, model.mdxSize);
    return 0;
}
