/*
 * Joins memory and cores into one simulated board, moves blocks between that memory and a
 * big-endian wire buffer, and counts the board's timers on by arithmetic. Both transfer directions
 * share one walker, which sends contiguous stretches to a bulk copy and the rest to single element
 * accesses. Timer state has no copy here: an advance reads the start, constant and counter
 * registers from simulated memory and stores the new count there, so a value written to them
 * counts from the next advance.
 */
#include "sim/SimTarget.h"

#include <algorithm>
#include <cstring>

namespace {

// Puts the bytes together most significant first, so the result does not depend on the host's byte
// order.
uint32_t WireValue(const uint8_t* e, unsigned unit)
{
    return unit == 4 ? (uint32_t(e[0]) << 24) | (uint32_t(e[1]) << 16) | (uint32_t(e[2]) << 8) | e[3]
        : unit == 2  ? (uint32_t(e[0]) << 8) | e[1]
                     : e[0];
}

void PutWire(uint8_t* e, uint32_t value, unsigned unit)
{
    // Unit 4 shifts by 24, 16, 8 and 0, so the top byte goes first; value bits above the unit are
    // dropped.
    for (unsigned i = 0; i < unit; ++i)
        e[i] = static_cast<uint8_t>(value >> (8 * (unit - 1 - i)));
}

// Copies whole elements between the wire and memory, reversing each one on a little-endian target.
void CopyElements(uint8_t* to, const uint8_t* from, size_t bytes, unsigned unit, bool swap)
{
    // Single bytes have no order to reverse, and a big-endian target already holds elements as the
    // wire carries them.
    if (!swap || unit == 1) {
        std::memcpy(to, from, bytes);
        return;
    }
    // bytes must be a multiple of unit, or the last reversal would run past the end; WalkBlock
    // trims its spans to that.
    for (size_t i = 0; i < bytes; i += unit)
        std::reverse_copy(from + i, from + i + unit, to + i);
}

}  // namespace

CSimTarget::CSimTarget(const SSimBoard& board) : m_board(board), m_memory(board)
{
    // The cores are built on the one m_memory, which is declared before m_cores and therefore
    // outlives them.
    for (int i = 0; i < board.cores; ++i)
        m_cores.push_back(std::make_unique<CShCpu>(board.family, m_memory));
    ResetCores();
    // Power-on values of the timers: the constant register all ones, a count-down counter too.
    for (const SSimTimer& timer : board.timers) {
        // Four bytes are a case of their own because shifting a 32-bit one by 32 is undefined; two
        // bytes give (1 << 16) - 1 = 0xFFFF.
        const uint32_t ones = timer.counterSize == 4 ? 0xFFFFFFFFu : (1u << (8 * timer.counterSize)) - 1;
        m_memory.WriteValue(timer.constant, timer.counterSize, ones);
        if (!timer.countUp)
            m_memory.WriteValue(timer.counter, timer.counterSize, ones);
    }
}

void CSimTarget::ResetCores()
{
    for (auto& core : m_cores) {
        core->Reset();
        core->Regs().pc = m_board.resetPc;
        core->R(15) = m_board.resetSp;
    }
}

// Walks a block of whole elements: onSpan(memory, offset, bytes) for each stretch that lies side
// by side in memory, onSingle(address, offset) for each element that must go alone.
template <typename OnSpan, typename OnSingle>
static void WalkBlock(CSimMemory& memory, uint32_t address, unsigned unit, uint32_t count, bool write,
                      OnSpan onSpan, OnSingle onSingle)
{
    // Kept in 64 bits because the product can exceed 32: 0x40000000 elements of 4 bytes are 4 GiB.
    const uint64_t total = uint64_t(count) * unit;
    uint64_t done = 0;
    while (done < total) {
        const uint32_t at = address + static_cast<uint32_t>(done);
        uint32_t length = 0;
        uint8_t* span = memory.Span(at, static_cast<uint32_t>(std::min<uint64_t>(total - done, UINT32_MAX)),
                                    write, length);
        // Leaves whole elements only: a span of 10 bytes with unit 4 is copied as 8, and the
        // element cut by its end goes through onSingle on the next pass.
        length -= length % unit;
        if (span && length > 0) {
            onSpan(span, done, length);
            done += length;
        } else {
            onSingle(at, done);
            done += unit;
        }
    }
}

