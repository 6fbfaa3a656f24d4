#!/usr/bin/env python3
"""The main menu's resident memory over a long headless run: starts the game on its default data
(the garage loading, then the main menu), samples the process's resident set every few seconds and
prints it after the first minute, its lowest and highest after that and at the end. The menu should
hold flat: the goal is the highest reading after the first minute within a few MB of that minute's.

    bench/game/menu_memory.py [--build build/release] [--frames 20000] [--every 10]
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time


def resident_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        return None
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--frames", type=int, default=20000)
    parser.add_argument("--every", type=float, default=10.0, help="seconds between samples")
    options = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        documents = os.path.join(folder, "documents")
        os.makedirs(documents)
        # The game's settings, caches and saves stay in the run's own folder.
        env = dict(os.environ, KOVO_DOCUMENTS_DIR=documents, XDG_DATA_HOME=os.path.join(folder, "data"),
                   XDG_CACHE_HOME=os.path.join(folder, "cache"))
        game = subprocess.Popen([os.path.join(options.build, "game", "game"), "--setting", "editor_link_port=0",
                                 "--headless", "--frames", str(options.frames)], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        start = time.monotonic()
        samples = []
        while game.poll() is None:
            kb = resident_kb(game.pid)
            if kb is not None:
                samples.append((time.monotonic() - start, kb))
            time.sleep(options.every)
        if game.returncode != 0:
            print(f"the game ended with status {game.returncode}", file=sys.stderr)
            return 1
    later = [kb for seconds, kb in samples if seconds >= 60.0]
    if not later:
        print("the run ended within its first minute: give it more frames", file=sys.stderr)
        return 1
    first = later[0]
    print(f"samples {len(samples)} over {samples[-1][0]:.0f} s ({options.frames} frames)")
    print(f"resident after the first minute {first / 1024:.1f} MB, lowest after it {min(later) / 1024:.1f} MB, "
          f"highest {max(later) / 1024:.1f} MB, at the end {later[-1] / 1024:.1f} MB")
    print(f"growth after the first minute {(max(later) - first) / 1024:.1f} MB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
