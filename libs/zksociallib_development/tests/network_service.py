"""What the Sina Weibo and Renren loopback services share.

Each serves TLS on 127.0.0.1 (port 0) with the test PKI's server certificate (the PKI folder is the
first argument), records every request (method, path, query and form), prints its port as one JSON
line, then answers "log" on stdin with the requests received. It stops when stdin closes, after its
time limit or after its request budget. A form is URL-encoded, or a multipart body read by python's
email parser, whose file parts are recorded as the SHA-256 of their bytes with their content type.
"""
import email.parser
import email.policy
import hashlib
import http.server
import json
import os
import socketserver
import ssl
import sys
import threading
import urllib.parse

TIME_LIMIT_S = 300
MAX_REQUESTS = 300
_log = []
_lock = threading.Lock()


def multipart_fields(content_type, body):
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body)
    fields = {}
    for part in message.iter_parts():
        name = part.get_param("name", header="content-disposition")
        data = part.get_payload(decode=True) or b""
        if part.get_filename() is not None:
            fields[name] = hashlib.sha256(data).hexdigest()
            fields[name + "_type"] = part.get_content_type()
        else:
            fields[name] = data.decode()
    return fields


class JsonHandler(http.server.BaseHTTPRequestHandler):
    """A handler whose subclass answers route(path, params) with answer(status, body)."""
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body):
        data = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def record(self, form):
        parts = urllib.parse.urlsplit(self.path)
        query = {k: v[0] for k, v in urllib.parse.parse_qs(parts.query, keep_blank_values=True).items()}
        with _lock:
            _log.append({"method": self.command, "path": parts.path, "query": query, "form": form})
            if len(_log) > MAX_REQUESTS:
                os._exit(3)
        return parts.path, query

    def do_GET(self):
        path, query = self.record({})
        self.route(path, query)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        content_type = self.headers.get("Content-Type", "")
        if content_type.startswith("multipart/form-data"):
            form = multipart_fields(content_type, body)
        else:
            form = {k: v[0] for k, v in urllib.parse.parse_qs(body.decode(), keep_blank_values=True).items()}
        path, _ = self.record(form)
        self.route(path, form)


class _Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def serve(handler):
    pki = sys.argv[1]
    server = _Server(("127.0.0.1", 0), handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(pki, "server.pem"), os.path.join(pki, "server.key"))
    # The handshake runs in the connection's own thread: on the accept thread one stalled client
    # would hold up every other connection.
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(json.dumps({"port": server.server_address[1]}), flush=True)
    threading.Timer(TIME_LIMIT_S, lambda: os._exit(2)).start()
    for line in sys.stdin:
        if line.strip() == "log":
            with _lock:
                print(json.dumps(_log), flush=True)
    os._exit(0)
