#!/usr/bin/env python3
"""The data folder of the kill test, checked from outside the library.

kill_check.py DATA_FOLDER PRINTED_FILE RUNS
kill_check.py --whole DATA_FOLDER    only that every record file decodes whole (after each kill)
kill_check.py --sent DATA_FOLDER PRINTED_FILE SERVER_LOG...
    every printed number is somewhere at least once: in a queue or sending file, in a package
    backup (".sha1") or in a package a tracking server logged

PRINTED_FILE holds the numbers the killed processes printed once their commits returned, one a
line; RUNS is the number of processes (killed ones and the clean start after them). Every record
file decodes whole; every printed number is stored exactly once; tokens are unique and increase in
each file's order; each event carries "ses_id" (its run), "token", "gt", "sts" and "ver"; every
start after the first is classified as a crash and "Sessions.bin" counted every run.
The launch event of a run killed before its commit may be missing (it was never reported stored).
"""
import collections
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import record_files  # noqa: E402

RUN_SPAN = 1000000
LAUNCH = 51856
CRASHED = 100005
NO_CRASH = 100006


def decoded(folder, faults):
    """The records of every queue, ".Async" and state file of the folder, by name."""
    files = {}
    for name in sorted(os.listdir(folder)):
        if name.endswith(".bin") or name.endswith(".Async"):
            texts = record_files.texts(os.path.join(folder, name))
            if texts is None:
                faults.append("damaged record in " + name)
                texts = []
            files[name] = texts
    return files


def numbers_of(events):
    return [e["data"]["x"] for e in events
            if isinstance(e, dict) and e.get("type") == 702 and isinstance(e.get("data"), dict) and "x" in e["data"]]


def check_sent(folder, printed_path, logs):
    faults = []
    found = collections.Counter()
    for texts in decoded(folder, faults).values():
        found.update(numbers_of(texts))
    backups = 0
    for name in os.listdir(folder):
        if name.endswith(".sha1"):
            backups += 1
            with open(os.path.join(folder, name)) as f:
                found.update(numbers_of(json.load(f).get("events", [])))
    delivered = collections.Counter()
    for log in logs:
        if not os.path.exists(log):
            continue
        for line in open(log):
            record = json.loads(line)
            delivered.update(numbers_of({"type": t, "data": d} for t, d in record.get("event_data", [])))
    printed = {int(line) for line in open(printed_path) if line.strip()}
    for number in sorted(printed):
        if found[number] == 0 and delivered[number] == 0:
            faults.append("printed number %d is nowhere" % number)
    for fault in faults[:20]:
        print(fault)
    if not faults:
        print("ok: %d numbers printed, %d on disk, %d delivered, %d backups" %
              (len(printed), len(found), len(delivered), backups))
    return 1 if faults else 0


def main():
    if sys.argv[1] == "--sent":
        return check_sent(sys.argv[2], sys.argv[3], sys.argv[4:])
    if sys.argv[1] == "--whole":
        faults = []
        decoded(sys.argv[2], faults)
        for fault in faults:
            print(fault)
        return 1 if faults else 0
    folder, printed_path, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    faults = []
    files = decoded(folder, faults)
    printed = [int(line) for line in open(printed_path) if line.strip()]
    stream = [t for t in files.get("Stream.bin", []) if t["type"] == 702]
    stored = collections.Counter(t["data"]["x"] for t in stream)
    for number, times in stored.items():
        if times != 1:
            faults.append("number %d stored %d times" % (number, times))
    for number in printed:
        if stored[number] != 1:
            faults.append("printed number %d stored %d times" % (number, stored[number]))
    for event in stream:
        data = event["data"]
        for key in ("ses_id", "gt", "sts", "ver"):
            if key not in data:
                faults.append("event %d without %s" % (data["x"], key))
        if "token" not in event:
            faults.append("event %d without token" % data["x"])
        if data.get("ses_id") != data["x"] // RUN_SPAN + 1:
            faults.append("event %d of session %s" % (data["x"], data.get("ses_id")))
        if data.get("ver") != "1.0.2a":
            faults.append("event %d of version %s" % (data["x"], data.get("ver")))
    seen = set()
    for name in ("Priority.bin", "Stream.bin", "Batched.bin"):
        last = 0
        for event in files.get(name, []):
            token = event.get("token")
            if token is None:
                continue
            if token <= last:
                faults.append("token %d after %d in %s" % (token, last, name))
            if token in seen:
                faults.append("token %d used twice" % token)
            seen.add(token)
            last = token
    launches = [t["data"] for t in files.get("Priority.bin", []) if t["type"] == LAUNCH]
    # A run killed before its launch event's commit returned reported nothing of it: its session
    # is counted but the event may be missing.
    sessions_seen = [l["ses_id"] for l in launches]
    if sessions_seen != sorted(set(sessions_seen)) or not sessions_seen or sessions_seen[-1] != runs:
        faults.append("launch sessions %s" % sessions_seen)
    for launch in launches:
        wanted = NO_CRASH if launch["ses_id"] == 1 else CRASHED
        if launch["crash_detection"] != wanted:
            faults.append("start %d classified %d" % (launch["ses_id"], launch["crash_detection"]))
    sessions = files.get("Sessions.bin", [])
    if len(sessions) != 1 or sessions[0]["data"]["ses_id"] != runs:
        faults.append("Sessions.bin holds %s" % sessions)
    tokens = files.get("Token.bin", [])
    if len(tokens) != 1 or (seen and tokens[0]["data"]["token"] < max(seen)):
        faults.append("Token.bin holds %s, stored tokens reach %d" % (tokens, max(seen) if seen else 0))
    for fault in faults[:20]:
        print(fault)
    if not faults:
        print("ok: %d numbers printed, %d stored, %d starts" % (len(printed), len(stream), len(launches)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
