#!/usr/bin/env python3
"""Writes the expected memory-pane dump texts of the fixed memory image, one file per display type
and byte order, from Python's own struct decoding and printf formatting (an oracle independent of
the debugger's formatter). Run from this folder: python3 make_golden.py"""

import math
import struct
from fractions import Fraction

ADDRESS = 0x0C000100
BYTE_COUNT = 0x44
IMAGE = bytes(
    b"Tevrin memory!\x00\xff"
    + bytes.fromhex("3F800000C02000007FFF800012345678")
    + bytes.fromhex("400921FB54442D180000000080000001")
    + bytes.fromhex("7FFFFFFF80000000FFFFFFFF20000000")
    + bytes.fromhex("7F8000007FC00000")
)
assert len(IMAGE) == 0x48

# name, element size, struct code, values per line
TYPES = [
    ("byte", 1, "B", 16),
    ("word", 2, "H", 8),
    ("long", 4, "I", 4),
    ("longlong", 8, "Q", 2),
    ("float", 4, "f", 4),
    ("double", 8, "d", 2),
    ("fixed16", 2, "h", 8),
    ("fixed32", 4, "i", 4),
]


def fixed(value, bits, decimals):
    scale = 1 << (bits - 1)
    sign = "+" if value >= 0 else "-"
    magnitude = Fraction(abs(value), scale)
    if value == scale - 1:
        magnitude = Fraction(1)
    units = int(magnitude * 10**decimals + Fraction(1, 2))
    whole, part = divmod(units, 10**decimals)
    return "%s%d.%0*d" % (sign, whole, decimals, part)


def text(name, value):
    if name == "byte":
        return "%02X" % value
    if name == "word":
        return "%04X" % value
    if name == "long":
        return "%08X" % value
    if name == "longlong":
        return "%016X" % value
    if name in ("float", "double"):
        width, precision = (16, 8) if name == "float" else (23, 16)
        if math.isnan(value) and math.copysign(1.0, value) < 0:
            return "%-*s" % (width, "-nan")  # the C library shows the sign of a NaN
        return "%- #*.*g" % (width, precision, value)
    if name == "fixed16":
        return fixed(value, 16, 5)
    return fixed(value, 32, 10)


def dump(name, size, code, per_line, order):
    count = (BYTE_COUNT + size - 1) // size
    values = [struct.unpack(order + code, IMAGE[i * size:(i + 1) * size])[0] for i in range(count)]
    lines = []
    for first in range(0, count, per_line):
        chunk = values[first:first + per_line]
        line = "%08X:" % (ADDRESS + first * size) + "".join(" " + text(name, v) for v in chunk)
        if name == "byte":
            line += "   " * (per_line - len(chunk)) + "  "
            line += "".join(chr(v) if 0x20 <= v <= 0x7E else "." for v in chunk)
        lines.append(line + "\n")
    return "".join(lines)


for name, size, code, per_line in TYPES:
    for order, suffix in (("<", "le"), (">", "be")):
        with open("%s-%s.txt" % (name, suffix), "w", newline="") as f:
            f.write(dump(name, size, code, per_line, order))

with open("image.bin", "wb") as f:
    f.write(IMAGE)
