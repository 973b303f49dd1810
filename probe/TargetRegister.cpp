/*
 * Builds a model of an SH processor's registers from definition lines and reads and writes those
 * registers through a hardware probe. Group names select constant tables, whose entries are
 * appended to flat 32-bit and 64-bit lists; callers then use list indexes, and each entry carries
 * the instruction or register codes and the functions that reach it. The state is shared by the
 * whole module, so groups must be read before the fields that refer to their registers. For
 * reading the registers in one request, the list must be marked dirty and uploaded first. A change
 * of the register bank in SR exchanges the access of R0-R7 and R0_BANK-R7_BANK.
 */
#include "probe/TargetRegister.h"

#include "foundation/Containers.h"
#include "foundation/Error.h"
#include "foundation/LineScanner.h"
#include "probe/ProbeCommandBuffer.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One REG_FIELD definition: the register it belongs to and its named bit ranges.
class _CField {
public:
    explicit _CField(uint32_t registerIndex) : registerIndex(registerIndex) { }

    // Holds the name itself, so the pointer from GetName stays valid as long as the part lives and
    // its name is unchanged.
    struct _SBitsPart : CTargetRegister::SBitsPart {
        _SBitsPart(std::string partName, uint8_t partPosition, uint8_t partWidth) : name(std::move(partName))
        {
            // These two members belong to the base class, so they can't be set in the initializer
            // list.
            position = partPosition;
            width = partWidth;
        }
        const char* GetName() const override { return name.c_str(); }
        std::string name;
    };

    // Index into Registers, not the probe's register number; it has a meaning only until the model
    // is cleared.
    uint32_t registerIndex;
    TCArrayClassList<_SBitsPart, 4> parts;
};

