#!/usr/bin/env python3
"""The level scripting checked from outside with Debian's lua5.1 and luac5.1.

usage: lua_check.py TOOL

- Every generated handler text of the fixtures passes `luac5.1 -p`, and a handler with a syntax
  error does not (so the check runs the real compiler).
- The prelude runs in lua5.1 with Lua stand-ins of the functions it calls, under a small scheduler
  of coroutines, and yields the same waits in the same order as the game's state running the same
  scripts.
- lua5.1's print of (1, nil, "a") writes the game's debug text plus its newline.
- The sandbox scripts succeed in lua5.1 and fail in the game's state.
- The Euler quaternions of the script functions, recomputed in Python.
- A number passed where a text is expected arrives as lua5.1's tostring text of it.
- GetWaitTime, recomputed in Python: t + s - (t mod s) with C's remainder (its sign is t's), s the
  last update's milliseconds and at least 1, the result within 32 bits.
"""
import math
import os
import subprocess
import sys
import tempfile

TOOL = sys.argv[1]
failures = []


def tool(*args):
    return subprocess.run([TOOL, *args], capture_output=True, check=True).stdout


def lua(script):
    return subprocess.run(['lua5.1', '-'], input=script.encode(), capture_output=True)


def check(ok, what):
    if not ok:
        failures.append(what)
        print('FAIL ' + what)


tmp = tempfile.mkdtemp()


def write(name, text):
    path = os.path.join(tmp, name)
    with open(path, 'w') as out:
        out.write(text)
    return path


# 1. Generated texts: (entity, parameter, argument list, body, compiles).
handlers = [
    ('race', 'OnStart', '_countdownEnabled',
     '\n  print("race script: OnStart, countdown " .. tostring(_countdownEnabled))\n  Wait(500)\n  '
     'print("race script: 500 ms later", GetEntityId(-1) > 0)', True),
    ('race', 'OnFinish', '', ' print("race script: OnFinish")', True),
    ('Ramp 2', 'OnSpawn', '', " print('spawn', GetEntityId(-1)) Wait(100) print('spawned')", True),
    ('gate', 'OnEnter', '', " print(GetEntityId(-1) == GetEntityId('gate')) Wait(1000)", True),
    ('a-b.c', 'OnTimer', '', 'print(1) -- a last line that is a comment', True),
    ('empty args', 'OnExit', 'a, b', '', True),
    ('broken', 'Broken', '', ' if then', False),
]
for entity, parameter, arguments, body, compiles in handlers:
    text = tool('text', entity, parameter, arguments, write('body.lua', body))
    result = subprocess.run(['luac5.1', '-p', '-'], input=text, capture_output=True)
    check((result.returncode == 0) == compiles, 'luac5.1 -p of %s %s: %s' % (entity, parameter, result.stderr))

# 2. The prelude's waits, in lua5.1 and in the game's state.
stand_ins = '''
function OnWait(time) end
function GetWaitTime(time) end
function StartDialog(text, type, time) end
function IsDialogOpen() return false end
function _StartSlowMotion(ratio, time) end
function _StopSlowMotion(time) end
function IsTimeSpeedChanging() return false end
'''
scheduler = '''
local co = coroutine.create(Main)
while true do
  local ok, value = coroutine.resume(co)
  if not ok then error(value) end
  if coroutine.status(co) == 'dead' then break end
  local wait = 0
  if type(value) == 'number' and value > 0 then
    wait = value >= 2147483647 and 2147483647 or (value - math.fmod(value, 1))
  end
  io.write('wait ', string.format('%d', wait), '\\n')
end
'''
scripts = [
    'function Main() Wait(100) Wait(0) Wait(250.7) Wait(-3) Wait("x") Wait(1e12) end',
    'n = 3 function IsDialogOpen() n = n - 1 return n > 0 end '
    'function Main() Wait(100) ShowDialog("hi", 1, 2000) Wait(7) end',
    'k = 2 function IsTimeSpeedChanging() k = k - 1 return k >= 0 end '
    'function Main() StartSlowMotion(0.5, 100, true) Wait(10) k = 2 StopSlowMotion(100, 1) Wait(20) '
    'StopSlowMotion(100, true) Wait(30) end',
    'function Main() StartSlowMotion(0.5, 100) StopSlowMotion(100, false) end',
]
prelude = tool('prelude').decode()
for script in scripts:
    path = write('script.lua', script)
    game = [line for line in tool('waits', path).decode().splitlines() if line.startswith('wait ')]
    reference = lua(stand_ins + prelude + script + scheduler)
    check(reference.returncode == 0, 'lua5.1 runs the prelude: %s' % reference.stderr)
    expected = reference.stdout.decode().splitlines()
    check(game == expected, 'waits of %r: game %s, lua5.1 %s' % (script, game, expected))

