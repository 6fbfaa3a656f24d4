#!/usr/bin/env python3
"""An outside reader and writer of the save file format: blocks of P, S, E (32-bit little-endian)
and E bytes enciphered with XXTEA (the zlib stream, the CRC-32 of the plain bytes, zero padding),
then the block count.

  read <file> <key hex>               prints {"count": n, "blocks": [hex, ...]} or exits 1
  write <file> <key hex> [hex ...]    writes the blocks of the plain texts given in hex
  damage <file> <how>                 rewrites a good file: "flip" one enciphered bit of the first
                                      block, "count" a trailer of 9, "crc" a wrong CRC in the first
                                      block (needs the key as a third argument), "short" a stream
                                      shorter than P (key as third argument)
"""
import binascii
import json
import struct
import sys
import zlib

DELTA = 0x9E3779B9
MASK = 0xFFFFFFFF


def mx(z, y, total, key, p, e):
    return ((((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((total ^ y) + (key[(p & 3) ^ e] ^ z))) & MASK


def encipher(words, key):
    n = len(words)
    rounds = 6 + 52 // n
    total = 0
    z = words[n - 1]
    for _ in range(rounds):
        total = (total + DELTA) & MASK
        e = (total >> 2) & 3
        for p in range(n):
            y = words[(p + 1) % n]
            words[p] = (words[p] + mx(z, y, total, key, p, e)) & MASK
            z = words[p]
    return words


def decipher(words, key):
    n = len(words)
    rounds = 6 + 52 // n
    total = (rounds * DELTA) & MASK
    y = words[0]
    for _ in range(rounds):
        e = (total >> 2) & 3
        for p in range(n - 1, -1, -1):
            z = words[(p - 1) % n]
            words[p] = (words[p] - mx(z, y, total, key, p, e)) & MASK
            y = words[p]
        total = (total - DELTA) & MASK
    return words


def key_words(hex_key):
    return list(struct.unpack("<4I", bytes.fromhex(hex_key)))


def block(plain, key, crc=None, stream=None):
    stream = zlib.compress(plain) if stream is None else stream
    crc = binascii.crc32(plain) & MASK if crc is None else crc
    stored = stream + struct.pack("<I", crc)
    padded = stored + b"\0" * (-len(stored) % 4)
    words = list(struct.unpack("<%dI" % (len(padded) // 4), padded))
    cipher = struct.pack("<%dI" % len(words), *encipher(words, key))
    return struct.pack("<3I", len(plain), len(stored), len(padded)) + cipher


def read(data, key):
    if len(data) < 4:
        raise ValueError("no trailer")
    (count,) = struct.unpack("<I", data[-4:])
    blocks, position, end = [], 0, len(data) - 4
    for _ in range(count):
        plain_size, stored, enciphered = struct.unpack("<3I", data[position:position + 12])
        if not (4 <= stored <= enciphered and enciphered % 4 == 0 and position + 12 + enciphered <= end):
            raise ValueError("bad lengths")
        cipher = data[position + 12:position + 12 + enciphered]
        words = list(struct.unpack("<%dI" % (enciphered // 4), cipher))
        plain_bytes = struct.pack("<%dI" % len(words), *decipher(words, key))
        plain = zlib.decompress(plain_bytes[:stored - 4])
        (crc,) = struct.unpack("<I", plain_bytes[stored - 4:stored])
        if len(plain) != plain_size or binascii.crc32(plain) & MASK != crc:
            raise ValueError("crc or size")
        blocks.append(plain.hex())
        position += 12 + enciphered
    if position != end:
        raise ValueError("bytes after the blocks")
    return blocks


def main():
    command, path = sys.argv[1], sys.argv[2]
    if command == "read":
        with open(path, "rb") as f:
            data = f.read()
        try:
            blocks = read(data, key_words(sys.argv[3]))
        except (ValueError, zlib.error, struct.error) as error:
            print(json.dumps({"error": str(error)}))
            return 1
        print(json.dumps({"count": len(blocks), "blocks": blocks}))
    elif command == "write":
        key = key_words(sys.argv[3])
        plains = [bytes.fromhex(h) for h in sys.argv[4:]]
        with open(path, "wb") as f:
            f.write(b"".join(block(p, key) for p in plains) + struct.pack("<I", len(plains)))
    elif command == "damage":
        how = sys.argv[3]
        key = key_words(sys.argv[4]) if len(sys.argv) > 4 else None
        if how == "flip":
            with open(path, "rb") as f:
                data = bytearray(f.read())
            data[12 + 3] ^= 0x10
        elif how == "count":
            with open(path, "rb") as f:
                data = bytearray(f.read())
            data[-4:] = struct.pack("<I", 9)
        elif how == "crc":
            data = block(b"crc case", key, crc=0x12345678) + struct.pack("<I", 1)
        elif how == "short":
            # P says 20 bytes, the stream holds 8.
            data = bytearray(block(b"eight by", key))
            data[0:4] = struct.pack("<I", 20)
            data += struct.pack("<I", 1)
        else:
            return 2
        with open(path, "wb") as f:
            f.write(bytes(data))
    return 0


if __name__ == "__main__":
    sys.exit(main())
