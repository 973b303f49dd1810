// Software breakpoints: slots, the writes of break instructions and originals, the probe's swap
// commands.

#include "execution/SoftBreak.h"

#include "foundation/Containers.h"
#include "foundation/LineScanner.h"
#include "foundation/MemoryChunk.h"
#include "probe/CpuDefinition.h"
#include "probe/ProbeCommandBuffer.h"
#include "probe/TargetEndian.h"
#include "probe/TargetFill.h"
#include "probe/TargetMemory.h"

namespace {

// One entry of the slot table. Its index is the handle that callers keep, so a freed entry stays
// in place with used at 0 until it is taken again.
struct _SBreakInfo {
    uint32_t address;
    uint16_t original;
    uint8_t used;     // the slot belongs to a breakpoint
    uint8_t enabled;  // the break instruction is meant to be in memory
};

using _CBreakList = TCArrayList<_SBreakInfo, 16>;

constexpr uint8_t kProbeSwapLong = 0x79;
constexpr uint8_t kProbeSwapWord = 0x7A;
constexpr uint8_t kProbeSelectCore = 0x50;
constexpr uint32_t kTriggerBitsCpu0 = 0x2000;
constexpr uint32_t kTriggerBitsCpu1 = 0x20000000;
// The complement of the two trigger bits together (0x20002000), so an update keeps the other bits
// of the register.
constexpr uint32_t kTriggerKeepMask = 0xDFFFDFFF;

_CBreakList Slots;
uint16_t BreakInstruction = 0;
uint32_t PcAdjustment = 0;
// The slot changed last and not yet applied, or -1. There is room for one: a second change before
// ApplyPendingSoftBreakChange replaces the first.
int PendingSlot = -1;
bool PendingPlanted = false;
// While false, the run-control writes and the writability test do nothing; the slot functions that
// write directly do not look at it.
bool PlantingAllowed = false;
// While false, ReenableSoftBreakSlot disables the slot without touching the target.
bool MemoryReady = false;
uint32_t TriggerValue = kTriggerBitsCpu0 | kTriggerBitsCpu1;
int CurrentCore = 0;
int OtherCore = 1;

const SCacheControl& Cache() { return GetCacheControl(); }

// Where the alias of a write goes: the uncached region of the address.
enum class EAlias { WhenCacheActive, Always, Never };

void WriteBreakWord(uint32_t address, uint16_t word, EAlias alias)
{
    // The word goes to the given address first and then, if asked for, to the same physical
    // location: the top three address bits are replaced by the uncached region, so 0x8C001000
    // becomes 0x0C001000 with the region bits added.
    WriteMemoryWord(address, word);
    const bool withAlias = alias == EAlias::Always || (alias == EAlias::WhenCacheActive && Cache().active);
    if (withAlias)
        WriteMemoryWord((address & 0x1FFFFFFF) | Cache().uncachedRegionBits, word);
}

// Invalidates the instruction cache (D into register A) after code was written.
void FlushInstructionCache()
{
    // Zero flush bits mean there is nothing to invalidate, and no command is sent.
    if (Cache().instructionFlushBits != 0)
        OrMemoryLong(Cache().controlAddress, Cache().instructionFlushBits);
}

// Runs the writes once per core that sees memory through its own cache: the other core first, the
// current core last, each after its core select; one core on a single-core target.
template <class Writes> void ForEachSoftBreakCore(Writes writes)
{
    if (DualCoreMode == EDualCoreMode::SingleCore) {
        writes();
        FlushInstructionCache();
        return;
    }
    // Ending with the current core leaves the probe selecting it for the commands that follow.
    // With the cores at their start values the select bytes are 0x51 and then 0x50.
    for (const int core : {OtherCore, CurrentCore}) {
        PushByte(static_cast<uint8_t>(kProbeSelectCore + core));
        writes();
        FlushInstructionCache();
    }
}

void WriteSlotWord(const _SBreakInfo& slot, uint16_t word, EAlias alias)
{
    ForEachSoftBreakCore([&] { WriteBreakWord(slot.address, word, alias); });
}

bool Overlaps(uint32_t slotAddress, uint32_t address, uint32_t length)
{
    // Widened to 64 bits so that a range ending at the top of the address space does not wrap to
    // 0. A slot covers two bytes: one at 0x1002 overlaps a write of one byte at 0x1003, but not
    // two bytes at 0x1000.
    const uint64_t slotStart = slotAddress, start = address;
    return slotStart < start + length && start < slotStart + 2;
}

// Undoes the complement of LookUpSoftBreakAtPc: 0xFFFFFFFC gives slot 3. The value 0, meaning
// none, would give -1, so callers must rule it out first.
int ComplementedToSlot(uint32_t complemented) { return static_cast<int>(~complemented); }

}  // namespace

