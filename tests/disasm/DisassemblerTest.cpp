// Line layout, range bookkeeping, per-core state and the documented example
// lines of the disassembler.
#include <gtest/gtest.h>

#include <cstdio>

#include "disasm/DisasmTestSupport.h"

namespace {

// Compares the disassembler's printed lines, byte counts and mode results with literal
// expectations. Masks with one bit for a variant tie table rows to instruction sets, so a
// variant's enum value must stay below the bit width of unsigned. The table tests run through
// DisasmFixture, while later tests drive a DisasmState by hand: register an image, select a core,
// set the CPU, build the decode table, set a range, then alternate FetchNextOpcode and
// DisassembleLine until the fetch returns false. A CPU change shows after the next build, whereas
// an FPU mode change shows without one. The last test takes the same path through the free
// functions and their process-wide state.
constexpr unsigned Bit(EDisasmVariant variant) { return 1u << static_cast<unsigned>(variant); }
constexpr unsigned kBase = Bit(EDisasmVariant::Base);
constexpr unsigned kSh2a = Bit(EDisasmVariant::Sh2a);
constexpr unsigned kSh2aFpu = Bit(EDisasmVariant::Sh2aFpu);
constexpr unsigned kDsp = Bit(EDisasmVariant::Dsp);
constexpr unsigned kSh4 = Bit(EDisasmVariant::Sh4);
constexpr unsigned kSh4a = Bit(EDisasmVariant::Sh4a);
// Rows use this as "valid everywhere" and subtract from it for the complement, as in kAll & ~kDsp.
// A new variant has to be added here, or rows meant for every instruction set skip it without any
// failure.
constexpr unsigned kAll = kBase | kSh2a | kSh2aFpu | kDsp | kSh4 | kSh4a;
constexpr unsigned kAnySh2a = kSh2a | kSh2aFpu;
constexpr unsigned kAnySh4 = kSh4 | kSh4a;
// Leaves out kBase, kSh2a and kDsp. The same word can therefore need three rows: 0x016A is STS
// FPSCR under kFpu, STS DSR under kDsp and a data word under kBase | kSh2a.
constexpr unsigned kFpu = kSh2aFpu | kSh4 | kSh4a;

// The loops below visit the variants listed here and no others, so a mask bit without an entry in
// this array is silently left untested.
const EDisasmVariant kVariants[] = {EDisasmVariant::Base, EDisasmVariant::Sh2a, EDisasmVariant::Sh2aFpu,
                                    EDisasmVariant::Dsp,  EDisasmVariant::Sh4,  EDisasmVariant::Sh4a};

// The line of one instruction at 00001000: address, code column, then the
// text from column 23 on.
std::string Line(const std::string& code, const std::string& text)
{
    // The address is fixed text, so an expectation built here fits only the first line of a
    // fixture placed at 0x1000.
    std::string line = "00001000 " + code;
    // Address and blank take 9 characters; one word brings that to 13 and two words to 17, both
    // short of 23. A code string longer than 14 characters would be cut here instead of padded,
    // because resize also shrinks.
    line.resize(23, ' ');
    return line + text;
}

std::string DataWord(uint16_t word)
{
    char text[32];
    // The seven letters of .DATA.W and three blanks fill the ten-column mnemonic field, so the
    // operand starts at column 33 like that of an instruction. The result is 16 characters plus
    // the terminator, well inside the buffer.
    std::snprintf(text, sizeof text, ".DATA.W   H'%04X", word);
    return text;
}

// One expectation for the first line decoded at 0x1000, which is why branch rows hold absolute
// targets. For 0xA123 the displacement 0x123 is doubled to 0x246 and added to 0x1000 + 4, giving
// 0000124A. 0xA800 is negative: -0x800 doubled is -0x1000, giving 00000004.
struct SExampleLine {
    // Variants outside the mask are skipped, not expected to fail. Rejection is tested just where
    // a row with null text names those variants.
    unsigned variants;
    std::vector<uint16_t> words;
    const char* text;  // from column 23; null: ".DATA.W" of the first word
    // Zero means PR and SZ are both clear, so a row gives this member only when its result depends
    // on the mode. 0xF230 is FADD FR3,FR2 at 0 but a data word with PR set, as register 3 is odd.
    uint32_t fpscr = 0;
};

constexpr uint32_t PR = FPSCR_PR;
constexpr uint32_t SZ = FPSCR_SZ;

// Each row is shown exactly as given by the variants in its mask; a word
// listed with a mask shows ".DATA.W" in a second row for the other variants
// where the documentation says so.
const SExampleLine kExampleLines[] = {
    // line format and operand conventions
    {kAll, {0x6103}, "MOV       R0,R1"},
    {kAll, {0xA123}, "BRA       @H'0000124A:12"},
    {kAll, {0xAFFE}, "BRA       @H'00001000:12"},
    {kAll, {0xAFFF}, "BRA       @H'00001002:12"},
    {kAll, {0xA800}, "BRA       @H'00000004:12"},
    {kAll, {0xB7FF}, "BSR       @H'00002002:12"},
    {kAll, {0x1234}, "MOV.L     R3,@(H'10:4,R2)"},
    {kAll, {0x9123}, "MOV.W     @(H'0046:8,PC),R1"},
    {kAll, {0xD0FF}, "MOV.L     @(H'03FC:8,PC),R0"},
    {kAll, {0x7080}, "ADD       #H'80,R0"},
    {kAll, {0x0009}, "NOP"},
    {kAll, {0x0019}, "DIV0U"},
    {kAll, {0x0109}, nullptr},
    {kAll, {0x0008}, "CLRT"},
    {kAll, {0x0108}, nullptr},
    {kAll, {0x0119}, nullptr},
    {kBase | kSh2a, {0xF00C}, nullptr},
    // group 0
    {kAll, {0x0102}, "STC       SR,R1"},
    {kAll, {0x0182}, "STC       R0_BANK,R1"},
    {kSh4a, {0x0163}, "MOVLI.L   @R1,R0"},
    {kSh4a, {0x0063}, "MOVLI.L   @R0,R0"},
    {kAll & ~kSh4a, {0x0063}, nullptr},
    {kAnySh2a, {0x017B}, "RTV/N     R1"},
    {kAll & ~kAnySh2a, {0x017B}, nullptr},
    {kAnySh4, {0x01FA}, "STC       DBR,R1"},
    {kBase | kAnySh2a | kDsp, {0x01FA}, nullptr},
    {kFpu, {0x016A}, "STS       FPSCR,R1"},
    {kDsp, {0x016A}, "STS       DSR,R1"},
    {kBase | kSh2a, {0x016A}, nullptr},
    // group 4
    {kAll, {0x4183}, "STC.L     R0_BANK,@-R1"},
    {kAnySh2a, {0x41F0}, "MOVMU.L   R1,@-R15"},
    {kAnySh2a, {0x41F4}, "MOVMU.L   @R15+,R1"},
    {kSh4a, {0x41A9}, "MOVUA.L   @R1,R0"},
    {kAnySh2a, {0x4180}, "MULR      R0,R1"},
    {kAnySh2a, {0x418B}, "MOV.B     R0,@R1+"},
    {kAll, {0x4114}, "SETRC     R1"},
    {kAnySh4, {0x4132}, "STC.L     SGR,@-R1"},
    {kSh4a, {0x4136}, "LDC.L     @R1+,SGR"},
    {kSh4a, {0x413A}, "LDC       R1,SGR"},
    {kAll & ~kSh4a, {0x4136}, nullptr},
    {kAll & ~kSh4a, {0x413A}, nullptr},
    {kFpu, {0x4162}, "STS.L     FPSCR,@-R1"},
    {kDsp, {0x4162}, "STS.L     DSR,@-R1"},
    {kBase | kSh2a, {0x4162}, nullptr},
    {kAnySh4, {0x41F2}, "STC.L     DBR,@-R1"},
    {kAnySh2a, {0x41F2}, nullptr},
    {kBase, {0x4A80}, nullptr},
    {kAnySh2a, {0x4A80}, "MULR      R0,R10"},
    {kAnySh2a, {0x4AF1}, "MOVML.L   R10,@-R15"},
    {kSh4, {0x4A36}, nullptr},
    {kSh4, {0x4A32}, "STC.L     SGR,@-R10"},
    // group 8
    {kAll, {0x80FF}, "MOV.B     R0,@(H'0F:4,R15)"},
    {kAll, {0x81FF}, "MOV.W     R0,@(H'1E:4,R15)"},
    {kAll, {0x801F}, "MOV.B     R0,@(H'0F:4,R1)"},
    {kAll, {0x811F}, "MOV.W     R0,@(H'1E:4,R1)"},
    {kAll, {0x851F}, "MOV.W     @(H'1E:4,R1),R0"},
    {kAll, {0x8BFF}, "BF        @H'00001002:8"},
    {kAll, {0x8D80}, "BT/S      @H'00000F04:8"},
    {kAll, {0x8D7F}, "BT/S      @H'00001102:8"},
    {kAll, {0x8B80}, "BF        @H'00000F04:8"},
    {kAll, {0x8A12}, nullptr},
    {kAll, {0x8A00}, nullptr},
    {kDsp, {0x8280}, "SETRC     #H'80"},
    {kDsp, {0x82FF}, "SETRC     #H'FF"},
    {kDsp, {0x8200}, "SETRC     #H'00"},
    {kDsp, {0x8C80}, "LDRS      @H'00000F04"},
    {kDsp, {0x8C7F}, "LDRS      @H'00001102"},
    {kDsp, {0x8C00}, "LDRS      @H'00001004"},
    {kDsp, {0x8E7F}, "LDRE      @H'00001102"},
    {kDsp, {0x8E01}, "LDRE      @H'00001006"},
    {kAll & ~kDsp, {0x8280}, nullptr},
    {kAll & ~kDsp, {0x8C7F}, nullptr},
    {kAll & ~kDsp, {0x8E80}, nullptr},
    {kAnySh2a, {0x83FF}, "JSR/N     @@(H'03FC:8,TBR)"},
    {kAnySh2a, {0x8312}, "JSR/N     @@(H'0048:8,TBR)"},
    {kAnySh2a, {0x862A}, "BSET      #2,R2"},
    {kAnySh2a, {0x8608}, "BSET      #0,R0"},
    {kAnySh2a, {0x8612}, "BCLR      #2,R1"},
    {kAnySh2a, {0x872F}, "BLD       #7,R2"},
    {kAll & ~kAnySh2a, {0x83FF}, nullptr},
    {kAll & ~kAnySh2a, {0x862A}, nullptr},
    {kAll & ~kAnySh2a, {0x872F}, nullptr},
    // group C
    {kAll, {0xC2FF}, "MOV.L     R0,@(H'03FC:8,GBR)"},
    {kAll, {0xC7FF}, "MOVA      @(H'03FC:8,PC),R0"},
    {kAll, {0xCCFF}, "TST.B     #H'FF,@(R0,GBR)"},
    {kAll, {0xC012}, "MOV.B     R0,@(H'0012:8,GBR)"},
    {kAll, {0xC412}, "MOV.B     @(H'0012:8,GBR),R0"},
    {kAll, {0xC3FF}, "TRAPA     #H'FF"},
    {kAll, {0xCD12}, "AND.B     #H'12,@(R0,GBR)"},
    // SH-2A 32-bit forms
    {kAnySh2a, {0x0120, 0x1234}, "MOVI20    #H'21234,R1"},
    {kAnySh2a, {0x0121, 0x1234}, "MOVI20S   #H'2123400,R1"},
    {kAnySh2a, {0x0000, 0x0001}, "MOVI20    #H'00001,R0"},
    {kAnySh2a, {0x3121, 0x1234}, "MOV.W     R2,@(H'0468:12,R1)"},
    {kAnySh2a, {0x3121, 0x6FFF}, "MOV.L     @(H'3FFC:12,R2),R1"},
    {kAnySh2a, {0x3001, 0x6FFF}, "MOV.L     @(H'3FFC:12,R0),R0"},
    {kAnySh2a, {0x3129, 0x1001}, "BSET.B    #2,@(H'0001:12,R1)"},
    {kSh2a, {0x3121, 0x3001}, ".DATA.L   H'31213001"},
    {kAnySh2a, {0x3001, 0xA000}, ".DATA.L   H'3001A000"},
    {kAnySh2a, {0x3189}, nullptr},
    {kSh2aFpu, {0x3121, 0x3001}, "FMOV.D    DR2,@(H'0008:12,R1)", SZ},
    // floating point, by FPSCR mode
    {kAnySh4, {0xF202}, "FMUL      DR0,DR2", PR},
    {kAnySh4, {0xF102}, nullptr, PR},
    {kAnySh4, {0xF212}, nullptr, PR},
    {kFpu, {0xF20C}, "FMOV      DR0,DR2", SZ},
    {kAnySh4, {0xF21C}, "FMOV      XD0,DR2", SZ},
    {kSh2aFpu, {0xF21C}, nullptr, SZ},
    {kAnySh4, {0xF31C}, "FMOV      XD0,XD2", SZ},
    {kSh2aFpu, {0xF31C}, nullptr, SZ},
    {kAnySh4, {0xF1ED}, "FIPR      FV4,FV0"},
    {kAnySh4, {0xF9ED}, "FIPR      FV4,FV8"},
    {kSh2aFpu, {0xF1ED}, nullptr},
    {kSh4, {0xF1ED}, nullptr, PR},
    {kAnySh4, {0xF1FD}, "FTRV      XMTRX,FV0"},
    {kAnySh4, {0xFDFD}, "FTRV      XMTRX,FV12"},
    {kSh4a, {0xF0FD}, "FSCA      FPUL,DR0"},
    {kSh4a, {0xF2FD}, "FSCA      FPUL,DR2"},
    {kFpu, {0xF02D}, "FLOAT     FPUL,DR0", PR},
    {kFpu, {0xF3FD}, "FSCHG"},
    {kFpu, {0xF3FD}, "FSCHG", PR},
    {kAnySh4, {0xFBFD}, "FRCHG"},
    {kAnySh4, {0xFBFD}, nullptr, PR},
    {kSh2aFpu, {0xFBFD}, nullptr},
    {kFpu, {0xF12D}, "FLOAT     FPUL,FR1"},
    {kFpu, {0xF12D}, nullptr, PR},
    {kSh4a, {0xF17D}, "FSRRA     FR1"},
    {kSh4a, {0xF7FD}, "FPCHG"},
    {kSh4a, {0xF7FD}, "FPCHG", PR},
    {kSh4 | kSh2aFpu, {0xF17D}, nullptr},
    {kSh4 | kSh2aFpu, {0xF7FD}, nullptr},
    {kFpu, {0xF12E}, "FMAC      FR0,FR2,FR1"},
    {kFpu, {0xF00E}, "FMAC      FR0,FR0,FR0"},
    {kFpu, {0xF00E}, nullptr, PR},
    {kFpu, {0xF240}, "FADD      DR4,DR2", PR},
    {kFpu, {0xF230}, nullptr, PR},
    {kFpu, {0xF230}, "FADD      FR3,FR2"},
    {kAnySh4, {0xF3CC}, "FMOV      DR12,XD2", SZ},
    {kAnySh4, {0xF117}, "FMOV      XD0,@(R0,R1)", SZ},
    {kAnySh4, {0xF106}, "FMOV      @(R0,R0),XD0", SZ},
    {kSh2aFpu, {0xF106}, nullptr, SZ},
    {kSh2aFpu, {0xF006}, "FMOV.D    @(R0,R0),DR0", SZ},
    {kFpu, {0xF0AD}, nullptr},
    {kFpu, {0xF0AD}, "FCNVSD    FPUL,DR0", PR},
    {kFpu, {0xF0FF}, nullptr, PR | SZ},
    {kBase | kSh2a, {0xF800, 0xB105}, nullptr},
    // DSP single transfers
    {kDsp, {0xF450}, "MOVS.W    @-R4,A1"},
    {kDsp, {0xF4FF}, "MOVS.L    A0G,@R4+R8"},
    {kDsp, {0xF4A5}, "MOVS.W    Y0,@R4"},
    {kDsp, {0xF7FF}, "MOVS.L    A0G,@R3+R8"},
    {kDsp, {0xF400}, nullptr},
    {kDsp, {0xF40C}, nullptr},
    {kDsp, {0xFC00}, nullptr},
    {kDsp, {0xF010}, nullptr},
    {kDsp, {0xF020}, nullptr},
    {kDsp, {0xF040}, nullptr},
    {kDsp, {0xF200}, nullptr},
    {kDsp, {0xF0C0}, nullptr},
    {kDsp, {0xF800, 0x0805}, ".DATA.L   H'F8000805"},
    {kDsp, {0xF800, 0x8D06}, ".DATA.L   H'F8008D06"},
    {kDsp, {0xF810, 0xB105}, ".DATA.L   H'F810B105"},
    {kDsp, {0xF800, 0xA000}, ".DATA.L   H'F800A000"},
    {kDsp, {0xF810, 0x4000}, ".DATA.L   H'F8104000"},
    {kDsp, {0xF800, 0x0000}, ".DATA.L   H'F8000000"},
    {kDsp, {0xF900, 0x4000}, ".DATA.L   H'F9004000"},
};

// Joins the words as four digits each with no blank between them, the way a 32-bit form is
// printed: {0x0120, 0x1234} becomes 01201234. The order is that of the words, whatever the byte
// order of the image.
std::string CodeColumn(const std::vector<uint16_t>& words)
{
    std::string code;
    char digits[8];
    for (uint16_t word : words) {
        std::snprintf(digits, sizeof digits, "%04X", word);
        code += digits;
    }
    return code;
}

// Runs each row once for every variant in its mask, with a fresh fixture each time so that neither
// the table nor the FPU mode carries over from the row before.
TEST(DisasmExampleLines, EveryDocumentedLineIsReproducedInItsVariants)
{
    for (const SExampleLine& example : kExampleLines) {
        for (EDisasmVariant variant : kVariants) {
            if (!(example.variants & Bit(variant)))
                continue;
            DisasmFixture fixture(variant, 0x1000, example.words);
            // Building the table of an FPU variant puts the mode back to 0, so the row's mode has
            // to be applied once the fixture is set up and before the lines are produced.
            fixture.state.SetFpuMode(example.fpscr);
            // The range covers exactly the row's words at two bytes each. A 32-bit form needs both
            // of its words inside the range, or its first word is printed as data.
            const uint32_t length = static_cast<uint32_t>(example.words.size() * 2);
            const std::vector<std::string> lines = fixture.Lines(0x1000, length);
            // A rejected word is one line of its own, whatever follows it.
            const std::string expected = example.text
                ? Line(CodeColumn(example.words), example.text)
                : Line(CodeColumn({example.words[0]}), DataWord(example.words[0]));
            // Guards the lines[0] access below. ASSERT leaves the whole test, so the remaining
            // rows are not run after an empty result, while the EXPECT checks let the loop go on.
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines[0], expected) << VariantName(variant) << " word " << CodeColumn(example.words)
                                          << " FPSCR " << example.fpscr;
            // A rejected row may carry a second word, such as {0xF800, 0xB105} for kBase | kSh2a,
            // which then prints as a further line. The single-line and full-length checks
            // therefore apply to rows with text, including the .DATA.L rows that use up both
            // words.
            if (example.text) {
                EXPECT_EQ(lines.size(), 1u) << VariantName(variant);
                EXPECT_EQ(fixture.state.GetDisassembledLength(), length) << VariantName(variant);
            }
        }
    }
}

