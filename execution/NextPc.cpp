#include "execution/NextPc.h"

#include "probe/CpuDefinition.h"
#include "probe/TargetMemory.h"
#include "probe/TargetRegister.h"

#include <array>

namespace {

using Decoder = void (*)(NextPcRecord&);
using SubTable = std::array<Decoder, 16>;

NextPcRecord Record;
std::array<Decoder, 256> DecoderTable;
INextPcTarget ProbeTarget;
INextPcTarget* Target = &ProbeTarget;

uint32_t ReadGeneral(uint32_t n) { return Target->ReadGeneralRegister(n); }
bool ReadT() { return Target->ReadTBit(); }
uint32_t ReadPr() { return Target->ReadPr(); }
uint32_t ReadSpc() { return Target->ReadSpc(); }
uint32_t ReadLong(uint32_t address) { return Target->ReadMemoryLong(address); }
uint16_t ReadWord(uint32_t address) { return Target->ReadMemoryWord(address); }

uint32_t RegisterField(const NextPcRecord& r) { return (r.opcode >> 8) & 15; }
uint32_t Displacement8(const NextPcRecord& r)
{
    return static_cast<uint32_t>(static_cast<int8_t>(r.opcode & 0xFF));
}
uint32_t Displacement12(const NextPcRecord& r)
{
    const uint32_t d = r.opcode & 0xFFF;
    return (d & 0x800) ? (d | 0xFFFFF000u) : d;
}

// --- Leaf decoders ---------------------------------------------------------------------------------

void Sequential(NextPcRecord& r) { r.next = r.pc + 2; }
void Long32(NextPcRecord& r)
{
    r.next = r.pc + 4;
}  // 32-bit instructions and calls of 2-byte width with a delay slot
void Call(NextPcRecord& r)
{
    r.next = r.pc + 4;
}  // BSR, BSRF, JSR: the return address follows the delay slot
void CallNoSlot(NextPcRecord& r) { r.next = r.pc + 2; }  // JSR/N: no delay slot
void Braf(NextPcRecord& r) { r.next = ReadGeneral(RegisterField(r)) + r.pc + 4; }
void Jmp(NextPcRecord& r) { r.next = ReadGeneral(RegisterField(r)); }
void Bra(NextPcRecord& r) { r.next = r.pc + 4 + 2 * Displacement12(r); }
void Rts(NextPcRecord& r)
{
    r.next = ReadPr();
    r.returnFlag = true;
}
void Rte(NextPcRecord& r)
{
    r.next = ReadSpc();
    r.returnFlag = true;
}
// Without SPC the exception return address lies on the stack.
void RteFromStack(NextPcRecord& r)
{
    r.next = ReadLong(ReadGeneral(15));
    r.returnFlag = true;
}
void Bt(NextPcRecord& r) { r.next = ReadT() ? r.pc + 4 + 2 * Displacement8(r) : r.pc + 2; }
void Bf(NextPcRecord& r) { r.next = !ReadT() ? r.pc + 4 + 2 * Displacement8(r) : r.pc + 2; }
// Not taken, the delayed forms continue after their slot...
void Bts(NextPcRecord& r) { r.next = ReadT() ? r.pc + 4 + 2 * Displacement8(r) : r.pc + 4; }
void Bfs(NextPcRecord& r) { r.next = !ReadT() ? r.pc + 4 + 2 * Displacement8(r) : r.pc + 4; }
// ...except on CORE 0, whose step stops at the slot.
void BtsCore0(NextPcRecord& r) { r.next = ReadT() ? r.pc + 4 + 2 * Displacement8(r) : r.pc + 2; }
void BfsCore0(NextPcRecord& r) { r.next = !ReadT() ? r.pc + 4 + 2 * Displacement8(r) : r.pc + 2; }
// DSP parallel and double-data instructions (1111 10xx) are 32 bits wide.
void DspRow(NextPcRecord& r) { r.next = ((r.opcode & 0x0C00) == 0x0800) ? r.pc + 4 : r.pc + 2; }

// --- Second-level tables ---------------------------------------------------------------------------

template <const SubTable& Table, int Shift> void Dispatch(NextPcRecord& r)
{
    Table[(r.opcode >> Shift) & 15](r);
}

#define S Sequential
// 0000 nnnn xxxx 0011, by bits 7-4: BSRF, BRAF.
constexpr SubTable kGroup0Branch = {Call, S, Braf, S, S, S, S, S, S, S, S, S, S, S, S, S};
// 0000 0000 xxxx 1011, by bits 7-4: RTS, RTE.
constexpr SubTable kGroup0Return = {Rts, S, Rte, S, S, S, S, S, S, S, S, S, S, S, S, S};
constexpr SubTable kGroup0ReturnCore0 = {Rts, S, RteFromStack, S, S, S, S, S, S, S, S, S, S, S, S, S};
// With CORE_EX: RTS/N and RTV/N return through PR as well.
constexpr SubTable kGroup0ReturnCore0Ex = {Rts, S, RteFromStack, S, S, S, Rts, Rts, S, S, S, S, S, S, S, S};
// 0100 nnnn xxxx 1011, by bits 7-4: JSR, JMP (and JSR/N with CORE_EX).
constexpr SubTable kGroup4Jump = {Call, S, Jmp, S, S, S, S, S, S, S, S, S, S, S, S, S};
constexpr SubTable kGroup4JumpCore0Ex = {Call, S, Jmp, S, CallNoSlot, S, S, S, S, S, S, S, S, S, S, S};
// 1000 xxxx dddd dddd, by bits 11-8: BT, BF, BT/S, BF/S (and JSR/N @@(disp8,TBR) with CORE_EX).
constexpr SubTable kGroup8 = {S, S, S, S, S, S, S, S, S, Bt, S, Bf, S, Bts, S, Bfs};
constexpr SubTable kGroup8Core0 = {S, S, S, S, S, S, S, S, S, Bt, S, Bf, S, BtsCore0, S, BfsCore0};
constexpr SubTable kGroup8Core0Ex = {S, S, S, CallNoSlot, S, S, S, S, S, Bt, S, Bf, S, BtsCore0, S, BfsCore0};
#undef S

// --- Patch lists -------------------------------------------------------------------------------------

struct NextPcPatch {
    uint32_t first;  // first table index
    uint32_t last;   // last table index, inclusive
    Decoder decoder;
};

// The default table: every CORE value.
constexpr NextPcPatch kDefaultRows[] = {
    {0x03, 0x03, Dispatch<kGroup0Branch, 4>},
    {0x0B, 0x0B, Dispatch<kGroup0Return, 4>},
    {0x4B, 0x4B, Dispatch<kGroup4Jump, 4>},
    {0x80, 0x8F, Dispatch<kGroup8, 8>},
    {0xA0, 0xAF, Bra},
    {0xB0, 0xBF, Call},
};
// CORE 0: RTE returns through the stack; a not-taken BT/S or BF/S stops at its slot.
constexpr NextPcPatch kCore0Rows[] = {
    {0x0B, 0x0B, Dispatch<kGroup0ReturnCore0, 4>},
    {0x80, 0x8F, Dispatch<kGroup8Core0, 8>},
};
// CORE 0 with CORE_EX: as CORE 0, plus the calls and returns without delay slot and the 32-bit
// forms.
constexpr NextPcPatch kCore0ExRows[] = {
    {0x00, 0x00, Long32},
    {0x01, 0x01, Long32},
    {0x0B, 0x0B, Dispatch<kGroup0ReturnCore0Ex, 4>},
    {0x31, 0x31, Long32},
    {0x39, 0x39, Long32},
    {0x4B, 0x4B, Dispatch<kGroup4JumpCore0Ex, 4>},
    {0x80, 0x8F, Dispatch<kGroup8Core0Ex, 8>},
};
constexpr NextPcPatch kFpuRows[] = {{0xF0, 0xFE, Sequential}};
// Every low nibble: a double-data transfer word may end in 1111 as well.
constexpr NextPcPatch kDspRows[] = {{0xF0, 0xFF, DspRow}};

template <size_t N> void ApplyPatches(const NextPcPatch (&patches)[N])
{
    for (const NextPcPatch& patch : patches)
        for (uint32_t index = patch.first; index <= patch.last; ++index)
            DecoderTable[index] = patch.decoder;
}

uint32_t Decode()
{
    DecoderTable[((Record.opcode >> 12) & 15) * 16 + (Record.opcode & 15)](Record);
    return Record.next;
}

struct TableInitialiser {
    TableInitialiser() { BuildNextPcTableFor(2, 0, false, false); }
} initialiser;

}  // namespace

