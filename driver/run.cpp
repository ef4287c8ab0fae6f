// The run driver: the banner, the work buffers, the configuration, the step
// groups that MODE selects, and the exit status.
#include "driver/run.h"

#include <cstdio>
#include <memory>
#include <new>

#include "convert/convert.h"
#include "driver/config.h"
#include "edit/edit.h"
#include "formats/bytes.h"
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

// Ends a failed run: the failing step has printed its message, the driver
// adds its own line.
int Fail(const char* driverLine) {
    std::fputs(driverLine, stdout);
    std::fflush(stdout);
    return 0;
}

}  // namespace

int RunRigsplit() {
    std::printf("\n MDS convertion tool ver. 1.00\n\n");
    WorkBuffers buffers;
    if (!AllocateBuffers(&buffers)) {
        return Fail("ERROR:Failed to allocate the work buffers (32000000 bytes).\n");
    }

    RunConfig config = {};
    if (ParseConfigFile(kConfigFileName, &config) != 1 || !CheckRequiredKeys(config)) {
        std::printf("Error found in config file. Check %s.\n", kConfigFileName);
        std::fflush(stdout);
        return 0;
    }
    const int32_t mode = config.MODE;

    // Group A: build and save an MDM.
    int32_t mdmSize = 0;
    if (mode == 1 || mode == 3) {
        int32_t mdsSize = LoadMds(config.MDS, buffers.mds.get());
        if (mdsSize < 0) return Fail("ERROR:Failed to load MDS.\n");
        mdmSize = BuildMdm(buffers.mds.get(), mdsSize, buffers.mdm.get(), config.BASEFRAME);
        if (mdmSize < 0) return Fail("ERROR:Failed to Convert MDS to MDM.\n");
        if (!SaveModelFile(buffers.mdm.get(), config.MDM, mdmSize)) {
            return Fail("ERROR:Failed to Save File.\n");
        }
    }

    // Group B: load the MDS again, build and save an MDX.
    if (mode == 2 || mode == 3) {
        int32_t mdsSize = LoadMds(config.MDS, buffers.mds.get());
        if (mdsSize < 0) return Fail("ERROR:Failed to load MDS.\n");
        int32_t mdxSize = BuildMdx(buffers.mds.get(), mdsSize, buffers.mdx.get());
        if (mdxSize < 0) return Fail("ERROR:Failed to Convert MDS to MDX.\n");
        if (!SaveModelFile(buffers.mdx.get(), config.MDX, mdxSize)) {
            return Fail("ERROR:Failed to Save File.\n");
        }
    }

    // Group C: the report of the MDM just built.
    if ((mode == 1 || mode == 3) && config.REPORT == 1) {
        if (ReportMdm(buffers.mdm.get(), mdmSize) < 0) {
            return Fail("ERROR:Failed to report MDM.\n");
        }
    }

    // Group D: rescale an MDM.
    if (mode == 6) {
        int32_t size = LoadMdm(config.MDMSOURCE, buffers.mdm.get());
        if (size < 0) return Fail("ERROR:Failed to load MDM.\n");
        if (RescaleMdm(buffers.mdm.get(), size, config.RESCALEFACTOR) < 0) {
            return Fail("ERROR: Failed to rescale MDM.\n");
        }
        if (!SaveModelFile(buffers.mdm.get(), config.MDM, size)) {
            return Fail("ERROR:Failed to Save File.\n");
        }
    }

    // Group E: replace the tags of an MDM; its size is what the new header says.
    if (mode == 4) {
        int32_t size = LoadMdm(config.MDMSOURCE, buffers.mdm.get());
        if (size < 0) return Fail("ERROR:Failed to load MDM.\n");
        int32_t referenceSize = LoadMdm(config.REFERENCEMDM, buffers.referenceMdm.get());
        if (referenceSize < 0) return Fail("ERROR:Failed to load Reference MDM.\n");
        int32_t newSize =
            ReplaceMdmTags(buffers.mdm.get(), size, buffers.referenceMdm.get(), referenceSize);
        if (newSize < 0) return Fail("ERROR: Failed to replace tags.\n");
        if (!SaveModelFile(buffers.mdm.get(), config.MDM, newSize)) {
            return Fail("ERROR: Failed to save file.\n");
        }
    }

    // Group F: copy bone parameters from a reference MDX.
    if (mode == 5) {
        int32_t size = LoadMdx(config.MDXSOURCE, buffers.mdx.get());
        if (size < 0) return Fail("ERROR:Failed to load MDX.\n");
        int32_t referenceSize = LoadMdx(config.REFERENCEMDX, buffers.referenceMdx.get());
        if (referenceSize < 0) return Fail("ERROR:Failed to load Reference MDX.\n");
        if (ReplaceMdxBones(buffers.mdx.get(), size, buffers.referenceMdx.get(), referenceSize) <
            0) {
            return Fail("ERROR: Failed to replace bones.\n");
        }
        if (!SaveModelFile(buffers.mdx.get(), config.MDX, size)) {
            return Fail("ERROR: Failed to save file.\n");
        }
    }

    // Group G: rescale an MDX.
    if (mode == 7) {
        int32_t size = LoadMdx(config.MDXSOURCE, buffers.mdx.get());
        if (size < 0) return Fail("ERROR:Failed to load MDX.\n");
        if (RescaleMdx(buffers.mdx.get(), size, config.RESCALEFACTOR) < 0) {
            return Fail("ERROR: Failed to rescale MDX.\n");
        }
        if (!SaveModelFile(buffers.mdx.get(), config.MDX, size)) {
            return Fail("ERROR: Failed to save file.\n");
        }
    }

    std::printf("\n\n --- All done ---\n\n");
    std::fflush(stdout);
    return 1;
}

}  // namespace rigsplit
