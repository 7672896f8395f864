#!/usr/bin/env bash
# Builds the fuzz targets (JSON and library files, browser bookmark files)
# with clang (libFuzzer, ASan, UBSan) and runs them for the given number of
# seconds in all, on copies of their seed files.
#   bash scripts/fuzz.sh [SECONDS]      (default 60)
# Exits non-zero when the fuzzer finds a crash or a failed check; the input
# that caused it is left in the build directory as crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=${FUZZ_BUILD_DIR:-build-fuzz}

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVANE_FUZZ=ON -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_json fuzz_bookmarks

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Each target gets half the time, on a copy of its seeds (the fuzzer adds
# what it finds to the copy; the seeds stay untouched).
run() {
  local target=$1 seeds=$2 dict=$3
  local corpus="$build/corpus-$target"
  rm -rf "$corpus"
  mkdir -p "$corpus"
  cp "$seeds"/* "$corpus/"
  "$build/tests/fuzz/$target" -max_total_time="$(( (seconds + 1) / 2 ))" -max_len=16384 \
    -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 ${dict:+-dict=$dict} \
    -artifact_prefix="$build/$target-" "$corpus"
}
run fuzz_json tests/data/fuzz_seeds tests/fuzz/json.dict
run fuzz_bookmarks tests/data/bookmarks tests/fuzz/bookmarks.dict
