#!/usr/bin/env python3
"""The fixture race's frame costs: runs the level fixture's mission race headless and prints, for
the race's frames (the frames the gameplay state is on top), three measures of a frame, each by its
median and its worst frame with the worst's ratio to the median:

- cpu: the processor time of the whole process (the rasteriser's threads included), each frame's
  drawing waited for before its clock is read, so that no frame counts another's drawing;
- main: the main thread's own processor time (the game's update and its drawing calls);
- present: the wall interval between the frame's present and the previous one, as a display sees
  the frames, and the whole process's processor time over that interval (there a frame's
  rasterising falls partly into the next interval).

The race's frames should be even: the goal is a worst frame within 2 times the median of the main
thread's time, and no present interval of two display periods (a skipped frame). A frame that
links a shader program is named (the loading's warm-up should have linked them all). Each present
interval over one and a half periods (the longest of them, --splits) is split where its wall time
went: the previous frame's work
after its present, the pacer's sleep and how late it woke after its deadline, the wait for the
previous frame's drawing and the reading of the scheduler's statistics (the measure's own), the
host loop, this frame's drawing submission, its update and its present; beside it the main
thread's processor time and how long the main thread and the other threads were runnable but not
run (the scheduler's run-queue wait). Frames whose main thread waited on something else (neither
running nor runnable outside the pacer's sleep and the drawing wait: a lock, a thread, a file) are
named with that wait. Each frame whose main thread's time is over 1.8 times the median (the
--slow ratio) is printed with what the main thread went through in it: its user and system time
(the kernel's split, sampled at its clock ticks: coarse for one frame), its minor and major page
faults, its voluntary and involuntary context switches and its run-queue wait, beside the
race's medians of those figures; a frame that faulted pages in, was preempted, or neither
(then its own work: profile it).

    bench/game/race_frame_times.py [--build build/release] [--width 640 --height 960] [--runs 3] [--keep FOLDER]
                                   [--slow 1.8]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile


# The game's pacing: 30 frames a second.
DISPLAY_PERIOD_MS = 1000.0 / 30


def run_once(build, width, height, frames, keep=None):
    """The race's frames of one run: dictionaries of the frame-time file's columns. keep: a path the
    run's frame-time file is copied to."""
    with tempfile.TemporaryDirectory() as folder:
        data = os.path.join(folder, "level")
        documents = os.path.join(folder, "documents")
        os.makedirs(documents)
        subprocess.run([os.path.join(build, "data", "game_data_writer"), data, "--race-track"], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times = os.path.join(folder, "frames.txt")
        env = dict(os.environ, KOVO_DOCUMENTS_DIR=documents)
        subprocess.run([os.path.join(build, "game", "game"), "--setting", "editor_link_port=0", "--headless",
                        "--frames", str(frames),
                        "--width", str(width), "--height", str(height), "--resources", data, "--level",
                        "--intro-movie", "Intro", "--mission", "quest_fixture", "--frame-times", times],
                       check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if keep:
            shutil.copyfile(times, keep)
        frames = []
        with open(times) as lines:
            for line in lines:
                fields = line.split()
                number, cpu, wall, state, main, present_wall, present_cpu, programs = fields[:8]
                frame = {"frame": int(number), "state": state, "cpu": float(cpu), "wall": float(wall),
                         "main": float(main), "present": None if present_wall == "-" else float(present_wall),
                         "present cpu": None if present_cpu == "-" else float(present_cpu),
                         "programs": int(programs)}
                for name, value in zip(SPLIT_COLUMNS + USAGE_COLUMNS, fields[8:]):
                    frame[name] = None if value == "-" else float(value)
                frames.append(frame)
        race = []
        for index, frame in enumerate(frames):
            if frame["state"] != "GS_GamePlay":
                continue
            frame["previous"] = frames[index - 1] if index > 0 else None
            race.append(frame)
        return race


# The frame-time file's columns after the first eight: the frame's moments (milliseconds from the
# recorder's start), the run-queue waits of the main thread and of the other threads during the
# frame, and the process's threads; then the main thread's usage in the frame: its user and system
# milliseconds, its minor and major page faults, its voluntary and involuntary context switches;
# last, the record's moment on the system's monotonic clock.
SPLIT_COLUMNS = ("begin", "drawn", "updated", "presented", "ended", "deadline", "woke", "finished", "recorded",
                 "main queued", "others queued", "threads")
USAGE_COLUMNS = ("user", "system", "minor faults", "major faults", "voluntary", "involuntary", "monotonic")


def split(frame):
    """Where the wall time between the previous frame's present and this frame's went, as
    (name, milliseconds) pairs, or None when the game wrote no split."""
    before = frame["previous"]
    if before is None or any(frame.get(key) is None for key in ("begin", "drawn", "updated", "presented")) or \
            any(before.get(key) is None for key in ("presented", "ended", "woke", "finished", "recorded")):
        return None
    parts = [("after present", before["ended"] - before["presented"])]
    if before["deadline"] is not None:
        parts += [("pacer sleep", before["woke"] - before["ended"]), ("woke late", before["woke"] - before["deadline"])]
    else:
        parts += [("pacer (no wait)", before["woke"] - before["ended"])]
    parts += [("drawing wait", before["finished"] - before["woke"]), ("record", before["recorded"] - before["finished"]),
              ("loop", frame["begin"] - before["recorded"]),
              ("draw", frame["drawn"] - frame["begin"]), ("update", frame["updated"] - frame["drawn"]),
              ("present", frame["presented"] - frame["updated"])]
    return parts


def blocked(frame):
    """The milliseconds the main thread neither ran nor was runnable during the frame's record
    (from the previous record to its own) outside the pacer's sleep, the drawing wait and the
    record itself: the frame waited on something (a lock, a thread, a file). None without a split."""
    before = frame["previous"]
    keys = ("ended", "woke", "finished", "recorded", "main queued")
    if before is None or before.get("recorded") is None or any(frame.get(key) is None for key in keys):
        return None
    sleep = frame["deadline"] - frame["ended"] if frame["deadline"] is not None else 0.0
    return (frame["recorded"] - before["recorded"] - frame["main"] - frame["main queued"] - sleep -
            (frame["finished"] - frame["woke"]) - (frame["recorded"] - frame["finished"]))


def describe_interval(frame):
    """One line of what a long present interval waited for."""
    parts = split(frame)
    if parts is None:
        return f"     interval {frame['present']:.1f} ms at {frame['frame']}: no split written"
    before = frame["previous"]
    text = "  ".join(f"{name} {value:.1f}" for name, value in parts)
    queued = ""
    if frame.get("main queued") is not None and before.get("main queued") is not None:
        queued = (f"; runnable, not run: main {before['main queued']:.1f} + {frame['main queued']:.1f},"
                  f" other threads {before['others queued']:.1f} + {frame['others queued']:.1f}"
                  f" ({int(frame['threads'])} threads)")
    return (f"     interval {frame['present']:.1f} ms at {frame['frame']}: {text}; main cpu "
            f"{before['main']:.1f} + {frame['main']:.1f}{queued}")


def describe_slow(frame, medians):
    """One line of what the main thread went through in a slow frame."""
    if frame.get("user") is None:
        return f"     {frame['frame']}: main {frame['main']:.2f} ms; no usage written"
    queued = f", runnable not run {frame['main queued']:.2f} ms" if frame.get("main queued") is not None else ""
    faults = int(frame["minor faults"]) + int(frame["major faults"])
    switched = int(frame["involuntary"])
    # The main thread is switched out a couple of times in most frames (the rasteriser's threads
    # woken by its drawing); preempted means more than the race's median or a wait for a processor.
    preempted = switched > medians["involuntary"] + 1 or (frame.get("main queued") or 0.0) > 0.5
    kind = ("faults" if faults > max(16, 4 * medians["minor faults"]) else "preempted" if preempted else "own work")
    return (f"     {frame['frame']}: main {frame['main']:.2f} ms (user {frame['user']:.2f}, system "
            f"{frame['system']:.2f}), faults {int(frame['minor faults'])} minor {int(frame['major faults'])} major, "
            f"switches {int(frame['voluntary'])} voluntary {switched} involuntary{queued}: {kind}")


def summary(race, key):
    """(median, worst value, worst frame, worst / median) of one column over the frames that have it."""
    values = [(frame[key], frame["frame"]) for frame in race if frame[key] is not None]
    median = statistics.median(value for value, _ in values)
    worst, at = max(values)
    return median, worst, at, worst / median if median > 0 else float("inf")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--width", type=int, default=640)
    parser.add_argument("--height", type=int, default=960)
    # The fixture race ends (lost, after 30 s of play) near frame 1,110 and the menu's loading
    # follows near 1,210: the race's end and its saves are among the frames measured.
    parser.add_argument("--frames", type=int, default=1250)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--splits", type=int, default=12,
                        help="the splits printed of a run: those of its longest intervals over 1.5 periods")
    parser.add_argument("--keep", metavar="FOLDER", help="keep each run's frame-time file there (run-N.txt)")
    parser.add_argument("--slow", type=float, default=1.8,
                        help="frames whose main thread's time is over this many times the median are described")
    options = parser.parse_args()
    if options.keep:
        os.makedirs(options.keep, exist_ok=True)
    columns = [("cpu", "process cpu"), ("main", "main thread cpu"), ("present", "present interval"),
               ("present cpu", "process cpu, presents")]
    print("run  race frames  measure (ms)            median   worst (frame)  worst/median")
    for run in range(1, options.runs + 1):
        keep = os.path.join(options.keep, f"run-{run}.txt") if options.keep else None
        race = run_once(options.build, options.width, options.height, options.frames, keep)
        if not race:
            print("the race was never on top", file=sys.stderr)
            return 1
        for key, title in columns:
            median, worst, at, ratio = summary(race, key)
            print(f"{run:3}  {len(race):11}  {title:22}  {median:6.2f}  {worst:6.2f} ({at:4})  {ratio:12.2f}")
        for key, title in (("cpu", "process cpu"), ("main", "main thread cpu")):
            ranked = sorted(race, key=lambda frame: frame[key], reverse=True)
            print(f"     next worst by {title}: " +
                  "  ".join(f"{frame[key]:.1f} ({frame['frame']})" for frame in ranked[1:4]))
        # The race's first frames carry its one-time work (the racers' spawn, the first draws).
        print("     first race frames by main thread cpu: " +
              "  ".join(f"{frame['main']:.1f} ({frame['frame']})" for frame in race[:4]))
        # What each interval of more than one and a half display periods waited for (the frame
        # before's tail and this frame's own phases; the run-queue waits of both frames' rows).
        if all(frame.get("main queued") is not None for frame in race):
            print("     runnable but not run, per frame, median (worst): main thread "
                  f"{statistics.median(frame['main queued'] for frame in race):.1f} "
                  f"({max(frame['main queued'] for frame in race):.1f}), other threads "
                  f"{statistics.median(frame['others queued'] for frame in race):.1f} "
                  f"({max(frame['others queued'] for frame in race):.1f})")
        long = [frame for frame in race if frame["present"] is not None and frame["present"] > 1.5 * DISPLAY_PERIOD_MS]
        skipped = [frame for frame in long if frame["present"] >= 2 * DISPLAY_PERIOD_MS]
        print(f"     present intervals over 1.5 periods: {len(long)}; of two periods or more (a frame skipped): "
              f"{len(skipped)}" + (" at " + " ".join(str(frame["frame"]) for frame in skipped[:20]) if skipped else "") +
              (" ..." if len(skipped) > 20 else ""))
        waiting = sorted((frame for frame in race if (blocked(frame) or 0.0) > 5.0), key=blocked, reverse=True)
        print("     frames whose main thread waited on something over 5 ms (not running, not runnable, outside "
              "the pacer and the drawing wait): " +
              ("  ".join(f"{blocked(frame):.1f} ({frame['frame']})" for frame in waiting[:8]) or "none"))
        shown = sorted(sorted(long, key=lambda frame: frame["present"], reverse=True)[:options.splits],
                       key=lambda frame: frame["frame"])
        for frame in shown:
            print(describe_interval(frame))
        # What the main thread went through in its slow frames, against the race's medians.
        main_median = statistics.median(frame["main"] for frame in race)
        slow = [frame for frame in race if frame["main"] > options.slow * main_median]
        if all(frame.get("user") is not None for frame in race):
            medians = {key: statistics.median(frame[key] for frame in race) for key in USAGE_COLUMNS[:-1]}
            print(f"     main thread per frame, median: user {medians['user']:.2f} system {medians['system']:.2f} ms, "
                  f"faults {medians['minor faults']:.0f} minor {medians['major faults']:.0f} major, switches "
                  f"{medians['voluntary']:.0f} voluntary {medians['involuntary']:.0f} involuntary; frames over "
                  f"{options.slow:g} times the median: {len(slow)}")
            for frame in slow[:20]:
                print(describe_slow(frame, medians))
        compiling = [f"{frame['frame']} ({frame['programs']})" for frame in race if frame["programs"] > 0]
        if compiling:
            print("     frames that linked shader programs (count): " + "  ".join(compiling))
    return 0


if __name__ == "__main__":
    sys.exit(main())
