#!/usr/bin/env python3
"""HashTextNoCase written again from its definition, against the game's.

usage: hash_check.py HASH_TOOL

Feeds many texts to HASH_TOOL (one per line) and compares each printed hash and five-digit
anonymous name with this transcription; also checks the definition's own values.
"""
import random
import subprocess
import sys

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
    print("%d texts hash alike" % len(texts))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
