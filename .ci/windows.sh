#!/usr/bin/env bash
# The Windows build: cross-compiles rigsplit.exe and rigsplit-inspect.exe with mingw-w64 and runs the
# test binary with every whole run pointed at rigsplit.exe under Wine, so that
# the Windows executable passes the same table of cases as the Linux one.
# Exits non-zero when the build or any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

source .ci/lib.sh
need_windows_tools /usr/include/gtest:libgtest-dev /usr/include/gmock:libgmock-dev \
  /usr/include/CLI:libcli11-dev /usr/include/nlohmann:nlohmann-json3-dev

start=$SECONDS

# The Linux test binary (the README's test build) and the Windows programs.
cmake --preset test >/dev/null
cmake --build --preset test --target rigsplit_tests
cmake --workflow --preset windows --fresh

trap wine_stop EXIT
wine_start

# Every test that starts a tool runs build/windows/rigsplit.exe or
# build/windows/rigsplit-inspect.exe under Wine;
# the harness reads the CR LF line ends of its text-mode standard output as
# LF. The in-process unit tests run as on Linux and take under a second.
status=0
RIGSPLIT_EXE="$PWD/build/windows/rigsplit.exe" \
  RIGSPLIT_INSPECT_EXE="$PWD/build/windows/rigsplit-inspect.exe" RIGSPLIT_RUNNER="$WINE" \
  build/test/tests/rigsplit_tests --gtest_brief=1 || status=$?

echo "Windows build and Wine suite: $((SECONDS - start)) s, exit status $status"
exit "$status"
