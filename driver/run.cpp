// The console run: the configuration file and its checks, the steps on the
// disk's files, everything said printed on standard output, and the exit
// status.
#include "driver/run.h"

#include <cstdio>

#include "driver/config.h"
#include "driver/same_file.h"
#include "driver/steps.h"
#include "formats/formats.h"
#include "formats/output.h"

namespace rigsplit {

namespace {

constexpr char kConfigFileName[] = "rigsplit.cfg";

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
bool CheckRequiredKeys(const RunConfig& config, const Output& out) {
    uint32_t required = 1u << kKeyMode;
    if (config.keysSet & required) required |= RequiredKeys(config.MODE);
    for (int key = 0; key < kKeyCount; ++key) {
        if ((required & (1u << key)) != 0 && (config.keysSet & (1u << key)) == 0) {
            Say(out, "Parsing config error:Missing key(%s).\n", ConfigKeyName(key));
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
bool CheckOutputsApart(const RunConfig& config, const Output& out) {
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
            Say(out, "Parsing config error:%s(%s) names the same file as %s(%s).\n",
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
bool CheckModeSettings(const RunConfig& config, const Output& out) {
    if (!CheckRequiredKeys(config, out)) return false;
    if (!CheckValueLengths(config, RequiredKeys(config.MODE) & TextKeys(), out)) return false;
    if ((config.MODE == 6 || config.MODE == 7) && !CheckRescaleFactor(config, out)) return false;
    return CheckOutputsApart(config, out);
}

void SayOnStandardOutput(void*, Message, const char* text, const Finding*) {
    std::fputs(text, stdout);
}

}  // namespace

Output ConsoleOutput() { return Output{nullptr, SayOnStandardOutput}; }

int RunRigsplit() {
    const Output console = ConsoleOutput();
    SayBanner(console);
    WorkBuffers buffers;
    if (!AllocateBuffers(&buffers, console)) {
        std::fflush(stdout);
        return 0;
    }

    RunConfig config = {};
    if (ParseConfigFile(kConfigFileName, &config, console) != 1 ||
        !CheckModeSettings(config, console)) {
        Say(console, "Error found in config file. Check %s.\n", kConfigFileName);
        std::fflush(stdout);
        return 0;
    }
    if (!RunSteps(config, buffers, DiskFiles(), console)) {
        std::fflush(stdout);
        return 0;
    }

    SayAllDone(console);
    std::fflush(stdout);
    return 1;
}

}  // namespace rigsplit
