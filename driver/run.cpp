// The run driver: the banner, the work buffers, the configuration, the steps
// that MODE selects, and the exit status.
#include "driver/run.h"

#include <cstdio>
#include <memory>
#include <new>

#include "convert/convert.h"
#include "driver/config.h"
#include "driver/same_file.h"
#include "edit/edit.h"
#include "formats/formats.h"

namespace rigsplit {

namespace {

constexpr char kConfigFileName[] = "rigsplit.cfg";

// The five work buffers, taken once at start. They are not cleared: a page
// is only touched when a file is loaded or built into it.
struct WorkBuffers {
    std::unique_ptr<uint8_t[]> mds, mdx, mdm, referenceMdx, referenceMdm;
};

bool AllocateBuffers(WorkBuffers* buffers) {
    buffers->mds.reset(new (std::nothrow) uint8_t[kMdsCapacity]);
    buffers->mdx.reset(new (std::nothrow) uint8_t[kMdxCapacity]);
    buffers->mdm.reset(new (std::nothrow) uint8_t[kMdmCapacity]);
    buffers->referenceMdx.reset(new (std::nothrow) uint8_t[kMdxCapacity]);
    buffers->referenceMdm.reset(new (std::nothrow) uint8_t[kMdmCapacity]);
    return buffers->mds && buffers->mdx && buffers->mdm && buffers->referenceMdx &&
           buffers->referenceMdm;
}

// The keys each MODE reads and that the file must therefore set, as bits of
// RunConfig::keysSet. REPORT and BASEFRAME are optional and default to 0.
uint32_t RequiredKeys(int32_t mode) {
    auto bit = [](int key) { return 1u << key; };
    switch (mode) {
        case 1: return bit(kKeyMds) | bit(kKeyMdm);
        case 2: return bit(kKeyMds) | bit(kKeyMdx);
        case 3: return bit(kKeyMds) | bit(kKeyMdm) | bit(kKeyMdx);
        case 4: return bit(kKeyMdm) | bit(kKeyReferenceMdm) | bit(kKeyMdmSource);
        case 5: return bit(kKeyMdx) | bit(kKeyReferenceMdx) | bit(kKeyMdxSource);
        case 6: return bit(kKeyMdm) | bit(kKeyRescaleFactor) | bit(kKeyMdmSource);
        case 7: return bit(kKeyMdx) | bit(kKeyRescaleFactor) | bit(kKeyMdxSource);
        default: return 0;
    }
}

// Prints the first key, in RunConfig order, that the MODE needs and the file
// left out. Returns false when one is missing.
bool CheckRequiredKeys(const RunConfig& config) {
    uint32_t required = 1u << kKeyMode;
    if (config.keysSet & required) required |= RequiredKeys(config.MODE);
    for (int key = 0; key < kKeyCount; ++key) {
        if ((required & (1u << key)) != 0 && (config.keysSet & (1u << key)) == 0) {
            std::printf("Parsing config error:Missing key(%s).\n", ConfigKeyName(key));
            return false;
        }
    }
    return true;
}

// A conversion output saved over the MDS loses the only source of the model
// (and MODE 3 loads the MDS again after its MDM is saved), and MODE 3's MDX
// saved over its MDM loses the MDM: no output of MODE 1 to 3 may be the MDS
// or the other output, however the paths are spelt. Prints the first pair
// that names one file. Returns false when there is one.
bool CheckOutputsApart(const RunConfig& config) {
    const int32_t mode = config.MODE;
    struct Pair {
        bool applies;
        int output;
        const char* outputPath;
        int other;
        const char* otherPath;
    };
    const Pair pairs[] = {
        {mode == 1 || mode == 3, kKeyMdm, config.MDM, kKeyMds, config.MDS},
        {mode == 2 || mode == 3, kKeyMdx, config.MDX, kKeyMds, config.MDS},
        {mode == 3, kKeyMdx, config.MDX, kKeyMdm, config.MDM},
    };
    for (const Pair& pair : pairs) {
        if (pair.applies && NameSameFile(pair.outputPath, pair.otherPath)) {
            std::printf("Parsing config error:%s(%s) names the same file as %s(%s).\n",
                        ConfigKeyName(pair.output), pair.outputPath, ConfigKeyName(pair.other),
                        pair.otherPath);
            return false;
        }
    }
    return true;
}

// The checks of the settings that need the MODE, in order: every key it
// reads is set, no text it reads was cut to its field, its RESCALEFACTOR
// is a scale, and no output is written over the MDS or over another output.
bool CheckModeSettings(const RunConfig& config) {
    if (!CheckRequiredKeys(config)) return false;
    if (!CheckValueLengths(config, RequiredKeys(config.MODE) & TextKeys())) return false;
    if ((config.MODE == 6 || config.MODE == 7) && !CheckRescaleFactor(config)) return false;
    return CheckOutputsApart(config);
}

// Ends a failed step: the operation that failed has printed its message, the
// driver adds its own line. Returns false, for the step to return.
bool Failed(const char* driverLine) {
    std::fputs(driverLine, stdout);
    return false;
}

// The steps of a run, in the order they run. Each returns true to go on and
// false after a failure, once the driver's line is printed.

// MODE 1 and 3: loads the MDS, builds the MDM from it and saves it; the MDM
// stays in its buffer, mdmSize bytes long, for the report.
bool BuildAndSaveMdm(const RunConfig& config, const WorkBuffers& buffers, int32_t* mdmSize) {
    int32_t mdsSize = LoadMds(config.MDS, buffers.mds.get());
    if (mdsSize < 0) return Failed("ERROR:Failed to load MDS.\n");
    *mdmSize = BuildMdm(buffers.mds.get(), mdsSize, buffers.mdm.get(), config.BASEFRAME);
    if (*mdmSize < 0) return Failed("ERROR:Failed to Convert MDS to MDM.\n");
    if (!SaveModelFile(buffers.mdm.get(), config.MDM, *mdmSize)) {
        return Failed("ERROR:Failed to Save File.\n");
    }
    return true;
}

// MODE 2 and 3: loads the MDS (again, in MODE 3), builds the MDX and saves it.
bool BuildAndSaveMdx(const RunConfig& config, const WorkBuffers& buffers) {
    int32_t mdsSize = LoadMds(config.MDS, buffers.mds.get());
    if (mdsSize < 0) return Failed("ERROR:Failed to load MDS.\n");
    // Nothing needs the MDS after this build: where the MDX fits over it, it
    // is built there, in pages already read into, instead of fresh ones.
    uint8_t* mdx = MdxFitsOverMds(buffers.mds.get()) ? buffers.mds.get() : buffers.mdx.get();
    int32_t mdxSize = BuildMdx(buffers.mds.get(), mdsSize, mdx);
    if (mdxSize < 0) return Failed("ERROR:Failed to Convert MDS to MDX.\n");
    if (!SaveModelFile(mdx, config.MDX, mdxSize)) {
        return Failed("ERROR:Failed to Save File.\n");
    }
    return true;
}

// MODE 1 and 3 with REPORT 1: prints the MDM that BuildAndSaveMdm built.
bool ReportBuiltMdm(const WorkBuffers& buffers, int32_t mdmSize) {
    if (ReportMdm(buffers.mdm.get(), mdmSize) < 0) return Failed("ERROR:Failed to report MDM.\n");
    return true;
}

// MODE 6: loads an MDM, rescales it and saves it.
bool RescaleMdmFile(const RunConfig& config, const WorkBuffers& buffers) {
    int32_t size = LoadMdm(config.MDMSOURCE, buffers.mdm.get());
    if (size < 0) return Failed("ERROR:Failed to load MDM.\n");
    if (RescaleMdm(buffers.mdm.get(), size, config.RESCALEFACTOR) < 0) {
        return Failed("ERROR: Failed to rescale MDM.\n");
    }
    WarnOfKeptMdmFault(buffers.mdm.get(), size);
    if (!SaveModelFile(buffers.mdm.get(), config.MDM, size)) {
        return Failed("ERROR:Failed to Save File.\n");
    }
    return true;
}

// MODE 4: gives an MDM the tags of a reference MDM and saves it at its new size.
bool ReplaceTags(const RunConfig& config, const WorkBuffers& buffers) {
    int32_t size = LoadMdm(config.MDMSOURCE, buffers.mdm.get());
    if (size < 0) return Failed("ERROR:Failed to load MDM.\n");
    int32_t referenceSize = LoadMdm(config.REFERENCEMDM, buffers.referenceMdm.get());
    if (referenceSize < 0) return Failed("ERROR:Failed to load Reference MDM.\n");
    int32_t newSize =
        ReplaceMdmTags(buffers.mdm.get(), size, buffers.referenceMdm.get(), referenceSize);
    if (newSize < 0) return Failed("ERROR: Failed to replace tags.\n");
    WarnOfKeptMdmFault(buffers.mdm.get(), newSize);
    if (!SaveModelFile(buffers.mdm.get(), config.MDM, newSize)) {
        return Failed("ERROR: Failed to save file.\n");
    }
    return true;
}

// MODE 5: copies bone parameters from a reference MDX into an MDX and saves it.
bool ReplaceBones(const RunConfig& config, const WorkBuffers& buffers) {
    int32_t size = LoadMdx(config.MDXSOURCE, buffers.mdx.get());
    if (size < 0) return Failed("ERROR:Failed to load MDX.\n");
    int32_t referenceSize = LoadMdx(config.REFERENCEMDX, buffers.referenceMdx.get());
    if (referenceSize < 0) return Failed("ERROR:Failed to load Reference MDX.\n");
    if (ReplaceMdxBones(buffers.mdx.get(), size, buffers.referenceMdx.get(), referenceSize) < 0) {
        return Failed("ERROR: Failed to replace bones.\n");
    }
    WarnOfKeptMdxFault(buffers.mdx.get(), size);
    if (!SaveModelFile(buffers.mdx.get(), config.MDX, size)) {
        return Failed("ERROR: Failed to save file.\n");
    }
    return true;
}

// MODE 7: loads an MDX, rescales it and saves it.
bool RescaleMdxFile(const RunConfig& config, const WorkBuffers& buffers) {
    int32_t size = LoadMdx(config.MDXSOURCE, buffers.mdx.get());
    if (size < 0) return Failed("ERROR:Failed to load MDX.\n");
    if (RescaleMdx(buffers.mdx.get(), size, config.RESCALEFACTOR) < 0) {
        return Failed("ERROR: Failed to rescale MDX.\n");
    }
    WarnOfKeptMdxFault(buffers.mdx.get(), size);
    if (!SaveModelFile(buffers.mdx.get(), config.MDX, size)) {
        return Failed("ERROR: Failed to save file.\n");
    }
    return true;
}

// Runs the steps that mode selects, in their fixed order, up to the first
// that fails. Returns true when every one of them succeeded.
bool RunSteps(const RunConfig& config, const WorkBuffers& buffers) {
    const int32_t mode = config.MODE;
    const bool converts = mode == 1 || mode == 3;
    int32_t mdmSize = 0;
    if (converts && !BuildAndSaveMdm(config, buffers, &mdmSize)) return false;
    if ((mode == 2 || mode == 3) && !BuildAndSaveMdx(config, buffers)) return false;
    if (converts && config.REPORT == 1 && !ReportBuiltMdm(buffers, mdmSize)) return false;
    if (mode == 6 && !RescaleMdmFile(config, buffers)) return false;
    if (mode == 4 && !ReplaceTags(config, buffers)) return false;
    if (mode == 5 && !ReplaceBones(config, buffers)) return false;
    if (mode == 7 && !RescaleMdxFile(config, buffers)) return false;
    return true;
}

}  // namespace

int RunRigsplit() {
    std::printf("\n MDS convertion tool ver. 1.00\n\n");
    WorkBuffers buffers;
    if (!AllocateBuffers(&buffers)) {
        Failed("ERROR:Failed to allocate the work buffers (32000000 bytes).\n");
        std::fflush(stdout);
        return 0;
    }

    RunConfig config = {};
    if (ParseConfigFile(kConfigFileName, &config) != 1 || !CheckModeSettings(config)) {
        std::printf("Error found in config file. Check %s.\n", kConfigFileName);
        std::fflush(stdout);
        return 0;
    }
    if (!RunSteps(config, buffers)) {
        std::fflush(stdout);
        return 0;
    }

    std::printf("\n\n --- All done ---\n\n");
    std::fflush(stdout);
    return 1;
}

}  // namespace rigsplit
