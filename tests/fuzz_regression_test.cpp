// Replays the fuzz corpora and every input a fuzzer ever found through the
// fuzz targets, so that the ordinary test suite keeps them passing. The
// targets' property checks report here as test failures naming the file.
//
// Built when the test executable has fuzz/targets.cpp among its sources and
// RIGSPLIT_FUZZ_DIR names the fuzz directory.
#if defined(RIGSPLIT_FUZZ_DIR)

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/targets.h"

namespace rigsplit {
namespace {

namespace fs = std::filesystem;

struct FuzzTarget {
    const char* name;  // directory under corpus/ and regressions/
    int (*run)(const uint8_t*, size_t);
};

void PrintTo(const FuzzTarget& target, std::ostream* out) { *out << target.name; }

const FuzzTarget kTargets[] = {
    {"config", fuzz::FuzzConfig}, {"mds", fuzz::FuzzMds},         {"mdm", fuzz::FuzzMdm},
    {"mdx", fuzz::FuzzMdx},       {"inspect", fuzz::FuzzInspect}, {"diff", fuzz::FuzzDiff},
};

struct PropertyBroken : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void ThrowOnFailure(const char* message) { throw PropertyBroken(message); }

std::vector<fs::path> InputsOf(const fs::path& dir) {
    std::vector<fs::path> files;
    if (!fs::is_directory(dir)) return files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file),
                                std::istreambuf_iterator<char>());
}

// Runs one input; returns the broken property, or an empty string. The
// targets report to an Output that drops everything.
std::string Replay(const FuzzTarget& target, const std::vector<uint8_t>& bytes) {
    std::string broken;
    try {
        target.run(bytes.data(), bytes.size());
    } catch (const PropertyBroken& failure) {
        broken = failure.what();
    }
    return broken;
}

class FuzzRegression : public testing::TestWithParam<FuzzTarget> {
protected:
    void SetUp() override { fuzz::SetFailureHandler(ThrowOnFailure); }
    void TearDown() override { fuzz::SetFailureHandler(nullptr); }
};

TEST_P(FuzzRegression, SeedCorpusPasses) {
    const fs::path dir = fs::path(RIGSPLIT_FUZZ_DIR) / "corpus" / GetParam().name;
    std::vector<fs::path> files = InputsOf(dir);
    ASSERT_FALSE(files.empty()) << "no seed inputs in " << dir;
    for (const fs::path& file : files) {
        EXPECT_EQ(Replay(GetParam(), ReadBytes(file)), "") << file;
    }
}

TEST_P(FuzzRegression, FoundInputsPass) {
    const fs::path dir = fs::path(RIGSPLIT_FUZZ_DIR) / "regressions" / GetParam().name;
    for (const fs::path& file : InputsOf(dir)) {
        EXPECT_EQ(Replay(GetParam(), ReadBytes(file)), "") << file;
    }
}

// Inputs too short for a target's prefix, and empty ones, are ignored
// without a fault.
TEST_P(FuzzRegression, ShortInputsPass) {
    for (size_t length = 0; length <= fuzz::kSplitPrefix + 1; ++length) {
        EXPECT_EQ(Replay(GetParam(), std::vector<uint8_t>(length, 0)), "") << length << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegression, testing::ValuesIn(kTargets),
                         [](const testing::TestParamInfo<FuzzTarget>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace rigsplit

#endif  // RIGSPLIT_FUZZ_DIR
