// The identity of a file on disk, for telling whether an output of a run
// would be written over its input. The only platform code of the driver
// besides the console window's.
#include "driver/same_file.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cwchar>
#else
#include <sys/stat.h>
#endif

namespace rigsplit {

namespace {

struct FileIdentity {
    uint64_t volume;
    uint64_t index;
};

#ifdef _WIN32

// The path in the wide characters the file calls take, made absolute with
// "." and ".." resolved and given the "\\?\" prefix, so that the path of any
// length is taken as it stands. Empty when it cannot be converted.
std::wstring FullWidePath(const char* path) {
    int length = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    if (length <= 1) return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path, -1, &wide[0], length);
    DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return std::wstring();
    std::wstring full(needed, L'\0');
    DWORD got = GetFullPathNameW(wide.c_str(), needed, &full[0], nullptr);
    if (got == 0 || got >= needed) return std::wstring();
    full.resize(got);
    if (full.compare(0, 4, L"\\\\?\\") == 0) return full;
    if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

bool IdentifyFile(const char* path, FileIdentity* identity) {
    std::wstring wide = FullWidePath(path);
    if (wide.empty()) return false;
    // Neither read nor write access is asked for: the file's information is
    // all that is read, and a file that others hold open still answers.
    HANDLE handle =
        CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION information;
    const bool known = GetFileInformationByHandle(handle, &information) != 0;
    CloseHandle(handle);
    if (!known) return false;
    identity->volume = information.dwVolumeSerialNumber;
    identity->index = (uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    return true;
}

// The full path of a file that does not exist yet, with the links and
// junctions that lead to its directory followed when the directory exists.
std::wstring ResolvePath(const char* path) {
    std::wstring full = FullWidePath(path);
    const size_t separator = full.find_last_of(L'\\');
    if (full.empty() || separator == std::wstring::npos) return full;
    std::wstring parent = full.substr(0, separator);
    if (!parent.empty() && parent.back() == L':') parent += L'\\';  // a drive's root
    HANDLE directory =
        CreateFileW(parent.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (directory == INVALID_HANDLE_VALUE) return full;
    std::wstring resolved(MAX_PATH, L'\0');
    DWORD length =
        GetFinalPathNameByHandleW(directory, &resolved[0], static_cast<DWORD>(resolved.size()), 0);
    if (length >= resolved.size()) {
        resolved.assign(length + 1, L'\0');
        length = GetFinalPathNameByHandleW(directory, &resolved[0],
                                           static_cast<DWORD>(resolved.size()), 0);
    }
    CloseHandle(directory);
    if (length == 0 || length >= resolved.size()) return full;
    resolved.resize(length);
    if (resolved.back() == L'\\') resolved.pop_back();
    return resolved + full.substr(separator);
}

// Windows file names are compared without regard to case.
bool SameResolvedPath(const char* a, const char* b) {
    std::wstring resolvedA = ResolvePath(a);
    std::wstring resolvedB = ResolvePath(b);
    return !resolvedA.empty() && !resolvedB.empty() &&
           _wcsicmp(resolvedA.c_str(), resolvedB.c_str()) == 0;
}

#else

bool IdentifyFile(const char* path, FileIdentity* identity) {
    struct stat status {};
    if (stat(path, &status) != 0) return false;
    identity->volume = static_cast<uint64_t>(status.st_dev);
    identity->index = static_cast<uint64_t>(status.st_ino);
    return true;
}

// The path a save to path creates: the symbolic links at path are followed
// to where they lead (as the save does), and the result is made absolute with
// the links of its existing part followed and "." and ".." resolved.
std::string ResolvePath(const char* path) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path resolved = path;
    // A chain of more than 40 links counts as a circle.
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(resolved, error)); ++hops) {
        fs::path next = fs::read_symlink(resolved, error);
        if (error) break;
        resolved = next.is_absolute() ? next : resolved.parent_path() / next;
    }
    fs::path absolute = fs::absolute(resolved, error);
    if (error) return std::string();
    fs::path canonical = fs::weakly_canonical(absolute, error);
    if (error) return absolute.lexically_normal().string();
    return canonical.string();
}

bool SameResolvedPath(const char* a, const char* b) {
    std::string resolvedA = ResolvePath(a);
    return !resolvedA.empty() && resolvedA == ResolvePath(b);
}

#endif

}  // namespace

bool NameSameFile(const char* a, const char* b) {
    if (a[0] == '\0' || b[0] == '\0') return false;
    FileIdentity identityA{};
    FileIdentity identityB{};
    const bool existsA = IdentifyFile(a, &identityA);
    const bool existsB = IdentifyFile(b, &identityB);
    if (existsA && existsB) {
        return identityA.volume == identityB.volume && identityA.index == identityB.index;
    }
    if (existsA || existsB) return false;
    return SameResolvedPath(a, b);
}

}  // namespace rigsplit
