#!/usr/bin/env python3
"""A loopback Graph service for the Facebook client's tests.

Listens with TLS (the test PKI's server certificate) on 127.0.0.1, port 0. Prints one JSON line
{"port": N}, then answers commands on stdin: "log" prints the requests as they arrived (method,
path, query as a dictionary of lists, form fields or multipart parts). Stops when stdin closes,
after its time limit or after its request budget.

  GET    /me                    {"id": "100", "name": "Ann"}; with fields=locale {"locale": ...}
  GET    /me/friends            two friends, one id above 2^53
  GET    /me/permissions        publish_actions granted
  GET    /fql?q=...             one row per query
  GET    /?ids=...&fields=...   the users asked for, each with a picture on this service
  GET    /pic/<name>            a few picture bytes
  GET    /<digits>/scores       one score row
  POST   /me/scores             true
  DELETE /me/scores             true
  POST   /me/feed               {"id": "100_1"}
  POST   /me/photos             {"id": "p1", "post_id": "100_2"} (multipart parts recorded)
  POST   /me/videos             {"id": "v1"} (multipart parts recorded, also as hex bytes)
  POST   /<app>/activities      true
  GET    /error                 a Graph error object with error_user_msg
  GET    /dialog/oauth          302 to redirect_uri with the token in the fragment and the state
                                (or the one set with "set state <text>")
  GET    /dialog/feed           302 to redirect_uri?post_id=100_9
  GET    /dialog/apprequests    302 to redirect_uri?request=5&to[0]=...&to[1]=... (the "to" ids)
"""
import email.parser
import email.policy
import http.server
import json
import os
import socketserver
import ssl
import sys
import threading
import urllib.parse

TIME_LIMIT_S = 300
MAX_REQUESTS = 2000
log = []
lock = threading.Lock()
port = 0
settings = {}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        url = urllib.parse.urlsplit(self.path)
        entry = {"method": self.command, "path": url.path, "query": urllib.parse.parse_qs(url.query)}
        kind = self.headers.get("Content-Type", "")
        if kind.startswith("multipart/form-data"):
            message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
                b"Content-Type: " + kind.encode() + b"\r\n\r\n" + body)
            entry["parts"] = {part.get_param("name", header="content-disposition"):
                              part.get_payload(decode=True).decode("latin-1") for part in message.iter_parts()}
            entry["parts_hex"] = {part.get_param("name", header="content-disposition"):
                                  part.get_payload(decode=True).hex() for part in message.iter_parts()}
            entry["part_types"] = {part.get_param("name", header="content-disposition"):
                                   part.get_content_type() for part in message.iter_parts()}
        elif body:
            entry["form"] = urllib.parse.parse_qs(body.decode("latin-1"))
        with lock:
            log.append(entry)
            if len(log) > MAX_REQUESTS:
                os._exit(3)
        return entry

    def answer(self, code, value):
        body = value if isinstance(value, bytes) else json.dumps(value).encode()
        self.send_response(code)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def route(self):
        entry = self.record()
        path, query = entry["path"], entry["query"]
        method = self.command
        picture = "https://127.0.0.1:%d/pic/" % port
        if method == "GET" and path == "/me":
            fields = query.get("fields", [""])[0]
            if fields == "locale":
                return self.answer(200, {"locale": "fi_FI", "id": "100"})
            if fields == "picture":
                return self.answer(200, {"picture": {"data": {"url": picture + "me"}}})
            return self.answer(200, {"id": "100", "name": "Ann"})
        if method == "GET" and path == "/me/friends":
            return self.answer(200, {"data": [{"id": "9007199254740993", "name": "Big"}, {"id": "7", "name": "B"}]})
        if method == "GET" and path == "/me/permissions":
            return self.answer(200, {"data": [{"publish_actions": 1, "publish_stream": 1, "installed": 1}]})
        if method == "GET" and path == "/fql":
            return self.answer(200, [{"uid": 18446744073709551615, "name": "Max"}])
        if method == "GET" and path == "/" and "ids" in query:
            ids = query["ids"][0].split(",")
            return self.answer(200, {i: {"id": i, "name": "User " + i, "gender": "female",
                                         "picture": {"data": {"url": picture + i}}} for i in ids})
        if method == "GET" and path.startswith("/pic/"):
            return self.answer(200, b"PIC:" + path[5:].encode())
        if method == "GET" and path.endswith("/scores"):
            return self.answer(200, {"data": [{"score": 12, "user": {"id": "100", "name": "Ann"},
                                               "application": {"id": "4242", "name": "Game"}}]})
        if method in ("POST", "DELETE") and path in ("/me/scores", "/me/achievements") or path.endswith("/activities"):
            return self.answer(200, b"true")
        if method == "POST" and path == "/me/feed":
            return self.answer(200, {"id": "100_1"})
        if method == "POST" and path == "/me/photos":
            return self.answer(200, {"id": "p1", "post_id": "100_2"})
        if method == "POST" and path == "/me/videos":
            return self.answer(200, {"id": "v1"})
        if method == "GET" and path.startswith("/dialog/"):
            target = query.get("redirect_uri", [""])[0]
            if path == "/dialog/oauth":
                state = settings.get("state", query.get("state", [""])[0])
                target += "#access_token=WEBT0K3N&expires_in=3600&state=" + urllib.parse.quote(state)
            elif path == "/dialog/feed":
                target += "?post_id=100_9"
            elif path == "/dialog/apprequests":
                ids = query.get("to", [""])[0].split(",")
                target += "?request=5&" + "&".join("to%%5B%d%%5D=%s" % (i, v) for i, v in enumerate(ids))
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if path == "/error":
            return self.answer(400, {"error": {"message": "Invalid OAuth access token.", "type": "OAuthException",
                                               "code": 190, "error_user_msg": "Sign in again"}})
        return self.answer(404, {"error": {"message": "Unknown path " + path, "code": 803}})

    do_GET = route
    do_POST = route
    do_DELETE = route


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    global port
    pki = sys.argv[1]
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(pki, "server.pem"), os.path.join(pki, "server.key"))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    port = server.server_address[1]
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(json.dumps({"port": port}), flush=True)
    threading.Timer(TIME_LIMIT_S, lambda: os._exit(2)).start()
    for line in sys.stdin:
        words = line.split()
        if len(words) == 3 and words[0] == "set":
            if words[2] == "-":
                settings.pop(words[1], None)
            else:
                settings[words[1]] = words[2]
            print("set", flush=True)
        elif line.strip() == "log":
            with lock:
                print(json.dumps(log), flush=True)
    os._exit(0)


if __name__ == "__main__":
    main()
