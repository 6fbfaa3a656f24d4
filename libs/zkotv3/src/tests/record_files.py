#!/usr/bin/env python3
"""Tracking record files from outside the library, with python's zlib, struct and crc32.

read FILE           prints one line per record: the JSON text (checked: header bytes, each CRC over
                    the compressed bytes, zlib header 78 DA, valid JSON); exits 1 at a damaged record.
write FILE KIND [N] writes a fixture: empty, wrong_magic, version2, three, cut N (the three-record
                    file cut after N bytes), flipped, not_zlib, huge_length, bomb, torn.
size KIND           prints the byte size of a fixture.
"""
import binascii
import json
import struct
import sys
import zlib

HEADER = bytes.fromhex("8806210001000000")


def record_text(number):
    return json.dumps({"data": {"n": number}, "ts": 1, "ts_local": 2,
                       "uuid": "00000000-0000-4000-8000-%012d" % number, "type": 51856},
                      separators=(",", ":")).encode()


def record(payload):
    return struct.pack("<II", len(payload), binascii.crc32(payload) & 0xFFFFFFFF) + payload


def three():
    return HEADER + b"".join(record(zlib.compress(record_text(n), 9)) for n in range(3))


def fixture(kind, argument):
    if kind == "empty":
        return b""
    if kind == "wrong_magic":
        return bytes.fromhex("8806220001000000")
    if kind == "version2":
        return bytes.fromhex("8806210002000000") + record(zlib.compress(record_text(0), 9))
    if kind == "three":
        return three()
    if kind == "cut":
        return three()[:argument]
    if kind == "flipped":
        data = bytearray(three())
        first = 8 + 8 + struct.unpack_from("<I", data, 8)[0]
        data[first + 8 + 4] ^= 0x10  # inside the second record's compressed bytes
        return bytes(data)
    if kind == "not_zlib":
        return HEADER + record(zlib.compress(record_text(0), 9)) + record(b"this is no zlib stream")
    if kind == "huge_length":
        return HEADER + record(zlib.compress(record_text(0), 9)) + struct.pack("<II", 0xFFFFFFFF, 0) + b"x" * 64
    if kind == "bomb":
        return HEADER + record(zlib.compress(record_text(0), 9)) + record(zlib.compress(b" " * (4 << 20), 9))
    if kind == "torn":
        return three() + record(zlib.compress(record_text(3), 9))[:13]
    raise SystemExit("unknown fixture " + kind)


def texts(path):
    """The decoded records of a file, or None at a damaged one (the reason on stderr)."""
    data = open(path, "rb").read()
    if not data:
        return []
    if data[:8] != HEADER:
        print("bad header", file=sys.stderr)
        return None
    found = []
    offset = 8
    while offset < len(data):
        if len(data) - offset < 8:
            print("torn record header at %d" % offset, file=sys.stderr)
            return None
        length, crc = struct.unpack_from("<II", data, offset)
        payload = data[offset + 8:offset + 8 + length]
        if len(payload) != length or binascii.crc32(payload) & 0xFFFFFFFF != crc or payload[:2] != b"\x78\xda":
            print("damaged record at %d" % offset, file=sys.stderr)
            return None
        text = zlib.decompress(payload).decode()
        found.append(json.loads(text))
        offset += 8 + length
    return found


def read(path):
    data = open(path, "rb").read()
    if not data:
        return 0
    if data[:8] != HEADER:
        print("bad header", file=sys.stderr)
        return 1
    offset = 8
    while offset < len(data):
        if len(data) - offset < 8:
            print("torn record header at %d" % offset, file=sys.stderr)
            return 1
        length, crc = struct.unpack_from("<II", data, offset)
        payload = data[offset + 8:offset + 8 + length]
        if len(payload) != length or binascii.crc32(payload) & 0xFFFFFFFF != crc or payload[:2] != b"\x78\xda":
            print("damaged record at %d" % offset, file=sys.stderr)
            return 1
        text = zlib.decompress(payload).decode()
        json.loads(text)
        print(text)
        offset += 8 + length
    return 0


def main():
    if sys.argv[1] == "read":
        return read(sys.argv[2])
    if sys.argv[1] == "size":
        print(len(fixture(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 0)))
        return 0
    argument = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    with open(sys.argv[2], "wb") as out:
        out.write(fixture(sys.argv[3], argument))
    return 0


if __name__ == "__main__":
    sys.exit(main())
