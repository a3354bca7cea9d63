#!/usr/bin/env bash
# The installer's file list and the uninstaller's removal list for a folder,
# as NSIS commands: files.nsh (SetOutPath and File for every file) and
# remove.nsh (Delete for every file, then RMDir for every folder, deepest
# first, each only once it is empty). Both come from the same folder, so the
# uninstaller removes exactly what was installed.
#
# Usage: scripts/windows/install-lists.sh FOLDER LISTS
set -euo pipefail
folder=$(cd "${1:?usage: install-lists.sh FOLDER LISTS}" && pwd)
lists=${2:?usage: install-lists.sh FOLDER LISTS}
mkdir -p "$lists"
cd "$folder"
find . -type d -print | LC_ALL=C sort | while read -r dir; do
  relative=${dir#./}
  target='$INSTDIR'
  [ "$dir" = . ] || target="\$INSTDIR\\${relative//\//\\}"
  echo "SetOutPath \"$target\""
  find "$dir" -maxdepth 1 -type f -print | LC_ALL=C sort | while read -r file; do
    echo "File \"$folder/${file#./}\""
  done
done > "$lists/files.nsh"
find . -type f -print | LC_ALL=C sort | while read -r file; do
  relative=${file#./}
  echo "Delete \"\$INSTDIR\\${relative//\//\\}\""
done > "$lists/remove.nsh"
find . -mindepth 1 -type d -print | LC_ALL=C sort -r | while read -r dir; do
  relative=${dir#./}
  echo "RMDir \"\$INSTDIR\\${relative//\//\\}\""
done >> "$lists/remove.nsh"
