#!/usr/bin/env bash
# Builds the fuzz targets when needed and runs each for the given number of
# seconds (default 60) on a copy of its corpus, so that the committed corpus
# does not grow; the saved regression inputs are replayed first. Two targets
# run at a time. Fails when a target finds a crash, a leak, a timeout or a
# broken property; the reproducing input is kept under build/fuzz/findings/.
#
#   fuzz/run.sh [seconds]
# Environment: RIGSPLIT_FUZZ_BUILD (build directory, default build/fuzz),
# RIGSPLIT_FUZZ_CXX (compiler, default clang++), RIGSPLIT_FUZZ_JOBS (default 2).
set -euo pipefail

seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${RIGSPLIT_FUZZ_BUILD:-$root/build/fuzz}
jobs=${RIGSPLIT_FUZZ_JOBS:-2}

if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER="${RIGSPLIT_FUZZ_CXX:-clang++}" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRIGSPLIT_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$build" -j2 --target fuzz_config fuzz_mds fuzz_mdm fuzz_mdx fuzz_inspect fuzz_diff

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
findings=$build/findings

# Largest input per target: a configuration file is short; the model targets
# get room for a few surfaces, tags and frames.
max_len() {
  case $1 in
    config) echo 4096 ;;
    *) echo 16384 ;;
  esac
}

run_target() {
  local target=$1 dir=$work/$1
  mkdir -p "$dir/corpus" "$dir/artifacts"
  cp "$root/fuzz/corpus/$target/." "$dir/corpus/" -R
  local inputs=("$dir/corpus")
  if [[ -d $root/fuzz/regressions/$target ]]; then inputs+=("$root/fuzz/regressions/$target"); fi
  local status=0
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len="$(max_len "$target")" \
    -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$dir/artifacts/" "${inputs[@]}" >"$dir/log" 2>&1 || status=$?
  echo "$status" >"$dir/status"
}

targets=(config mds mdm mdx inspect diff)
running=0
for target in "${targets[@]}"; do
  run_target "$target" &
  running=$((running + 1))
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

failed=0
for target in "${targets[@]}"; do
  dir=$work/$target
  status=$(cat "$dir/status" 2>/dev/null || echo missing)
  summary=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$dir/log" | tail -n 1 || true)
  echo "fuzz_$target: exit $status ${summary:-(no final line)}"
  if [[ $status != 0 ]]; then
    failed=1
    mkdir -p "$findings/$target"
    cp -R "$dir/artifacts/." "$findings/$target/" 2>/dev/null || true
    cp "$dir/log" "$findings/$target/log"
    echo "---- fuzz_$target found a fault; inputs and log in $findings/$target"
    grep -E 'ERROR|fuzz check failed|SUMMARY|==[0-9]+==' "$dir/log" | head -n 20 || true
  fi
done
exit "$failed"