namespace {

// --- Requests -------------------------------------------------------------------------------------

enum : uint8_t {
    kWriteProbeRegister = 0x90,
    kReadProbeRegister = 0x91,
    kWriteMonitorRegister = 0x98,
    kReadMonitorRegister = 0x99,
    kRunCodeWithValue = 0x9B,
    kRunCodeReturningValue = 0x9C,
    // The list requests come in pairs: 0xB1 asks for the values of the list sent with 0xB0, and
    // 0xB3 for those of the list sent with 0xB2.
    kUploadReadList = 0xB0,
    kReadAllRegisters = 0xB1,
    kUploadSwappedReadList = 0xB2,
    kReadAllSwappedRegisters = 0xB3,
    kOpenGroup = 0xCB,
    kCloseGroup = 0xCC,
};

void WriteProbeRegister(uint16_t code, uint32_t value)
{
    PushByte(kWriteProbeRegister);
    PushWord(code);
    PushLong(value);
    FlushCommands();
}

// The request has to be flushed before the wait for the answer; while it is still in the buffer
// there is nothing to answer.
uint32_t ReadProbeRegister(uint16_t code)
{
    PushByte(kReadProbeRegister);
    PushWord(code);
    FlushCommands();
    return ReceiveLong();
}

void WriteMonitorRegister(uint16_t code, uint32_t value)
{
    PushByte(kWriteMonitorRegister);
    PushWord(code);
    PushLong(value);
    FlushCommands();
}

uint32_t ReadMonitorRegister(uint16_t code)
{
    PushByte(kReadMonitorRegister);
    PushWord(code);
    FlushCommands();
    return ReceiveLong();
}

// An instruction sequence uploaded with a register access: the register's own move goes into the
// slot at codeSlot.
struct SCodeSequence {
    const uint16_t* words;
    // Number of words, the slot included.
    uint8_t count;
    // Zero-based position in words. It must move along when an instruction is added or removed
    // before the slot.
    uint8_t codeSlot;
};

// Saves FPSCR, clears its transfer-size bit (SZ, bit 20), moves, restores FPSCR.
const uint16_t FpuWords[] = {0xE1EF, 0x6119, 0x036A, 0x6233, 0x2219, 0x426A, 0x0000, 0x436A};
// The same with the floating-point register bank toggled (FRCHG) around the move.
const uint16_t FpuBankWords[] = {0xE1EF, 0x6119, 0x036A, 0x6233, 0x2219, 0x426A, 0xFBFD, 0x0000, 0x436A};
// Saves SR, sets its DSP bit (bit 12), moves, restores SR.
const uint16_t DspWords[] = {0xE110, 0x4118, 0x0302, 0x6233, 0x221B, 0x420E, 0x0000, 0x430E};

// MOV #0xEF,R1 sign-extends to 0xFFFFFFEF, and SWAP.W makes that 0xFFEFFFFF, the mask without bit
// 20. SZ has to be clear because with SZ set the same FMOV opcode moves a 64-bit pair instead of
// one single register. R3 keeps the old FPSCR for the last instruction.
constexpr SCodeSequence FpuSequence = {FpuWords, 8, 6};
// No second FRCHG is needed: the bank bit is part of FPSCR, so restoring the saved value also
// switches the bank back.
constexpr SCodeSequence FpuBankSequence = {FpuBankWords, 9, 7};
// MOV #0x10,R1 and SHLL8 give 0x1000, which is bit 12, and OR puts it into the copy of SR in R2.
// R3 holds the old SR for the restore.
constexpr SCodeSequence DspSequence = {DspWords, 8, 6};

// Replaces the word at codeSlot while sending, so the constant arrays stay unchanged and the
// 0x0000 in them is not sent. Writing FR3 with FpuSequence, for example, sends 0xF348 as word 6 of
// 8.
void PushSequence(uint8_t opcode, const SCodeSequence& sequence, uint16_t code)
{
    PushByte(opcode);
    PushByte(sequence.count);
    for (uint8_t i = 0; i < sequence.count; ++i)
        PushWord(i == sequence.codeSlot ? code : sequence.words[i]);
}

// The sequence is a template argument rather than a parameter, so that each instance has the plain
// (code, value) signature that a register entry stores as its write function. This also requires
// the sequences to have static storage.
template <const SCodeSequence& Sequence> void WriteBySequence(uint16_t code, uint32_t value)
{
    PushByte(kOpenGroup);
    PushSequence(kRunCodeWithValue, Sequence, code);
    PushLong(value);
    PushByte(kCloseGroup);
    FlushCommands();
}

// The counterpart for reading: no value follows the words, and the one long that comes back is the
// register's content.
template <const SCodeSequence& Sequence> uint32_t ReadBySequence(uint16_t code)
{
    PushByte(kOpenGroup);
    PushSequence(kRunCodeReturningValue, Sequence, code);
    PushByte(kCloseGroup);
    FlushCommands();
    return ReceiveLong();
}

// A 64-bit register: one group with the high half's access, then the low half's.
template <const SCodeSequence& Sequence> void WriteBySequence64(const uint16_t codes[2], uint64_t value)
{
    // Each half has its own complete sequence, with its own save and restore, so the first move
    // leaves no changed mode behind for the second.
    PushByte(kOpenGroup);
    PushSequence(kRunCodeWithValue, Sequence, codes[0]);
    PushLong(static_cast<uint32_t>(value >> 32));
    PushSequence(kRunCodeWithValue, Sequence, codes[1]);
    PushLong(static_cast<uint32_t>(value));
    PushByte(kCloseGroup);
    FlushCommands();
}

template <const SCodeSequence& Sequence> uint64_t ReadBySequence64(const uint16_t codes[2])
{
    PushByte(kOpenGroup);
    PushSequence(kRunCodeReturningValue, Sequence, codes[0]);
    PushSequence(kRunCodeReturningValue, Sequence, codes[1]);
    PushByte(kCloseGroup);
    FlushCommands();
    // The high half is received in a statement of its own because the operands of | have no fixed
    // order of evaluation; two calls in one expression could exchange the halves.
    const uint64_t high = ReceiveLong();
    return (high << 32) | ReceiveLong();
}

// Declared early because the SH2 and SH2A tables take its address, while its body needs the model
// state and the bank exchange defined further down.
void WriteSrRegister(uint16_t code, uint32_t value);

// --- Model state ----------------------------------------------------------------------------------

struct SGroup;
struct SGroup64;

// Registers of the groups one after the other, in the order the groups were added. An index
// returned to a caller is a position in this list and stays the same when the banks are exchanged,
// since only the access moves.
TCArrayList<SRegister, 16> Registers;
TCArrayList<SRegister64, 16> Registers64;
// Points into the constant group tables, so nothing is owned or freed here.
TCArrayList<const SGroup*, 1> Groups;
TCArrayList<const SGroup64*, 1> Groups64;
// Owns the fields; the list destroys them when cleared and at exit.
TCArrayClassList<std::unique_ptr<_CField>, 16> Fields;

// Positions in Groups, not in Registers; -1 means the group is not in the model.
int32_t GsGroupIndex = -1;
int32_t GbGroupIndex = -1;
// Positions in Registers, -1 while the register is missing. R0Index and R0BankIndex follow the
// access and not the name, so they trade places when the banks are exchanged.
int32_t R0Index = -1;
int32_t R0BankIndex = -1;
int32_t SrIndex = -1;
int32_t PcIndex = -1;
int32_t PrIndex = -1;
int32_t SpcIndex = -1;
// Adding a group does not set this flag; the caller does so through MarkRegisterListDirty once the
// model has changed.
bool ReadListChanged = false;
bool BanksSwapped = false;
// Kept in step with BanksSwapped, so that a request for the registers returns values that fit the
// current meaning of each index.
uint8_t ReadAllOpcode = kReadAllRegisters;

// --- Built-in groups -------------------------------------------------------------------------------

// A built-in register: the hook learns the index the register receives in the model.
struct SRegisterEntry {
    // Null for registers whose index nobody needs to remember.
    void (*indexHook)(int32_t index);
    SRegister reg;
};

using SectionWriter = void (*)(const SGroup& group, std::vector<uint8_t>& list);
using SectionWriter64 = void (*)(const SGroup64& group, std::vector<uint8_t>& list);

// The registers are the half-open range from first to end. appendSection writes the group's part
// of the read list, because groups differ in the instructions needed around their reads.
struct SGroup {
    const char* name;
    uint32_t nameLength;
    const SRegisterEntry* first;
    const SRegisterEntry* end;
    SectionWriter appendSection;
};

struct SGroup64 {
    const char* name;
    uint32_t nameLength;
    const SRegister64* first;
    const SRegister64* end;
    SectionWriter64 appendSection;
};

// These hooks simply overwrite, so if a group is listed twice the later copy's index is the one
// remembered.
void RememberR0(int32_t index) { R0Index = index; }
void RememberR0Bank(int32_t index) { R0BankIndex = index; }
void RememberSr(int32_t index) { SrIndex = index; }
void RememberPc(int32_t index) { PcIndex = index; }
void RememberPr(int32_t index) { PrIndex = index; }
void RememberSpc(int32_t index) { SpcIndex = index; }

// std::string_view can count at compile time, which the constexpr table builders below need.
constexpr uint32_t Length(const char* text) { return static_cast<uint32_t>(std::string_view(text).size()); }

// Reached by the probe's register number: write code number * 256 + 5, read code number * 256 + 6.
constexpr SRegisterEntry ByNumber(const char* name, uint16_t number, void (*hook)(int32_t) = nullptr,
                                  void (*write)(uint16_t, uint32_t) = WriteProbeRegister)
{
    // Number 0x0F, used for R8, gives 0x0F05 for writing and 0x0F06 for reading. WriteSrRegister
    // relies on this layout to get the read code from the write code.
    return {hook,
            {name, Length(name), static_cast<uint16_t>(number * 256 + 5),
             static_cast<uint16_t>(number * 256 + 6), write, ReadProbeRegister}};
}

// Reached by one load (write) or store (read) instruction that the monitor runs.
constexpr SRegisterEntry ByMonitor(const char* name, uint16_t writeCode, uint16_t readCode,
                                   void (*hook)(int32_t) = nullptr)
{
    return {hook, {name, Length(name), writeCode, readCode, WriteMonitorRegister, ReadMonitorRegister}};
}

template <const SCodeSequence& Sequence>
constexpr SRegisterEntry BySequence(const char* name, uint16_t writeCode, uint16_t readCode)
{
    // Both functions are instantiated with the same sequence, so a register is read and written in
    // the same processor mode.
    return {nullptr,
            {name, Length(name), writeCode, readCode, WriteBySequence<Sequence>, ReadBySequence<Sequence>}};
}

// The floating-point register n: FMOV.S @R4,FRn to write, FMOV.S FRn,@R4 to read.
constexpr uint16_t FloatWriteCode(uint16_t n) { return static_cast<uint16_t>(0xF048 + 256 * n); }
// The register number sits in bits 8-11 of the write code but in bits 4-7 of the read code: FR3 is
// written with 0xF348 and read with 0xF43A.
constexpr uint16_t FloatReadCode(uint16_t n) { return static_cast<uint16_t>(0xF40A + 16 * n); }

// The order R0 to R7 matters: the bank exchange pairs this table with GbRegisters by offset from
// the first entry.
const SRegisterEntry GsRegisters[] = {
    ByNumber("R0", 0x00, RememberR0),
    ByNumber("R1", 0x01),
    ByNumber("R2", 0x02),
    ByNumber("R3", 0x03),
    ByNumber("R4", 0x04),
    ByNumber("R5", 0x05),
    ByNumber("R6", 0x06),
    ByNumber("R7", 0x07),
};

// The probe's numbers do not follow the register names: R8 is 0x0F, and PC comes before it with
// 0x0B. SR has its own write function, because writing it can change which bank R0-R7 stand for.
const SRegisterEntry Sh2Registers[] = {
    ByNumber("R8", 0x0F),
    ByNumber("R9", 0x10),
    ByNumber("R10", 0x11),
    ByNumber("R11", 0x12),
    ByNumber("R12", 0x13),
    ByNumber("R13", 0x14),
    ByNumber("R14", 0x15),
    ByNumber("R15", 0x16),
    ByNumber("PC", 0x0B, RememberPc),
    ByNumber("SR", 0x08, RememberSr, WriteSrRegister),
    ByNumber("GBR", 0x09),
    ByNumber("VBR", 0x0A),
    ByNumber("MACH", 0x0D),
    ByNumber("MACL", 0x0E),
    ByNumber("PR", 0x0C, RememberPr),
};

const SRegisterEntry Sh2aRegisters[] = {
    ByNumber("R8", 0x0F),
    ByNumber("R9", 0x10),
    ByNumber("R10", 0x11),
    ByNumber("R11", 0x12),
    ByNumber("R12", 0x13),
    ByNumber("R13", 0x14),
    ByNumber("R14", 0x15),
    ByNumber("R15", 0x16),
    ByNumber("PC", 0x0B, RememberPc),
    ByNumber("SR", 0x08, RememberSr, WriteSrRegister),
    ByNumber("GBR", 0x09),
    ByNumber("VBR", 0x0A),
    ByNumber("TBR", 0x17),
    ByNumber("MACH", 0x0D),
    ByNumber("MACL", 0x0E),
    ByNumber("PR", 0x0C, RememberPr),
};

// LDC.L @R4+,Rn_BANK and STC.L Rn_BANK,@-R5.
const SRegisterEntry GbRegisters[] = {
    ByMonitor("R0_BANK", 0x4487, 0x4583, RememberR0Bank),
    ByMonitor("R1_BANK", 0x4497, 0x4593),
    ByMonitor("R2_BANK", 0x44A7, 0x45A3),
    ByMonitor("R3_BANK", 0x44B7, 0x45B3),
    ByMonitor("R4_BANK", 0x44C7, 0x45C3),
    ByMonitor("R5_BANK", 0x44D7, 0x45D3),
    ByMonitor("R6_BANK", 0x44E7, 0x45E3),
    ByMonitor("R7_BANK", 0x44F7, 0x45F3),
};

// Only SPC has a hook; ReadRegisterAtSlotB uses the index it stores.
const SRegisterEntry Sh3Registers[] = {
    ByMonitor("SSR", 0x4437, 0x4533),
    ByMonitor("SPC", 0x4447, 0x4543, RememberSpc),
};

const SRegisterEntry Sh4Registers[] = {
    ByMonitor("DBR", 0x44F6, 0x45F2),
    ByMonitor("SGR", 0x4436, 0x4532),
};

const SRegisterEntry FsRegisters[] = {
    ByMonitor("FPUL", 0x4456, 0x4552),
    ByMonitor("FPSCR", 0x4466, 0x4562),
};

template <const SCodeSequence& Sequence> constexpr SRegisterEntry Float(const char* name, uint16_t n)
{
    return BySequence<Sequence>(name, FloatWriteCode(n), FloatReadCode(n));
}

const SRegisterEntry FgRegisters[] = {
    Float<FpuSequence>("FR0", 0),   Float<FpuSequence>("FR1", 1),   Float<FpuSequence>("FR2", 2),
    Float<FpuSequence>("FR3", 3),   Float<FpuSequence>("FR4", 4),   Float<FpuSequence>("FR5", 5),
    Float<FpuSequence>("FR6", 6),   Float<FpuSequence>("FR7", 7),   Float<FpuSequence>("FR8", 8),
    Float<FpuSequence>("FR9", 9),   Float<FpuSequence>("FR10", 10), Float<FpuSequence>("FR11", 11),
    Float<FpuSequence>("FR12", 12), Float<FpuSequence>("FR13", 13), Float<FpuSequence>("FR14", 14),
    Float<FpuSequence>("FR15", 15),
};

// The codes equal those of FR0-FR15, for example 0xF548 to write both FR5 and XF5. Only the
// sequence, with its bank toggle, makes them reach the other bank.
const SRegisterEntry FxRegisters[] = {
    Float<FpuBankSequence>("XF0", 0),   Float<FpuBankSequence>("XF1", 1),
    Float<FpuBankSequence>("XF2", 2),   Float<FpuBankSequence>("XF3", 3),
    Float<FpuBankSequence>("XF4", 4),   Float<FpuBankSequence>("XF5", 5),
    Float<FpuBankSequence>("XF6", 6),   Float<FpuBankSequence>("XF7", 7),
    Float<FpuBankSequence>("XF8", 8),   Float<FpuBankSequence>("XF9", 9),
    Float<FpuBankSequence>("XF10", 10), Float<FpuBankSequence>("XF11", 11),
    Float<FpuBankSequence>("XF12", 12), Float<FpuBankSequence>("XF13", 13),
    Float<FpuBankSequence>("XF14", 14), Float<FpuBankSequence>("XF15", 15),
};

const SRegisterEntry DspRegisters[] = {
    BySequence<DspSequence>("RS", 0x4467, 0x4563),  BySequence<DspSequence>("RE", 0x4477, 0x4573),
    BySequence<DspSequence>("MOD", 0x4457, 0x4553), BySequence<DspSequence>("DSR", 0x4466, 0x4562),
    BySequence<DspSequence>("A0G", 0xF4F6, 0xF4F7), BySequence<DspSequence>("A0", 0xF476, 0xF477),
    BySequence<DspSequence>("A1G", 0xF4D6, 0xF4D7), BySequence<DspSequence>("A1", 0xF456, 0xF457),
    BySequence<DspSequence>("M0", 0xF4C6, 0xF4C7),  BySequence<DspSequence>("M1", 0xF4E6, 0xF4E7),
    BySequence<DspSequence>("X0", 0xF486, 0xF487),  BySequence<DspSequence>("X1", 0xF496, 0xF497),
    BySequence<DspSequence>("Y0", 0xF4A6, 0xF4A7),  BySequence<DspSequence>("Y1", 0xF4B6, 0xF4B7),
};

// DRn and XDn: the single registers n (high half) and n + 1 (low half).
template <const SCodeSequence& Sequence> constexpr SRegister64 Double(const char* name, uint16_t n)
{
    // DR2 gets the write codes 0xF248 and 0xF348 and the read codes 0xF42A and 0xF43A. The high
    // half must stay first, since the 64-bit read and write functions take the codes in that
    // order. n is even and at most 14, so n + 1 is still a valid register.
    return {name,
            Length(name),
            {FloatWriteCode(n), FloatWriteCode(static_cast<uint16_t>(n + 1))},
            {FloatReadCode(n), FloatReadCode(static_cast<uint16_t>(n + 1))},
            WriteBySequence64<Sequence>,
            ReadBySequence64<Sequence>};
}

const SRegister64 DrRegisters[] = {
    Double<FpuSequence>("DR0", 0),   Double<FpuSequence>("DR2", 2),   Double<FpuSequence>("DR4", 4),
    Double<FpuSequence>("DR6", 6),   Double<FpuSequence>("DR8", 8),   Double<FpuSequence>("DR10", 10),
    Double<FpuSequence>("DR12", 12), Double<FpuSequence>("DR14", 14),
};

const SRegister64 XdRegisters[] = {
    Double<FpuBankSequence>("XD0", 0),   Double<FpuBankSequence>("XD2", 2),
    Double<FpuBankSequence>("XD4", 4),   Double<FpuBankSequence>("XD6", 6),
    Double<FpuBankSequence>("XD8", 8),   Double<FpuBankSequence>("XD10", 10),
    Double<FpuBankSequence>("XD12", 12), Double<FpuBankSequence>("XD14", 14),
};

// --- Read-list sections ----------------------------------------------------------------------------
//
// Section 0x01 reads probe registers by number; 0x03 runs each store instruction in the monitor and
// returns one value per code; 0x06 and 0x05 carry instructions run once before and after.

enum : uint8_t {
    kSectionByNumber = 0x01,
    kSectionStores = 0x03,
    kSectionAfter = 0x05,
    kSectionBefore = 0x06
};

// High byte first: 0xF40A is stored as 0xF4, 0x0A.
void AppendWord(std::vector<uint8_t>& list, uint16_t word)
{
    list.push_back(static_cast<uint8_t>(word >> 8));
    list.push_back(static_cast<uint8_t>(word));
}

// Writes the kind, the number of codes and then the codes. The count has to fit in one byte; the
// largest groups have 16 registers. The codes come from the constant table, so an exchange of
// banks in Registers has no effect on them.
void AppendCodes(std::vector<uint8_t>& list, uint8_t kind, const SGroup& group)
{
    list.push_back(kind);
    list.push_back(static_cast<uint8_t>(group.end - group.first));
    for (const SRegisterEntry* entry = group.first; entry != group.end; ++entry)
        AppendWord(list, entry->reg.readCode);
}

void AppendCodes64(std::vector<uint8_t>& list, const SGroup64& group)
{
    list.push_back(kSectionStores);
    // Counts single halves, not registers: the eight DR registers give 16 codes and so 16 values
    // of 32 bits.
    list.push_back(static_cast<uint8_t>(2 * (group.end - group.first)));
    for (const SRegister64* entry = group.first; entry != group.end; ++entry) {
        AppendWord(list, entry->readCodes[0]);
        AppendWord(list, entry->readCodes[1]);
    }
}

// The count is in instruction words, as it is in code words for the other sections.
void AppendInstructions(std::vector<uint8_t>& list, uint8_t kind, std::initializer_list<uint16_t> words)
{
    list.push_back(kind);
    list.push_back(static_cast<uint8_t>(words.size()));
    for (uint16_t word : words)
        AppendWord(list, word);
}

// Saves FPSCR at @R4 and clears SZ; restored by LDS.L @R4+,FPSCR after the stores.
void AppendFpuPrologue(std::vector<uint8_t>& list)
{
    // Uses the mask 0xFFEFFFFF as FpuSequence does, but keeps the old FPSCR in memory at @R4
    // instead of R3, because the restore is in a separate section.
    AppendInstructions(list, kSectionBefore, {0xE1EF, 0x6119, 0x026A, 0x2422, 0x2219, 0x426A});
}

void AppendFpuBankPrologue(std::vector<uint8_t>& list)
{
    // Must end with FRCHG: the LDS before it loads the whole FPSCR, bank bit included, and would
    // undo an earlier toggle.
    AppendInstructions(list, kSectionBefore, {0xE1EF, 0x6119, 0x026A, 0x2422, 0x2219, 0x426A, 0xFBFD});
}

// Serves both prologues, as the saved FPSCR holds the size bit and the bank bit alike.
void AppendFpuEpilogue(std::vector<uint8_t>& list) { AppendInstructions(list, kSectionAfter, {0x4466}); }

void AppendByNumberSection(const SGroup& group, std::vector<uint8_t>& list)
{
    AppendCodes(list, kSectionByNumber, group);
}

void AppendStoresSection(const SGroup& group, std::vector<uint8_t>& list)
{
    AppendCodes(list, kSectionStores, group);
}

void AppendFgSection(const SGroup& group, std::vector<uint8_t>& list)
{
    // The stores have to stand between the two: before the prologue SZ may still be set, and after
    // the epilogue the program's own FPSCR is back.
    AppendFpuPrologue(list);
    AppendCodes(list, kSectionStores, group);
    AppendFpuEpilogue(list);
}

void AppendFxSection(const SGroup& group, std::vector<uint8_t>& list)
{
    AppendFpuBankPrologue(list);
    AppendCodes(list, kSectionStores, group);
    AppendFpuEpilogue(list);
}

// Saves SR at @R4 and sets its DSP bit; restored by LDC.L @R4+,SR after the stores.
void AppendDspSection(const SGroup& group, std::vector<uint8_t>& list)
{
    // The mode bit must be set before the stores, and the last section loads the saved SR again so
    // that the program's SR is left as it was.
    AppendInstructions(list, kSectionBefore, {0xE110, 0x4118, 0x0202, 0x2422, 0x221B, 0x420E});
    AppendCodes(list, kSectionStores, group);
    AppendInstructions(list, kSectionAfter, {0x4407});
}

void AppendDrSection(const SGroup64& group, std::vector<uint8_t>& list)
{
    AppendFpuPrologue(list);
    AppendCodes64(list, group);
    AppendFpuEpilogue(list);
}

void AppendXdSection(const SGroup64& group, std::vector<uint8_t>& list)
{
    AppendFpuBankPrologue(list);
    AppendCodes64(list, group);
    AppendFpuEpilogue(list);
}

template <size_t N>
constexpr SGroup Group(const char* name, const SRegisterEntry (&registers)[N], SectionWriter writer)
{
    // N is deduced from the array, so the end pointer follows when a table gains or loses a
    // register.
    return {name, Length(name), registers, registers + N, writer};
}

template <size_t N>
constexpr SGroup64 Group64(const char* name, const SRegister64 (&registers)[N], SectionWriter64 writer)
{
    return {name, Length(name), registers, registers + N, writer};
}

// The REG_LIST names, in table order.
const SGroup GroupTable[] = {
    Group("GS", GsRegisters, AppendByNumberSection),     Group("SH2", Sh2Registers, AppendByNumberSection),
    Group("SH2A", Sh2aRegisters, AppendByNumberSection), Group("GB", GbRegisters, AppendStoresSection),
    Group("SH3", Sh3Registers, AppendStoresSection),     Group("SH4", Sh4Registers, AppendStoresSection),
    Group("FS", FsRegisters, AppendStoresSection),       Group("FG", FgRegisters, AppendFgSection),
    Group("FX", FxRegisters, AppendFxSection),           Group("DSP", DspRegisters, AppendDspSection),
};
// These two rely on the order of GroupTable: GS must stay at 0 and GB at 3, or the bank handling
// would pick other groups.
const SGroup* const GsGroup = &GroupTable[0];
const SGroup* const GbGroup = &GroupTable[3];

// The REG_LIST2 names.
const SGroup64 Group64Table[] = {
    Group64("DR", DrRegisters, AppendDrSection),
    Group64("XD", XdRegisters, AppendXdSection),
};

// Letter case ignored, and nothing else: "R3" and "RS" stay apart.
bool EqualIgnoringCase(const char* a, const char* b, uint32_t length)
{
    for (uint32_t i = 0; i < length; ++i) {
        const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
        if (upper(a[i]) != upper(b[i]))
            return false;
    }
    return true;
}

template <class T, size_t N> const T* FindGroup(const T (&table)[N], const CCommandBuffer& line)
{
    // Comparing the lengths first keeps SH2 from matching the start of SH2A.
    for (const T& group : table)
        if (group.nameLength == line.tokenLength &&
            CompareBytes(group.name, line.GetToken(), group.nameLength))
            return &group;
    return nullptr;
}

// --- Model operations ------------------------------------------------------------------------------

void AddGroup(const SGroup* group)
{
    Groups.Add(group);
    const int32_t groupIndex = Groups.GetCount() - 1;
    // Compares addresses, which works because the group pointers come from GroupTable itself.
    if (group == GsGroup)
        GsGroupIndex = groupIndex;
    if (group == GbGroup)
        GbGroupIndex = groupIndex;
    for (const SRegisterEntry* entry = group->first; entry != group->end; ++entry) {
        Registers.Add(entry->reg);
        // The hook runs after the register was added, so the last index is its own.
        if (entry->indexHook)
            entry->indexHook(Registers.GetCount() - 1);
    }
}

void AddGroup64(const SGroup64* group)
{
    // No indexes are remembered here, as none of the 64-bit registers has a special role in this
    // code.
    Groups64.Add(group);
    for (const SRegister64* entry = group->first; entry != group->end; ++entry)
        Registers64.Add(*entry);
}

// A failure to grow a list fails the line being read instead of the whole program.
template <class Reader> bool ReadLineGuarded(Reader reader)
{
    try {
        return reader();
    } catch (const CError& error) {
        // Just the out-of-memory error becomes a failed line; other errors go on to the caller.
        if (error.GetCode() == ERR_MEMORY_EMPTY)
            return false;
        throw;
    }
}

// True if both starting points are known and eight entries follow each, which the exchange loop
// needs to stay inside the list.
bool HasBankPair()
{
    return R0Index >= 0 && R0BankIndex >= 0 && R0Index + 8 <= Registers.GetCount() &&
        R0BankIndex + 8 <= Registers.GetCount();
}

// Exchanges the access (codes and functions, not the names) of R0-R7 and R0_BANK-R7_BANK.
void SwapRegisterBanks()
{
    // With GS, SH2 and GB added in this order, R0 is at 0 and R0_BANK at 23, so the loop pairs 0
    // with 23 up to 7 with 30. Afterwards the entry named R0 is reached with 0x4487 and 0x4583.
    // Running it a second time restores the first state.
    for (int32_t n = 0; n < 8; ++n) {
        SRegister& general = Registers[R0Index + n];
        SRegister& banked = Registers[R0BankIndex + n];
        std::swap(general.writeCode, banked.writeCode);
        std::swap(general.readCode, banked.readCode);
        std::swap(general.write, banked.write);
        std::swap(general.read, banked.read);
    }
    // The indexes follow the access: R0Index keeps pointing at the entry with the by-number codes,
    // in the example above now 23.
    std::swap(R0Index, R0BankIndex);
    BanksSwapped = !BanksSwapped;
    ReadAllOpcode = BanksSwapped ? kReadAllSwappedRegisters : kReadAllRegisters;
}

// SR of the SH2 and SH2A groups: with banked registers in the model the old value is read first,
// so that a change of RB can be followed by exchanging the bank access.
void WriteSrRegister(uint16_t code, uint32_t value)
{
    // Without banked registers no exchange is possible, so the extra read is saved.
    if (R0BankIndex < 0) {
        WriteProbeRegister(code, value);
        return;
    }
    // Takes the register number from the high byte and puts in the read suffix: 0x0805 becomes
    // 0x0806. The old value has to be fetched before the write replaces it.
    const uint32_t previous = ReadProbeRegister(static_cast<uint16_t>((code & 0xFF00) | 0x06));
    WriteProbeRegister(code, value);
    constexpr uint32_t kRegisterBankBit = 1u << 29;
    // The XOR leaves bit 29 set only if RB changes. Going from 0x40000000 to 0x60000000 exchanges
    // the banks; writing 0x60000000 again does not, which would otherwise undo the first exchange.
    if (((previous ^ value) & kRegisterBankBit) && HasBankPair())
        SwapRegisterBanks();
}

SRegister& RegisterAt(int64_t index)
{
    // The 64-bit index lets one check cover both the unsigned indexes of callers and the -1 of a
    // missing register, with no wrap between them.
    if (index < 0 || index >= Registers.GetCount())
        throw CError(ERR_INITIAL_FILE_PARAMETER);
    return Registers[static_cast<int32_t>(index)];
}

SRegister64& Register64At(uint32_t index)
{
    if (index >= static_cast<uint32_t>(Registers64.GetCount()))
        throw CError(ERR_INITIAL_FILE_PARAMETER);
    return Registers64[static_cast<int32_t>(index)];
}

uint32_t ReadAt(int64_t index)
{
    // The entry's own code is passed to its function, which is how one function can serve many
    // registers.
    const SRegister& reg = RegisterAt(index);
    return reg.read(reg.readCode);
}

void WriteAt(int64_t index, uint32_t value)
{
    const SRegister& reg = RegisterAt(index);
    reg.write(reg.writeCode, value);
}

void SendReadList(uint8_t opcode)
{
    // The two zeros reserve room for the length, which is known only when the sections are
    // complete.
    std::vector<uint8_t> list = {opcode, 0, 0};
    // Groups before 64-bit groups, each in the order added, so the sections follow the order of
    // Registers and then of Registers64.
    for (const SGroup* group : Groups)
        group->appendSection(*group, list);
    for (const SGroup64* group : Groups64)
        group->appendSection(*group, list);
    list.push_back(0x00);
    // Counts everything after the three leading bytes, the closing 0x00 included, and is stored
    // high byte first. With GS alone the section takes 2 + 16 bytes, so the length is 19 and the
    // list starts with 0xB0, 0x00, 0x13.
    const size_t length = list.size() - 3;
    list[1] = static_cast<uint8_t>(length >> 8);
    list[2] = static_cast<uint8_t>(length);
    PushBytes(list.data(), list.size());
    FlushCommands();
}

}  // namespace

