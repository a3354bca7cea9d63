#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and benchmarks with.
# Packages already present are skipped; runs apt through sudo when not root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev libgl-dev qt6-translations-l10n
  zlib1g-dev libisal-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev
  libjpeg62-turbo-dev libgif-dev libwebp-dev
  fonts-dejavu-core fonts-symbola
  xvfb xauth
  # The Debian package and its checks (scripts/package.sh).
  dpkg-dev file lintian desktop-file-utils appstream man-db bash-completion
)
# clang and its libFuzzer runtime for the fuzz targets (scripts/fuzz-smoke.sh).
if [ "${I2V_FUZZ_TOOLS:-0}" = 1 ]; then
  packages+=(clang libclang-rt-14-dev)
fi
# The Windows build (scripts/windows.sh): the MinGW-w64 cross compiler (POSIX
# threads), nasm for the libraries' SIMD code, Ninja, dpkg-dev for the source
# packages, Wine with its own fonts to run the programs and tests, NSIS and
# zip to pack them; Xvfb, openbox and xdotool to look at the window.
if [ "${I2V_WINDOWS_TOOLS:-0}" = 1 ]; then
  packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools nasm ninja-build
             dpkg-dev make wine wine64 fonts-wine fonts-dejavu-extra nsis zip unzip openbox xdotool
             imagemagick x11-utils)
fi
# The style and static checks (scripts/check-format.sh, scripts/tidy.sh): Debian's
# clang-format and clang-tidy, version 14 like its clang.
if [ "${I2V_LINT_TOOLS:-0}" = 1 ]; then
  packages+=(clang-format clang-tidy python3)
fi
# Tools for the benchmarks and the screenshot script, not needed to build or test.
if [ "${I2V_BENCH_TOOLS:-0}" = 1 ]; then
  packages+=(hyperfine time imagemagick x11-utils python3-skimage)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
