#!/usr/bin/env python3
"""The options instance on the game's run path: the game runs headless on the fixture's level with
the "game_options" setting and its live tuning port; a tuning tool sends one partial packet while
the race runs and reads the reply, which the game serves from its frame loop.

usage: game_tuning_run_path.py GAME LEVEL_DATA
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

PACKET = b'{"header": {"partial": true}, "values": {"ColorCorrection_Hue": 0.25}}\n\n\n'


def free_port():
    with socket.socket() as probe:
        probe.bind(('127.0.0.1', 0))
        return probe.getsockname()[1]


def ask(port, deadline):
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(('127.0.0.1', port), timeout=2) as tool:
                tool.settimeout(10)
                tool.sendall(PACKET)
                reply = b''
                while True:
                    piece = tool.recv(512)
                    if not piece:
                        return reply.decode()
                    reply += piece
        except OSError:
            time.sleep(0.1)
    return None


def main():
    game, level = sys.argv[1], sys.argv[2]
    port = free_port()
    with tempfile.TemporaryDirectory() as scratch:
        # Inside the scratch folder, so that the keychain beside it ("<documents>-keychain") goes too.
        documents = os.path.join(scratch, 'documents')
        env = dict(os.environ, KOVO_DOCUMENTS_DIR=documents)
        args = [game, '--setting', 'game_options=1', '--setting', 'enable_realtime_server=1',
                '--setting', 'game_options_effects=ColorCorrection', '--setting', 'game_options_port=%d' % port,
                '--setting', 'editor_link_port=0',
                '--headless', '--frames', '100000', '--resources', level, '--level']
        process = subprocess.Popen(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        reply = ask(port, time.monotonic() + 120)
        # From outside: the port listens on the loopback address only.
        listening = None
        if shutil.which('ss'):
            listening = subprocess.run(['ss', '-Hltn', 'sport = :%d' % port], capture_output=True, text=True).stdout
        process.terminate()
        output = process.communicate(timeout=60)[0].decode(errors='replace')
        failures = []
        if listening is not None:
            addresses = [line.split()[3] for line in listening.splitlines() if line.strip()]
            if addresses != ['127.0.0.1:%d' % port]:
                failures.append('the tuning port listens on %r' % addresses)
        if reply != '3: 1 effects were not found in the map.':
            failures.append('the tuning reply was %r' % reply)
        for text in ('game options: live tuning port listening on 127.0.0.1:%d' % port,
                     'game options: created with the data folder ' + documents + '/gameoptions',
                     'TRACKING: Registering Device Specs',
                     '[GODEBUG] Data received is: {"header": {"partial": true}',
                     'UpdateMatrix ColorCorrection'):
            if text not in output:
                failures.append('missing from the log: ' + text)
        if not os.path.exists(os.path.join(documents, 'gameoptions', 'dyanmicSpecs.t')):
            failures.append('no device-specs marker')
    for failure in failures:
        print(failure)
    if failures:
        print(output[-4000:])
        return 1
    print('the game served the tuning packet: ' + reply)
    return 0


if __name__ == '__main__':
    sys.exit(main())
