#!/usr/bin/env python3
"""Recomputes the thirty-frame table (double precision, low three bits cleared) and the graded
start's bar per step in float32 with its grade window, and compares them with start_table."""
import math
import struct
import subprocess
import sys


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def share(num, rng):
    if not rng > 0.0:
        return 0.0
    s = f32(num / rng)
    return s if math.isfinite(s) else 0.0


def advance(p, top, t):
    v = f32(t["qteSpeed"] * f32(share(f32(top - t["minSpeed"]), f32(t["maxSpeed"] - t["minSpeed"])) + 1.0))
    p = f32(p + v)
    peak = t["qteMaxSpeedPoint"]
    if peak > p:
        g = share(f32(peak - p), peak)
        p = f32(p + f32(v * f32(math.sqrt(max(f32(1.0 - g), 0.0)))))
    elif p < 100.0:
        g = share(f32(p - peak), f32(100.0 - peak))
        p = f32(p + f32(v * f32(math.sqrt(max(f32(1.0 - g), 0.0)))))
    return p


def grade(x, accel, t):
    limit = f32(f32(t["margin"] * share(f32(accel - t["minAccel"]), f32(t["maxAccel"] - t["minAccel"]))) + 0.5)
    if x < -0.5:
        return 1
    if x > limit:
        return 2
    return 3


def main():
    out = subprocess.run([sys.argv[1]], check=True, capture_output=True, text=True).stdout.split("\n")
    t = {"qteSpeed": f32(0.9), "qteMaxSpeedPoint": f32(55.0), "minSpeed": f32(120.0), "maxSpeed": f32(320.0),
         "minAccel": f32(2.0), "maxAccel": f32(9.0), "margin": f32(0.6)}
    failures = 0
    bars = {}
    for line in out:
        parts = line.split()
        if not parts:
            continue
        if parts[0] == "frame":
            k, start, length = int(parts[1]), int(parts[2]), int(parts[3])
            want = int(math.floor(k * 33.333333333333336)) & ~7
            want_next = int(math.floor((k + 1) * 33.333333333333336)) & ~7
            if start != want or length != want_next - want:
                print("frame", k, "got", start, length, "want", want, want_next - want)
                failures += 1
        elif parts[0] == "bar":
            top, step, progress, g = float(parts[1]), int(parts[2]), float(parts[3]), int(parts[4])
            p = bars.get(top, 0.0)
            p = advance(p, f32(top), t)
            bars[top] = p
            x = f32(f32(p - 50.0) * f32(0.036))
            want_grade = grade(x, f32(5.0), t)
            if abs(p - progress) > 1e-4 * max(1.0, abs(p)) or g != want_grade:
                print("bar", top, step, "got", progress, g, "want", p, want_grade)
                failures += 1
    if not bars:
        print("no bar lines")
        failures += 1
    print("checked; failures:", failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
