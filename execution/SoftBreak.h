#pragma once
// Software breakpoints: the table of soft-break slots and every write of the break instruction
// (BRK_SOFT) or of an original instruction into target memory: planting and removing around a
// single-core run, the permanent planting of dual-core operation (both cores see one memory and
// the break stays in it), the writability test, the slot limit, re-planting after a core stepped
// over a break, re-reading originals after the user wrote memory, and hiding the break
// instructions in the code images the views show.
//
// Called only by the thread that owns the probe link; no locks.

#include <cstdint>

class CCommandBuffer;
class CMemoryChunk;

// --- CPU definition -------------------------------------------------------------------------------
// BRK_SOFT: the break instruction (low 16 bits kept) and the PC adjustment of a soft-break stop.
bool ParseSoftBreakKeyword(CCommandBuffer& line);
uint16_t GetSoftBreakInstruction();
uint32_t GetSoftBreakPcAdjustment();

// --- Slot table (the breakpoint table calls these with the link held) ----------------------------
constexpr int kSoftBreakLimit = 256;

void ClearSoftBreaks();
int AllocateSoftBreakSlot(uint32_t address);
void FreeSoftBreakSlot(int slot);
void EnableSoftBreakSlot(int slot);
void DisableSoftBreakSlot(int slot);
void MoveSoftBreakSlot(int slot, uint32_t newAddress);
bool CanEnableAnotherSoftBreak();
bool CanWriteBreakAt(uint32_t address);
int GetSoftBreakSlotCount();
bool IsSoftBreakSlotEnabled(int slot);
bool IsSoftBreakSlotUsed(int slot);
uint32_t GetSoftBreakSlotAddress(int slot);
uint16_t GetSoftBreakSlotOriginal(int slot);
// The first enabled slot at the address, or the slot count.
int FindEnabledSoftBreakSlot(uint32_t address);
void ReenableSoftBreakSlot(int slot, bool enabled);
void ReprogramSoftBreakSlotDual(int slot, bool enabled);
void RefreshSoftBreakOriginals(uint32_t address, uint32_t length);
void RefreshSoftBreakOriginalsDual(uint32_t address, uint32_t length);

// --- Run control ----------------------------------------------------------------------------------
void PlantSoftBreaks();
void RemoveSoftBreaks();
void ApplyPendingSoftBreakChange();
// The one's complement of the slot index of an enabled slot at the address, 0 when none.
uint32_t LookUpSoftBreakAtPc(uint32_t address);
uint32_t TakeSoftBreakAtPc(uint32_t address);
void TakeSoftBreak(uint32_t complementedSlot);
void ReplantSoftBreak(uint32_t complementedSlot);
void InitSoftBreakState();

// --- Settings -------------------------------------------------------------------------------------
// Bit 0 "CPU0 + CPU1", bit 1 "CPU1 + CPU0". The value is kept on every target; the trigger register
// exists on dual-core targets only and is written there.
void ProgramSoftBreakTrigger(uint32_t bits);
uint32_t GetSoftBreakTriggerBits();
constexpr uint32_t kSoftBreakTriggerRegister = 0xFFFC08E0;
void SelectSoftBreakCore(int core);
void SetSoftBreakPlanting(bool allowed);
void SetSoftBreakMemoryReady(bool ready);
bool IsSoftBreakPlantingAllowed();
// Dual-core operation only: writes the originals of the used slots over their addresses in the
// image, where the disassembler's fetch reads them for the target's byte order.
void HideSoftBreaksInImage(CMemoryChunk& image);

// --- Probe commands -------------------------------------------------------------------------------
// The probe writes the value and answers what was there (0x7A word, 0x79 long).
uint16_t SwapMemoryWord(uint32_t address, uint16_t value);
uint32_t SwapMemoryLong(uint32_t address, uint32_t value);
void AndOrMemoryLongAndFlush(uint32_t address, uint32_t andMask, uint32_t orValue);

// Everything back to the start-up state (tests and a new CPU definition).
void ResetSoftBreakState();
