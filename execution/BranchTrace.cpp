/*
 * Drives the target's branch-trace hardware through a table of interchangeable drivers, one per
 * trace row, and turns their different layouts into plain source and destination records. The
 * trace keyword picks a row and lets its init allocate buffers; the row's registers are first
 * written when AttachTraceDriver makes it current. Start, stop, reset and read calls then go
 * through the current driver, and with nothing attached they land on row 0, which does nothing.
 * Everything shares the one Trace state, so a caller selects the core, reads, and then fetches the
 * records, which a new keyword line or ResetBranchTrace discards.
 */
#include "execution/BranchTrace.h"

#include "execution/Neighbours.h"
#include "probe/CpuDefinition.h"
#include "probe/MemoryPages.h"
#include "probe/ProbeCommandBuffer.h"
#include "probe/TargetFill.h"
#include "probe/TargetMemory.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr uint8_t kTraceSetUpOpcode = 0xB4;
constexpr uint8_t kTraceReadOpcode = 0xB5;
constexpr uint32_t kTraceRamTimeoutMs = 5000;
constexpr uint32_t kProbeReplyTimeoutMs = 1000;

struct STraceState {
    // A copy of the driver in force. Its pointers are null until first use, which is why Current()
    // and ReadTraceKeyword test them.
    TraceDriver current{};
    // The row chosen by the CPU definition. It becomes the current driver only at
    // AttachTraceDriver and survives a detach, so the same row can be attached again.
    int selectedRow = 0;
    int core = 0;
    // One buffer per core. The second stays empty for single-core rows, and Records() relies on
    // that to fall back to the first.
    std::vector<STraceRecord> records[2];
    // Ring size in entries, which is also the number of entries each probe read returns; zero
    // while no row is set up.
    uint32_t capacity = 0;
    uint32_t count = 0;
    uint32_t addressMask = 0xFFFFFFFF;
    // Four parallel blocks of the trace-RAM rows: the same byte position in each belongs to the
    // same branch.
    std::array<std::array<uint8_t, kTraceRawBlockBytes>, 4> raw{};
    // Row-specific words.
    uint32_t traceRamOffset = 0;                   // rows 2 and 4
    uint32_t countRegister = 0, dataRegister = 0;  // rows 7 and 8
    uint32_t stoppedCores = 0;                     // row 10: bit per core
    uint32_t coreCounts[2] = {0, 0};               // row 10
    bool fifoRegistersRead = false;                // row 3
    uint16_t fifoRegisters[4] = {};                // row 3: kept, used by nothing
};

STraceState Trace;

// --- Register programs ------------------------------------------------------------------------------

enum class EStep : uint8_t {
    W8,
    W16,
    W32Flushed,
    AndLong,
    OrLong,
    SetUp2Fixed,    // set-up packet, k = 2, the two fixed registers of row 6
    SetUpData2,     // set-up packet, k = 2, the data register twice (rows 7, 8)
    SetUp4,         // set-up packet, k = 4 (rows 9, 10)
    ReadDiscarded,  // a trace read whose entries are dropped (rows 7, 8)
};
// One action of a register program. The packet and read steps take their registers from RunProgram
// or Trace, so their address and value are zero.
struct SStep {
    EStep kind;
    uint32_t address;
    uint32_t value;
};
struct SProgram {
    const SStep* steps;
    size_t count;
};
// Takes the length from the array type, so adding a step to a program needs no count to be
// updated.
template <size_t N> constexpr SProgram P(const SStep (&steps)[N]) { return {steps, N}; }
constexpr SProgram kNone{nullptr, 0};

using E = EStep;
// Row 1.
constexpr SStep kAttach1[] = {{E::W16, 0xFFFD8010, 0x4004},
                              {E::W16, 0xFFFD8012, 0x4004},
                              {E::W16, 0xFFFD800A, 7},
                              {E::W16, 0xFFFD800A, 0},
                              {E::W16, 0xFFFD8002, 1}};
constexpr SStep kDetach1[] = {{E::W16, 0xFFFD8002, 0}};
// Start also clears 0xFFFD8008, the flags word in which Read1 looks for the wrap bit, so a new
// trace isn't taken for a wrapped one. The write to 0xFFFD8002 comes last because detach and stop
// switch the trace off through that same register.
constexpr SStep kStart1[] = {
    {E::W16, 0xFFFD800A, 7}, {E::W16, 0xFFFD800A, 0}, {E::W16, 0xFFFD8008, 0}, {E::W16, 0xFFFD8002, 1}};
