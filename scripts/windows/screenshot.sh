#!/usr/bin/env bash
# Opens the Windows window program under Wine on a virtual screen with a
# window manager (Xvfb, openbox), runs a few xdotool steps given as
# arguments, and saves the screen. Wine has no Windows fonts: its own clones
# (fonts-wine) are put in the prefix's Fonts folder, so the window's texts
# are in Wine's Tahoma (the window takes it where the designed MS Sans Serif
# cannot be drawn at 8 points) and metafile symbol fonts in Wine's Symbol,
# Wingdings and Webdings.
#
# Usage: scripts/windows/screenshot.sh OUTPUT.png PROGRAM_FOLDER [PICTURE] [-- XDOTOOL_STEPS...]
#   PROGRAM_FOLDER  a folder with Image2Varnok.exe (build-windows/programs/bin,
#                   or the unpacked zip)
#   PICTURE         opened at start, as "Image2Varnok.exe PICTURE" does
#   XDOTOOL_STEPS   xdotool commands, each one argument, run after start
#                   ("key Return", "mousemove 100 200 click 1")
# Environment: I2V_DISPLAY (default :98), I2V_SCREENSHOT_DELAY (default 8 s).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:?usage: screenshot.sh OUTPUT.png PROGRAM_FOLDER [PICTURE] [-- STEPS...]}
programs=${2:?usage: screenshot.sh OUTPUT.png PROGRAM_FOLDER [PICTURE] [-- STEPS...]}
shift 2
picture=()
if [ $# -gt 0 ] && [ "$1" != -- ]; then
  picture=("$1")
  shift
fi
[ "${1:-}" = -- ] && shift
display=${I2V_DISPLAY:-:98}
delay=${I2V_SCREENSHOT_DELAY:-8}

work=$(mktemp -d)
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
source "$here/scripts/windows/wine-env.sh" "${I2V_WINE_PREFIX:-$work/prefix}"
trap cleanup EXIT
cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
(cd "$programs" && wine ./Image2Varnok.exe "${picture[@]}" >/dev/null 2>&1 &)
sleep "$delay"
# Waits for the window; Wine gives it (or an error box over it) the focus.
xdotool search --sync --onlyvisible --name 'Image2Varnok' >/dev/null
for step in "$@"; do
  # shellcheck disable=SC2086
  xdotool $step
  sleep 1
done
sleep 2
mkdir -p "$(dirname "$out")"
import -window root "$out"
echo "screenshot: $out"
