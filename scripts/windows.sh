#!/usr/bin/env bash
# Builds the Windows programs on Debian and tests them under Wine: installs
# the tools, builds (or takes from the cache) the third-party libraries from
# Debian's sources, cross-builds the window program and the batch converter
# with MinGW-w64, runs the whole test suite under Wine, and packs the
# programs as an installer and a zip. Leaves in build-windows/:
#   Image2Varnok-VERSION-setup.exe   the installer (NSIS)
#   Image2Varnok-VERSION-win64.zip   the same files, to run without installing
#
# Usage: scripts/windows.sh [--no-tests]
# Environment: I2V_WINDOWS_DIR, the build folder (default: build-windows);
#              I2V_WINDOWS_CACHE, the third-party cache (default:
#              ~/.cache/image2varnok-windows).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
tests=1
for argument in "$@"; do
  case "$argument" in
    --no-tests) tests=0 ;;
    *) echo "usage: scripts/windows.sh [--no-tests]" >&2; exit 2 ;;
  esac
done

I2V_WINDOWS_TOOLS=1 "$here/scripts/install-deps.sh"
build="${I2V_WINDOWS_DIR:-$here/build-windows}"
mkdir -p "$build"
started=$SECONDS

# Third-party libraries, cached outside the clone.
"$here/scripts/windows/third-party.sh" "$build/third-party.env"
prefixes=()
while IFS='=' read -r _ prefix; do
  prefixes+=("$prefix")
done < "$build/third-party.env"
echo "windows: third-party parts ready after $((SECONDS - started)) s"

# Wine runs the tests (and the test discovery during the build) in a
# prefix of the build's own, made once.
source "$here/scripts/windows/wine-env.sh" "$build/wine"

pkgconfig=""
for prefix in "${prefixes[@]}"; do
  pkgconfig+="${pkgconfig:+:}$prefix/lib/pkgconfig"
done
extra=()
if [ "${CI:-}" = true ]; then
  extra+=(-DI2V_WERROR=ON)
fi
# CMake keeps the libraries it found: when the third-party parts moved to
# other folders (other versions or flags), configure afresh.
if [ -f "$build/programs/CMakeCache.txt" ] && \
   ! cmp -s "$build/third-party.env" "$build/programs/third-party.env"; then
  extra+=(--fresh)
fi
# -O2, as Debian's build flags make the Linux programs.
PKG_CONFIG_LIBDIR="$pkgconfig" PKG_CONFIG_PATH="" \
cmake -S "$here" -B "$build/programs" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
      -DCMAKE_PREFIX_PATH="$(IFS=';'; echo "${prefixes[*]}")" \
      -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
      -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
      -DI2V_BUILD_TESTS="$([ "$tests" = 1 ] && echo ON || echo OFF)" \
      -DCMAKE_INSTALL_BINDIR=. "${extra[@]}"
cp "$build/third-party.env" "$build/programs/third-party.env"
PKG_CONFIG_LIBDIR="$pkgconfig" cmake --build "$build/programs" -j "$(nproc)"
echo "windows: programs built after $((SECONDS - started)) s"

if [ "$tests" = 1 ]; then
  # Wine hands QT_ variables to Windows programs only when spelled WINEQT_.
  # Without a console Qt Test reports to the debugger, unless told to write
  # its output as it does on Linux. Now and then Wine's own loader fails an
  # assertion as a test process exits, after the test has passed; a test
  # that fails is run once more, and must pass then.
  (cd "$build/programs" && WINEQT_QPA_PLATFORM=offscreen WINEQT_FORCE_STDERR_LOGGING=1 \
     ctest --output-on-failure -j "$(nproc)" --timeout 600 --repeat until-pass:2)
  # One test needs a console of its own, which Wine makes for a program run
  # on a terminal only: it runs once more under script(1), whose output is
  # the console's drawing (escapes and blanks dropped here).
  console=$(cd "$build/programs" &&
            script -qec "wine bin/cli_test.exe --gtest_brief=1 --gtest_color=no --gtest_filter=CliTest.TheConsolesModeIsAsItWasWhenTheProgramEnds" /dev/null |
            sed -E 's/\x1b\[[0-9;?]*[a-zA-Z]//g' | tr -d '\r ')
  if ! grep -q '\[PASSED\]1test\.' <<< "$console"; then
    echo "windows: the console test did not pass on a terminal:" >&2
    echo "$console" >&2
    exit 1
  fi
  echo "windows: tests passed after $((SECONDS - started)) s"
fi

"$here/scripts/windows/pack.sh" "$build/programs" "$build"
if [ "$tests" = 1 ]; then
  # The installed converter must write the Linux build's bytes: the Linux
  # converter is built beside, for the expected outputs.
  cmake -S "$here" -B "$build/linux" -DCMAKE_BUILD_TYPE=Release -DI2V_BUILD_TESTS=OFF \
        -DI2V_BUILD_UI=OFF -DI2V_PACKAGING=OFF >/dev/null
  cmake --build "$build/linux" -j "$(nproc)" --target image2varnok-cli metafile_player_module
  "$here/scripts/windows/installer-test.sh" "$build" "$build/linux/cli/image2varnok-cli"
  echo "windows: installer tested after $((SECONDS - started)) s"
fi
echo "windows: done after $((SECONDS - started)) s"
ls -l "$build"/Image2Varnok-*
