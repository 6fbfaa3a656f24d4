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
"""
import http.server
import json
import os
import socketserver
import ssl
import sys
import threading

TIME_LIMIT_S = 300
MAX_REQUESTS = 500
log = []
lock = threading.Lock()
released = threading.Event()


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
        elif self.path == "/hold":
            released.wait(TIME_LIMIT_S)
            self.answer(200, b"held body")
        else:
            self.answer(404, b"not here")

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


def tls(pki, name):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(pki, name + ".pem"), os.path.join(pki, name + ".key"))
    return context


def main():
    pki = sys.argv[1]
    ports = {"plain": serve(), "server": serve(tls(pki, "server")), "unrelated": serve(tls(pki, "unrelated"))}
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