// Row 2.
constexpr SStep kAttach2[] = {
    {E::W16, 0xFFFE280A, 7}, {E::W16, 0xFFFE280A, 0}, {E::W16, 0xFFFE2800, 4}, {E::W16, 0xFFFE2802, 9}};
constexpr SStep kDetach2[] = {{E::W16, 0xFFFE2802, 0}};
constexpr SStep kStart2[] = {
    {E::W16, 0xFFFE280A, 7}, {E::W16, 0xFFFE280A, 0}, {E::W16, 0xFFFE2808, 0}, {E::W16, 0xFFFE2802, 9}};
// Row 3.
constexpr SStep kAttach3[] = {{E::W16, 0xFFFE0440, 6},
                              {E::W16, 0xFFFC0C00, 0x200},
                              {E::W16, 0xFFFC0C00, 0x201},
                              {E::W16, 0xFFFC0C14, 0}};
constexpr SStep kDetach3[] = {{E::W16, 0xFFFC0C00, 0}, {E::W16, 0xFFFC0C14, 0}};
// Row 4.
constexpr SStep kAttach4[] = {
    {E::W16, 0x8607FFFA, 3}, {E::W16, 0x8607FFFA, 0}, {E::W16, 0x8607FFF0, 4}, {E::W16, 0x8607FFF2, 5}};
constexpr SStep kDetach4[] = {{E::W16, 0x8607FFF0, 0}, {E::W16, 0x8607FFF2, 0}};
constexpr SStep kStart4[] = {
    {E::W16, 0x8607FFFA, 3}, {E::W16, 0x8607FFFA, 0}, {E::W16, 0x8607FFF8, 0}, {E::W16, 0x8607FFF2, 5}};
// Stop leaves 0x8607FFF0 as attach set it, because kStart4 doesn't write that register again.
// Detach clears both.
constexpr SStep kStop4[] = {{E::W16, 0x8607FFF2, 0}};
// Row 5.
constexpr SStep kAttach5[] = {{E::AndLong, 0xFFFFF3C0, 0xF1FFFFFF}, {E::OrLong, 0xFFFFF3C0, 0x800}};
// Clears bit 11, the 0x800 that attach set. Bits 27-25, which attach cleared with 0xF1FFFFFF, are
// not restored.
constexpr SStep kDetach5[] = {{E::AndLong, 0xFFFFF3C0, 0xFFFFF7FF}};
// Row 6.
constexpr SStep kAttach6[] = {
    {E::AndLong, 0xFFFFFF98, 0xF1FFFFFF}, {E::OrLong, 0xFFFFFF98, 0x800}, {E::SetUp2Fixed, 0, 0}};
constexpr SStep kDetach6[] = {{E::AndLong, 0xFFFFFF98, 0xFFFFF7FF}};
// Rows 7 and 8.
constexpr SStep kAttach78[] = {
    {E::W8, 0xFF2000BC, 0}, {E::W8, 0xFF2000BC, 7}, {E::SetUpData2, 0, 0}, {E::ReadDiscarded, 0, 0}};
constexpr SStep kDetach78[] = {{E::W8, 0xFF2000BC, 0}};
// Row 9.
constexpr SStep kAttach9[] = {{E::W32Flushed, 0xFF200440, 1},
                              {E::W32Flushed, 0xFF200444, 200},
                              {E::W32Flushed, 0xFC100400, 1},
                              {E::SetUp4, 0, 0}};
constexpr SStep kDetach9[] = {
    {E::W32Flushed, 0xFF200440, 0}, {E::W32Flushed, 0xFF200444, 0}, {E::W32Flushed, 0xFC100400, 0}};
// Row 10.
constexpr SStep kAttach10[] = {{E::W32Flushed, 0xFF400440, 1}, {E::W32Flushed, 0xFF400444, 200},
                               {E::W32Flushed, 0xFF440440, 1}, {E::W32Flushed, 0xFF440444, 200},
                               {E::W32Flushed, 0xFC100400, 1}, {E::SetUp4, 0, 0}};
constexpr SStep kDetach10[] = {{E::W32Flushed, 0xFF400440, 0},
                               {E::W32Flushed, 0xFF400444, 0},
                               {E::W32Flushed, 0xFF440440, 0},
                               {E::W32Flushed, 0xFF440444, 0},
                               {E::W32Flushed, 0xFC100400, 0}};