// A DSP line at 00001000: the code column, then texts at fixed columns.
std::string DspLine(const std::string& code, std::initializer_list<std::pair<int, const char*>> fields)
{
    // Columns count from 0, so the current length of the string is also the column where the next
    // text would go.
    std::string line = "00001000 " + code;
    for (const auto& [column, text] : fields) {
        // Fields have to come in ascending order. If the text already reaches the wanted column
        // nothing is padded, and without this test resize would cut off what was written. MOVX.W
        // at 55 ends at 61, so its operand at 62 gets one blank.
        if (line.size() < static_cast<size_t>(column))
            line.resize(column, ' ');
        line += text;
    }
    return line;
}

// DSP lines spread up to four operations over fixed columns instead of one mnemonic and operand
// field: condition at 19, operation at 23, multiply at 39, X transfer at 55 and Y transfer at 73.
// An idle transfer is printed as NOPX or NOPY, not left blank.
TEST(DisasmExampleLines, DspLinesKeepTheirColumns)
{
    struct SCase {
        std::vector<uint16_t> words;
        std::string line;
    };
    // Immediate shifts show how a count is read: bits 10 to 4 of the second word form a signed
    // seven-bit number. 0x0405 holds 0x40 there and prints #-64, 0x13F5 holds 0x3F and prints
    // #+63, and 0x0005 holds zero, which has no sign. The two PCMP cases differ in their low four
    // bits and still print the same text.
    const SCase cases[] = {
        {{0xF000}, DspLine("F000", {{55, "NOPX"}, {73, "NOPY"}})},
        {{0xF005}, DspLine("F005", {{55, "MOVX.W"}, {62, "@R4,X0"}, {73, "MOVY.W"}, {80, "@R6,Y0"}})},
        {{0xF0A5}, DspLine("F0A5", {{55, "MOVX.W"}, {62, "A1,@R4"}, {73, "MOVY.W"}, {80, "@R6,Y0"}})},
        {{0xF3FF}, DspLine("F3FF", {{55, "MOVX.W"}, {62, "A1,@R5+R8"}, {73, "MOVY.W"}, {80, "A1,@R7+R9"}})},
        {{0xF1FF}, DspLine("F1FF", {{55, "MOVX.W"}, {62, "A1,@R4+R8"}, {73, "MOVY.W"}, {80, "A1,@R7+R9"}})},
        {{0xF001}, DspLine("F001", {{55, "NOPX"}, {73, "MOVY.W"}, {80, "@R6,Y0"}})},
        {{0xF011}, DspLine("F011", {{55, "NOPX"}, {73, "MOVY.W"}, {80, "A0,@R6"}})},
        {{0xF024}, DspLine("F024", {{55, "MOVX.W"}, {62, "A0,@R4"}, {73, "NOPY"}})},
        {{0xF800, 0x0005}, DspLine("F8000005", {{23, "PSHL"}, {29, "#0,A1"}, {55, "NOPX"}, {73, "NOPY"}})},
        {{0xF800, 0x0405}, DspLine("F8000405", {{23, "PSHL"}, {29, "#-64,A1"}, {55, "NOPX"}, {73, "NOPY"}})},
        {{0xF800, 0x13F5}, DspLine("F80013F5", {{23, "PSHA"}, {29, "#+63,A1"}, {55, "NOPX"}, {73, "NOPY"}})},
        {{0xF800, 0x8205},
         DspLine("F8008205", {{19, "DCT"}, {23, "PSHL"}, {29, "X0,Y0,A1"}, {55, "NOPX"}, {73, "NOPY"}})},
        {{0xF800, 0x8245},
         DspLine("F8008245", {{19, "DCT"}, {23, "PSHL"}, {29, "X1,Y0,A1"}, {55, "NOPX"}, {73, "NOPY"}})},
        {{0xF800, 0x8345},
         DspLine("F8008345", {{19, "DCF"}, {23, "PSHL"}, {29, "X1,Y0,A1"}, {55, "NOPX"}, {73, "NOPY"}})},
        {{0xF800, 0x7000},
         DspLine(
             "F8007000",
             {{23, "PADD"}, {29, "X0,Y0,X0"}, {39, "PMULS"}, {45, "X0,Y0,M0"}, {55, "NOPX"}, {73, "NOPY"}})},
        {{0xF800, 0x4000},
         DspLine("F8004000", {{39, "PMULS"}, {45, "X0,Y0,M0"}, {55, "NOPX"}, {73, "NOPY"}})},
        {{0xF800, 0xCD05}, DspLine("F800CD05", {{23, "PSTS"}, {29, "MACH,A1"}, {55, "NOPX"}, {73, "NOPY"}})},
        {{0xF800, 0xED05}, DspLine("F800ED05", {{23, "PLDS"}, {29, "A1,MACH"}, {55, "NOPX"}, {73, "NOPY"}})},
        {{0xF800, 0xFD08}, DspLine("F800FD08", {{23, "PLDS"}, {29, "X0,MACL"}, {55, "NOPX"}, {73, "NOPY"}})},
        {{0xF800, 0xB1C7}, DspLine("F800B1C7", {{23, "PADD"}, {29, "A1,Y0,A0"}, {55, "NOPX"}, {73, "NOPY"}})},
        {{0xF805, 0xB1C7},
         DspLine("F805B1C7",
                 {{23, "PADD"},
                  {29, "A1,Y0,A0"},
                  {55, "MOVX.W"},
                  {62, "@R4,X0"},
                  {73, "MOVY.W"},
                  {80, "@R6,Y0"}})},
        {{0xF800, 0x8400}, DspLine("F8008400", {{23, "PCMP"}, {29, "X0,Y0"}, {55, "NOPX"}, {73, "NOPY"}})},
        {{0xF800, 0x840F}, DspLine("F800840F", {{23, "PCMP"}, {29, "X0,Y0"}, {55, "NOPX"}, {73, "NOPY"}})},
        {{0xF800, 0xA8E5}, DspLine("F800A8E5", {{23, "PABS"}, {29, "M0,A1"}, {55, "NOPX"}, {73, "NOPY"}})},
        {{0xF800, 0x8D05}, DspLine("F8008D05", {{23, "PCLR"}, {29, "A1"}, {55, "NOPX"}, {73, "NOPY"}})},
        {{0xFA5A, 0x7123},
         DspLine("FA5A7123",
                 {{23, "PADD"},
                  {29, "X0,M0,A1"},
                  {39, "PMULS"},
                  {45, "X0,Y1,M0"},
                  {55, "MOVX.W"},
                  {62, "@R5+,X0"},
                  {73, "MOVY.W"},
                  {80, "A1,@R6+"}})},
    };
    for (const SCase& c : cases) {
        DisasmFixture fixture(EDisasmVariant::Dsp, 0x1000, c.words);
        const uint32_t length = static_cast<uint32_t>(c.words.size() * 2);
        const std::vector<std::string> lines = fixture.Lines(0x1000, length);
        // A 32-bit parallel form must come out as one line; if its second word were decoded
        // separately there would be two. The assertion also protects lines[0].
        ASSERT_EQ(lines.size(), 1u) << c.line;
        EXPECT_EQ(lines[0], c.line);
        EXPECT_EQ(fixture.state.GetDisassembledLength(), length);
    }
    // The exact text of the longest documented line, blanks included.
    DisasmFixture fixture(EDisasmVariant::Dsp, 0x1000, {0xFA5A, 0x7123});
    // A full literal keeps this check independent of DspLine, whose padding would otherwise shape
    // the expectation of every DSP line compared here.
    EXPECT_EQ(fixture.Lines(0x1000, 4)[0],
              "00001000 FA5A7123      PADD  X0,M0,A1  PMULS X0,Y1,M0  MOVX.W @R5+,X0    MOVY.W A1,@R6+");
}

