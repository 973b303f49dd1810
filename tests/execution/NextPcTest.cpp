// Next-PC decoding checked against the GNU assembler: every branch form is assembled for each core
// variant with its target label, and the decoder must land on the label's address (taken), after
// the instruction or its delay slot (not taken, calls), or on the register or stack value the
// instruction reads.

#include "execution/NextPc.h"
#include "support/RequiredTool.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// --- The assembler oracle ------------------------------------------------------------------------

struct SAssembled {
    std::vector<uint8_t> text;
    std::map<std::string, uint32_t> symbols;
    bool bigEndian = true;

    // The address indexes text directly. That holds because the object is never linked, so .text
    // and its labels both start at 0. The bytes AF FE read as 0xAFFE in a big-endian image and as
    // 0xFEAF in a little-endian one. An address past the end throws instead of reading stray
    // memory.
    uint16_t WordAt(uint32_t address) const
    {
        const uint8_t a = text.at(address), b = text.at(address + 1);
        return bigEndian ? uint16_t(a << 8 | b) : uint16_t(b << 8 | a);
    }
    // A missing label records a failure and yields 0, so the caller's loop goes on and the report
    // names the label.
    uint32_t Symbol(const std::string& name) const
    {
        auto it = symbols.find(name);
        if (it == symbols.end())
            ADD_FAILURE() << "no symbol " << name;
        return it == symbols.end() ? 0 : it->second;
    }
};

// True only if the shell reports exit status 0; a tool that is not installed gives a nonzero
// status and so reads as false. The output is dropped, which is why Assemble prints the source
// itself on failure.
bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

bool HaveAssembler() { return Run("sh-elf-as --version"); }

// Assembles in a new temporary folder, takes the raw .text bytes with objcopy and the labels with
// nm, and removes the folder whether the tools succeeded or not. On failure it records a test
// failure and returns an empty text, which the callers check before they read a word.
SAssembled Assemble(const std::string& source, const std::string& isa, bool bigEndian)
{
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char directory[] = "/tmp/nextpc-XXXXXX";
    SAssembled result;
    result.bigEndian = bigEndian;
    if (!mkdtemp(directory)) {
        ADD_FAILURE() << "no temporary folder";
        return result;
    }
    const std::string base = std::string(directory) + "/code";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the assembler opens it.
    std::ofstream(base + ".s") << source;
    const std::string endian = bigEndian ? "-big" : "-little";
    // nm goes to std::system directly because its output is wanted in a file. Run would append its
    // own redirection to /dev/null, and the .nm file would stay empty.
    if (!Run("sh-elf-as --isa=" + isa + " " + endian + " -o " + base + ".o " + base + ".s") ||
        !Run("sh-elf-objcopy -O binary -j .text " + base + ".o " + base + ".bin") ||
        std::system(("sh-elf-nm " + base + ".o > " + base + ".nm 2>/dev/null").c_str()) != 0) {
        ADD_FAILURE() << "assembling for " << isa << " failed:\n" << source;
    } else {
        std::ifstream binary(base + ".bin", std::ios::binary);
        result.text.assign(std::istreambuf_iterator<char>(binary), {});
        std::ifstream names(base + ".nm");
        std::string line;
        while (std::getline(names, line)) {
            std::istringstream fields(line);
            std::string value, kind, name;
            // A line without a value, as nm prints for an undefined symbol, has only two fields
            // and is skipped. Values are hexadecimal without a prefix.
            if (fields >> value >> kind >> name)
                result.symbols[name] = static_cast<uint32_t>(std::stoul(value, nullptr, 16));
        }
    }
    Run(std::string("rm -rf ") + directory);
    return result;
}

// --- The target the decoders read ----------------------------------------------------------------

uint32_t Registers[16];
// Set together with Registers before a decode; the fake target reads both at the moment the
// decoder asks.
bool TBit;
// These five values all differ, so a decoder that takes its next PC from the wrong place cannot
// match by chance.
constexpr uint32_t kPr = 0x0C001234;
constexpr uint32_t kSpc = 0x0C005678;
constexpr uint32_t kStack = 0x0C00FF00;
constexpr uint32_t kStackedPc = 0x0C00ABCC;
constexpr uint32_t kJumpTarget = 0x0C0F0F00;

