#!/usr/bin/env python3
"""The loopback service of the web request runner's tests.

Listens on 127.0.0.1 (port 0 each): plain HTTP, TLS with the test CA's server certificate
("server") and TLS with the unrelated CA's ("unrelated"). Prints one JSON line with the ports, then
answers commands on stdin: "release" lets every held /hold request answer, "log" prints the
requests as they arrived (method, path, body). Stops when stdin closes, after its time limit or
after its request budget.

  GET  /ok       200, "ok body"
  GET  /missing  404
  GET  /empty    204
  GET  /hold     200 "held body", once the test releases it
  POST /echo     200, the body it received
  GET  /pic/<name>  200, the picture of that name (written beside the PKI folder, in pics/)
  GET  /big      200, 256 KiB
  GET  /slow     200, 64 bytes announced, one sent every 100 ms
  GET  /to-file  302 to file:///etc/hostname
"""
import http.server
import json
import os
import socketserver
import ssl
import struct
import sys
import threading
import time
import zlib

TIME_LIMIT_S = 300
MAX_REQUESTS = 500
log = []
lock = threading.Lock()
released = threading.Event()
pictures = {}


def png(width, height, seed):
    """A valid PNG of made-up pixels, so that each name has its own bytes."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\0" + bytes((x * 7 + y * 13 + seed) & 0xFF for x in range(width * 3)) for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 0)) + chunk(b"IEND", b"")


def write_pictures(folder):
    os.makedirs(folder, exist_ok=True)
    for name, (width, height, seed) in {"small": (4, 4, 1), "wide": (64, 8, 2), "64k": (148, 148, 3)}.items():
        pictures[name] = png(width, height, seed)
        with open(os.path.join(folder, name + ".png"), "wb") as out:
            out.write(pictures[name])


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        with lock:
            log.append({"method": self.command, "path": self.path, "body": body.decode("latin-1")})
            if len(log) > MAX_REQUESTS:
                os._exit(3)
        return body

    def answer(self, code, body=b""):
        self.send_response(code)
        if code != 204:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if code != 204:
            self.wfile.write(body)

    def do_GET(self):
        self.record()
        if self.path == "/ok":
            self.answer(200, b"ok body")
        elif self.path == "/empty":
            self.answer(204)
        elif self.path.startswith("/pic/") and self.path[5:] in pictures:
            self.answer(200, pictures[self.path[5:]])
        elif self.path == "/big":
            self.answer(200, b"B" * (256 << 10))
        elif self.path == "/slow":
            self.trickle()
        elif self.path == "/to-file":
            self.send_response(302)
            self.send_header("Location", "file:///etc/hostname")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif self.path == "/hold":
            released.wait(TIME_LIMIT_S)
            self.answer(200, b"held body")
        else:
            self.answer(404, b"not here")

    def trickle(self):
        self.send_response(200)
        self.send_header("Content-Length", "64")
        self.end_headers()
        try:
            for _ in range(64):
                self.wfile.write(b"s")
                self.wfile.flush()
                time.sleep(0.1)
        except OSError:
            pass  # the client gave up, as it should

    def do_POST(self):
        body = self.record()
        if self.path == "/echo":
            self.answer(200, body)
        else:
            self.answer(404, b"not here")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that went first (a cancelled or refused transfer) is no fault here


def serve(context=None):
    server = Server(("127.0.0.1", 0), Handler)
    if context is not None:
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def closed_port():
    """A loopback port nobody listens on: bound once for a free number, then closed."""
    import socket
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


def tls(pki, name):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(pki, name + ".pem"), os.path.join(pki, name + ".key"))
    return context


def main():
    pki = sys.argv[1]
    write_pictures(os.path.join(os.path.dirname(os.path.abspath(pki)), "pics"))
    ports = {"plain": serve(), "server": serve(tls(pki, "server")), "unrelated": serve(tls(pki, "unrelated")),
             "closed": closed_port()}
    print(json.dumps(ports), flush=True)
    threading.Timer(TIME_LIMIT_S, lambda: os._exit(2)).start()
    for line in sys.stdin:
        command = line.strip()
        if command == "release":
            released.set()
            print("released", flush=True)
        elif command == "log":
            with lock:
                print(json.dumps(log), flush=True)
    os._exit(0)


if __name__ == "__main__":
    main()
