#!/usr/bin/env bash
# The installer's last page as a user meets it: runs the installer with its
# pages on a virtual screen (Xvfb, openbox), accepts the folder it offers
# (the folder of the last install), lets it install, and leaves the last page
# with "Run Image2Varnok" ticked. The program must then be running, started
# through Explorer rather than by the installer: a program the installer
# started would run with the installer's administrator rights. Sourced
# Wine settings and the prefix come from the caller.
#
# Usage: scripts/windows/finish-page-test.sh SETUP.exe FOLDER
#   FOLDER  the Unix path of the folder the installer should offer
set -euo pipefail
setup=${1:?usage: finish-page-test.sh SETUP.exe FOLDER}
folder=${2:?usage: finish-page-test.sh SETUP.exe FOLDER}
display=${I2V_DISPLAY:-:96}

fail() { echo "finish page test: $*" >&2; exit 1; }

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
# Wine's desktop is made by the first program a wine server runs, with the
# display that program had: the server is started afresh on this screen,
# and stopped at the end, so that the caller's next program starts one of
# its own again.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
trap 'wineserver -k 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &

# Processes as Windows sees them: name, parent and own process ids.
processes() {
  wine wmic process get Name,ParentProcessId,ProcessId 2>/dev/null | iconv -f UTF-16LE -t UTF-8 | tr -d '\r'
}
# Waits for a window whose name matches, and gives it the keyboard.
window() {
  local id
  id=$(timeout 60 xdotool search --sync --onlyvisible --name "$1" | head -n 1) || fail "no window '$1'"
  xdotool windowactivate --sync "$id" 2>/dev/null || true
  echo "$id"
}
wine "$setup" >/dev/null 2>&1 &
installer=$(window 'Image2Varnok')
sleep 2
# The folder page: its default is the folder of the last install.
xdotool key --window "$installer" Return
# The files are installed; the last page follows by itself.
for _ in $(seq 120); do
  processes | grep -q '^uninstall\|^Au_' || break
  sleep 0.5
done
sleep 5
setup_pid=$(processes | awk -v name="$(basename "$setup")" 'tolower($1) == tolower(name) {print $3}' | head -n 1)
[ -n "$setup_pid" ] || fail "the installer is not running on its last page"
[ -f "$folder/Image2Varnok.exe" ] || fail "nothing installed in the folder of the last install"
xdotool windowactivate --sync "$installer" 2>/dev/null || true
xdotool key --window "$installer" Return
for _ in $(seq 60); do
  processes | grep -q '^Image2Varnok.exe' && break
  sleep 0.5
done
line=$(processes | awk '$1 == "Image2Varnok.exe"' | head -n 1)
[ -n "$line" ] || fail "the last page did not start the program"
parent=$(echo "$line" | awk '{print $2}')
wine taskkill /F /IM Image2Varnok.exe >/dev/null 2>&1 || true
[ "$parent" != "$setup_pid" ] || fail "the program was started by the installer itself (process $setup_pid)"
echo "finish page test: the program runs, started by process $parent, not by the installer ($setup_pid)"