// --- CPU definition lines ------------------------------------------------------------------------

bool ReadRegisterListLine(CCommandBuffer& line)
{
    return ReadLineGuarded([&] {
        // A line without names succeeds and adds nothing. An unknown name ends the line with
        // false, and groups named before it remain in the model.
        while (line.NextToken()) {
            const SGroup* group = FindGroup(GroupTable, line);
            if (!group)
                return false;
            AddGroup(group);
        }
        return true;
    });
}

bool ReadRegisterList64Line(CCommandBuffer& line)
{
    return ReadLineGuarded([&] {
        while (line.NextToken()) {
            const SGroup64* group = FindGroup(Group64Table, line);
            if (!group)
                return false;
            AddGroup64(group);
        }
        return true;
    });
}

bool ReadRegisterFieldLine(CCommandBuffer& line)
{
    return ReadLineGuarded([&] {
        if (!line.NextToken())
            return false;
        // Looks in the 32-bit list only, so the register's group must have been read before this
        // line.
        const int32_t registerIndex = FindRegister(line.GetToken(), line.tokenLength);
        if (registerIndex < 0)
            return false;
        // Filled outside of Fields, so a line that fails halfway frees the field and leaves the
        // list as it was.
        auto field = std::make_unique<_CField>(static_cast<uint32_t>(registerIndex));
        while (line.NextToken()) {
            std::string name(line.GetToken(), line.tokenLength);
            // Position 28 with width 4 ends at 32 and is accepted; width 5 would end at 33 and
            // fails the line. As each number is limited on its own first, the sum can't wrap
            // around.
            uint32_t position = 0, width = 0;
            if (!line.GetDecimal(position) || !line.GetDecimal(width))
                return false;
            // The register view shifts by the position and masks with the width: both must stay
            // inside the 32-bit register.
            if (width == 0 || width > 32 || position >= 32 || position + width > 32)
                return false;
            field->parts.Add(std::move(name), static_cast<uint8_t>(position), static_cast<uint8_t>(width));
        }
        // Ownership passes to the list. A field without parts is accepted too.
        Fields.Add(std::move(field));
        return true;
    });
}

