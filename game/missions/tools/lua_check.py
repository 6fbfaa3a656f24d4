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
- In a level of records, recomputed in Python: the fog colours SetFogColor packs (each channel
  truncated toward zero, taken as unsigned and cut to 255, alpha 255 by default), the movie speeds
  PlayMovie sets in 16.16 (clamped to 1 ... 2, rounded; NaN and infinities are 1), the shake
  amplitudes ShakeCamera starts (by the "shakeType" index, in radians of 32-bit floats), and the
  IsLookingAt answers from the dot product of the observer's forward direction (an entity's or the
  level camera's, -4) with the direction to the target against the cosine of half the angle.
"""
import math
import os
import struct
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


# Removed when the script ends, however it ends.
scratch = tempfile.TemporaryDirectory()
tmp = scratch.name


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

# 8. A level of records: fog, movie speeds, shakes and IsLookingAt.
def world(chunks):
    """Each chunk's printed lines and effects, as one dict a chunk."""
    results, current = [], {'print': [], 'level': []}
    for line in tool('world', *chunks).decode().splitlines():
        word, _, rest = line.partition(' ')
        if word == 'end':
            results.append(current)
            current = {'print': [], 'level': []}
        elif word in ('print', 'level'):
            current[word].append(rest)
        else:
            current[word] = rest
    check(len(results) == len(chunks), 'world: %d chunks, %d answers' % (len(chunks), len(results)))
    return results


def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]


def truncate(x):
    """A number read as an integer: toward zero; non-finite or beyond 32 bits is 0."""
    if not math.isfinite(x):
        return 0
    t = int(x)
    return t if -2**31 <= t < 2**31 else 0


def channel(value, fallback):
    v = fallback if value is None else truncate(value)
    return min(v & 0xFFFFFFFF, 255)


# Each row: the Lua arguments, and the numbers Python reads of them (None: no number).
fog_rows = [
    ('300, -1, 10', (300, -1, 10, None)),
    ('0, 0, 0', (0, 0, 0, None)),
    ('12, 34, 56, 78', (12, 34, 56, 78)),
    ('255, 256, -256, 0', (255, 256, -256, 0)),
    ('1.9, 2.5, -0.5, 254.99', (1.9, 2.5, -0.5, 254.99)),
    ("'x', '7', nil, 'y'", (None, 7, None, None)),
    ('0/0, 1/0, 2^40, -2^31', (float('nan'), float('inf'), 2.0**40, -2.0**31)),
]
answers = world(['SetFogColor(%s)' % lua_args for lua_args, _ in fog_rows])
for (lua_args, (r, g, b, a)), answer in zip(fog_rows, answers):
    colour = channel(a, 255) << 24 | channel(r, 0) << 16 | channel(g, 0) << 8 | channel(b, 0)
    expected = ['fog colour %08X' % colour]
    check(answer['level'] == expected, 'SetFogColor(%s): game %s, python %s' % (lua_args, answer['level'], expected))

speed_rows = [('0.5', 0.5), ('3', 3.0), ('1.5', 1.5), ('1', 1.0), ('2', 2.0), ('1/3 + 1', 1 / 3 + 1),
              ('1.00001', 1.00001), ('1.99999', 1.99999), ('0/0', float('nan')), ('1/0', float('inf')),
              ('-1/0', float('-inf')), ('nil', None), ("'x'", None), ("'1.75'", 1.75)]
answers = world(['PlayMovie("m", %s)' % lua_arg for lua_arg, _ in speed_rows])
for (lua_arg, speed), answer in zip(speed_rows, answers):
    s = 1.0 if speed is None or not math.isfinite(speed) else min(max(speed, 1.0), 2.0)
    expected = str(math.floor(s * 65536 + 0.5))
    check(answer.get('movie') == expected, 'PlayMovie(m, %s): game %s, python %s' % (lua_arg, answer.get('movie'), expected))