// Row 11.
constexpr SStep kAttach11[] = {
    {E::W16, 0xFFFE2810, 0x4004}, {E::W16, 0xFFFE280A, 7}, {E::W16, 0xFFFE280A, 0}, {E::W16, 0xFFFE2802, 1}};
constexpr SStep kDetach11[] = {{E::W16, 0xFFFE2802, 0}};
// Start doesn't repeat the 0x4004 written to 0xFFFE2810, so attach must have run before it.
constexpr SStep kStart11[] = {
    {E::W16, 0xFFFE280A, 7}, {E::W16, 0xFFFE280A, 0}, {E::W16, 0xFFFE2808, 0}, {E::W16, 0xFFFE2802, 1}};

// Per row: attach, detach, start, stop.
struct SRowPrograms {
    SProgram attach, detach, start, stop;
};
// Indexed by the same row number as TraceDriverTable, so the two tables must stay in step. Rows 1,
// 2 and 11 stop with their detach program, while row 4 has a shorter one of its own.
const SRowPrograms kRowPrograms[kTraceDriverCount] = {
    {kNone, kNone, kNone, kNone},
    {P(kAttach1), P(kDetach1), P(kStart1), P(kDetach1)},
    {P(kAttach2), P(kDetach2), P(kStart2), P(kDetach2)},
    {P(kAttach3), P(kDetach3), kNone, kNone},
    {P(kAttach4), P(kDetach4), P(kStart4), P(kStop4)},
    {P(kAttach5), P(kDetach5), kNone, kNone},
    {P(kAttach6), P(kDetach6), kNone, kNone},
    {P(kAttach78), P(kDetach78), kNone, kNone},
    {P(kAttach78), P(kDetach78), kNone, kNone},
    {P(kAttach9), P(kDetach9), kNone, kNone},
    {P(kAttach10), P(kDetach10), kNone, kNone},
    {P(kAttach11), P(kDetach11), P(kStart11), P(kDetach11)},
};

// Tells the probe which registers to read for a trace. The capacity goes into the packet, so a
// row's init must have run first.
void SendSetUpPacket(std::initializer_list<uint32_t> registers)
{
    const uint32_t k = static_cast<uint32_t>(registers.size());
    PushByte(kTraceSetUpOpcode);
    // The length counts everything after itself: four header bytes, 4 bytes per register and the
    // closing zero. Two registers give 13 and four give 21.
    PushWord(static_cast<uint16_t>(4 + 4 * k + 1));
    PushByte(0x02);
    PushByte(0x02);
    PushByte(static_cast<uint8_t>(Trace.capacity));
    PushByte(static_cast<uint8_t>(k));
    for (uint32_t address : registers)
        PushLong(address);
    PushByte(0x00);
    FlushCommands();
}

// 0xB5, then capacity entries of entryBytes; each 4-byte part within the probe's reply time.
void ReadProbeEntries(std::vector<uint32_t>& words, uint32_t entryBytes)
{
    SendCommandByte(kTraceReadOpcode);
    // Counts 32-bit words, not entries: with a capacity of 16, 8-byte entries give 32 words and
    // 16-byte entries give 64. The probe's whole answer has to be taken, so unused entries are
    // received as well and the row's reader sorts them out.
    const uint32_t count = Trace.capacity * (entryBytes / 4);
    words.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        words[i] = LoadBigEndian32(ReceiveReply(4, kProbeReplyTimeoutMs));
}

// Plays the steps in table order, which matters because several programs write the same register
// twice. Plain writes are only queued, and pending remembers that a flush is still owed at the
// end; an empty program sends nothing.
void RunProgram(const SProgram& program)
{
    bool pending = false;
    for (size_t i = 0; i < program.count; ++i) {
        const SStep& step = program.steps[i];
        switch (step.kind) {
        case EStep::W8:
            WriteMemoryByte(step.address, static_cast<uint8_t>(step.value));
            pending = true;
            break;
        case EStep::W16:
            WriteMemoryWord(step.address, static_cast<uint16_t>(step.value));
            pending = true;
            break;
        case EStep::W32Flushed: WriteMemoryLongAndFlush(step.address, step.value); break;
        case EStep::AndLong:
            AndMemoryLong(step.address, step.value);
            pending = true;
            break;
        case EStep::OrLong:
            OrMemoryLong(step.address, step.value);
            pending = true;
            break;
        case EStep::SetUp2Fixed:
            SendSetUpPacket({0xFFFFFFAC, 0xFFFFFFBC});
            // The packet ends with its own flush, so no writes are left waiting.
            pending = false;
            break;
        case EStep::SetUpData2:
            SendSetUpPacket({Trace.dataRegister, Trace.dataRegister});
            pending = false;
            break;
        case EStep::SetUp4:
            SendSetUpPacket({0xFC100420, 0xFC100424, 0xFC100428, 0xFC10042C});
            pending = false;
            break;
        case EStep::ReadDiscarded: {
            std::vector<uint32_t> discarded;
            // The set-up packet before this step in kAttach78 tells the probe what to read. The
            // reply must still be received in full, or its bytes would be taken for the answer to
            // the next command.
            ReadProbeEntries(discarded, 8);
            break;
        }
        }
    }
    if (pending)
        FlushCommands();
}