// Fields have to go together with the registers, because they refer to them by index. Pointers
// from GetRegisterField are invalid afterwards.
void ClearRegisterModel()
{
    Registers.Clear();
    Registers64.Clear();
    Groups.Clear();
    Groups64.Clear();
    Fields.Clear();
    // Old indexes must not survive, or they would point at unrelated registers of the next model.
    GsGroupIndex = GbGroupIndex = -1;
    R0Index = R0BankIndex = SrIndex = PcIndex = PrIndex = SpcIndex = -1;
    ReadListChanged = false;
    BanksSwapped = false;
    ReadAllOpcode = kReadAllRegisters;
}

// --- Queries -------------------------------------------------------------------------------------

uint32_t GetRegisterCount() { return static_cast<uint32_t>(Registers.GetCount()); }
// An index out of range gives an empty name, whereas reading or writing with such an index throws.
// The names are string literals, so the pointer outlives the model.
const char* GetRegisterName(uint32_t index)
{
    return index < GetRegisterCount() ? Registers[int32_t(index)].name : "";
}

uint32_t GetRegisterNameLength(uint32_t index)
{
    return index < GetRegisterCount() ? Registers[int32_t(index)].nameLength : 0;
}

// Returns the first match, or -1. If a group was added twice, this finds the earlier copy while
// the remembered indexes refer to the later one.
int32_t FindRegister(const char* name, uint32_t length)
{
    for (int32_t i = 0; i < Registers.GetCount(); ++i)
        if (Registers[i].nameLength == length && CompareBytes(Registers[i].name, name, length))
            return i;
    return -1;
}

