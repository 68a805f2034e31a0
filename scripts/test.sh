#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs every test with ctest (optimised, with debug information, so that the sanitizers
# cost little time).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
build="$here/build/asan"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRASTRIX_SANITIZE=ON >/dev/null
cmake --build "$build"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# Fontconfig builds its caches at the first font lookup of a new machine, which takes seconds:
# done here once, before the tests whose hang detectors would otherwise count it.
if command -v fc-cache >/dev/null; then fc-cache >/dev/null 2>&1 || true; fi
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
