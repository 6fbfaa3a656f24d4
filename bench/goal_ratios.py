#!/usr/bin/env python3
"""Runs every paired benchmark that has a goal and prints its ratio (ours / peer, the median of the
per-round ratios) beside the goal, one line a benchmark row; the rows are those of the README's
benchmark table. Build the benchmarks in release first:

    cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOVO_BUILD_TESTS=OFF
    cmake --build build/bench
    bench/goal_ratios.py [--build build/bench] [--runs 3] [--only DisplayObjectProperties]

With --runs N each benchmark runs N times and the line shows every run's ratio, so that the spread
is seen. With --only PATTERN only the rows whose benchmark filter contains the pattern run. The exit status is 0 when every ratio read meets its goal, 1 otherwise, 2 when a
benchmark could not be run.
"""
import argparse
import os
import re
import subprocess
import sys

# (executable under the build's bench folder, filter, goal: the ratio it must not exceed)
GOALS = [
    ("flinta/flinta_as3_bench", "LuaPeer_NumericLoop", 1.3),
    ("flinta/flinta_as3_bench", "LuaPeer_RecursiveFib", 1.5),
    ("flinta/flinta_as3_bench", "LuaPeer_PropertyReadsAndWrites", 2.0),
    ("flinta/flinta_as3_bench", "LuaPeer_StringBuilding", 2.0),
    ("flinta/flinta_as3_bench", "LuaPeer_DisplayObjectProperties", 1.5),
    ("flinta/flinta_as3_bench", "LuaPeer_MenuScript", 1.2),
    ("flinta/flinta_text_field_bench", "FieldLayoutAgainstEngineLayout", 2.0),
    ("flinta/flinta_glyph_bench", "^BM_ArabicLayoutAgainstHarfBuzzShape", 1.2),
    ("flinta/flinta_glyph_bench", "FreshArabicLayoutAgainstHarfBuzzShape", 1.2),
    ("flinta/flinta_display_bench", "BlurRadius8", 1.5),
    ("flinta/flinta_display_bench", "DisplayFrameAgainstSmallFrames/30000", 1.1),
    ("wux/wux_kernels_bench", "BM_MixVoices/path:0/kind:(0|2)/", 1.0),
    ("core/bench_string_pool_paired", "LookUpExisting/names:1000/", 1.0),
    ("core/bench_string_pool_paired", "Churn/names:100000/", 1.0),
    ("core/bench_string_pool_paired", "CompareSameAgainstPointers", 1.0),
    ("bundle/bundle_paired_bench", "UnpackPaired/codec:(4|5)/", 1.02),
    ("stream/bench_stream_paired", "FolderCopy/kind:[01]/size:(4096|65536)/", 1.10),
]

RATIO = re.compile(r"ratio=([0-9.]+)")


def run(executable, pattern):
    """The (benchmark name, ratio) rows one run prints."""
    result = subprocess.run([executable, f"--benchmark_filter={pattern}"], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True, check=False)
    if result.returncode != 0:
        return None
    rows = []
    for line in result.stdout.splitlines():
        found = RATIO.search(line)
        if line.startswith("BM_") and found:
            rows.append((line.split()[0], float(found.group(1))))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/bench")
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--only", default="", help="run only the rows whose filter contains this text")
    options = parser.parse_args()
    met = True
    rows = [goal for goal in GOALS if options.only in goal[1]]
    if not rows:
        print(f"no row's filter contains {options.only!r}", file=sys.stderr)
        return 2
    for name, pattern, goal in rows:
        executable = os.path.join(options.build, "bench", name)
        if not os.access(executable, os.X_OK):
            print(f"{name}: not built in {options.build}", file=sys.stderr)
            return 2
        ratios = {}
        for _ in range(options.runs):
            rows = run(executable, pattern)
            if not rows:
                print(f"{name} --benchmark_filter={pattern}: no paired row", file=sys.stderr)
                return 2
            for row, ratio in rows:
                ratios.setdefault(row, []).append(ratio)
        for row, values in ratios.items():
            ok = max(values) <= goal
            met = met and ok
            shown = " ".join(f"{value:.2f}" for value in values)
            print(f"{row:70} {shown:24} goal {goal:<5} {'met' if ok else 'NOT MET'}")
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
