// Writing a result image to its output path.
//
// A regular output file is never overwritten in place: the image goes to a
// new file beside it, which replaces the old one only once every byte is
// written. A write that fails half-way (disk full, quota) thus leaves the old
// file as it was, even when it is the source the image was loaded from. When
// an old file is replaced, the new one is on the disk before the rename, and
// the rename itself is on the disk before the save reports success, so that
// a power loss at any moment leaves either the old file or the new one.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "formats/formats.h"
#include "formats/output.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace rigsplit {

namespace fs = std::filesystem;

namespace {

// The temporary file is named "rigsplit-<n>.tmp" in the output's directory,
// n counting up from 0 past names that are taken. The name is short of its
// own, so that an output whose name is as long as a file name may be still
// has a temporary beside it.
constexpr char kTemporaryPrefix[] = "rigsplit-";
constexpr char kTemporarySuffix[] = ".tmp";
constexpr int kTemporaryAttempts = 1000;

#ifdef _WIN32
// The path in the form the wide-character file calls take at any length: a
// path that would reach MAX_PATH characters once made absolute is made
// absolute and given the "\\?\" prefix, which lifts that limit.
std::wstring WidePath(const std::string& path) {
    int length = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0], length);
    wide.resize(static_cast<size_t>(length) - 1);
    if (wide.compare(0, 4, L"\\\\?\\") == 0) return wide;
    DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return wide;
    std::wstring full(needed, L'\0');
    DWORD got = GetFullPathNameW(wide.c_str(), needed, &full[0], nullptr);
    if (got == 0 || got >= needed) return wide;
    full.resize(got);
    if (full.size() < MAX_PATH) return wide;
    if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}
#endif

// Creates path for writing, failing if it already exists.
FILE* CreateNewFile(const std::string& path) {
#ifdef _WIN32
    int fd = _wopen(WidePath(path).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY,
                    _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) _close(fd);
    return file;
#else
    return std::fopen(path.c_str(), "wbx");
#endif
}

// True when the existing file at path can be opened for writing.
bool CanWrite(const std::string& path) {
#ifdef _WIN32
    FILE* probe = _wfopen(WidePath(path).c_str(), L"r+b");
#else
    FILE* probe = std::fopen(path.c_str(), "r+b");
#endif
    if (probe == nullptr) return false;
    std::fclose(probe);
    return true;
}

void RemoveFile(const std::string& path) {
#ifdef _WIN32
    _wremove(WidePath(path).c_str());
#else
    std::remove(path.c_str());
#endif
}

// Moves the file's written bytes from the system's cache to the disk.
// A file system that keeps no cache to flush counts as flushed.
bool FlushToDisk(FILE* file) {
#ifdef _WIN32
    return _commit(_fileno(file)) == 0;
#else
    return fsync(fileno(file)) == 0 || errno == EINVAL || errno == ENOTSUP;
#endif
}

// Replaces to with from; the old file stays whole if this fails. On POSIX
// the directory entry is flushed after the rename when durable is set; on
// Windows the move itself waits until it is on the disk.
bool ReplaceFile(const std::string& from, const std::string& to, bool durable) {
#ifdef _WIN32
    (void)durable;
    return MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    if (std::rename(from.c_str(), to.c_str()) != 0) return false;
    if (durable) {
        // The rename is done: a directory that cannot be flushed leaves the
        // new file in place all the same, so a failure here is not reported.
        std::string directory = fs::path(to).parent_path().string();
        int fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd >= 0) {
            fsync(fd);
            close(fd);
        }
    }
    return true;
#endif
}

// Writes all size bytes, going on after a write that stores only part of
// them, and flushes them to the disk too when durable is set. Closes the
// file. Returns false on any fault.
bool WriteAndClose(FILE* file, const uint8_t* image, size_t size, bool durable) {
    size_t written = 0;
    while (written < size) {
        size_t now = std::fwrite(image + written, 1, size - written, file);
        written += now;
        if (now == 0 || std::ferror(file)) break;
    }
    bool failed = written < size || std::fflush(file) != 0 || std::ferror(file) != 0;
    if (!failed && durable && !FlushToDisk(file)) failed = true;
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
    // A chain of more than 40 links counts as a circle.
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(resolved, error)); ++hops) {
        fs::path next = fs::read_symlink(resolved, error);
        if (error) break;
        resolved = next.is_absolute() ? next : resolved.parent_path() / next;
    }
    if (fs::is_symlink(fs::symlink_status(resolved, error))) return std::string();
    return resolved.string();
}

}  // namespace

