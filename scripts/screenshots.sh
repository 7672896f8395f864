#!/usr/bin/env bash
# Takes the README's screenshots (desktop, folder and search page, dark and
# light) from a made-up library under a virtual X server. With --all it also
# takes every dialog and menu, for a look before a change lands.
#   BUILD_DIR  build directory (default: build)
#   OUT_DIR    where the PNG files go (default: docs)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${BUILD_DIR:-build}
out=${OUT_DIR:-docs}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target orvane_screenshots
xvfb-run -a -s "-screen 0 1280x900x24" "$build/tools/orvane_screenshots" "$out" "$@"