// --- CPU definition -------------------------------------------------------------------------------

bool ParseSoftBreakKeyword(CCommandBuffer& line)
{
    // Both numbers are read before either is stored, so a line that fails leaves the earlier
    // definition in force.
    uint32_t instruction = 0, adjustment = 0;
    if (!line.GetNumber(instruction) || !line.GetNumber(adjustment))
        return false;
    BreakInstruction = static_cast<uint16_t>(instruction);
    PcAdjustment = adjustment;
    return true;
}

uint16_t GetSoftBreakInstruction() { return BreakInstruction; }
uint32_t GetSoftBreakPcAdjustment() { return PcAdjustment; }

// --- Slot table -----------------------------------------------------------------------------------

void ClearSoftBreaks()
{
    // Only the table is emptied. Nothing is written to the target, and the saved originals are
    // gone afterwards.
    Slots.Clear();
    PendingSlot = -1;
}

// Takes the lowest free index and grows the table only when none is free: with slots 0 and 2 used
// and 1 freed, it returns 1. The original is read from memory now, so no break may be planted at
// the address. The new slot starts disabled.
int AllocateSoftBreakSlot(uint32_t address)
{
    const uint16_t original = ReadMemoryWord(address);
    int index = 0;
    while (index < Slots.GetCount() && Slots[index].used)
        ++index;
    if (index == Slots.GetCount())
        Slots.Add(_SBreakInfo{});
    Slots[index] = _SBreakInfo{address, original, 1, 0};
    return index;
}

// Writes the original back even for a slot that is disabled, then releases the entry without
// removing it, so that the indexes of the other slots stay valid.
void FreeSoftBreakSlot(int slot)
{
    _SBreakInfo& info = Slots[slot];
    WriteSlotWord(info, info.original,
                  DualCoreMode != EDualCoreMode::SingleCore ? EAlias::Always : EAlias::WhenCacheActive);
    FlushCommands();
    info.used = 0;
    info.enabled = 0;
    if (PendingSlot == slot)
        PendingSlot = -1;  // a freed slot has nothing left to plant or restore
}

// In dual-core operation the break goes into memory at once. On a single core only the state
// changes here, and the write is left to PlantSoftBreaks or ApplyPendingSoftBreakChange.
void EnableSoftBreakSlot(int slot)
{
    _SBreakInfo& info = Slots[slot];
    info.enabled = 1;
    if (DualCoreMode != EDualCoreMode::SingleCore) {
        WriteSlotWord(info, BreakInstruction, EAlias::WhenCacheActive);
        FlushCommands();
    }
    PendingSlot = slot;
    PendingPlanted = true;
}

// The counterpart of EnableSoftBreakSlot: dual-core operation restores the original immediately, a
// single core leaves it to the pending change or RemoveSoftBreaks.
void DisableSoftBreakSlot(int slot)
{
    _SBreakInfo& info = Slots[slot];
    info.enabled = 0;
    if (DualCoreMode != EDualCoreMode::SingleCore) {
        WriteSlotWord(info, info.original, EAlias::WhenCacheActive);
        FlushCommands();
    }
    PendingSlot = slot;
    PendingPlanted = false;
}

// The old address gets its original back before the new one is read. In the other order, a move to
// the same address could save the break instruction as the original. The slot ends up used but
// disabled, so the caller has to enable it again.
void MoveSoftBreakSlot(int slot, uint32_t newAddress)
{
    _SBreakInfo& info = Slots[slot];
    if (DualCoreMode != EDualCoreMode::SingleCore)
        WriteSlotWord(info, info.original, EAlias::Always);
    else
        WriteMemoryWord(info.address, info.original);
    FlushCommands();
    info.used = 0;
    info.enabled = 0;
    info.original = ReadMemoryWord(newAddress);
    info.address = newAddress;
    info.used = 1;
    info.enabled = 0;
}

