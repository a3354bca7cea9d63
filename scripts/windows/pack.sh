#!/usr/bin/env bash
# Packs the cross-built programs: installs them (stripped) into a staging
# folder and makes of it the zip and the NSIS installer.
#
# Usage: scripts/windows/pack.sh BUILD OUTPUT
#   BUILD   the configured and built Windows build folder
#   OUTPUT  where Image2Varnok-VERSION-win64.zip and -setup.exe go
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:?usage: pack.sh BUILD OUTPUT}
output=${2:?usage: pack.sh BUILD OUTPUT}
triple=x86_64-w64-mingw32
mkdir -p "$output"
build=$(cd "$build" && pwd)
output=$(cd "$output" && pwd)
version=$(sed -n 's/^project(Image2Varnok VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
[ -n "$version" ] || { echo "pack: no version in CMakeLists.txt" >&2; exit 1; }

stage=$output/stage
folder=$stage/Image2Varnok
rm -rf "$stage"
cmake --install "$build" --prefix "$folder" >/dev/null
# Debug sections and symbol tables are of no use to a user; Qt's libraries
# come unstripped from their build.
find "$folder" \( -name '*.exe' -o -name '*.dll' \) -exec "$triple-strip" --strip-unneeded {} +
# The same time stamp on every file, so that two packs of one build match.
stamp=$(git -C "$here" log -1 --format=%ct 2>/dev/null || echo 0)
find "$folder" -exec touch -h -d "@$stamp" {} +

zip=$output/Image2Varnok-$version-win64.zip
rm -f "$zip"
(cd "$stage" && find Image2Varnok -print | LC_ALL=C sort | zip -X -9 -q "$zip" -@)

# The installer's file list and the uninstaller's removal list come from the
# same staged folder, so the uninstaller removes exactly what was installed.
lists=$(mktemp -d)
trap 'rm -rf "$lists"' EXIT
"$here/scripts/windows/install-lists.sh" "$folder" "$lists"
size_kb=$(du -sk "$folder" | cut -f1)
setup=$output/Image2Varnok-$version-setup.exe
rm -f "$setup"
makensis -V2 -INPUTCHARSET UTF8 \
  -DVERSION="$version" -DSOURCE="$folder" -DSOURCE_ICON="$here/ui/resources/MAINICON.ico" \
  -DFILES="$lists/files.nsh" -DREMOVE="$lists/remove.nsh" -DSIZE_KB="$size_kb" -DOUTFILE="$setup" \
  "$here/packaging/windows/installer.nsi"
echo "pack: $zip ($(du -h "$zip" | cut -f1)), $setup ($(du -h "$setup" | cut -f1))"
