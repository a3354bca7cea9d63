#!/usr/bin/env bash
# Runs clang-tidy (Debian's clang-tidy 14) with .clang-tidy over every C++
# file the Linux build compiles, the tests and fuzz targets included, on
# every core, and fails on any finding. It reads the build's compile
# commands, and builds first, since the window's sources need the files Qt's
# tools generate. Files the build generates itself are not checked.
#
# Usage: scripts/tidy.sh [REGEX]   (only the files whose paths match)
# Environment: I2V_BUILD_DIR, the build folder (default: build, the one
#              scripts/test.sh makes).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
I2V_LINT_TOOLS=1 "$here/scripts/install-deps.sh"
build="${I2V_BUILD_DIR:-$here/build}"
filter=${1:-.}
started=$SECONDS
extra=()
if [ "${CI:-}" = true ]; then
  extra+=(-DI2V_WERROR=ON)
fi
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DI2V_BUILD_TESTS=ON \
      -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "${extra[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

# The sources of the repository, as the compile commands name them.
files=()
while IFS= read -r file; do
  [[ $file =~ $filter ]] && files+=("$file")
done < <(python3 -c '
import json, os, sys
source, build = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2])
for entry in json.load(open(os.path.join(build, "compile_commands.json"))):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    if path.startswith(source + os.sep) and not path.startswith(build + os.sep):
        print(path)
' "$here" "$build" | sort -u)
echo "tidy: ${#files[@]} files"
status=0
printf '%s\n' "${files[@]}" |
  xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet 2>&1 |
  grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^Use -system-headers' |
  tee "$build/tidy.log" || true
if grep -q -E '(warning|error): ' "$build/tidy.log"; then
  echo "tidy: findings above ($(grep -c -E '(warning|error): ' "$build/tidy.log")); after $((SECONDS - started)) s" >&2
  exit 1
fi
echo "tidy: no findings in ${#files[@]} files, after $((SECONDS - started)) s"
