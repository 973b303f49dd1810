/*
 * Routes each display type to the probe primitive of its element width, and carries edited values,
 * fills and single sets to the target. The dump reader and the verified write run on a link the
 * caller already holds, and let errors pass up. The fill and the set take the link themselves,
 * catch CError, and announce the written range only after success, once the guard's scope has
 * closed.
 */
#include "views/data/core/MemoryTarget.h"

#include "execution/ExecutionControl.h"
#include "execution/RunCommands.h"
#include "execution/Worker.h"
#include "execution/WorkerJobs.h"
#include "foundation/Error.h"
#include "foundation/Thread.h"
#include "probe/Link.h"
#include "probe/MemoryPages.h"
#include "probe/TargetFill.h"
#include "probe/TargetMemory.h"
#include "views/data/core/MemoryDialogRules.h"

#include <cstring>

void CProbeDumpReader::Read(MemoryDisplayType type, void* wire, uint32_t address, uint32_t count)
{
    switch (type) {
    case MemoryDisplayType::Byte: ReadMemoryBytes(wire, address, count, kMemoryReadTimeoutMs); break;
    // Fixed-point types share the integer reads of their width, as only their text differs.
    case MemoryDisplayType::Word:
    case MemoryDisplayType::Fixed16: ReadMemoryWords(wire, address, count, kMemoryReadTimeoutMs); break;
    case MemoryDisplayType::Long:
    case MemoryDisplayType::Fixed32: ReadMemoryLongs(wire, address, count, kMemoryReadTimeoutMs); break;
    case MemoryDisplayType::Float: ReadMemoryFloats(wire, address, count, kMemoryReadTimeoutMs); break;
    case MemoryDisplayType::Longlong: ReadMemoryQuads(wire, address, count, kMemoryReadTimeoutMs); break;
    case MemoryDisplayType::Double: ReadMemoryDoubles(wire, address, count, kMemoryReadTimeoutMs); break;
    }
}

uint64_t WriteVerifyMemoryValue(MemoryDisplayType type, uint32_t address, uint64_t bits)
{
    switch (type) {
    case MemoryDisplayType::Byte: return WriteVerifyByte(address, static_cast<uint8_t>(bits));
    case MemoryDisplayType::Word: return WriteVerifyWord(address, static_cast<uint16_t>(bits));
    case MemoryDisplayType::Long: return WriteVerifyLong(address, static_cast<uint32_t>(bits));
    case MemoryDisplayType::Longlong:
        // The quad goes out as two halves: 0x1122334455667788 gives low 0x55667788 and high
        // 0x11223344.
        return WriteVerifyQuad(address, static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
    case MemoryDisplayType::Float: {
        float value;
        const uint32_t in = static_cast<uint32_t>(bits);
        // Copies the bit pattern; a cast would convert the number instead. Bits 0x3F800000 must
        // become 1.0f, not 1065353216.0f.
        std::memcpy(&value, &in, sizeof value);
        const float back = WriteVerifyFloat(address, value);
        uint32_t out;
        std::memcpy(&out, &back, sizeof out);
        return out;
    }
    case MemoryDisplayType::Double: {
        double value;
        std::memcpy(&value, &bits, sizeof value);
        const double back = WriteVerifyDouble(address, value);
        uint64_t out;
        std::memcpy(&out, &back, sizeof out);
        return out;
    }
    case MemoryDisplayType::Fixed16: {
        uint16_t back = 0;
        WriteVerifyWordInto(back, address, static_cast<uint16_t>(bits));
        return back;
    }
    case MemoryDisplayType::Fixed32: {
        uint32_t back = 0;
        WriteVerifyLongInto(back, address, static_cast<uint32_t>(bits));
        return back;
    }
    }
    return bits;
}

namespace {

// Adapter: WaitProbeStatus takes a function without arguments.
void SleepOneMillisecond() { SleepMilliseconds(1); }

}  // namespace

void FillTargetMemory(uint32_t start, uint32_t end, uint64_t value, int sizeIndex)
{
    const uint32_t size = static_cast<uint32_t>(ElementSizeOfIndex(sizeIndex));
    const uint32_t low = static_cast<uint32_t>(value), high = static_cast<uint32_t>(value >> 32);
    // Compares the distance, not the byte count: 4-byte elements from 0 to 0xFFFC are 0xFFFC apart
    // and still go direct, although they cover 0x10000 bytes. An end below start wraps to a huge
    // 64-bit distance, so the count below never sees one.
    if (uint64_t(end) - start >= kDirectFillLimit) {
        FillMemoryJob(start, end, kDirectFillLimit, low, high, static_cast<int>(size));
        return;
    }
    // end is itself filled, hence the + 1: 0x1000 to 0x100C in 4-byte elements is 0xC / 4 + 1 = 4
    // elements.
    const uint32_t count = (end - start) / size + 1;
    try {
        CLinkGuard link(ELinkOnError::StayParked);
        switch (size) {
        case 1: FillMemoryBytes(start, count, static_cast<uint8_t>(low)); break;
        case 2: FillMemoryWords(start, count, static_cast<uint16_t>(low)); break;
        case 4: FillMemoryLongs(start, count, low); break;
        default: FillMemoryQuads(start, count, low, high); break;
        }
        // Waits while the guard still holds the link; a CError from here also skips the
        // notification.
        WaitProbeStatus(1000, &SleepOneMillisecond);
    } catch (const CError& error) {
        ReportError(error);
        return;
    }
    NotifyMemoryWritten(start, count * size);
}

void SetTargetMemory(uint32_t address, uint64_t value, int sizeIndex)
{
    const uint32_t size = static_cast<uint32_t>(ElementSizeOfIndex(sizeIndex));
    const uint32_t low = static_cast<uint32_t>(value), high = static_cast<uint32_t>(value >> 32);
    try {
        // The guard lives in the try block, so it is destroyed before the handler reports or the
        // panes are notified.
        CLinkGuard link(ELinkOnError::StayParked);
        switch (size) {
        case 1: WriteMemoryByteAndFlush(address, static_cast<uint8_t>(low)); break;
        case 2: WriteMemoryWordAndFlush(address, static_cast<uint16_t>(low)); break;
        case 4: WriteMemoryLongAndFlush(address, low); break;
        default: WriteMemoryQuadAndFlush(address, low, high); break;
        }
    } catch (const CError& error) {
        ReportError(error);
        return;
    }
    NotifyMemoryWritten(address, size);
}
