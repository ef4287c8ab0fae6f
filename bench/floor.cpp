// rigsplit_floor: the copy floor of a rigsplit run.
//
//   rigsplit_floor read PATH CAPACITY | write PATH SIZE ...
//
// Does nothing but the file traffic of a run, in the order given: each
// "read" opens PATH and reads it with one fread of up to CAPACITY bytes into
// the start of the buffer; each "write" creates PATH and writes the first
// SIZE bytes of the buffer with one fwrite. A write that replaces an existing
// file also flushes it to the disk before closing it, as a durable
// replacement must: that flush belongs to the floor of such a save. The buffer (10,000,000 bytes)
// is allocated once and not cleared, as the tool's work buffers are, so only the pages that a read
// fills become resident. Exit status 0 when every step succeeded, 1 otherwise.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr long kBufferSize = 10000000;

bool ParseSize(const char* text, long* value) {
    char* end = nullptr;
    long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < 0 || parsed > kBufferSize) return false;
    *value = parsed;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kBufferSize]);
    if (!buffer || (argc - 1) % 3 != 0) {
        std::fprintf(stderr, "usage: rigsplit_floor {read PATH CAPACITY | write PATH SIZE}...\n");
        return 1;
    }
    for (int i = 1; i < argc; i += 3) {
        const char* step = argv[i];
        const char* path = argv[i + 1];
        long count = 0;
        if (!ParseSize(argv[i + 2], &count)) {
            std::fprintf(stderr, "rigsplit_floor: bad byte count %s\n", argv[i + 2]);
            return 1;
        }
        bool reading = std::strcmp(step, "read") == 0;
        if (!reading && std::strcmp(step, "write") != 0) {
            std::fprintf(stderr, "rigsplit_floor: unknown step %s\n", step);
            return 1;
        }
        struct stat existing;
        bool replacing = !reading && stat(path, &existing) == 0;
        FILE* file = std::fopen(path, reading ? "rb" : "wb");
        if (file == nullptr) {
            std::fprintf(stderr, "rigsplit_floor: cannot open %s\n", path);
            return 1;
        }
        size_t size = static_cast<size_t>(count);
        bool failed;
        if (reading) {
            std::fread(buffer.get(), 1, size, file);
            failed = std::ferror(file) != 0;
        } else {
            failed = std::fwrite(buffer.get(), 1, size, file) != size;
            if (replacing) failed = std::fflush(file) != 0 || fsync(fileno(file)) != 0 || failed;
        }
        if (std::fclose(file) != 0 || failed) {
            std::fprintf(stderr, "rigsplit_floor: cannot %s %s\n", step, path);
            return 1;
        }
    }
    return 0;
}
