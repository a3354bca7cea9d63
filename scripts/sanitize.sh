#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs the whole test suite (the fuzz corpus replays included) under them.
# Any report of undefined behaviour fails the test it happens in.
# Environment: I2V_SANITIZE_DIR, the build folder (default: build-asan).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
build="${I2V_SANITIZE_DIR:-$here/build-asan}"
extra=()
if [ "${CI:-}" = true ]; then
  extra+=(-DI2V_WERROR=ON)
fi
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DI2V_BUILD_TESTS=ON \
      -DI2V_SANITIZE=address,undefined -DI2V_PACKAGING=OFF "${extra[@]}"
cmake --build "$build" -j "$(nproc)"
cd "$build"
# Leak checking stays off: Qt keeps caches alive until the process ends.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"
