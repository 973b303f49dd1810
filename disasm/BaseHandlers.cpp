// Decode rows of the integer and system instructions of every variant, the
// SH-2A 32-bit forms, the default decode table and the variant patch lists.
//
// Rows are written as tables of instruction forms in encoding order; a
// variant's row is the base row plus the instructions that variant adds.
#include "disasm/DisasmHandlers.h"

namespace {

// Indexed by a four-bit register field; callers mask with 0xF, which keeps the index inside the
// table.
const char* const kRegisterNames[16] = {"R0", "R1", "R2",  "R3",  "R4",  "R5",  "R6",  "R7",
                                        "R8", "R9", "R10", "R11", "R12", "R13", "R14", "R15"};

// The displacement counts 16-bit words from the instruction's address plus 4. The unsigned
// arithmetic lets a negative value wrap modulo 2^32: -2 gives address + 4 - 4, the instruction
// itself.
uint32_t BranchTarget(const DisasmState& state, int32_t displacement)
{
    return state.address + 4 + 2 * static_cast<uint32_t>(displacement);
}

// --- group 0 ---------------------------------------------------------------

constexpr FormRow kRow02Base = {{
    {"STC", "SR,%n"},
    {"STC", "GBR,%n"},
    {"STC", "VBR,%n"},
    {"STC", "SSR,%n"},
    {"STC", "SPC,%n"},
    {},
    {},
    {},
    {"STC", "R%k_BANK,%n"},
    {"STC", "R%k_BANK,%n"},
    {"STC", "R%k_BANK,%n"},
    {"STC", "R%k_BANK,%n"},
    {"STC", "R%k_BANK,%n"},
    {"STC", "R%k_BANK,%n"},
    {"STC", "R%k_BANK,%n"},
    {"STC", "R%k_BANK,%n"},
}};
// Fills entries 5 to 7, which the base row leaves empty, so no base instruction is lost. Rows 43,
// 47 and 4E add the same three registers at the same places.
constexpr FormRow kRow02Dsp =
    PatchRow(kRow02Base, {{0x5, {"STC", "MOD,%n"}}, {0x6, {"STC", "RS,%n"}}, {0x7, {"STC", "RE,%n"}}});

// A row number joins bits 15-12 and bits 3-0 of the opcode, and the entry is bits 7-4. H'0523 is
// therefore row 03, entry 2, with R5 from bits 11-8: BRAF R5.
constexpr FormRow kRow03Base =
    PatchRow({}, {{0x0, {"BSRF", "%n"}}, {0x2, {"BRAF", "%n"}}, {0x8, {"PREF", "@%n"}}});
constexpr FormRow kRow03Sh4 = PatchRow(
    kRow03Base,
    {{0x9, {"OCBI", "@%n"}}, {0xA, {"OCBP", "@%n"}}, {0xB, {"OCBWB", "@%n"}}, {0xC, {"MOVCA.L", "R0,@%n"}}});
// Extends the SH-4 row rather than the base row, so a change to kRow03Sh4 shows up here as well.
constexpr FormRow kRow03Sh4a = PatchRow(kRow03Sh4,
                                        {{0x6, {"MOVLI.L", "@%n,R0"}},
                                         {0x7, {"MOVCO.L", "R0,@%n"}},
                                         {0xD, {"PREFI", "@%n"}},
                                         {0xE, {"ICBI", "@%n"}}});

// These forms give a mnemonic and no operands. DispatchGroup0Row takes the null operands as the
// sign that bits 11-8 must be zero, so H'0018 is SETT and H'0118 is an unknown word.
constexpr FormRow kRow08Base = PatchRow({},
                                        {{0x0, {"CLRT"}},
                                         {0x1, {"SETT"}},
                                         {0x2, {"CLRMAC"}},
                                         {0x3, {"LDTLB"}},
                                         {0x4, {"CLRS"}},
                                         {0x5, {"SETS"}}});
constexpr FormRow kRow08Sh2a = PatchRow(kRow08Base, {{0x6, {"NOTT"}}});

constexpr FormRow kRow09Base = PatchRow({}, {{0x0, {"NOP"}}, {0x1, {"DIV0U"}}, {0x2, {"MOVT", "%n"}}});
constexpr FormRow kRow09Sh2a = PatchRow(kRow09Base, {{0x3, {"MOVRT", "%n"}}});

constexpr FormRow kRow0ABase =
    PatchRow({}, {{0x0, {"STS", "MACH,%n"}}, {0x1, {"STS", "MACL,%n"}}, {0x2, {"STS", "PR,%n"}}});
constexpr FormRow kRow0ASh2a = PatchRow(kRow0ABase, {{0x4, {"STC", "TBR,%n"}}});
// A patch replaces the handler of a whole row, so this row has to carry TBR from the SH-2A row
// along with the FPU registers.
constexpr FormRow kRow0ASh2aFpu =
    PatchRow(kRow0ASh2a, {{0x5, {"STS", "FPUL,%n"}}, {0x6, {"STS", "FPSCR,%n"}}});
// Entry 6 is DSR here and FPSCR in the FPU rows. The two readings cannot share a row, which is why
// this one starts from the base.
constexpr FormRow kRow0ADsp = PatchRow(kRow0ABase,
                                       {{0x6, {"STS", "DSR,%n"}},
                                        {0x7, {"STS", "A0,%n"}},
                                        {0x8, {"STS", "X0,%n"}},
                                        {0x9, {"STS", "X1,%n"}},
                                        {0xA, {"STS", "Y0,%n"}},
                                        {0xB, {"STS", "Y1,%n"}}});
// Starts from the base row, since kRow0ASh2aFpu would bring TBR into entry 4.
constexpr FormRow kRow0ASh4 = PatchRow(kRow0ABase,
                                       {{0x3, {"STC", "SGR,%n"}},
                                        {0x5, {"STS", "FPUL,%n"}},
                                        {0x6, {"STS", "FPSCR,%n"}},
                                        {0xF, {"STC", "DBR,%n"}}});

constexpr FormRow kRow0BBase = PatchRow({}, {{0x0, {"RTS"}}, {0x1, {"SLEEP"}}, {0x2, {"RTE"}}});
// RTV/N names a register and so accepts any value in bits 11-8, while RTS/N and RESBANK do not:
// H'057B prints RTV/N with R5, but H'056B is an unknown word.
constexpr FormRow kRow0BSh2a =
    PatchRow(kRow0BBase, {{0x5, {"RESBANK"}}, {0x6, {"RTS/N"}}, {0x7, {"RTV/N", "%n"}}});
constexpr FormRow kRow0BSh4a = PatchRow(kRow0BBase, {{0xA, {"SYNCO"}}});

// Rows 04-07 and 0C-0F, indexed by bits 3-0.
constexpr FormRow kGroup0Plain = PatchRow({},
                                          {{0x4, {"MOV.B", "%m,@(R0,%n)"}},
                                           {0x5, {"MOV.W", "%m,@(R0,%n)"}},
                                           {0x6, {"MOV.L", "%m,@(R0,%n)"}},
                                           {0x7, {"MUL.L", "%m,%n"}},
                                           {0xC, {"MOV.B", "@(R0,%m),%n"}},
                                           {0xD, {"MOV.W", "@(R0,%m),%n"}},
                                           {0xE, {"MOV.L", "@(R0,%m),%n"}},
                                           {0xF, {"MAC.L", "@%m+,@%n+"}}});

// --- groups 1, 2, 3, 5, 6 (indexed by bits 3-0) ---------------------------

constexpr SInstrForm kGroup1 = {"MOV.L", "%m,@(%4,%n)"};
// The counterpart of kGroup1 with source and destination exchanged. Bits 3-0 count longwords, so
// H'5123 loads R1 from R2 plus 3 * 4 = 12.
constexpr SInstrForm kGroup5 = {"MOV.L", "@(%4,%m),%n"};

constexpr FormRow kGroup2 = {{
    {"MOV.B", "%m,@%n"},
    {"MOV.W", "%m,@%n"},
    {"MOV.L", "%m,@%n"},
    {},
    {"MOV.B", "%m,@-%n"},
    {"MOV.W", "%m,@-%n"},
    {"MOV.L", "%m,@-%n"},
    {"DIV0S", "%m,%n"},
    {"TST", "%m,%n"},
    {"AND", "%m,%n"},
    {"XOR", "%m,%n"},
    {"OR", "%m,%n"},
    {"CMP/STR", "%m,%n"},
    {"XTRCT", "%m,%n"},
    {"MULU.W", "%m,%n"},
    {"MULS.W", "%m,%n"},
}};

// Entries 1 and 9 are the SH-2A 32-bit rows, unknown in the default table.
constexpr FormRow kGroup3 = {{
    {"CMP/EQ", "%m,%n"},
    {},
    {"CMP/HS", "%m,%n"},
    {"CMP/GE", "%m,%n"},
    {"DIV1", "%m,%n"},
    {"DMULU.L", "%m,%n"},
    {"CMP/HI", "%m,%n"},
    {"CMP/GT", "%m,%n"},
    {"SUB", "%m,%n"},
    {},
    {"SUBC", "%m,%n"},
    {"SUBV", "%m,%n"},
    {"ADD", "%m,%n"},
    {"DMULS.L", "%m,%n"},
    {"ADDC", "%m,%n"},
    {"ADDV", "%m,%n"},
}};

// Bits 3-0 pick the entry. Every form here reads through or from Rm and leaves its result in Rn,
// the reverse of the memory moves in kGroup2, where Rn is the address.
constexpr FormRow kGroup6 = {{
    {"MOV.B", "@%m,%n"},
    {"MOV.W", "@%m,%n"},
    {"MOV.L", "@%m,%n"},
    {"MOV", "%m,%n"},
    {"MOV.B", "@%m+,%n"},
    {"MOV.W", "@%m+,%n"},
    {"MOV.L", "@%m+,%n"},
    {"NOT", "%m,%n"},
    {"SWAP.B", "%m,%n"},
    {"SWAP.W", "%m,%n"},
    {"NEGC", "%m,%n"},
    {"NEG", "%m,%n"},
    {"EXTU.B", "%m,%n"},
    {"EXTU.W", "%m,%n"},
    {"EXTS.B", "%m,%n"},
    {"EXTS.W", "%m,%n"},
}};

// --- group 4 ---------------------------------------------------------------

constexpr FormRow kRow40Base =
    PatchRow({}, {{0x0, {"SHLL", "%n"}}, {0x1, {"DT", "%n"}}, {0x2, {"SHAL", "%n"}}});
// Entry F of rows 40 and 41 holds the multi-register stores to the stack; the matching loads are
// entry F of rows 44 and 45. The four have to be kept in step.
constexpr FormRow kRow40Sh2a =
    PatchRow(kRow40Base, {{0x8, {"MULR", "R0,%n"}}, {0xF, {"MOVMU.L", "%n,@-R15"}}});

constexpr FormRow kRow41Base =
    PatchRow({}, {{0x0, {"SHLR", "%n"}}, {0x1, {"CMP/PZ", "%n"}}, {0x2, {"SHAR", "%n"}}});
constexpr FormRow kRow41Sh2a = PatchRow(kRow41Base,
                                        {{0x8, {"CLIPU.B", "%n"}},
                                         {0x9, {"CLIPS.B", "%n"}},
                                         {0xE, {"STBANK", "R0,@%n"}},
                                         {0xF, {"MOVML.L", "%n,@-R15"}}});

constexpr FormRow kRow42Base =
    PatchRow({}, {{0x0, {"STS.L", "MACH,@-%n"}}, {0x1, {"STS.L", "MACL,@-%n"}}, {0x2, {"STS.L", "PR,@-%n"}}});
// Serves the SH-2A with FPU directly and is also the starting point of the SH-4 row, so an
// instruction added here appears in both.
constexpr FormRow kRow42Sh2aFpu =
    PatchRow(kRow42Base, {{0x5, {"STS.L", "FPUL,@-%n"}}, {0x6, {"STS.L", "FPSCR,@-%n"}}});
constexpr FormRow kRow42Dsp = PatchRow(kRow42Base,
                                       {{0x6, {"STS.L", "DSR,@-%n"}},
                                        {0x7, {"STS.L", "A0,@-%n"}},
                                        {0x8, {"STS.L", "X0,@-%n"}},
                                        {0x9, {"STS.L", "X1,@-%n"}},
                                        {0xA, {"STS.L", "Y0,@-%n"}},
                                        {0xB, {"STS.L", "Y1,@-%n"}}});
constexpr FormRow kRow42Sh4 =
    PatchRow(kRow42Sh2aFpu, {{0x3, {"STC.L", "SGR,@-%n"}}, {0xF, {"STC.L", "DBR,@-%n"}}});

// In entries 8 to 15 bit 7 selects the banked registers and bits 6-4 number them, which is why the
// eight forms are identical: %k supplies the number. H'45A3 is entry 10 and prints R2_BANK,
// because 0xA & 7 = 2.
constexpr FormRow kRow43Base = {{
    {"STC.L", "SR,@-%n"},
    {"STC.L", "GBR,@-%n"},
    {"STC.L", "VBR,@-%n"},
    {"STC.L", "SSR,@-%n"},
    {"STC.L", "SPC,@-%n"},
    {},
    {},
    {},
    {"STC.L", "R%k_BANK,@-%n"},
    {"STC.L", "R%k_BANK,@-%n"},
    {"STC.L", "R%k_BANK,@-%n"},
    {"STC.L", "R%k_BANK,@-%n"},
    {"STC.L", "R%k_BANK,@-%n"},
    {"STC.L", "R%k_BANK,@-%n"},
    {"STC.L", "R%k_BANK,@-%n"},
    {"STC.L", "R%k_BANK,@-%n"},
}};
constexpr FormRow kRow43Dsp = PatchRow(
    kRow43Base, {{0x5, {"STC.L", "MOD,@-%n"}}, {0x6, {"STC.L", "RS,@-%n"}}, {0x7, {"STC.L", "RE,@-%n"}}});

constexpr FormRow kRow44Base =
    PatchRow({}, {{0x0, {"ROTL", "%n"}}, {0x1, {"SETRC", "%n"}}, {0x2, {"ROTCL", "%n"}}});
constexpr FormRow kRow44Sh2a = PatchRow(
    kRow44Base, {{0x8, {"DIVU", "R0,%n"}}, {0x9, {"DIVS", "R0,%n"}}, {0xF, {"MOVMU.L", "@R15+,%n"}}});

constexpr FormRow kRow45Base =
    PatchRow({}, {{0x0, {"ROTR", "%n"}}, {0x1, {"CMP/PL", "%n"}}, {0x2, {"ROTCR", "%n"}}});
constexpr FormRow kRow45Sh2a = PatchRow(kRow45Base,
                                        {{0x8, {"CLIPU.W", "%n"}},
                                         {0x9, {"CLIPS.W", "%n"}},
                                         {0xE, {"LDBANK", "@%n,R0"}},
                                         {0xF, {"MOVML.L", "@R15+,%n"}}});

constexpr FormRow kRow46Base =
    PatchRow({}, {{0x0, {"LDS.L", "@%n+,MACH"}}, {0x1, {"LDS.L", "@%n+,MACL"}}, {0x2, {"LDS.L", "@%n+,PR"}}});
// The SH-4 and SH-4A rows are built on this one in turn, each adding a single entry, so an edit
// here reaches three variants.
constexpr FormRow kRow46Sh2aFpu =
    PatchRow(kRow46Base, {{0x5, {"LDS.L", "@%n+,FPUL"}}, {0x6, {"LDS.L", "@%n+,FPSCR"}}});
constexpr FormRow kRow46Dsp = PatchRow(kRow46Base,
                                       {{0x6, {"LDS.L", "@%n+,DSR"}},
                                        {0x7, {"LDS.L", "@%n+,A0"}},
                                        {0x8, {"LDS.L", "@%n+,X0"}},
                                        {0x9, {"LDS.L", "@%n+,X1"}},
                                        {0xA, {"LDS.L", "@%n+,Y0"}},
                                        {0xB, {"LDS.L", "@%n+,Y1"}}});
constexpr FormRow kRow46Sh4 = PatchRow(kRow46Sh2aFpu, {{0xF, {"LDC.L", "@%n+,DBR"}}});
constexpr FormRow kRow46Sh4a = PatchRow(kRow46Sh4, {{0x3, {"LDC.L", "@%n+,SGR"}}});

constexpr FormRow kRow47Base = {{
    {"LDC.L", "@%n+,SR"},
    {"LDC.L", "@%n+,GBR"},
    {"LDC.L", "@%n+,VBR"},
    {"LDC.L", "@%n+,SSR"},
    {"LDC.L", "@%n+,SPC"},
    {},
    {},
    {},
    {"LDC.L", "@%n+,R%k_BANK"},
    {"LDC.L", "@%n+,R%k_BANK"},
    {"LDC.L", "@%n+,R%k_BANK"},
    {"LDC.L", "@%n+,R%k_BANK"},
    {"LDC.L", "@%n+,R%k_BANK"},
    {"LDC.L", "@%n+,R%k_BANK"},
    {"LDC.L", "@%n+,R%k_BANK"},
    {"LDC.L", "@%n+,R%k_BANK"},
}};
constexpr FormRow kRow47Dsp = PatchRow(
    kRow47Base, {{0x5, {"LDC.L", "@%n+,MOD"}}, {0x6, {"LDC.L", "@%n+,RS"}}, {0x7, {"LDC.L", "@%n+,RE"}}});

// None of the patch lists below replaces row 48, so an entry added here takes effect wherever the
// default table is used.
constexpr FormRow kRow48Base =
    PatchRow({}, {{0x0, {"SHLL2", "%n"}}, {0x1, {"SHLL8", "%n"}}, {0x2, {"SHLL16", "%n"}}});

constexpr FormRow kRow49Base =
    PatchRow({}, {{0x0, {"SHLR2", "%n"}}, {0x1, {"SHLR8", "%n"}}, {0x2, {"SHLR16", "%n"}}});
// Entry A leaves the address register alone and entry E increments it; both load into R0 whatever
// Rn is.
constexpr FormRow kRow49Sh4a =
    PatchRow(kRow49Base, {{0xA, {"MOVUA.L", "@%n,R0"}}, {0xE, {"MOVUA.L", "@%n+,R0"}}});

constexpr FormRow kRow4ABase =
    PatchRow({}, {{0x0, {"LDS", "%n,MACH"}}, {0x1, {"LDS", "%n,MACL"}}, {0x2, {"LDS", "%n,PR"}}});
constexpr FormRow kRow4ASh2a = PatchRow(kRow4ABase, {{0x4, {"LDC", "%n,TBR"}}});
constexpr FormRow kRow4ASh2aFpu =
    PatchRow(kRow4ASh2a, {{0x5, {"LDS", "%n,FPUL"}}, {0x6, {"LDS", "%n,FPSCR"}}});
constexpr FormRow kRow4ADsp = PatchRow(kRow4ABase,
                                       {{0x6, {"LDS", "%n,DSR"}},
                                        {0x7, {"LDS", "%n,A0"}},
                                        {0x8, {"LDS", "%n,X0"}},
                                        {0x9, {"LDS", "%n,X1"}},
                                        {0xA, {"LDS", "%n,Y0"}},
                                        {0xB, {"LDS", "%n,Y1"}}});
// Starts from the base row because kRow4ASh2aFpu would also bring in the TBR form at entry 4.
constexpr FormRow kRow4ASh4 =
    PatchRow(kRow4ABase, {{0x5, {"LDS", "%n,FPUL"}}, {0x6, {"LDS", "%n,FPSCR"}}, {0xF, {"LDC", "%n,DBR"}}});
constexpr FormRow kRow4ASh4a = PatchRow(kRow4ASh4, {{0x3, {"LDC", "%n,SGR"}}});

constexpr FormRow kRow4BBase =
    PatchRow({}, {{0x0, {"JSR", "@%n"}}, {0x1, {"TAS.B", "@%n"}}, {0x2, {"JMP", "@%n"}}});
// Entries 8 to A store R0 with post-increment and entries C to E load it with pre-decrement. Byte,
// word and long follow in the same order, four entries apart, so a load undoes the store four
// entries before it.
constexpr FormRow kRow4BSh2a = PatchRow(kRow4BBase,
                                        {{0x4, {"JSR/N", "@%n"}},
                                         {0x8, {"MOV.B", "R0,@%n+"}},
                                         {0x9, {"MOV.W", "R0,@%n+"}},
                                         {0xA, {"MOV.L", "R0,@%n+"}},
                                         {0xC, {"MOV.B", "@-%n,R0"}},
                                         {0xD, {"MOV.W", "@-%n,R0"}},
                                         {0xE, {"MOV.L", "@-%n,R0"}}});

// The register fields change roles against row 02: bits 11-8 name the source here. H'45AE prints
// LDC with R5,R2_BANK.
constexpr FormRow kRow4EBase = {{
    {"LDC", "%n,SR"},
    {"LDC", "%n,GBR"},
    {"LDC", "%n,VBR"},
    {"LDC", "%n,SSR"},
    {"LDC", "%n,SPC"},
    {},
    {},
    {},
    {"LDC", "%n,R%k_BANK"},
    {"LDC", "%n,R%k_BANK"},
    {"LDC", "%n,R%k_BANK"},
    {"LDC", "%n,R%k_BANK"},
    {"LDC", "%n,R%k_BANK"},
    {"LDC", "%n,R%k_BANK"},
    {"LDC", "%n,R%k_BANK"},
    {"LDC", "%n,R%k_BANK"},
}};
constexpr FormRow kRow4EDsp =
    PatchRow(kRow4EBase, {{0x5, {"LDC", "%n,MOD"}}, {0x6, {"LDC", "%n,RS"}}, {0x7, {"LDC", "%n,RE"}}});

// Rows 4C, 4D and 4F, indexed by bits 3-0.
constexpr FormRow kGroup4Plain =
    PatchRow({}, {{0xC, {"SHAD", "%m,%n"}}, {0xD, {"SHLD", "%m,%n"}}, {0xF, {"MAC.W", "@%m+,@%n+"}}});

// --- groups 7 to E -----------------------------------------------------------

constexpr SInstrForm kGroup7 = {"ADD", "#%i,%n"};
// Prints the byte offset from PC and does not resolve it to an address, unlike the branch forms.
// The eight-bit field counts words here and longwords in kGroupD, so H'D105 gives 5 * 4 = 20.
constexpr SInstrForm kGroup9 = {"MOV.W", "@(%W,PC),%n"};
// %C resolves the signed 12-bit displacement to the target address, for BRA and BSR alike.
constexpr SInstrForm kGroupA = {"BRA", "@%C"};
constexpr SInstrForm kGroupB = {"BSR", "@%C"};
constexpr SInstrForm kGroupD = {"MOV.L", "@(%L,PC),%n"};
constexpr SInstrForm kGroupE = {"MOV", "#%i,%n"};

// Group 8 by bits 11-8; the displacement moves take the register from bits
// 7-4 and the displacement from bits 3-0.
constexpr FormRow kGroup8Base = PatchRow({},
                                         {{0x0, {"MOV.B", "R0,@(%1,%m)"}},
                                          {0x1, {"MOV.W", "R0,@(%2,%m)"}},
                                          {0x4, {"MOV.B", "@(%1,%m),R0"}},
                                          {0x5, {"MOV.W", "@(%2,%m),R0"}},
                                          {0x8, {"CMP/EQ", "#%i,R0"}},
                                          {0x9, {"BT", "@%8"}},
                                          {0xB, {"BF", "@%8"}},
                                          {0xD, {"BT/S", "@%8"}},
                                          {0xF, {"BF/S", "@%8"}}});
// LDRS and LDRE use the same target arithmetic as the conditional branches, but %R leaves out the
// :8 suffix.
constexpr FormRow kGroup8Dsp =
    PatchRow(kGroup8Base, {{0x2, {"SETRC", "#%i"}}, {0xC, {"LDRS", "@%R"}}, {0xE, {"LDRE", "@%R"}}});
// The third string replaces the mnemonic when bit 3 of the opcode is set, and bits 2-0 stay the
// bit number. H'8623 is BCLR #3,R2 and H'862B is BSET #3,R2; without that string both would print
// as BCLR.
constexpr FormRow kGroup8Sh2a = PatchRow(
    kGroup8Base,
    {{0x3, {"JSR/N", "@@(%L,TBR)"}}, {0x6, {"BCLR", "#%b,%m", "BSET"}}, {0x7, {"BST", "#%b,%m", "BLD"}}});

// Entries are chosen by bits 11-8. The displacement moves scale the low byte by operand size, so
// H'C202 stores R0 at GBR plus 2 * 4 = 8, while the logical forms take the same byte as an
// immediate.
constexpr FormRow kGroupC = {{
    {"MOV.B", "R0,@(%B,GBR)"},
    {"MOV.W", "R0,@(%W,GBR)"},
    {"MOV.L", "R0,@(%L,GBR)"},
    {"TRAPA", "#%i"},
    {"MOV.B", "@(%B,GBR),R0"},
    {"MOV.W", "@(%W,GBR),R0"},
    {"MOV.L", "@(%L,GBR),R0"},
    {"MOVA", "@(%L,PC),R0"},
    {"TST", "#%i,R0"},
    {"AND", "#%i,R0"},
    {"XOR", "#%i,R0"},
    {"OR", "#%i,R0"},
    {"TST.B", "#%i,@(R0,GBR)"},
    {"AND.B", "#%i,@(R0,GBR)"},
    {"XOR.B", "#%i,@(R0,GBR)"},
    {"OR.B", "#%i,@(R0,GBR)"},
}};

// Rows 08, 09 and 0B: the instructions without operands fix bits 11-8 to 0.
template <const FormRow& Row> void DispatchGroup0Row(DisasmState& state)
{
    const SInstrForm& form = Row[(state.opcode >> 4) & 0xF];
    // Forms with a register operand must skip this test, because bits 11-8 are their register:
    // H'0129 is MOVT with R1, while H'0119 is rejected since DIV0U has no operand. An empty entry
    // that gets past it is rejected by PrintForm.
    if (!form.operands && (state.opcode & 0x0F00)) {
        state.WriteUnknownWord();
        return;
    }
    PrintForm(state, form);
}

// For groups where bits 15-12 alone fix the instruction. The form is a template argument because a
// table entry is a plain function pointer and has no place for it.
template <const SInstrForm& Form> void PrintSingleForm(DisasmState& state) { PrintForm(state, Form); }

// --- SH-2A 32-bit forms --------------------------------------------------------

// MOVI20 #imm20,Rn: the immediate is bits 7-4 of the first word above the
// second word, unsigned.
void Movi20Handler(DisasmState& state)
{
    // The first word goes out before the fetch, so its hex stands in the line even when no second
    // word can be had and the handler stops.
    state.WriteHexWord(state.opcode);
    if (!state.FetchSecondWord())
        return;
    state.PadToColumn(DISASM_MNEMONIC_COLUMN);
    state.WriteMnemonic("MOVI20");
    state.AppendText("#H'");
    // H'0510 followed by H'2345 gives 1 << 16 | H'2345 = H'12345, written to R5.
    state.WriteHex20((static_cast<uint32_t>(state.opcode >> 4) & 0xF) << 16 | state.secondWord);
    state.Put(',');
    state.AppendText(kRegisterNames[(state.opcode >> 8) & 0xF]);
}

// MOVI20S #imm20<<8,Rn: the same immediate shifted by 8, seven digits.
void Movi20sHandler(DisasmState& state)
{
    state.WriteHexWord(state.opcode);
    if (!state.FetchSecondWord())
        return;
    state.PadToColumn(DISASM_MNEMONIC_COLUMN);
    state.WriteMnemonic("MOVI20S");
    state.AppendText("#H'");
    // The shift comes after the two parts are joined: H'0511 with H'2345 gives H'1234500. The
    // largest result, H'FFFFF00, has 28 bits and so fits the seven digits.
    state.WriteHexDigits(((static_cast<uint32_t>(state.opcode >> 4) & 0xF) << 16 | state.secondWord) << 8, 7);
    state.Put(',');
    state.AppendText(kRegisterNames[(state.opcode >> 8) & 0xF]);
}

// How Row31Handler reads the FPU transfers, operations 3 and 7. The two instruction words do not
// tell single from double, so the choice is made by picking a template instance; None turns both
// operations into data.
enum class EFmovMode { None, Single, Double };

// Prints the displacement in bytes; the :12 suffix is the width of the encoded field, not of the
// scaled number. With the largest scale, 8, the result is at most H'FFF * 8 = H'7FF8, which still
// fits a 16-bit word.
void WriteDisp12(DisasmState& state, uint32_t scale)
{
    state.AppendText("H'");
    state.WriteHexWord((state.secondWord & 0xFFF) * scale);
    state.AppendText(":12");
}

// Row 31: transfers with a 12-bit displacement, chosen by bits 15-12 of the
// second word.
template <EFmovMode Fmov> void Row31Handler(DisasmState& state)
{
    state.WriteHexWord(state.opcode);
    if (!state.FetchSecondWord())
        return;
    state.PadToColumn(DISASM_MNEMONIC_COLUMN);
    const unsigned operation = state.secondWord >> 12;
    const unsigned n = (state.opcode >> 8) & 0xF;
    const unsigned m = (state.opcode >> 4) & 0xF;
    // Entries 3 and 7 are null because the FPU branch below handles these operations and returns
    // before the tables are read. A change to that branch must not let them reach WriteMnemonic.
    static const char* const kMnemonics[10] = {"MOV.B", "MOV.W", "MOV.L", nullptr,  "MOV.B",
                                               "MOV.W", "MOV.L", nullptr, "MOVU.B", "MOVU.W"};
    static const uint32_t kScales[10] = {1, 2, 4, 0, 1, 2, 4, 0, 1, 2};
    // Operations 10 to 15 lie outside both ten-element tables, so this test has to come before any
    // look-up. Both words have been read by now, hence one long data line and not an unknown word.
    if (operation >= 10) {
        state.WriteDataLongLine();
        return;
    }
    if (operation == 3 || operation == 7) {
        const bool store = operation == 3;
        // The FPU register sits in the field that names the data: m for a store, n for a load. The
        // other field is the address register.
        const unsigned fpuRegister = store ? m : n;
        // A double transfer names a register pair by its even number. H'3211 with H'3002 is FMOV.S
        // FR1 to R2 plus 2 * 4 = 8 in the single version, but data in the double version, since
        // register 1 is odd.
        if (Fmov == EFmovMode::None || (Fmov == EFmovMode::Double && (fpuRegister & 1) != 0)) {
            state.WriteDataLongLine();
            return;
        }
        const bool isDouble = Fmov == EFmovMode::Double;
        state.WriteMnemonic(isDouble ? "FMOV.D" : "FMOV.S");
        const char* prefix = isDouble ? "DR" : "FR";
        if (store) {
            state.AppendText(prefix);
            state.WriteDecimal(m);
            state.AppendText(",@(");
            WriteDisp12(state, isDouble ? 8 : 4);
            state.Put(',');
            state.AppendText(kRegisterNames[n]);
            state.Put(')');
        } else {
            state.AppendText("@(");
            WriteDisp12(state, isDouble ? 8 : 4);
            state.Put(',');
            state.AppendText(kRegisterNames[m]);
            state.AppendText("),");
            state.AppendText(prefix);
            state.WriteDecimal(n);
        }
        return;
    }
    state.WriteMnemonic(kMnemonics[operation]);
    // Operations 0 to 2 are stores with Rn as the address; 4 to 6, 8 and 9 are loads with Rm as
    // the address. H'3121 with H'6003 is operation 6, so it loads R1 from R2 plus 3 * 4 = 12.
    if (operation < 3) {
        state.AppendText(kRegisterNames[m]);
        state.AppendText(",@(");
        WriteDisp12(state, kScales[operation]);
        state.Put(',');
        state.AppendText(kRegisterNames[n]);
        state.Put(')');
    } else {
        state.AppendText("@(");
        WriteDisp12(state, kScales[operation]);
        state.Put(',');
        state.AppendText(kRegisterNames[m]);
        state.AppendText("),");
        state.AppendText(kRegisterNames[n]);
    }
}

// Row 39: bit operations on memory, #b,@(disp12,Rn) with the displacement
// unscaled. Bit 7 of the first word set is no instruction and reads no
// second word.
void Row39Handler(DisasmState& state)
{
    if (state.opcode & 0x80) {
        state.WriteUnknownWord();
        return;
    }
    state.WriteHexWord(state.opcode);
    if (!state.FetchSecondWord())
        return;
    state.PadToColumn(DISASM_MNEMONIC_COLUMN);
    // Indexed by bits 15-12 of the second word. All sixteen values have an entry, so no range
    // check is needed; null marks the ones that are no instruction.
    static const char* const kMnemonics[16] = {
        "BCLR.B", "BSET.B", "BST.B", "BLD.B",    "BAND.B",    "BOR.B",    "BXOR.B", nullptr,
        nullptr,  nullptr,  nullptr, "BLDNOT.B", "BANDNOT.B", "BORNOT.B", nullptr,  nullptr};
    const char* mnemonic = kMnemonics[state.secondWord >> 12];
    // The second word is already consumed, so the pair is written as one long data item.
    if (!mnemonic) {
        state.WriteDataLongLine();
        return;
    }
    state.WriteMnemonic(mnemonic);
    state.Put('#');
    // Bits 6-4 are the bit number; bit 7 is known to be clear from the test at the top. H'3539
    // with H'1010 prints BSET.B for bit 3 at R5 plus H'10.
    state.WriteDecimal((state.opcode >> 4) & 0x7);
    state.AppendText(",@(");
    WriteDisp12(state, 1);
    state.Put(',');
    state.AppendText(kRegisterNames[(state.opcode >> 8) & 0xF]);
    state.Put(')');
}

// --- tables ------------------------------------------------------------------

constexpr DecodeTable MakeDefaultDecodeTable()
{
    DecodeTable table{};
    // Has to come first: the rows not assigned below, such as 00, 01 and all of group F, keep this
    // handler until a patch list replaces them.
    table.fill(&UnknownWordHandler);
    table[0x02] = &DispatchBits7to4<kRow02Base>;
    table[0x03] = &DispatchBits7to4<kRow03Base>;
    // Rows 08, 09 and 0B contain forms without operands and need the extra check on bits 11-8; the
    // other rows here that are split by bits 7-4 always use those bits as a register.
    table[0x08] = &DispatchGroup0Row<kRow08Base>;
    table[0x09] = &DispatchGroup0Row<kRow09Base>;
    table[0x0A] = &DispatchBits7to4<kRow0ABase>;
    table[0x0B] = &DispatchGroup0Row<kRow0BBase>;
    // One sixteen-entry table serves all eight rows, because the low opcode digit that is part of
    // the row number also picks the entry.
    for (unsigned row : {0x04u, 0x05u, 0x06u, 0x07u, 0x0Cu, 0x0Du, 0x0Eu, 0x0Fu})
        table[row] = &DispatchBits3to0<kGroup0Plain>;
    // In these groups one handler covers all sixteen low digits. The digit is either part of an
    // operand, as in group 1, or the index the handler itself uses, as in group 2.
    for (unsigned low = 0; low < 16; ++low) {
        table[0x10 + low] = &PrintSingleForm<kGroup1>;
        table[0x20 + low] = &DispatchBits3to0<kGroup2>;
        table[0x30 + low] = &DispatchBits3to0<kGroup3>;
        table[0x50 + low] = &PrintSingleForm<kGroup5>;
        table[0x60 + low] = &DispatchBits3to0<kGroup6>;
        table[0x70 + low] = &PrintSingleForm<kGroup7>;
        // The selector of group 8 is bits 11-8, which are not part of the row number. Any of the
        // sixteen rows can therefore meet any of its instructions, and a variant has to patch all
        // of them.
        table[0x80 + low] = &DispatchBits11to8<kGroup8Base>;
        table[0x90 + low] = &PrintSingleForm<kGroup9>;
        table[0xA0 + low] = &PrintSingleForm<kGroupA>;
        table[0xB0 + low] = &PrintSingleForm<kGroupB>;
        table[0xC0 + low] = &DispatchBits11to8<kGroupC>;
        table[0xD0 + low] = &PrintSingleForm<kGroupD>;
        table[0xE0 + low] = &PrintSingleForm<kGroupE>;
    }
    table[0x40] = &DispatchBits7to4<kRow40Base>;
    table[0x41] = &DispatchBits7to4<kRow41Base>;
    table[0x42] = &DispatchBits7to4<kRow42Base>;
    table[0x43] = &DispatchBits7to4<kRow43Base>;
    table[0x44] = &DispatchBits7to4<kRow44Base>;
    table[0x45] = &DispatchBits7to4<kRow45Base>;
    table[0x46] = &DispatchBits7to4<kRow46Base>;
    table[0x47] = &DispatchBits7to4<kRow47Base>;
    table[0x48] = &DispatchBits7to4<kRow48Base>;
    table[0x49] = &DispatchBits7to4<kRow49Base>;
    table[0x4A] = &DispatchBits7to4<kRow4ABase>;
    table[0x4B] = &DispatchBits7to4<kRow4BBase>;
    // The entries for bits 7-4 do not apply here: these bits are Rm, so rows 4C, 4D and 4F are
    // told apart by bits 3-0 alone.
    table[0x4C] = &DispatchBits3to0<kGroup4Plain>;
    table[0x4D] = &DispatchBits3to0<kGroup4Plain>;
    table[0x4E] = &DispatchBits7to4<kRow4EBase>;
    table[0x4F] = &DispatchBits3to0<kGroup4Plain>;
    return table;
}

// One name for the handler that fills all sixteen group 8 rows of a patch list, so the rows cannot
// drift apart.
constexpr DecodeHandler kGroup8Sh2aHandler = &DispatchBits11to8<kGroup8Sh2a>;
constexpr DecodeHandler kGroup8DspHandler = &DispatchBits11to8<kGroup8Dsp>;

}  // namespace

