#!/usr/bin/env python3
"""The loopback Twitter and VK service of the network tests, over TLS with the test PKI.

Prints one JSON line {"port": n}, then answers commands on stdin: "log" prints every request as
it arrived (method, path, query decoded by urllib.parse, headers, body, and for Twitter whether
the OAuth 1.0 HMAC-SHA1 signature checked out; for the upload, the multipart parts as python's
email parser read them); "mode <m>" sets how account/verify_credentials answers (ok, 401, drop, hold: once released
with "release").
Stops when stdin closes, after its time limit or after its request budget.

Twitter (consumer "ck"/"cs"; request token "rt"/"rs", verifier "v1"; access token "at"/"as"):
  POST /oauth/request_token, /oauth/access_token; under /1: users/show.xml, users/lookup.xml,
  account/verify_credentials.xml, friends/ids.json, followers/ids.json, POST statuses/update.xml,
  POST direct_messages/new.xml. A request whose signature does not check out gets 401.
  GET /oauth/authorize?oauth_token=rt (no signature: the browser's page) answers 302 to the
  request token's oauth_callback with oauth_token and oauth_verifier "v1".
VK: GET /oauth/authorize answers 302 to its redirect_uri with the token "vkT0K3N", user 77 and its
  state in the fragment; /method/photos.getWallUploadServer (names this service's /upload), POST /upload (multipart),
  /method/photos.saveWallPhoto, /method/wall.post, /method/getProfiles.
"""
import base64
import email.parser
import hashlib
import hmac
import http.server
import json
import os
import socketserver
import ssl
import sys
import threading
import urllib.parse

TIME_LIMIT_S = 300
MAX_REQUESTS = 400
CONSUMER_SECRET = "cs"
TOKEN_SECRETS = {"": "", "rt": "rs", "at": "as"}
log = []
lock = threading.Lock()
state = {"mode": "ok", "port": 0}
released = threading.Event()


def enc(text):
    return urllib.parse.quote(text, safe="-._~")


def check_signature(method, url, auth, query, form):
    """Recomputes the request's signature from its parts, as RFC 5849 says."""
    if not auth.startswith("OAuth "):
        return False, ""
    params = {}
    for part in auth[6:].split(","):
        name, _, value = part.strip().partition("=")
        params[urllib.parse.unquote(name)] = urllib.parse.unquote(value.strip('"'))
    signature = params.pop("oauth_signature", "")
    pairs = [(k, v) for k, v in params.items()]
    pairs += [(k, v) for k, vs in query.items() for v in vs]
    pairs += [(k, v) for k, vs in form.items() for v in vs]
    normal = "&".join("%s=%s" % p for p in sorted((enc(k), enc(v)) for k, v in pairs))
    base = "&".join([method, enc(url), enc(normal)])
    key = enc(CONSUMER_SECRET) + "&" + enc(TOKEN_SECRETS.get(params.get("oauth_token", ""), "?"))
    expected = base64.b64encode(hmac.new(key.encode(), base.encode(), hashlib.sha1).digest()).decode()
    return hmac.compare_digest(expected, signature), params.get("oauth_token", "")


def entry_callback(auth):
    """The oauth_callback of an OAuth Authorization header."""
    for part in auth[6:].split(","):
        name, _, value = part.strip().partition("=")
        if name == "oauth_callback":
            return urllib.parse.unquote(value.strip('"'))
    return ""


