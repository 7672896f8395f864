#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite.
#   BUILD_DIR           build directory (default: build)
#   ORVANE_CMAKE_ARGS   extra CMake arguments
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${BUILD_DIR:-build}
# shellcheck disable=SC2086
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${ORVANE_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
