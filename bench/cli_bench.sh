#!/usr/bin/env bash
# The whole image2varnok-cli run (read and decode a 4096 x 4096 photo-like
# PNG, convert it at the default 8 x 12 cells in Selection mode, write the
# text) beside a process that only decodes the same file with libpng, as
# whole processes timed side by side by hyperfine, then the peak memory of
# each from /usr/bin/time -v.
#
#   bench/cli_bench.sh [BUILD_DIR]     (default BUILD_DIR: build-bench)
#
# BUILD_DIR is configured with -DI2V_BUILD_BENCH=ON; the script builds the
# three programs it runs. Needs hyperfine and time (Debian packages).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-bench}
work=${TMPDIR:-/tmp}/i2v-cli-bench
mkdir -p "$work"

cmake --build "$build" --target image2varnok-cli png_decode_only png_bench -j "$(nproc)" >/dev/null
cli=$build/cli/image2varnok-cli
decode=$build/bench/pictures/png_decode_only
sample=$work/sample.png
out=$work/out.txt

# The picture png_bench measures: libpng at zlib's default level.
[ -s "$sample" ] || "$build/bench/pictures/png_bench" --write-sample "$sample"
echo "sample: $sample ($(stat -c %s "$sample") bytes), $("$decode" "$sample")"

hyperfine -N --warmup 3 --runs 20 \
  --export-json "$work/hyperfine.json" \
  -n "image2varnok-cli" "$cli $sample -o $out" \
  -n "libpng decode only" "$decode $sample"

python3 - "$work/hyperfine.json" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
cli, png = runs["image2varnok-cli"], runs["libpng decode only"]
print(f"mean: image2varnok-cli {cli['mean']*1000:.1f} ms, libpng decode only {png['mean']*1000:.1f} ms,"
      f" ratio {cli['mean']/png['mean']:.2f}x (goal <= 0.70x)")
print(f"median: ratio {cli['median']/png['median']:.2f}x")
PY

peak() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'
}
echo "peak memory (max RSS): image2varnok-cli $(peak "$cli" "$sample" -o "$out") KiB," \
  "libpng decode only $(peak "$decode" "$sample") KiB"
echo "result text: $(stat -c %s "$out") bytes"