std::vector<STraceRecord>& Buffer(int core) { return Trace.records[core & 1]; }

// Capacity bounds what is read, room is the number of records allocated. Without bothCores the
// second buffer is left alone, which works because ReadTraceKeyword frees both buffers before it
// calls an init.
void Allocate(uint32_t capacity, uint32_t room, bool bothCores)
{
    Trace.capacity = capacity;
    Trace.records[0].assign(room, STraceRecord{0, 0});
    if (bothCores)
        Trace.records[1].assign(room, STraceRecord{0, 0});
    Trace.addressMask = 0xFFFFFFFF;
}

// "Power" rows: capacity 2^n, bounded so that a ring fits the raw read area.
bool AllocatePower(uint32_t n, bool bothCores = false)
{
    // Accepts 2 to 1024 entries; at 4 bytes each the largest ring takes 4096 bytes of a raw block.
    if (n == 0 || n > 10)
        return false;
    Allocate(1u << n, 1u << n, bothCores);
    return true;
}

// --- Init operations ----------------------------------------------------------------------------------

constexpr uint32_t kTraceRamOffsets[6] = {0x600, 0x400, 0, 0x600, 0x400, 0};

// Row 0 means no trace, so it accepts no size but 0 and allocates nothing.
bool Init0(uint32_t n) { return n == 0; }
bool Init1(uint32_t n) { return AllocatePower(n, true); }
bool Init2(uint32_t n)
{
    if (n < 8 || n > 10)  // the offset table has entries for 8, 9 and 10 only
        return false;
    Allocate(1u << n, 1u << n, false);
    // For n = 9 this picks offset 0x400 for a ring of 512 entries, or 0x800 bytes. Each of the
    // three sizes ends within the 0x1000 bytes between two blocks.
    Trace.traceRamOffset = kTraceRamOffsets[n - 8];
    return true;
}
bool Init3(uint32_t n)
{
    if (n == 0)
        return false;
    // The row has a fixed depth of 16 rounds, whatever nonzero n the line gives.
    Allocate(16, 256, false);
    Trace.fifoRegistersRead = false;
    return true;
}
bool Init4(uint32_t n)
{
    if (n < 5 || n > 7)
        return false;
    Allocate(1u << n, 1u << n, false);
    // For n = 5 the ring has 32 entries at offset 0x600, for n = 7 it has 128 at offset 0.
    Trace.traceRamOffset = kTraceRamOffsets[n - 5];
    return true;
}
bool InitPower(uint32_t n) { return AllocatePower(n); }
bool Init6(uint32_t n)
{
    if (!AllocatePower(n))
        return false;
    // Must follow the allocation, which resets the mask. Read6 delivers 28-bit addresses, so
    // whoever compares them with full addresses needs this mask.
    Trace.addressMask = 0x0FFFFFFF;
    return true;
}
bool Init7(uint32_t n)
{
    if (!AllocatePower(n))
        return false;
    // Attach sends the data register to the probe and Read78 polls the count register, so both
    // must be set before the driver is attached. Init8 differs from this init in these two
    // addresses alone.
    Trace.countRegister = 0xFF80003C;
    Trace.dataRegister = 0xFF800038;
    return true;
}
bool Init8(uint32_t n)
{
    if (!AllocatePower(n))
        return false;
    Trace.countRegister = 0xFF100018;
    Trace.dataRegister = 0xFF100014;
    return true;
}
bool Init10(uint32_t n)
{
    // Here n is the number of entries itself and not a power of two.
    if (n == 0 || n > kTraceMaximumCapacity)
        return false;
    Allocate(n, n, true);
    // Stop marks and counts from an earlier set-up would otherwise let Read10 answer without
    // reading the probe.
    Trace.stoppedCores = 0;
    Trace.coreCounts[0] = Trace.coreCounts[1] = 0;
    return true;
}