// The block holds both words but the range covers two bytes. The range decides: 0xF800 must not be
// joined with a word that the caller did not ask for, even though that word could be read.
TEST(DisasmExampleLines, DspParallelFormCutByTheRangeEndIsADataWord)
{
    DisasmFixture fixture(EDisasmVariant::Dsp, 0x1000, {0xF800, 0xB105});
    const std::vector<std::string> lines = fixture.Lines(0x1000, 2);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "00001000 F800          .DATA.W   H'F800");
    EXPECT_EQ(fixture.state.GetDisassembledLength(), 2u);
}

// Uses literals instead of Line and DataWord, so a mistake in those helpers cannot hide a shifted
// column. The second line also shows the address advancing by two for a word printed as data.
TEST(DisasmFrontEnd, LineColumnsAreExact)
{
    DisasmFixture fixture(EDisasmVariant::Base, 0x1000, {0x6103, 0xF00C});
    const std::vector<std::string> lines = fixture.Lines(0x1000, 4);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "00001000 6103          MOV       R0,R1");
    EXPECT_EQ(lines[1], "00001002 F00C          .DATA.W   H'F00C");
}

// Lines are packed one after another in a caller's buffer, separated by their terminating NUL and
// without a newline. The returned pointer is where the next call writes.
TEST(DisasmFrontEnd, DisassembleLineReturnsThePlaceForTheNextLine)
{
    DisasmFixture fixture(EDisasmVariant::Base, 0x1000, {0x0009, 0x000B});
    // Reserves a full DISASM_LINE_SIZE for each of the two calls. Packed lines are shorter than
    // that, so the second one still has a whole line's room after the first.
    char buffer[2 * DISASM_LINE_SIZE];
    fixture.state.SetDisasmRange(0x1000, 4);
    // The fetch has to succeed before DisassembleLine is called, since it supplies the word to
    // print. It is repeated for each line, and the address in the second line shows that the
    // position has moved on.
    ASSERT_TRUE(fixture.state.FetchNextOpcode());
    char* next = fixture.state.DisassembleLine(buffer);
    EXPECT_STREQ(buffer, "00001000 0009          NOP");
    EXPECT_EQ(next, buffer + std::strlen(buffer) + 1);
    ASSERT_TRUE(fixture.state.FetchNextOpcode());
    fixture.state.DisassembleLine(next);
    EXPECT_STREQ(next, "00001002 000B          RTS");
}

