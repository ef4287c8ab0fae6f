# Cross-compiles rigsplit.exe and rigsplit-inspect.exe for 64-bit Windows
# with mingw-w64 (the posix-thread variant), linked statically so the .exe
# needs no runtime DLLs. The header-only CLI11 and nlohmann-json come from
# the host's /usr/include, copied into the build tree by CMakeLists.txt (the
# cross compiler must not see the rest of the host's headers).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# printf, %f included, is mingw-w64's own C99 implementation linked into the
# .exe (libstdc++ asks for it too), not the system msvcrt.dll's, whose %f
# prints large values and infinities differently: the output is then the same
# on every Windows version and under Wine.
set(CMAKE_CXX_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")
