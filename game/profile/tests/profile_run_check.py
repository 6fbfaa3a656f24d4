#!/usr/bin/env python3
"""The profile across two runs of the game on one documents folder.

usage: profile_run_check.py [--saved-has WORD]... GAME -- GAME_OPTIONS...

Runs GAME twice with GAME_OPTIONS and a new documents folder of its own (KOVO_DOCUMENTS_DIR). The
first run must save its profile ("profile: save.enc written (...)"); the second must load what the
first saved last: the values in its "profile: loaded (...)" line equal those of that save. Each
--saved-has WORD must name a value of the first run's last save (e.g. a lifetime statistic that
only the run's end writes).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SAVED = re.compile(r"profile: save\.enc written \(([^)]*)\)")
LOADED = re.compile(r"profile: loaded \(([^)]*)\)")


def run(game, options, documents):
    env = dict(os.environ, KOVO_DOCUMENTS_DIR=documents + "/")
    env.setdefault("KOVO_LOG_LEVEL", "debug")
    done = subprocess.run([game, "--setting", "editor_link_port=0"] + options, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, errors="replace", timeout=600)
    return done.returncode, done.stdout


def main(argv):
    required = []
    while len(argv) > 2 and argv[1] == "--saved-has":
        required.append(argv[2])
        argv = argv[:1] + argv[3:]
    if len(argv) < 3 or argv[2] != "--":
        print(__doc__)
        return 2
    game, options = argv[1], argv[3:]
    scratch = tempfile.mkdtemp()
    # Inside the scratch folder, so that the keychain beside it ("<documents>-keychain") goes too.
    documents = os.path.join(scratch, "documents")
    os.mkdir(documents)
    try:
        code, first = run(game, options, documents)
        saves = SAVED.findall(first)
        if code != 0 or not saves:
            print(first[-4000:])
            print("FAIL: the first run (exit %d) wrote no profile save" % code)
            return 1
        for word in required:
            if not re.search(r"(^|, )%s " % re.escape(word), saves[-1]):
                print(first[-4000:])
                print("FAIL: the first run's last save holds no %s: %s" % (word, saves[-1]))
                return 1
        if not os.path.exists(os.path.join(documents, "save.enc")):
            print("FAIL: no save.enc in the documents folder")
            return 1
        code, second = run(game, options, documents)
        loads = LOADED.findall(second)
        if code != 0 or not loads:
            print(second[-4000:])
            print("FAIL: the second run (exit %d) loaded no profile" % code)
            return 1
        print("first run saved: %s" % saves[-1])
        print("second run loaded: %s" % loads[0])
        if loads[0] != saves[-1]:
            print("FAIL: the second run did not start with the first run's profile")
            return 1
        print("the second run starts with the first run's profile")
        return 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
