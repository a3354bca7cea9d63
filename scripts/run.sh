#!/usr/bin/env bash
# Installs what is missing, builds the window program (only it: the tests
# are built by scripts/test.sh) and opens its window.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
build="${I2V_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)" --target image2varnok
exec "$build/ui/image2varnok" "$@"
