#!/usr/bin/env python3
"""A profile of an older format in the running game.

usage: old_profile_run_check.py TOOL GAME -- GAME_OPTIONS...

Writes a profile of format 4 as "save.enc" of a new documents folder with TOOL (profile_hash_tool
--write-save, the game's own save writer), then runs GAME with GAME_OPTIONS on that folder. The
game must show the player the alert "Your profile is no longer compatible and has been deleted",
whose first button (the one a headless run presses) restarts into the garage, and leave no
"save.enc" behind.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

ALERT = 'Your profile is no longer compatible and has been deleted" answered with button 0'
RESTART = "profile: the player restarts into the garage"


def main(argv):
    if len(argv) < 4 or argv[3] != "--":
        print(__doc__)
        return 2
    tool, game, options = argv[1], argv[2], argv[4:]
    documents = tempfile.mkdtemp()
    try:
        env = dict(os.environ, KOVO_DOCUMENTS_DIR=documents + "/", KOVO_KEYCHAIN_DIR=documents + "/keychain")
        env.setdefault("KOVO_LOG_LEVEL", "debug")
        old = os.path.join(documents, "old.json")
        with open(old, "w") as out:
            json.dump({"inventory": {"coins": 77}, "_inventoryItemState": {}, "_profileFormatVersion": 4}, out)
        written = subprocess.run([tool, "--write-save", old], env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True, errors="replace", timeout=300)
        os.remove(old)
        if written.returncode != 0 or not os.path.exists(os.path.join(documents, "save.enc")):
            print(written.stdout[-4000:])
            print("FAIL: the old profile could not be written (exit %d)" % written.returncode)
            return 1
        run = subprocess.run([game, "--setting", "editor_link_port=0"] + options, env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, errors="replace", timeout=600)
        failures = []
        if run.returncode != 0:
            failures.append("the game exited %d" % run.returncode)
        if run.stdout.count(ALERT) != 1:
            failures.append("the alert was shown %d times, not once" % run.stdout.count(ALERT))
        if RESTART not in run.stdout:
            failures.append("its button did not restart into the garage")
        elif run.stdout.find(RESTART) < run.stdout.find(ALERT):
            failures.append("the restart came before the alert")
        if os.path.exists(os.path.join(documents, "save.enc")):
            failures.append("save.enc is still there")
        if failures:
            print(run.stdout[-6000:])
            for failure in failures:
                print("FAIL: " + failure)
            return 1
        print("the old profile was deleted, the player told and the garage loaded again")
        return 0
    finally:
        shutil.rmtree(documents, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
