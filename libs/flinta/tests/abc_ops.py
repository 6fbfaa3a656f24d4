#!/usr/bin/env python3
"""Lists the instructions of the ActionScript 3 bytecode in a SWF file, written from the public
SWF and AVM2 formats, and reports the methods of the named classes that use an instruction the
player's interpreter does not implement.

usage: abc_ops.py movie.swf Class1,Class2,...   (exit status 1 when such a method exists)
       abc_ops.py movie.swf --list              (every method with its instructions)
"""

import struct
import sys
import zlib

# The interpreter's instruction table.
IMPLEMENTED = set(
    [0x02, 0x03, 0x04, 0x05, 0x08, 0x09]
    + list(range(0x0C, 0x20))
    + [0x20, 0x21]
    + list(range(0x23, 0x31))
    + [0x32, 0x40, 0x41, 0x42, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4C, 0x4E, 0x4F, 0x53, 0x55, 0x56, 0x57, 0x58,
       0x5A, 0x5D, 0x5E, 0x5F, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x68, 0x6A, 0x6C, 0x6D]
    + list(range(0x6E, 0x79))
    + list(range(0x80, 0x8A))
    + list(range(0x90, 0x98))
    + list(range(0xA0, 0xB5))
    + list(range(0xC0, 0xC8))
    + list(range(0xD0, 0xD8))
    + [0xEF, 0xF0, 0xF1])

# Operand layouts of every AVM2 instruction that has operands.
U30 = {0x04, 0x05, 0x06, 0x08, 0x25, 0x2C, 0x2D, 0x2E, 0x2F, 0x31, 0x40, 0x41, 0x42, 0x49, 0x53, 0x55, 0x56, 0x58, 0x59,
       0x5A, 0x5D, 0x5E, 0x5F, 0x60, 0x61, 0x62, 0x63, 0x66, 0x68, 0x6A, 0x6C, 0x6D, 0x6E, 0x6F, 0x80, 0x86, 0x92, 0x94,
       0xB2, 0xC2, 0xC3, 0xF0, 0xF1}
U30_U30 = {0x32, 0x43, 0x44, 0x45, 0x46, 0x4A, 0x4C, 0x4E, 0x4F}
BYTE = {0x24, 0x65}
S24 = set(range(0x0C, 0x1B))


class Reader:
    def __init__(self, data, pos=0):
        self.data = data
        self.pos = pos

    def u8(self):
        v = self.data[self.pos]
        self.pos += 1
        return v

    def u16(self):
        v = struct.unpack_from("<H", self.data, self.pos)[0]
        self.pos += 2
        return v

    def u32(self):
        v = struct.unpack_from("<I", self.data, self.pos)[0]
        self.pos += 4
        return v

    def u30(self):
        v = 0
        for shift in range(0, 35, 7):
            b = self.u8()
            v |= (b & 0x7F) << shift
            if not b & 0x80:
                break
        return v

    def skip(self, n):
        self.pos += n


def abc_blocks(path):
    data = open(path, "rb").read()
    if data[:3] == b"CWS":
        data = data[:8] + zlib.decompress(data[8:])
    elif data[:3] != b"FWS":
        raise SystemExit("%s: not an SWF file" % path)
    r = Reader(data, 8)
    nbits = data[8] >> 3
    r.pos = 8 + (5 + 4 * nbits + 7) // 8 + 4
    while r.pos < len(data):
        header = r.u16()
        kind, length = header >> 6, header & 0x3F
        if length == 0x3F:
            length = r.u32()
        start = r.pos
        if kind == 82:
            t = Reader(data, start)
            t.u32()
            while data[t.pos] != 0:
                t.pos += 1
            yield data[t.pos + 1:start + length]
        elif kind == 72:
            yield data[start:start + length]
        if kind == 0:
            break
        r.pos = start + length


def read_traits(r, owner, names, methods):
    for _ in range(r.u30()):
        name = r.u30()
        kind = r.u8()
        k = kind & 0x0F
        if k in (0, 6):
            r.u30()
            r.u30()
            if r.u30():
                r.u8()
        elif k in (1, 2, 3, 5):
            r.u30()
            index = r.u30()
            methods[index] = "%s.%s" % (owner, names.get(name, "?"))
        elif k == 4:
            r.u30()
            r.u30()
        if kind & 0x40:
            for _ in range(r.u30()):
                r.u30()