bool CanEnableAnotherSoftBreak()
{
    // With fewer than 256 entries the limit cannot have been reached, so counting is needed only
    // for larger tables. A table of 300 slots with 255 enabled still allows one more.
    if (Slots.GetCount() < kSoftBreakLimit)
        return true;
    int enabled = 0;
    for (const _SBreakInfo& info : Slots)
        enabled += info.enabled ? 1 : 0;
    return enabled < kSoftBreakLimit;
}

bool CanWriteBreakAt(uint32_t address)
{
    if (!PlantingAllowed)
        return false;
    const uint32_t cacheRegister = Cache().controlAddress;
    uint32_t savedCache = 0;
    if (cacheRegister != 0)
        savedCache = SwapMemoryLong(cacheRegister, 0);  // the cache off for the test
    // The first swap writes the break and fetches the original; the second puts the original back
    // and returns what memory really held. Only memory that took the write answers with the break
    // instruction.
    const uint16_t original = SwapMemoryWord(address, BreakInstruction);
    const uint16_t held = SwapMemoryWord(address, original);
    // The cache setting must be restored whatever the test found, hence before the comparison.
    if (cacheRegister != 0)
        WriteMemoryLongAndFlush(cacheRegister, savedCache);
    return held == BreakInstruction;
}

int GetSoftBreakSlotCount() { return Slots.GetCount(); }
bool IsSoftBreakSlotEnabled(int slot) { return Slots[slot].enabled != 0; }
bool IsSoftBreakSlotUsed(int slot) { return Slots[slot].used != 0; }
uint32_t GetSoftBreakSlotAddress(int slot) { return Slots[slot].address; }
uint16_t GetSoftBreakSlotOriginal(int slot) { return Slots[slot].original; }

int FindEnabledSoftBreakSlot(uint32_t address)
{
    const int count = Slots.GetCount();
    for (int i = 0; i < count; ++i)
        if (Slots[i].enabled && Slots[i].address == address)
            return i;
    return count;
}

// Checks a slot again after memory was reloaded. When memory is ready, it is left holding the
// original and not the break, even for an enabled slot; planting is left to the run. A location
// that does not hold the break when tested leaves the slot disabled.
void ReenableSoftBreakSlot(int slot, bool enabled)
{
    _SBreakInfo& info = Slots[slot];
    if (!MemoryReady) {
        info.enabled = 0;
        return;
    }
    const uint16_t word = ReadMemoryWord(info.address);
    if (word == BreakInstruction) {
        // A break left from before the reload: the saved original goes back.
        WriteMemoryWordAndFlush(info.address, info.original);
        info.enabled = enabled ? 1 : 0;
    } else {
        WriteMemoryWordAndFlush(info.address, BreakInstruction);
        // One command both reads back the break and restores the word found before.
        const uint16_t held = SwapMemoryWord(info.address, word);
        if (held == BreakInstruction) {
            // The word found is saved only once the location has proved writable; otherwise the
            // earlier original stays.
            info.original = word;
            info.enabled = enabled ? 1 : 0;
        } else {
            info.enabled = 0;
        }
    }
    if (Cache().instructionFlushBits != 0)
        OrMemoryLongAndFlush(Cache().controlAddress, Cache().instructionFlushBits);
}

// Unlike ReenableSoftBreakSlot, this leaves the break in memory when the slot is enabled. The swap
// plants it and the read after it shows whether the write took effect.
void ReprogramSoftBreakSlotDual(int slot, bool enabled)
{
    _SBreakInfo& info = Slots[slot];
    const uint16_t before = SwapMemoryWord(info.address, BreakInstruction);
    const uint16_t after = ReadMemoryWord(info.address);
    if (after != BreakInstruction)
        enabled = false;  // not writable
    else {
        // If the break was already there, the swap returned the break itself, and saving that
        // would lose the real original.
        if (before != BreakInstruction)
            info.original = before;
        // A disabled slot keeps its original in memory, also when a stale break was found there.
        if (!enabled)
            WriteMemoryWordAndFlush(info.address, info.original);
    }
    info.enabled = enabled ? 1 : 0;
    if (Cache().instructionFlushBits != 0)
        OrMemoryLongAndFlush(Cache().controlAddress, Cache().instructionFlushBits);
}

