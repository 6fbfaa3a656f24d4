#!/usr/bin/env python3
"""The loopback online services of the client's tests: the configuration endpoint, the locator
and a service host, on one TLS listener (the test PKI's "server" certificate) and one plain one.

Prints one JSON line with the ports, then answers commands on stdin, one line each:
  config <json>          the document the configuration endpoint answers (default: none, 404)
  confighold <seconds>   the configuration endpoint and the locator wait that long before they answer
  locate <name> <text>   the locate answer for a service name (default 404)
  last                   the record of the last request (method, path, query, headers, body)
  count                  the number of requests so far
  gdid <json list>       the next answers of the global device id service, one per request, each an
                         object of "status", "body", "delay" (seconds) and "close" (end the
                         connection a few bytes into the answer); afterwards 200 {"gdid":"GDID-TEST-1"}
  gdidcount              the number of global device id requests so far
  auth <json list>       scripted answers of the authentication service, each an object of "path" (the
                         first request whose path starts with it takes the answer; any when absent),
                         "status", "body", "delay", "close" and "hold" (wait for "release")
  authlog                the authentication requests so far (method, path, query, body), a JSON list
  authclear              forgets the log, the script and the tokens handed out
  authcount <path>       the number of authentication requests of that path
  release                lets held answers go
  store <json list>      scripted answers of the storage and messaging services, as for "auth"
  storelog               the storage and messaging requests so far (method, path, query, body,
                         headers), a JSON list
  storeclear             forgets their log, their script and everything they keep
  storetoken <t> <user>  the storage and messaging services take the access token t as the user's
  storeput <json>        puts {"user", "key", "data"} or {"user", "profile"} into the storage
  svc <json list>        scripted answers of the REST services below, each an object of "path" (the
                         first request whose path starts with it takes the answer), "delay"
                         (seconds first), "status", "body" and "headers" (an object); without
                         "status" and "body" the service answers by itself after the delay
  locatelog              the locate requests' queries so far, a JSON list
  svclog                 the REST services' requests so far (method, path, query, body, headers)
  configs <json>         the configuration service's timeline
  svcclear               forgets their log, script, assets, coupons, leaderboards, alert script and
                         social graph
  socialrequest <json>   a request received by the player (an object with "id" and "type")
  trophy <id>            a trophy the player already holds (won before, as on an earlier install)
  asset <name> <text>    stores an asset (its entity tag: a quoted serial)
  assetbytes <name> <n>  stores an asset of n bytes (byte i is i mod 251)
  assetchunked <name> <text>  stores an asset sent in chunked encoding (one chunk, none when empty)
  alerts <json>          the next alert stream: {"steps": [...], "end": "close"|"cut"|"hold"}, each
                         step {"send": text} (written as one chunk) or {"sleep": seconds}; "hold"
                         keeps the stream open (a comment every 0.2 s) until "alertsend"
  alertsend              ends a held alert stream normally
  alertpush <text>       writes the text (with "\\n" for line feeds) into the held alert stream at once
Stops when stdin closes or after its time limit.

Paths:
  /lyrra/assets/<client>/<name>[/metadata/hash|/metadata/size|/url]  the assets: GET with "Range"
                        (206 for a part) and "If-None-Match" (304), HEAD with "ETag", POST stores
                        the "data" of the form; /lyrra/coupons/<client>[/<code>] the coupons
  /dunmere/leaderboards/<order>/<name>[/<entry>|/me[/friends|/delete]|/clear]  leaderboards in
                        memory, each order its own, read sorted by score in that order
  /sendra/feeds[/<date>], /sendra/promos  the path and the form as a JSON object
  /vantis/alerts/me     the scripted event stream
  /calvet/transactions/me  200 "{}"
  /maravel/...          the social service: a small social graph in memory (connections, requests,
                        account details, groups with fields and members, events with tournaments
                        and awards, walls and feeds, trophies); "socialrequest <json>" adds a
                        received request, "trophy <id>" a trophy the player already holds,
                        read as "me" or as the token's own credential
  /config/<client id>[/datacenters/<name>/urls]  the document
  /brisel/configs/users/me  the player's configuration: of the "configs" timeline (a JSON list of
      {"etag", "document"}) the first document whose "expiry" is after "now" (or the time), 304
      when "If-None-Match" is its "Etag"
  /locate?service=<name>[&client_id=..&credential=..]  the locate answer as the body
  /svc/status/<code>?body=<text>&date=<http date>  that status and body, with that Date header
  /svc/hold?s=<seconds>  sends nothing for that long (or until the client goes), then 200 "held"
  /svc/stream           an event stream of one event every 50 ms for 3 s
  /data, /profiles       the storage service: data and profiles kept per user (the user of the
                        access token for "me"), with entity tags (If-Match 412, If-None-Match
                        304), visibility, batch reads and matchers
  /transports, /messages, /lists
                        the messaging service: endpoints, inboxes and list subscriptions per user
  /gdid/assign_global_id, /gdid/update_device_id, /gdid/get_device_id, /gdid/get_global_id
                        the global device id service: the next scripted answer
  every other path      the authentication service: the next scripted answer of the path, else
                        its own: "/authorize" hands out numbered tokens ("AT-<n>", "RT-<n>") for
                        the scope asked (the bare token for access_token_only=1), "/users/me" the
                        record {"credentials": [the token's user name]}, the transfer code and
                        the encrypted token their numbered texts, the rest 200 "{}"
"""
import calendar
import hashlib
import http.server
import json
import os
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse
import zlib