TEST(DisasmFrontEnd, LittleEndianTargetReadsEachWordAtOffsetXor2)
{
    // The probe delivers a little-endian target's long words most significant
    // byte first: the instruction at offset 0 sits in block bytes 2 and 3.
    CMemoryChunk image;
    // Offset 0 xor 2 selects bytes 2 and 3, giving 0x6103, and offset 2 xor 2 selects bytes 0 and
    // 1, giving 0x0009. The printed addresses still rise from 00001000 to 00001002; just the place
    // the bytes are read from is swapped.
    const uint8_t bytes[4] = {0x00, 0x09, 0x61, 0x03};
    // InsertRange returns the storage of the new block, so the bytes are written in place and must
    // not exceed the length that was requested.
    std::memcpy(image.InsertRange(0x1000, 4), bytes, 4);
    DisasmState state;
    // The false argument selects the little-endian target. The setting has to be in place before
    // the build and the first fetch, or the two words would come out in the opposite order.
    state.SetDisasmCpu(CpuFor(EDisasmVariant::Base, false));
    state.SetCoreCodeImage(0, &image);
    state.SelectDisasmCore(0);
    state.BuildDecodeTable();
    state.SetDisasmRange(0x1000, 4);
    char buffer[DISASM_LINE_SIZE];
    ASSERT_TRUE(state.FetchNextOpcode());
    state.DisassembleLine(buffer);
    EXPECT_STREQ(buffer, "00001000 6103          MOV       R0,R1");
    ASSERT_TRUE(state.FetchNextOpcode());
    state.DisassembleLine(buffer);
    EXPECT_STREQ(buffer, "00001002 0009          NOP");
}

