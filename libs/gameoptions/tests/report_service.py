#!/usr/bin/env python3
"""The options service's report page on 127.0.0.1 for tests: POST /track/registerdevice/track.php,
the form read with parse_qs and its "json" with json.loads, each report logged as one line of
compact JSON to LOG_FILE. With --hold the answer waits until the file HOLD_FILE exists. Prints
its port on the first line and ends itself after 60 s.

usage: report_service.py LOG_FILE [--hold HOLD_FILE]
"""
import http.server
import json
import os
import sys
import threading
import time
import urllib.parse

LOG_FILE = sys.argv[1]
HOLD_FILE = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == '--hold' else None


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        length = int(self.headers.get('Content-Length', '0'))
        body = self.rfile.read(length).decode('utf-8')
        if self.path != '/track/registerdevice/track.php':
            self.send_error(404)
            return
        form = urllib.parse.parse_qs(body, keep_blank_values=True)
        entry = {'content_type': self.headers.get('Content-Type'), 'json_text': form.get('json', [''])[0]}
        try:
            entry['report'] = json.loads(entry['json_text'])
        except ValueError as error:
            entry['error'] = str(error)
        with open(LOG_FILE, 'a') as log:
            log.write(json.dumps(entry) + '\n')
        if HOLD_FILE is not None:
            end = time.monotonic() + 30
            while not os.path.exists(HOLD_FILE) and time.monotonic() < end:
                time.sleep(0.02)
        self.send_response(200)
        self.send_header('Content-Type', 'text/plain')
        self.send_header('Content-Length', '2')
        self.end_headers()
        self.wfile.write(b'OK')

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
print(server.server_address[1], flush=True)
threading.Timer(60, server.shutdown).start()
server.serve_forever()