void CSimTarget::ReadBlock(uint32_t address, unsigned unit, uint32_t count, uint8_t* wire)
{
    const bool swap = !m_memory.BigEndian();
    WalkBlock(
        m_memory, address, unit, count, false,
        [&](const uint8_t* span, uint64_t offset, uint32_t bytes) {
            CopyElements(wire + offset, span, bytes, unit, swap);
        },
        [&](uint32_t at, uint64_t offset) { PutWire(wire + offset, m_memory.ReadValue(at, unit), unit); });
}

void CSimTarget::WriteBlock(uint32_t address, unsigned unit, uint32_t count, const uint8_t* wire)
{
    const bool swap = !m_memory.BigEndian();
    WalkBlock(
        m_memory, address, unit, count, true,
        [&](uint8_t* span, uint64_t offset, uint32_t bytes) {
            CopyElements(span, wire + offset, bytes, unit, swap);
        },
        [&](uint32_t at, uint64_t offset) { m_memory.WriteValue(at, unit, WireValue(wire + offset, unit)); });
}

void CSimTarget::AdvanceTimers(uint64_t rounds)
{
    // The new count is computed in one go, so the cost does not grow with the number of rounds.
    if (rounds == 0)
        return;
    for (const SSimTimer& timer : m_board.timers) {
        if ((m_memory.ReadValue(timer.start, timer.startSize) & timer.startMask) == 0)
            continue;
        const uint64_t top = timer.counterSize == 4 ? 0xFFFFFFFFull : (1ull << (8 * timer.counterSize)) - 1;
        const uint64_t constant =
            timer.constant ? m_memory.ReadValue(timer.constant, timer.counterSize) & top : 0;
        // The cycle holds both 0 and the constant, hence one more than the constant.
        const uint64_t period = constant + 1;
        uint64_t value = m_memory.ReadValue(timer.counter, timer.counterSize) & top;
        bool flag = false;
        if (!timer.countUp) {
            // Down to 0, then the constant again.
            if (rounds <= value) {
                // Arriving exactly at 0 is no underflow yet; that takes one more round.
                value -= rounds;
            } else {
                // With value 2, constant 9 and 5 rounds the count runs 1, 0, 9, 8, 7, and the
                // formula gives 9 - (5 - 2 - 1) % 10 = 7.
                value = constant - (rounds - value - 1) % period;
                flag = true;
            }
        } else {
            uint64_t left = rounds;
            if (value > constant) {
                // Above the compare value the counter runs on to the top of its width and wraps.
                const uint64_t toWrap = top - value + 1;
                // From 0xFFFE in a 16-bit counter toWrap is 2. This wrap sets no flag, and the
                // rounds left over count on from 0.
                if (left < toWrap) {
                    value += left;
                    left = 0;
                } else {
                    left -= toWrap;
                    value = 0;
                }
            }
            if (left > 0) {
                if (value + left <= constant) {
                    value += left;
                } else {
                    // With value 3, constant 9 and 8 rounds left, six reach 9, the seventh gives 0
                    // and the eighth 1: (8 - 6 - 1) % 10 = 1.
                    value = (left - (constant - value) - 1) % period;
                    flag = true;
                }
            }
        }
        m_memory.WriteValue(timer.counter, timer.counterSize, static_cast<uint32_t>(value));
        // The flag is ORed in so that the other control bits survive, and once however many
        // periods went by.
        if (flag && timer.control)
            m_memory.WriteValue(timer.control, timer.controlSize,
                                m_memory.ReadValue(timer.control, timer.controlSize) | timer.flagMask);
    }
}

void CSimTarget::LogBranch(int core, uint32_t source, uint32_t destination)
{
    m_branches.push_back({core, source, destination});
    if (m_branches.size() > kBranchLogSize)
        m_branches.pop_front();
}
