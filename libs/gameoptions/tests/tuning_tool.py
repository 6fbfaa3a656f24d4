#!/usr/bin/env python3
"""A live tuning tool speaking to the tuning host: packets of JSON ended by three line feeds,
one reply "code: message" per connection. Checks the replies, the saved debug document and that
the port listens on loopback only. Usage: tuning_tool.py <tuning_host binary>"""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

TERMINATOR = b"\n\n\n"
failures = []
passes = []


def check(condition, what):
    if condition:
        passes.append(what)
    else:
        failures.append(what)
        print("FAIL:", what)


def connect(port):
    sock = socket.create_connection(("127.0.0.1", port), timeout=10)
    return sock


def read_reply(sock):
    reply = b""
    sock.settimeout(10)
    while True:
        try:
            piece = sock.recv(4096)
        except (ConnectionResetError, socket.timeout):
            break
        if not piece:
            break
        reply += piece
    sock.close()
    return reply.decode("utf-8", "replace")


def exchange(port, pieces, pause=0.0):
    sock = connect(port)
    for piece in pieces:
        sock.sendall(piece)
        if pause:
            time.sleep(pause)
    return read_reply(sock)


def main():
    host_binary = sys.argv[1]
    folder = tempfile.mkdtemp(prefix="tuning_tool_") + "/"
    host = subprocess.Popen([host_binary, "50", folder], stdout=subprocess.PIPE, text=True)
    try:
        line = host.stdout.readline()
        while line and not line.startswith("port "):
            line = host.stdout.readline()
        port = int(line.split()[1])

        if shutil.which("ss") is None:
            print("ss is not installed: the loopback check is left out")
        else:
            listening = subprocess.run(["ss", "-ltnH", "sport = :%d" % port], capture_output=True, text=True).stdout
            local = [row.split()[3] for row in listening.splitlines() if row.strip()]
            check(local == ["127.0.0.1:%d" % port], "the port listens on loopback only: " + listening.strip())

        partial = json.dumps({"header": {"partial": True}, "values": {"Bloom_Hue": 90, "Bloom_Gain": 1.5}}).encode()
        check(exchange(port, [partial + TERMINATOR]) == "3: 1 effects were not found in the map.", "partial packet")
        check(exchange(port, [partial + TERMINATOR]) == "0: All effects were found in the map.", "partial again")

        document = {"header": {"partial": False}, "values": {"a": [1, 2, {"b": "c"}]}}
        text = json.dumps(document, indent=1).encode()
        check(exchange(port, [text + TERMINATOR]) == "4: Changes will take effect after game restart.", "complete")
        with open(folder + "GameOptions_debug.json", "rb") as saved:
            content = saved.read()
        check(content == text and json.loads(content) == document, "the saved document is the text as sent")

        reply = exchange(port, [b'{"a": }' + TERMINATOR])
        check(reply.startswith("2: ") and len(reply) <= 253, "malformed JSON: " + reply)
        reply = exchange(port, [b"[" * 1001 + b"]" * 1001 + TERMINATOR])
        check(reply.startswith("2: "), "1001 nested brackets: " + reply)

        packet = partial + TERMINATOR
        for split in range(1, len(packet)):
            reply = exchange(port, [packet[:split], packet[split:]], pause=0.003)
            check(reply == "0: All effects were found in the map.", "split at %d: %s" % (split, reply))

        started = time.monotonic()
        reply = exchange(port, [bytes([b]) for b in packet], pause=0.002)
        check(reply == "0: All effects were found in the map.", "trickle: " + reply)

        sock = connect(port)
        sock.close()
        # The next client is served, whatever became of the one that closed at once.
        check(exchange(port, [packet]) == "0: All effects were found in the map.", "after a client that closed")

        started = time.monotonic()
        reply = exchange(port, [b'{"silent": '])
        waited = time.monotonic() - started
        check(reply.startswith("1: ") and 4.5 <= waited <= 9.0, "silent client: %r after %.1f s" % (reply, waited))
    finally:
        host.terminate()
        host.wait(timeout=10)
        shutil.rmtree(folder, ignore_errors=True)
    print("%d passed, %d failed" % (len(passes), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
