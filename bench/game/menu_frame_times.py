#!/usr/bin/env python3
"""The still main menu's frame costs against the race's: plays a first start on the default data
(the tutorial race, then the main menu) into a fresh documents folder, starts the game again on
those documents as a returning player does (the garage, then the main menu over it) and prints, for
the menu's frames from --from on (the garage loaded, the welcome over), the median and worst of
the same measures as bench/game/race_frame_times.py. Each run also plays that script's fixture race
right after, so that both are read on the same machine at the same moment, and prints the menu's
median process time over the race's.

The goal: a still menu frame costs at most half of a race frame's median.

Where a menu frame's time goes, draw by draw (both through bench/game/gl_draw_costs.c, built here
with the system's C compiler and preloaded into the second start only):
- --draws prints, for one start, every clear, draw and flush of a menu frame with the processor
  time of the whole process across it, each waited for alone (so each pays the rasteriser's fixed
  cost of a pass, about 0.15 ms, and the sum exceeds a frame drawn whole), and the time between;
- --leave-out CALLS (repeatable, e.g. 1 or 16-17, the numbers --draws prints) plays each run's
  menu once more with those calls not made, right after a whole one, and prints both medians:
  their difference is what those draws cost in a frame drawn whole.

    bench/game/menu_frame_times.py [--build build/release] [--width 640 --height 960] [--runs 3]
    bench/game/menu_frame_times.py --draws --runs 0 --no-race
    bench/game/menu_frame_times.py --leave-out 1 --leave-out 14 --leave-out 16-17 --no-race
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import race_frame_times  # noqa: E402


def build_draw_costs(folder):
    """The draw-cost preload, compiled into folder; its path."""
    library = os.path.join(folder, "gl_draw_costs.so")
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gl_draw_costs.c")
    subprocess.run([os.environ.get("CC", "cc"), "-O2", "-shared", "-fPIC", "-o", library, source, "-ldl", "-lpthread"],
                   check=True)
    return library


def run_once(build, width, height, frames, first, extra_env=None):
    """The main menu's frames of one returning start: dictionaries of the frame-time file's columns.
    extra_env: variables for the returning start only (the draw-cost preload)."""
    with tempfile.TemporaryDirectory() as folder:
        documents = os.path.join(folder, "documents")
        os.makedirs(documents)
        env = dict(os.environ, KOVO_DOCUMENTS_DIR=documents, XDG_DATA_HOME=os.path.join(folder, "data"),
                   XDG_CACHE_HOME=os.path.join(folder, "cache"))
        game = os.path.join(build, "game", "game")
        # The first start: the tutorial race and the welcome, leaving a played profile behind. The
        # welcome's "OK" (drawn at 180,182 to 299,225 at 480 x 320 from frame 58) lets the race start.
        subprocess.run([game, "--setting", "editor_link_port=0", "--headless", "--unpaced", "--frames", "600",
                        "--width", "480", "--height", "320", "--touch", "70:240,204-240,204"],
                       check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times = os.path.join(folder, "frames.txt")
        subprocess.run([game, "--setting", "editor_link_port=0", "--headless", "--frames", str(frames),
                        "--width", str(width), "--height", str(height), "--frame-times", times],
                       check=True, env=dict(env, **(extra_env or {})), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        menu = []
        with open(times) as lines:
            for line in lines:
                number, cpu, wall, state, main, present_wall, present_cpu, programs = line.split()[:8]
                if state != "GS_MainMenu" or int(number) < first:
                    continue
                menu.append({"frame": int(number), "cpu": float(cpu), "wall": float(wall), "main": float(main),
                             "present": None if present_wall == "-" else float(present_wall),
                             "present cpu": None if present_cpu == "-" else float(present_cpu),
                             "programs": int(programs)})
        return menu


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--width", type=int, default=640)
    parser.add_argument("--height", type=int, default=960)
    parser.add_argument("--frames", type=int, default=400)
    parser.add_argument("--from", dest="first", type=int, default=101, help="the first menu frame counted")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--no-race", action="store_true", help="leave the race's frames out")
    parser.add_argument("--draws", action="store_true", help="print each call's cost in a menu frame, waited alone")
    parser.add_argument("--leave-out", action="append", default=[], metavar="CALLS",
                        help="also play each run's menu without these calls of a frame (e.g. 1 or 16-17)")
    options = parser.parse_args()
    tools = tempfile.TemporaryDirectory()
    preload = build_draw_costs(tools.name) if options.draws or options.leave_out else None
    window = {"KOVO_DRAW_FROM": str(options.first), "KOVO_DRAW_TO": str(options.frames)}
    if options.draws:
        table = os.path.join(tools.name, "draws.txt")
        run_once(options.build, options.width, options.height, options.frames, options.first,
                 dict(window, LD_PRELOAD=preload, KOVO_DRAW_COSTS=table))
        with open(table) as lines:
            print(lines.read(), end="")
    columns = [("cpu", "process cpu"), ("main", "main thread cpu"), ("present", "present interval"),
               ("present cpu", "process cpu, presents")]
    print("run  menu frames  measure (ms)            median   worst (frame)  worst/median")
    halves = []
    for run in range(1, options.runs + 1):
        menu = run_once(options.build, options.width, options.height, options.frames, options.first)
        if not menu:
            print("the main menu was never on top", file=sys.stderr)
            return 1
        for key, title in columns:
            median, worst, at, ratio = race_frame_times.summary(menu, key)
            print(f"{run:3}  {len(menu):11}  {title:22}  {median:6.2f}  {worst:6.2f} ({at:4})  {ratio:12.2f}")
        for calls in options.leave_out:
            # Each left-out start is paired with a whole one played just before it, so that both
            # meet the machine's load of the same moment.
            medians = []
            for skip in ("", calls):
                played = run_once(options.build, options.width, options.height, options.frames, options.first,
                                  dict(window, LD_PRELOAD=preload, KOVO_DRAW_NO_WAIT="1", KOVO_DRAW_SKIP=skip))
                medians.append(statistics.median(frame["cpu"] for frame in played))
            print(f"     without calls {calls:8} process cpu median {medians[1]:6.2f} ms against {medians[0]:6.2f}:"
                  f" those calls {medians[0] - medians[1]:5.2f} ms")
        if options.no_race:
            continue
        race = race_frame_times.run_once(options.build, options.width, options.height, 600)
        if not race:
            print("the race was never on top", file=sys.stderr)
            return 1
        menu_median = statistics.median(frame["cpu"] for frame in menu)
        race_median = statistics.median(frame["cpu"] for frame in race)
        halves.append(menu_median / race_median)
        print(f"     race frame process cpu median {race_median:.2f} ms; menu / race {menu_median / race_median:.2f}")
    if halves:
        print("menu / race by run: " + " ".join(f"{value:.2f}" for value in halves) +
              f"  goal 0.5 {'met' if max(halves) <= 0.5 else 'NOT MET'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
