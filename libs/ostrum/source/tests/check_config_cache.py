#!/usr/bin/env python3
"""Checks a configuration cache folder from outside: every record deciphers (XXTEA under the
key the client is given), its length word fits, the 32 uppercase MD5 characters match, the padding is
zero and the text is JSON; "filesConfig.dat" lists exactly the "config" files present.
With --write NAME TEXT it also writes one record for the client to read back."""
import hashlib
import json
import os
import struct
import sys

# The record key is the deployment's setting: 32 hexadecimal digits in CONFIG_RECORD_KEY.
KEY = struct.unpack("<4I", bytes.fromhex(os.environ["CONFIG_RECORD_KEY"]))
DELTA = 0x9E3779B9
M = 0xFFFFFFFF


def mx(y, z, s, p, e):
    return ((((z >> 5) ^ (y << 2) & M) + ((y >> 3) ^ (z << 4) & M)) ^ ((s ^ y) + (KEY[(p & 3) ^ e] ^ z))) & M


def encipher(data):
    v = list(struct.unpack("<%dI" % (len(data) // 4), data))
    n = len(v)
    s, z = 0, v[n - 1]
    for _ in range(6 + 52 // n):
        s = (s + DELTA) & M
        e = (s >> 2) & 3
        for p in range(n):
            y = v[(p + 1) % n]
            v[p] = (v[p] + mx(y, z, s, p, e)) & M
            z = v[p]
    return struct.pack("<%dI" % n, *v)


def decipher(data):
    v = list(struct.unpack("<%dI" % (len(data) // 4), data))
    n = len(v)
    rounds = 6 + 52 // n
    s = (rounds * DELTA) & M
    y = v[0]
    for _ in range(rounds):
        e = (s >> 2) & 3
        for p in range(n - 1, -1, -1):
            z = v[(p - 1) % n]
            v[p] = (v[p] - mx(y, z, s, p, e)) & M
            y = v[p]
        s = (s - DELTA) & M
    return struct.pack("<%dI" % n, *v)


def read_record(path):
    data = open(path, "rb").read()
    if len(data) < 36 or len(data) % 4:
        raise ValueError("%s: %d bytes" % (path, len(data)))
    plain = decipher(data)
    (length,) = struct.unpack("<I", plain[:4])
    if length + 36 > len(plain) or (length + 36 + 3) // 4 * 4 != len(plain):
        raise ValueError("%s: length word %d in %d bytes" % (path, length, len(plain)))
    digest = plain[4 + length:4 + length + 32].decode("ascii")
    if digest != hashlib.md5(plain[:4 + length]).hexdigest().upper():
        raise ValueError("%s: digest" % path)
    if any(plain[4 + length + 32:]):
        raise ValueError("%s: padding" % path)
    return json.loads(plain[4:4 + length].decode("utf-8"))


def write_record(path, text):
    body = text.encode("utf-8")
    plain = struct.pack("<I", len(body)) + body
    plain += hashlib.md5(plain).hexdigest().upper().encode("ascii")
    plain += b"\0" * (-len(plain) % 4)
    open(path, "wb").write(encipher(plain))


def main():
    folder = sys.argv[1]
    if len(sys.argv) == 5 and sys.argv[2] == "--write":
        write_record(os.path.join(folder, sys.argv[3]), sys.argv[4])
        return 0
    present = sorted(n for n in os.listdir(folder) if n.startswith("config"))
    for name in present:
        read_record(os.path.join(folder, name))
    index = read_record(os.path.join(folder, "filesConfig.dat"))
    listed = sorted(entry["fileName"] for entry in index)
    if listed != present:
        raise ValueError("index lists %s, folder holds %s" % (listed, present))
    for entry in index:
        if entry["fileName"] != "config" + entry["key"] or not isinstance(entry["UTC"], int):
            raise ValueError("entry %s" % entry)
    print("checked %d files" % (len(present) + 1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
