#!/usr/bin/env python3
"""Writes the monitor images of the sample CPU definitions in this folder.

The images stand in for the probe-side debug monitors. The simulated probe carries out the
monitor's work itself, so only the container matters: a binary block image (blocks of a 4-byte
big-endian address, a 4-byte big-endian length and the data bytes) holding one block at address 0
whose length is a multiple of 4. The bytes are our own: a header naming the image, then a small
SuperH idle loop in the monitor's byte order.

Run it from anywhere; it rewrites the .mon files beside itself.
"""

import os
import struct

# file name -> (CPU it serves, big-endian?)
MONITORS = {
    "mon4Big_B.mon": ("SH4-Big", True),
    "mon4Big_L.mon": ("SH4-Big", False),
    "mon4ALittle_B.mon": ("SH4A-Little", True),
    "mon4ALittle_L.mon": ("SH4A-Little", False),
    "mon2AFpu_B.mon": ("SH2A-FPU", True),
    "monDsp_B.mon": ("SH-DSP", True),
    "mon4ADual_L.mon": ("SH4A-Dual", False),
}

IMAGE_SIZE = 256
NOP = 0x0009
BRA_SELF = 0xAFFE  # bra . (displacement -2 words)


def image(cpu: str, big_endian: bool) -> bytes:
    header = f"TEVRIN MONITOR {cpu} {'BIG' if big_endian else 'LITTLE'}".encode("ascii")
    header = header.ljust(64, b"\0")
    word = ">H" if big_endian else "<H"
    code = b"".join(struct.pack(word, w) for w in [NOP] * 8 + [BRA_SELF, NOP])
    body = header + code
    body = body.ljust(IMAGE_SIZE, b"\xff")
    return struct.pack(">II", 0, len(body)) + body


def main() -> None:
    folder = os.path.dirname(os.path.abspath(__file__))
    for name, (cpu, big_endian) in MONITORS.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(image(cpu, big_endian))


if __name__ == "__main__":
    main()
