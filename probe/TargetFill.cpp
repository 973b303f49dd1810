#include "probe/TargetFill.h"

#include "probe/CpuDefinition.h"
#include "probe/Opcodes.h"
#include "probe/ProbeCommandBuffer.h"
#include "probe/TargetEndian.h"
#include "probe/TargetMemory.h"

#include <array>

namespace {

// --- Bit commands ------------------------------------------------------------------------------------

void SendBitCommand(uint8_t opcode, uint32_t address, uint32_t operand, uint32_t operandSize)
{
    SendWriteRequest(address, [=](uint32_t at) {
        PushByte(opcode);
        PushLong(at);
        if (operandSize == 2)
            PushWord(static_cast<uint16_t>(operand));
        else
            PushLong(operand);
    });
}

// --- Fill routines -------------------------------------------------------------------------------------
// Each routine is run by the monitor with R4 on a slot that holds the address of the last element.
// It loads the start address (the A words) and the pattern (the P words, or the immediate of
// MOV #imm for bytes) PC-relative, branches to the store, and then repeats "advance, store,
// compare with the last address" until the last element is stored. 0 marks the A and P words.

constexpr uint16_t kFill8[17] = {0xD102, 0xD203, 0xD303, 0xA008, 0x6542, 0x0009, 0,      0,     0,
                                 0,      0,      0,      0x7108, 0x1120, 0x1131, 0x3510, 0x8BFA};
constexpr uint16_t kFill4[12] = {0xD101, 0xD202, 0xA005, 0x6342, 0, 0, 0, 0, 0x7104, 0x2122, 0x3310, 0x8BFB};
constexpr uint16_t kFill2[11] = {0xD101, 0x9203, 0xA004, 0x6342, 0, 0, 0, 0x7102, 0x2121, 0x3310, 0x8BFB};
constexpr uint16_t kFill1[10] = {0xD101, 0xE200, 0xA003, 0x6342, 0, 0, 0x7101, 0x2120, 0x3310, 0x8BFB};

// The two 16-bit halves of a 32-bit quantity in the order the chosen monitor loads them: the high
// half first for the big-endian monitor, the low half first for the little-endian one.
std::array<uint16_t, 2> MonitorHalves(uint32_t value)
{
    const auto high = static_cast<uint16_t>(value >> 16);
    const auto low = static_cast<uint16_t>(value);
    if (IsMonitorBigEndian())
        return {high, low};
    return {low, high};
}

const SMemoryFillRoutine& RoutineOfSize(uint32_t elementSize)
{
    for (const SMemoryFillRoutine& routine : MemoryFillRoutine)
        if (routine.elementSize == elementSize)
            return routine;
    return MemoryFillRoutine[3];
}

// Patches a copy of the routine with the start address and the pattern (the quad's halves) and
// sends it with the address of the last element.
void SendFill(uint32_t elementSize, uint32_t start, uint32_t count, uint32_t patternLow, uint32_t patternHigh)
{
    if (count == 0)
        return;
    const SMemoryFillRoutine& routine = RoutineOfSize(elementSize);
    std::array<uint16_t, 17> words{};
    std::copy(routine.words, routine.words + routine.wordCount, words.begin());

    const auto address = MonitorHalves(start);
    words[routine.addressWord] = address[0];
    words[routine.addressWord + 1] = address[1];
    uint16_t* pattern = &words[routine.patternWord];
    switch (elementSize) {
    case 8: {
        // The big-endian monitor stores the first long at the lower address: the high 32 bits
        // there on a big-endian target, the low 32 bits on a little-endian one. The
        // little-endian monitor takes everything least significant first.
        const bool highFirst = IsMonitorBigEndian() && TargetBigEndian;
        const auto first = MonitorHalves(highFirst ? patternHigh : patternLow);
        const auto second = MonitorHalves(highFirst ? patternLow : patternHigh);
        pattern[0] = first[0];
        pattern[1] = first[1];
        pattern[2] = second[0];
        pattern[3] = second[1];
        break;
    }
    case 4: {
        const auto halves = MonitorHalves(patternLow);
        pattern[0] = halves[0];
        pattern[1] = halves[1];
        break;
    }
    case 2: pattern[0] = static_cast<uint16_t>(patternLow); break;
    default:
        // MOV #imm,R2: the fill byte is the immediate, the instruction's high byte stays.
        pattern[0] = static_cast<uint16_t>((pattern[0] & 0xFF00) | (patternLow & 0xFF));
        break;
    }

    PushByte(PROBE_OPEN_GROUP);
    PushByte(PROBE_RUN_CODE_WITH_PARAMETER);
    PushByte(static_cast<uint8_t>(routine.wordCount));
    for (uint32_t i = 0; i < routine.wordCount; ++i)
        PushWord(words[i]);
    PushLong(start + (count - 1) * elementSize);
    PushByte(PROBE_CLOSE_GROUP);
    FlushCommands();
}

}  // namespace

const SMemoryFillRoutine MemoryFillRoutine[4] = {
    {8, kFill8, 17, 6, 8, 4},
    {4, kFill4, 12, 4, 6, 2},
    {2, kFill2, 11, 4, 6, 1},
    {1, kFill1, 10, 4, 1, 1},
};

// --- Bit commands ------------------------------------------------------------------------------------------

void OrMemoryLong(uint32_t address, uint32_t value) { SendBitCommand(PROBE_OR_LONG, address, value, 4); }

void AndMemoryLong(uint32_t address, uint32_t mask) { SendBitCommand(PROBE_AND_LONG, address, mask, 4); }

void OrMemoryWord(uint32_t address, uint16_t value) { SendBitCommand(PROBE_OR_WORD, address, value, 2); }

void AndMemoryWord(uint32_t address, uint16_t mask) { SendBitCommand(PROBE_AND_WORD, address, mask, 2); }

void AndOrMemoryLong(uint32_t address, uint32_t andMask, uint32_t orValue)
{
    SendWriteRequest(address, [=](uint32_t at) {
        PushByte(PROBE_AND_OR_LONG);
        PushLong(at);
        PushLong(andMask);
        PushLong(orValue);
    });
}

void OrMemoryLongAndFlush(uint32_t address, uint32_t value)
{
    OrMemoryLong(address, value);
    FlushCommands();
}

// --- Fill
// ------------------------------------------------------------------------------------------------------

void FillMemoryQuads(uint32_t start, uint32_t count, uint32_t low, uint32_t high)
{
    SendFill(8, start, count, low, high);
}

void FillMemoryLongs(uint32_t start, uint32_t count, uint32_t value) { SendFill(4, start, count, value, 0); }

void FillMemoryWords(uint32_t start, uint32_t count, uint16_t value) { SendFill(2, start, count, value, 0); }

void FillMemoryBytes(uint32_t start, uint32_t count, uint8_t value) { SendFill(1, start, count, value, 0); }
