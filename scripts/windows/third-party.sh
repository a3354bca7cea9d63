#!/usr/bin/env bash
# Builds the third-party libraries the Windows programs link (Qt, zlib, ISA-L,
# libjpeg-turbo, giflib, libwebp, GoogleTest) with MinGW-w64, from Debian's
# source packages of exactly the versions the Linux build uses, into a cache
# outside the clone. Each part lands in a folder named after its version and
# a hash of everything that decides its bytes (its recipe below, the
# toolchain file, the compiler's version); a folder is trusted only when its
# stamp is there and every file still matches the checksums the stamp holds,
# otherwise it is removed and built again.
#
# Usage: scripts/windows/third-party.sh OUTPUT
#   OUTPUT  a file that receives one "NAME=PREFIX" line per part
# Environment: I2V_WINDOWS_CACHE (default: ~/.cache/image2varnok-windows),
#              I2V_JOBS (default: nproc).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
output=${1:?usage: third-party.sh OUTPUT}
cache=${I2V_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/image2varnok-windows}
jobs=${I2V_JOBS:-$(nproc)}
# The parts are built with a copy of the toolchain file kept in the cache, so
# that what they record of it outlives the clone they were built from.
toolchain=$cache/toolchain-$(sha256sum < "$here/cmake/mingw-w64-x86_64.cmake" | cut -c1-12).cmake
triple=x86_64-w64-mingw32
mkdir -p "$cache/sources"
log() { echo "third-party: $*" >&2; }

# One run at a time checks and builds the parts. Two runs on one machine (two
# CI runs, a developer and CI) share the cache, and one would otherwise take
# the other's half-built work folder for a stale one and remove it. A second
# run waits here until the first is done, then finds the parts built.
exec 9> "$cache/.lock"
if ! flock --nonblock 9; then
  log "another run is using the cache; waiting for it"
  flock 9
fi
# Unpacked sources of an earlier run that stopped half way.
rm -rf "$cache"/work.*
[ -f "$toolchain" ] || cp "$here/cmake/mingw-w64-x86_64.cmake" "$toolchain"
: > "$output"

# --- Sources -----------------------------------------------------------------

# apt is pointed at a private list of the machine's own archives as deb-src
# entries, so the machine's apt set-up stays as it is. apt checks what it
# downloads against the archive's signed index.
apt_private() {
  local dir=$cache/apt
  if [ ! -d "$dir/lists" ] || [ -z "$(find "$dir/lists" -maxdepth 1 -name '*Sources*' -mmin -1440 2>/dev/null)" ]; then
    mkdir -p "$dir/parts" "$dir/lists/partial"
    rm -f "$dir/parts"/*
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -e "$f" ] || continue
      sed -E 's/^Types:.*/Types: deb-src/' "$f" > "$dir/parts/$(basename "$f")"
    done
    if [ -f /etc/apt/sources.list ]; then
      sed -nE 's/^deb (.*)/deb-src \1/p' /etc/apt/sources.list > "$dir/parts/sources.list" || true
    fi
    apt_with_private_lists update >&2
  fi
}
apt_with_private_lists() {
  apt_tool apt-get "$@"
}
apt_tool() {
  local dir=$cache/apt tool=$1
  shift
  "$tool" -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$dir/parts" \
          -o Dir::State::Lists="$dir/lists" -o Dir::Cache="$dir/cache" "$@"
}

# The source package and version behind an installed Debian binary package:
# the Windows build uses what the Linux build links.
source_of() {
  dpkg-query -W -f='${source:Package} ${source:Version}' "$1"
}

# Unpacks (with Debian's patches applied) the source of binary package $1
# into a fresh folder and prints its path. When the archive no longer holds
# that exact version (a security update has replaced it), the newest
# revision of the same upstream version is taken, and said so.
unpack_source() {
  local binary=$1 name version dir
  read -r name version < <(source_of "$binary")
  local dsc
  dsc=$(fetch_source "$name" "$version")
  dir=$(mktemp -d "$cache/work.XXXXXX")
  dpkg-source --no-check -x "$dsc" "$dir/src" >&2
  echo "$dir"
}

