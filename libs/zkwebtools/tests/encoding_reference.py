#!/usr/bin/env python3
"""Reference digests, Base64 and XXTEA for the encoding tests: reads lines "<hex key> <hex data>"
and prints "<MD5> <SHA-256> <Base64> <XXTEA hex or ->" per line."""
import base64
import hashlib
import struct
import sys

DELTA = 0x9E3779B9


def xxtea_encrypt(data, key):
    if len(data) < 8:
        return None
    data = data + b"\0" * (-len(data) % 4)
    v = list(struct.unpack("<%dI" % (len(data) // 4), data))
    k = struct.unpack("<4I", key)
    n = len(v)
    total, z = 0, v[-1]
    for _ in range(6 + 52 // n):
        total = (total + DELTA) & 0xFFFFFFFF
        e = (total >> 2) & 3
        for p in range(n):
            y = v[(p + 1) % n]
            mx = ((((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((total ^ y) + (k[(p & 3) ^ e] ^ z))) & 0xFFFFFFFF
            v[p] = (v[p] + mx) & 0xFFFFFFFF
            z = v[p]
    return struct.pack("<%dI" % n, *v)


for line in sys.stdin:
    key_hex, data_hex = line.split()
    data = bytes.fromhex(data_hex)
    key = bytes.fromhex(key_hex)
    cipher = xxtea_encrypt(data, key)
    print(hashlib.md5(data).hexdigest().upper(), hashlib.sha256(data).hexdigest().upper(),
          base64.b64encode(data).decode(), cipher.hex() if cipher else "-", flush=True)
