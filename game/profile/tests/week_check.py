#!/usr/bin/env python3
"""The tournament weeks and the two prize walks written again from their definitions, against the
game's.

usage: week_check.py HASH_TOOL

Week keys, week starts and the time left come from python's datetime for a table of times (year
ends, Sundays at 23:59:59, 29 February, times before 1970) and many random ones; the key order for
a table of texts; the friend and world prize walks (members in byte order, start keys strictly
before the week, the last match deciding) for random tables.
"""
import datetime
import json
import os
import random
import subprocess
import sys
import tempfile

UTC = datetime.timezone.utc


def week_start(t):
    moment = datetime.datetime.fromtimestamp(0, UTC) + datetime.timedelta(seconds=t)
    return t - moment.weekday() * 86400  # Monday 0


def week_key(t):
    monday = datetime.datetime.fromtimestamp(0, UTC) + datetime.timedelta(seconds=week_start(t))
    return "%02d_%02d_%04d" % (monday.day, monday.month, monday.year)


def time_left(t):
    start = week_start(t)
    return start - start % 86400 + 604800 - t


def leading(text):
    digits = ""
    for c in text:
        if not c.isdigit():
            break
        digits += c
    return int(digits) if digits else 0


def compare(a, b):
    if len(a) != len(b):
        return -1 if len(a) < len(b) else 1
    if len(a) != 10:
        ab, bb = a.encode(), b.encode()
        return (ab > bb) - (ab < bb)
    da = (leading(a[6:10]), leading(a[3:5]), leading(a[0:2]))
    db = (leading(b[6:10]), leading(b[3:5]), leading(b[0:2]))
    return (da > db) - (da < db)


def blocks(table, tier, week):
    groups = table if isinstance(table, list) else [table[k] for k in sorted(table, key=str.encode)]
    for group in groups:
        for name in sorted(group, key=str.encode):
            if compare(week, name) <= 0 or not isinstance(group[name], list):
                continue
            for block in group[name]:
                if block.get("nTier") == tier:
                    yield block.get("prizes", [])


def friend_prize(balancing, position, tier, week):
    fraction = 0.0
    for prizes in blocks(balancing.get("friendTournament", []), tier, week):
        for entry in prizes:
            if entry.get("nPos") == position:
                value = entry["prize"]
                fraction = value if 0.0 <= value <= 1.0 else 0.0
    return fraction


def world_prizes(balancing, position, tier, week):
    result = []
    for prizes in blocks(balancing.get("worldTournament", {}), tier, week):
        result = ["%d:%s" % (min(max(int(e["prize"]), 0), 2**31 - 1), e.get("currency", ""))
                  for e in prizes if e.get("nPos") == position]
    return " ".join(result)


def run(tool, args, lines):
    out = subprocess.run([tool] + args, input="\n".join(lines) + "\n", capture_output=True, text=True, check=True)
    return out.stdout.splitlines()


def main():
    tool = sys.argv[1]
    rng = random.Random(115)
    stamps = ["2013-05-19 23:59:59", "2013-05-20 00:00:00", "2013-05-15 12:00:00", "2024-02-29 10:00:00",
              "2020-12-31 23:59:59", "2021-01-01 00:00:00", "2021-01-03 23:59:59", "2000-02-29 00:00:00",
              "1969-12-31 23:59:59", "2037-12-31 23:59:59", "2038-01-19 03:14:07"]
    times = [int(datetime.datetime.strptime(s, "%Y-%m-%d %H:%M:%S").replace(tzinfo=UTC).timestamp()) for s in stamps]
    times += [rng.randrange(-2**31, 2**31) for _ in range(3000)]
    failures = 0
    for t, line in zip(times, run(tool, ["--weeks"], [str(t) for t in times])):
        expected = "%s %d %d" % (week_key(t), week_start(t), time_left(t))
        if line != expected:
            print("time %d: game %r, python %r" % (t, line, expected))
            failures += 1
    keys = ["06_05_2013", "13_05_2013", "01_06_2013", "30_05_2013", "1_05_2013", "31_12_2012", "01_01_2013",
            "abc", "ABC", "xx_yy_zzzz", "20_05_2013", "", "13_05_2013x"]
    pairs = [(a, b) for a in keys for b in keys if a and b]
    for (a, b), line in zip(pairs, run(tool, ["--weeks"], ["cmp %s %s" % p for p in pairs])):
        if int(line) != compare(a, b):
            print("cmp %s %s: game %s, python %d" % (a, b, line, compare(a, b)))
            failures += 1

    weeks = ["06_05_2013", "13_05_2013", "20_05_2013", "03_06_2013", "01_01_2013", "27_05_2013"]
    for round_ in range(40):
        def tier_blocks(world):
            out = []
            for _ in range(rng.randrange(0, 3)):
                prizes = []
                for _ in range(rng.randrange(0, 4)):
                    entry = {"nPos": rng.randrange(1, 4),
                             "prize": rng.choice([0.5, 0.25, 1.0, 1.5, -0.1, 100, 2500.0, 7])}
                    if world:
                        entry["currency"] = rng.choice(["cash", "coins", "CASH", "cash "])
                    prizes.append(entry)
                out.append({"nTier": rng.randrange(1, 3), "prizes": prizes})
            return out
        balancing = {"friendTournament": [{w: tier_blocks(False) for w in rng.sample(weeks, 3)} for _ in range(2)],
                     "worldTournament": {"g%d" % i: {w: tier_blocks(True) for w in rng.sample(weeks, 3)}
                                         for i in range(2)}}
        queries = [(kind, p, t, w) for kind in ("friend", "world") for p in (1, 2, 3) for t in (1, 2) for w in weeks]
        with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
            json.dump(balancing, f)
        try:
            lines = run(tool, ["--prizes", f.name], ["%s %d %d %s" % q for q in queries])
        finally:
            os.unlink(f.name)
        for (kind, p, t, w), line in zip(queries, lines):
            if kind == "friend":
                ok = abs(float(line) - friend_prize(balancing, p, t, w)) < 1e-6
                expected = friend_prize(balancing, p, t, w)
            else:
                expected = world_prizes(balancing, p, t, w)
                ok = line == expected
            if not ok:
                print("round %d %s %d %d %s: game %r, python %r" % (round_, kind, p, t, w, line, expected))
                failures += 1
    if failures:
        print("%d differences" % failures)
        return 1
    print("weeks, key order and prize walks agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