SaveOutcome SaveToDisk(const char* path, const uint8_t* image, size_t byteCount) {
    std::string target = ResolveOutputPath(path);
    std::error_code error;
    fs::file_status status = fs::status(target, error);
    bool exists = fs::exists(status);
#ifdef _WIN32
    // The library's status call takes paths of MAX_PATH characters at most.
    if (!exists) {
        DWORD attributes = GetFileAttributesW(WidePath(target).c_str());
        exists = attributes != INVALID_FILE_ATTRIBUTES;
        if (exists) {
            status = fs::file_status((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                                         ? fs::file_type::directory
                                         : fs::file_type::regular,
                                     fs::perms::unknown);
        }
    }
#endif
    if (exists && !fs::is_regular_file(status)) {
        // A device or a pipe cannot be replaced; it is written in place.
        FILE* file = std::fopen(path, "wb");
        if (file == nullptr) return SaveOutcome::CannotCreate;
        if (!WriteAndClose(file, image, byteCount, false)) return SaveOutcome::CannotWrite;
        return SaveOutcome::Saved;
    }

    fs::path targetPath(target);
    if (targetPath.filename().empty()) {
        // An empty path, one that ends in a separator, or a circle of links
        // names no file to create.
        return SaveOutcome::CannotCreate;
    }
    // A file that cannot be opened for writing (read-only, say) is not
    // replaced behind the user's back.
    if (exists && !CanWrite(target)) return SaveOutcome::CannotCreate;

    std::string temporary;
    FILE* file = nullptr;
    for (int attempt = 0; attempt < kTemporaryAttempts && file == nullptr; ++attempt) {
        std::string name = kTemporaryPrefix + std::to_string(attempt) + kTemporarySuffix;
        temporary = (targetPath.parent_path() / name).string();
        errno = 0;
        file = CreateNewFile(temporary);
        if (file == nullptr && errno != EEXIST) break;
    }
    if (file == nullptr) return SaveOutcome::CannotCreate;
    // Only a file that replaces another needs to reach the disk before the
    // rename: a new output has no older contents to lose.
    bool saved = WriteAndClose(file, image, byteCount, exists);
    if (saved && exists && status.permissions() != fs::perms::unknown) {
        // The replacement keeps the old file's permission bits.
        fs::permissions(temporary, status.permissions(), fs::perm_options::replace, error);
    }
    if (!saved || !ReplaceFile(temporary, target, exists)) {
        RemoveFile(temporary);
        return SaveOutcome::CannotWrite;
    }
    return SaveOutcome::Saved;
}

namespace {

int64_t ReadFromDisk(void*, const char* path, uint8_t* buffer, int64_t capacity) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return kCannotOpen;
    size_t bytesRead = std::fread(buffer, 1, static_cast<size_t>(capacity), file);
    bool readFailed = std::ferror(file) != 0;
    std::fclose(file);
    return readFailed ? kCannotRead : static_cast<int64_t>(bytesRead);
}

SaveOutcome SaveToDiskThrough(void*, const char* path, const uint8_t* image, size_t size) {
    return SaveToDisk(path, image, size);
}

}  // namespace

const FileAccess& DiskFiles() {
    static const FileAccess disk = {nullptr, ReadFromDisk, SaveToDiskThrough};
    return disk;
}

int SaveModelFile(const uint8_t* image, const char* path, int32_t size, const FileAccess& files,
                  const Output& out) {
    Say(out, "\n--- Exporting File ---\n\n");
    Say(out, "Saving Data ( %s )...", path);
    if (size < 0) {
        SayError(out, "Cannot save an image of %d bytes: a size is never negative.",
                 static_cast<int>(size));
        return 0;
    }
    switch (files.save(files.context, path, image, static_cast<size_t>(size))) {
        case SaveOutcome::Saved: Say(out, "Done.\n"); return 1;
        case SaveOutcome::CannotCreate: Say(out, "Failed to create file[ %s ].\n", path); return 0;
        case SaveOutcome::CannotWrite: Say(out, "Failed to save file.\n"); return 0;
    }
    return 0;
}

}  // namespace rigsplit
