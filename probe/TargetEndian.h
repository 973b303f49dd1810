#pragma once
// The target's byte order as the CPU definition and the System Setup give it. It decides the order
// of the two 32-bit halves of every 64-bit value on the probe wire: on a big-endian target the high
// half travels first, on a little-endian target the low half. True (big-endian) until set.
extern bool TargetBigEndian;