TEST(DisasmFrontEnd, BigAndLittleEndianImagesGiveTheSameLines)
{
    std::vector<uint16_t> words;
    // The counter is 32 bits wide because a 16-bit one would wrap before reaching 0x10000 and
    // never end the loop. The step is odd, so the low byte takes all 256 values over the run while
    // the list stays at 9363 words.
    for (uint32_t word = 0; word < 0x10000; word += 7)
        words.push_back(static_cast<uint16_t>(word));
    // The loop yields an odd number of words. One more makes 9364, so the image consists of whole
    // 4-byte units; with a half unit at the end, the little-endian side would be unable to read
    // its last word and the lists would differ.
    words.push_back(0x0009);
    for (EDisasmVariant variant : kVariants) {
        DisasmFixture big(variant, 0x10000, words, true);
        DisasmFixture little(variant, 0x10000, words, false);
        const uint32_t length = static_cast<uint32_t>(words.size() * 2);
        // Compares the complete lists, so a difference in line count, address or text fails.
        // Variants matter here because they differ in which words start a 32-bit form.
        EXPECT_EQ(big.Lines(0x10000, length), little.Lines(0x10000, length)) << VariantName(variant);
    }
}

TEST(DisasmFrontEnd, RangesCountWholeWords)
{
    DisasmFixture fixture(EDisasmVariant::Base, 0x1000, {0x6103, 0x0009});
    EXPECT_EQ(fixture.Lines(0x1000, 4).size(), 2u);
    EXPECT_EQ(fixture.state.GetDisassembledLength(), 4u);
    // One byte holds no complete word, so there is no line and the count is 0. That count also
    // shows that setting a new range clears the 4 left by the previous one.
    EXPECT_TRUE(fixture.Lines(0x1000, 1).empty());
    EXPECT_EQ(fixture.state.GetDisassembledLength(), 0u);
    // An odd length never reads the byte after the last whole word.
    EXPECT_EQ(fixture.Lines(0x1000, 3).size(), 1u);
    EXPECT_EQ(fixture.state.GetDisassembledLength(), 2u);
    // Longer than the block: the range ends at the block end.
    EXPECT_EQ(fixture.state.SetDisasmRange(0x1002, 100), 2u);
    EXPECT_EQ(fixture.Lines(0x1002, 100).size(), 1u);
}

// The block has five bytes, leaving one at 0x1004. The range reports that byte, yet no word fits,
// so a nonzero result from SetDisasmRange does not promise that the first fetch succeeds.
TEST(DisasmFrontEnd, RangeOneByteBeforeTheBlockEndIsEmpty)
{
    CMemoryChunk image;
    std::memset(image.InsertRange(0x1000, 5), 0, 5);
    DisasmState state;
    state.SetCoreCodeImage(0, &image);
    state.SelectDisasmCore(0);
    state.BuildDecodeTable();
    EXPECT_EQ(state.SetDisasmRange(0x1004, 2), 1u);
    EXPECT_FALSE(state.FetchNextOpcode());
    EXPECT_EQ(state.GetDisassembledLength(), 0u);
}

TEST(DisasmFrontEnd, AddressOutsideEveryBlockGivesNoCodeLines)
{
    DisasmFixture fixture(EDisasmVariant::Base, 0x1000, {0x0009, 0x0009});
    // Zero tells the caller that no block holds the address. The address is remembered all the
    // same, because WriteNoCodeLine prints it without being given one.
    EXPECT_EQ(fixture.state.SetDisasmRange(0x8000, 4), 0u);
    EXPECT_FALSE(fixture.state.FetchNextOpcode());
    char buffer[DISASM_LINE_SIZE];
    // Returns the place after the NUL just as DisassembleLine does, so both kinds of line can be
    // packed into one buffer.
    char* next = fixture.state.WriteNoCodeLine(buffer);
    EXPECT_STREQ(buffer, "00008000 No Code Binary");
    EXPECT_EQ(next, buffer + std::strlen(buffer) + 1);
    // Neither the address nor the bytes used move.
    fixture.state.WriteNoCodeLine(buffer);
    EXPECT_STREQ(buffer, "00008000 No Code Binary");
    EXPECT_EQ(fixture.state.GetDisassembledLength(), 0u);
    // One past the last byte of the block is outside it.
    EXPECT_EQ(fixture.state.SetDisasmRange(0x1004, 2), 0u);
}

