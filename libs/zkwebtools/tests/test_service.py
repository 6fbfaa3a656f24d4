#!/usr/bin/env python3
"""The loopback test service of the library's tests.

Listens on 127.0.0.1 (port 0 each): two plain listeners ("plain", "second"), one TLS listener per
certificate of the test PKI (server, unrelated, otherhost, expired), and a plain listener on
127.0.0.2 ("loopback2") where the host allows it. Prints one JSON line with the ports, then
answers commands on stdin: "last" prints the record of the last request as it arrived (method,
path, query, headers, body), "count" the number of requests. Stops when stdin closes or after its
time limit.

Paths:
  /echo                  200, the request record as JSON
  /status/<code>         that status, a JSON body {"status": code}
  /redirect/<n>          n redirects, then /echo (?to=<url> sends the last hop there instead;
                         code=<c> answers that status instead of 302)
  /gzip                  a gzip-encoded text body
  /headers               fixed header lines for the header-field table
  /bytes/<n>             n bytes of body (Content-Length)
  /chunks?p=<a,b,...>    a chunked body with pieces of those sizes
  /stream?hex=<h>&at=<o1,o2>&type=<t>  the bytes of hex, sent in pieces split at the offsets, as
                         a chunked body of that content type (default text/event-stream) under
                         the header name given by name= (default Content-Type)
  /cookie                200 with a Set-Cookie header
  /hold?s=<seconds>      sends nothing for that long (or until the client goes), then 200
  /type?t=<type>&code=<c>&body=<text>  that content type, status and body
  /badlength?v=<text>    200 with the header Content-Length: <text>, 3 body bytes, then a close
                         (&v2=<text>: a second Content-Length header after it)
  /bothlengths?first=<f>   200 with Content-Length: 3 and Transfer-Encoding: chunked (f=chunked: that
                         one first), the body "abc" as one chunk
  /trickle?part=<p>&n=<n>&every=<s>  n header lines (part=header) or n body bytes (part=body), one
                         every s seconds; stops when the client goes
"""
import gzip
import http.server
import json
import os
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse

