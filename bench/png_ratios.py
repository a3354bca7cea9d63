#!/usr/bin/env python3
"""Medians of png_bench's runs side by side, as ratios to libpng's decode.

    png_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
              --benchmark_out=png.json
    bench/png_ratios.py png.json
"""
import json
import re
import sys

SIZES = ["4096x4096", "1920x1080", "1024x1024", "512x512", "384x384", "256x256"]
ROADS = ["as shipped", "ISA-L, 1 thread", "ISA-L, 2 threads", "zlib, 2 threads", "zlib, 1 thread"]

medians = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    args = dict(re.findall(r"(\w+):(\d+)", b["run_name"]))
    key = (b["run_name"].split("/")[0], int(args.get("size", 0)), int(args.get("road", -1)))
    medians[key] = b["real_time"]

print(f"{'picture':>10}  {'libpng ms':>9}  " + "  ".join(f"{r:>26}" for r in ROADS))
for size, name in enumerate(SIZES):
    libpng = medians.get(("BM_LibpngClassic", size, -1))
    if libpng is None:
        continue
    cells = []
    for road in range(len(ROADS)):
        ours = medians.get(("BM_ReadPng", size, road))
        cells.append(f"{ours:8.2f} ms = {ours / libpng:5.3f}x libpng" if ours else " " * 26)
    print(f"{name:>10}  {libpng:9.2f}  " + "  ".join(f"{c:>26}" for c in cells))