// The result is the number of bytes from the address to the end of its block, with 0 meaning
// outside. For 0x2002 in the eight bytes at 0x2000 that is 8 - 2 = 6.
TEST(DisasmFrontEnd, LocateCodeAddressFindsTheBlockHoldingTheAddress)
{
    CMemoryChunk image;
    std::memset(image.InsertRange(0x1000, 4), 0x11, 4);
    std::memset(image.InsertRange(0x2000, 8), 0x22, 8);
    DisasmState state;
    state.SetDisasmImage(&image);
    EXPECT_EQ(state.LocateCodeAddress(0x0FFF), 0u);
    // 0x1004 is one past the first block and 0x0FFF one before it; the gap up to 0x2000 must not
    // be credited to either neighbour.
    EXPECT_EQ(state.LocateCodeAddress(0x1004), 0u);
    EXPECT_EQ(state.LocateCodeAddress(0x2002), 6u);
    // A successful lookup also leaves the position relative to the block start, here 0x2002 -
    // 0x2000, and points blockData at the first byte of the block, not at the address itself.
    EXPECT_EQ(state.readPosition, 2u);
    EXPECT_EQ(state.blockData[0], 0x22);
    // Going back to the lower block after a hit in the higher one shows that the search does not
    // depend on where the last lookup ended.
    EXPECT_EQ(state.LocateCodeAddress(0x1003), 1u);
    EXPECT_EQ(state.blockData[0], 0x11);
}

// In 0x0120 0x1234 the upper digit of the 20-bit value sits in bits 7 to 4 of the first word, so 2
// and 1234 join to 21234. The form takes four bytes, which puts the next line at 00001004 and the
// total at 6.
TEST(DisasmFrontEnd, ThirtyTwoBitFormsCountBothWords)
{
    DisasmFixture fixture(EDisasmVariant::Sh2a, 0x1000, {0x0120, 0x1234, 0x0009});
    const std::vector<std::string> lines = fixture.Lines(0x1000, 6);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "00001000 01201234      MOVI20    #H'21234,R1");
    EXPECT_EQ(lines[1], "00001004 0009          NOP");
    EXPECT_EQ(fixture.state.GetDisassembledLength(), 6u);
}

TEST(DisasmFrontEnd, ThirtyTwoBitFormCutByTheRangeEndIsADataWord)
{
    DisasmFixture fixture(EDisasmVariant::Sh2a, 0x1000, {0x0000, 0x0001});
    // 0x0000 0x0001 is a valid MOVI20 when both words are in range. Cut to two bytes, the first
    // word falls back to .DATA.W and counts as 2, so a caller that continues from that count
    // resumes at the second word.
    std::vector<std::string> lines = fixture.Lines(0x1000, 2);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "00001000 0000          .DATA.W   H'0000");
    EXPECT_EQ(fixture.state.GetDisassembledLength(), 2u);

    // Here the block itself ends after the first half of the form, and a complete instruction
    // comes before it. The cut must affect just the last line and leave the NOP alone.
    DisasmFixture rows(EDisasmVariant::Sh2a, 0x1000, {0x0009, 0x3001});
    lines = rows.Lines(0x1000, 4);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "00001002 3001          .DATA.W   H'3001");
    EXPECT_EQ(rows.state.GetDisassembledLength(), 4u);
}

TEST(DisasmFrontEnd, LittleEndianBlockWithAnIncompleteLastWordNeverReadsPastIt)
{
    // Six bytes: the word at offset 4 would be read from offsets 6 and 7.
    CMemoryChunk image;
    // Offset 4 xor 2 points at byte 6, past the six-byte block. The bytes 0x00 0x0B are present
    // but cannot be used as the word at offset 4, so the fetch stops after two lines and four
    // bytes.
    const uint8_t bytes[6] = {0x00, 0x09, 0x61, 0x03, 0x00, 0x0B};
    std::memcpy(image.InsertRange(0x1000, 6), bytes, 6);
    DisasmState state;
    state.SetDisasmCpu(CpuFor(EDisasmVariant::Base, false));
    state.SetCoreCodeImage(0, &image);
    state.SelectDisasmCore(0);
    state.BuildDecodeTable();
    state.SetDisasmRange(0x1000, 6);
    char buffer[DISASM_LINE_SIZE];
    int lines = 0;
    // The failed fetch is what ends the loop; the range still has two bytes that were not used, so
    // comparing the count with the requested length would not end it.
    while (state.FetchNextOpcode()) {
        state.DisassembleLine(buffer);
        ++lines;
    }
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(state.GetDisassembledLength(), 4u);
}

// Without BuildDecodeTable even a word valid in every variant, 0x6103, is shown as data.
// Forgetting the build therefore gives plausible-looking output instead of an error.
TEST(DisasmCores, UnbuiltTableShowsDataLines)
{
    auto image = MakeImage(0x1000, {0x6103});
    DisasmState state;
    state.SetCoreCodeImage(0, image.get());
    state.SelectDisasmCore(0);
    state.SetDisasmRange(0x1000, 2);
    ASSERT_TRUE(state.FetchNextOpcode());
    char buffer[DISASM_LINE_SIZE];
    state.DisassembleLine(buffer);
    EXPECT_STREQ(buffer, "00001000 6103          .DATA.W   H'6103");
}

TEST(DisasmCores, OneRegistrationServesBothCores)
{
    // The state receives raw pointers from these owners and keeps them in coreImage. The owners
    // are declared before the state and so are destroyed after it.
    auto first = MakeImage(0x1000, {0x6103});
    auto second = MakeImage(0x1000, {0x0009});
    DisasmState state;
    // Registering core 1 while core 0 has no image fills both slots, so a single registration is
    // enough for a caller that later selects the other core.
    EXPECT_EQ(state.SetCoreCodeImage(1, first.get()), first.get());
    EXPECT_EQ(state.coreImage[0], first.get());
    // A later registration replaces only its own core.
    EXPECT_EQ(state.SetCoreCodeImage(1, second.get()), second.get());
    EXPECT_EQ(state.coreImage[0], first.get());
}

// Uses one word from each of two instruction sets that reject each other's: 0x83FF is JSR/N on
// SH-2A and 0x8C7F is LDRS on the DSP. A table or image shared between the cores would turn one of
// the lines into data.
TEST(DisasmCores, EachCoreKeepsItsOwnTableAndImage)
{
    auto code0 = MakeImage(0x1000, {0x83FF});
    auto code1 = MakeImage(0x1000, {0x8C7F});
    DisasmState state;
    state.SetCoreCodeImage(0, code0.get());
    state.SetCoreCodeImage(1, code1.get());
    state.SelectDisasmCore(0);
    state.SetDisasmCpu(CpuFor(EDisasmVariant::Sh2a));
    state.BuildDecodeTable();
    // BuildDecodeTable fills the table of the selected core, so the selection has to change before
    // the second CPU is set and built. Otherwise the DSP table would replace the one just made for
    // core 0.
    state.SelectDisasmCore(1);
    state.SetDisasmCpu(CpuFor(EDisasmVariant::Dsp));
    state.BuildDecodeTable();

    char buffer[DISASM_LINE_SIZE];
    // Selecting a core brings back its table and image without a rebuild, but the range has to be
    // set again for the new image. EXPECT is used because a fatal ASSERT cannot return from a
    // lambda that yields a string.
    auto lineAt = [&](int core) {
        state.SelectDisasmCore(core);
        state.SetDisasmRange(0x1000, 2);
        EXPECT_TRUE(state.FetchNextOpcode());
        state.DisassembleLine(buffer);
        return std::string(buffer);
    };
    EXPECT_EQ(lineAt(0), "00001000 83FF          JSR/N     @@(H'03FC:8,TBR)");
    EXPECT_EQ(lineAt(1), "00001000 8C7F          LDRS      @H'00001102");
    // A core's table in the other core's image.
    state.SetDisasmImage(code0.get());
    state.SetDisasmRange(0x1000, 2);
    ASSERT_TRUE(state.FetchNextOpcode());
    state.DisassembleLine(buffer);
    EXPECT_STREQ(buffer, "00001000 83FF          .DATA.W   H'83FF");
}