SHAKE_TYPES = ['light', 'strong', 'side', 'hard']
shake_rows = [("'unknown', 500", 'unknown', None), ("'light', 500", 'light', None), ("'strong', 500, 40", 'strong', 40),
              ("'side', 500, 33", 'side', 33), ("'hard', 500, 70.9", 'hard', 70.9), ("'light', 500, -15", 'light', -15),
              ("nil, 500, 7", None, 7), ("'Light', 500, 9", 'Light', 9), ("'side', 500, 'x'", 'side', None),
              ("'hard', 500, 2^40", 'hard', 2.0**40), ("'strong', 500, 0/0", 'strong', float('nan'))]
answers = world(['ShakeCamera(%s)' % lua_args for lua_args, _, _ in shake_rows])
for (lua_args, name, intensity), answer in zip(shake_rows, answers):
    k = f32(100.0 if intensity is None else float(truncate(intensity)))
    # The type's entries are found as the game's names are, ignoring case.
    lowered = [t.lower() for t in SHAKE_TYPES]
    index = lowered.index(name.lower()) if name is not None and name.lower() in lowered else -1
    a, b = {0: (0.0, f32(0.5 * k)), 1: (0.0, k), 2: (f32(0.5 * k), 0.0), 3: (k, 0.0)}.get(index, (k, k))
    degrees = f32(0.017453292)
    expected = (f32(a * degrees), f32(b * degrees))
    got = tuple(f32(float(v)) for v in answer.get('shake', 'nan nan').split())
    check(got == expected, 'ShakeCamera(%s): game %s, python %s' % (lua_args, got, expected))


def euler(angles):
    half = [v * 3.1415927 / 180.0 / 2.0 for v in angles]
    sx, sy, sz = (math.sin(h) for h in half)
    cx, cy, cz = (math.cos(h) for h in half)
    return (sx * cz * cy + sy * cx * sz, sy * cx * cz - cy * sx * sz,
            cy * cx * sz - sy * sx * cz, cy * cx * cz + sy * sx * sz)


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def rotate(q, v):
    """The engine's rotation of a vector: v + 2w (v x u) + 2 (v x u) x u, u the vector part (it turns
    by minus the angle about the axis)."""
    u, w = q[:3], q[3]
    t = cross(v, u)
    c = cross(t, u)
    return tuple(v[i] + 2 * w * t[i] + 2 * c[i] for i in range(3))


def looking(rotation, origin, target, angle, in_space):
    forward = list(rotate(euler(rotation), (0.0, -1.0, 0.0)))
    v = [t - o for t, o in zip(target, origin)]
    if not in_space:
        forward[2] = v[2] = 0.0
    lf, lv = math.sqrt(sum(c * c for c in forward)), math.sqrt(sum(c * c for c in v))
    if lf == 0.0 or lv == 0.0:
        return 'false', 1.0
    dot = sum(f * w for f, w in zip(forward, v)) / (lf * lv)
    half = 0.02617993950843811 if angle < 1.0 else angle / 2.0 * math.pi / 180.0
    return ('true' if dot >= math.cos(half) else 'false'), abs(dot - math.cos(half))


