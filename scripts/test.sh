#!/usr/bin/env bash
# Installs what is missing, builds everything with the tests, and runs them through CTest.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
build="${I2V_BUILD_DIR:-$here/build}"
extra=()
if [ "${CI:-}" = true ]; then
  extra+=(-DI2V_WERROR=ON)
fi
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DI2V_BUILD_TESTS=ON "${extra[@]}"
cmake --build "$build" -j "$(nproc)"
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"
