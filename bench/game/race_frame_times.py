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
links a shader program is named (the loading's warm-up should have linked them all).

    bench/game/race_frame_times.py [--build build/release] [--width 640 --height 960] [--runs 3]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile


def run_once(build, width, height, frames):
    """The race's frames of one run: dictionaries of the frame-time file's columns."""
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
        race = []
        with open(times) as lines:
            for line in lines:
                number, cpu, wall, state, main, present_wall, present_cpu, programs = line.split()
                if state != "GS_GamePlay":
                    continue
                race.append({"frame": int(number), "cpu": float(cpu), "wall": float(wall), "main": float(main),
                             "present": None if present_wall == "-" else float(present_wall),
                             "present cpu": None if present_cpu == "-" else float(present_cpu),
                             "programs": int(programs)})
        return race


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
    options = parser.parse_args()
    columns = [("cpu", "process cpu"), ("main", "main thread cpu"), ("present", "present interval"),
               ("present cpu", "process cpu, presents")]
    print("run  race frames  measure (ms)            median   worst (frame)  worst/median")
    for run in range(1, options.runs + 1):
        race = run_once(options.build, options.width, options.height, options.frames)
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
        compiling = [f"{frame['frame']} ({frame['programs']})" for frame in race if frame["programs"] > 0]
        if compiling:
            print("     frames that linked shader programs (count): " + "  ".join(compiling))
    return 0


if __name__ == "__main__":
    sys.exit(main())