# 3. print.
game_print = tool('print')
lua_print = lua('print(1, nil, "a")').stdout
check(lua_print == game_print + b'\n', 'print: game %r, lua5.1 %r' % (game_print, lua_print))

# 4. The sandbox.
probe = os.path.join(tmp, 'probe.txt')
sandbox = [
    'local f = assert(io.open(%r, "w")) f:write("x") f:close()' % probe,
    'assert(os.getenv("PATH"))',
    'assert(require("string"))',
    'assert(loadfile(%r))' % write('loaded.lua', 'return 1'),
    'assert(dofile(%r) == 1)' % write('done.lua', 'return 1'),
]
for script in sandbox:
    check(lua(script).returncode == 0, 'lua5.1 runs %s' % script)
    answer = [line for line in tool('chunk', write('sandbox.lua', script)).decode().splitlines()
              if line in ('ok', 'error')]
    check(answer == ['error'], 'the game refuses %s (%s)' % (script, answer))

# 5. Euler quaternions.
for angles in [(0, 0, 90), (90, 0, 0), (0, 90, 0), (30, 45, 60), (-10, 200, 370), (0, 0, 0)]:
    half = [a * 3.1415927 / 180.0 / 2.0 for a in angles]
    sx, sy, sz = (math.sin(h) for h in half)
    cx, cy, cz = (math.cos(h) for h in half)
    expected = (sx * cz * cy + sy * cx * sz, sy * cx * cz - cy * sx * sz,
                cy * cx * sz - sy * sx * cz, cy * cx * cz + sy * sx * sz)
    got = [float(v) for v in tool('euler', *map(str, angles)).split()]
    check(all(abs(g - e) < 2e-6 for g, e in zip(got, expected)), 'euler %s: %s against %s' % (angles, got, expected))

# 6. Numbers as texts.
numbers = ['1/3', '1e21', '-0.0', '2^53 + 1', '255']
received = tool('texts', *numbers).decode().splitlines()
reference = lua(''.join('print(tostring(%s))\n' % n for n in numbers))
check(reference.returncode == 0, 'lua5.1 prints the numbers: %s' % reference.stderr)
expected = reference.stdout.decode().splitlines()
check(received == expected, 'numbers as texts: game %s, lua5.1 %s' % (received, expected))

# 7. GetWaitTime.
def wait_time(step, t):
    s = max(step, 1)
    remainder = int(math.fmod(t, s))
    return min(max(t + s - remainder, -2**31), 2**31 - 1)


times = [0, 1, 19, 20, 21, 100, 119, 1000, -1, -20, -30, 2**31 - 1, -2**31]
for step in [0, 1, 20, 33, 1000]:
    got = [int(line.split()[1]) for line in tool('waittime', str(step), *map(str, times)).decode().splitlines()]
    expected = [wait_time(step, t) for t in times]
    check(got == expected, 'GetWaitTime at %d ms steps: game %s, python %s' % (step, got, expected))

if failures:
    sys.exit('%d checks failed' % len(failures))
print('all checks passed')
