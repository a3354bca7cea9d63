#!/usr/bin/env bash
# The installer end to end, in a fresh Wine prefix: upgrades an older
# version, checks what it put in place, converts the project's fixtures with
# the installed batch converter and compares every output byte for byte with
# the Linux build's, installs again elsewhere and in the same place, then
# uninstalls silently and checks that nothing is left.
#
# Usage: scripts/windows/installer-test.sh OUTPUT LINUX_CLI
#   OUTPUT     the folder holding Image2Varnok-VERSION-setup.exe
#   LINUX_CLI  the Linux build's image2varnok-cli, for the expected bytes
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
output=${1:?usage: installer-test.sh OUTPUT LINUX_CLI}
linux_cli=${2:?usage: installer-test.sh OUTPUT LINUX_CLI}
output=$(cd "$output" && pwd)
linux_cli=$(cd "$(dirname "$linux_cli")" && pwd)/$(basename "$linux_cli")
setup=$(ls "$output"/Image2Varnok-*-setup.exe)

work=$(mktemp -d)
source "$here/scripts/windows/wine-env.sh" "$work/prefix"
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
failed=0
fail() { echo "installer test: $*" >&2; failed=1; }

drive=$WINEPREFIX/drive_c
installed="$drive/Program Files/Image2Varnok"
# Everything but the registry, logs and temporary files, before and after.
listing() {
  (cd "$drive" && find . \( -path './windows/temp' -o -path './users/*/AppData/Local/Temp' \
                           -o -path './users/*/Temp' \) -prune -o -print | LC_ALL=C sort)
}
# The folder a second install goes into is the user's, made before; only
# what the installer made in it must go with the uninstaller.
mkdir -p "$drive/Tools"
listing > "$work/before.txt"

# An older version with files of its own: the programs' folder of that
# version holds a file this one no longer has.
old=$work/old/Image2Varnok
mkdir -p "$old/plugins"
cp "$output/stage/Image2Varnok/Image2Varnok.exe" "$old/"
echo "only in 0.9.0" > "$old/plugins/old-only.txt"
"$here/scripts/windows/install-lists.sh" "$old" "$work/old-lists"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION=0.9.0 -DSOURCE="$old" \
  -DSOURCE_ICON="$here/ui/resources/MAINICON.ico" -DFILES="$work/old-lists/files.nsh" \
  -DREMOVE="$work/old-lists/remove.nsh" -DSIZE_KB=1 -DOUTFILE="$work/old-setup.exe" \
  "$here/packaging/windows/installer.nsi"
wine "$work/old-setup.exe" /S
[ -f "$installed/plugins/old-only.txt" ] || fail "the older version did not install"

