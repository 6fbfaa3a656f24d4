#!/usr/bin/env python3
"""The run path as a newcomer meets it: the game run headless on a level of the game data.

usage: run_path_check.py GAME EXPECTED_EXIT [--expect TEXT]... [--refuse TEXT]... -- GAME_OPTIONS...

Runs GAME with GAME_OPTIONS and checks its exit status (0, or "nonzero"), that each --expect text
appears in its output in the order given, and that no --refuse text appears at all.
"""
import subprocess
import sys


def main(argv):
    if len(argv) < 3 or '--' not in argv:
        print(__doc__, file=sys.stderr)
        return 2
    game, expected_exit = argv[1], argv[2]
    split = argv.index('--')
    checks, options = argv[3:split], argv[split + 1:]
    expects, refuses = [], []
    for flag, text in zip(checks[::2], checks[1::2]):
        (expects if flag == '--expect' else refuses).append(text)
    run = subprocess.run([game] + options, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
    output = run.stdout.decode('utf-8', 'replace')
    failures = []
    if expected_exit == 'nonzero':
        if run.returncode == 0:
            failures.append('the game exited 0 where a failure was expected')
    elif run.returncode != int(expected_exit):
        failures.append('the game exited %d, not %s' % (run.returncode, expected_exit))
    position = 0
    for text in expects:
        found = output.find(text, position)
        if found < 0:
            where = 'at all' if output.find(text) < 0 else 'after the texts before it'
            failures.append('missing %s: %r' % (where, text))
        else:
            position = found + len(text)
    for text in refuses:
        if text in output:
            failures.append('refused text present: %r' % text)
    if failures:
        print(output[-20000:])
        for failure in failures:
            print('FAIL: ' + failure)
        return 1
    print('run path checked: %d texts in order, exit %d' % (len(expects), run.returncode))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
