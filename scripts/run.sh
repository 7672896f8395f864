#!/usr/bin/env bash
# Sets up, builds and starts the program. Without a display (no X or
# Wayland session, no Qt platform chosen) it starts a virtual X server for it.
#   BUILD_DIR   build directory (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${BUILD_DIR:-build}
# Every option the program's build relies on, whatever another script left
# in the folder's cache; the tests and benchmarks are left as they are, since
# only the program is built.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_WERROR=OFF \
  -DORVANE_SANITIZE=OFF -DORVANE_TSAN=OFF -DORVANE_FUZZ=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target orvane
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run: no display; starting the program in a virtual X server (xvfb-run)" >&2
  exec xvfb-run -a "$build/src/orvane" "$@"
fi
exec "$build/src/orvane" "$@"
