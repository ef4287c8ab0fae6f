// The steps of a run, apart from where their files and messages go.
//
// RunSteps does what a configuration's MODE selects, with files read and
// saved through a FileAccess and everything said through an Output; the
// console run (driver/run.h) gives it the disk and standard output.
// RunConfigured is the entry for front ends without a console or files (the
// web page, tests): it runs a parsed configuration on images held in memory
// and returns what was saved and what was reported, as data.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/config.h"
#include "formats/formats.h"
#include "formats/output.h"

namespace rigsplit {

// The five work buffers of a run, of the formats' capacities.
struct WorkBuffers {
    std::unique_ptr<uint8_t[]> mds, mdx, mdm, referenceMdx, referenceMdm;
};

// Says the banner every run begins with.
void SayBanner(const Output& out);

// Takes the work buffers. Returns false, after the "ERROR:" line, when
// memory ran out.
bool AllocateBuffers(WorkBuffers* buffers, const Output& out);

// Runs the steps config.MODE selects, in their fixed order, up to the first
// that fails; a failed step says its message and the driver's line naming
// the step. Returns true when every step succeeded.
bool RunSteps(const RunConfig& config, const WorkBuffers& buffers, const FileAccess& files,
              const Output& out);

// Says the line that ends a complete run.
void SayAllDone(const Output& out);

// A model file held in memory: its path as the configuration names it.
struct ModelFile {
    std::string path;
    std::vector<uint8_t> bytes;
};

struct ConfiguredRun {
    int status = 0;                  // 1 after a complete run, 0 after a failed one
    std::vector<ModelFile> outputs;  // every file the run saved, in the order first saved
    Recorded reported;               // the log, and each error and warning line
};

// Runs config (its keysSet is not looked at: the caller has parsed it) as
// the console run would, from the banner to "All done", with the files
// named in it taken from inputs and the files it saves returned. A path
// that is in neither inputs nor the files saved so far cannot be opened.
ConfiguredRun RunConfigured(const RunConfig& config, const std::vector<ModelFile>& inputs);

}  // namespace rigsplit