TIME_LIMIT_S = 900
REST_SERVICES = ("lyrra", "dunmere", "sendra", "vantis", "calvet", "maravel", "brisel")
alerts_end = threading.Event()
alerts_pushed = threading.Condition()
pushed = []
state = {"configs": [], "config": None, "locate": {}, "last": {}, "count": 0, "gdid": [], "gdidcount": 0,
         "auth": [], "authlog": [], "tokens": {}, "serial": 0,
         "store": [], "storelog": [], "data": {}, "profiles": {}, "visibility": {}, "matchers": {},
         "endpoints": {}, "inbox": {}, "lists": {}, "msgserial": 0,
         "locatelog": [], "svc": [], "svclog": [], "assets": {}, "boards": {}, "coupons": {}, "alerts": None,
         "social": None}
released = threading.Event()
GDID_PATHS = ("assign_global_id", "update_device_id", "get_device_id", "get_global_id")
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def date_time_string(self, timestamp=None):
        return getattr(self, "forced_date", None) or super().date_time_string(timestamp)

    def send(self, code, body=b"", content_type="text/plain", date=None):
        self.forced_date = date
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("X-Service", "online")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def handle_any(self):
        parsed = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        record = {"method": self.command, "path": parsed.path, "query": parsed.query,
                  "headers": [[k, v] for k, v in self.headers.items()], "body": body.decode("latin-1")}
        with lock:
            state["last"] = record
            state["count"] += 1
        q = urllib.parse.parse_qs(parsed.query, keep_blank_values=True)
        parts = parsed.path.strip("/").split("/")
        if parts[0] == "config":
            with lock:
                document = state["config"]
                hold = state.get("hold", 0)
            if hold:
                time.sleep(hold)
            if document is None:
                self.send(404, b"404")
            else:
                self.send(200, document.encode(), "application/json")
        elif parts[0] == "locate":
            name = q.get("service", [""])[0]
            with lock:
                state["locatelog"].append(parsed.query)
                answer = state["locate"].get(name)
                hold = state.get("hold", 0)
            if hold:
                time.sleep(hold)
            if answer is None:
                self.send(404, b"no such service")
            else:
                self.send(200, answer.encode())
        elif parts[:2] == ["svc", "status"]:
            code = int(parts[2])
            text = q.get("body", [""])[0].encode()
            date = q.get("date", [None])[0]
            if code in (204, 304):
                self.forced_date = date
                self.send_response(code)
                self.end_headers()
            else:
                self.send(code, text, "text/plain", date)
        elif parts[:2] == ["svc", "hold"]:
            deadline = time.time() + float(q.get("s", ["5"])[0])
            while time.time() < deadline:
                time.sleep(0.05)
            self.send(200, b"held")
        elif parts[0] == "gdid" and len(parts) == 2 and parts[1] in GDID_PATHS:
            with lock:
                state["gdidcount"] += 1
                answer = state["gdid"].pop(0) if state["gdid"] else {}
            if answer.get("delay"):
                time.sleep(answer["delay"])
            if answer.get("close"):
                # Cut short: the answer's head promises more than comes before the end.
                self.send_response(200)
                self.send_header("Content-Length", "1000")
                self.end_headers()
                self.wfile.write(b"{\"gd")
                self.wfile.flush()
                self.close_connection = True
                return
            body = answer.get("body", '{"gdid":"GDID-TEST-1"}').encode()
            self.send(answer.get("status", 200), body, "application/json")
        elif parts[:2] == ["svc", "stream"]:
            self.send_response(200)
            self.send_header("Content-Type", "text/event-stream")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            try:
                for i in range(60):
                    piece = b"data: tick %d\n\n" % i
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                    self.wfile.flush()
                    time.sleep(0.05)
                self.wfile.write(b"0\r\n\r\n")
            except OSError:
                pass
        elif parts[0] in ("data", "profiles", "matches", "transports", "messages", "lists"):
            self.handle_store(parsed.path, record)
        elif parts[0] in REST_SERVICES:
            self.handle_rest(parts, record)
        else:
            self.handle_auth(parsed.path, record)

    def handle_rest(self, parts, record):
        with lock:
            state["svclog"].append(record)
            answer = None
            for i, scripted in enumerate(state["svc"]):
                if record["path"].startswith(scripted.get("path", "")):
                    answer = state["svc"].pop(i)
                    break
        if answer is not None and answer.get("delay"):
            time.sleep(answer["delay"])
        if answer is not None and "status" not in answer and "body" not in answer:
            answer = None
        if answer is not None:
            code = answer.get("status", 200)
            body = answer.get("body", "").encode("latin-1")
            self.send_response(code)
            for name, value in answer.get("headers", {}).items():
                self.send_header(name, value)
            if code not in (204, 304):
                self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if self.command != "HEAD" and code not in (204, 304):
                self.wfile.write(body)
            return
        parts = [urllib.parse.unquote(p) for p in parts]
        form = urllib.parse.parse_qs(record["query"] if self.command != "POST" else record["body"],
                                     keep_blank_values=True)
        first = lambda name, default="": form.get(name, [default])[0]
        service = parts[0]
        if service == "lyrra":
            self.handle_asset(parts[1:], first)
        elif service == "dunmere":
            self.handle_board(parts[1:], first)
        elif service == "sendra":
            self.send(200, json.dumps({"path": record["path"], "form": record["query"]}).encode(),
                      "application/json")
        elif service == "vantis":
            self.handle_alerts()
        elif service == "maravel":
            self.handle_social(parts[1:], first)
        elif service == "brisel" and parts[1:4] == ["configs", "users", "me"]:
            self.handle_configs(first)
        else:
            self.send(200, b"{}", "application/json")

    def handle_configs(self, first):
        # The document of the timeline valid at the requested moment (now when none is asked).
        moment = first("now")
        if moment:
            moment = calendar.timegm(time.strptime(moment, "%Y-%m-%d %H:%M:%SZ"))
        else:
            moment = time.time()
        with lock:
            timeline = list(state["configs"])
        for entry in timeline:
            expiry = entry["document"].get("expiry")
            if expiry and calendar.timegm(time.strptime(expiry, "%Y-%m-%d %H:%M:%SZ")) <= moment:
                continue
            etag = entry["etag"]
            if self.headers.get("If-None-Match") == etag:
                self.send_response(304)
                self.send_header("Etag", etag)
                self.end_headers()
                return
            body = json.dumps(entry["document"]).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Etag", etag)
            self.end_headers()
            self.wfile.write(body)
            return
        self.send(404, b"404")

    def handle_asset(self, parts, first):
        if parts[0] == "coupons":
            if self.command == "POST":
                count = int(first("num", "1"))
                codes = ["C%d" % i for i in range(count)]
                with lock:
                    for code in codes:
                        state["coupons"][code] = first("data")
                self.send(200, json.dumps(codes).encode(), "application/json")
                return
            with lock:
                data = state["coupons"].get(parts[2] if len(parts) > 2 else "")
            if data is None:
                self.send(404, b"404")
            else:
                self.send(200, json.dumps({"data": data}).encode(), "application/json")
            return
        name = parts[2] if len(parts) > 2 else ""
        rest = parts[3:]
        if self.command == "POST":
            with lock:
                state["serial"] += 1
                state["assets"][name] = {"data": first("data").encode("latin-1"),
                                         "etag": '"e%d"' % state["serial"]}
            self.send(200, b"{}", "application/json")
            return
        with lock:
            asset = state["assets"].get(name)
        if asset is None:
            self.send(404, b"404")
            return
        data, etag = asset["data"], asset["etag"]
        if rest == ["metadata", "hash"]:
            self.send(200, json.dumps({"hash": hashlib.md5(data).hexdigest()}).encode(), "application/json")
            return
        if rest == ["metadata", "size"]:
            self.send(200, json.dumps({"size": len(data)}).encode(), "application/json")
            return
        if rest == ["url"]:
            self.send(200, ("https://cdn.example/" + name).encode())
            return
        if self.headers.get("If-None-Match") == etag:
            self.send_response(304)
            self.send_header("ETag", etag)
            self.end_headers()
            return
        code, piece = 200, data
        wanted = self.headers.get("Range", "")
        if wanted.startswith("bytes=") and wanted != "bytes=-":
            start, _, end = wanted[6:].partition("-")
            if start == "":
                first_byte, last_byte = max(0, len(data) - int(end)), len(data) - 1
            else:
                first_byte = int(start)
                last_byte = int(end) if end else len(data) - 1
            last_byte = min(last_byte, len(data) - 1)
            code, piece = 206, data[first_byte:last_byte + 1]
        self.send_response(code)
        self.send_header("ETag", etag)
        self.send_header("Content-Type", "application/octet-stream")
        if asset.get("chunked"):
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            if self.command != "HEAD":
                if piece:
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.write(b"0\r\n\r\n")
            return
        self.send_header("Content-Length", str(len(piece)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(piece)

    def handle_board(self, parts, first):
        # leaderboards/<order>/<name>[/...]
        if len(parts) < 3:
            self.send(404, b"404")
            return
        order, name, rest = parts[1], parts[2], parts[3:]
        key = order + "/" + name
        with lock:
            board = state["boards"].setdefault(key, {})
            user = state["tokens"].get(first("access_token"), "") or "player"
            if self.command == "POST":
                if rest == ["clear"]:
                    board.clear()
                elif rest == ["me", "delete"]:
                    board.pop(user, None)
                else:
                    entry = user if rest == ["me"] else (rest[0] if rest else user)
                    board[entry] = {"name": entry, "score": int(first("score", "0")),
                                    "display_name": first("display_name")}
                answer = {}
            else:
                ordered = sorted(board.values(), key=lambda e: e["score"], reverse=(order == "desc"))
                offset = int(first("offset", "0"))
                limit = int(first("limit", "0")) or len(ordered)
                answer = ordered[offset:offset + limit]
        self.send(200, json.dumps(answer).encode(), "application/json")

    # ---- The social service: one graph of the player's, kept in memory.
    def handle_social(self, parts, first):
        with lock:
            code, answer = social_answer(self.command, parts, first)
        body = answer if isinstance(answer, bytes) else json.dumps(answer).encode()
        self.send(code, body, "application/json")

    def handle_alerts(self):
        with lock:
            script = state["alerts"] or {"steps": [], "end": "close"}
            state["alerts"] = None
        self.send_response(200)
        self.send_header("Content-Type", "text/event-stream")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        self.wfile.flush()

        def chunk(text):
            piece = text.encode()
            self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.flush()

        try:
            for step in script.get("steps", []):
                if "send" in step:
                    chunk(step["send"])
                if "sleep" in step:
                    time.sleep(step["sleep"])
            end = script.get("end", "close")
            if end == "hold":
                deadline = time.time() + 30
                while not alerts_end.is_set() and time.time() < deadline:
                    with alerts_pushed:
                        if not pushed:
                            alerts_pushed.wait(0.2)
                        pieces = pushed[:]
                        del pushed[:]
                    for piece in pieces:
                        chunk(piece)
                    if not pieces:
                        chunk(": keep\n\n")
                alerts_end.clear()
            if end == "cut":
                self.wfile.write(b"5\r\nda")
                self.wfile.flush()
                self.close_connection = True
                self.connection.shutdown(2)
                return
            self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()
        except OSError:
            pass

    def handle_auth(self, path, record):
        form = urllib.parse.parse_qs(record["query"] if self.command != "POST" else record["body"],
                                     keep_blank_values=True)
        first = lambda name: form.get(name, [""])[0]
        with lock:
            state["authlog"].append({k: record[k] for k in ("method", "path", "query", "body")})
            answer = None
            for i, scripted in enumerate(state["auth"]):
                if path.startswith(scripted.get("path", "")):
                    answer = state["auth"].pop(i)
                    break
            state["serial"] += 1
            serial = state["serial"]
        answer = answer or {}
        if answer.get("hold"):
            released.wait(60)
        if answer.get("delay"):
            time.sleep(answer["delay"])
        if answer.get("close"):
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"{\"acc")
            self.wfile.flush()
            self.close_connection = True
            return
        if "body" in answer or "status" in answer:
            self.send(answer.get("status", 200), answer.get("body", "").encode(), "application/json")
            return
        body = "{}"
        if path == "/authorize":
            token = "AT-%d" % serial
            with lock:
                state["tokens"][token] = first("username")
            if first("access_token_only") == "1":
                body = token
            else:
                answer = {"access_token": token, "token_type": "bearer", "refresh_token": "RT-%d" % serial}
                if first("scope"):
                    answer["scope"] = first("scope")
                body = json.dumps(answer)
        elif path == "/users/me":
            with lock:
                user = state["tokens"].get(first("access_token"))
            if user is None:
                self.send(401, b"401")
                return
            body = json.dumps({"credentials": [user]})
        elif path == "/users/me/transfer_code":
            body = "TC-%d" % serial
        elif path == "/encrypt_token":
            body = "ENC-%d" % serial
        self.send(200, body.encode(), "application/json")

    # ---- The storage and messaging services

    def handle_store(self, path, record):
        form = urllib.parse.parse_qs(record["query"] if self.command != "POST" else record["body"],
                                     keep_blank_values=True)
        first = lambda name: form.get(name, [""])[0]
        with lock:
            entry = {k: record[k] for k in ("method", "path", "query", "body", "headers")}
            state["storelog"].append(entry)
            answer = None
            for i, scripted in enumerate(state["store"]):
                if path.startswith(scripted.get("path", "")):
                    answer = state["store"].pop(i)
                    break
        answer = answer or {}
        if answer.get("hold"):
            released.wait(60)
        if answer.get("delay"):
            time.sleep(answer["delay"])
        if answer.get("close"):
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"[{\"msg")
            self.wfile.flush()
            self.close_connection = True
            return
        if "body" in answer or "status" in answer:
            self.send(answer.get("status", 200), answer.get("body", "").encode(), "application/json")
            return
        with lock:
            user = state["tokens"].get(first("access_token"))
        if user is None:
            self.send(401, b"401")
            return
        pieces = [urllib.parse.unquote(p) for p in path.strip("/").split("/")]
        with lock:
            if pieces[0] == "data":
                status, body, headers = self.store_data(pieces, user, first)
            elif pieces[0] == "profiles":
                status, body, headers = self.store_profiles(pieces, user, first)
            else:
                status, body, headers = self.store_messages(pieces, user, first)
        if status == 304:
            self.send_response(304)
            for name, value in headers:
                self.send_header(name, value)
            self.end_headers()
            return
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    @staticmethod
    def owner(credential, user):
        return user if credential == "me" else credential

    def store_data(self, pieces, user, first):
        # /data/<credential>/<key>, /data/me/<key>/delete
        if len(pieces) == 4 and pieces[3] == "delete" and self.command == "POST":
            found = state["data"].pop((user, pieces[2]), None)
            return (200, b"{}", []) if found else (404, b"404", [])
        if len(pieces) != 3:
            return 404, b"404", []
        slot = (self.owner(pieces[1], user), pieces[2])
        kept = state["data"].get(slot)
        if self.command == "POST":
            if slot[0] != user:
                return 403, b"403", []
            condition = self.headers.get("If-Match")
            if condition is not None and (kept is None or kept["etag"] != condition):
                return 412, b"412", []
            data = first("data")
            etag = '"%08x"' % (zlib.crc32(data.encode("latin-1")) & 0xffffffff)
            state["data"][slot] = {"data": data, "etag": etag, "visibility": first("visibility")}
            return 200, b"{}", [("ETag", etag)]
        if kept is None:
            return 404, b"404", []
        if self.headers.get("If-None-Match") == kept["etag"]:
            return 304, b"", [("ETag", kept["etag"])]
        return 200, kept["data"].encode("latin-1"), [("ETag", kept["etag"])]

    def store_profiles(self, pieces, user, first):
        if pieces == ["profiles"]:
            names = [c for c in first("credentials").split(",") if c]
            found = [state["profiles"][n] for n in names if n in state["profiles"]]
            return 200, json.dumps(found).encode(), []
        if pieces[1] in ("matchers", "matcher"):
            return self.store_matchers(pieces, first)
        if pieces[1:] == ["me", "myprofile", "delete"]:
            found = state["profiles"].pop(user, None)
            return (200, b"{}", []) if found is not None else (404, b"404", [])
        if pieces[1:] == ["me", "myprofile", "visibility"]:
            if self.command == "POST":
                state["visibility"][user] = first("visibility")
                return 200, b"{}", []
            return 200, json.dumps({"visibility": state["visibility"].get(user, "public")}).encode(), []
        if len(pieces) < 3 or pieces[2] != "myprofile":
            return 404, b"404", []
        owner = self.owner(pieces[1], user)
        selector = pieces[3] if len(pieces) > 3 else ""
        profile = state["profiles"].get(owner)
        if self.command == "POST":
            if owner != user:
                return 403, b"403", []
            try:
                value = json.loads(first("object"))
            except ValueError:
                return 400, b"400", []
            profile = dict(profile or {"credential": owner})
            if selector:
                profile[selector] = value
            elif first("operation") == "merge" and isinstance(value, dict):
                profile.update(value)
            elif isinstance(value, dict):
                profile = dict(value, credential=owner)
            else:
                return 400, b"400", []
            state["profiles"][owner] = profile
            if first("visibility"):
                state["visibility"][owner] = first("visibility")
            return 200, b"{}", []
        if profile is None:
            return 404, b"404", []
        if selector:
            if selector not in profile:
                return 404, b"404", []
            return 200, json.dumps(profile[selector]).encode(), []
        return 200, json.dumps(profile).encode(), []

    def store_matchers(self, pieces, first):
        if pieces[1] == "matcher" and len(pieces) == 4 and pieces[3] == "delete":
            found = state["matchers"].pop(pieces[2], None)
            return (200, b"{}", []) if found is not None else (404, b"404", [])
        if len(pieces) == 2 and pieces[1] == "matchers":
            listed = [{"name": n, "condition": c} for n, c in sorted(state["matchers"].items())]
            return 200, json.dumps(listed).encode(), []
        if len(pieces) == 3 and self.command == "POST":
            state["matchers"][pieces[2]] = first("condition")
            return 200, b"{}", []
        if len(pieces) == 4 and pieces[3] == "matches":
            if pieces[2] not in state["matchers"]:
                return 404, b"404", []
            found = [state["profiles"][n] for n in sorted(state["profiles"])]
            limit = int(first("limit") or 0)
            return 200, json.dumps(found[:limit] if limit else found).encode(), []
        return 404, b"404", []

    def store_messages(self, pieces, user, first):
        if pieces[0] == "transports":
            # /transports/<T>/endpoints[/<endpoint>|/delete]
            transport = pieces[1] if len(pieces) > 1 else ""
            kept = state["endpoints"].setdefault((user, transport), [])
            if len(pieces) == 4 and pieces[3] == "delete":
                kept.clear()
                return 200, b"{}", []
            if len(pieces) == 4 and self.command == "POST":
                if pieces[3] not in kept:
                    kept.append(pieces[3])
                return 200, b"{}", []
            if len(pieces) == 3 and self.command == "GET":
                return 200, json.dumps([{"endpoint": e} for e in kept]).encode(), []
            return 404, b"404", []
        if pieces[0] == "lists":
            # /lists/me, /lists/<name>/me[/unsubscribe]
            subscribed = state["lists"].setdefault(user, [])
            if pieces == ["lists", "me"] and self.command == "GET":
                return 200, json.dumps([{"name": n} for n in subscribed]).encode(), []
            if len(pieces) >= 3 and pieces[2] == "me" and self.command == "POST":
                if len(pieces) == 4 and pieces[3] == "unsubscribe":
                    if pieces[1] in subscribed:
                        subscribed.remove(pieces[1])
                elif pieces[1] not in subscribed:
                    subscribed.append(pieces[1])
                return 200, b"{}", []
            return 404, b"404", []
        # /messages/<T>/<type>:<user> and /messages/inbox/multicast send; /messages/<T>/me[/<id>] read
        if self.command == "POST":
            if pieces[1:] == ["inbox", "multicast"]:
                receivers = [c.strip().strip('"') for c in first("credentials").strip().strip("[]").split(",")]
                receivers = [r for r in receivers if r]
            else:
                receivers = [pieces[2]] if len(pieces) == 3 else []
            for receiver in receivers:
                state["msgserial"] += 1
                message = {"id": "M-%d" % state["msgserial"], "from": user, "transport": pieces[1]}
                for name in ("payload", "body", "from", "sound"):
                    if first(name):
                        message[name if name != "from" else "sender"] = first(name)
                state["inbox"].setdefault(receiver, []).append(message)
            return 200, b"{}", []
        if len(pieces) < 3 or pieces[2] != "me":
            return 404, b"404", []
        box = state["inbox"].setdefault(user, [])
        if len(pieces) == 4:
            found = [m for m in box if m["id"] == pieces[3]]
            if not found:
                return 404, b"404", []
            if self.command == "DELETE":
                box.remove(found[0])
                return 200, b"{}", []
            return 200, json.dumps(found[0]).encode(), []
        if self.command == "DELETE":
            ids = [i for i in first("msgids").split(",") if i]
            box[:] = [m for m in box if ids and m["id"] not in ids]
            return 200, b"{}", []
        answer = json.dumps(box).encode()
        if first("delete") == "1":
            box.clear()
        return 200, answer, []

    do_GET = do_POST = do_DELETE = do_HEAD = handle_any


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def new_social():
    return {"connections": {}, "requests": [], "accounts": {}, "groups": {}, "events": {}, "walls": {},
            "trophies": [], "serial": 0}


