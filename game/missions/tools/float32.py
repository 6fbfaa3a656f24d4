"""32-bit float arithmetic for the outside checks: every operation rounds as the game's floats do
(struct rounding after each step), libm's powf and ceilf through ctypes, and the game's counters'
saturated truncation."""
import ctypes
import ctypes.util
import struct

libm = ctypes.CDLL(ctypes.util.find_library('m'))
libm.powf.restype = ctypes.c_float
libm.powf.argtypes = [ctypes.c_float, ctypes.c_float]
libm.ceilf.restype = ctypes.c_float
libm.ceilf.argtypes = [ctypes.c_float]


def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]


def add(a, b):
    return f32(f32(a) + f32(b))


def sub(a, b):
    return f32(f32(a) - f32(b))


def mul(a, b):
    return f32(f32(a) * f32(b))


def div(a, b):
    return f32(f32(a) / f32(b))


def count(x):
    """A float counter truncated into 0 ... 2^32 - 1 (NaN and negatives give 0)."""
    if not (x > 0):
        return 0
    if x >= 4294967296.0:
        return 4294967295
    return int(x)