uint32_t INextPcTarget::ReadGeneralRegister(uint32_t n) { return ReadBankedGeneralRegister(n); }
bool INextPcTarget::ReadTBit() { return ReadSrTBit(); }
uint32_t INextPcTarget::ReadPr() { return ReadRegisterAtSlotA(); }
uint32_t INextPcTarget::ReadSpc() { return ReadRegisterAtSlotB(); }
uint32_t INextPcTarget::ReadMemoryLong(uint32_t address) { return ::ReadMemoryLong(address); }
uint16_t INextPcTarget::ReadMemoryWord(uint32_t address) { return ::ReadMemoryWord(address); }

void SetNextPcTarget(INextPcTarget* target) { Target = target ? target : &ProbeTarget; }

void BuildNextPcTableFor(uint32_t core, uint32_t extendedCore, bool fpu, bool dsp)
{
    DecoderTable.fill(Sequential);
    ApplyPatches(kDefaultRows);
    if (core == 0) {
        if (extendedCore != 0)
            ApplyPatches(kCore0ExRows);
        else
            ApplyPatches(kCore0Rows);
    }
    if (fpu)
        ApplyPatches(kFpuRows);
    else if (dsp)
        ApplyPatches(kDspRows);
}

void BuildNextPcTable() { BuildNextPcTableFor(GetCpuCoreType(), GetExtendedCore(), HasFpu(), HasDsp()); }

uint32_t DecodeNextPcAt(uint32_t pc, uint16_t opcode)
{
    Record.returnFlag = false;
    return DecodeNextPcKeepFlag(pc, opcode);
}

uint32_t DecodeNextPcKeepFlag(uint32_t pc, uint16_t opcode)
{
    Record.pc = pc;
    Record.opcode = opcode;
    return Decode();
}

uint32_t DecodeNextPcAtAddress(uint32_t pc) { return DecodeNextPcAt(pc, ReadWord(pc & ~1u)); }

const NextPcRecord& GetNextPcRecord() { return Record; }
bool GetNextPcReturnFlag() { return Record.returnFlag; }
void ClearNextPcReturnFlag() { Record.returnFlag = false; }
