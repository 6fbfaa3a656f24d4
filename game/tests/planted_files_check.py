#!/usr/bin/env python3
"""The game's start with something that is no file, or a file far too large, in place of each file
it reads at start.

usage: planted_files_check.py GAME

Runs GAME headless for 5 frames on fresh documents and caches folders and on a copy of its data
folder, then a second time on what the first left (a returning player's start). Both starts are
traced with strace when strace is there: the files they opened or looked for in the documents and
caches folders, the files they opened in the data folder, and the files the starts left in the
documents and caches folders (and the payment queue's file) are the places. Then the game starts
once for each place and each plant, from what the two starts left, with that place replaced by a
FIFO that nobody writes, by a link to /dev/zero, or by a sparse file far larger than any file the
game reads. Each run must reach its frames: a reader that blocked on the FIFO or read /dev/zero
without end would not get there and runs into the run's own time-out, and a reader that took the
large file into memory before its bound shows in the run's peak memory.
"""
import concurrent.futures
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading

RUN_TIMEOUT_SECONDS = 120
EXTRA_FILES = ["payment_queue.txt"]
# Larger than any bound of the game's readers, and sparse: the size without the bytes.
OVERSIZED_BYTES = 300 << 20
# A run over the large file may hold this much more memory at its peak than the plain start did;
# a reader that took the file whole would hold all of it.
OVERSIZED_GROWTH_BYTES = 150 << 20
PLANTS = ("fifo", "zero", "oversized")
WORKERS = 3
# A call of the traced start that names a path (relative paths are the data folder's: the game
# works from inside it), with the flags of an open.
NAMED_CALL = re.compile(r'^\d+\s+(?:<\.\.\. )?(openat|open|newfstatat|statx|stat|lstat|access|faccessat2?)\('
                        r'(?:(AT_FDCWD), )?"([^"]+)"(?:, ([A-Z_|]+))?')
OPENS = ("open", "openat")


def environment(root):
    env = dict(os.environ)
    env.pop("KOVO_DOCUMENTS_DIR", None)
    env.pop("KOVO_CACHES_DIR", None)
    env["XDG_DATA_HOME"] = os.path.join(root, "home", "data")
    env["XDG_CACHE_HOME"] = os.path.join(root, "home", "cache")
    # The graphics driver's own shader cache is no file of the game's.
    env["MESA_SHADER_CACHE_DISABLE"] = "true"
    return env


def command(game, root, trace=None):
    line = [game, "--headless", "--frames", "5", "--setting", "editor_link_port=0",
            "--resources", os.path.join(root, "resources")]
    if trace is not None:
        line = ["strace", "-f", "-qq", "-e", "trace=" + ",".join(
            ("open", "openat", "newfstatat", "statx", "stat", "lstat", "access", "faccessat", "faccessat2")),
            "-o", trace] + line
    return line


def run(game, root, trace=None):
    """(reached its frames, the log's end, the run's peak resident bytes)."""
    env = environment(root)
    if trace is not None:
        # The leak checker cannot run under a tracer; the untraced runs check leaks.
        env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
    with tempfile.TemporaryFile() as log:
        child = subprocess.Popen(command(game, root, trace), env=env, stdout=log, stderr=subprocess.STDOUT,
                                 cwd=root, start_new_session=True)
        # The run's own time-out ends the whole group; wait4 gives the status and the peak memory.
        stopper = threading.Timer(RUN_TIMEOUT_SECONDS, os.killpg, (child.pid, signal.SIGKILL))
        stopper.start()
        _, status, usage = os.wait4(child.pid, 0)
        ended = stopper.is_alive()
        stopper.cancel()
        child.returncode = os.waitstatus_to_exitcode(status)
        if not ended:
            return False, "did not end in %d s" % RUN_TIMEOUT_SECONDS, 0
        log.seek(0)
        text = log.read().decode("utf-8", "replace")
    return child.returncode == 0 and "ran 5 frames" in text, text[-2000:], usage.ru_maxrss * 1024


def files_under(root, folder):
    found = []
    for parent, _, names in os.walk(os.path.join(root, folder)):
        for name in names:
            path = os.path.join(parent, name)
            if os.path.isfile(path) and not os.path.islink(path):
                found.append(os.path.relpath(path, root))
    return found


