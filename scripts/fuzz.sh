#!/usr/bin/env bash
# Builds the JSON fuzz target with clang (libFuzzer, ASan, UBSan) and runs it
# for the given number of seconds on a copy of the seed corpus.
#   bash scripts/fuzz.sh [SECONDS]      (default 60)
# Exits non-zero when the fuzzer finds a crash or a failed check; the input
# that caused it is left in the build directory as crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=${FUZZ_BUILD_DIR:-build-fuzz}

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVANE_FUZZ=ON -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_json

# The seeds stay untouched; the fuzzer adds what it finds to the copy.
corpus="$build/corpus"
rm -rf "$corpus"
mkdir -p "$corpus"
cp tests/data/fuzz_seeds/* "$corpus/"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
"$build/tests/fuzz/fuzz_json" -max_total_time="$seconds" -max_len=16384 -timeout=20 \
  -rss_limit_mb=4096 -print_final_stats=1 -dict=tests/fuzz/json.dict \
  -artifact_prefix="$build/" "$corpus"
