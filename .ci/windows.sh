#!/usr/bin/env bash
# The Windows build: cross-compiles rigsplit.exe and rigsplit-inspect.exe with mingw-w64 and runs the
# test binary with every whole run pointed at rigsplit.exe under Wine, so that
# the Windows executable passes the same table of cases as the Linux one.
# Exits non-zero when the build or any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

# Debian installs the 64-bit loader outside PATH.
if command -v wine64 >/dev/null 2>&1; then
  WINE=$(command -v wine64)
else
  WINE=/usr/lib/wine/wine64
fi

need() { command -v "$1" >/dev/null 2>&1; }
missing=()
need cmake || missing+=(cmake)
need g++ || missing+=(g++)
[ -d /usr/include/gtest ] || missing+=(libgtest-dev libgmock-dev)
[ -d /usr/include/CLI ] || missing+=(libcli11-dev)
[ -d /usr/include/nlohmann ] || missing+=(nlohmann-json3-dev)
need x86_64-w64-mingw32-g++-posix || missing+=(g++-mingw-w64-x86-64-posix)
[ -x "$WINE" ] || missing+=(wine64)
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
if [ ! -x "$WINE" ] && command -v wine64 >/dev/null 2>&1; then WINE=$(command -v wine64); fi

start=$SECONDS

# The Linux test binary (the README's release build) and the Windows executable.
cmake --preset release >/dev/null
cmake --build --preset release --target rigsplit_tests
cmake --workflow --preset windows --fresh

# A Wine prefix of our own, inside the build tree, without debug chatter and
# without the .NET and HTML engine installers (they are not needed and would
# try to download). The first start of a new prefix takes several seconds, so
# it happens here and not inside a test's time limit.
export WINEPREFIX="$PWD/build/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=d;mshtml=d"
WINESERVER=$(command -v wineserver || echo "$(dirname "$WINE")/wineserver")
# The Wine server normally stops three seconds after its last program ends; a
# program that starts just then loses its connection and dies. So this
# prefix's server is started persistent here and stopped at the end.
mkdir -p "$WINEPREFIX"
"$WINESERVER" -p
trap '"$WINESERVER" -k 2>/dev/null || true' EXIT
# The background services that the first program of a session starts keep
# its output open until the server stops, so they get a file, not our pipe.
if ! "$WINE" wineboot -i >build/wine-boot.log 2>&1; then
  cat build/wine-boot.log
  exit 1
fi

# Every test that starts a tool runs build/windows/rigsplit.exe or
# build/windows/rigsplit-inspect.exe under Wine;
# the harness reads the CR LF line ends of its text-mode standard output as
# LF. The in-process unit tests run as on Linux and take under a second.
status=0
RIGSPLIT_EXE="$PWD/build/windows/rigsplit.exe" \
  RIGSPLIT_INSPECT_EXE="$PWD/build/windows/rigsplit-inspect.exe" RIGSPLIT_RUNNER="$WINE" \
  build/release/tests/rigsplit_tests --gtest_brief=1 || status=$?

echo "Windows build and Wine suite: $((SECONDS - start)) s, exit status $status"
exit "$status"