void UnknownWordHandler(DisasmState& state) { state.WriteUnknownWord(); }

// Copies the template to the output and replaces each % code with a field of the first opcode
// word. It does no validity checks of its own; PrintForm rejects odd register pairs before calling
// it.
void WriteOperandTemplate(DisasmState& state, const char* operands)
{
    const unsigned word = state.opcode;
    for (const char* p = operands; *p; ++p) {
        if (*p != '%') {
            state.Put(*p);
            continue;
        }
        switch (*++p) {
        case 'n': state.AppendText(kRegisterNames[(word >> 8) & 0xF]); break;
        case 'm': state.AppendText(kRegisterNames[(word >> 4) & 0xF]); break;
        // Masks off bit 7, which only says that the register is a banked one.
        case 'k': state.Put(static_cast<char>('0' + ((word >> 4) & 0x7))); break;
        case 'b': state.Put(static_cast<char>('0' + (word & 0x7))); break;
        case 'i': state.WriteImmediateByte(word); break;
        case '1':
        case '2':
        case '4':
            state.AppendText("H'");
            // The code character is itself the scale: '4' - '0' = 4. The largest result, 15 * 4 =
            // H'3C, fits the two digits.
            state.WriteHexDigits((word & 0xF) * static_cast<unsigned>(*p - '0'), 2);
            state.AppendText(":4");
            break;
        case 'B':
        case 'W':
        case 'L':
            state.AppendText("H'");
            // B, W and L scale by 1, 2 and 4. At most 255 * 4 = H'3FC is printed, so a 16-bit
            // field is enough.
            state.WriteHexWord((word & 0xFF) * (*p == 'B' ? 1u : *p == 'W' ? 2u : 4u));
            state.AppendText(":8");
            break;
        case '8':
            state.AppendText("H'");
            // The cast to int8_t sign-extends the low byte. H'8BFE at address H'1000 has
            // displacement -2 and prints H'1000 as its target, a branch to itself.
            state.WriteHexAddress(BranchTarget(state, static_cast<int8_t>(word & 0xFF)));
            state.AppendText(":8");
            break;
        case 'R':
            state.AppendText("H'");
            state.WriteHexAddress(BranchTarget(state, static_cast<int8_t>(word & 0xFF)));
            break;
        case 'C': {
            // No integer type has 12 bits, so the sign is applied by hand: H'FFE becomes 4094 -
            // 4096 = -2. H'A010 at H'1000 goes to H'1000 + 4 + 2 * 16 = H'1024.
            const int32_t displacement = (word & 0x800) ? static_cast<int32_t>(word & 0xFFF) - 0x1000
                                                        : static_cast<int32_t>(word & 0xFFF);
            state.AppendText("H'");
            state.WriteHexAddress(BranchTarget(state, displacement));
            state.AppendText(":12");
            break;
        }
        case 'F':
            state.AppendText("FR");
            state.WriteDecimal((word >> 8) & 0xF);
            break;
        case 'G':
            state.AppendText("FR");
            state.WriteDecimal((word >> 4) & 0xF);
            break;
        case 'D':
            state.AppendText("DR");
            // The mask drops the low bit of the field. For D and E that bit is already known to be
            // zero, because HasValidRegisterPairs has refused the word otherwise.
            state.WriteDecimal((word >> 8) & 0xE);
            break;
        case 'E':
            state.AppendText("DR");
            state.WriteDecimal((word >> 4) & 0xE);
            break;
        case 'X':
            // Here the low bit of the field is not an error but selects the other bank: field 3
            // prints XD2, field 2 prints DR2. Y does the same with bits 7-4.
            state.AppendText((word & 0x100) ? "XD" : "DR");
            state.WriteDecimal((word >> 8) & 0xE);
            break;
        case 'Y':
            state.AppendText((word & 0x010) ? "XD" : "DR");
            state.WriteDecimal((word >> 4) & 0xE);
            break;
        case 'V':
            state.AppendText("FV");
            // A vector is named by the first of its four registers. V takes bits 11-10 in place
            // and U takes bits 9-8 times 4, so a field of binary 1001 in bits 11-8 gives FV8 for V
            // and FV4 for U.
            state.WriteDecimal((word >> 8) & 0xC);
            break;
        case 'U':
            state.AppendText("FV");
            state.WriteDecimal(((word >> 8) & 0x3) * 4);
            break;
        default: return;  // malformed template: stop rather than read past its end
        }
    }
}

