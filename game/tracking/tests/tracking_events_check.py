#!/usr/bin/env python3
"""The game's headless race with event tracking, checked from outside.

tracking_events_check.py GAME SCHEMA_WRITER RECORD_READER LEVEL_DATA WORK_FOLDER

Runs the fixture's race twice over a fresh documents folder. The log must show the tracking
session, the race's loading time and the mission snapshot; the second run counts session 2. Then
every game event in the queue files must carry exactly its schema parameters' short keys (besides
the library's own stamps)."""
import json
import os
import shutil
import subprocess
import sys

GAME_EVENTS = {51848, 51918, 51916, 51817, 51915, 51810, 106282, 51820, 51828, 51908, 51827, 51811, 51812,
               51887, 159921, 51902, 51806, 51937, 51904, 51814, 51917, 165321, 51903, 123180, 51913, 51835,
               35076, 51911, 51816, 51906, 51928, 51833, 51909, 51930}
# The stamps of the queue processor and of batch compaction.
LIBRARY_STAMPS = {"ses_t", "sts", "connectivity", "gt", "ses_id", "ver", "count", "count_sb"}


def fail(message):
    print("tracking run path check failed:", message)
    sys.exit(1)


def run_game(game, level_data, documents):
    environment = dict(os.environ, KOVO_LOG_LEVEL=os.environ.get("KOVO_LOG_LEVEL", "debug"), KOVO_DOCUMENTS_DIR=documents,
                       XDG_DATA_HOME=os.path.join(documents, "xdg_data"),
                       XDG_CACHE_HOME=os.path.join(documents, "xdg_cache"))
    result = subprocess.run([game, "--headless", "--frames", "120", "--resources", level_data, "--level",
                             "--setting", "editor_link_port=0"],
                            env=environment, capture_output=True, text=True, timeout=240)
    return result.stdout + result.stderr


def expect(log, lines):
    position = 0
    for line in lines:
        found = log.find(line, position)
        if found < 0:
            fail("the log lacks %r (in order)" % line)
        position = found


def main():
    game, schema_writer, record_reader, level_data, work = sys.argv[1:6]
    shutil.rmtree(work, ignore_errors=True)
    documents = os.path.join(work, "documents")
    os.makedirs(documents)
    schema_file = os.path.join(work, "schema.json")
    subprocess.run([schema_writer, schema_file], check=True)
    schema = json.load(open(schema_file))["events"]

    first = run_game(game, level_data, documents)
    # The race's loading time ends once its intro is under way, after the mission's snapshot.
    expect(first, ["GameTrackingManager: session 1", "gameplay: sub-state 0 -> 1",
                   "GameTrackingManager: mission 51906 with result 111518 saved as tracking_smp_hr.json",
                   "GameTrackingManager: loading time 108492 took"])
    second = run_game(game, level_data, documents)
    expect(second, ["GameTrackingManager: session 2"])
    state = json.load(open(os.path.join(documents, "tracking.json")))
    if state.get("session_id") != 2:
        fail("tracking.json holds %r" % state)

    checked = 0
    for name in ("Priority.bin", "Stream.bin", "Batched.bin"):
        path = os.path.join(documents, "zv3", name)
        if not os.path.exists(path):
            continue
        lines = subprocess.run([sys.executable, record_reader, "read", path], check=True,
                               capture_output=True, text=True).stdout.splitlines()
        for line in lines:
            event = json.loads(line)
            if event["type"] not in GAME_EVENTS:
                continue
            keys = set(event["data"]) - LIBRARY_STAMPS
            wanted = {parameter["k"] for parameter in schema[str(event["type"])]["params"]}
            if keys != wanted:
                fail("event %d carries %s, its schema %s" % (event["type"], sorted(keys), sorted(wanted)))
            checked += 1
    if checked == 0:
        fail("no game event reached the queue files")
    print("tracking run path ok: %d game events checked" % checked)


main()
