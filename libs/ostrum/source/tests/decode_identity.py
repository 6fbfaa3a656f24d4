#!/usr/bin/env python3
"""Reads the device identity back from the keychain stand-in's table and the user-defaults file,
independently of the client: Base64, then XXTEA (32-bit little-endian words, 6 + 52/n cycles)
under the identity storage key. Prints one JSON line: the ZKUID in hexadecimal and the password
found in each place, the anonymous user name (Base64 of b"iphone_" and the ZKUID) and the modes
of the keychain folder and files.

usage: decode_identity.py KEY_HEX KEYCHAIN_TABLE USER_DEFAULTS_FILE
"""
import base64
import json
import os
import struct
import sys

DELTA = 0x9E3779B9


def xxtea_decrypt(data, key):
    n = len(data) // 4
    v = list(struct.unpack("<%dI" % n, data))
    k = struct.unpack("<4I", key)
    rounds = 6 + 52 // n
    total = (rounds * DELTA) & 0xFFFFFFFF
    y = v[0]
    for _ in range(rounds):
        e = (total >> 2) & 3
        for p in range(n - 1, -1, -1):
            z = v[p - 1] if p > 0 else v[n - 1]
            mx = (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((total ^ y) + (k[(p & 3) ^ e] ^ z))
            v[p] = (v[p] - mx) & 0xFFFFFFFF
            y = v[p]
        total = (total - DELTA) & 0xFFFFFFFF
    return struct.pack("<%dI" % n, *v)


def unescape(field):
    out, i = bytearray(), 0
    raw = field.encode("latin-1")
    while i < len(raw):
        if raw[i:i + 1] == b"%":
            out.append(int(raw[i + 1:i + 3], 16))
            i += 3
        else:
            out.append(raw[i])
            i += 1
    return out.decode("latin-1")


def table(path, fields):
    rows = {}
    with open(path, encoding="latin-1") as f:
        for line in f.read().split("\n"):
            parts = line.split("\t")
            if len(parts) == fields:
                parts = [unescape(p) for p in parts]
                rows[parts[-2]] = parts[-1]
    return rows


def main():
    key = bytes.fromhex(sys.argv[1])
    keychain = table(sys.argv[2], 3)
    defaults = table(sys.argv[3], 2)
    result = {}
    for place, items in (("keychain", keychain), ("defaults", defaults)):
        zkuid = xxtea_decrypt(base64.b64decode(items["ZK_ZKUN"]), key)[:16]
        password = xxtea_decrypt(base64.b64decode(items["ZK_PS"]), key).rstrip(b"\0").split(b" ")[0]
        result[place] = {"zkuid": zkuid.hex(), "password": password.decode()}
    result["anonymous"] = base64.b64encode(b"iphone_" + bytes.fromhex(result["keychain"]["zkuid"])).decode()
    result["modes"] = [oct(os.stat(p).st_mode & 0o777)[2:] for p in
                       (os.path.dirname(sys.argv[2]), sys.argv[2], sys.argv[3])]
    print(json.dumps(result))


if __name__ == "__main__":
    main()
