# Sourced: sets up Wine to run the cross-built programs in the prefix $1,
# made on first use, with one wine server kept running for the session (so
# that each of the many test processes starts in a fraction of a second).
# Wine's own dialogs (the .NET and browser installers), its menu builder and
# its debug output are off.
export WINEPREFIX=$1
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
if [ ! -f "$WINEPREFIX/.i2v-ready" ]; then
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wineboot --init >/dev/null 2>&1 || true
  # The prefix is made by processes that go on after wineboot returns.
  wineserver -w
  touch "$WINEPREFIX/.i2v-ready"
fi
wineserver -p
# Wine's own services start with the first program and live as long as the
# server; started here, they hold no test's output pipe open.
wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
trap 'wineserver -k 2>/dev/null || true' EXIT
