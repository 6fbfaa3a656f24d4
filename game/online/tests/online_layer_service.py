#!/usr/bin/env python3
"""The loopback services of the online layer's tests: the locator's data-center list on a plain
HTTP listener, and the game portal and the promotion server on one TLS listener (the HTTP task
layer's test PKI, "server" certificate).

Prints one JSON line with the ports ({"plain": p, "tls": t}), then answers commands on stdin, one
line each (every answer is one line):
  dc <json>       the next data-center answers, a JSON list of {"status", "body", "delay"}
                  (seconds); afterwards 404
  portal <json>   the next game-portal answers, a JSON list of {"status", "body"}; without one the
                  portal answers 200 with the query it received as the body
  promo <json>    the promotion server's answers by path: {"<path>": {"status", "body"}}
  clan <json>     the clan server's next answers by method: {"<method>": [answer, ...]}, each
                  {"result", "message"} (the Base64 of [result, message]), {"text"} (the Base64 of
                  a bare JSON text), {"status", "body"} (as given), with an optional "delay";
                  without one it answers [null, ""]
  clanlog         the clan calls so far: a JSON list of {"method", "params" (decoded from percent,
                  Base64 and JSON), "version", "dataCenter", "token"}
  log             the requests so far: a JSON list of {"listener", "method", "path", "query", "body"}
  clear           forgets the log and the scripts
Stops when stdin closes or after two minutes.
"""
import base64
import json
import os
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

lock = threading.Lock()
log = []
dc_answers = []
portal_answers = []
promo_answers = {}
clan_answers = {}
clan_log = []
CLAN_PATH = "/2519/public/server/clan/0.1.1/ClanServer.wsgi"
PORTAL_KEYS = ("version", "dataCenter", "access_token")


def clan_call(query):
    """Decodes a clan call and picks its answer: (status, body)."""
    fields = urllib.parse.parse_qs(query, keep_blank_values=True)
    methods = [key for key in fields if key not in PORTAL_KEYS]
    if len(methods) != 1:
        return 400, "one method expected"
    method = methods[0]
    try:
        params = json.loads(base64.b64decode(fields[method][0], validate=True))
    except ValueError:
        return 400, "parameters do not decode"
    with lock:
        clan_log.append({"method": method, "params": params,
                         "version": fields.get("version", [""])[0],
                         "dataCenter": fields.get("dataCenter", [""])[0],
                         "token": fields.get("access_token", [""])[0]})
        script = clan_answers.get(method, [])
        answer = script.pop(0) if script else {"result": None, "message": ""}
    time.sleep(float(answer.get("delay", 0)))
    if "status" in answer:
        return int(answer["status"]), answer.get("body", "")
    if "text" in answer:
        return 200, base64.b64encode(json.dumps(answer["text"]).encode()).decode()
    reply = json.dumps([answer.get("result"), answer.get("message", "")])
    return 200, base64.b64encode(reply.encode()).decode()


def record(listener, handler, body):
    parts = urllib.parse.urlsplit(handler.path)
    with lock:
        log.append({"listener": listener, "method": handler.command, "path": parts.path,
                    "query": parts.query, "body": body})


class Handler(BaseHTTPRequestHandler):
    listener = "plain"

    def log_message(self, *args):
        pass

    def answer(self, status, body):
        data = body.encode("utf-8") if isinstance(body, str) else body
        try:
            self.send_response(status)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace") if length else ""
        record(self.listener, self, body)
        path = urllib.parse.urlsplit(self.path).path
        query = urllib.parse.urlsplit(self.path).query
        if self.listener == "plain":
            if "/datacenters" in path:
                with lock:
                    script = dc_answers.pop(0) if dc_answers else None
                if script is None:
                    return self.answer(404, "")
                time.sleep(float(script.get("delay", 0)))
                return self.answer(int(script.get("status", 200)), script.get("body", ""))
            return self.answer(404, "")
        if path == CLAN_PATH:
            return self.answer(*clan_call(query))
        if path.startswith("/2519/public/"):
            with lock:
                script = portal_answers.pop(0) if portal_answers else None
            if script is None:
                return self.answer(200, query if self.command == "GET" else body)
            return self.answer(int(script.get("status", 200)), script.get("body", ""))
        with lock:
            script = promo_answers.get(path)
        if script is None:
            return self.answer(404, "")
        return self.answer(int(script.get("status", 200)), script.get("body", ""))

    do_GET = handle_any
    do_POST = handle_any


class TlsHandler(Handler):
    listener = "tls"


def main():
    pki = sys.argv[1]
    plain = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    tls = ThreadingHTTPServer(("127.0.0.1", 0), TlsHandler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(pki, "server.pem"), os.path.join(pki, "server.key"))
    # The handshake runs in the connection's own thread: on the accept thread one stalled
    # client would hold up every other connection.
    tls.socket = context.wrap_socket(tls.socket, server_side=True, do_handshake_on_connect=False)
    for server in (plain, tls):
        server.daemon_threads = True
        threading.Thread(target=server.serve_forever, daemon=True).start()
    threading.Timer(120, lambda: os._exit(0)).start()
    print(json.dumps({"plain": plain.server_address[1], "tls": tls.server_address[1]}), flush=True)
    for line in sys.stdin:
        command, _, argument = line.strip().partition(" ")
        reply = "ok"
        with lock:
            if command == "dc":
                dc_answers[:] = json.loads(argument)
            elif command == "portal":
                portal_answers[:] = json.loads(argument)
            elif command == "promo":
                promo_answers.clear()
                promo_answers.update(json.loads(argument))
            elif command == "clan":
                clan_answers.clear()
                clan_answers.update(json.loads(argument))
            elif command == "clanlog":
                reply = json.dumps(clan_log)
            elif command == "log":
                reply = json.dumps(log)
            elif command == "clear":
                log.clear()
                dc_answers.clear()
                portal_answers.clear()
                promo_answers.clear()
                clan_answers.clear()
                clan_log.clear()
            else:
                reply = "unknown"
        print(reply, flush=True)
    os._exit(0)


if __name__ == "__main__":
    main()
