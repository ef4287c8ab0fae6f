// rigsplit-sample: writes the bundled sample model, an MDS file.
//
//   rigsplit-sample [options] OUTPUT.mds
//   rigsplit-sample --version
//
//   --frames N     frames of the walk cycle (default 32)
//   --bones N      total bones, 40 to 128 (default 40: the humanoid alone)
//   --rings N      rings of vertices per bone of a limb (default 3)
//   --sides N      vertices around each ring (default 8)
//   --scale P      every length in percent (default 100)
//   --large        the benchmark model: 128 bones, an MDM just under
//                  1,000,000 bytes, an MDS of about 9,500,000 bytes
//
// The same options always give the same bytes. Exit status 0 when the file
// was written, 1 otherwise (the usual convention, unlike rigsplit's).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/sample_model.h"

namespace {

constexpr int32_t kLargeMdsSize = 9500000;
constexpr int32_t kLargeMaxMdmSize = 995000;

void PrintUsage() {
    std::fprintf(stderr,
                 "usage: rigsplit-sample [--frames N] [--bones N] [--rings N] [--sides N]"
                 " [--scale PERCENT] [--large] OUTPUT.mds\n"
                 "       rigsplit-sample --version\n");
}

bool ParseCount(const char* text, int32_t* value) {
    char* end = nullptr;
    long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < 1 || parsed > 1000000) return false;
    *value = static_cast<int32_t>(parsed);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("rigsplit-sample %s\n", RIGSPLIT_VERSION);
        return 0;
    }
    rigsplit::SampleOptions options;
    const char* output = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        int32_t* target = nullptr;
        if (std::strcmp(arg, "--frames") == 0) {
            target = &options.frameCount;
        } else if (std::strcmp(arg, "--bones") == 0) {
            target = &options.boneCount;
        } else if (std::strcmp(arg, "--rings") == 0) {
            target = &options.ringsPerBone;
        } else if (std::strcmp(arg, "--sides") == 0) {
            target = &options.ringSides;
        } else if (std::strcmp(arg, "--scale") == 0) {
            target = &options.scalePercent;
        } else if (std::strcmp(arg, "--large") == 0) {
            options = rigsplit::LargeSampleOptions(kLargeMdsSize, kLargeMaxMdmSize);
            continue;
        } else if (arg[0] == '-' || output != nullptr) {
            PrintUsage();
            return 1;
        } else {
            output = arg;
            continue;
        }
        if (i + 1 >= argc || !ParseCount(argv[i + 1], target)) {
            std::fprintf(stderr, "rigsplit-sample: %s needs a whole number from 1\n", arg);
            return 1;
        }
        ++i;
    }
    if (output == nullptr) {
        PrintUsage();
        return 1;
    }

    rigsplit::SampleModel model = rigsplit::MakeSampleModel(options);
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
