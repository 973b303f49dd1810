// Compares the disassembler with binutils' sh-elf-objdump on raw code.
//
// Both sides are brought to one canonical spelling before they are compared:
//  1. Everything lower case.
//  2. The text is split into slots: a token starts a new slot when it is the
//     first one or a DSP slot mnemonic (dct, dcf, nopx, nopy, movx.w, movy.w,
//     p...); "dct"/"dcf" prefix the next mnemonic; other tokens are the
//     operands of the current slot. Slots are joined with " ; ".
//  3. nopx/nopy slots are dropped unless nothing else is left (objdump omits
//     them in parallel lines).
//  4. Mnemonic aliases: bt/s = bt.s, bf/s = bf.s, fmov.s = fmov.
//  5. Our operands: @(H'dddd:8,PC) becomes the effective address (MOV.W:
//     address + 4 + d; MOV.L and MOVA: (address & ~3) + 4 + d); @H'tttttttt
//     with or without :8/:12 becomes 0xt; #H'xx and #+n/#-n become decimal
//     modulo 2^bits (20 for MOVI20, 28 for MOVI20S, 7 for PSHL/PSHA, else 8);
//     any other H'xx:4/:8/:12 displacement becomes decimal.
//  6. objdump's operands: #-n becomes decimal modulo 2^bits; 0x... is masked
//     to 32 bits; the "! value" comment of PC-relative loads is dropped.
//  7. Data: our ".DATA.W H'xxxx" / ".DATA.L H'xxxxxxxx" and any objdump line
//     holding ".word" become "DATA" plus the words at that address.
//  8. Lines are compared by (byte length, canonical text) at every address we
//     print. Our 4-byte DATA against objdump's 2-byte DATA of the same first
//     word is agreement (both reject the pair; objdump then decodes the second
//     word alone, and our lines without an objdump line are skipped until both
//     print at one address again).
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "disasm/DisasmTestSupport.h"

struct SCanonicalLine {
    uint32_t length = 0;
    std::string text;
};

bool IsObjdumpInstalled();

// Runs objdump over the bytes, loaded at `base`, and returns its lines by
// address in canonical form. `words` are the instruction words the bytes
// hold (used for objdump's data lines).
std::map<uint32_t, SCanonicalLine> RunObjdump(const char* architecture, const std::vector<uint8_t>& bytes,
                                              bool bigEndian, uint32_t base,
                                              const std::vector<uint16_t>& words);

// Our lines over the whole image, in canonical form, by address.
std::vector<std::pair<uint32_t, SCanonicalLine>> OurCanonicalLines(DisasmState& state, uint32_t base,
                                                                   uint32_t length);

std::string CanonicalOurText(const std::string& line, uint32_t address);

// Our line of a non-DSP instruction in the assembler's syntax (lower case,
// displacements in decimal); empty for a data line.
std::string GasSyntax(const std::string& line, uint32_t address);

// A difference that the comparison accepts: the words it covers (`pattern`
// spells the bit pattern, `matches` tests the first word and the word after
// it), and the reason for it.
struct SExpectedDifference {
    const char* id;
    unsigned variants;  // bit per EDisasmVariant
    const char* pattern;
    bool (*matches)(uint16_t first, uint16_t second);
    const char* reason;
};

struct SComparison {
    std::map<std::string, unsigned> expected;  // by difference id
    unsigned compared = 0;
    unsigned unexplained = 0;
    std::vector<std::string> firstUnexplained;  // up to 20, for the failure message
};

SComparison CompareWithObjdump(EDisasmVariant variant,
                               const std::vector<std::pair<uint32_t, SCanonicalLine>>& ours,
                               const std::map<uint32_t, SCanonicalLine>& theirs, uint32_t base,
                               const std::vector<uint16_t>& words,
                               std::span<const SExpectedDifference> differences);

// Disassembles the words at `base` in one FPSCR mode, runs objdump over the
// same bytes and expects no difference outside `differences`; prints the
// expected differences found.
void ExpectAgreement(EDisasmVariant variant, const char* architecture, bool bigEndian, uint32_t base,
                     const std::vector<uint16_t>& words, std::span<const SExpectedDifference> differences,
                     uint32_t fpscr = 0);