def social_page(items, first):
    offset = int(first("offset", "0") or 0)
    limit = int(first("limit", "0") or 0) or len(items)
    return items[offset:offset + limit]


def social_answer(method, parts, first):
    """(status, answer) of one social request; the graph is state["social"], the lock held."""
    graph = state["social"]
    post = method == "POST"
    if len(parts) >= 3 and parts[2] == "wall":
        return social_wall(method, parts, first)
    if parts[:3] == ["accounts", "me", "connections"] and len(parts) >= 4:
        friends = graph["connections"].setdefault(parts[3], [])
        rest = parts[4:]
        if rest == ["import"] and post:
            return 200, []
        if not rest:
            if post:
                target = first("target_credential")
                if target not in friends:
                    friends.append(target)
                return 200, {}
            return 200, social_page([{"credential": c} for c in friends], first)
        present = rest[0] in friends
        if rest[1:] == ["delete"] and post:
            if present:
                friends.remove(rest[0])
            return (200, {}) if present else (404, b"404")
        return (200, {"credential": rest[0]}) if present else (404, b"404")
    if parts[:3] == ["accounts", "me", "import"]:
        return 200, []
    if parts[:3] == ["accounts", "me", "requests"]:
        rest = parts[3:]
        sent = rest[:1] == ["sent"]
        rest = rest[1:] if sent else rest
        if post:
            graph["requests"] = [r for r in graph["requests"] if r["id"] != (rest[0] if len(rest) > 1 else "")]
            return 200, {}
        kind = rest[0] if rest else first("request_type")
        found = [r for r in graph["requests"] if r.get("sent", False) == sent and (not kind or r["type"] == kind)]
        return 200, social_page(found, first)
    if parts == ["accounts", "me"] and post:
        graph["accounts"]["me"] = {k: first(k) for k in ("name", "language", "country") if first(k)}
        return 200, {}
    if parts == ["accounts", "me", "status_line"] and post:
        graph["accounts"].setdefault("me", {})["status_line"] = first("status_line")
        return 200, {}
    if parts[0] == "accounts" and len(parts) >= 2:
        credential, rest = parts[1], parts[2:]
        if rest == ["trophies"]:
            # The graph is the player's: "me" and the player's own credential read its trophies.
            own = credential == "me" or credential == state["tokens"].get(first("access_token"))
            if post:
                graph["trophies"].append({"trophy_id": first("trophy_id")})
                return 200, {}
            return 200, graph["trophies"] if own else []
        if rest == ["feed"]:
            return 200, graph["walls"].get(("accounts", credential), [])
        details = dict(graph["accounts"].get(credential, {}))
        details.update({"credential": credential, "name": details.get("name", credential), "groups": []})
        return 200, details
    if parts[0] == "groups":
        return social_groups(method, parts[1:], first)
    if parts[0] == "events":
        return social_events(method, parts[1:], first)
    return 200, {}