# Prints the path of the .dsc of source package $1 at version $2, fetched
# into the cache unless it is there.
fetch_source() {
  local name=$1 version=$2 plain candidate
  plain=${version#*:}
  if [ -f "$cache/sources/${name}_${plain}.dsc" ]; then
    echo "$cache/sources/${name}_${plain}.dsc"
    return
  fi
  apt_private
  if (cd "$cache/sources" && apt_with_private_lists source --download-only "$name=$version" >&2); then
    echo "$cache/sources/${name}_${plain}.dsc"
    return
  fi
  local upstream=${plain%-*}
  for candidate in $(apt_tool apt-cache showsrc "$name" 2>/dev/null | sed -n 's/^Version: //p' | sort -rV); do
    [ "${candidate#*:}" != "$plain" ] || continue
    [ "$(echo "${candidate#*:}" | sed 's/-[^-]*$//')" = "$upstream" ] || continue
    if (cd "$cache/sources" && apt_with_private_lists source --download-only "$name=$candidate" >&2); then
      log "$name $version is no longer in the archive; took $candidate, the same upstream version"
      echo "$cache/sources/${name}_${candidate#*:}.dsc"
      return
    fi
  done
  log "no source of $name $version (or its upstream version) in the archive"
  return 1
}

# --- Cache -------------------------------------------------------------------

compiler_version=$("$triple-g++-posix" --version | head -n 1)

# Builds part $1 (from binary package $2) with recipe function build_$1
# unless a trusted copy is cached; records NAME=PREFIX in OUTPUT. Further
# arguments name parts it builds on: their folders (and so their keys) join
# its key, and the recipe finds them in prefix_of.
declare -A prefix_of
part() {
  local name=$1 binary=$2 version key prefix dependency
  shift 2
  version=$(source_of "$binary" | cut -d' ' -f2)
  key=$( { declare -f "build_$name"; declare -f cmake_part; declare -p common_flags; cat "$toolchain";
           echo "$compiler_version $version";
           for dependency in "$@"; do echo "${prefix_of[$dependency]}"; done; } | sha256sum | cut -c1-12)
  prefix=$cache/$name-${version//[:~+]/_}-$key
  if [ -f "$prefix/.stamp" ] && (cd "$prefix" && sha256sum --quiet --strict -c .stamp >/dev/null 2>&1); then
    log "$name $version: cached in $prefix"
  else
    [ -e "$prefix" ] && log "$name: cached copy incomplete or changed, building it again"
    rm -rf "$prefix"
    log "$name $version: building into $prefix"
    local work started=$SECONDS
    work=$(unpack_source "$binary")
    mkdir -p "$prefix"
    (cd "$work/src" && "build_$name" "$prefix")
    rm -rf "$work"
    # Builds of this part under other keys are of no more use.
    find "$cache" -mindepth 1 -maxdepth 1 -type d -name "$name-*" ! -path "$prefix" -exec rm -rf {} +
    # The stamp is written last: a build cut short leaves none.
    (cd "$prefix" && find . -type f ! -name '.stamp*' -print0 | sort -z | xargs -0 sha256sum > .stamp.part \
       && mv .stamp.part .stamp)
    log "$name: built in $((SECONDS - started)) s"
  fi
  prefix_of[$name]=$prefix
  echo "$name=$prefix" >> "$output"
}

# Settings every CMake-built part shares.
common_flags=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
              -DCMAKE_C_FLAGS_RELEASE=-O2 -DCMAKE_CXX_FLAGS_RELEASE=-O2)

# --- Recipes (each runs in the unpacked source, with the prefix as $1) -----------

# Configures a CMake project with the shared settings and the further
# arguments, builds it and installs it into $1.
cmake_part() {
  local prefix=$1
  shift
  cmake -S . -B build "${common_flags[@]}" -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >&2
  cmake --build build -j "$jobs" >&2
  cmake --install build >&2
}

# Qt: shared Core, Gui, Widgets and Test with the Windows and offscreen
# platform plugins and the Windows styles. Host tools (moc, rcc, uic) are
# Debian's. Everything the programs do not use is off; OpenGL stays on as
# Qt's dynamic OpenGL, because 6.4's Windows platform plugin does not build
# without it. Debian's tarball lacks the bundled wintab.h, so tablet events
# are off. DirectWrite 3's font list is off with Direct2D: 6.4 builds it only
# with Direct2D but its Windows plugin asks for it without.
build_qt() {
  cmake_part "$1" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_tabletevent=OFF \
    -DFEATURE_zstd=OFF -DFEATURE_glib=OFF -DFEATURE_icu=OFF -DFEATURE_openssl=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
    -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF \
    -DFEATURE_vulkan=OFF -DFEATURE_pdf=OFF -DFEATURE_textodfwriter=OFF -DFEATURE_textmarkdownreader=OFF \
    -DFEATURE_textmarkdownwriter=OFF -DFEATURE_movie=OFF -DFEATURE_tuiotouch=OFF \
    -DFEATURE_sql_sqlite=OFF
}

# zlib as a static library: its fifteen C files, as its MinGW makefile
# builds them (Debian's tarball leaves that makefile out).
build_zlib() {
  mkdir -p "$1/lib" "$1/include" obj
  local f
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
           inftrees trees uncompr zutil; do
    "$triple-gcc-posix" -O2 -Wall -c "$f.c" -o "obj/$f.o"
  done
  "$triple-ar" rcs "$1/lib/libz.a" obj/*.o
  cp zlib.h zconf.h "$1/include/"
}

# ISA-L's own makefile knows MinGW (arch=mingw: the assembly as win64
# objects through nasm). Only the static library is made; the pkg-config
# file matches the one Debian ships.
build_isal() {
  make -f Makefile.unx arch=mingw CC="$triple-gcc-posix" AR="$triple-ar" AS=nasm \
       -j "$jobs" lib >&2
  mkdir -p "$1/lib/pkgconfig" "$1/include/isa-l"
  cp bin/isa-l.a "$1/lib/libisal.a"
  cp include/*.h "$1/include/isa-l/"
  cp isa-l.h "$1/include/" 2>/dev/null || true
  cat > "$1/lib/pkgconfig/libisal.pc" <<PC
prefix=$1
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: libisal
Description: Library for storage systems
Version: $(sed -n 's/^version *?= *//p' make.inc | head -n 1)
Libs: -L\${libdir} -lisal
Cflags: -I\${includedir}
PC
}

# libjpeg-turbo with its SIMD code (nasm), static, libjpeg's API only.
build_jpeg() {
  cmake_part "$1" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON \
    -DCMAKE_ASM_NASM_COMPILER=nasm
}

# giflib's library is eight C files; its makefile builds for the host only.
build_gif() {
  mkdir -p "$1/lib" "$1/include" obj
  local f
  for f in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize; do
    "$triple-gcc-posix" -O2 -std=gnu99 -Wall -c "$f.c" -o "obj/$f.o"
  done
  "$triple-ar" rcs "$1/lib/libgif.a" obj/*.o
  cp gif_lib.h "$1/include/"
}

# libwebp's decoder and demuxer, static, without its tools.
build_webp() {
  cmake_part "$1" \
    -DBUILD_SHARED_LIBS=OFF -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF \
    -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF \
    -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF \
    -DWEBP_BUILD_EXTRAS=OFF
}

# libpng, static, for the tests that check the PNG reader against it.
build_png() {
  cmake_part "$1" \
    -DCMAKE_PREFIX_PATH="${prefix_of[zlib]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON
}

# GoogleTest and GoogleMock for the test suite, static.
build_gtest() {
  cmake_part "$1" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

part zlib zlib1g-dev
part isal libisal-dev
part jpeg libjpeg62-turbo-dev
part gif libgif-dev
part webp libwebp-dev
part png libpng-dev zlib
part gtest libgtest-dev
part qt qt6-base-dev