// Takes memory as it stands, so the breaks must be out of it; a planted one would be saved as the
// original. RefreshSoftBreakOriginalsDual covers the case where they stay planted.
void RefreshSoftBreakOriginals(uint32_t address, uint32_t length)
{
    for (_SBreakInfo& info : Slots)
        if (info.used && Overlaps(info.address, address, length))
            info.original = ReadMemoryWord(info.address);
}

void RefreshSoftBreakOriginalsDual(uint32_t address, uint32_t length)
{
    for (_SBreakInfo& info : Slots) {
        if (!info.used || !Overlaps(info.address, address, length))
            continue;
        // A planted break goes back over what the user wrote; a disabled slot only learns it.
        if (info.enabled)
            info.original = SwapMemoryWord(info.address, BreakInstruction);
        else
            info.original = ReadMemoryWord(info.address);
    }
}

// --- Run control ----------------------------------------------------------------------------------

void PlantSoftBreaks()
{
    // Every enabled slot is written below, so a single pending change has nothing left to add. It
    // is dropped even when planting is not allowed.
    PendingSlot = -1;
    if (!PlantingAllowed)
        return;
    ForEachSoftBreakCore([] {
        for (const _SBreakInfo& info : Slots)
            if (info.used && info.enabled)
                WriteBreakWord(info.address, BreakInstruction, EAlias::WhenCacheActive);
    });
}

// Restores all used slots and not just the enabled ones, so a slot disabled while its break was
// planted also gets its original back.
void RemoveSoftBreaks()
{
    PendingSlot = -1;
    if (!PlantingAllowed)
        return;
    ForEachSoftBreakCore([] {
        for (const _SBreakInfo& info : Slots)
            if (info.used)
                WriteBreakWord(info.address, info.original, EAlias::WhenCacheActive);
    });
}

void ApplyPendingSoftBreakChange()
{
    if (PendingSlot < 0)
        return;
    // Copied and marked as done before the checks, so a change that may not be written is dropped
    // and not tried again later.
    const _SBreakInfo info = Slots[PendingSlot];
    PendingSlot = -1;
    if (!PlantingAllowed || !info.used)
        return;
    // The slot's state decides, so that a slot moved or re-disabled since the change is not planted.
    const bool planted = PendingPlanted && info.enabled;
    WriteSlotWord(info, planted ? BreakInstruction : info.original, EAlias::WhenCacheActive);
}

// The complement lets slot 0 be told from no slot: slot 0 returns 0xFFFFFFFF, slot 3 returns
// 0xFFFFFFFC, and 0 stays free for none.
uint32_t LookUpSoftBreakAtPc(uint32_t address)
{
    const int slot = FindEnabledSoftBreakSlot(address);
    return slot < Slots.GetCount() ? ~static_cast<uint32_t>(slot) : 0;
}

uint32_t TakeSoftBreakAtPc(uint32_t address)
{
    const uint32_t found = LookUpSoftBreakAtPc(address);
    if (found != 0)
        TakeSoftBreak(found);
    return found;
}

// Puts the original in memory but leaves the slot enabled, so that ReplantSoftBreak can later be
// given the same value. The argument must not be 0.
void TakeSoftBreak(uint32_t complementedSlot)
{
    const _SBreakInfo& info = Slots[ComplementedToSlot(complementedSlot)];
    WriteSlotWord(info, info.original, EAlias::Always);
}

void ReplantSoftBreak(uint32_t complementedSlot)
{
    const _SBreakInfo& info = Slots[ComplementedToSlot(complementedSlot)];
    WriteSlotWord(info, BreakInstruction, EAlias::Always);
}

void InitSoftBreakState()
{
    // Writes the kept setting to the register again, since ProgramSoftBreakTrigger may have stored
    // it while in single-core mode.
    if (DualCoreMode != EDualCoreMode::SingleCore)
        AndOrMemoryLongAndFlush(kSoftBreakTriggerRegister, kTriggerKeepMask, TriggerValue);
    PendingSlot = -1;
}

// --- Settings -------------------------------------------------------------------------------------