// Floating-point register pairs are named by their even register; a form
// naming a pair by an odd field is no instruction.
bool HasValidRegisterPairs(unsigned word, const char* operands)
{
    // Walks the same % codes as WriteOperandTemplate but prints nothing, so a bad word is refused
    // before any text is out. X and Y are not tested, since their low bit chooses between XD and
    // DR.
    for (const char* p = operands; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == 'D' && (word & 0x100))
            return false;
        if (*p == 'E' && (word & 0x010))
            return false;
        // Without this the loop's own increment would step past the terminator of a template that
        // ends in a lone %.
        if (*p == '\0')
            break;
    }
    return true;
}

void PrintForm(DisasmState& state, const SInstrForm& form)
{
    // An empty row entry has no mnemonic and ends here. The operands are tested for null before
    // the pair check, which dereferences them.
    if (!form.mnemonic || (form.operands && !HasValidRegisterPairs(state.opcode, form.operands))) {
        state.WriteUnknownWord();
        return;
    }
    if (!form.operands) {
        state.WriteHexWord(state.opcode);
        state.PadToColumn(DISASM_MNEMONIC_COLUMN);
        state.AppendText(form.mnemonic);
        return;
    }
    state.WriteHexWord(state.opcode);
    state.PadToColumn(DISASM_MNEMONIC_COLUMN);
    // Only forms with a second mnemonic look at bit 3; for the others that bit may belong to an
    // operand and must not change the name.
    state.WriteMnemonic(form.mnemonicBit3 && (state.opcode & 0x8) ? form.mnemonicBit3 : form.mnemonic);
    WriteOperandTemplate(state, form.operands);
}

