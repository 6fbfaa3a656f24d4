#!/usr/bin/env python3
"""The fixture race's frame costs: runs the level fixture's mission race headless and prints the
median and the worst frames of the race (the frames the gameplay state is on top), by the processor
time of the whole process (the rasteriser's threads included), and the worst frame's ratio to the
median. The race's frames should be even: the goal is a worst frame within 2 times the median.

    bench/game/race_frame_times.py [--build build/release] [--width 640 --height 960] [--runs 3]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile


def run_once(build, width, height, frames):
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
                number, cpu, wall, state = line.split()
                if state == "GS_GamePlay":
                    race.append((float(cpu), float(wall), int(number)))
        return race


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--width", type=int, default=640)
    parser.add_argument("--height", type=int, default=960)
    parser.add_argument("--frames", type=int, default=600)
    parser.add_argument("--runs", type=int, default=3)
    options = parser.parse_args()
    print("run  race frames  median cpu ms  p99 cpu ms  worst cpu ms (frame)  worst/median  median wall ms  "
          "next worst (frame)")
    for run in range(1, options.runs + 1):
        race = run_once(options.build, options.width, options.height, options.frames)
        if not race:
            print("the race was never on top", file=sys.stderr)
            return 1
        cpu = sorted(frame[0] for frame in race)
        median = statistics.median(cpu)
        p99 = cpu[min(len(cpu) - 1, int(0.99 * len(cpu)))]
        ranked = sorted(race, reverse=True)
        worst = ranked[0]
        others = "  ".join(f"{frame[0]:.1f} ({frame[2]})" for frame in ranked[1:4])
        wall = statistics.median(frame[1] for frame in race)
        print(f"{run:3}  {len(race):11}  {median:13.2f}  {p99:10.2f}  {worst[0]:12.2f} ({worst[2]:4})  "
              f"{worst[0] / median:12.2f}  {wall:14.2f}  {others}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
