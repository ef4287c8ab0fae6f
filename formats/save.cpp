// Writing a result image to its output path.
#include <cstdio>

#include "formats/formats.h"

namespace rigsplit {

int SaveModelFile(const uint8_t* image, const char* path, int32_t size) {
    std::printf("\n--- Exporting File ---\n\n");
    std::printf("Saving Data ( %s )...", path);
    // "wb" empties an existing file, so the file ends holding exactly the image.
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::printf("Failed to create file[ %s ].\n", path);
        return 0;
    }
    size_t total = size > 0 ? static_cast<size_t>(size) : 0;
    size_t written = 0;
    // fwrite may store part of the image without an error; go on until every
    // byte is written or the stream reports a fault.
    while (written < total) {
        size_t now = std::fwrite(image + written, 1, total - written, file);
        written += now;
        if (now == 0 || std::ferror(file)) break;
    }
    bool failed = written < total || std::fflush(file) != 0 || std::ferror(file) != 0;
    if (std::fclose(file) != 0) failed = true;
    if (failed) {
        std::printf("Failed to save file.\n");
        return 0;
    }
    std::printf("Done.\n");
    return 1;
}

}  // namespace rigsplit