TEST(DisasmCores, CpuSettingsAreReadAtBuildTime)
{
    // Static storage lets the source lambda below read the variable without a capture, so the test
    // can change the settings after the source has been installed.
    static SDisasmCpu current;
    current = CpuFor(EDisasmVariant::Sh4a);
    auto image = MakeImage(0x1000, {0x0163});
    DisasmState state;
    state.SetDisasmCpuSource([] { return current; });
    state.SetCoreCodeImage(0, image.get());
    state.SelectDisasmCore(0);
    state.BuildDecodeTable();
    EXPECT_EQ(state.GetCurrentVariant(), EDisasmVariant::Sh4a);
    current = CpuFor(EDisasmVariant::Base);
    // The source is asked again on this build, which is how the assignment above takes effect; no
    // further setter call is needed.
    state.BuildDecodeTable();
    EXPECT_EQ(state.GetCurrentVariant(), EDisasmVariant::Base);
}

TEST(DisasmVariants, CpuDefinitionSelectsTheInstructionSet)
{
    struct SCase {
        unsigned core, coreEx;
        bool fpu, dsp;
        EDisasmVariant variant;
    };
    // Core 0 goes by coreEx and ignores the DSP flag; an FPU flag with coreEx 0 still gives Base.
    // Core 1 needs the DSP flag and ignores coreEx and the FPU. Core 2 needs the FPU, after which
    // coreEx 0 gives Sh4 and 3 gives Sh4a. Core 3 falls back to Base even with both flags set.
    const SCase cases[] = {
        {0, 0, false, false, EDisasmVariant::Base}, {0, 0, true, false, EDisasmVariant::Base},
        {0, 1, false, false, EDisasmVariant::Sh2a}, {0, 2, true, false, EDisasmVariant::Sh2aFpu},
        {0, 1, false, true, EDisasmVariant::Sh2a},  {1, 0, false, false, EDisasmVariant::Base},
        {1, 0, false, true, EDisasmVariant::Dsp},   {1, 1, true, true, EDisasmVariant::Dsp},
        {2, 0, false, false, EDisasmVariant::Base}, {2, 1, false, false, EDisasmVariant::Base},
        {2, 0, true, false, EDisasmVariant::Sh4},   {2, 3, true, false, EDisasmVariant::Sh4a},
        {2, 0, true, true, EDisasmVariant::Sh4},    {3, 1, true, true, EDisasmVariant::Base},
    };
    for (const SCase& c : cases) {
        SDisasmCpu cpu;
        cpu.core = c.core;
        cpu.coreEx = c.coreEx;
        cpu.fpu = c.fpu;
        cpu.dsp = c.dsp;
        EXPECT_EQ(GetDisasmVariant(cpu), c.variant)
            << c.core << " " << c.coreEx << " " << c.fpu << " " << c.dsp;
    }
}

// Follows the same choice through to printed text. 0x0063 is MOVLI.L on Sh4a, so a data line
// proves that coreEx alone did not bring in the Sh4a instructions.
TEST(DisasmVariants, CoreTwoWithCoreExButWithoutFpuIsTheBaseSet)
{
    SDisasmCpu cpu;
    cpu.core = 2;
    cpu.coreEx = 1;
    auto image = MakeImage(0x1000, {0x0063});
    DisasmState state;
    state.SetDisasmCpu(cpu);
    state.SetCoreCodeImage(0, image.get());
    state.SelectDisasmCore(0);
    state.BuildDecodeTable();
    state.SetDisasmRange(0x1000, 2);
    ASSERT_TRUE(state.FetchNextOpcode());
    char buffer[DISASM_LINE_SIZE];
    state.DisassembleLine(buffer);
    EXPECT_STREQ(buffer, "00001000 0063          .DATA.W   H'0063");
}

// The return value tells a caller whether the displayed code may look different. It works the same
// for Dsp and Base, where the mode word is kept although no floating-point instruction is decoded.
TEST(DisasmFpuMode, ReportsWhetherPrOrSzChanged)
{
    for (EDisasmVariant variant :
         {EDisasmVariant::Sh4, EDisasmVariant::Sh2aFpu, EDisasmVariant::Dsp, EDisasmVariant::Base}) {
        DisasmFixture fixture(variant, 0x1000, {0x0009});
        DisasmState& state = fixture.state;
        // Later steps are relative to this value because the starting mode is not assumed. From 0,
        // toggling PR reports a change, repeating it does not, and PR | SZ then reports one
        // because SZ is new.
        const uint32_t initial = state.GetCurrentFpuMode();
        EXPECT_FALSE(state.SetFpuMode(initial | 0x3)) << VariantName(variant);  // other bits do not count
        EXPECT_TRUE(state.SetFpuMode(initial ^ FPSCR_PR)) << VariantName(variant);
        EXPECT_FALSE(state.SetFpuMode(initial ^ FPSCR_PR)) << VariantName(variant);
        EXPECT_TRUE(state.SetFpuMode(FPSCR_PR | FPSCR_SZ)) << VariantName(variant);
        EXPECT_EQ(state.GetCurrentFpuMode(), FPSCR_PR | FPSCR_SZ);
    }
}

TEST(DisasmFpuMode, BuildOfAnFpuVariantStartsInSingleAnd32BitMode)
{
    DisasmFixture fixture(EDisasmVariant::Sh4, 0x1000, {0x0009});
    EXPECT_EQ(fixture.state.GetCurrentFpuMode(), 0u);
    fixture.state.SetFpuMode(FPSCR_SZ);
    fixture.state.BuildDecodeTable();
    // The rebuild has discarded the SZ set just before, so a caller that rebuilds for an FPU
    // variant must apply its FPSCR value again afterwards.
    EXPECT_EQ(fixture.state.GetCurrentFpuMode(), 0u);
    // A build without FPU leaves the mode word as it was.
    fixture.state.SetFpuMode(FPSCR_PR);
    fixture.state.SetDisasmCpu(CpuFor(EDisasmVariant::Dsp));
    fixture.state.BuildDecodeTable();
    EXPECT_EQ(fixture.state.GetCurrentFpuMode(), FPSCR_PR);
}

TEST(DisasmFpuMode, SzSelectsTheSh2aTwelveBitFmovForm)
{
    DisasmFixture fixture(EDisasmVariant::Sh2aFpu, 0x1000, {0x3121, 0x3001, 0x3131, 0x3001});
    // The displacement field is 1 and is scaled by the operand size: 1 * 4 prints H'0004 for the
    // single form, and the same words with SZ set print 1 * 8 as H'0008.
    EXPECT_EQ(fixture.Lines(0x1000, 8)[0], "00001000 31213001      FMOV.S    FR2,@(H'0004:12,R1)");
    ASSERT_TRUE(fixture.state.SetFpuMode(FPSCR_SZ));
    const std::vector<std::string> lines = fixture.Lines(0x1000, 8);
    // The rejected second form still uses up both of its words and prints as .DATA.L, so eight
    // bytes make two lines, not three.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "00001000 31213001      FMOV.D    DR2,@(H'0008:12,R1)");
    // An odd register names no register pair.
    EXPECT_EQ(lines[1], "00001004 31313001      .DATA.L   H'31313001");
}

