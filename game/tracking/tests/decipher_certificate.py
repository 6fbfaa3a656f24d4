#!/usr/bin/env python3
"""Deciphers a store certificate: Base64, then XXTEA (the published corrected block TEA) under a
key of 32 hexadecimal digits, little-endian words; prints the receipt without its zero padding."""
import base64
import struct
import sys

DELTA = 0x9E3779B9
MASK = 0xFFFFFFFF


def decipher(words, key):
    n = len(words)
    rounds = 6 + 52 // n
    total = (rounds * DELTA) & MASK
    y = words[0]
    while rounds > 0:
        e = (total >> 2) & 3
        for p in range(n - 1, -1, -1):
            z = words[p - 1] if p > 0 else words[n - 1]
            mx = ((((z >> 5) ^ (y << 2) & MASK) + ((y >> 3) ^ (z << 4) & MASK)) & MASK) ^ \
                 (((total ^ y) + (key[(p & 3) ^ e] ^ z)) & MASK)
            words[p] = (words[p] - mx) & MASK
            y = words[p]
        total = (total - DELTA) & MASK
        rounds -= 1
    return words


def main():
    certificate, key_hex = sys.argv[1], sys.argv[2]
    data = base64.b64decode(certificate, validate=True)
    key = list(struct.unpack("<4I", bytes.fromhex(key_hex)))
    words = list(struct.unpack("<%dI" % (len(data) // 4), data))
    plain = struct.pack("<%dI" % len(words), *decipher(words, key))
    sys.stdout.write(plain.rstrip(b"\0").decode("utf-8"))


main()