def social_wall(method, parts, first):
    graph = state["social"]
    wall = graph["walls"].setdefault((parts[0], parts[1]), [])
    if method == "POST" and parts[3:4] != [] and parts[-1] == "vote":
        for entry in wall:
            if entry["id"] == parts[3]:
                entry["votes"] = entry.get("votes", 0) + 1
                return 200, {}
        return 404, b"404"
    if method == "POST":
        graph["serial"] += 1
        wall.append({"id": "a%d" % graph["serial"], "text": first("text"), "actor": {"credential": "me"},
                     "creation": "2030-01-01 00:00:00Z"})
        return 200, {}
    return 200, wall


def social_groups(method, parts, first):
    graph = state["social"]
    groups = graph["groups"]
    post = method == "POST"
    if not parts:
        if post:
            graph["serial"] += 1
            gid = first("group_id") or "g%d" % graph["serial"]
            groups[gid] = {"id": gid, "name": first("name"), "category": first("category"),
                           "type": first("type", "group"), "membership": first("membership"),
                           "members": [{"credential": "me"}], "fields": {}}
            return 200, groups[gid]
        category = first("category")
        found = [g for g in groups.values() if not category or g["category"] == category]
        return 200, social_page(found, first)
    group = groups.get(parts[0])
    rest = parts[1:]
    if group is None:
        return 404, b"404"
    if rest == ["delete"] and post:
        del groups[parts[0]]
        return 200, {}
    if rest[:1] == ["fields"] and len(rest) == 2:
        field = rest[1]
        if post:
            value = first("object")
            if first("operation"):
                step = int(value or 0) * (1 if first("operation") == "inc" else -1)
                value = str(int(group["fields"].get(field, "0")) + step)
            group["fields"][field] = value
            return 200, {"field": field, "value": value}
        return (200, group["fields"][field].encode()) if field in group["fields"] else (404, b"404")
    if rest[:1] == ["members"]:
        members = group["members"]
        if rest == ["members"]:
            if post:
                credential = first("credential")
                if all(m["credential"] != credential for m in members):
                    members.append({"credential": credential})
                return 200, {}
            return 200, social_page(members, first)
        credential = rest[1]
        if rest[2:] == ["delete"] and post:
            group["members"] = [m for m in members if m["credential"] != credential]
            return 200, {}
        member = next((m for m in members if m["credential"] == credential), None)
        return (200, member) if member is not None else (404, b"404")
    if post:
        group.update({k: first(k) for k in ("name", "category", "membership") if first(k)})
    return 200, group