uint32_t GetRegister64Count() { return static_cast<uint32_t>(Registers64.GetCount()); }
const char* GetRegister64Name(uint32_t index)
{
    return index < GetRegister64Count() ? Registers64[int32_t(index)].name : "";
}

uint32_t GetRegister64NameLength(uint32_t index)
{
    return index < GetRegister64Count() ? Registers64[int32_t(index)].nameLength : 0;
}

int32_t FindRegister64(const char* name, uint32_t length)
{
    for (int32_t i = 0; i < Registers64.GetCount(); ++i)
        if (Registers64[i].nameLength == length && CompareBytes(Registers64[i].name, name, length))
            return i;
    return -1;
}

// -1 as long as neither SH2 nor SH2A is in the model.
int32_t GetPcRegisterIndex() { return PcIndex; }

uint32_t GetRegisterGroupCount() { return static_cast<uint32_t>(Groups.GetCount()); }

const char* GetRegisterGroupName(uint32_t index)
{
    return index < GetRegisterGroupCount() ? Groups[static_cast<int32_t>(index)]->name : "";
}

// Searches the group's constant table rather than Registers, and ignores letter case, which
// FindRegister leaves to CompareBytes.
bool IsRegisterInGroup(uint32_t group, const char* name, uint32_t length)
{
    if (group >= GetRegisterGroupCount())
        return false;
    const SGroup& table = *Groups[static_cast<int32_t>(group)];
    for (const SRegisterEntry* entry = table.first; entry != table.end; ++entry)
        if (entry->reg.nameLength == length && EqualIgnoringCase(entry->reg.name, name, length))
            return true;
    return false;
}

