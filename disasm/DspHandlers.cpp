// DSP group F: the X/Y double data transfers, the single data transfers
// MOVS.W/MOVS.L and the 32-bit parallel instructions.
//
// DSP lines have their own columns: condition at 19, data operation at 23
// with operands at 29, PMULS at 39 with operands at 45, the X transfer at 55
// (operands at 62) and the Y transfer at 73 (operands at 80).
#include "disasm/DisasmHandlers.h"

namespace {

constexpr int kConditionColumn = 19;
constexpr int kOperationColumn = 23;
constexpr int kOperationOperandColumn = 29;
constexpr int kMultiplyColumn = 39;
constexpr int kMultiplyOperandColumn = 45;
constexpr int kXTransferColumn = 55;
constexpr int kXOperandColumn = 62;
constexpr int kYTransferColumn = 73;
constexpr int kYOperandColumn = 80;

// --- X/Y transfers of a first word -------------------------------------------

// One bus of a double transfer: the bits of the first word that describe it.
struct STransferBus {
    const char* mnemonic;
    const char* none;
    int mnemonicColumn;
    int operandColumn;
    unsigned operationShift;  // 2 for X (bits 3-2), 0 for Y (bits 1-0)
    unsigned pointerBit;      // 9 for X, 8 for Y
    unsigned registerBit;     // 7 for X, 6 for Y
    unsigned directionBit;    // 5 for X, 4 for Y
    const char* pointers[2];  // address register
    const char* loads[2];     // data register of a load
    const char* index;        // index register of the indexed form
};

constexpr STransferBus kXBus = {"MOVX.W", "NOPX", kXTransferColumn, kXOperandColumn, 2,   9,
                                7,        5,      {"R4", "R5"},     {"X0", "X1"},    "R8"};
constexpr STransferBus kYBus = {"MOVY.W", "NOPY", kYTransferColumn, kYOperandColumn, 0,   8,
                                6,        4,      {"R6", "R7"},     {"Y0", "Y1"},    "R9"};

void WriteTransfer(DisasmState& state, const STransferBus& bus)
{
    const unsigned word = state.opcode;
    const unsigned operation = (word >> bus.operationShift) & 0x3;
    state.PadToColumn(bus.mnemonicColumn);
    if (operation == 0) {
        state.AppendText(bus.none);
        return;
    }
    state.AppendText(bus.mnemonic);
    state.PadToColumn(bus.operandColumn);
    const unsigned registerIndex = (word >> bus.registerBit) & 1;
    const bool store = (word >> bus.directionBit) & 1;
    if (store) {
        state.AppendText(registerIndex ? "A1" : "A0");
        state.Put(',');
    }
    state.Put('@');
    state.AppendText(bus.pointers[(word >> bus.pointerBit) & 1]);
    if (operation >= 2)
        state.Put('+');
    if (operation == 3)
        state.AppendText(bus.index);
    if (!store) {
        state.Put(',');
        state.AppendText(bus.loads[registerIndex]);
    }
}

// The move part of a double transfer or parallel instruction: the X field at
// column 55 and the Y field at column 73. A bus without a transfer must
// leave its pointer, register and direction bits clear; otherwise nothing
// is written and the result is false.
bool WriteDspXYFields(DisasmState& state)
{
    const unsigned word = state.opcode;
    const bool xNone = ((word >> 2) & 0x3) == 0;
    const bool yNone = (word & 0x3) == 0;
    const unsigned reserved = xNone && yNone ? 0x3F0 : xNone ? 0x2A0 : yNone ? 0x150 : 0;
    if (word & reserved)
        return false;
    WriteTransfer(state, kXBus);
    WriteTransfer(state, kYBus);
    return true;
}

void DoubleTransferHandler(DisasmState& state)
{
    state.WriteHexWord(state.opcode);
    state.PadToColumn(DISASM_MNEMONIC_COLUMN);
    if (!WriteDspXYFields(state))
        state.WriteDataWordTail();
}

// --- single transfers ------------------------------------------------------

const char* const kSingleTransferRegisters[16] = {nullptr, nullptr, nullptr, nullptr, nullptr, "A1",
                                                  nullptr, "A0",    "X0",    "X1",    "Y0",    "Y1",
                                                  "M0",    "A1G",   "M1",    "A0G"};
const char* const kSingleTransferPointers[4] = {"R4", "R5", "R2", "R3"};

void SingleTransferHandler(DisasmState& state)
{
    const unsigned word = state.opcode;
    state.WriteHexWord(word);
    state.PadToColumn(DISASM_MNEMONIC_COLUMN);
    const char* dspRegister = kSingleTransferRegisters[(word >> 4) & 0xF];
    if (!dspRegister) {
        state.WriteDataWordTail();
        return;
    }
    state.WriteMnemonic((word & 0x2) ? "MOVS.L" : "MOVS.W");
    const bool store = word & 0x1;
    if (store) {
        state.AppendText(dspRegister);
        state.Put(',');
    }
    const unsigned addressing = (word >> 2) & 0x3;
    state.AppendText(addressing == 0 ? "@-" : "@");
    state.AppendText(kSingleTransferPointers[(word >> 8) & 0x3]);
    if (addressing == 2)
        state.Put('+');
    if (addressing == 3)
        state.AppendText("+R8");
    if (!store) {
        state.Put(',');
        state.AppendText(dspRegister);
    }
}

// --- data operations of the second word ------------------------------------

const char* const kSx[4] = {"X0", "X1", "A0", "A1"};
const char* const kSy[4] = {"Y0", "Y1", "M0", "M1"};
const char* const kDz[16] = {nullptr, nullptr, nullptr, nullptr, nullptr, "A1",    nullptr, "A0",
                             "X0",    "X1",    "Y0",    "Y1",    "M0",    nullptr, "M1",    nullptr};
const char* const kDu[4] = {"X0", "Y0", "A0", "A1"};
const char* const kSe[4] = {"X0", "X1", "Y0", "A1"};
const char* const kSf[4] = {"Y0", "Y1", "X0", "A1"};
const char* const kDg[4] = {"M0", "M1", "A0", "A1"};

// Blanks to column 23, the mnemonic, blanks to column 29.
void WriteDspMnemonic(DisasmState& state, const char* mnemonic)
{
    state.PadToColumn(kOperationColumn);
    state.AppendText(mnemonic);
    state.PadToColumn(kOperationOperandColumn);
}

// The condition of bits 9-8 of the second word at column 19 ("DCT" or
// "DCF"; nothing for an unconditional operation), then the mnemonic as
// `WriteDspMnemonic` writes it.
bool WriteDspConditionMnemonic(DisasmState& state, const char* mnemonic)
{
    static const char* const kConditions[4] = {"   ", "   ", "DCT", "DCF"};
    state.PadToColumn(kConditionColumn);
    state.AppendText(kConditions[(state.secondWord >> 8) & 0x3]);
    WriteDspMnemonic(state, mnemonic);
    return true;
}

void WriteMultiply(DisasmState& state)
{
    const unsigned word = state.secondWord;
    state.PadToColumn(kMultiplyColumn);
    state.AppendText("PMULS");
    state.PadToColumn(kMultiplyOperandColumn);
    state.AppendText(kSe[(word >> 10) & 0x3]);
    state.Put(',');
    state.AppendText(kSf[(word >> 8) & 0x3]);
    state.Put(',');
    state.AppendText(kDg[(word >> 2) & 0x3]);
}

// PSHL #imm,Dz and PSHA #imm,Dz: a 7-bit signed count in bits 10-4; bit 11
// is part of the operation code and must be clear.
bool WriteShiftImmediate(DisasmState& state, const char* mnemonic)
{
    const unsigned word = state.secondWord;
    const char* dz = kDz[word & 0xF];
    if ((word & 0x0800) || !dz)
        return false;
    WriteDspMnemonic(state, mnemonic);
    const int32_t count = static_cast<int32_t>((word >> 4) & 0x7F) - ((word & 0x400) ? 0x80 : 0);
    state.Put('#');
    state.WriteSignedDecimal(count);
    state.Put(',');
    state.AppendText(dz);
    return true;
}

// PSUB/PADD Sx,Sy,Du together with PMULS Se,Sf,Dg.
bool WriteAddWithMultiply(DisasmState& state, const char* mnemonic)
{
    const unsigned word = state.secondWord;
    WriteDspMnemonic(state, mnemonic);
    state.AppendText(kSx[(word >> 6) & 0x3]);
    state.Put(',');
    state.AppendText(kSy[(word >> 4) & 0x3]);
    state.Put(',');
    state.AppendText(kDu[word & 0x3]);
    WriteMultiply(state);
    return true;
}

enum class EDspOperands : uint8_t {
    None,      // no operation: the second word is invalid
    SxSyDz,    // Sx,Sy,Dz
    SxSy,      // Sx,Sy (bits 3-0 ignored)
    SourceDz,  // Sx or Sy by bit 13, then Dz
    Dz,        // Dz
    MacDz,     // MACH or MACL by bit 12, then Dz
    DzMac,     // Dz, then MACH or MACL by bit 12
};

// Second words 8000-FFFF in groups of four values of bits 15-8: the
// operation for condition bits 00 and the one for 01, 10, 11 (none, DCT, DCF).
struct SDspOperation {
    const char* unconditional;
    EDspOperands unconditionalOperands;
    const char* conditional;
    EDspOperands conditionalOperands;
};

using Ops = EDspOperands;
const SDspOperation kDspOperations[32] = {
    /* 80 */ {nullptr, Ops::None, "PSHL", Ops::SxSyDz},
    /* 84 */ {"PCMP", Ops::SxSy, nullptr, Ops::None},
    /* 88 */ {"PABS", Ops::SourceDz, "PDEC", Ops::SourceDz},
    /* 8C */ {nullptr, Ops::None, "PCLR", Ops::Dz},
    /* 90 */ {nullptr, Ops::None, "PSHA", Ops::SxSyDz},
    /* 94 */ {nullptr, Ops::None, "PAND", Ops::SxSyDz},
    /* 98 */ {"PRND", Ops::SourceDz, "PINC", Ops::SourceDz},
    /* 9C */ {nullptr, Ops::None, "PDMSB", Ops::SourceDz},
    /* A0 */ {"PSUBC", Ops::SxSyDz, "PSUB", Ops::SxSyDz},
    /* A4 */ {nullptr, Ops::None, "PXOR", Ops::SxSyDz},
    /* A8 */ {"PABS", Ops::SourceDz, "PDEC", Ops::SourceDz},
    /* AC */ {nullptr, Ops::None, nullptr, Ops::None},
    /* B0 */ {"PADDC", Ops::SxSyDz, "PADD", Ops::SxSyDz},
    /* B4 */ {nullptr, Ops::None, "POR", Ops::SxSyDz},
    /* B8 */ {"PRND", Ops::SourceDz, "PINC", Ops::SourceDz},
    /* BC */ {nullptr, Ops::None, "PDMSB", Ops::SourceDz},
    /* C0 */ {nullptr, Ops::None, nullptr, Ops::None},
    /* C4 */ {nullptr, Ops::None, nullptr, Ops::None},
    /* C8 */ {nullptr, Ops::None, "PNEG", Ops::SourceDz},
    /* CC */ {nullptr, Ops::None, "PSTS", Ops::MacDz},
    /* D0 */ {nullptr, Ops::None, nullptr, Ops::None},
    /* D4 */ {nullptr, Ops::None, nullptr, Ops::None},
    /* D8 */ {nullptr, Ops::None, "PCOPY", Ops::SourceDz},
    /* DC */ {nullptr, Ops::None, "PSTS", Ops::MacDz},
    /* E0 */ {nullptr, Ops::None, nullptr, Ops::None},
    /* E4 */ {nullptr, Ops::None, nullptr, Ops::None},
    /* E8 */ {nullptr, Ops::None, "PNEG", Ops::SourceDz},
    /* EC */ {nullptr, Ops::None, "PLDS", Ops::DzMac},
    /* F0 */ {nullptr, Ops::None, nullptr, Ops::None},
    /* F4 */ {nullptr, Ops::None, nullptr, Ops::None},
    /* F8 */ {nullptr, Ops::None, "PCOPY", Ops::SourceDz},
    /* FC */ {nullptr, Ops::None, "PLDS", Ops::DzMac},
};

bool WriteOperation(DisasmState& state)
{
    const unsigned word = state.secondWord;
    const SDspOperation& operation = kDspOperations[((word >> 8) - 0x80) >> 2];
    const bool unconditional = ((word >> 8) & 0x3) == 0;
    const char* mnemonic = unconditional ? operation.unconditional : operation.conditional;
    const EDspOperands operands =
        unconditional ? operation.unconditionalOperands : operation.conditionalOperands;
    if (!mnemonic)
        return false;
    const char* dz = kDz[word & 0xF];
    if (operands != Ops::SxSy && !dz)
        return false;
    if (unconditional)
        WriteDspMnemonic(state, mnemonic);
    else
        WriteDspConditionMnemonic(state, mnemonic);
    const char* mac = (word & 0x1000) ? "MACL" : "MACH";
    switch (operands) {
    case Ops::SxSyDz:
    case Ops::SxSy:
        state.AppendText(kSx[(word >> 6) & 0x3]);
        state.Put(',');
        state.AppendText(kSy[(word >> 4) & 0x3]);
        if (operands == Ops::SxSyDz) {
            state.Put(',');
            state.AppendText(dz);
        }
        break;
    case Ops::SourceDz:
        state.AppendText((word & 0x2000) ? kSy[(word >> 4) & 0x3] : kSx[(word >> 6) & 0x3]);
        state.Put(',');
        state.AppendText(dz);
        break;
    case Ops::Dz: state.AppendText(dz); break;
    case Ops::MacDz:
        state.AppendText(mac);
        state.Put(',');
        state.AppendText(dz);
        break;
    case Ops::DzMac:
        state.AppendText(dz);
        state.Put(',');
        state.AppendText(mac);
        break;
    case Ops::None: return false;
    }
    return true;
}

// The data operation of a parallel instruction, chosen by bits 15-12 of the
// second word; false when the second word holds no operation.
bool WriteDataOperation(DisasmState& state)
{
    switch (state.secondWord >> 12) {
    case 0x0: return WriteShiftImmediate(state, "PSHL");
    case 0x1: return WriteShiftImmediate(state, "PSHA");
    case 0x4:
        WriteMultiply(state);  // bits 7-4 and 1-0 ignored
        return true;
    case 0x6: return WriteAddWithMultiply(state, "PSUB");
    case 0x7: return WriteAddWithMultiply(state, "PADD");
    case 0x2:
    case 0x3:
    case 0x5: return false;
    default: return WriteOperation(state);
    }
}

void ParallelHandler(DisasmState& state)
{
    state.WriteHexWord(state.opcode);
    if (!state.FetchSecondWord())
        return;
    char* const afterCode = state.cursor;
    if (WriteDataOperation(state)) {
        state.PadToColumn(kXTransferColumn);
        if (WriteDspXYFields(state))
            return;
    }
    // Refused: the line becomes the data line of both words.
    state.cursor = afterCode;
    state.PadToColumn(DISASM_MNEMONIC_COLUMN);
    state.WriteDataLongLine();
}

}  // namespace

void DspGroupFHandler(DisasmState& state)
{
    switch ((state.opcode >> 10) & 0x3) {
    case 0: DoubleTransferHandler(state); break;
    case 1: SingleTransferHandler(state); break;
    case 2: ParallelHandler(state); break;
    default: state.WriteUnknownWord(); break;
    }
}