def social_events(method, parts, first):
    graph = state["social"]
    events = graph["events"]
    post = method == "POST"
    if not parts:
        if post:
            graph["serial"] += 1
            eid = "e%d" % graph["serial"]
            events[eid] = {"id": eid, "name": first("name"), "category": first("category"),
                           "start_date": first("start_date"), "end_date": first("end_date"),
                           "tournament": first("tournament"), "awards": []}
            return 200, events[eid]
        ids = first("event_ids")
        if ids:
            return 200, [e for e in events.values() if e["id"] in ids.split(",")]
        category = first("category")
        return 200, social_page([e for e in events.values() if not category or e["category"] == category], first)
    event = events.get(parts[0])
    rest = parts[1:]
    if event is None:
        return 404, b"404"
    if rest == ["delete"] and post:
        del events[parts[0]]
        return 200, {}
    if rest == ["tournament"] and post:
        event["tournament"] = {"type": first("type"), "delivery": first("delivery")}
        return 200, event
    if rest == ["awards"] and post:
        event["awards"].append({"rank_interval": [int(first("start_rank", "0")), int(first("end_rank", "0"))],
                                "gifts": first("gifts")})
        return 200, {}
    if rest[:1] == ["awards"] and rest[-1:] == ["delete"] and post:
        event["awards"] = []
        return 200, {}
    if rest in (["awards", "me"], ["participants", rest[-2] if len(rest) > 2 else "", "award"]):
        return 200, {"score": 10, "rank": 1, "award": {"gifts": [{"name": "coins", "value": 100}]}}
    if post:
        event.update({k: first(k) for k in ("name", "category", "start_date", "end_date") if first(k)})
    return 200, event