def read_abc(block):
    r = Reader(block)
    r.u16()
    r.u16()
    for width in (None, None):
        n = r.u30()
        for _ in range(max(n - 1, 0)):
            r.u30()
    n = r.u30()
    r.skip(8 * max(n - 1, 0))
    strings = [""]
    for _ in range(max(r.u30() - 1, 0)):
        length = r.u30()
        strings.append(block[r.pos:r.pos + length].decode("utf-8", "replace"))
        r.skip(length)
    for _ in range(max(r.u30() - 1, 0)):
        r.u8()
        r.u30()
    for _ in range(max(r.u30() - 1, 0)):
        for _ in range(r.u30()):
            r.u30()
    names = {}
    count = r.u30()
    for i in range(1, count):
        kind = r.u8()
        if kind in (0x07, 0x0D):
            r.u30()
            names[i] = strings[r.u30()]
        elif kind in (0x0F, 0x10):
            names[i] = strings[r.u30()]
        elif kind in (0x09, 0x0E):
            names[i] = strings[r.u30()]
            r.u30()
        elif kind in (0x1B, 0x1C):
            r.u30()
        elif kind == 0x1D:
            r.u30()
            for _ in range(r.u30()):
                r.u30()
    method_count = r.u30()
    for _ in range(method_count):
        params = r.u30()
        r.u30()
        for _ in range(params):
            r.u30()
        r.u30()
        flags = r.u8()
        if flags & 0x08:
            for _ in range(r.u30()):
                r.u30()
                r.u8()
        if flags & 0x80:
            for _ in range(params):
                r.u30()
    for _ in range(r.u30()):
        r.u30()
        for _ in range(r.u30()):
            r.u30()
            r.u30()
    methods = {}
    classes = []
    instance_count = r.u30()
    for _ in range(instance_count):
        name = names.get(r.u30(), "?")
        classes.append(name)
        r.u30()
        flags = r.u8()
        if flags & 0x08:
            r.u30()
        for _ in range(r.u30()):
            r.u30()
        methods[r.u30()] = "%s.<constructor>" % name
        read_traits(r, name, names, methods)
    for i in range(instance_count):
        methods[r.u30()] = "%s.<static init>" % classes[i]
        read_traits(r, classes[i], names, methods)
    for _ in range(r.u30()):
        r.u30()
        read_traits(r, "<script>", names, methods)
    bodies = []
    for _ in range(r.u30()):
        method = r.u30()
        r.u30()
        r.u30()
        r.u30()
        r.u30()
        length = r.u30()
        code = block[r.pos:r.pos + length]
        r.skip(length)
        for _ in range(r.u30()):
            for _ in range(5):
                r.u30()
        read_traits(r, "<body>", names, {})
        bodies.append((methods.get(method, "method %d" % method), code))
    return bodies


def opcodes(code):
    r = Reader(code)
    while r.pos < len(code):
        at = r.pos
        op = r.u8()
        yield at, op
        if op in U30:
            r.u30()
        elif op in U30_U30:
            r.u30()
            r.u30()
        elif op in BYTE:
            r.u8()
        elif op in S24:
            r.skip(3)
        elif op == 0x1B:
            r.skip(3)
            r.skip(3 * (r.u30() + 1))
        elif op == 0xEF:
            r.u8()
            r.u30()
            r.u8()
            r.u30()


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    bodies = [b for block in abc_blocks(sys.argv[1]) for b in read_abc(block)]
    if sys.argv[2] == "--list":
        for name, code in bodies:
            print("%s: %s" % (name, " ".join("%02X" % op for _, op in opcodes(code))))
        return 0
    checked = set(sys.argv[2].split(","))
    bad = 0
    for name, code in bodies:
        if name.split(".")[0] not in checked:
            continue
        unlisted = sorted(set(op for _, op in opcodes(code) if op not in IMPLEMENTED))
        if unlisted:
            bad += 1
            print("%s uses %s" % (name, " ".join("0x%02X" % op for op in unlisted)))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
