#!/usr/bin/env python3
"""The loopback service of the download tests.

Listens on 127.0.0.1 (port 0 each): plain HTTP, TLS with the test CA's server certificate and TLS
with the unrelated CA's. Prints one JSON line with the ports, then answers commands on stdin, one
line each: "log" prints the request log as JSON ([method, path, event] with event "start",
"answered" or "gone"), "release N" lets /hold/N answer, "etag N TAG" sets the tag of /etag/N,
"picture NAME FILE" serves the file's bytes (read now) at /pic/NAME, and "hold-pictures 1|0"
holds every /pic/ answer until "release pictures".
Stops when stdin closes or after its time limit.

Paths:
  GET /img/N.png   200, the bytes b"IMG" + N, 64 times
  GET /pic/NAME    200 with the bytes given by "picture NAME FILE", 404 for any other name
  GET /missing     404
  GET /hold/N      answers 200 "held N" once released; "gone" when the client leaves first
  GET /to-file     302 to file://<sentinel>
  GET /to-img      302 to /img/1.png
  GET /big         a body of argv[3] bytes
  GET /etag/N      200 with the ETag header set for N, body "etag N"
  POST /echo       200, {"method", "path", "query", "body", "headers"} as received
  HEAD /img/1.png  200 without a body
  DELETE /item/N   204
  POST /graph/...  the Graph API: 500 when the form body holds "fail", else 200 {"id": "1"}; the
                   paths and bodies are kept for "graph", which prints them as [[path, body], ...]
"""
import http.server
import json
import os
import select
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse

TIME_LIMIT_S = 600
lock = threading.Lock()
log = []
released = set()
etags = {}
graph = []
pictures = {}
hold_pictures = [False]


def note(method, path, event):
    with lock:
        log.append([method, path, event])


def image_bytes(n):
    return (b"IMG" + n.encode()) * 64


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, code, body=b"", extra=()):
        self.send_response(code)
        self.send_header("Content-Length", str(len(body)))
        for k, v in extra:
            self.send_header(k, v)
        self.end_headers()
        if self.command != "HEAD" and body:
            self.wfile.write(body)

    def client_gone(self):
        readable, _, _ = select.select([self.connection], [], [], 0)
        if not readable:
            return False
        try:
            return self.connection.recv(1, 0x2) == b""  # MSG_PEEK
        except (OSError, ssl.SSLError):
            return True

    def handle_any(self):
        parsed = urllib.parse.urlsplit(self.path)
        path = parsed.path
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        note(self.command, path, "start")
        parts = path.strip("/").split("/")
        if parts[0] == "img" and len(parts) == 2 and parts[1].endswith(".png"):
            self.send(200, image_bytes(parts[1][:-4]), [("Content-Type", "image/png")])
        elif parts[0] == "pic" and len(parts) == 2:
            end = time.time() + 60
            while hold_pictures[0] and time.time() < end:
                with lock:
                    if "pictures" in released:
                        break
                if self.client_gone():
                    note(self.command, path, "gone")
                    self.close_connection = True
                    return
                time.sleep(0.01)
            with lock:
                picture = pictures.get(parts[1])
            if picture is None:
                self.send(404, b"missing")
            else:
                self.send(200, picture, [("Content-Type", "image/png")])
        elif path == "/hold/" + parts[-1] and parts[0] == "hold":
            end = time.time() + 60
            while time.time() < end:
                with lock:
                    if parts[1] in released:
                        break
                if self.client_gone():
                    note(self.command, path, "gone")
                    self.close_connection = True
                    return
                time.sleep(0.01)
            self.send(200, ("held " + parts[1]).encode())
        elif path == "/to-file":
            self.send(302, b"", [("Location", "file://" + sentinel)])
        elif path == "/to-img":
            self.send(302, b"", [("Location", "/img/1.png")])
        elif path == "/big":
            self.send(200, b"b" * big_bytes)
        elif parts[0] == "etag":
            with lock:
                tag = etags.get(parts[1], "")
            self.send(200, ("etag " + parts[1]).encode(), [("ETag", tag)])
        elif path == "/echo":
            record = {"method": self.command, "path": path, "query": parsed.query, "body": body.decode("latin-1"),
                      "headers": {k.lower(): v for k, v in self.headers.items()}}
            self.send(200, json.dumps(record).encode(), [("Content-Type", "application/json")])
        elif parts[0] == "graph" and self.command == "POST":
            text = body.decode("latin-1")
            with lock:
                graph.append([path, text])
            self.send(500 if "fail" in text else 200, b'{"id": "1"}' if "fail" not in text else b"{}")
        elif parts[0] == "item" and self.command == "DELETE":
            self.send_response(204)
            self.end_headers()
        else:
            self.send(404, b"missing")
        note(self.command, path, "answered")

    do_GET = do_POST = do_DELETE = do_HEAD = handle_any


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def listen(pki, cert):
    server = Server(("127.0.0.1", 0), Handler)
    if cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(pki, cert + ".pem"), os.path.join(pki, cert + ".key"))
        # The handshake runs in the connection's own thread: on the accept thread one stalled
        # client would hold up every other connection.
        server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def main():
    global sentinel, big_bytes
    pki = sys.argv[1]
    sentinel = sys.argv[2]
    big_bytes = int(sys.argv[3])
    ports = {"plain": listen(pki, None), "server": listen(pki, "server"), "unrelated": listen(pki, "unrelated")}
    print(json.dumps(ports), flush=True)
    threading.Timer(TIME_LIMIT_S, lambda: os._exit(0)).start()
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        with lock:
            if words[0] == "log":
                print(json.dumps(log), flush=True)
            elif words[0] == "graph":
                print(json.dumps(graph), flush=True)
            elif words[0] == "release":
                released.add(words[1])
                print("ok", flush=True)
            elif words[0] == "picture":
                with open(words[2], "rb") as f:
                    pictures[words[1]] = f.read()
                print("ok", flush=True)
            elif words[0] == "hold-pictures":
                hold_pictures[0] = words[1] == "1"
                released.discard("pictures")
                print("ok", flush=True)
            elif words[0] == "etag":
                etags[words[1]] = words[2]
                print("ok", flush=True)
    os._exit(0)


if __name__ == "__main__":
    main()
