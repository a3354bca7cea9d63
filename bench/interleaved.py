#!/usr/bin/env python3
"""Whole-process timings of several commands, interleaved: each round runs
every command once, in an order that turns from round to round, so that a
slow spell of a shared machine falls on all of them alike (hyperfine runs
one command's runs back to back). Prints the median wall time of each.

    bench/interleaved.py ROUNDS WARMUP OUT.json NAME=COMMAND [NAME=COMMAND ...]

COMMAND is split on spaces (no shell). A NAME ending in "!" has its
command's output files (after -o and --preview) removed before each run.
"""
import json
import os
import statistics
import subprocess
import sys
import time


def main():
    rounds, warmup, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    cases = []
    for argument in sys.argv[4:]:
        name, command = argument.split("=", 1)
        fresh = name.endswith("!")
        argv = command.split()
        outputs = [argv[i + 1] for i, a in enumerate(argv[:-1]) if a in ("-o", "--preview")]
        cases.append((name.rstrip("!"), argv, outputs if fresh else []))
    times = {name: [] for name, _, _ in cases}
    for r in range(warmup + rounds):
        turn = r % len(cases)
        for name, argv, outputs in cases[turn:] + cases[:turn]:
            for path in outputs:
                try:
                    os.remove(path)
                except FileNotFoundError:
                    pass
            start = time.perf_counter()
            subprocess.run(argv, stdout=subprocess.DEVNULL, check=True)
            elapsed = time.perf_counter() - start
            if r >= warmup:
                times[name].append(elapsed)
    medians = {name: statistics.median(t) for name, t in times.items()}
    with open(out, "w") as f:
        json.dump({"medians": medians, "times": times}, f)


if __name__ == "__main__":
    main()
