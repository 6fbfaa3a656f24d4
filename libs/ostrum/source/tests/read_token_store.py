#!/usr/bin/env python3
"""Reads the kept token cache out of the keychain stand-in's record table, independently of the
client. Prints one JSON line: the document, whether the password's text appears in the table,
whether each entry's digest is SHA-256 of the salt and the password, and the table's mode.

usage: read_token_store.py KEYCHAIN_TABLE PASSWORD
"""
import hashlib
import json
import os
import sys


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
    return out.decode("utf-8")


def main():
    path, password = sys.argv[1], sys.argv[2]
    with open(path, encoding="latin-1") as f:
        text = f.read()
    rows = {}
    for line in text.split("\n"):
        parts = line.split("\t")
        if len(parts) == 3:
            parts = [unescape(p) for p in parts]
            rows[parts[-2]] = parts[-1]
    document = json.loads(rows["ostrum.tokens"])
    salt = document["salt"]
    digest = hashlib.sha256((salt + password).encode()).hexdigest()
    print(json.dumps({
        "document": document,
        "passwordInTable": password in text,
        "digestsMatch": all(e["password"].lower() == digest for e in document["entries"]),
        "mode": oct(os.stat(path).st_mode & 0o777)[2:],
    }))


if __name__ == "__main__":
    main()
