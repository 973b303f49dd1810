// Internal to the handler sources: instruction forms and the generic printers
// that walk them. The handler sets the table builder installs are declared in
// Disassembler.h, which owns the table.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "disasm/Disassembler.h"

// One instruction of a decode row. `operands` is a template written at the
// operand column; a null `mnemonic` marks an encoding with no instruction,
// null `operands` an instruction written without operands (the line ends
// right after the mnemonic). `mnemonicBit3` replaces the mnemonic when bit 3
// of the word is set.
//
// Operand template escapes (every other character is copied):
//   %n  R0-R15 from bits 11-8         %m  R0-R15 from bits 7-4
//   %k  bank number 0-7 from bits 6-4 %b  bit number 0-7 from bits 2-0
//   %i  H'ii, the raw byte of bits 7-0
//   %1 %2 %4  4-bit displacement of bits 3-0 scaled by 1, 2, 4: H'dd:4
//   %B %W %L  8-bit displacement of bits 7-0 scaled by 1, 2, 4: H'dddd:8
//   %8  branch target of an 8-bit displacement: H'tttttttt:8
//   %C  branch target of a 12-bit displacement: H'tttttttt:12
//   %R  branch target of an 8-bit displacement without width: H'tttttttt
//   %F %G  FR0-FR15 from bits 11-8 / 7-4
//   %D %E  DR0-DR14 from bits 11-8 / 7-4; an odd field makes the word unknown
//   %X %Y  DR0-DR14 or, for an odd field, XD0-XD14 from bits 11-8 / 7-4
//   %V %U  FV0-FV12 from bits 11-10 / 9-8
struct SInstrForm {
    const char* mnemonic = nullptr;
    const char* operands = nullptr;
    const char* mnemonicBit3 = nullptr;
};

using FormRow = std::array<SInstrForm, 16>;

// A copy of a row with some entries replaced: how a variant's row is written
// as "the base row plus these instructions".
constexpr FormRow PatchRow(FormRow row, std::initializer_list<std::pair<int, SInstrForm>> entries)
{
    for (const auto& entry : entries)
        row[entry.first] = entry.second;
    return row;
}

void PrintForm(DisasmState& state, const SInstrForm& form);
void WriteOperandTemplate(DisasmState& state, const char* operands);

template <const FormRow& Row> void DispatchBits7to4(DisasmState& state)
{
    PrintForm(state, Row[(state.opcode >> 4) & 0xF]);
}

template <const FormRow& Row> void DispatchBits11to8(DisasmState& state)
{
    PrintForm(state, Row[(state.opcode >> 8) & 0xF]);
}

template <const FormRow& Row> void DispatchBits3to0(DisasmState& state)
{
    PrintForm(state, Row[state.opcode & 0xF]);
}

// Rows F0-FF of the DSP build: double and single data transfers and the
// 32-bit parallel instructions.
void DspGroupFHandler(DisasmState& state);
