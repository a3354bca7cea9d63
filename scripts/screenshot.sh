#!/usr/bin/env bash
# Takes a screenshot of the window as it opens, for comparing its layout by
# eye: starts a bare X server (Xvfb, no window manager, so the window has no
# frame and its client area is the full 690 x 550 at 192, 107), runs the
# program on it, waits for it to draw, and saves the whole screen.
#
# Usage: scripts/screenshot.sh [OUTPUT.png] [BINARY]
#   OUTPUT  where the picture goes (default: build/screenshot.png)
#   BINARY  the program (default: $I2V_BUILD_DIR/ui/image2varnok, else build/ui/image2varnok)
# Environment: I2V_DISPLAY (default :99), I2V_SCREENSHOT_DELAY seconds (default 2).
# Needs: xvfb, imagemagick (import).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${I2V_BUILD_DIR:-$here/build}"
out="${1:-$build/screenshot.png}"
binary="${2:-$build/ui/image2varnok}"
display="${I2V_DISPLAY:-:99}"
delay="${I2V_SCREENSHOT_DELAY:-2}"

[ -x "$binary" ] || { echo "no program at $binary: build it first" >&2; exit 1; }
mkdir -p "$(dirname "$out")"

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
app=
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT

# Wait for the server to accept clients.
for _ in $(seq 50); do
  DISPLAY="$display" xdpyinfo >/dev/null 2>&1 && break
  DISPLAY="$display" import -window root -crop 1x1+0+0 /dev/null >/dev/null 2>&1 && break
  sleep 0.1
done

DISPLAY="$display" QT_QPA_PLATFORM=xcb "$binary" &
app=$!
sleep "$delay"
DISPLAY="$display" import -window root "$out"
echo "screenshot: $out"
