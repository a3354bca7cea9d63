#!/usr/bin/env bash
# Whole image2varnok-cli runs (read and decode a photo-like PNG, convert it
# at the default 8 x 12 cells in Selection mode, write the text) beside a
# process that only decodes the same file with libpng, as whole processes
# timed side by side in interleaved rounds; the medians as ratios; then the
# peak memory of the 4096 x 4096 run from /usr/bin/time -v.
#
#   bench/cli_bench.sh [BUILD_DIR]     (default BUILD_DIR: build-bench)
#
# The cases: 4096 x 4096 and 1920 x 1080 pictures; the large one also with
# --preview (over the files of the run before, and into new files: replacing
# a 50 MB file costs the file system more than making one) and forced to the
# scalar way of the processor dispatch (I2V_SIMD; the others run the AVX2
# way, the best there is); and the large one in the perceptual mode, with
# and without error diffusion, beside Selection.
# Every CLI case runs through env, so each pays the same start-up.
# BUILD_DIR is configured with -DI2V_BUILD_BENCH=ON; the script builds the
# programs it runs. Needs python3 and time (Debian packages).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-bench}
work=${TMPDIR:-/tmp}/i2v-cli-bench
runs=${I2V_BENCH_RUNS:-15}
mkdir -p "$work"

cmake --build "$build" --target image2varnok-cli png_decode_only png_bench -j "$(nproc)" >/dev/null
cli=$build/cli/image2varnok-cli
decode=$build/bench/pictures/png_decode_only
large=$work/sample.png
small=$work/sample-1920x1080.png
out=$work/out.txt
# Each picture's text replaces the text of the same picture, as when a user
# converts it again: replacing the large picture's 5 MB text costs the file
# system more than replacing the small one's 0.7 MB.
outSmall=$work/out-1920x1080.txt

# The pictures png_bench measures: libpng at zlib's default level.
[ -s "$large" ] || "$build/bench/pictures/png_bench" --write-sample "$large"
[ -s "$small" ] || "$build/bench/pictures/png_bench" --write-sample "$small" 1920 1080
echo "samples: $large ($(stat -c %s "$large") bytes), $small ($(stat -c %s "$small") bytes)"

# Interleaved rounds (bench/interleaved.py): every case runs once per round,
# so that a slow spell of the machine falls on all of them alike. The
# new-files case ("!") has its output files removed before each run.
"$here/bench/interleaved.py" "$runs" 3 "$work/times.json" \
  "cli 4096=env I2V_SIMD=avx2 $cli $large -o $out" \
  "cli 4096 scalar=env I2V_SIMD=scalar $cli $large -o $out" \
  "cli 4096 --preview=env I2V_SIMD=avx2 $cli $large -o $out --preview $work/preview.bmp" \
  "cli 4096 --preview, new files!=env I2V_SIMD=avx2 $cli $large -o $work/new.txt --preview $work/new.bmp" \
  "libpng 4096=env I2V_SIMD=avx2 $decode $large" \
  "cli 4096 perceptual=env I2V_SIMD=avx2 $cli --mode perceptual $large -o $out" \
  "cli 4096 perceptual, no dither=env I2V_SIMD=avx2 $cli --mode perceptual --dither none $large -o $out" \
  "cli 1920=env I2V_SIMD=avx2 $cli $small -o $outSmall" \
  "libpng 1920=env I2V_SIMD=avx2 $decode $small"

python3 - "$work/times.json" <<'PY'
import json, sys
medians = json.load(open(sys.argv[1]))["medians"]
def median(name): return medians[name] * 1000
print(f"{'case':<31}{'median ms':>10}{'libpng ms':>11}{'ratio':>8}")
for case, base in [("cli 4096", "libpng 4096"), ("cli 1920", "libpng 1920"),
                   ("cli 4096 --preview", "libpng 4096"),
                   ("cli 4096 --preview, new files", "libpng 4096"),
                   ("cli 4096 scalar", "libpng 4096")]:
    print(f"{case:<31}{median(case):10.1f}{median(base):11.1f}{median(case) / median(base):7.3f}x")
print(f"\n{'perceptual mode':<31}{'median ms':>10}{'Selection':>11}{'ratio':>8}")
for case in ["cli 4096 perceptual, no dither", "cli 4096 perceptual"]:
    print(f"{case:<31}{median(case):10.1f}{median('cli 4096'):11.1f}{median(case) / median('cli 4096'):7.3f}x")
PY

peak() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'
}
echo "peak memory (max RSS): image2varnok-cli $(peak "$cli" "$large" -o "$out") KiB," \
  "libpng decode only $(peak "$decode" "$large") KiB"
echo "result text: $(stat -c %s "$out") bytes"
