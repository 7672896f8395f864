#!/usr/bin/env bash
# Builds and runs, under ThreadSanitizer, the tests that drive the library's
# own threads: the file read by two threads, the outline read while the
# window is built, and the file written in pieces by several threads.
#   BUILD_DIR           build directory (default: build-tsan)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${BUILD_DIR:-build-tsan}
tests=(tst_models tst_storage)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_WERROR=ON -DORVANE_TSAN=ON \
  -DORVANE_BUILD_BENCH=OFF -DORVANE_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${tests[@]}"

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp"
# gcc's TSan stops at once on kernels that map memory where it expects its
# shadow; without address randomisation it works there too.
run=()
probe=$(QT_QPA_PLATFORM=offscreen "$build/tests/${tests[0]}" -functions 2>&1 || true)
if [[ $probe == *"unexpected memory mapping"* ]]; then
  run=(setarch "$(uname -m)" -R)
fi
pattern="^($(IFS='|'; echo "${tests[*]}"))\$"
"${run[@]}" ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -R "$pattern"