uint32_t GetRegisterGroup64Count() { return static_cast<uint32_t>(Groups64.GetCount()); }

const char* GetRegisterGroup64Name(uint32_t index)
{
    return index < GetRegisterGroup64Count() ? Groups64[static_cast<int32_t>(index)]->name : "";
}

bool IsRegister64InGroup(uint32_t group, const char* name, uint32_t length)
{
    if (group >= GetRegisterGroup64Count())
        return false;
    const SGroup64& table = *Groups64[static_cast<int32_t>(group)];
    for (const SRegister64* entry = table.first; entry != table.end; ++entry)
        if (entry->nameLength == length && EqualIgnoringCase(entry->name, name, length))
            return true;
    return false;
}

uint32_t GetRegisterFieldCount() { return static_cast<uint32_t>(Fields.GetCount()); }

// The field stays at its address when Fields grows, since the list holds only the owning pointer.
// An index out of range gives null.
const _CField* GetRegisterField(uint32_t index)
{
    return index < GetRegisterFieldCount() ? Fields[static_cast<int32_t>(index)].get() : nullptr;
}

uint32_t GetFieldRegisterIndex(const _CField* field) { return field->registerIndex; }
uint32_t GetFieldPartCount(const _CField* field) { return static_cast<uint32_t>(field->parts.GetCount()); }