// Empties both buffers and zeroes the counts, so pointers from GetTraceRecords no longer hold and
// Records() returns null until the next init.
void FreeBuffers()
{
    Trace.records[0].clear();
    Trace.records[0].shrink_to_fit();
    Trace.records[1].clear();
    Trace.records[1].shrink_to_fit();
    Trace.capacity = 0;
    Trace.count = 0;
}

// --- Register operations ----------------------------------------------------------------------------

template <int Row> void AttachRow()
{
    // A new attach may find changed register contents, so Read3 has to read them again.
    if (Row == 3)
        Trace.fifoRegistersRead = false;
    RunProgram(kRowPrograms[Row].attach);
}
template <int Row> void DetachRow() { RunProgram(kRowPrograms[Row].detach); }
template <int Row> void StartRow() { RunProgram(kRowPrograms[Row].start); }
template <int Row> void StopRow() { RunProgram(kRowPrograms[Row].stop); }

void Nothing() { }
// Row 10 has no start or stop registers to write: these two only keep the bit of the selected
// core, which Read10 uses to tell when both cores have stopped.
void Start10() { Trace.stoppedCores &= ~(1u << (Trace.core & 1)); }
void Stop10() { Trace.stoppedCores |= 1u << (Trace.core & 1); }

// --- Reading ---------------------------------------------------------------------------------------------

uint32_t Read0() { return 0; }

// Where a trace-RAM row keeps its write pointer and flags, and which flag bit says that the ring
// has wrapped.
struct STraceRamLayout {
    uint32_t pointer;
    uint32_t flags;
    uint16_t wrapBit;
};

// Reads B bytes of block i of a trace-RAM ring into the raw area; row 11 splits the ring across
// two banks.
void ReadTraceRamBlocks(int row, uint32_t bytes)
{
    const uint32_t ring = Trace.capacity * 4;
    for (uint32_t i = 0; i < 4; ++i) {
        uint8_t* raw = Trace.raw[i].data();
        switch (row) {
        case 1:
            // The two cores' areas alternate every 0x1000 bytes, so the blocks of one core lie
            // 0x2000 apart.
            ReadMemoryLongs(raw, (Trace.core == 0 ? 0xFFFD0000 : 0xFFFD1000) + i * 0x2000, bytes / 4,
                            kTraceRamTimeoutMs);
            break;
        case 2:
            ReadMemoryLongs(raw, 0xFFFD0000 + Trace.traceRamOffset + i * 0x1000, bytes / 4,
                            kTraceRamTimeoutMs);
            break;
        case 4:
            ReadMemoryLongs(raw, 0x86000000 + Trace.traceRamOffset + i * 0x1000, bytes / 4,
                            kTraceRamTimeoutMs);
            break;
        default: {  // 11
            // With 1024 entries the ring has 4096 bytes. A fill of 3000 bytes then takes 2048 from
            // the first bank and the other 952 from the second, joined without a gap in the raw
            // block.
            const uint32_t half = ring / 2;
            const uint32_t first = std::min(bytes, half);
            if (first / 4 != 0)
                ReadMemoryLongs(raw, 0xFFFD0000 + i * 0x2000, first / 4, kTraceRamTimeoutMs);
            if (bytes > half)
                ReadMemoryLongs(raw + half, 0xFFFD1000 + i * 0x2000, (bytes - half) / 4, kTraceRamTimeoutMs);
            break;
        }
        }
    }
}

