#!/usr/bin/env python3
"""A loopback Renren REST service for the Renren client's tests.

TLS on 127.0.0.1 (port 0) with the test PKI's server certificate. POST /restserver.do takes a
form, checks "sig" (MD5 of the fields but "sig", sorted by name, "name=value" joined, then the
secret key given as the second argument) and answers the method named by "method". Prints its port
as one JSON line, then answers "log" on stdin with the forms received. Stops when stdin closes,
after its time limit or after its request budget.
"""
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
SECRET = ""

ANSWERS = {
    "users.getInfo": [{"uid": 123456789012345678, "name": "Wang", "tinyurl": "", "headurl": ""}],
    "friends.getFriends": {"friend_list": [{"user_id": 9007199254740993, "user_name": "Li", "head_url": ""},
                                           {"user_id": "007", "user_name": "Bo"}]},
    "app.getFriendsInApp": {"friends_in_apps_list": [{"user_id": 7}, {"id": 8}]},
    "profile.getInfo": {"user_id": "0042", "user_name": "Zhao", "head_url": ""},
    "like.addUser": {"result": 1},
    "share.publishLink": {"result": 1},
}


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

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode()
        form = {k: v[0] for k, v in urllib.parse.parse_qs(body, keep_blank_values=True).items()}
        with lock:
            log.append({"path": self.path, "form": form})
            if len(log) > MAX_REQUESTS:
                os._exit(3)
        if self.path != "/restserver.do":
            return self.answer(404, {})
        signed = "".join(k + "=" + form[k] for k in sorted(form) if k != "sig") + SECRET
        if hashlib.md5(signed.encode()).hexdigest() != form.get("sig"):
            return self.answer(200, {"error_code": 104, "error_msg": "Incorrect signature"})
        method = form.get("method", "")
        if method == "fail.http":
            return self.answer(500, {})
        if method == "fail.service":
            return self.answer(200, {"error_code": 2000, "error_msg": "user not found"})
        if method not in ANSWERS:
            return self.answer(200, {"error_code": 3, "error_msg": "Unknown method"})
        self.answer(200, ANSWERS[method])


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    global SECRET
    pki, SECRET = sys.argv[1], sys.argv[2]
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