// The part belongs to the field; the caller must not delete it.
const CTargetRegister::SBitsPart* GetFieldPart(const _CField* field, uint32_t index)
{
    return index < GetFieldPartCount(field) ? field->parts.GetAt(static_cast<int32_t>(index)) : nullptr;
}

// --- Access --------------------------------------------------------------------------------------

void WriteRegister(uint32_t index, uint32_t value) { WriteAt(index, value); }
uint32_t ReadRegister(uint32_t index) { return ReadAt(index); }

// The arguments come low half first, but the combined value has the high half on top: low 1 and
// high 2 give 0x0000000200000001.
void WriteRegister64(uint32_t index, uint32_t low, uint32_t high)
{
    const SRegister64& reg = Register64At(index);
    reg.write(reg.writeCodes, (static_cast<uint64_t>(high) << 32) | low);
}

uint64_t ReadRegister64(uint32_t index)
{
    const SRegister64& reg = Register64At(index);
    return reg.read(reg.readCodes);
}

namespace {

class CProbeRegisters : public ITargetRegisters {
public:
    // A size above 4 bytes selects the 64-bit list. The two lists count separately, so an index
    // found here must be used with a size on the same side of that limit.
    int32_t FindRegister(const char* name, uint32_t length, uint32_t size) override
    {
        return size > 4 ? ::FindRegister64(name, length) : ::FindRegister(name, length);
    }
    const char* GetRegisterName(uint32_t index, uint32_t size) override
    {
        // The leading :: is needed because the member of the same name hides the free function.
        return size > 4 ? GetRegister64Name(index) : ::GetRegisterName(index);
    }
    uint64_t ReadRegister(uint32_t index, uint32_t size) override
    {
        return size > 4 ? ReadRegister64(index) : ::ReadRegister(index);
    }
};

CProbeRegisters probeRegisters;

}  // namespace