// Works out how much of the ring is filled and where its oldest entry lies, fetches the blocks and
// copies the entries out from oldest to newest. Returns the number of records written.
uint32_t ReadTraceRam(int row, const STraceRamLayout& layout)
{
    const uint32_t ring = Trace.capacity * 4;
    // Dropping the low two bits keeps the position on a 4-byte entry boundary.
    const uint32_t pointer = ReadMemoryWord(layout.pointer) & ~3u;
    const uint16_t flags = ReadMemoryWord(layout.flags);
    uint32_t bytes = 0;
    uint32_t position = 0;
    if (flags & layout.wrapBit) {
        bytes = ring;
        // After a wrap the next write position is also the oldest entry. A pointer of 1040 in a
        // ring of 1024 bytes starts the copy at byte 16, and the loop below runs round to byte 12.
        position = ring ? pointer % ring : 0;  // a pointer beyond the ring is taken modulo its size
    } else {
        if (pointer == 0)
            return 0;
        // Before a wrap the entries start at byte 0 and the pointer gives their total size, so a
        // pointer of 40 means ten entries.
        bytes = std::min(pointer, ring);
    }
    ReadTraceRamBlocks(row, bytes);
    // Row 1 keeps a buffer per core; the other trace-RAM rows allocate only the first.
    std::vector<STraceRecord>& records = Buffer(row == 1 ? Trace.core : 0);
    const uint32_t count = (bytes + 3) / 4;
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t source = LoadBigEndian32(&Trace.raw[3][position]);
        const uint32_t destination = LoadBigEndian32(&Trace.raw[2][position]);
        // Except in row 4, the low three bits of block 0's first byte say how far the stored
        // source lies past the branch, in units of 2 bytes. A stored 0x1006 with a value of 3
        // becomes 0x1000.
        if (row != 4)
            source -= 2 * (Trace.raw[0][position] & 7u);
        records[k] = {source, destination};
        position = (position + 4) % ring;
    }
    return count;
}

uint32_t Read1()
{
    return ReadTraceRam(1,
                        {Trace.core == 0 ? 0xFFFD8004u : 0xFFFD8006u, 0xFFFD8008,
                         static_cast<uint16_t>(Trace.core == 0 ? 2 : 4)});
}
uint32_t Read2() { return ReadTraceRam(2, {0xFFFE2804, 0xFFFE2808, 2}); }
uint32_t Read4() { return ReadTraceRam(4, {0x8607FFF4, 0x8607FFF8, 2}); }
uint32_t Read11() { return ReadTraceRam(11, {0xFFFE2804, 0xFFFE2808, 2}); }

uint32_t Read3()
{
    if (!Trace.fifoRegistersRead) {
        Trace.fifoRegisters[0] = ReadMemoryWord(0xFFFE0440);
        Trace.fifoRegisters[1] = ReadMemoryWord(0xFFFC0C00);
        Trace.fifoRegisters[2] = ReadMemoryWord(0xFFFC0C14);
        Trace.fifoRegisters[3] = ReadMemoryWord(0xFFFC0C40);
        Trace.fifoRegistersRead = true;
    }
    uint32_t count = 0;
    for (uint32_t round = 0; round < Trace.capacity; ++round) {
        const uint32_t w = ReadMemoryWord(0xFFFC0C20);
        const uint32_t r1 = ReadMemoryLong(0xFFFC0C1C);
        const uint32_t r2 = ReadMemoryLong(0xFFFC0C18);
        // An entry counts only with bits 7-4 of w clear and bit 31 set in both longs. A bad one is
        // skipped without ending the loop, so all 16 rounds run and the good records are packed
        // together.
        if ((w & 0xF0) != 0 || !(r1 & 0x80000000u) || !(r2 & 0x80000000u))
            continue;
        // The longs carry 28 address bits and w supplies the top digits: bits 11-8 for the source,
        // bits 3-0 for the destination. With w = 0x0C08, r2 = 0x80001234 and r1 = 0x80005678 the
        // record is 0xC0001234 to 0x80005678.
        Buffer(0)[count++] = {(r2 & 0x0FFFFFFF) | ((w << 20) & 0xF0000000u), (w << 28) | (r1 & 0x0FFFFFFF)};
    }
    return count;
}

uint32_t Read5()
{
    uint32_t count = 0;
    // The FIFO reports entries while it holds some; the buffer takes at most capacity of them.
    while (count < Trace.capacity) {
        const uint32_t s = ReadMemoryLong(0xFFFFF3D0);
        // Bit 31 marks a waiting entry, and the same word holds the low 28 bits of the source, so
        // it is read just once per entry.
        if (!(s & 0x80000000u))
            break;
        const uint32_t w = ReadMemoryWord(0xFFFFF3D8);
        const uint32_t r = ReadMemoryLong(0xFFFFF3D4);
        Buffer(0)[count++] = {(s & 0x0FFFFFFF) | ((w << 20) & 0xF0000000u), (w << 28) | (r & 0x0FFFFFFF)};
    }
    return count;
}

