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
# Environment:
#   I2V_DISPLAY           X display for Xvfb (default :98)
#   I2V_SCREEN            screen size (default 1280x800; 1920x1200 for 150 %)
#   I2V_DPI               pixels per inch Wine reports, as Windows' display
#                         scaling sets it: 96 (100 %), 120 (125 %), 144 (150 %);
#                         unset, the prefix keeps what it has (96 when new)
#   I2V_CROP              "window": save only the window with its frame
#                         instead of the whole screen
#   I2V_WINE_PREFIX       Wine prefix to use (default a new one, removed after)
#   I2V_SCREENSHOT_DELAY  seconds to wait for the window (default 8)
# Qt's own variables reach the Windows program spelled WINEQT_... (Wine
# passes no QT_... variable on), e.g.
# WINEQT_SCALE_FACTOR_ROUNDING_POLICY=RoundPreferFloor or
# WINEQT_QPA_PLATFORM=windows:fontengine=freetype.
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
screen=${I2V_SCREEN:-1280x800}
dpi=${I2V_DPI:-}
crop=${I2V_CROP:-}

work=$(mktemp -d)
Xvfb "$display" -screen 0 "${screen}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  # Gone before the next run takes the same display.
  wait "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
# Nothing below works without the screen (a display still held by an
# earlier run, say).
xdpyinfo >/dev/null 2>&1 || { echo "screenshot.sh: no X server on $display" >&2; exit 1; }
openbox >/dev/null 2>&1 &
source "$here/scripts/windows/wine-env.sh" "${I2V_WINE_PREFIX:-$work/prefix}"
trap cleanup EXIT
cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
if [ -n "$dpi" ]; then
  # Wine 8 takes the density from this value; the one under HKLM's
  # Hardware Profiles may stay at 96. Programs read it when they start: the
  # server goes down with the desktop and services started above, which
  # still have the old one.
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  wineserver -k
  wineserver -w
fi
(cd "$programs" && wine ./Image2Varnok.exe "${picture[@]}" >/dev/null 2>&1 &)
sleep "$delay"
# Waits for the window; Wine gives it (or an error box over it) the focus.
window=$(xdotool search --sync --onlyvisible --name 'Image2Varnok' | head -n 1)
for step in "$@"; do
  # shellcheck disable=SC2086
  xdotool $step
  sleep 1
done
sleep 2
mkdir -p "$(dirname "$out")"
if [ "$crop" = window ]; then
  import -window "$window" -frame "$out"
else
  import -window root "$out"
fi
echo "screenshot: $out"
