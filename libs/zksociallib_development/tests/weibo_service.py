#!/usr/bin/env python3
"""A loopback Sina Weibo service for the Sina Weibo client's tests.

TLS on 127.0.0.1 (port 0) with the test PKI's server certificate; the access token it grants is the
second argument. POST /oauth2/access_token trades the code "good" (or "expired", with a lifetime
already past) for the token; calls under /2/ need the token. POST statuses/upload.json is a
multipart body read by python's email parser: its fields are recorded, the file part "pic" as the
SHA-256 of its bytes with its content type. users/show.json answers the uid "401"
with 401 and "400" with 400, each with the service's error object. Prints its port as one JSON
line, then answers "log" on stdin with the requests received. Stops when stdin closes, after its
time limit or after its request budget.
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
log = []
lock = threading.Lock()
TOKEN = ""


def user(uid):
    return {"idstr": uid, "name": "User" + uid, "gender": "m", "profile_image_url": "", "avatar_large": ""}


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


class Handler(http.server.BaseHTTPRequestHandler):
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

    def record(self, form):
        parts = urllib.parse.urlsplit(self.path)
        query = {k: v[0] for k, v in urllib.parse.parse_qs(parts.query, keep_blank_values=True).items()}
        with lock:
            log.append({"method": self.command, "path": parts.path, "query": query, "form": form})
            if len(log) > MAX_REQUESTS:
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
        if path == "/oauth2/access_token":
            if form.get("code") == "good":
                return self.answer(200, {"access_token": TOKEN, "expires_in": 3600, "uid": "1001"})
            if form.get("code") == "expired":
                return self.answer(200, {"access_token": TOKEN, "expires_in": -60, "uid": "1001"})
            return self.answer(400, {"error": "invalid_grant", "error_code": 21325, "error_msg": "bad code"})
        self.route(path, form)

    def route(self, path, params):
        if not path.startswith("/2/"):
            return self.answer(404, {"error": "not_found", "error_code": 10001})
        if params.get("access_token") != TOKEN:
            return self.answer(401, {"error": "invalid_access_token", "error_code": 21332})
        name = path[3:]
        if name == "users/show.json":
            uid = params.get("uid", "")
            if uid == "401":
                return self.answer(401, {"error": "expired_token", "error_code": 21327})
            if uid == "400":
                return self.answer(400, {"error": "invalid_request", "error_code": 10008, "error_msg": "param error"})
            return self.answer(200, user(uid))
        if name == "friendships/friends/ids.json":
            return self.answer(200, {"ids": [9007199254740993, "x", 5], "next_cursor": 0})
        if name == "friendships/friends.json":
            return self.answer(200, {"users": [user("5"), {"idstr": "6", "name": "NoPicture"}]})
        if name == "friendships/friends/bilateral/ids.json":
            return self.answer(200, [7, 8])
        if name == "friendships/friends/bilateral.json":
            return self.answer(200, {"users": [user("7")]})
        if name == "statuses/upload_url_text.json" and self.command == "POST":
            return self.answer(200, {"id": 1})
        if name == "statuses/upload.json" and self.command == "POST":
            if "pic" not in params or "status" not in params:
                return self.answer(400, {"error": "invalid_request", "error_code": 10008, "error_msg": "no pic"})
            return self.answer(200, {"id": 2})
        self.answer(404, {"error": "not_found", "error_code": 10001})


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    global TOKEN
    pki, TOKEN = sys.argv[1], sys.argv[2]
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(pki, "server.pem"), os.path.join(pki, "server.key"))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(json.dumps({"port": server.server_address[1]}), flush=True)
    threading.Timer(TIME_LIMIT_S, lambda: os._exit(2)).start()
    for line in sys.stdin:
        if line.strip() == "log":
            with lock:
                print(json.dumps(log), flush=True)
    os._exit(0)


if __name__ == "__main__":
    main()
