#!/usr/bin/env python3
"""Promotion and social-network test server of one test: a plain and (with --pki) a TLS listener
on 127.0.0.1, ports written to --ports as JSON. Answers come from --script (JSON, read on each
request): {"path": [answer, ...]} where an answer is {"status": 200, "body": "...", "headers": {},
"delay": 0}; answers of a path are taken in turn and the last one repeats; a missing path gets a
404. Each request is appended to --log as one JSON line with the decrypted "data" parameter (of
the query or a form body) under "query" and the number of answers begun before it arrived under
"answers_before". Ends itself after 60 s."""
import argparse, base64, hashlib, http.server, json, os, ssl, subprocess, sys, threading, time, urllib.parse

parser = argparse.ArgumentParser()
parser.add_argument('--ports', required=True)
parser.add_argument('--script', required=True)
parser.add_argument('--log', required=True)
parser.add_argument('--key', required=True, help='link key in hexadecimal')
parser.add_argument('--pki', default='')
parser.add_argument('--key-text', default='', help='the link key as text, for page validation values')
args = parser.parse_args()
served = {}
# Answers whose sending has begun (after their delay); each request's record holds the count at its
# arrival, which tells whether it was sent before or after an earlier request's answer.
answers_sent = [0]
lock = threading.Lock()


def decrypt(text):
    try:
        raw = base64.b64decode(text, validate=True)
    except Exception:
        return None
    result = subprocess.run(['openssl', 'enc', '-d', '-des-ecb', '-provider', 'legacy', '-provider', 'default',
                             '-K', args.key], input=raw, capture_output=True)
    return result.stdout.decode('utf-8', 'replace') if result.returncode == 0 else None


def data_of(text):
    # The envelope "data=" + base64 + "&enc=2": base64 is not percent-encoded, so it is cut by hand.
    start = text.find('data=')
    if start < 0:
        return None
    end = text.find('&', start + 5)
    return text[start + 5:] if end < 0 else text[start + 5:end]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, *unused):
        pass

    def answer(self, method):
        length = int(self.headers.get('Content-Length') or 0)
        body = self.rfile.read(length).decode('utf-8', 'replace') if length else ''
        path, _, query = self.path.partition('?')
        record = {'method': method, 'path': path, 'query_text': query, 'body': body,
                  'if_none_match': self.headers.get('If-None-Match', '')}
        for source in (query, body):
            data = data_of(source)
            if data is not None:
                record['query'] = decrypt(data)
                break
        with lock:
            record['answers_before'] = answers_sent[0]
            with open(args.log, 'a') as log:
                log.write(json.dumps(record) + '\n')
            try:
                script = json.load(open(args.script))
            except Exception:
                script = {}
            answers = script.get(path)
            if answers:
                index = min(served.get(path, 0), len(answers) - 1)
                served[path] = served.get(path, 0) + 1
                reply = answers[index]
            else:
                reply = {'status': 404, 'body': 'not found'}
        time.sleep(reply.get('delay', 0))
        with lock:
            answers_sent[0] += 1
        text = reply.get('body', '')
        if '%VALIDATION%' in text:
            # The page validation value: MD5 of the decrypted "tk" followed by the link key.
            fields = urllib.parse.parse_qs(record.get('query') or '')
            token = fields.get('tk', [''])[0]
            key_text = args.key_text or bytes.fromhex(args.key).decode('latin-1')
            text = text.replace('%VALIDATION%', hashlib.md5((token + key_text).encode()).hexdigest())
        payload = text.encode('utf-8')
        status = reply.get('status', 200)
        self.send_response(status)
        for name, value in reply.get('headers', {}).items():
            self.send_header(name, value)
        self.send_header('Content-Length', str(0 if status == 304 else len(payload)))
        self.end_headers()
        if status != 304:
            self.wfile.write(payload)

    def do_GET(self):
        self.answer('GET')

    def do_POST(self):
        self.answer('POST')


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


plain = Server(('127.0.0.1', 0), Handler)
ports = {'plain': plain.server_address[1]}
servers = [plain]
if args.pki:
    tls = Server(('127.0.0.1', 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(args.pki, 'server.pem'), os.path.join(args.pki, 'server.key'))
    tls.socket = context.wrap_socket(tls.socket, server_side=True)
    ports['tls'] = tls.server_address[1]
    servers.append(tls)
for server in servers:
    threading.Thread(target=server.serve_forever, daemon=True).start()
with open(args.ports + '.tmp', 'w') as out:
    json.dump(ports, out)
os.rename(args.ports + '.tmp', args.ports)
time.sleep(60)
