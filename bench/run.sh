#!/bin/sh
# Builds the benchmark (Release, in build/bench of the source tree) and runs
# it; arguments go to rigsplit_bench (--runs N, --work DIR). Exit status 0
# when every target is met, 1 when one is missed, 2 when it could not run.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build/bench" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DRIGSPLIT_BENCH=ON
cmake --build "$root/build/bench" -j2 --target rigsplit_bench
exec "$root/build/bench/bench/rigsplit_bench" "$@"