// A constexpr variable at namespace scope has internal linkage by default; extern makes the table
// visible to other source files while it is still built at compile time.
extern constexpr DecodeTable DefaultDecodeTable = MakeDefaultDecodeTable();

// Row31Handler lives in the unnamed namespace and cannot be named from other source files. These
// pointers give its three versions names that can be.
const DecodeHandler Row31NoFpuHandler = &Row31Handler<EFmovMode::None>;
const DecodeHandler Row31FmovSHandler = &Row31Handler<EFmovMode::Single>;
const DecodeHandler Row31FmovDHandler = &Row31Handler<EFmovMode::Double>;

// Each entry replaces the handler of one whole row, so the rows used here repeat the base
// instructions. The size is written out and must match the list, 14 single rows plus 16 for group
// 8; a larger number would leave zeroed entries at the end, which name row 00 with a null handler.
const DecodePatch Sh2aPatchList[30] = {
    {0x00, &Movi20Handler},
    {0x01, &Movi20sHandler},
    {0x08, &DispatchGroup0Row<kRow08Sh2a>},
    {0x09, &DispatchGroup0Row<kRow09Sh2a>},
    {0x0A, &DispatchBits7to4<kRow0ASh2a>},
    {0x0B, &DispatchGroup0Row<kRow0BSh2a>},
    {0x31, &Row31Handler<EFmovMode::None>},
    {0x39, &Row39Handler},
    {0x40, &DispatchBits7to4<kRow40Sh2a>},
    {0x41, &DispatchBits7to4<kRow41Sh2a>},
    {0x44, &DispatchBits7to4<kRow44Sh2a>},
    {0x45, &DispatchBits7to4<kRow45Sh2a>},
    {0x4A, &DispatchBits7to4<kRow4ASh2a>},
    {0x4B, &DispatchBits7to4<kRow4BSh2a>},
    {0x80, kGroup8Sh2aHandler},
    {0x81, kGroup8Sh2aHandler},
    {0x82, kGroup8Sh2aHandler},
    {0x83, kGroup8Sh2aHandler},
    {0x84, kGroup8Sh2aHandler},
    {0x85, kGroup8Sh2aHandler},
    {0x86, kGroup8Sh2aHandler},
    {0x87, kGroup8Sh2aHandler},
    {0x88, kGroup8Sh2aHandler},
    {0x89, kGroup8Sh2aHandler},
    {0x8A, kGroup8Sh2aHandler},
    {0x8B, kGroup8Sh2aHandler},
    {0x8C, kGroup8Sh2aHandler},
    {0x8D, kGroup8Sh2aHandler},
    {0x8E, kGroup8Sh2aHandler},
    {0x8F, kGroup8Sh2aHandler},
};

