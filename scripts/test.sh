#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite; fails when no test ran.
#   BUILD_DIR           build directory (default: build)
#   ORVANE_CMAKE_ARGS   extra CMake arguments (they win over the ones below)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${BUILD_DIR:-build}
# Every option the suite relies on, whatever another script (or an earlier
# run with other arguments) left in the folder's cache.
# shellcheck disable=SC2086
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_BUILD_TESTS=ON \
  -DBUILD_TESTING=ON -DORVANE_WERROR=OFF -DORVANE_SANITIZE=OFF -DORVANE_TSAN=OFF \
  -DORVANE_FUZZ=OFF ${ORVANE_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$(nproc)"
