#!/usr/bin/env python3
"""A tracking server for the tests: reads each POST, checks its request line and headers, logs the
package (its uuid, its events' uuids, whether an access token came with it) as one JSON line, and
answers by its script, one entry per request (the last entry repeats).

Script entries: {"status": "HTTP/1.1 200 OK", "body": "200", "mode": "same"|"later"|"none"|"trickle"|"big"}.
Plain, or TLS with --cert/--key. Listens on 127.0.0.1 at a port it picks and writes to --port-file.
Ends itself after 300 s (the test kills it sooner)."""
import argparse
import json
import socket
import ssl
import threading
import time

parser = argparse.ArgumentParser()
parser.add_argument("--port-file", required=True)
parser.add_argument("--log", required=True)
parser.add_argument("--script", required=True)
parser.add_argument("--cert")
parser.add_argument("--key")
parser.add_argument("--lifetime", type=float, default=300)
args = parser.parse_args()

with open(args.script) as f:
    script = json.load(f)
lock = threading.Lock()
count = [0]


def log(entry):
    with lock:
        with open(args.log, "a") as f:
            f.write(json.dumps(entry) + "\n")


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        piece = conn.recv(65536)
        if not piece:
            return None, None
        data += piece
    head, _, rest = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    length = int(headers.get("content-length", "0"))
    while len(rest) < length:
        piece = conn.recv(65536)
        if not piece:
            break
        rest += piece
    return lines, (headers, rest)


def check(lines, headers, body, port, secure):
    problems = []
    if lines[0] != "POST / HTTP/1.1":
        problems.append("request line " + lines[0])
    default = 443 if secure else 80
    host = "127.0.0.1" if port == default else "127.0.0.1:%d" % port
    expected = {
        "host": host,
        "user-agent": "ZKOTv3/732",
        "x-ets-nki": "86042",
        "content-type": "application/json",
        "content-length": str(len(body)),
        "connection": "close",
        "x-ets-platform": "ios",
    }
    for name, value in expected.items():
        if headers.get(name) != value:
            problems.append("%s: %r" % (name, headers.get(name)))
    return problems


def serve(conn, port, secure):
    with lock:
        index = count[0]
        count[0] += 1
    entry = script[min(index, len(script) - 1)]
    try:
        lines, rest = read_request(conn)
        if lines is None:
            return
        headers, body = rest
        record = {"problems": check(lines, headers, body, port, secure)}
        try:
            package = json.loads(body)
            record["uuid"] = package.get("uuid")
            record["events"] = [e.get("uuid") for e in package.get("events", [])]
            record["event_data"] = [[e.get("type"), e.get("data")] for e in package.get("events", [])
                                    if isinstance(e, dict)]
            record["token"] = bool(package.get("fed_access_token"))
            record["keys"] = list(package.keys())
        except ValueError:
            record["problems"].append("body is not JSON")
        log(record)
        mode = entry.get("mode", "same")
        status = entry.get("status", "HTTP/1.1 200 OK")
        reply_body = entry.get("body", "200").encode()
        head = (status + "\r\nContent-Type: text/plain\r\n\r\n").encode()
        if mode == "same":
            conn.sendall(head + reply_body)
        elif mode == "status-only":
            conn.sendall((status + "\r\n").encode())
        elif mode == "later":
            conn.sendall(head)
            time.sleep(0.3)
            conn.sendall(reply_body)
        elif mode == "none":
            conn.settimeout(args.lifetime)
            try:
                while conn.recv(1024):
                    pass
            except OSError:
                pass
        elif mode == "trickle":
            conn.sendall(head)
            time.sleep(0.3)
            for _ in range(int(args.lifetime)):
                conn.sendall(b"2")
                time.sleep(1)
        elif mode == "big":
            conn.sendall(head)
            time.sleep(0.3)
            conn.sendall(b"2" * (1 << 20))
    except OSError:
        pass
    finally:
        try:
            if secure:
                conn.unwrap()
        except (OSError, ValueError):
            pass
        conn.close()


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    port = listener.getsockname()[1]
    context = None
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
    with open(args.port_file + ".tmp", "w") as f:
        f.write(str(port))
    import os
    os.rename(args.port_file + ".tmp", args.port_file)
    deadline = time.time() + args.lifetime
    listener.settimeout(0.5)
    while time.time() < deadline:
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            continue
        conn.settimeout(args.lifetime)
        if context:
            try:
                conn = context.wrap_socket(conn, server_side=True)
            except (ssl.SSLError, OSError):
                conn.close()
                continue
        threading.Thread(target=serve, args=(conn, port, bool(context)), daemon=True).start()


main()