class CFakeTarget : public INextPcTarget {
public:
    uint32_t ReadGeneralRegister(uint32_t n) override { return Registers[n & 15]; }
    bool ReadTBit() override { return TBit; }
    uint32_t ReadPr() override { return kPr; }
    uint32_t ReadSpc() override { return kSpc; }
    uint32_t ReadMemoryLong(uint32_t address) override
    {
        // Only the long exactly at R15 holds the return address. An rte that reads any other stack
        // slot gets 0xDEADBEEF and fails the comparison.
        return address == kStack ? kStackedPc : 0xDEADBEEFu;
    }
};

void InstallFakeTarget()
{
    // Static because SetNextPcTarget is given a pointer, which is used long after this function
    // has returned.
    static CFakeTarget target;
    SetNextPcTarget(&target);
}

// --- Cases ---------------------------------------------------------------------------------------

enum class EExpect {
    Target,          // the label t<i>
    After,           // the next instruction: pc + the instruction's own size
    AfterSlot,       // pc + 4: after the delay slot (calls, not-taken BT/S and BF/S)
    AfterSlotCore0,  // not-taken BT/S and BF/S: pc + 4, with CORE 0 pc + 2
    Pr,
    ExceptionReturn,  // SPC, with CORE 0 the long at R15
    JumpRegister,     // R3
    RelativeTarget,   // the label, reached through R3 = t - (pc + 4)
};

// The position in the table names the labels: entry i gets b<i> at the branch and t<i> at the
// target, and the tests find both by that number.
struct SBranchCase {
    const char* instruction;  // "%t" stands for the target label
    bool tBit;
    EExpect expect;
    // Must be even and within the reach of the branch. The backward bf with 250 sits at the limit:
    // its target nop and the gap put the branch 252 bytes after the label, which is a displacement
    // of -256 from pc + 4.
    int gap = 16;  // bytes between the branch (with its slot) and the target
    bool backward = false;
    bool slot = true;      // a delay slot follows
    bool returns = false;  // the return flag must be set
};

// Conditional branches appear with T set and clear, and bra with both values to show that it
// ignores T. Calls are stepped over: a bsr at 0x40 must give 0x44 and not its label.
const SBranchCase kCommonCases[] = {
    {"bt %t", true, EExpect::Target, 100, false, false},
    {"bt %t", false, EExpect::After, 100, false, false},
    {"bt %t", true, EExpect::Target, 200, true, false},
    {"bf %t", false, EExpect::Target, 30, false, false},
    {"bf %t", true, EExpect::After, 30, false, false},
    {"bf %t", false, EExpect::Target, 250, true, false},
    {"bt/s %t", true, EExpect::Target, 60},
    {"bt/s %t", false, EExpect::AfterSlotCore0, 60},
    {"bt/s %t", true, EExpect::Target, 40, true},
    {"bf/s %t", false, EExpect::Target, 60},
    {"bf/s %t", true, EExpect::AfterSlotCore0, 60},
    {"bf/s %t", false, EExpect::Target, 40, true},
    {"bra %t", false, EExpect::Target, 4000},
    {"bra %t", true, EExpect::Target, 4000, true},
    {"bra %t", false, EExpect::Target, 0},  // displacement 0: the slot's successor
    {"bra %b+2", false, EExpect::After},    // displacement 0xFFF: its own slot
    {"bsr %t", false, EExpect::AfterSlot, 2000},
    {"bsr %t", true, EExpect::AfterSlot, 100, true},
    {"jsr @r3", false, EExpect::AfterSlot},
    {"jsr @r12", false, EExpect::AfterSlot},
    {"jmp @r3", false, EExpect::JumpRegister},
    {"braf r3", false, EExpect::RelativeTarget, 300},
    {"braf r3", false, EExpect::RelativeTarget, 300, true},
    {"bsrf r3", false, EExpect::AfterSlot},
    {"rts", false, EExpect::Pr, 16, false, true, true},
    {"rte", false, EExpect::ExceptionReturn, 16, false, true, true},
    {"add #1,r0", false, EExpect::After, 16, false, false},
    {"mov.l @r1,r2", false, EExpect::After, 16, false, false},
    {"cmp/eq r1,r2", true, EExpect::After, 16, false, false},
    {"trapa #34", false, EExpect::After, 16, false, false},
};

// isa must accept every common case, since one rejected instruction fails the source of the whole
// variant. The last four members go unchanged to BuildNextPcTableFor.
struct SVariant {
    const char* name;
    const char* isa;
    bool bigEndian;
    uint32_t core;
    uint32_t extendedCore;
    bool fpu;
    bool dsp;
};

