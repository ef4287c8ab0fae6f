// Writing a result image to its output path.
//
// A regular output file is never overwritten in place: the image goes to a
// new file beside it, which replaces the old one only once every byte is
// written. A write that fails half-way (disk full, quota) thus leaves the old
// file as it was, even when it is the source the image was loaded from.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "formats/formats.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#endif

namespace rigsplit {

namespace fs = std::filesystem;

namespace {

// Creates path for writing, failing if it already exists.
FILE* CreateNewFile(const std::string& path) {
#ifdef _WIN32
    int fd = _open(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) _close(fd);
    return file;
#else
    return std::fopen(path.c_str(), "wbx");
#endif
}

// Replaces to with from; the old file stays whole if this fails.
bool ReplaceFile(const std::string& from, const std::string& to) {
#ifdef _WIN32
    return MoveFileExA(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

// Writes all size bytes, going on after a write that stores only part of
// them, and flushes. Closes the file. Returns false on any fault.
bool WriteAndClose(FILE* file, const uint8_t* image, size_t size) {
    size_t written = 0;
    while (written < size) {
        size_t now = std::fwrite(image + written, 1, size - written, file);
        written += now;
        if (now == 0 || std::ferror(file)) break;
    }
    bool failed = written < size || std::fflush(file) != 0 || std::ferror(file) != 0;
    if (std::fclose(file) != 0) failed = true;
    return !failed;
}

// The file the output path stands for: symbolic links are followed, so that
// the file they lead to is replaced (or created, for a link that leads
// nowhere yet) and the links stay. Returns an empty path for links that
// lead round in a circle.
std::string ResolveOutputPath(const char* path) {
    fs::path resolved = path;
    std::error_code error;
    // The same bound on a chain of links as the system's own lookup.
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(resolved, error)); ++hops) {
        fs::path next = fs::read_symlink(resolved, error);
        if (error) break;
        resolved = next.is_absolute() ? next : resolved.parent_path() / next;
    }
    if (fs::is_symlink(fs::symlink_status(resolved, error))) return std::string();
    return resolved.string();
}

// The two failures of a save, with their messages.
int CannotCreate(const char* path) {
    std::printf("Failed to create file[ %s ].\n", path);
    return 0;
}

int CannotWrite() {
    std::printf("Failed to save file.\n");
    return 0;
}

}  // namespace

int SaveModelFile(const uint8_t* image, const char* path, int32_t size) {
    std::printf("\n--- Exporting File ---\n\n");
    std::printf("Saving Data ( %s )...", path);
    size_t byteCount = size > 0 ? static_cast<size_t>(size) : 0;

    std::string target = ResolveOutputPath(path);
    std::error_code error;
    fs::file_status status = fs::status(target, error);
    bool exists = fs::exists(status);
    if (exists && !fs::is_regular_file(status)) {
        // A device or a pipe cannot be replaced; it is written in place.
        FILE* file = std::fopen(path, "wb");
        if (file == nullptr) return CannotCreate(path);
        if (!WriteAndClose(file, image, byteCount)) return CannotWrite();
        std::printf("Done.\n");
        return 1;
    }

    if (fs::path(target).filename().empty()) {
        // An empty path, one that ends in a separator, or a circle of links
        // names no file to create.
        return CannotCreate(path);
    }
    if (exists) {
        // A file that cannot be opened for writing (read-only, say) is not
        // replaced behind the user's back.
        FILE* probe = std::fopen(target.c_str(), "r+b");
        if (probe == nullptr) return CannotCreate(path);
        std::fclose(probe);
    }

    std::string temporary;
    FILE* file = nullptr;
    for (int attempt = 0; attempt < 100 && file == nullptr; ++attempt) {
        temporary = target + "." + std::to_string(attempt) + ".rigsplit-tmp";
        errno = 0;
        file = CreateNewFile(temporary);
        if (file == nullptr && errno != EEXIST) break;
    }
    if (file == nullptr) return CannotCreate(path);
    bool saved = WriteAndClose(file, image, byteCount);
    if (saved && exists) {
        // The replacement keeps the old file's permission bits.
        fs::permissions(temporary, status.permissions(), fs::perm_options::replace, error);
    }
    if (!saved || !ReplaceFile(temporary, target)) {
        std::remove(temporary.c_str());
        return CannotWrite();
    }
    std::printf("Done.\n");
    return 1;
}

}  // namespace rigsplit
