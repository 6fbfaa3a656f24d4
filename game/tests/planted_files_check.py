#!/usr/bin/env python3
"""The game's start with something that is no file in place of each file it reads at start.

usage: planted_files_check.py GAME

Runs GAME headless for 5 frames in fresh documents and caches folders, then once more for each
file that first run left there (and the payment queue's file), with that file replaced by a FIFO
that nobody writes, and once with it replaced by a link to /dev/zero. Each run must reach its
frames: a reader that blocked on the FIFO or read /dev/zero without end would never get there and
runs into the run's own time-out.
"""
import os
import shutil
import subprocess
import sys
import tempfile

RUN_TIMEOUT_SECONDS = 120
EXTRA_FILES = ["payment_queue.txt"]


def run(game, root):
    env = dict(os.environ)
    env.pop("KOVO_DOCUMENTS_DIR", None)
    env.pop("KOVO_CACHES_DIR", None)
    env["XDG_DATA_HOME"] = os.path.join(root, "data")
    env["XDG_CACHE_HOME"] = os.path.join(root, "cache")
    # The graphics driver's own shader cache is no file of the game's.
    env["MESA_SHADER_CACHE_DISABLE"] = "true"
    try:
        done = subprocess.run([game, "--headless", "--frames", "5", "--setting", "editor_link_port=0"], env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=RUN_TIMEOUT_SECONDS)
    except subprocess.TimeoutExpired:
        return False, "did not end"
    text = done.stdout.decode("utf-8", "replace")
    return done.returncode == 0 and "ran 5 frames" in text, text[-2000:]


def files_under(root):
    found = []
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not os.path.islink(path):
                found.append(os.path.relpath(path, root))
    return sorted(found)


def main():
    game = sys.argv[1]
    scratch = tempfile.mkdtemp(prefix="planted_files_")
    try:
        first = os.path.join(scratch, "first")
        ok, text = run(game, first)
        if not ok:
            print("the plain start failed:\n" + text)
            return 1
        names = files_under(first)
        # The documents folder is the one the settings are saved in.
        documents = {os.path.dirname(n) for n in names if os.path.basename(n) == "settings"}
        if not documents:
            print("the plain start saved no settings")
            return 1
        for extra in EXTRA_FILES:
            for folder in documents:
                candidate = os.path.join(folder, extra)
                if candidate not in names:
                    names.append(candidate)
        failures = []
        for name in names:
            for plant in ("fifo", "zero"):
                root = os.path.join(scratch, "run")
                shutil.rmtree(root, ignore_errors=True)
                shutil.copytree(first, root, symlinks=True)
                path = os.path.join(root, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                if os.path.lexists(path):
                    os.remove(path)
                if plant == "fifo":
                    os.mkfifo(path, 0o600)
                else:
                    os.symlink("/dev/zero", path)
                ok, text = run(game, root)
                print(("ok    " if ok else "FAIL  ") + plant + " at " + name, flush=True)
                if not ok:
                    failures.append(plant + " at " + name + ":\n" + text)
        for failure in failures:
            print(failure)
        print("%d files checked" % len(names))
        return 1 if failures else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
