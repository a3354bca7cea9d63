#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer under ASan and UBSan and runs
# each for a short while (default 30 s) from its committed corpus. New inputs
# go to a scratch folder, so the committed corpus stays as it is; a crash
# leaves its input in that folder and fails the script.
# Environment: I2V_FUZZ_DIR (default: build-fuzz), I2V_FUZZ_SECONDS (30).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
I2V_FUZZ_TOOLS=1 "$here/scripts/install-deps.sh"
build="${I2V_FUZZ_DIR:-$here/build-fuzz}"
seconds="${I2V_FUZZ_SECONDS:-30}"
cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DI2V_FUZZ=ON -DI2V_BUILD_TESTS=OFF \
      -DI2V_BUILD_UI=OFF -DI2V_PACKAGING=OFF -DI2V_SANITIZE=address,undefined
cmake --build "$build" -j "$(nproc)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS="suppressions=$here/fuzz/lsan.supp:print_suppressions=0"
failed=0
run() {
  local target=$1 corpus=$2 dict=()
  mkdir -p "$scratch/$target"
  case $target in
    png*) dict=(-dict="$here/fuzz/dict/png.dict") ;;
    bmp*) dict=(-dict="$here/fuzz/dict/bmp.dict") ;;
    ico*) dict=(-dict="$here/fuzz/dict/ico.dict") ;;
    jpeg*) dict=(-dict="$here/fuzz/dict/jpeg.dict") ;;
    gif*) dict=(-dict="$here/fuzz/dict/gif.dict") ;;
    webp*) dict=(-dict="$here/fuzz/dict/webp.dict") ;;
  esac
  # No single input may run for 20 s: the player stops a file's records after
  # a quarter of a second, so a slower input is one record that does not.
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 \
        -print_final_stats=1 \
        "${dict[@]}" \
        -artifact_prefix="$scratch/$target/" "$scratch/$target" "$here/fuzz/corpus/$corpus" \
        > "$scratch/$target.log" 2>&1; then
    echo "$target: FAILED" >&2
    tail -n 40 "$scratch/$target.log" >&2
    return 1
  fi
  echo "$target: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$scratch/$target.log" | grep -o '[0-9]*$') runs, no findings"
}
# Two targets at a time, one a core.
targets=(png_fuzz:png png_libpng_fuzz:png png_inflate_fuzz:png bmp_fuzz:bmp ico_fuzz:ico
         metafile_fuzz:metafile metafile_player_fuzz:metafile line_template_fuzz:line_template
         template_merge_fuzz:template_merge jpeg_fuzz:jpeg gif_fuzz:gif webp_fuzz:webp)
for ((i = 0; i < ${#targets[@]}; i += 2)); do
  pids=()
  for pair in "${targets[@]:i:2}"; do
    run "${pair%%:*}" "${pair#*:}" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
done
exit "$failed"
