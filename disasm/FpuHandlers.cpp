// Floating-point decode rows F0-FE of the SH-2A FPU, SH-4 and SH-4A builds,
// one handler set per FPSCR.PR / FPSCR.SZ mode.
#include "disasm/DisasmHandlers.h"

namespace {

// Rows F0-F5 and FE follow PR (indexed by bits 3-0).
constexpr FormRow kArithmeticSingle = PatchRow({},
                                               {{0x0, {"FADD", "%G,%F"}},
                                                {0x1, {"FSUB", "%G,%F"}},
                                                {0x2, {"FMUL", "%G,%F"}},
                                                {0x3, {"FDIV", "%G,%F"}},
                                                {0x4, {"FCMP/EQ", "%G,%F"}},
                                                {0x5, {"FCMP/GT", "%G,%F"}},
                                                {0xE, {"FMAC", "FR0,%G,%F"}}});
// FMAC has no entry here because it exists in single precision only, so with PR set row FE finds
// the empty form that PatchRow({}) left in entry E.
constexpr FormRow kArithmeticDouble = PatchRow({},
                                               {{0x0, {"FADD", "%E,%D"}},
                                                {0x1, {"FSUB", "%E,%D"}},
                                                {0x2, {"FMUL", "%E,%D"}},
                                                {0x3, {"FDIV", "%E,%D"}},
                                                {0x4, {"FCMP/EQ", "%E,%D"}},
                                                {0x5, {"FCMP/GT", "%E,%D"}}});

// Rows F6-FC follow SZ (indexed by bits 3-0).
constexpr FormRow kTransfer32 = PatchRow({},
                                         {{0x6, {"FMOV.S", "@(R0,%m),%F"}},
                                          {0x7, {"FMOV.S", "%G,@(R0,%n)"}},
                                          {0x8, {"FMOV.S", "@%m,%F"}},
                                          {0x9, {"FMOV.S", "@%m+,%F"}},
                                          {0xA, {"FMOV.S", "%G,@%n"}},
                                          {0xB, {"FMOV.S", "%G,@-%n"}},
                                          {0xC, {"FMOV", "%G,%F"}}});
// On SH-4 the low bit of a register field in a 64-bit move chooses between the DR and XD banks.
// These operands therefore use format letters of their own and not the %D and %E of double
// arithmetic.
constexpr FormRow kTransfer64Sh4 = PatchRow({},
                                            {{0x6, {"FMOV", "@(R0,%m),%X"}},
                                             {0x7, {"FMOV", "%Y,@(R0,%n)"}},
                                             {0x8, {"FMOV", "@%m,%X"}},
                                             {0x9, {"FMOV", "@%m+,%X"}},
                                             {0xA, {"FMOV", "%Y,@%n"}},
                                             {0xB, {"FMOV", "%Y,@-%n"}},
                                             {0xC, {"FMOV", "%Y,%X"}}});
// The SH-2A FPU has no second register bank, so its 64-bit moves take the same operand letters as
// double arithmetic. Memory forms are spelled FMOV.D here, while the register-to-register form in
// entry C stays FMOV.
constexpr FormRow kTransfer64Sh2a = PatchRow({},
                                             {{0x6, {"FMOV.D", "@(R0,%m),%D"}},
                                              {0x7, {"FMOV.D", "%E,@(R0,%n)"}},
                                              {0x8, {"FMOV.D", "@%m,%D"}},
                                              {0x9, {"FMOV.D", "@%m+,%D"}},
                                              {0xA, {"FMOV.D", "%E,@%n"}},
                                              {0xB, {"FMOV.D", "%E,@-%n"}},
                                              {0xC, {"FMOV", "%E,%D"}}});

// Row FD by bits 7-4; entry F is selected further by bits 11-8.
constexpr FormRow kRowFDSingleSh2a = PatchRow({},
                                              {{0x0, {"FSTS", "FPUL,%F"}},
                                               {0x1, {"FLDS", "%F,FPUL"}},
                                               {0x2, {"FLOAT", "FPUL,%F"}},
                                               {0x3, {"FTRC", "%F,FPUL"}},
                                               {0x4, {"FNEG", "%F"}},
                                               {0x5, {"FABS", "%F"}},
                                               {0x6, {"FSQRT", "%F"}},
                                               {0x8, {"FLDI0", "%F"}},
                                               {0x9, {"FLDI1", "%F"}}});
// Each later core starts from the row of the one before and adds to it, so a change to the SH-2A
// row also reaches SH-4 and SH-4A in single mode.
constexpr FormRow kRowFDSingleSh4 = PatchRow(kRowFDSingleSh2a, {{0xE, {"FIPR", "%U,%V"}}});
constexpr FormRow kRowFDSingleSh4a = PatchRow(kRowFDSingleSh4, {{0x7, {"FSRRA", "%F"}}});
// One table serves all three variants in double mode. FSTS and FLDS keep the single-register
// operand because they move the 32-bit FPUL unchanged, and FLDI0, FLDI1, FIPR and FSRRA have no
// entry because they are single-precision only.
constexpr FormRow kRowFDDouble = PatchRow({},
                                          {{0x0, {"FSTS", "FPUL,%F"}},
                                           {0x1, {"FLDS", "%F,FPUL"}},
                                           {0x2, {"FLOAT", "FPUL,%D"}},
                                           {0x3, {"FTRC", "%D,FPUL"}},
                                           {0x4, {"FNEG", "%D"}},
                                           {0x5, {"FABS", "%D"}},
                                           {0x6, {"FSQRT", "%D"}},
                                           {0xA, {"FCNVSD", "FPUL,%D"}},
                                           {0xB, {"FCNVDS", "%D,FPUL"}}});

// The vector number sits in bits 11-10 and bits 9-8 are fixed at 01, so FTRV fills system entries
// 1, 5, 9 and D.
constexpr SInstrForm kFtrv = {"FTRV", "XMTRX,%V"};
// The register pair sits in bits 11-9 and bit 8 is 0, so FSCA fills the even system entries.
constexpr SInstrForm kFsca = {"FSCA", "FPUL,%D"};
// The system rows are indexed by bits 11-8 of words whose bits 7-4 are F. FSCHG is the entry
// shared by every variant and both PR modes; this row also serves SH-4 in double mode.
constexpr FormRow kRowFDSystemSh2a = PatchRow({}, {{0x3, {"FSCHG"}}});
constexpr FormRow kRowFDSystemSh4 =
    PatchRow(kRowFDSystemSh2a, {{0x1, kFtrv}, {0x5, kFtrv}, {0x9, kFtrv}, {0xD, kFtrv}, {0xB, {"FRCHG"}}});
// With the FSCA and FPCHG entries added, F is the one system entry left empty. The even FSCA
// entries and the odd entries taken over from SH-4 don't collide.
constexpr FormRow kRowFDSystemSh4a = PatchRow(kRowFDSystemSh4,
                                              {{0x0, kFsca},
                                               {0x2, kFsca},
                                               {0x4, kFsca},
                                               {0x6, kFsca},
                                               {0x8, kFsca},
                                               {0xA, kFsca},
                                               {0xC, kFsca},
                                               {0xE, kFsca},
                                               {0x7, {"FPCHG"}}});
// FPCHG toggles PR, so it must decode in double mode too, whereas FTRV, FRCHG and FSCA are left
// out there.
constexpr FormRow kRowFDSystemDoubleSh4a = PatchRow(kRowFDSystemSh2a, {{0x7, {"FPCHG"}}});

// The tables are template arguments, so each pair of tables yields a plain function whose address
// fits a DecodeHandler without any extra state.
template <const FormRow& Main, const FormRow& System> void RowFDHandler(DisasmState& state)
{
    const unsigned operation = (state.opcode >> 4) & 0xF;
    // For example F3FD has F in bits 7-4 and takes System[3], FSCHG, while F48D has 8 there and
    // takes Main[8], which is FLDI0 in the single tables.
    PrintForm(state, operation == 0xF ? System[(state.opcode >> 8) & 0xF] : Main[operation]);
}

// SZ plays no part in row FD, so the choice rests on the variant and PR alone.
DecodeHandler RowFDHandlerFor(EDisasmVariant variant, bool pr)
{
    switch (variant) {
    case EDisasmVariant::Sh2aFpu:
        return pr ? &RowFDHandler<kRowFDDouble, kRowFDSystemSh2a>
                  : &RowFDHandler<kRowFDSingleSh2a, kRowFDSystemSh2a>;
    case EDisasmVariant::Sh4:
        return pr ? &RowFDHandler<kRowFDDouble, kRowFDSystemSh2a>
                  : &RowFDHandler<kRowFDSingleSh4, kRowFDSystemSh4>;
    case EDisasmVariant::Sh4a:
        return pr ? &RowFDHandler<kRowFDDouble, kRowFDSystemDoubleSh4a>
                  : &RowFDHandler<kRowFDSingleSh4a, kRowFDSystemSh4a>;
    default: return &UnknownWordHandler;
    }
}

}  // namespace

// The row is the opcode's low digit, the same bits 3-0 that index the tables. The handler fits
// only the PR and SZ passed in, so a caller must ask again when either mode changes.
DecodeHandler GetFpuRowHandler(EDisasmVariant variant, unsigned row, bool pr, bool sz)
{
    if (!IsFpuVariant(variant))
        return &UnknownWordHandler;
    if (row <= 0x5 || row == 0xE)
        return pr ? &DispatchBits3to0<kArithmeticDouble> : &DispatchBits3to0<kArithmeticSingle>;
    // Rows 6 to C remain at this point, since 0 to 5 have returned above.
    if (row <= 0xC) {
        if (!sz)
            return &DispatchBits3to0<kTransfer32>;
        // SH-4A shares the SH-4 forms here; its additions are all in row FD.
        return variant == EDisasmVariant::Sh2aFpu ? &DispatchBits3to0<kTransfer64Sh2a>
                                                  : &DispatchBits3to0<kTransfer64Sh4>;
    }
    if (row == 0xD)
        return RowFDHandlerFor(variant, pr);
    // Reached for row F, which has no floating-point instructions in these tables.
    return &UnknownWordHandler;
}