void ProgramSoftBreakTrigger(uint32_t bits)
{
    // Bits other than 0 and 1 are ignored. A value of 2 keeps only 0x20000000, from which
    // GetSoftBreakTriggerBits returns 2 again.
    TriggerValue = ((bits & 1) ? kTriggerBitsCpu0 : 0) | ((bits & 2) ? kTriggerBitsCpu1 : 0);
    // The trigger register belongs to the dual-core targets.
    if (DualCoreMode != EDualCoreMode::SingleCore)
        AndOrMemoryLongAndFlush(kSoftBreakTriggerRegister, kTriggerKeepMask, TriggerValue);
}

uint32_t GetSoftBreakTriggerBits() { return ((TriggerValue >> 13) & 1) | (((TriggerValue >> 29) & 1) << 1); }

void SelectSoftBreakCore(int core)
{
    // Without this return, selecting the current core again would make both variables name the
    // same core, and ForEachSoftBreakCore would miss the other one.
    if (core == CurrentCore)
        return;
    OtherCore = CurrentCore;
    CurrentCore = core;
}

void SetSoftBreakPlanting(bool allowed) { PlantingAllowed = allowed; }
void SetSoftBreakMemoryReady(bool ready) { MemoryReady = ready; }
bool IsSoftBreakPlantingAllowed() { return PlantingAllowed; }

void HideSoftBreaksInImage(CMemoryChunk& image)
{
    if (DualCoreMode == EDualCoreMode::SingleCore)
        return;
    for (const _SBreakInfo& info : Slots) {
        if (!info.used)
            continue;
        for (SMemoryBlock* block = image.GetFirstBlock(); block; block = image.GetNextBlock(block)) {
            // The offset is valid only if the address is not below the block's start; the test
            // that follows rejects the wrapped value of such an address.
            const uint64_t offset = uint64_t(info.address) - block->GetStart();
            if (info.address < block->GetStart() || offset >= block->GetSize64())
                continue;
            // The disassembler reads a little-endian target's image with the halves of each
            // 32-bit word exchanged, a big-endian one as it lies; the high byte comes first.
            const uint64_t position = TargetBigEndian ? offset : (offset ^ 2);
            // Both bytes must fit. The exchange of halves can move the position past the end:
            // offset 4 in a block of 6 bytes becomes 6 and is skipped.
            if (position + 1 >= block->GetSize64())
                continue;
            block->GetData()[position] = static_cast<uint8_t>(info.original >> 8);
            block->GetData()[position + 1] = static_cast<uint8_t>(info.original);
        }
    }
}

// --- Probe commands -------------------------------------------------------------------------------

uint16_t SwapMemoryWord(uint32_t address, uint16_t value)
{
    // With access hooks installed, a refused address returns all ones and nothing is sent.
    // Otherwise the commands already queued go out before the hooked access begins, and
    // EndHookedAccess closes it once the answer is in.
    const bool hooked = MemoryAccessHooksInstalled();
    if (hooked) {
        if (IsAccessRefused(address))
            return 0xFFFF;
        FlushCommands();
    }
    PushByte(kProbeSwapWord);
    PushLong(TranslateHookedAddress(address));
    PushWord(value);
    // The command must leave the buffer before the answer is awaited, or there would be nothing to
    // receive.
    FlushCommands();
    const uint16_t old = ReceiveWord();
    if (hooked)
        EndHookedAccess();
    return old;
}

uint32_t SwapMemoryLong(uint32_t address, uint32_t value)
{
    const bool hooked = MemoryAccessHooksInstalled();
    if (hooked) {
        if (IsAccessRefused(address))
            return 0xFFFFFFFF;
        FlushCommands();
    }
    PushByte(kProbeSwapLong);
    PushLong(TranslateHookedAddress(address));
    PushLong(value);
    FlushCommands();
    const uint32_t old = ReceiveLong();
    if (hooked)
        EndHookedAccess();
    return old;
}

void AndOrMemoryLongAndFlush(uint32_t address, uint32_t andMask, uint32_t orValue)
{
    AndOrMemoryLong(address, andMask, orValue);
    FlushCommands();
}

// Resets this module's variables only and sends nothing to the target.
void ResetSoftBreakState()
{
    Slots.Clear();
    BreakInstruction = 0;
    PcAdjustment = 0;
    PendingSlot = -1;
    PendingPlanted = false;
    PlantingAllowed = false;
    MemoryReady = false;
    TriggerValue = kTriggerBitsCpu0 | kTriggerBitsCpu1;
    CurrentCore = 0;
    OtherCore = 1;
}