// The object has no data of its own and works on the module's current model, so the reference
// stays usable after the model is rebuilt.
ITargetRegisters& ProbeRegisters() { return probeRegisters; }

void WriteBankedGeneralRegister(uint32_t n, uint32_t value)
{
    // A missing R0 has to be passed on as -1 before n is added; otherwise -1 + 1 would be index 0
    // and write to a wrong register. As R0Index follows the access, n keeps reaching the by-number
    // register n after an exchange of banks.
    WriteAt(R0Index < 0 ? -1 : int64_t(R0Index) + n, value);
}

uint32_t ReadBankedGeneralRegister(uint32_t n) { return ReadAt(R0Index < 0 ? -1 : int64_t(R0Index) + n); }

// With no PC in the model the index is -1 and RegisterAt throws; the functions below behave
// likewise for their registers.
void WritePc(uint32_t value) { WriteAt(PcIndex, value); }
uint32_t ReadPc() { return ReadAt(PcIndex); }
// Reads PR, which the SH2 and SH2A groups supply.
uint32_t ReadRegisterAtSlotA() { return ReadAt(PrIndex); }
// Reads SPC, so the SH3 group must be in the model.
uint32_t ReadRegisterAtSlotB() { return ReadAt(SpcIndex); }
bool ReadSrTBit() { return ReadAt(SrIndex) & 1; }

// --- Reading all registers -----------------------------------------------------------------------

void MarkRegisterListDirty() { ReadListChanged = true; }
bool IsRegisterListDirty() { return ReadListChanged; }

void UploadRegisterListIfDirty()
{
    // Cheap to call before each request, since an unchanged list is not sent again.
    if (!ReadListChanged)
        return;
    SendReadList(kUploadReadList);
    // Without both groups only one order exists, and the second list is left out.
    if (GsGroupIndex >= 0 && GbGroupIndex >= 0) {
        // The probe answers 0xB3 with the values of this second list: the bank the program does
        // not use at the places of R0-R7 and the other way round.
        std::swap(Groups[GsGroupIndex], Groups[GbGroupIndex]);
        try {
            SendReadList(kUploadSwappedReadList);
        } catch (...) {
            // The order must also be restored on failure, because Groups gives callers their group
            // indexes and a later upload starts from it.
            std::swap(Groups[GsGroupIndex], Groups[GbGroupIndex]);
            throw;
        }
        std::swap(Groups[GsGroupIndex], Groups[GbGroupIndex]);
    }
    // Cleared last, so an upload that throws leaves the list marked and the next call sends both
    // lists again.
    ReadListChanged = false;
}

// The list must have been uploaded before. The values are then received one by one in its order:
// one long for each 32-bit register, then two for each 64-bit one.
void RequestAllRegisters() { SendCommandByte(ReadAllOpcode); }
uint32_t ReceiveRegisterValue() { return ReceiveLong(); }

uint64_t ReceiveRegister64Value()
{
    // The high half comes first, as AppendCodes64 lists it first; a separate statement fixes the
    // order of the two receives.
    const uint64_t high = ReceiveLong();
    return (high << 32) | ReceiveLong();
}

uint8_t GetReadAllOpcode() { return ReadAllOpcode; }

void RestoreRegisterBankOrder()
{
    // Undoes an exchange in the model only; nothing is sent to the probe and SR is not touched.
    if (BanksSwapped && HasBankPair())
        SwapRegisterBanks();
    // After an exchange these values are already set; the assignments matter when there was no
    // complete bank pair to exchange.
    BanksSwapped = false;
    ReadAllOpcode = kReadAllRegisters;
}

bool AreRegisterBanksSwapped() { return BanksSwapped; }