uint32_t Read6()
{
    std::vector<uint32_t> words;
    ReadProbeEntries(words, 8);
    uint32_t count = 0;
    for (uint32_t i = 0; i < Trace.capacity; ++i) {
        const uint32_t a = words[2 * i], b = words[2 * i + 1];
        if (!(a & 0x80000000u))
            continue;
        // Bits 30-28 hold the distance to subtract, in units of 2 bytes: a = 0xB0001006 is valid,
        // carries 3 and gives source 0x1000.
        Buffer(0)[count++] = {(a & 0x0FFFFFFF) - 2 * ((a >> 28) & 7u), b & 0x0FFFFFFF};
    }
    return count;
}

uint32_t Read78()
{
    // The count register reports the valid entries; more than the ring holds is taken as all.
    const uint32_t valid = std::min<uint32_t>(ReadMemoryByte(Trace.countRegister), Trace.capacity);
    std::vector<uint32_t> words;
    ReadProbeEntries(words, 8);
    // The valid entries come last in the reply. With a capacity of 8 and 3 valid, the first five
    // are passed over and entries 5 to 7 become records 0 to 2.
    const uint32_t skipped = Trace.capacity - valid;
    for (uint32_t i = 0; i < valid; ++i)
        Buffer(0)[i] = {words[2 * (skipped + i)], words[2 * (skipped + i) + 1]};
    return valid;
}

uint32_t Read9()
{
    std::vector<uint32_t> words;
    ReadProbeEntries(words, 16);
    uint32_t count = 0;
    for (uint32_t i = 0; i < Trace.capacity; ++i) {
        const uint32_t* entry = &words[4 * i];
        // Bits 21, 20 and 0 must all be set; an entry that lacks one of them is dropped.
        if ((entry[0] & 0x00300001u) != 0x00300001u)
            continue;
        Buffer(0)[count++] = {entry[2], entry[1]};
    }
    return count;
}

uint32_t Read10()
{
    // One probe read fills the buffers of both cores. Once both have stopped, asking for the other
    // core must return the count kept from that read, since reading again would overwrite the
    // records.
    if (DualCoreLoop().GetLastPollReply() == 3 && (Trace.stoppedCores & 3) == 3)
        return Trace.coreCounts[Trace.core & 1];
    std::vector<uint32_t> words;
    ReadProbeEntries(words, 16);
    uint32_t counts[2] = {0, 0};
    for (uint32_t i = 0; i < Trace.capacity; ++i) {
        const uint32_t* entry = &words[4 * i];
        if ((entry[0] & 0x00300001u) != 0x00300001u)
            continue;
        const uint32_t coreNumber = entry[0] & 0xFF;
        if (coreNumber > 31)
            continue;
        // An entry with 0x11 in its low byte, 17, goes to the second core, and numbers up to 15 go
        // to the first. Each core has its own count, which can't pass the capacity because one
        // entry adds at most one record.
        const int core = coreNumber < 16 ? 0 : 1;
        Buffer(core)[counts[core]++] = {entry[2], entry[1]};
    }
    Trace.coreCounts[0] = counts[0];
    Trace.coreCounts[1] = counts[1];
    return counts[Trace.core & 1];
}

// Uses the first buffer when the selected core has none, so single-core rows show their records
// whichever core is selected. Null when nothing is allocated.
const STraceRecord* Records()
{
    const std::vector<STraceRecord>& buffer =
        Trace.records[Trace.core & 1].empty() ? Trace.records[0] : Trace.records[Trace.core & 1];
    return buffer.empty() ? nullptr : buffer.data();
}

}  // namespace

// Row 0 fills every slot with a harmless function, so callers need no null checks. Each other row
// needs an attach function different from row 0's, because IsTraceDriverAttached tells them apart
// by that pointer.
const TraceDriver TraceDriverTable[kTraceDriverCount] = {
    {Init0, FreeBuffers, Nothing, Nothing, Nothing, Nothing, Nothing, Nothing, Read0, Records},
    {Init1, FreeBuffers, AttachRow<1>, DetachRow<1>, Nothing, Nothing, StartRow<1>, StopRow<1>, Read1,
     Records},
    {Init2, FreeBuffers, AttachRow<2>, DetachRow<2>, Nothing, Nothing, StartRow<2>, StopRow<2>, Read2,
     Records},
    {Init3, FreeBuffers, AttachRow<3>, DetachRow<3>, Nothing, Nothing, Nothing, Nothing, Read3, Records},
    {Init4, FreeBuffers, AttachRow<4>, DetachRow<4>, Nothing, Nothing, StartRow<4>, StopRow<4>, Read4,
     Records},
    {InitPower, FreeBuffers, AttachRow<5>, DetachRow<5>, Nothing, Nothing, Nothing, Nothing, Read5, Records},
    {Init6, FreeBuffers, AttachRow<6>, DetachRow<6>, Nothing, Nothing, Nothing, Nothing, Read6, Records},
    {Init7, FreeBuffers, AttachRow<7>, DetachRow<7>, Nothing, Nothing, Nothing, Nothing, Read78, Records},
    {Init8, FreeBuffers, AttachRow<8>, DetachRow<8>, Nothing, Nothing, Nothing, Nothing, Read78, Records},
    {InitPower, FreeBuffers, AttachRow<9>, DetachRow<9>, Nothing, Nothing, Nothing, Nothing, Read9, Records},
    {Init10, FreeBuffers, AttachRow<10>, DetachRow<10>, DetachRow<10>, AttachRow<10>, Start10, Stop10, Read10,
     Records},
    {InitPower, FreeBuffers, AttachRow<11>, DetachRow<11>, Nothing, AttachRow<11>, StartRow<11>, StopRow<11>,
     Read11, Records},
};

