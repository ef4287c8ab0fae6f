// Whether two paths of the configuration lead to one file on disk.
#pragma once

namespace rigsplit {

// True when paths a and b name the same file, however they are spelt. When
// both exist, they are the same file when they are one file on disk: the
// same device and inode on POSIX, the same volume serial number and file
// index on Windows, so that "./in.mds", "sub/../in.mds", a hard link and a
// symbolic link all count. When neither exists, they are the same file when
// they lead to the same path once made absolute, with "." and ".." resolved
// and the symbolic links of their existing part followed (on Windows
// compared without regard to case, as the file system does). An existing
// file and a path that names nothing are never the same, and an empty path
// names no file.
bool NameSameFile(const char* a, const char* b);

}  // namespace rigsplit
