// The steps of a run and the in-memory entry.
#include "driver/steps.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "convert/convert.h"
#include "edit/edit.h"

namespace rigsplit {

namespace {

// Ends a failed step: the operation that failed has said its message, the
// driver adds its own line, given from "ERROR:" to its line break. Returns
// false, for the step to return.
bool Failed(const Output& out, const char* driverLine) {
    SayError(out, "%s", driverLine);
    return false;
}

// The steps of a run, in the order they run. Each returns true to go on and
// false after a failure, once the driver's line is said.

// MODE 1 and 3: loads the MDS, builds the MDM from it and saves it; the MDM
// stays in its buffer, mdmSize bytes long, for the report.
bool BuildAndSaveMdm(const RunConfig& config, const WorkBuffers& buffers, const FileAccess& files,
                     const Output& out, int32_t* mdmSize) {
    int32_t mdsSize = LoadMds(config.MDS, buffers.mds.get(), files, out);
    if (mdsSize < 0) return Failed(out, "Failed to load MDS.");
    *mdmSize = BuildMdm(buffers.mds.get(), mdsSize, buffers.mdm.get(), config.BASEFRAME, out);
    if (*mdmSize < 0) return Failed(out, "Failed to Convert MDS to MDM.");
    if (!SaveModelFile(buffers.mdm.get(), config.MDM, *mdmSize, files, out)) {
        return Failed(out, "Failed to Save File.");
    }
    return true;
}

// MODE 2 and 3: loads the MDS (again, in MODE 3), builds the MDX and saves it.
bool BuildAndSaveMdx(const RunConfig& config, const WorkBuffers& buffers, const FileAccess& files,
                     const Output& out) {
    int32_t mdsSize = LoadMds(config.MDS, buffers.mds.get(), files, out);
    if (mdsSize < 0) return Failed(out, "Failed to load MDS.");
    // Nothing needs the MDS after this build: where the MDX fits over it, it
    // is built there, in pages already read into, instead of fresh ones.
    uint8_t* mdx = MdxFitsOverMds(buffers.mds.get()) ? buffers.mds.get() : buffers.mdx.get();
    int32_t mdxSize = BuildMdx(buffers.mds.get(), mdsSize, mdx, out);
    if (mdxSize < 0) return Failed(out, "Failed to Convert MDS to MDX.");
    if (!SaveModelFile(mdx, config.MDX, mdxSize, files, out)) {
        return Failed(out, "Failed to Save File.");
    }
    return true;
}

// MODE 1 and 3 with REPORT 1: reports the MDM that BuildAndSaveMdm built.
bool ReportBuiltMdm(const WorkBuffers& buffers, int32_t mdmSize, const Output& out) {
    if (ReportMdm(buffers.mdm.get(), mdmSize, out) < 0) {
        return Failed(out, "Failed to report MDM.");
    }
    return true;
}

// MODE 6: loads an MDM, rescales it and saves it.
bool RescaleMdmFile(const RunConfig& config, const WorkBuffers& buffers, const FileAccess& files,
                    const Output& out) {
    int32_t size = LoadMdm(config.MDMSOURCE, buffers.mdm.get(), files, out);
    if (size < 0) return Failed(out, "Failed to load MDM.");
    if (RescaleMdm(buffers.mdm.get(), size, config.RESCALEFACTOR, out) < 0) {
        return Failed(out, " Failed to rescale MDM.");
    }
    WarnOfKeptMdmFault(buffers.mdm.get(), size, out);
    if (!SaveModelFile(buffers.mdm.get(), config.MDM, size, files, out)) {
        return Failed(out, "Failed to Save File.");
    }
    return true;
}

// MODE 4: gives an MDM the tags of a reference MDM and saves it at its new size.
bool ReplaceTags(const RunConfig& config, const WorkBuffers& buffers, const FileAccess& files,
                 const Output& out) {
    int32_t size = LoadMdm(config.MDMSOURCE, buffers.mdm.get(), files, out);
    if (size < 0) return Failed(out, "Failed to load MDM.");
    int32_t referenceSize = LoadMdm(config.REFERENCEMDM, buffers.referenceMdm.get(), files, out);
    if (referenceSize < 0) return Failed(out, "Failed to load Reference MDM.");
    int32_t newSize =
        ReplaceMdmTags(buffers.mdm.get(), size, buffers.referenceMdm.get(), referenceSize, out);
    if (newSize < 0) return Failed(out, " Failed to replace tags.");
    WarnOfKeptMdmFault(buffers.mdm.get(), newSize, out);
    if (!SaveModelFile(buffers.mdm.get(), config.MDM, newSize, files, out)) {
        return Failed(out, " Failed to save file.");
    }
    return true;
}

// MODE 5: copies bone parameters from a reference MDX into an MDX and saves it.
bool ReplaceBones(const RunConfig& config, const WorkBuffers& buffers, const FileAccess& files,
                  const Output& out) {
    int32_t size = LoadMdx(config.MDXSOURCE, buffers.mdx.get(), files, out);
    if (size < 0) return Failed(out, "Failed to load MDX.");
    int32_t referenceSize = LoadMdx(config.REFERENCEMDX, buffers.referenceMdx.get(), files, out);
    if (referenceSize < 0) return Failed(out, "Failed to load Reference MDX.");
    if (ReplaceMdxBones(buffers.mdx.get(), size, buffers.referenceMdx.get(), referenceSize, out) <
        0) {
        return Failed(out, " Failed to replace bones.");
    }
    WarnOfKeptMdxFault(buffers.mdx.get(), size, out);
    if (!SaveModelFile(buffers.mdx.get(), config.MDX, size, files, out)) {
        return Failed(out, " Failed to save file.");
    }
    return true;
}

// MODE 7: loads an MDX, rescales it and saves it.
bool RescaleMdxFile(const RunConfig& config, const WorkBuffers& buffers, const FileAccess& files,
                    const Output& out) {
    int32_t size = LoadMdx(config.MDXSOURCE, buffers.mdx.get(), files, out);
    if (size < 0) return Failed(out, "Failed to load MDX.");
    if (RescaleMdx(buffers.mdx.get(), size, config.RESCALEFACTOR, out) < 0) {
        return Failed(out, " Failed to rescale MDX.");
    }
    WarnOfKeptMdxFault(buffers.mdx.get(), size, out);
    if (!SaveModelFile(buffers.mdx.get(), config.MDX, size, files, out)) {
        return Failed(out, " Failed to save file.");
    }
    return true;
}

// The files of an in-memory run: the inputs, and what the run saved, which
// a later load of the same path reads.
struct MemoryFiles {
    const std::vector<ModelFile>* inputs;
    std::vector<ModelFile>* outputs;
};

const ModelFile* FindFile(const std::vector<ModelFile>& files, const char* path) {
    auto found = std::find_if(files.begin(), files.end(),
                              [&](const ModelFile& file) { return file.path == path; });
    return found == files.end() ? nullptr : &*found;
}

int64_t ReadFromMemory(void* context, const char* path, uint8_t* buffer, int64_t capacity) {
    auto* files = static_cast<MemoryFiles*>(context);
    const ModelFile* file = FindFile(*files->outputs, path);
    if (file == nullptr) file = FindFile(*files->inputs, path);
    if (file == nullptr) return kCannotOpen;
    size_t count = std::min(file->bytes.size(), static_cast<size_t>(capacity));
    if (count > 0) std::memcpy(buffer, file->bytes.data(), count);
    return static_cast<int64_t>(count);
}

SaveOutcome SaveToMemory(void* context, const char* path, const uint8_t* image, size_t size) {
    auto* files = static_cast<MemoryFiles*>(context);
    for (ModelFile& file : *files->outputs) {
        if (file.path == path) {
            file.bytes.assign(image, image + size);
            return SaveOutcome::Saved;
        }
    }
    // As on a disk, an empty path or one that ends in a separator names no file.
    size_t length = std::strlen(path);
    if (length == 0 || path[length - 1] == '/' || path[length - 1] == '\\') {
        return SaveOutcome::CannotCreate;
    }
    files->outputs->push_back(ModelFile{path, std::vector<uint8_t>(image, image + size)});
    return SaveOutcome::Saved;
}

}  // namespace

void SayBanner(const Output& out) { Say(out, "\n MDS convertion tool ver. 1.00\n\n"); }

void SayAllDone(const Output& out) { Say(out, "\n\n --- All done ---\n\n"); }

bool AllocateBuffers(WorkBuffers* buffers, const Output& out) {
    buffers->mds.reset(new (std::nothrow) uint8_t[kMdsCapacity]);
    buffers->mdx.reset(new (std::nothrow) uint8_t[kMdxCapacity]);
    buffers->mdm.reset(new (std::nothrow) uint8_t[kMdmCapacity]);
    buffers->referenceMdx.reset(new (std::nothrow) uint8_t[kMdxCapacity]);
    buffers->referenceMdm.reset(new (std::nothrow) uint8_t[kMdmCapacity]);
    if (buffers->mds && buffers->mdx && buffers->mdm && buffers->referenceMdx &&
        buffers->referenceMdm) {
        return true;
    }
    return Failed(out, "Failed to allocate the work buffers (32000000 bytes).");
}

bool RunSteps(const RunConfig& config, const WorkBuffers& buffers, const FileAccess& files,
              const Output& out) {
    const int32_t mode = config.MODE;
    const bool converts = mode == 1 || mode == 3;
    int32_t mdmSize = 0;
    if (converts && !BuildAndSaveMdm(config, buffers, files, out, &mdmSize)) return false;
    if ((mode == 2 || mode == 3) && !BuildAndSaveMdx(config, buffers, files, out)) return false;
    if (converts && config.REPORT == 1 && !ReportBuiltMdm(buffers, mdmSize, out)) return false;
    if (mode == 6 && !RescaleMdmFile(config, buffers, files, out)) return false;
    if (mode == 4 && !ReplaceTags(config, buffers, files, out)) return false;
    if (mode == 5 && !ReplaceBones(config, buffers, files, out)) return false;
    if (mode == 7 && !RescaleMdxFile(config, buffers, files, out)) return false;
    return true;
}

ConfiguredRun RunConfigured(const RunConfig& config, const std::vector<ModelFile>& inputs) {
    ConfiguredRun run;
    const Output out = RecordInto(&run.reported);
    SayBanner(out);
    WorkBuffers buffers;
    if (!AllocateBuffers(&buffers, out)) return run;
    MemoryFiles memory = {&inputs, &run.outputs};
    const FileAccess files = {&memory, ReadFromMemory, SaveToMemory};
    if (!RunSteps(config, buffers, files, out)) return run;
    SayAllDone(out);
    run.status = 1;
    return run;
}

}  // namespace rigsplit
