#pragma once
// The target register model: which CPU registers the target has, how each is read and written
// through the probe, and the named bit fields the register view shows.
//
// The CPU definition names built-in register groups (REG_LIST for 32-bit groups, REG_LIST2 for the
// 64-bit ones) and bit fields (REG_FIELD); the groups with their registers and access codes are
// built in. A register is reached in one of three ways:
//  - by the probe's own register number (requests 0x90/0x91),
//  - by one instruction the debug monitor runs on the target, a load to write and a store to read
//    (0x98/0x99),
//  - by a short instruction sequence uploaded with the value (0x9B/0x9C in a 0xCB ... 0xCC group):
//    floating-point, DSP and 64-bit registers.
// Writing SR with a changed register-bank bit (RB) exchanges the access of R0-R7 with that of
// R0_BANK-R7_BANK, so that the names R0-R7 always reach the bank the program uses; the order is put
// back at each reported stop (RestoreRegisterBankOrder).
//
// Every access sends at once (anything pending goes with it) and raises CError 15 on a short write;
// replies are 4 bytes big-endian within 1000 ms. The model is module state, like the CPU settings.

#include "foundation/TargetRegisterInterface.h"

#include <cstdint>

class CCommandBuffer;

// One 32-bit register. The name is a NUL-terminated text whose length is kept beside it.
struct SRegister {
    const char* name;
    uint32_t nameLength;
    uint16_t writeCode;
    uint16_t readCode;
    void (*write)(uint16_t code, uint32_t value);
    uint32_t (*read)(uint16_t code);
};

// One 64-bit register made of two single registers: codes [0] of the high half, [1] of the low.
struct SRegister64 {
    const char* name;
    uint32_t nameLength;
    uint16_t writeCodes[2];
    uint16_t readCodes[2];
    void (*write)(const uint16_t codes[2], uint64_t value);
    uint64_t (*read)(const uint16_t codes[2]);
};

class CTargetRegister {
public:
    // One named bit range of a register field.
    struct SBitsPart {
        virtual ~SBitsPart() = default;
        virtual const char* GetName() const = 0;
        uint8_t position = 0;  // least significant bit
        uint8_t width = 0;     // 1-32; position + width stays within 32
    };
};

class _CField;

// --- CPU definition lines -------------------------------------------------------------------------

// REG_LIST: every further token names a 32-bit group (exact letter case); its registers are
// appended in table order. An unknown name fails the line. Several lines add up.
bool ReadRegisterListLine(CCommandBuffer& line);
// REG_LIST2: the same for the 64-bit groups DR and XD.
bool ReadRegisterList64Line(CCommandBuffer& line);
// REG_FIELD: a 32-bit register already listed, then triples of part name, decimal bit position and
// decimal width. A missing number, a width of 0 or a part reaching past bit 31 fails the line.
bool ReadRegisterFieldLine(CCommandBuffer& line);
// Empties every list, forgets the remembered registers, clears both flags (list changed, banks
// swapped) and makes 0xB1 the read-all request again. Called before a full CPU definition read.
void ClearRegisterModel();

// --- Queries --------------------------------------------------------------------------------------

uint32_t GetRegisterCount();
const char* GetRegisterName(uint32_t index);
uint32_t GetRegisterNameLength(uint32_t index);
// Index of the 32-bit register with exactly this name, -1 when there is none.
int32_t FindRegister(const char* name, uint32_t length);
uint32_t GetRegister64Count();
const char* GetRegister64Name(uint32_t index);
uint32_t GetRegister64NameLength(uint32_t index);
int32_t FindRegister64(const char* name, uint32_t length);
// The remembered index of PC, -1 when no group holding it is listed.
int32_t GetPcRegisterIndex();

uint32_t GetRegisterGroupCount();
const char* GetRegisterGroupName(uint32_t index);
// True when the group's built-in table holds a register of that name, letter case ignored.
bool IsRegisterInGroup(uint32_t group, const char* name, uint32_t length);
uint32_t GetRegisterGroup64Count();
const char* GetRegisterGroup64Name(uint32_t index);
bool IsRegister64InGroup(uint32_t group, const char* name, uint32_t length);

uint32_t GetRegisterFieldCount();
const _CField* GetRegisterField(uint32_t index);
uint32_t GetFieldRegisterIndex(const _CField* field);
uint32_t GetFieldPartCount(const _CField* field);
const CTargetRegister::SBitsPart* GetFieldPart(const _CField* field, uint32_t index);

// --- Access ---------------------------------------------------------------------------------------
//
// An index outside the lists, or a remembered register the model lacks, raises CError 39 (the CPU
// definition does not describe that register).

void WriteRegister(uint32_t index, uint32_t value);
uint32_t ReadRegister(uint32_t index);
void WriteRegister64(uint32_t index, uint32_t low, uint32_t high);
uint64_t ReadRegister64(uint32_t index);
// The register model behind the register interface of the layers above (the call-stack engine):
// size 4 is the 32-bit list, size 8 the 64-bit list.
ITargetRegisters& ProbeRegisters();

// Rn (n = 0-7) of the bank that R0 currently stands for.
void WriteBankedGeneralRegister(uint32_t n, uint32_t value);
uint32_t ReadBankedGeneralRegister(uint32_t n);
void WritePc(uint32_t value);
uint32_t ReadPc();
// PR and SPC, for the run control.
uint32_t ReadRegisterAtSlotA();
uint32_t ReadRegisterAtSlotB();
// Bit 0 (T) of SR, read afresh.
bool ReadSrTBit();

// --- Reading all registers at once --------------------------------------------------------------

// After a setup is applied: the probe's copy of the read list is stale.
void MarkRegisterListDirty();
bool IsRegisterListDirty();
// Uploads the read list (0xB0, and 0xB2 with the banks exchanged when both GS and GB are listed)
// when it changed; before the register view refreshes after a stop.
void UploadRegisterListIfDirty();
// Sends the read-all request (0xB1, or 0xB3 while the banks are swapped) as a single byte.
void RequestAllRegisters();
// Then, per 32-bit register in list order, its value; then per 64-bit register, its value (high
// half first).
uint32_t ReceiveRegisterValue();
uint64_t ReceiveRegister64Value();
// The read-all request byte that RequestAllRegisters sends now.
uint8_t GetReadAllOpcode();

// Undoes the bank exchange of an SR write, when there is one. Called when a stop is reported.
void RestoreRegisterBankOrder();
bool AreRegisterBanksSwapped();