# Installing this version over it leaves this version alone.
wine "$setup" /S
[ -e "$installed/plugins" ] && fail "the older version's files were left behind"
version=$(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Image2Varnok' \
            /v DisplayVersion 2>/dev/null | tr -d '\r' | awk '/DisplayVersion/ {print $3}')
[ "$version" = "$(basename "$setup" | sed 's/^Image2Varnok-\(.*\)-setup.exe$/\1/')" ] ||
  fail "the uninstall entry names version '$version'"
for file in Image2Varnok.exe image2varnok-cli.exe i2v-metafile-player.dll uninstall.exe qt.conf \
            Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll platforms/qoffscreen.dll \
            styles/qwindowsvistastyle.dll translations/qtbase_ru.qm fonts/Symbola_hint.ttf; do
  [ -f "$installed/$file" ] || fail "not installed: $file"
done
[ -f "$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Image2Varnok.lnk" ] ||
  fail "no Start menu entry"
for key in 'HKLM\Software\Classes\Applications\Image2Varnok.exe\shell\open\command' \
           'HKLM\Software\Classes\.png\OpenWithList\Image2Varnok.exe' \
           'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Image2Varnok'; do
  wine reg query "$key" >/dev/null 2>&1 || fail "registry key missing: $key"
done

# The fixtures, one of each kind, and one under a Cyrillic name.
data=$here/tests/data
mkdir -p "$drive/pictures"
cp "$data/pngsuite/basn2c08.png" "$drive/pictures/rgb.png"
cp "$data/bmpsuite/g/rgb24.bmp" "$drive/pictures/rgb24.bmp"
cp "$data/photos/exif_orientation_6.jpg" "$drive/pictures/turned.jpg"
cp "$data/metafiles/pillow/drawing.emf" "$drive/pictures/drawing.emf"
cp "$data/metafiles/dotnet-runtime-assets/milkmateya01.emf" "$drive/pictures/milk.emf"
cp "$data/pngsuite/basn2c08.png" "$drive/pictures/кот.png"
cli="C:\\Program Files\\Image2Varnok\\image2varnok-cli.exe"
for picture in rgb.png rgb24.bmp turned.jpg drawing.emf milk.emf кот.png; do
  for options in "--cell-width 4 --cell-height 6" "--mode perceptual --columns 40"; do
    name="${picture%.*} $options"
    # shellcheck disable=SC2086
    "$linux_cli" $options "$drive/pictures/$picture" -o "$work/expected.txt" --preview "$work/expected.bmp"
    # shellcheck disable=SC2086
    if ! (cd "$drive/pictures" && wine "$cli" $options "$picture" -o "результат.txt" --preview "превью.bmp"); then
      fail "$name: the installed converter failed"
      continue
    fi
    cmp -s "$work/expected.txt" "$drive/pictures/результат.txt" || fail "$name: text differs from Linux"
    cmp -s "$work/expected.bmp" "$drive/pictures/превью.bmp" || fail "$name: preview differs from Linux"
    rm -f "$drive/pictures/результат.txt" "$drive/pictures/превью.bmp"
  done
done
# On a console (Wine makes one of a terminal) the text shows as letters:
# the Linux build's bytes read as Windows-1251, whatever the console's
# escapes and line ends around them.
"$linux_cli" --cell-width 8 --cell-height 8 "$drive/pictures/кот.png" | iconv -f CP1251 -t UTF-8 |
  tr -d '\r' > "$work/expected-console.txt"
(cd "$drive/pictures" && script -qec "wine '$cli' --cell-width 8 --cell-height 8 кот.png" /dev/null) |
  sed -E 's/\x1b\[[0-9;?]*[a-zA-Z]//g' | tr -d '\r' > "$work/console.txt"
cmp -s "$work/expected-console.txt" "$work/console.txt" ||
  fail "a console does not show the text as letters: $(diff "$work/expected-console.txt" "$work/console.txt" | head -n 5)"
# Standard input redirected by the shell: Wine hands the program a handle
# it cannot describe, which still reads.
"$linux_cli" - < "$drive/pictures/rgb.png" > "$work/expected-stdin.txt"
(cd "$drive/pictures" && wine "$cli" - < rgb.png > "$work/stdin.txt") ||
  fail "standard input redirected from a file was refused"
cmp -s "$work/expected-stdin.txt" "$work/stdin.txt" || fail "standard input gave another text than Linux"
rm -rf "$drive/pictures"

# Installing again into another folder moves the program there: the first
# folder goes, and one menu entry and one uninstall entry remain.
wine "$setup" /S '/D=C:\Tools\I2V'
moved="$drive/Tools/I2V"
[ -e "$installed" ] && fail "a second install elsewhere left the first folder: $(ls "$installed" | head -n 3)"
[ -f "$moved/Image2Varnok.exe" ] || fail "the second install did not go to C:\\Tools\\I2V"
location=$(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Image2Varnok' \
             /v InstallLocation 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p')
[ "$location" = 'C:\Tools\I2V' ] || fail "the uninstall entry names '$location'"
# Without a folder, the next install goes where the last one went; run
# with its pages, its last page starts the program as the user.
wine "$setup" /S
[ -e "$installed" ] && fail "an install without a folder went to the default one, not the last one"
[ -f "$moved/Image2Varnok.exe" ] || fail "an install without a folder left the last one's folder empty"
"$here/scripts/windows/finish-page-test.sh" "$setup" "$moved" || fail "the installer's last page"
[ -e "$installed" ] && fail "the installer's pages offered the default folder, not the last one"
installed=$moved

# The uninstaller runs on from a copy of itself in the temporary folder, so
# that it can remove its own file; its end shows as the folder going.
wine "$installed/uninstall.exe" /S
for _ in $(seq 120); do
  [ -e "$installed" ] || break
  sleep 0.5
done
sleep 1
listing > "$work/after.txt"
if ! diff -u "$work/before.txt" "$work/after.txt" > "$work/left.txt"; then
  fail "the uninstaller left files behind:"
  cat "$work/left.txt" >&2
fi
for key in 'HKLM\Software\Classes\Applications\Image2Varnok.exe' \
           'HKLM\Software\Classes\.png\OpenWithList\Image2Varnok.exe' \
           'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Image2Varnok'; do
  if wine reg query "$key" >/dev/null 2>&1; then fail "registry key left: $key"; fi
done
[ "$failed" = 0 ] && echo "installer test: installed, converted as on Linux, uninstalled without a trace"
exit "$failed"