def traced_places(trace, root):
    """The files the traced start opened or looked for (relative to root): in the documents and
    caches folders what it opened or looked for and is no folder now (a missing one is a file it
    would read), in the data folder the files it opened; no temporaries of the atomic writers and
    no write probes."""
    places = set()
    resources = os.path.join(root, "resources")
    with open(trace, errors="replace") as lines:
        for line in lines:
            match = NAMED_CALL.match(line)
            if match is None:
                continue
            call, at_cwd, path, flags = match.groups()
            if call.endswith("at") and call != "faccessat" and at_cwd is None and not os.path.isabs(path):
                continue  # relative to another folder's descriptor
            if call in OPENS and ("O_DIRECTORY" in (flags or "") or "O_EXCL" in (flags or "")):
                continue
            if not path or path.endswith("/"):
                continue
            path = os.path.normpath(path if os.path.isabs(path) else os.path.join(resources, path))
            relative = os.path.relpath(path, root)
            if relative.startswith("..") or ".write-probe-" in relative or re.search(r"_tmp\.\w+$", relative):
                continue
            if os.path.isdir(path):
                continue
            if relative.startswith("resources" + os.sep) and not (call in OPENS and os.path.isfile(path)):
                continue
            places.add(relative)
    return places


def plant(root, name, kind):
    path = os.path.join(root, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if os.path.lexists(path):
        os.remove(path)
    if kind == "fifo":
        os.mkfifo(path, 0o600)
    elif kind == "zero":
        os.symlink("/dev/zero", path)
    else:
        with open(path, "wb"):
            pass
        os.truncate(path, OVERSIZED_BYTES)


def copy_start(source, root):
    """A copy of a start's folders; the data folder's files are hard links (the game only reads
    them, and a plant replaces the link, not the file)."""
    shutil.copytree(os.path.join(source, "home"), os.path.join(root, "home"), symlinks=True)
    shutil.copytree(os.path.join(source, "resources"), os.path.join(root, "resources"), symlinks=True,
                    copy_function=os.link)


def check_place(game, scratch, first, name, kind, index, peak_allowed):
    root = os.path.join(scratch, "run%d" % index)
    shutil.rmtree(root, ignore_errors=True)
    copy_start(first, root)
    plant(root, name, kind)
    ok, text, peak = run(game, root)
    shutil.rmtree(root, ignore_errors=True)
    if ok and kind == "oversized" and peak > peak_allowed:
        return False, "the run's peak memory was %d MiB, the plain start's bound %d MiB" % (peak >> 20,
                                                                                       peak_allowed >> 20)
    return ok, text


def main():
    game = os.path.abspath(sys.argv[1])
    data = os.path.join(os.path.dirname(game), "data")
    scratch = tempfile.mkdtemp(prefix="planted_files_")
    try:
        first = os.path.join(scratch, "first")
        shutil.copytree(data, os.path.join(first, "resources"), symlinks=True)
        os.makedirs(os.path.join(first, "home"))
        traced = shutil.which("strace") is not None
        if not traced:
            print("strace is not installed: only the files the starts leave are planted at")
        places = set()
        for start in ("fresh", "returning"):
            trace = os.path.join(scratch, start + "_trace.txt") if traced else None
            ok, text, _ = run(game, first, trace)
            if not ok:
                print("the %s start failed:\n%s" % (start, text))
                return 1
            if trace is not None:
                places |= traced_places(trace, first)
        # The plain start's peak memory, untraced as the planted runs are.
        probe = os.path.join(scratch, "probe")
        copy_start(first, probe)
        ok, text, plain_peak = run(game, probe)
        shutil.rmtree(probe, ignore_errors=True)
        if not ok:
            print("the plain start failed:\n" + text)
            return 1
        places |= set(files_under(first, "home"))
        # The documents folder is the one the settings are saved in.
        documents = {os.path.dirname(n) for n in places if os.path.basename(n) == "settings"}
        if not documents:
            print("the plain start saved no settings")
            return 1
        for extra in EXTRA_FILES:
            places |= {os.path.join(folder, extra) for folder in documents}
        names = sorted(places)
        peak_allowed = plain_peak + OVERSIZED_GROWTH_BYTES
        failures = []
        jobs = [(index, name, kind) for index, (name, kind) in enumerate((n, k) for n in names for k in PLANTS)]
        with concurrent.futures.ThreadPoolExecutor(max_workers=WORKERS) as pool:
            results = pool.map(lambda job: (job, check_place(game, scratch, first, job[1], job[2], job[0],
                                                             peak_allowed)), jobs)
            for (_, name, kind), (ok, text) in results:
                print(("ok    " if ok else "FAIL  ") + kind + " at " + name, flush=True)
                if not ok:
                    failures.append(kind + " at " + name + ":\n" + text)
        for failure in failures:
            print(failure)
        print("%d places checked (%d in the data folder), the plain start's peak memory %d MiB"
              % (len(names), sum(n.startswith("resources" + os.sep) for n in names), plain_peak >> 20))
        return 1 if failures else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