// Rows 0A and 4A are in Sh2aPatchList too, so this list has to be applied after it; the other way
// round FPUL and FPSCR would vanish from those rows. Row 31 is not included, so its FPU transfers
// need one of the FMOV handlers above.
const DecodePatch Sh2aFpuPatchList[4] = {
    {0x0A, &DispatchBits7to4<kRow0ASh2aFpu>},
    {0x42, &DispatchBits7to4<kRow42Sh2aFpu>},
    {0x46, &DispatchBits7to4<kRow46Sh2aFpu>},
    {0x4A, &DispatchBits7to4<kRow4ASh2aFpu>},
};

// Eight single rows, then all of group 8 and all of group F. It shares rows 0A, 4A and 80 to 8F
// with Sh2aPatchList, and its rows are built on the base ones, so applying both would lose the
// additions of whichever came first.
const DecodePatch DspPatchList[40] = {
    {0x02, &DispatchBits7to4<kRow02Dsp>},
    {0x0A, &DispatchBits7to4<kRow0ADsp>},
    {0x42, &DispatchBits7to4<kRow42Dsp>},
    {0x43, &DispatchBits7to4<kRow43Dsp>},
    {0x46, &DispatchBits7to4<kRow46Dsp>},
    {0x47, &DispatchBits7to4<kRow47Dsp>},
    {0x4A, &DispatchBits7to4<kRow4ADsp>},
    {0x4E, &DispatchBits7to4<kRow4EDsp>},
    {0x80, kGroup8DspHandler},
    {0x81, kGroup8DspHandler},
    {0x82, kGroup8DspHandler},
    {0x83, kGroup8DspHandler},
    {0x84, kGroup8DspHandler},
    {0x85, kGroup8DspHandler},
    {0x86, kGroup8DspHandler},
    {0x87, kGroup8DspHandler},
    {0x88, kGroup8DspHandler},
    {0x89, kGroup8DspHandler},
    {0x8A, kGroup8DspHandler},
    {0x8B, kGroup8DspHandler},
    {0x8C, kGroup8DspHandler},
    {0x8D, kGroup8DspHandler},
    {0x8E, kGroup8DspHandler},
    {0x8F, kGroup8DspHandler},
    {0xF0, &DspGroupFHandler},
    {0xF1, &DspGroupFHandler},
    {0xF2, &DspGroupFHandler},
    {0xF3, &DspGroupFHandler},
    {0xF4, &DspGroupFHandler},
    {0xF5, &DspGroupFHandler},
    {0xF6, &DspGroupFHandler},
    {0xF7, &DspGroupFHandler},
    {0xF8, &DspGroupFHandler},
    {0xF9, &DspGroupFHandler},
    {0xFA, &DspGroupFHandler},
    {0xFB, &DspGroupFHandler},
    {0xFC, &DspGroupFHandler},
    {0xFD, &DspGroupFHandler},
    {0xFE, &DspGroupFHandler},
    {0xFF, &DspGroupFHandler},
};

// Each of these rows already contains the base instructions, so the list goes straight onto the
// default table.
const DecodePatch Sh4PatchList[5] = {
    {0x03, &DispatchBits7to4<kRow03Sh4>}, {0x0A, &DispatchBits7to4<kRow0ASh4>},
    {0x42, &DispatchBits7to4<kRow42Sh4>}, {0x46, &DispatchBits7to4<kRow46Sh4>},
    {0x4A, &DispatchBits7to4<kRow4ASh4>},
};

// Goes on top of Sh4PatchList: rows 0A and 42, with the SGR and DBR stores, are not repeated here.
// Rows 03, 46 and 4A are in both lists and extend the SH-4 versions, so they must be applied last.
const DecodePatch Sh4aPatchList[5] = {
    {0x03, &DispatchBits7to4<kRow03Sh4a>}, {0x0B, &DispatchGroup0Row<kRow0BSh4a>},
    {0x46, &DispatchBits7to4<kRow46Sh4a>}, {0x49, &DispatchBits7to4<kRow49Sh4a>},
    {0x4A, &DispatchBits7to4<kRow4ASh4a>},
};
