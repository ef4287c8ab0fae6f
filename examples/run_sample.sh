#!/bin/sh
# Runs rigsplit on the bundled sample model. Builds nothing.
#
#   examples/run_sample.sh BUILD_DIR [all]
#
# BUILD_DIR holds the built rigsplit and tools/rigsplit-sample (a CMake
# build directory such as build/release), or both side by side (an
# installed bin directory). The script generates sample.mds in a scratch
# directory (BUILD_DIR/sample for a build directory, ./rigsplit-sample-run
# otherwise), copies the MODE 3 example configuration there and runs the
# tool: a full conversion with the MDM report. With "all" it also makes
# sample_tall.mds and runs the examples of MODE 1 to 7 in order.
#
# Exit status 0 when every run completed, 1 otherwise. (rigsplit itself
# exits with 1 after a complete run and 0 after a failed one; the script
# turns that into the usual convention.)
set -eu

usage() {
    echo "usage: $0 BUILD_DIR [all]" >&2
    exit 2
}
[ $# -ge 1 ] && [ $# -le 2 ] || usage
[ $# -lt 2 ] || [ "$2" = all ] || usage

examples=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd) || exit 1
tool=$build/rigsplit
generator=$build/tools/rigsplit-sample
[ -x "$generator" ] || generator=$build/rigsplit-sample
if [ ! -x "$tool" ] || [ ! -x "$generator" ]; then
    echo "$0: no rigsplit and rigsplit-sample in $build; build first, for instance:" >&2
    echo "    cmake --workflow --preset release" >&2
    exit 1
fi
if [ -f "$build/CMakeCache.txt" ]; then
    work=$build/sample
else
    work=$(pwd)/rigsplit-sample-run
fi
mkdir -p "$work"

"$generator" "$work/sample.mds"
modes=3
if [ $# -eq 2 ]; then
    "$generator" --scale 110 "$work/sample_tall.mds"
    modes="1 2 3 4 5 6 7"
fi

for mode in $modes; do
    cp "$examples/mode$mode/rigsplit.cfg" "$work/rigsplit.cfg"
    echo
    echo "=== MODE $mode in $work (configuration: examples/mode$mode/rigsplit.cfg) ==="
    status=0
    (cd "$work" && "$tool") || status=$?
    if [ "$status" -ne 1 ]; then
        echo "$0: the MODE $mode run failed (rigsplit exit status $status)" >&2
        exit 1
    fi
done
echo "The sample and what the tool made of it are in $work"
