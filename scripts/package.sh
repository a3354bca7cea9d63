#!/usr/bin/env bash
# Builds the Debian package from the install rules (Release, no tests) and
# leaves it in build-package/: image2varnok_VERSION_ARCH.deb.
#
# Usage: scripts/package.sh [--check]
#   --check  also run lintian (no errors allowed), desktop-file-validate and
#            appstreamcli validate on what the package installs
# Environment: I2V_PACKAGE_DIR, the build folder (default: build-package).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
check=0
for argument in "$@"; do
  case "$argument" in
    --check) check=1 ;;
    *) echo "usage: scripts/package.sh [--check]" >&2; exit 2 ;;
  esac
done

"$here/scripts/install-deps.sh"
build="${I2V_PACKAGE_DIR:-$here/build-package}"
# Debian's hardening flags (stack protector, fortified functions, full RELRO
# with immediate binding), as dpkg-buildflags gives them for packages.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DI2V_BUILD_TESTS=OFF -DI2V_BUILD_UI=ON \
      -DI2V_PACKAGING=ON \
      -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
      -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
      -DCMAKE_MODULE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/image2varnok_*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/image2varnok_*.deb)
echo "package: $deb"

if [ "$check" = 1 ]; then
  lintian --fail-on error "$deb"
  contents=$(mktemp -d)
  trap 'rm -rf "$contents"' EXIT
  dpkg-deb -x "$deb" "$contents"
  desktop-file-validate "$contents"/usr/share/applications/*.desktop
  appstreamcli validate --no-net "$contents"/usr/share/metainfo/*.metainfo.xml
  for page in "$contents"/usr/share/man/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
      echo "$page: $warnings" >&2
      exit 1
    fi
  done
  for script in "$contents"/usr/share/bash-completion/completions/*; do bash -n "$script"; done
  echo "package checks passed"
fi
