#pragma once
// Helpers shared by the memory access tests: a reader that decodes a block buffer the way the
// memory view does (every 16- and 32-bit unit most significant byte first; a 64-bit unit from two
// such longs, the one at the lower address being the high half on a big-endian target), the CPU
// folder of the sample definitions for the monitor's byte order, and the code of a CError.

#include "foundation/Error.h"
#include "probe/CpuDefinition.h"
#include "probe/TargetEndian.h"
#include "support/ErrorCode.h"

#include <bit>
#include <cstdint>
#include <functional>

inline uint32_t DecodeViewLong(const uint8_t* unit)
{
    return uint32_t(unit[0]) << 24 | uint32_t(unit[1]) << 16 | uint32_t(unit[2]) << 8 | unit[3];
}

inline uint16_t DecodeViewWord(const uint8_t* unit) { return static_cast<uint16_t>(unit[0] << 8 | unit[1]); }

inline uint64_t DecodeViewQuad(const uint8_t* unit)
{
    const uint64_t lower = DecodeViewLong(unit), upper = DecodeViewLong(unit + 4);
    return TargetBigEndian ? lower << 32 | upper : upper << 32 | lower;
}

inline float DecodeViewFloat(const uint8_t* unit) { return std::bit_cast<float>(DecodeViewLong(unit)); }

inline double DecodeViewDouble(const uint8_t* unit) { return std::bit_cast<double>(DecodeViewQuad(unit)); }

// Chooses the monitor of the sample CPU that runs in both byte orders with both monitor images:
// the big-endian or the little-endian one, with the target's byte order set to match.
inline void ChooseSampleMonitor(bool monitorBigEndian)
{
    SetCpuDirectory(TEVRIN_SOURCE_DIR "/cpu/");
    PeekCpuDefinitionNoCheck("4ALittle");
    SetTargetEndian(monitorBigEndian);
}