// Takes the row and its size from the line, so "2 9" selects row 2 with 512 entries. The old
// buffers go first and row 0 is set before parsing, so a line that is refused leaves tracing off
// with nothing allocated.
bool ReadTraceKeyword(CCommandBuffer& line)
{
    if (Trace.current.free)
        Trace.current.free();
    else
        FreeBuffers();
    Trace.current = TraceDriverTable[0];
    Trace.selectedRow = 0;
    uint32_t row = 0, n = 0;
    // The row is checked here before it indexes the table.
    if (!line.GetDecimal(row) || !line.GetDecimal(n) || row >= kTraceDriverCount)
        return false;
    if (!TraceDriverTable[row].init(n))
        return false;
    Trace.selectedRow = static_cast<int>(row);
    return true;
}

void InstallTraceCpuKeyword() { SetCpuKeywordHandler(CPU_KEYWORD_TRACE, &ReadTraceKeyword); }

void AttachTraceDriver()
{
    if (IsTraceDriverAttached())
        return;
    // Set before the attach program runs. If row 0 is selected, its attach does nothing and the
    // driver still counts as not attached, so a later call tries again.
    Trace.current = TraceDriverTable[Trace.selectedRow];
    Trace.current.attach();
}

void DetachTraceDriver()
{
    if (!IsTraceDriverAttached())
        return;
    // The copy is needed because the next line overwrites the current driver.
    // IsTraceDriverAttached already answers false while the detach program runs.
    const TraceDriver attached = Trace.current;
    Trace.current = TraceDriverTable[0];
    attached.detach();
}

bool IsTraceDriverAttached()
{
    return Trace.current.attach != nullptr && Trace.current.attach != TraceDriverTable[0].attach;
}

namespace {
// Puts row 0 in place on first use, so the calls below work even before any trace line was read.
const TraceDriver& Current()
{
    if (!Trace.current.attach)
        Trace.current = TraceDriverTable[0];
    return Trace.current;
}
}  // namespace

// Only row 10 has work to do here: it detaches before the reset and attaches again after it. Row
// 11 only attaches again afterwards.
void TraceBeforeReset() { Current().beforeReset(); }
void TraceAfterReset() { Current().afterReset(); }
void StartTrace() { Current().start(); }
void StopTrace() { Current().stop(); }

uint32_t ReadTrace()
{
    // The limit keeps the count within the buffers, which hold at least capacity records.
    Trace.count = std::min(Current().read(), Trace.capacity);
    return Trace.count;
}

uint32_t GetTraceRecordCount() { return Trace.count; }
// The pointer leads into the live buffer, and just the first GetTraceRecordCount() records come
// from the last read.
const STraceRecord* GetTraceRecords() { return Current().records(); }
uint32_t GetTraceCapacity() { return Trace.capacity; }
uint32_t GetTraceAddressMask() { return Trace.addressMask; }
// Doesn't change the stored count, so ReadTrace must be called again before the records of the
// newly selected core are used.
void SelectTraceCore(int core) { Trace.core = core & 1; }
int GetSelectedTraceRow() { return Trace.selectedRow; }

// Resets the module's own state without running a detach program, so no target register is
// written.
void ResetBranchTrace()
{
    FreeBuffers();
    Trace.current = TraceDriverTable[0];
    Trace.selectedRow = 0;
    Trace.core = 0;
    Trace.addressMask = 0xFFFFFFFF;
    Trace.stoppedCores = 0;
}