TIME_LIMIT_S = 900
last_record = {}
request_count = 0
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self):
        global last_record, request_count
        parsed = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        rec = {
            "method": self.command,
            "path": parsed.path,
            "query": parsed.query,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": body.decode("latin-1"),
        }
        with lock:
            last_record = rec
            request_count += 1
        return parsed, rec

    def send(self, code, body=b"", content_type="application/json", extra=()):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for k, v in extra:
            self.send_header(k, v)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def send_chunked(self, pieces, content_type, type_name="Content-Type"):
        self.send_response(200)
        self.send_header(type_name, content_type)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        for piece in pieces:
            if piece:
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.flush()
                time.sleep(0.02)
        self.wfile.write(b"0\r\n\r\n")

    def trickle(self, part, n, every):
        try:
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            if part == "header":
                for i in range(n):
                    self.send_header("X-Trickle-%d" % i, "x")
                    self.flush_headers()
                    time.sleep(every)
                self.send_header("Content-Length", "0")
                self.end_headers()
            else:
                self.send_header("Content-Length", str(n))
                self.end_headers()
                for _ in range(n):
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(every)
        except OSError:
            self.close_connection = True

    def handle_any(self):
        parsed, rec = self.record()
        q = urllib.parse.parse_qs(parsed.query)
        parts = parsed.path.strip("/").split("/")
        head = parts[0]
        if head == "echo":
            self.send(200, json.dumps(rec).encode())
        elif head == "status":
            code = int(parts[1])
            body = b"" if code in (204, 304) else json.dumps({"status": code}).encode()
            if code in (204, 304):
                self.send_response(code)
                self.end_headers()
            else:
                self.send(code, body)
        elif head == "redirect":
            n = int(parts[1])
            if n > 0:
                target = "/redirect/%d" % (n - 1)
                if parsed.query:
                    target += "?" + parsed.query
            else:
                target = q["to"][0] if "to" in q else "/echo"
            if n == 0 and "to" not in q:
                self.send(200, json.dumps(rec).encode())
                return
            self.send(int(q.get("code", ["302"])[0]), b"", "text/plain", [("Location", target)])
        elif head == "gzip":
            self.send(200, gzip.compress(b"decoded text " * 100), "text/plain", [("Content-Encoding", "gzip")])
        elif head == "headers":
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("X-Mixed-Case", "mixed")
            self.send_header("X-Trailing", "")
            self.send_header("X-Spaces", "    spaced")
            self.send_header("X-Twice", "first")
            self.send_header("X-TWICE", "second")
            self.send_header("Content-Length", "2")
            self.end_headers()
            self.wfile.write(b"ok")
        elif head == "bytes":
            self.send(200, b"x" * int(parts[1]), "application/octet-stream")
        elif head == "chunks":
            sizes = [int(s) for s in q["p"][0].split(",")]
            self.send_chunked([bytes([65 + i % 26]) * s for i, s in enumerate(sizes)], "application/octet-stream")
        elif head == "stream":
            data = bytes.fromhex(q.get("hex", [""])[0])
            offsets = [int(s) for s in q.get("at", [""])[0].split(",") if s]
            cuts = [0] + offsets + [len(data)]
            pieces = [data[cuts[i]:cuts[i + 1]] for i in range(len(cuts) - 1)]
            self.send_chunked(pieces, q.get("type", ["text/event-stream"])[0], q.get("name", ["Content-Type"])[0])
        elif head == "hold":
            end = time.time() + float(q.get("s", ["30"])[0])
            while time.time() < end:
                time.sleep(0.05)
            self.send(200, b"{}")
        elif head == "cookie":
            self.send(200, b"{}", "application/json", [("Set-Cookie", "session=secret-cookie")])
        elif head == "badlength":
            second = b"".join(b"Content-Length: %s\r\n" % v.encode() for v in q.get("v2", []))
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: %s\r\n%s\r\nabc"
                             % (q.get("v", ["99999999999999999999"])[0].encode(), second))
            self.wfile.flush()
            self.close_connection = True
        elif head == "bothlengths":
            length = b"Content-Length: 3\r\n"
            chunked = b"Transfer-Encoding: chunked\r\n"
            pair = chunked + length if q.get("first", ["length"])[0] == "chunked" else length + chunked
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n%s\r\n3\r\nabc\r\n0\r\n\r\n" % pair)
            self.wfile.flush()
            self.close_connection = True
        elif head == "trickle":
            self.trickle(q.get("part", ["body"])[0], int(q.get("n", ["100"])[0]), float(q.get("every", ["0.1"])[0]))
        elif head == "type":
            self.send(int(q.get("code", ["200"])[0]), q.get("body", [""])[0].encode(), q["t"][0])
        else:
            self.send(404, b"{}")

    do_GET = do_POST = do_DELETE = do_PUT = handle_any

    def do_HEAD(self):
        self.handle_any()


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def listen(pki, cert, host="127.0.0.1"):
    server = Server((host, 0), Handler)
    if cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(pki, cert + ".pem"), os.path.join(pki, cert + ".key"))
        # The handshake runs in the connection's own thread: on the accept thread one stalled
        # client would hold up every other connection.
        server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def main():
    pki = sys.argv[1]
    ports = {"plain": listen(pki, None), "second": listen(pki, None)}
    try:
        ports["loopback2"] = listen(pki, None, "127.0.0.2")
    except OSError:
        pass
    for cert in ("server", "unrelated", "otherhost", "expired"):
        ports[cert] = listen(pki, cert)
    print(json.dumps(ports), flush=True)
    threading.Timer(TIME_LIMIT_S, lambda: os._exit(0)).start()
    for line in sys.stdin:
        command = line.strip()
        with lock:
            if command == "last":
                print(json.dumps(last_record), flush=True)
            elif command == "count":
                print(request_count, flush=True)
    os._exit(0)


if __name__ == "__main__":
    main()
