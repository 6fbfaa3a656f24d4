#!/usr/bin/env python3
"""The banner's transform by align mode and orientation, evaluated from the placement table.

usage: align_table.py W H w h

W and H are the screen's portrait width and height, w and h the controller view's bounds. Prints
one JSON list: for align 1 to 4, orientation 1 to 4 and the offsets (0, 0) and (7, 11), the
transform's six numbers [a, b, c, d, tx, ty] (the rotation by the orientation's angle with the
table's offset applied before it, in the rotated axes; align 2 upright is the identity).
"""
import json
import math
import sys

ANGLES = {1: 0.0, 2: 3.1415927, 3: 1.5707964, 4: -1.5707964}


def offset(align, o, W, H, w, h, X, Y):
    """The table's (tx, ty), or None for the identity."""
    table = {
        (1, 1): (X + (W - w) / 2, Y),
        (1, 2): (X + (w - W) / 2, Y - H + h),
        (1, 3): (X + (H - h) / 2, Y - W + (w + h) / 2),
        (1, 4): (X + (h - H) / 2, Y + (h - w) / 2),
        (2, 1): None,
        (2, 2): None,
        (2, 3): (W - h / 2, (h - W) / 2),
        (2, 4): ((h - W) / 2, (h - W) / 2),
        (3, 1): (X, Y),
        (3, 2): (X - W + w, Y - H + h),
        (3, 3): (X + (w - h) / 2, Y - W + (w + h) / 2),
        (3, 4): (X - H + (w + h) / 2, Y + (h - w) / 2),
        (4, 1): (X + (W - w) / 2, Y + H - h),
        (4, 2): (X + (w - W) / 2, Y),
        (4, 3): (X + (H - h) / 2, Y + (w - h) / 2),
        (4, 4): (X + (h - H) / 2, Y + W - (w + h) / 2),
    }
    return table[(align, o)]


def transform(align, o, W, H, w, h, X, Y):
    moved = offset(align, o, W, H, w, h, X, Y)
    if moved is None:
        return [1.0, 0.0, 0.0, 1.0, 0.0, 0.0]
    tx, ty = moved
    if o == 1:
        return [1.0, 0.0, 0.0, 1.0, tx, ty]
    a, b = math.cos(ANGLES[o]), math.sin(ANGLES[o])
    c, d = -b, a
    return [a, b, c, d, a * tx + c * ty, b * tx + d * ty]


def main(argv):
    if len(argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    W, H, w, h = (float(value) for value in argv[1:])
    rows = []
    for align in range(1, 5):
        for o in range(1, 5):
            for X, Y in ((0, 0), (7, 11)):
                rows.append({'align': align, 'o': o, 'x': X, 'y': Y,
                             't': transform(align, o, W, H, w, h, float(X), float(Y))})
    json.dump(rows, sys.stdout)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
