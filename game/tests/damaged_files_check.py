#!/usr/bin/env python3
"""The game's start on a copy of its data folder in which some files are damaged.

usage: damaged_files_check.py DATA COPY PATH:KIND... -- CHECK...

Copies the data folder DATA into COPY (made afresh; the files are hard links, the game only reads
them), replaces each PATH (relative to DATA) by a damaged file of that KIND, and runs the check
command CHECK (game_run_check.py with its options) with "--resources COPY" added to the game's
options, which follow its last "--". Its exit status is the check's.

KIND is one of:
  empty      a file of no bytes
  truncated  the first half of the file
  garbage    as many bytes as the file, none of them its own (a fixed pattern: the run repeats)
  magic      the file with its first four bytes replaced (a wrong signature before good data)
"""
import os
import shutil
import subprocess
import sys


def damaged(data, kind):
    if kind == 'empty':
        return b''
    if kind == 'truncated':
        return data[:len(data) // 2]
    if kind == 'garbage':
        return bytes((i * 151 + 89) % 256 for i in range(len(data)))
    if kind == 'magic':
        return b'\x7fBAD' + data[4:]
    raise ValueError('unknown kind of damage: ' + kind)


def main(argv):
    if '--' not in argv or argv.index('--') < 4:
        print(__doc__, file=sys.stderr)
        return 2
    split = argv.index('--')
    source, copy, plants, check = argv[1], argv[2], argv[3:split], argv[split + 1:]
    if '--' not in check:
        print('damaged_files_check: the check command has no game options ("--")', file=sys.stderr)
        return 2
    shutil.rmtree(copy, ignore_errors=True)
    shutil.copytree(source, copy, symlinks=True, copy_function=os.link)
    for plant in plants:
        path, _, kind = plant.rpartition(':')
        target = os.path.join(copy, path)
        with open(target, 'rb') as original:
            data = original.read()
        # The link goes; the data folder's own file stays as it was.
        os.remove(target)
        with open(target, 'wb') as planted:
            planted.write(damaged(data, kind))
    options_at = len(check) - check[::-1].index('--')
    command = check[:options_at] + ['--resources', copy] + check[options_at:]
    status = subprocess.call(command)
    if status == 0:
        shutil.rmtree(copy, ignore_errors=True)
    return status


if __name__ == '__main__':
    sys.exit(main(sys.argv))