TEST(DisasmFpuMode, BaseTableIgnoresTheFpuModeOfAnFpscr)
{
    // A CPU without an FPU variant may still list FPSCR; its table keeps
    // showing floating-point words and the 12-bit FMOV as data.
    SDisasmCpu cpu;
    cpu.fpu = true;  // CORE 0 without CORE_EX
    auto image = MakeImage(0x1000, {0x3121, 0x3001});
    DisasmState state;
    state.SetDisasmCpu(cpu);
    state.SetCoreCodeImage(0, image.get());
    state.SelectDisasmCore(0);
    state.BuildDecodeTable();
    // The mode is accepted and reported as changed even though the Base table has no use for it.
    // It is set after the build and before the fetch, when it would affect the line if the table
    // consulted it.
    EXPECT_TRUE(state.SetFpuMode(FPSCR_SZ | FPSCR_PR));
    state.SetDisasmRange(0x1000, 4);
    char buffer[DISASM_LINE_SIZE];
    ASSERT_TRUE(state.FetchNextOpcode());
    state.DisassembleLine(buffer);
    // Base prints .DATA.W for the first word alone, whereas the table rows expect Sh2a to print
    // .DATA.L for the same pair. The 32-bit grouping belongs to the SH-2A sets, not to the word
    // values.
    EXPECT_STREQ(buffer, "00001000 3121          .DATA.W   H'3121");
}

TEST(DisasmWriters, NumbersAndPadding)
{
    DisasmState state;
    char buffer[DISASM_LINE_SIZE] = {};
    // Sets by hand the line pointers that the writers work on, since no DisassembleLine call does
    // it here. lineLimit lies one byte before lineEnd to leave room for the terminator, and the
    // zeros after the text end the string for EXPECT_STREQ whatever the last case left behind.
    auto start = [&] {
        std::memset(buffer, 0, sizeof buffer);
        state.lineStart = state.cursor = buffer;
        state.lineEnd = buffer + DISASM_LINE_SIZE;
        state.lineLimit = state.lineEnd - 1;
    };
    struct SCase {
        void (*write)(DisasmState&);
        const char* text;
    };
    // Values wider than the field lose their upper digits: 0x12345 prints as 2345 and 0x1FF as
    // H'FF. Smaller ones are filled with zeros to the full width. Signed decimals carry a plus
    // sign unless they are 0.
    const SCase cases[] = {
        {[](DisasmState& s) { s.WriteSignedDecimal(0); }, "0"},
        {[](DisasmState& s) { s.WriteSignedDecimal(4); }, "+4"},
        {[](DisasmState& s) { s.WriteSignedDecimal(-64); }, "-64"},
        {[](DisasmState& s) { s.WriteHexWord(0xABCD); }, "ABCD"},
        {[](DisasmState& s) { s.WriteHexWord(0x12345); }, "2345"},
        {[](DisasmState& s) { s.WriteImmediateByte(0x1FF); }, "H'FF"},
        {[](DisasmState& s) { s.WriteHex20(0xA0000); }, "A0000"},
        {[](DisasmState& s) { s.WriteHex20(0); }, "00000"},
        {[](DisasmState& s) { s.WriteHexAddress(0x0000124A); }, "0000124A"},
    };
    for (const SCase& c : cases) {
        start();
        c.write(state);
        EXPECT_STREQ(buffer, c.text);
    }

    start();
    state.PadToColumn(23);
    state.WriteMnemonic("MOVCA.L");
    // The mnemonic field is ten columns wide, so seven letters from column 23 are followed by
    // three blanks and end at 33. The 12-letter name below overruns the field and gets no blank,
    // ending at 23 + 12 = 35.
    EXPECT_EQ(state.GetColumn(), 33);
    state.PadToColumn(20);  // never moves back
    EXPECT_EQ(state.GetColumn(), 33);
    start();
    state.PadToColumn(23);
    state.WriteMnemonic("LONGMNEMONIC");
    EXPECT_EQ(state.GetColumn(), 35);
}

TEST(DisasmWriters, LineNeverRunsPastItsEnd)
{
    DisasmState state;
    // The extra byte lies just outside the line and holds a marker, so a write one past the end
    // shows up as a changed 'X'.
    char buffer[DISASM_LINE_SIZE + 1];
    buffer[DISASM_LINE_SIZE] = 'X';
    state.lineStart = state.cursor = buffer;
    state.lineEnd = buffer + DISASM_LINE_SIZE;
    state.lineLimit = state.lineEnd - 1;
    for (int i = 0; i < 100; ++i)
        state.AppendText("MOVX.W");
    state.PadToColumn(400);
    // Text and padding both stop at lineLimit, leaving the last byte of the line for the NUL. What
    // does not fit is dropped without an error.
    EXPECT_EQ(state.GetColumn(), DISASM_LINE_SIZE - 1);
    EXPECT_EQ(buffer[DISASM_LINE_SIZE], 'X');
}

TEST(DisasmProcessWide, FreeFunctionsDriveTheOneState)
{
    // The order in which the code views call the disassembler.
    auto image = MakeImage(0x2000, {0x0120, 0x1234, 0x000B});
    SetCoreCodeImage(0, image.get());
    SelectDisasmCore(0);
    SetDisasmCpu(CpuFor(EDisasmVariant::Sh2a));
    BuildDecodeTable();
    SelectFetchByteOrder();
    // An Sh2a build leaves the mode word alone, so this result rests on PR and SZ already being
    // clear in the process-wide state. A test that sets a mode through the free functions would
    // have to restore it.
    EXPECT_FALSE(SetFpuMode(0));
    EXPECT_EQ(SetDisasmRange(0x2000, 6), 6u);
    // Room for the two code lines and the "No Code" line that is appended after them at the same
    // running pointer.
    std::vector<char> text(3 * DISASM_LINE_SIZE);
    char* next = text.data();
    while (FetchNextOpcode())
        next = DisassembleLine(next);
    EXPECT_EQ(GetDisassembledLength(), 6u);
    EXPECT_STREQ(text.data(), "00002000 01201234      MOVI20    #H'21234,R1");
    EXPECT_STREQ(text.data() + std::strlen(text.data()) + 1, "00002004 000B          RTS");
    next = WriteNoCodeLine(next);
    // With no image there is no block to find, so the range comes back as 0 instead of using the
    // image that core 0 still has registered.
    SetDisasmImage(nullptr);
    EXPECT_EQ(SetDisasmRange(0x2000, 6), 0u);
    // Leave no pointer to the freed image behind.
    SetCoreCodeImage(1, nullptr);
    SetCoreCodeImage(0, nullptr);
    // Selecting the core again after both slots are cleared makes the state pick up the empty
    // slot, which matters because this state outlives the local image.
    SelectDisasmCore(0);
}

}  // namespace
