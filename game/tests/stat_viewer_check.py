#!/usr/bin/env python3
"""A remote statistics viewer written from the message tables, against the real game.

Runs `game --headless --setting server=1` on a free loopback port, sends hostile byte strings
first (the game must keep running and accept the next viewer), then parses the catalogue,
subscribes to "Summary", decodes its rows and the option values, and reads a colour snapshot
of the window's size.
"""
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

STEP = 30  # seconds any one wait may take


def free_port():
    probe = socket.socket()
    probe.bind(('127.0.0.1', 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


def connect(port):
    deadline = time.time() + STEP
    while time.time() < deadline:
        try:
            return socket.create_connection(('127.0.0.1', port), timeout=STEP)
        except OSError:
            time.sleep(0.05)
    raise SystemExit('the game never listened on port %d' % port)


def receive(sock, count):
    data = b''
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise EOFError('the game closed the connection')
        data += chunk
    return data


def message(sock):
    length, kind = struct.unpack('<II', receive(sock, 8))
    return kind, receive(sock, length)


def frame(kind, payload=b''):
    return struct.pack('<II', len(payload), kind) + payload


def text16(value):
    data = value.encode()
    return struct.pack('<H', len(data)) + data


class Body:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, fmt):
        values = struct.unpack_from(fmt, self.data, self.at)
        self.at += struct.calcsize(fmt)
        return values[0]

    def text(self):
        length = self.take('<H')
        self.at += length
        return self.data[self.at - length:self.at].decode()


# Cells of a page's rows: the type code, then the value.
CELLS = {9: '<i', 10: '<I', 12: '<q', 13: '<f', 15: '<d', 18: '<B'}


def rows_of(data):
    body, rows = Body(data), []
    assert body.take('<B') == 1, 'page begin record first'
    body.take('<I')
    while body.at < len(data):
        record = body.take('<B')
        if record == 2:
            break
        if record == 4:
            body.take('<B')
            body.take('<H')
            continue
        assert record == 3, 'row record expected, got %d' % record
        cells = []
        for _ in range(2):
            code = body.take('<B')
            cells.append(body.text() if code == 17 else body.take(CELLS[code]))
        rows.append(cells)
    return rows


def main():
    game_path = sys.argv[1]
    scratch = tempfile.mkdtemp(prefix='kovo-viewer-')
    port = free_port()
    env = dict(os.environ, XDG_DATA_HOME=scratch, XDG_CACHE_HOME=scratch)
    game = subprocess.Popen([game_path, '--headless', '--frames', '100000', '--width', '64', '--height', '96',
                             '--setting', 'server=1', '--setting', 'server_port=%d' % port,
                             '--setting', 'editor_link_port=0'],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    try:
        hostile = [frame(22) + frame(24), struct.pack('<III', 10, 5, 3) + text16('MemProfile'),
                   struct.pack('<II', 0x7FFFFFFF, 7), b'\x04\x00\x00']
        for data in hostile:
            sock = connect(port)
            kind, _ = message(sock)
            assert kind == 0
            sock.sendall(data)
            sock.close()
            assert game.poll() is None, 'the game stopped'

        viewer = connect(port)
        kind, data = message(viewer)
        assert kind == 0, kind
        body, pages = Body(data), {}
        for _ in range(body.take('<I')):
            name, page_id = body.text(), body.take('<I')
            body.take('<B')
            pages[name] = [(body.text(), body.take('<B')) for _ in range(body.take('<I'))]
            pages[name].insert(0, page_id)
        options = {}
        for _ in range(body.take('<I')):
            name = body.text()
            options[name] = (body.take('<B'), body.take('<B'))
        assert 'MemProfile' in options, options
        viewer.sendall(frame(23) + frame(25, struct.pack('<f', 1.0)))
        viewer.sendall(frame(3, struct.pack('<I', pages['Summary'][0])) + frame(26))
        seen, order = {}, []
        deadline = time.time() + STEP
        def after_page():
            return order[order.index(1):] if 1 in order else []

        while time.time() < deadline and not (26 in seen and all(k in after_page() for k in (2, 6))):
            kind, data = message(viewer)
            seen.setdefault(kind, data)
            order.append(kind)
        rows = rows_of(seen[1])
        names = [row[0] for row in rows]
        for expected in ('Frame Time', 'FPS', 'Dips', 'Mem (MB)', '00 Total (MB)', '11 GEO Count'):
            assert expected in names, (expected, names)
        assert all(isinstance(row[1], float) for row in rows)
        values, option_names = Body(seen[6]), []
        for _ in range(values.take('<I')):
            option_names.append(values.text())
            values.take('<B')
        assert 'MemProfile' in option_names, option_names
        width, height = struct.unpack_from('<II', seen[26])
        assert (width, height) == (64, 96), (width, height)
        assert len(seen[26]) == 8 + width * height * 4
        # A frame sends the selected page's values, then the others in order. Frames before the
        # page request was read send their own kinds first, as many as the machine's load lets run.
        assert after_page(), order
        assert after_page().index(2) < after_page().index(6), order
        viewer.close()
        assert game.poll() is None, 'the game stopped'
        print('viewer check passed: %d rows, %d options, snapshot %dx%d' % (len(rows), len(options), width, height))
    finally:
        game.kill()
        game.wait()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == '__main__':
    main()
