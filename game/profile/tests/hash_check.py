#!/usr/bin/env python3
"""HashTextNoCase and the daily challenges' draw written again from their definitions, against
the game's.

usage: hash_check.py HASH_TOOL

Feeds many texts to HASH_TOOL (one per line) and compares each printed hash and five-digit
anonymous name with this transcription, the generator's first outputs for each text as seed text,
and the ids a first draw deals for random configurations; also checks the definitions' own values.
"""
import json
import os
import random
import subprocess
import sys
import tempfile

M = 0x5BD1E995
SEED = 1045749


def hash_no_case(data, seed=SEED):
    h = (seed ^ len(data)) & 0xFFFFFFFF
    i = 0
    while i + 4 <= len(data):
        k = data[i] | data[i + 1] << 8 | data[i + 2] << 16 | data[i + 3] << 24
        k |= 0x20202020
        k = (k * M) & 0xFFFFFFFF
        k ^= k >> 24
        k = (k * M) & 0xFFFFFFFF
        h = ((h * M) & 0xFFFFFFFF) ^ k
        i += 4
    left = len(data) - i
    if left == 3:
        h ^= (data[i + 2] | 0x20) << 16
    if left >= 2:
        h ^= (data[i + 1] | 0x20) << 8
    if left >= 1:
        h ^= data[i] | 0x20
        h = (h * M) & 0xFFFFFFFF
    h ^= h >> 13
    h = (h * M) & 0xFFFFFFFF
    h ^= h >> 15
    return h


MASK64 = (1 << 64) - 1


def signed64(value):
    value &= MASK64
    return value - (1 << 64) if value >> 63 else value


class Draw:
    """Marsaglia's xorshift on signed 64-bit words; Python's >> on ints is arithmetic."""

    def __init__(self, seed):
        self.x = seed - (1 << 32) if seed >> 31 else seed
        self.y, self.z, self.w = 0x32378FC7, 0xD55F8767, 0x104AA1AD

    def step(self):
        t = signed64(self.x ^ (self.x << 11))
        self.x, self.y, self.z = self.y, self.z, self.w
        self.w = signed64(self.w ^ (self.w >> 19) ^ t ^ (t >> 8))
        return self.w & 0xFFFFFFFF


def first_deal(config, seed_text):
    """Steps 3 to 6 of a first generation: no entries yet, so nothing used and no skipped steps."""
    table = config["dailyChallenge"]
    wanted = table.get("challengesPerDay", 0)
    candidates = []
    for name in sorted(table, key=lambda n: n.encode()):
        value = table[name]
        if isinstance(value, dict):
            candidates.append((name, value.get("objectiveSTR", "").lower(), max(value.get("weight", 0), 0)))
    total = sum(c[2] for c in candidates)
    draw = Draw(hash_no_case(seed_text.encode()))
    dealt = []
    for _ in range(wanted):
        r = (draw.step() & 0x3FFFF) >> 2
        threshold = (total * r) >> 16
        running = 0
        chosen = None
        for candidate in candidates:
            running += candidate[2]
            if running > threshold:
                chosen = candidate
                break
        if chosen is None:
            continue
        dealt.append(chosen[0])
        total -= sum(c[2] for c in candidates if c[1] == chosen[1])
        candidates = [c for c in candidates if c[1] != chosen[1]]
    return dealt


def check_draws(tool, texts):
    first = Draw(hash_no_case(b""))
    outputs = [first.step() for _ in range(3)]
    assert outputs == [0x7EC6F84A, 0x6140C9E2, 0xE27EDE12], outputs
    assert [(g & 0x3FFFF) >> 2 for g in outputs] == [48658, 12920, 46980]
    done = subprocess.run([tool, "--draw"], input="\n".join(texts) + "\n", capture_output=True, text=True,
                          check=True)
    for text, line in zip(texts, done.stdout.splitlines()):
        draw = Draw(hash_no_case(text.encode()))
        expected = " ".join(str(draw.step()) for _ in range(8))
        if line != expected:
            print("FAIL: the draw of %r gives %s, the definition %s" % (text, line, expected))
            return False
    rng = random.Random(11)
    keys = ["STR_DC_N_JUMPS", "str_dc_n_jumps", "STR_DC_N_METERS", "STR_DC_N_SCORE", "STR_DC_N_GETAWAY", "X"]
    for round_ in range(20):
        table = {"challengesPerDay": rng.randrange(0, 5)}
        for n in range(rng.randrange(0, 9)):
            table["c%d_%s" % (rng.randrange(100), "ABab"[n % 4])] = {
                "objectiveSTR": rng.choice(keys), "objectiveValue": 5, "weight": rng.choice([0, 1, 3, 10, 250])}
        config = {"dailyChallenge": table}
        with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as handle:
            json.dump(config, handle)
        try:
            seeds = texts[:40]
            done = subprocess.run([tool, "--deal", handle.name], input="\n".join(seeds) + "\n",
                                  capture_output=True, text=True, check=True)
        finally:
            os.unlink(handle.name)
        for seed, line in zip(seeds, done.stdout.splitlines()):
            expected = " ".join(first_deal(config, seed))
            if line != expected:
                print("FAIL: configuration %s with seed %r deals %r, the definition %r" % (config, seed, line,
                                                                                          expected))
                return False
    return True


def anonymous_digits(h):
    return ("%5u" % h)[:5].replace(" ", "0")


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    assert hash_no_case(b"abc") == 1019980472 and hash_no_case(b"ABC") == 1019980472
    assert hash_no_case(b"") == 1099197787
    rng = random.Random(7)
    alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789:_- "
    texts = ["", "abc", "ABC", "facebook:1234", "gamecenter:G:55"]
    texts += ["".join(rng.choice(alphabet) for _ in range(rng.randrange(0, 40))) for _ in range(500)]
    done = subprocess.run([argv[1]], input="\n".join(texts) + "\n", capture_output=True, text=True, check=True)
    lines = done.stdout.splitlines()
    if len(lines) != len(texts):
        print("FAIL: %d answers for %d texts" % (len(lines), len(texts)))
        return 1
    for text, line in zip(texts, lines):
        parts = line.split(" ")
        value, name = int(parts[0]), parts[1] if len(parts) > 1 else ""
        expected = hash_no_case(text.encode())
        if value != expected or name != anonymous_digits(expected):
            print("FAIL: %r gives %s, the definition %d %s" % (text, line, expected, anonymous_digits(expected)))
            return 1
    if not check_draws(argv[1], texts):
        return 1
    print("%d texts hash alike; their draws and first deals agree" % len(texts))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