USER_XML = "<user><id>%s</id><name>%s</name><screen_name>p%s</screen_name>" \
           "<profile_image_url>https://127.0.0.1/pic%s_normal.png</profile_image_url></user>"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, code, body=b"", headers=()):
        if isinstance(body, str):
            body = body.encode()
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self, method):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        path, _, query_text = self.path.partition("?")
        query = urllib.parse.parse_qs(query_text, keep_blank_values=True)
        entry = {"method": method, "path": path, "query": query, "headers": dict(self.headers.items()),
                 "body": body.decode("latin-1")}
        with lock:
            log.append(entry)
            if len(log) > MAX_REQUESTS:
                os._exit(3)
        if method == "GET" and path == "/oauth/authorize" and "oauth_token" in query:
            # Twitter's page, as a browser meets it: back to the request token's callback.
            target = state.get("callback", "") + "?oauth_token=%s&oauth_verifier=v1" % enc(query["oauth_token"][0])
            return self.answer(302, "", [("Location", target)])
        if method == "GET" and path == "/oauth/authorize":
            # VK's implicit flow: the answer in the redirect's fragment.
            target = query.get("redirect_uri", [""])[0] + "#access_token=vkT0K3N&expires_in=86400&user_id=77&state=" + \
                enc(query.get("state", [""])[0])
            return self.answer(302, "", [("Location", target)])
        if path.startswith("/oauth/") or path.startswith("/1/"):
            self.twitter(method, path, query, body, entry)
        else:
            self.vk(method, path, query, body, entry)

    def twitter(self, method, path, query, body, entry):
        form = {}
        if method == "POST" and self.headers.get("Content-Type", "").startswith("application/x-www-form-urlencoded"):
            form = urllib.parse.parse_qs(body.decode(), keep_blank_values=True)
        url = "https://127.0.0.1:%d%s" % (state["port"], path)
        ok, token = check_signature(method, url, self.headers.get("Authorization", ""), query, form)
        entry["signature_ok"] = ok
        entry["form"] = form
        if not ok:
            return self.answer(401, "bad signature")
        if path == "/oauth/request_token":
            state["callback"] = entry_callback(self.headers.get("Authorization", ""))
            return self.answer(200, "oauth_token=rt&oauth_token_secret=rs&oauth_callback_confirmed=true")
        if path == "/oauth/access_token":
            if token != "rt" or "oauth_verifier=\"v1\"" not in self.headers.get("Authorization", ""):
                return self.answer(401, "no")
            return self.answer(200, "oauth_token=at&oauth_token_secret=as&user_id=77&screen_name=player")
        if token != "at":
            return self.answer(401, "not signed in")
        if path == "/1/account/verify_credentials.xml":
            if state["mode"] == "401":
                return self.answer(401, "expired")
            if state["mode"] == "hold":
                released.wait(30)
                return self.answer(200, USER_XML % ("77", "Player", "77", "77"))
            if state["mode"] == "drop":
                self.close_connection = True
                self.connection.shutdown(2)
                return None
            return self.answer(200, USER_XML % ("77", "Player", "77", "77"))
        if path == "/1/users/show.xml":
            uid = query.get("user_id", ["77"])[0]
            return self.answer(200, USER_XML % (uid, "User " + uid, uid, uid))
        if path == "/1/users/lookup.xml":
            ids = query.get("user_id", [""])[0].split(",")
            return self.answer(200, "<users>" + "".join(USER_XML % (i, "User " + i, i, i) for i in ids if i) +
                               "</users>")
        if path in ("/1/friends/ids.json", "/1/followers/ids.json"):
            return self.answer(200, json.dumps({"ids": [10, 20, 30], "next_cursor": 0}))
        if path == "/1/statuses/update.xml" and method == "POST":
            return self.answer(200, "<status><id>1</id></status>")
        if path == "/1/direct_messages/new.xml" and method == "POST":
            return self.answer(200, "<direct_message><id>2</id></direct_message>")
        return self.answer(404, "not here")

    def vk(self, method, path, query, body, entry):
        if path == "/method/photos.getWallUploadServer":
            return self.answer(200, json.dumps(
                {"response": {"upload_url": "https://127.0.0.1:%d/upload" % state["port"]}}))
        if path == "/upload" and method == "POST":
            raw = b"Content-Type: " + self.headers.get("Content-Type", "").encode() + b"\r\n\r\n" + body
            message = email.parser.BytesParser().parsebytes(raw)
            boundary = message.get_boundary() or ""
            entry["closing_delimiter"] = body.endswith(("\r\n--" + boundary + "--\r\n").encode())
            parts = message.get_payload() if message.is_multipart() else []
            entry["parts"] = [{"name": part.get_param("name", header="content-disposition"),
                               "bytes": part.get_payload(decode=True).hex()} for part in parts]
            return self.answer(200, json.dumps({"server": 4294967296, "photo": "[{\"p\":1}]&uid=1", "hash": "h a"}))
        if path == "/method/photos.saveWallPhoto":
            return self.answer(200, json.dumps({"response": [{"id": "photo77_1"}]}))
        if path == "/method/wall.post":
            return self.answer(200, json.dumps({"response": {"post_id": 1}}))
        if path in ("/method/friends.get", "/method/friends.getAppUsers"):
            return self.answer(200, json.dumps({"response": [1, 2]}))
        if path == "/method/getProfiles":
            return self.answer(200, json.dumps({"response": [{"uid": 1, "first_name": "A", "last_name": "B"}]}))
        return self.answer(404, "not here")

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass


def main():
    pki = sys.argv[1]
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(pki, "server.pem"), os.path.join(pki, "server.key"))
    server = Server(("127.0.0.1", 0), Handler)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    state["port"] = server.server_address[1]
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(json.dumps({"port": state["port"]}), flush=True)
    threading.Timer(TIME_LIMIT_S, lambda: os._exit(2)).start()
    for line in sys.stdin:
        command = line.strip()
        if command == "log":
            with lock:
                print(json.dumps(log), flush=True)
        elif command == "release":
            released.set()
            print("ok", flush=True)
        elif command.startswith("mode "):
            state["mode"] = command[5:]
            print("ok", flush=True)
    os._exit(0)


if __name__ == "__main__":
    main()