def listen(pki, tls):
    server = Server(("127.0.0.1", 0), Handler)
    if tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(pki, "server.pem"), os.path.join(pki, "server.key"))
        # The handshake runs in the connection's own thread: on the accept thread one stalled
        # client would hold up every other connection.
        server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def main():
    pki = sys.argv[1]
    state["social"] = new_social()
    ports = {"plain": listen(pki, False), "tls": listen(pki, True)}
    print(json.dumps(ports), flush=True)
    threading.Timer(TIME_LIMIT_S, lambda: os._exit(0)).start()
    for line in sys.stdin:
        command, _, rest = line.rstrip("\n").partition(" ")
        with lock:
            if command == "config":
                state["config"] = rest
                reply = "ok"
            elif command == "locate":
                name, _, text = rest.partition(" ")
                state["locate"][name] = text
                reply = "ok"
            elif command == "confighold":
                state["hold"] = float(rest)
                reply = "ok"
            elif command == "last":
                reply = json.dumps(state["last"])
            elif command == "count":
                reply = str(state["count"])
            elif command == "gdid":
                state["gdid"] = json.loads(rest)
                reply = "ok"
            elif command == "gdidcount":
                reply = str(state["gdidcount"])
            elif command == "auth":
                state["auth"] = json.loads(rest)
                released.clear()
                reply = "ok"
            elif command == "authlog":
                reply = json.dumps(state["authlog"])
            elif command == "authclear":
                state["auth"], state["authlog"], state["tokens"] = [], [], {}
                reply = "ok"
            elif command == "authcount":
                reply = str(sum(1 for r in state["authlog"] if r["path"] == rest))
            elif command == "store":
                state["store"] = json.loads(rest)
                released.clear()
                reply = "ok"
            elif command == "storelog":
                reply = json.dumps(state["storelog"])
            elif command == "storeclear":
                for name in ("store", "storelog"):
                    state[name] = []
                for name in ("data", "profiles", "visibility", "matchers", "endpoints", "inbox", "lists"):
                    state[name] = {}
                reply = "ok"
            elif command == "storetoken":
                token, _, user = rest.partition(" ")
                state["tokens"][token] = user
                reply = "ok"
            elif command == "storeput":
                item = json.loads(rest)
                if "key" in item:
                    state["data"][(item["user"], item["key"])] = {"data": item["data"], "etag": item.get("etag", '"e1"'),
                                                                  "visibility": ""}
                else:
                    state["profiles"][item["user"]] = item["profile"]
                reply = "ok"
            elif command == "release":
                released.set()
                reply = "ok"
            elif command == "svc":
                state["svc"] = json.loads(rest)
                reply = "ok"
            elif command == "locatelog":
                reply = json.dumps(state["locatelog"])
            elif command == "svclog":
                reply = json.dumps(state["svclog"])
            elif command == "svcclear":
                state["svc"], state["svclog"], state["assets"], state["boards"] = [], [], {}, {}
                state["coupons"], state["alerts"], state["locatelog"] = {}, None, []
                state["configs"] = []
                state["social"] = new_social()
                alerts_end.clear()
                reply = "ok"
            elif command == "asset":
                name, _, text = rest.partition(" ")
                state["serial"] += 1
                state["assets"][name] = {"data": text.encode(), "etag": '"e%d"' % state["serial"]}
                reply = "ok"
            elif command == "configs":
                state["configs"] = json.loads(rest)
                reply = "ok"
            elif command == "assetchunked":
                name, _, text = rest.partition(" ")
                state["serial"] += 1
                state["assets"][name] = {"data": text.encode(), "etag": '"e%d"' % state["serial"], "chunked": True}
                reply = "ok"
            elif command == "assetbytes":
                name, _, count = rest.partition(" ")
                state["serial"] += 1
                state["assets"][name] = {"data": bytes(i % 251 for i in range(int(count))),
                                         "etag": '"e%d"' % state["serial"]}
                reply = "ok"
            elif command == "socialrequest":
                state["social"]["requests"].append(json.loads(rest))
                reply = "ok"
            elif command == "trophy":
                state["social"]["trophies"].append({"trophy_id": rest})
                reply = "ok"
            elif command == "alerts":
                state["alerts"] = json.loads(rest)
                reply = "ok"
            elif command == "alertsend":
                alerts_end.set()
                with alerts_pushed:
                    alerts_pushed.notify_all()
                reply = "ok"
            elif command == "alertpush":
                with alerts_pushed:
                    pushed.append(rest.replace("\\n", "\n"))
                    alerts_pushed.notify_all()
                reply = "ok"
            else:
                reply = "unknown"
        print(reply, flush=True)
    os._exit(0)


if __name__ == "__main__":
    main()
