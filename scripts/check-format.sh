#!/usr/bin/env bash
# Checks that every C++ file the repository tracks (the picture data in
# tests/data and the fuzz corpora aside) is laid out as .clang-format says,
# changing nothing. Each place clang-format would change is reported with
# its file, line and column, and the script fails. To fix a file:
# clang-format -i FILE.
#
# Usage: scripts/check-format.sh
# Environment: I2V_CLANG_FORMAT, the program (default: clang-format; the
#              style is written for clang-format 14, Debian 12's).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
I2V_LINT_TOOLS=1 "$here/scripts/install-deps.sh"
clang_format=${I2V_CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null; then
  echo "check-format: $clang_format not found (Debian package clang-format)" >&2
  exit 2
fi

files=()
while IFS= read -r -d '' file; do
  files+=("$file")
done < <(git ls-files -z -- '*.cpp' '*.h' ':(exclude)tests/data/**' ':(exclude)fuzz/corpus/**')
if [ "${#files[@]}" -eq 0 ]; then
  echo "check-format: no C++ files found" >&2
  exit 2
fi

# A batch of files per run, one run per core.
status=0
printf '%s\0' "${files[@]}" |
  xargs -0 -n 32 -P "$(nproc)" "$clang_format" --style=file --dry-run --Werror || status=1
if [ "$status" -ne 0 ]; then
  echo "check-format: ${#files[@]} files checked; the lines above are not formatted" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files checked, all formatted"
