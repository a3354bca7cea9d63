#!/usr/bin/env bash
# The colour error of every mode on the photographs Debian's python3-skimage
# ships (astronaut, cat, coffee, motorcycle, rocket, deep field, colour
# wheel, and the logo over black). Its JPEGs are turned into PNGs first
# (ImageMagick). Needs: python3-skimage imagemagick (I2V_BENCH_TOOLS=1
# scripts/install-deps.sh).
#
#   bench/colour_quality.sh BUILD_DIR [--preview-dir DIR]
set -euo pipefail
build=${1:?usage: bench/colour_quality.sh BUILD_DIR [--preview-dir DIR]}
shift
data=/usr/share/python3-skimage/data
[ -d "$data" ] || data=/usr/lib/python3/dist-packages/skimage/data
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for name in rocket hubble_deep_field; do
  convert -quiet "$data/$name.jpg" "$work/$name.png"
done
"$build/bench/app/colour_quality" "$@" \
  "$data/astronaut.png" "$data/chelsea.png" "$data/coffee.png" "$data/motorcycle_left.png" \
  "$work/rocket.png" "$work/hubble_deep_field.png" "$data/color.png" "$data/logo.png"