# Each row: the observer's rotation and position, the target's position, the angle and the 3D flag.
looking_rows = [
    ((0, 0, 0), (0, 0, 0), (0, -10, 0), 10, False),
    ((0, 0, 0), (0, 0, 0), (0, 10, 0), 10, False),
    ((0, 0, 90), (0, 0, 0), (10, 0, 0), 10, False),
    ((0, 0, 90), (0, 0, 0), (-10, 0, 0), 10, False),
    ((0, 0, 0), (0, 0, 0), (4, -10, 0), 45, False),
    ((0, 0, 0), (0, 0, 0), (4, -10, 0), 40, False),
    ((0, 0, 0), (0, 0, 0), (10, -10, 0), 91, False),
    ((0, 0, 0), (0, 0, 0), (10, -10, 0), 89, False),
    ((0, 0, 0), (0, 0, 0), (0, -10, 12), 90, False),
    ((0, 0, 0), (0, 0, 0), (0, -10, 12), 90, True),
    ((0, 0, 0), (0, 0, 0), (0, -10, 12), 120, True),
    ((0, 0, 0), (1, 2, 3), (1.2, -50, 3), 0, False),
    ((0, 0, 0), (1, 2, 3), (3, -50, 3), 0.5, False),
    ((30, 45, 60), (5, -3, 2), (-4, 7, 9), 170, True),
    ((30, 45, 60), (5, -3, 2), (-4, 7, 9), 120, True),
    ((-10, 200, 370), (0, 0, 0), (3, 8, -2), 100, True),
    ((-10, 200, 370), (0, 0, 0), (3, 8, -2), 60, False),
    ((0, 0, 135), (2, 2, 0), (12, 12, 0), 30, False),
    ((0, 0, 0), (0, 0, 0), (0, 0, 0), 360, True),
    ((0, 0, 0), (0, 0, 0), (0, 0, 5), 360, False),
]
chunks, expected, close = [], [], []
for rotation, origin, target, angle, in_space in looking_rows:
    chunks.append('SetEntityRotation("a", %r, %r, %r) SetEntityPosition("a", %r, %r, %r) '
                  'SetEntityPosition("b", %r, %r, %r) print(IsLookingAt("a", "b", %r, %s))'
                  % (*rotation, *origin, *target, angle, 'true' if in_space else 'false'))
    answer, margin = looking(rotation, origin, target, angle, in_space)
    expected.append(answer)
    if margin < 1e-4:
        close.append(chunks[-1])
check(not close, 'IsLookingAt rows too close to the cone to decide: %s' % close)
for chunk, answer, want in zip(chunks, world(chunks), expected):
    check(answer['print'] == [want], '%s: game %s, python %s' % (chunk, answer['print'], want))
check({'true', 'false'} <= set(expected), 'IsLookingAt rows answer both ways')

# The level camera as the observer (-4): its forward direction is the same turn of (0, -1, 0).
camera_rows = [
    ((0, 0, 0), (0, 0, 0), (0, -10, 0), 10, False),
    ((0, 0, 90), (0, 0, 0), (10, 0, 0), 10, False),
    ((0, 0, 90), (0, 0, 0), (-10, 0, 0), 10, False),
    ((0, 0, 0), (0, 5, 0), (3, -5, 20), 60, True),
    ((0, 0, 0), (0, 5, 0), (3, -5, 20), 60, False),
    ((30, 45, 60), (1, 1, 1), (-4, 7, 9), 170, True),
    ((30, 45, 60), (1, 1, 1), (-4, 7, 9), 120, True),
    ((20, 0, 180), (0, 0, 0), (0, 0, 0), 360, True),
]
chunks, expected, close = [], [], []
for rotation, origin, target, angle, in_space in camera_rows:
    chunks.append('camera %r %r %r %r %r %r' % (*rotation, *origin))
    chunks.append('SetEntityPosition("b", %r, %r, %r) print(IsLookingAt(-4, "b", %r, %s))'
                  % (*target, angle, 'true' if in_space else 'false'))
    answer, margin = looking(rotation, origin, target, angle, in_space)
    expected.append(answer)
    if margin < 1e-4:
        close.append(chunks[-1])
check(not close, 'IsLookingAt rows of the camera too close to the cone to decide: %s' % close)
answers = world(chunks)[1::2]
for chunk, answer, want in zip(chunks[1::2], answers, expected):
    check(answer['print'] == [want], 'camera %s: game %s, python %s' % (chunk, answer['print'], want))
check({'true', 'false'} <= set(expected), 'IsLookingAt rows of the camera answer both ways')

if failures:
    sys.exit('%d checks failed' % len(failures))
print('all checks passed')
