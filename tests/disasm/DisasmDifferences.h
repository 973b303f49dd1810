// The deliberate differences between our disassembly and sh-elf-objdump's,
// each with the words it covers and the reason. Every other difference the
// comparison finds is a fault.
#pragma once

#include "disasm/ObjdumpOracle.h"

namespace disasm_differences {

// One bit per variant, so that a table entry can name several variants in one mask.
constexpr unsigned Bit(EDisasmVariant variant) { return 1u << static_cast<unsigned>(variant); }
constexpr unsigned kSh2aBoth = Bit(EDisasmVariant::Sh2a) | Bit(EDisasmVariant::Sh2aFpu);
constexpr unsigned kFpu = Bit(EDisasmVariant::Sh2aFpu) | Bit(EDisasmVariant::Sh4) | Bit(EDisasmVariant::Sh4a);
constexpr unsigned kAllButDsp = Bit(EDisasmVariant::Base) | kFpu | Bit(EDisasmVariant::Sh2a);
constexpr unsigned kDsp = Bit(EDisasmVariant::Dsp);

// The top six bits are 111110, so the first words H'F800 to H'FBFF match.
constexpr bool IsParallel(uint16_t first) { return (first & 0xFC00) == 0xF800; }

// The DSP register names of a destination field Dz.
constexpr bool IsValidDz(unsigned dz)
{
    // Leaves out 0 to 4, 6, H'D and H'F.
    return dz == 0x5 || dz == 0x7 || (dz >= 0x8 && dz <= 0xC) || dz == 0xE;
}

// Double transfers and parallel first words whose pointer, register or
// direction bits are set beside NOPX/NOPY.
constexpr bool HasReservedTransferBits(uint16_t first)
{
    // Bits 3-2 hold the X transfer and bits 1-0 the Y transfer; 0 means that bus moves nothing.
    const bool xNone = ((first >> 2) & 3) == 0;
    const bool yNone = (first & 3) == 0;
    // The X side owns bits 9, 7 and 5 (H'2A0), the Y side bits 8, 6 and 4 (H'150), and H'3F0 is
    // both together. With H'F021 only X is idle, and bit 5 is set, so the word counts as reserved.
    // When both buses transfer, the mask is 0 and nothing is reserved.
    const unsigned reserved = xNone && yNone ? 0x3F0 : xNone ? 0x2A0 : yNone ? 0x150 : 0;
    return (first & reserved) != 0;
}

// Parallel operations that name a destination Dz (all but PMULS alone, the
// PSUB/PADD-with-PMULS forms and PCMP).
constexpr bool OperationUsesDz(uint16_t second)
{
    const unsigned group = second >> 12;
    // Groups 4, 6 and 7 go by the top four bits, but the compare needs the whole high byte,
    // because other operations of group 8 do write a Dz.
    return group != 0x4 && group != 0x6 && group != 0x7 && (second >> 8) != 0x84;
}

// PDEC, PINC and PDMSB read one source; the other source field is unused.
constexpr bool IsSingleSourceWithUnusedField(uint16_t second)
{
    const unsigned operation = second >> 8;
    // Clearing bit 5 folds H'A9 onto H'89, so one set of ranges serves both forms.
    const unsigned row = operation & 0xDF;  // the Sx and Sy forms alike
    const bool singleSource =
        (row >= 0x89 && row <= 0x8B) || (row >= 0x99 && row <= 0x9B) || (row >= 0x9D && row <= 0x9F);
    // Bit 5 of the operation selects the Sy form, which leaves the Sx field in bits 7-6 unused;
    // otherwise the Sy field in bits 5-4 is. H'A947 has 1 in bits 7-6 and matches, while H'8947
    // has 0 in bits 5-4 and does not.
    const unsigned unused = (operation & 0x20) ? (second >> 6) & 3 : (second >> 4) & 3;
    return singleSource && unused != 0;
}

// Each entry holds an identifier, the variants it applies to, the words in readable form, the test
// on the first and second word, and the reason. The readable form and the test must be changed
// together. An identifier may recur where one reason covers several encodings, as with E3 and E5,
// and a word pair can satisfy more than one entry. The H'200 of E7 comes from the 8-bit
// displacement counted in words: H'80 is -128 signed but 128 unsigned, 256 words or 512 bytes
// apart.
inline constexpr SExpectedDifference kExpectedDifferences[] = {
    {"E2", kAllButDsp, "0100 nnnn 0001 0100 (SETRC Rn)",
     [](uint16_t w, uint16_t) { return (w & 0xF0FF) == 0x4014; },
     "SETRC Rn belongs to every instruction set here; objdump knows it only for DSP cores"},
    {"E3", kSh2aBoth,
     "0000 nnnn 0011/0100/1bbb 0010, 0100 nnnn 0011/0100/1bbb 0011/0111/1110 (SSR, SPC, banked registers)",
     [](uint16_t w, uint16_t) {
         // Drops the register number and bits 7-4, which are tested separately: H'4337 gives
         // H'4007 with field 3 and matches, H'4317 has field 1 and does not.
         const unsigned low = w & 0xF00F;
         const unsigned field = (w >> 4) & 0xF;
         return (low == 0x0002 || low == 0x4003 || low == 0x4007 || low == 0x400E) &&
             (field == 0x3 || field == 0x4 || field >= 0x8);
     },
     "the SH-2A set keeps the SH-3 system instructions; binutils' SH-2A lacks them"},
    {"E3", kSh2aBoth, "0000 0000 0011/0100/0101 1000 (LDTLB, CLRS, SETS)",
     [](uint16_t w, uint16_t) { return w == 0x0038 || w == 0x0048 || w == 0x0058; },
     "the SH-2A set keeps the SH-3 system instructions; binutils' SH-2A lacks them"},
    {"E4", kFpu, "1111 nnn0 101x 1101 (FCNVSD, FCNVDS)",
     [](uint16_t w, uint16_t) { return (w & 0xF1EF) == 0xF0AD; },
     "double-precision conversions exist only with FPSCR.PR = 1; objdump ignores the mode"},
    {"E5", Bit(EDisasmVariant::Sh4), "0100 nnnn 0011 0110/1010 (LDC.L and LDC to SGR)",
     [](uint16_t w, uint16_t) { return (w & 0xF0FF) == 0x4036 || (w & 0xF0FF) == 0x403A; },
     "loading SGR is an SH-4A instruction; objdump's SH-4 accepts it"},
    {"E5", Bit(EDisasmVariant::Sh4), "1111 nnnn 0111 1101 (FSRRA), 1111 nnn0 1111 1101 (FSCA)",
     [](uint16_t w, uint16_t) { return (w & 0xF0FF) == 0xF07D || (w & 0xF1FF) == 0xF0FD; },
     "FSRRA and FSCA are SH-4A instructions; objdump's SH-4 accepts them"},
    {"E6", Bit(EDisasmVariant::Sh2aFpu), "0011 nnnn mmmm 0001 + 0011/0111 dddd dddd dddd (12-bit FMOV)",
     [](uint16_t w, uint16_t s) { return (w & 0xF00F) == 0x3001 && ((s >> 12) == 0x3 || (s >> 12) == 0x7); },
     "we follow FPSCR.SZ (FMOV.S or FMOV.D); objdump picks .D for an even register and .S for an odd one"},
    {"E7", kDsp, "1000 11x0 1xxx xxxx (LDRS, LDRE with a negative displacement)",
     [](uint16_t w, uint16_t) { return (w & 0xFD80) == 0x8C80; },
     "objdump zero-extends the displacement, so its target lies H'200 higher"},
    {"E8", kDsp, "1111 01ss 0000-0100/0110 xxxx (MOVS with an unnamed Ds)",
     [](uint16_t w, uint16_t) {
         // H'F460 has field 6 and matches; H'F470 has 7, a named register, and does not.
         const unsigned ds = (w >> 4) & 0xF;
         return (w & 0xFC00) == 0xF400 && (ds <= 4 || ds == 6);
     },
     "objdump prints the register as a number; the field names no register"},
    {"E9", kDsp, "1111 x0xx xxxx xxxx with pointer, register or direction bits set beside NOPX/NOPY",
     [](uint16_t w, uint16_t) {
         // Words H'F400 to H'F7FF stay out, since their bits 7-4 are the Ds field tested by E8.
         return ((w & 0xFC00) == 0xF000 || IsParallel(w)) && HasReservedTransferBits(w);
     },
     "the bits of a bus without transfer must be 0; objdump decodes them anyway"},
    {"E10", kDsp, "parallel, second word with Dz not 5/7/8-C/E (operations other than 4x, 6x, 7x, 84)",
     [](uint16_t w, uint16_t s) { return IsParallel(w) && OperationUsesDz(s) && !IsValidDz(s & 0xF); },
     "the destination field names no register; objdump prints a number or a guard register"},
    {"E11", kDsp, "parallel, second word 0100 xxxx with bits 7-4 or 1-0 set (PMULS alone)",
     [](uint16_t w, uint16_t s) { return IsParallel(w) && (s >> 12) == 0x4 && (s & 0x00F3) != 0; },
     "PMULS alone ignores those bits; objdump rejects the word"},
    {"E12", kDsp, "parallel, second word 1000 0101-0111, 1010 0100, 1011 0100",
     [](uint16_t w, uint16_t s) {
         // Only the high byte decides, so the low byte may hold anything; a pair whose Dz is also
         // invalid satisfies E10 as well.
         const unsigned operation = s >> 8;
         return IsParallel(w) &&
             (operation == 0x85 || operation == 0x86 || operation == 0x87 || operation == 0xA4 ||
              operation == 0xB4);
     },
     "no instruction; objdump decodes them as further PSUB, PWSB and PWAD forms"},
    {"E13", kDsp, "parallel PDEC, PINC, PDMSB with the unused source field not 0",
     [](uint16_t w, uint16_t s) { return IsParallel(w) && IsSingleSourceWithUnusedField(s); },
     "the unused source field is ignored; objdump decodes other operations or rejects the word"},
};

}  // namespace disasm_differences