// The rows with core 0 reach the other arm of the expectations for not-taken bt/s and bf/s and for
// rte.
const SVariant kVariants[] = {
    {"SH-4", "sh4", true, 2, 0, true, false},
    {"SH-4A little", "sh4a", false, 2, 1, true, false},
    {"SH-3", "sh3", true, 1, 0, false, false},
    {"SH-DSP", "sh-dsp", true, 1, 0, false, true},
    {"SH-2", "sh2", true, 0, 0, false, false},
    {"SH-2A", "sh2a", true, 0, 1, true, false},
    {"SH-2A little", "sh2a-nofpu", false, 0, 1, false, false},
};

// Replaces the first occurrence of each mark. For case 3, "bra %b+2" becomes "bra b3+2", and a
// text without marks, such as "rts", passes unchanged.
std::string Expand(const char* text, const std::string& branch, const std::string& target)
{
    std::string s = text;
    for (const auto& [mark, label] : {std::pair{"%t", target}, std::pair{"%b", branch}}) {
        const size_t at = s.find(mark);
        if (at != std::string::npos)
            s.replace(at, 2, label);
    }
    return s;
}

// Puts all cases into one section, one after another. A forward case is the branch, its slot if it
// has one, the gap and then the label: a bt with gap 100 and no slot has its target at b + 102. A
// backward case puts the label and the gap before the branch.
std::string BuildSource(const SBranchCase* cases, size_t count)
{
    std::ostringstream source;
    source << "  .text\n";
    for (size_t i = 0; i < count; ++i) {
        const SBranchCase& c = cases[i];
        const std::string b = "b" + std::to_string(i), t = "t" + std::to_string(i);
        if (c.backward)
            source << t << ": nop\n  .space " << c.gap << "\n";
        source << b << ": " << Expand(c.instruction, b, t) << "\n";
        if (c.slot)
            source << "  nop\n";
        if (!c.backward)
            source << "  .space " << c.gap << "\n" << t << ": nop\n";
        // The padding comes after the whole case, so it does not change the distance between
        // branch and target.
        source << "  .align 2\n";
    }
    return source.str();
}

// Derives the answer from the assembler's labels and the fixed register values, without the
// decoder. The switch covers each enumerator, so the 0 at the end is not reached by a table entry.
uint32_t Expected(const SBranchCase& c, const SVariant& v, const SAssembled& code, uint32_t pc, size_t i)
{
    switch (c.expect) {
    case EExpect::Target:
    case EExpect::RelativeTarget: return code.Symbol("t" + std::to_string(i));
    // The common cases are all 16-bit instructions, so their own size is 2. The 32-bit forms are
    // worked out in the tests that use them.
    case EExpect::After: return pc + 2;
    case EExpect::AfterSlot: return pc + 4;
    // For a branch at 0x40 that is not taken, CORE 0 expects 0x42, the slot itself, and the other
    // cores 0x44.
    case EExpect::AfterSlotCore0: return v.core == 0 ? pc + 2 : pc + 4;
    case EExpect::Pr: return kPr;
    case EExpect::ExceptionReturn: return v.core == 0 ? kStackedPc : kSpc;
    case EExpect::JumpRegister: return kJumpTarget;
    }
    return 0;
}

class NextPcOracle : public ::testing::TestWithParam<SVariant> {
protected:
    void SetUp() override
    {
        if (!HaveAssembler())
            TEVRIN_SKIP_WITHOUT("sh-elf-as is not installed");
        InstallFakeTarget();
    }
};

TEST_P(NextPcOracle, EveryBranchFormTakenAndNotTaken)
{
    const SVariant& v = GetParam();
    const size_t count = std::size(kCommonCases);
    const SAssembled code = Assemble(BuildSource(kCommonCases, count), v.isa, v.bigEndian);
    ASSERT_FALSE(code.text.empty());
    // The decode calls take no table argument, so they use the one built last. It has to be built
    // for this variant before the loop.
    BuildNextPcTableFor(v.core, v.extendedCore, v.fpu, v.dsp);
    for (size_t i = 0; i < count; ++i) {
        const SBranchCase& c = kCommonCases[i];
        const uint32_t pc = code.Symbol("b" + std::to_string(i));
        // A filler that no case expects: reading a register other than R3 or R15 shows up as a
        // wrong address.
        for (uint32_t& r : Registers)
            r = 0x55555555;
        // braf adds its register to pc + 4. With the branch at 0x40 and the label at 0x170, R3 is
        // 0x12C. For a label behind the branch the subtraction wraps: 0x10 - 0x142 gives
        // 0xFFFFFECE, and the addition wraps back to 0x10.
        Registers[3] = c.expect == EExpect::RelativeTarget ? code.Symbol("t" + std::to_string(i)) - (pc + 4)
                                                           : kJumpTarget;
        Registers[15] = kStack;
        TBit = c.tBit;
        const uint32_t next = DecodeNextPcAt(pc, code.WordAt(pc));
        EXPECT_EQ(next, Expected(c, v, code, pc, i))
            << v.name << ": " << c.instruction << " with T=" << c.tBit << " at 0x" << std::hex << pc;
        // Checked for non-returns too: the add that follows rte in the table shows that an
        // ordinary decode clears the flag a return has set.
        EXPECT_EQ(GetNextPcReturnFlag(), c.returns) << v.name << ": " << c.instruction;
        EXPECT_EQ(GetNextPcRecord().pc, pc);
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, NextPcOracle, ::testing::ValuesIn(kVariants), [](const auto& info) {
    std::string name = info.param.name;
    // Test names may hold only letters, digits and underscores, so "SH-4A little" becomes
    // "SH_4A_little". The variant names must stay distinct after this change.
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

// The SH-2A forms: calls and returns without a delay slot, and the 32-bit instructions, are known
// only to CORE 0 with CORE_EX; every other table steps over their first word alone.
TEST(NextPcSh2a, ExtendedFormsOnlyWithCoreExtension)
{
    if (!HaveAssembler())
        TEVRIN_SKIP_WITHOUT("sh-elf-as is not installed");
    InstallFakeTarget();
    struct SRow {
        const char* instruction;
        EExpect withExtension;  // After = pc + 2 here
        uint32_t size;          // bytes
    };
    // withExtension only separates the returns from the rest here: After and AfterSlot both expect
    // pc + size. jsr/n has no slot, so its successor is 2 bytes on.
    const SRow rows[] = {
        {"jsr/n @r3", EExpect::After, 2},
        {"jsr/n @@(8,tbr)", EExpect::After, 2},
        {"rts/n", EExpect::Pr, 2},
        {"rtv/n r2", EExpect::Pr, 2},
        {"movi20 #1,r1", EExpect::AfterSlot, 4},
        {"movi20s #256,r1", EExpect::AfterSlot, 4},
        {"mov.l @(1024,r1),r2", EExpect::AfterSlot, 4},
        {"bclr.b #1,@(4,r1)", EExpect::AfterSlot, 4},
        {"bset.b #7,@(12,r9)", EExpect::AfterSlot, 4},
        {"fmov.s @(1024,r1),fr2", EExpect::AfterSlot, 4},
    };
    std::ostringstream source;
    source << "  .text\n";
    for (size_t i = 0; i < std::size(rows); ++i)
        source << "b" << i << ": " << rows[i].instruction << "\n";
    const SAssembled code = Assemble(source.str(), "sh2a", true);
    ASSERT_FALSE(code.text.empty());
    for (const bool extension : {true, false}) {
        BuildNextPcTableFor(0, extension ? 1 : 0, true, false);
        for (size_t i = 0; i < std::size(rows); ++i) {
            const uint32_t pc = code.Symbol("b" + std::to_string(i));
            // The distance to the next label confirms the size against the assembler. The last row
            // has no label after it, so its size is checked only through the decoder.
            if (i + 1 < std::size(rows)) {
                ASSERT_EQ(code.Symbol("b" + std::to_string(i + 1)) - pc, rows[i].size) << rows[i].instruction;
            }
            const uint32_t next = DecodeNextPcAt(pc, code.WordAt(pc));
            // Without the extension even rts/n and the 32-bit forms are plain 16-bit steps. The
            // first movi20 lies at 8, after four 2-byte rows: it gives 0xC with the extension and
            // 0xA without.
            uint32_t expected = pc + 2;
            if (extension)
                expected = rows[i].withExtension == EExpect::Pr ? kPr : pc + rows[i].size;
            EXPECT_EQ(next, expected)
                << rows[i].instruction << (extension ? " with" : " without") << " CORE_EX";
            EXPECT_EQ(GetNextPcReturnFlag(), extension && rows[i].withExtension == EExpect::Pr);
        }
        // Other cores never know them either.
        BuildNextPcTableFor(2, 1, true, false);
        // The word is passed in separately from the address, so it can be decoded as if it stood
        // at 0x100.
        EXPECT_EQ(DecodeNextPcAt(0x100, code.WordAt(code.Symbol("b4"))), 0x102u) << "MOVI20 on CORE 2";
    }
}

// The FPU and DSP rows: a DSP parallel or double-data instruction (1111 10xx) is 32 bits wide, any
// other 1111 word 16 bits; with an FPU every 1111 word is a 16-bit floating-point instruction.
TEST(NextPcDsp, ParallelInstructionsAreLong)
{
    if (!HaveAssembler())
        TEVRIN_SKIP_WITHOUT("sh-elf-as is not installed");
    InstallFakeTarget();
    struct SRow {
        const char* instruction;
        uint32_t size;
    };
    const SRow rows[] = {
        {"movx.w @r4+,x0 movy.w @r6+,y0 padd x0,y0,a0", 4},
        {"movx.w @r4+r8,x0 movy.w @r6+r9,y0 padd x0,y0,a0", 4},  // first word 0xF80F
        {"pclr a0", 4},
        {"psha #3,a1", 4},
        {"pmuls x1,y1,m0", 4},
        {"movs.w @r2+,a0", 2},
        {"movx.w @r5+r8,x0", 2},
        {"nopx nopy", 2},
    };
    std::ostringstream source;
    source << "  .text\n";
    for (size_t i = 0; i < std::size(rows); ++i)
        source << "b" << i << ": " << rows[i].instruction << "\n";
    const SAssembled code = Assemble(source.str(), "sh-dsp", true);
    ASSERT_FALSE(code.text.empty());
    // Confirms that the assembler emits the word this row is meant to cover; with another encoding
    // the row would pass without testing it.
    EXPECT_EQ(code.WordAt(code.Symbol("b1")), 0xF80F);
    BuildNextPcTableFor(1, 0, false, true);
    for (size_t i = 0; i < std::size(rows); ++i) {
        const uint32_t pc = code.Symbol("b" + std::to_string(i));
        EXPECT_EQ(DecodeNextPcAt(pc, code.WordAt(pc)), pc + rows[i].size) << rows[i].instruction;
    }
    // Without the DSP rows the same words are single 16-bit instructions.
    for (const bool fpu : {true, false}) {
        // The first row, at address 0, gave 4 with the DSP rows and must give 2 here, with or
        // without an FPU.
        BuildNextPcTableFor(1, 0, fpu, false);
        for (size_t i = 0; i < std::size(rows); ++i) {
            const uint32_t pc = code.Symbol("b" + std::to_string(i));
            EXPECT_EQ(DecodeNextPcAt(pc, code.WordAt(pc)), pc + 2) << rows[i].instruction;
        }
    }
}

// The keep-flag form lets a step-out loop remember that a return was decoded.
TEST(NextPcRecordTest, KeepFlagAndAtAddress)
{
    InstallFakeTarget();
    BuildNextPcTableFor(2, 0, true, false);
    DecodeNextPcAt(0x1000, 0x000B);  // rts
    EXPECT_TRUE(GetNextPcReturnFlag());
    // The record moves on to the add, but the flag set by rts stays. The plain decode of the same
    // word further down clears it.
    DecodeNextPcKeepFlag(0x1002, 0x7001);  // add #1,r0
    EXPECT_TRUE(GetNextPcReturnFlag());
    EXPECT_EQ(GetNextPcRecord().next, 0x1004u);
    DecodeNextPcAt(0x1002, 0x7001);
    EXPECT_FALSE(GetNextPcReturnFlag());
    ClearNextPcReturnFlag();

    // Only the word read is overridden, since fetching and decoding a bra needs no register. Any
    // address but 0x2000 reads as nop.
    struct CCode : INextPcTarget {
        uint16_t ReadMemoryWord(uint32_t address) override { return address == 0x2000 ? 0xAFFF : 0x0009; }
    };
    static CCode code;
    SetNextPcTarget(&code);
    EXPECT_EQ(DecodeNextPcAtAddress(0x2001), 0x2003u) << "bra .+2 read with bit 0 cleared";
    // The address alone does not prove the fetch: a nop at 0x2001 would also lead to 0x2003. The
    // recorded opcode shows that the word came from 0x2000.
    EXPECT_EQ(GetNextPcRecord().opcode, 0xAFFF);
    // Takes the target out again so that no later decode reads from CCode by accident; the other
    // tests here install their own first.
    SetNextPcTarget(nullptr);
}

}  // namespace
