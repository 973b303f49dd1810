// Every 16-bit instruction word of every variant, and real compiled code,
// disassembled by us and by binutils' sh-elf-objdump (PR = 0, SZ = 0, the
// mode objdump decodes in); ObjdumpOracle.h gives the normalisation of
// spellings, DisasmDifferences.h the deliberate differences.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "disasm/DisasmDifferences.h"
#include "support/RequiredTool.h"

namespace {

// Has to stay a multiple of 4: SixteenBitSweep counts on it to place words at addresses that are 0
// or 2 mod 4.
constexpr uint32_t kBase = 0x10000;

// One run of the sweep. `architecture` is passed to objdump's -m option and has to describe the
// same instruction set as `variant`, or the runs would differ throughout.
struct SSweep {
    EDisasmVariant variant;
    const char* architecture;
    bool bigEndian;
};

// gtest allows no hyphens in test names, so "sh2a-nofpu" becomes "sh2a_nofpu_EB". The byte order
// suffix keeps names unique where one architecture is listed twice, as with sh3.
std::string SweepName(const testing::TestParamInfo<SSweep>& info)
{
    std::string name = info.param.architecture;
    for (char& c : name)
        if (c == '-')
            c = '_';
    return name + (info.param.bigEndian ? "_EB" : "_EL");
}

// Every word W followed by a NOP, so a 32-bit form takes the NOP as its
// second word and both tools stay in step; then the PC-relative and branch
// groups once more at addresses = 2 mod 4.
std::vector<uint16_t> SixteenBitSweep()
{
    std::vector<uint16_t> words;
    // Each pair takes 4 bytes, so in this pass W is at an address that is 0 mod 4. The counter is
    // wider than 16 bits so that it can reach the limit 0x10000.
    for (uint32_t word = 0; word < 0x10000; ++word) {
        words.push_back(static_cast<uint16_t>(word));
        words.push_back(0x0009);
    }
    for (uint32_t word = 0; word < 0x10000; ++word) {
        const uint32_t group = word >> 12;
        // Groups 9 and D and the words C7xx load or form PC-relative addresses; 8, A and B hold
        // branches. MOV.L and MOVA round the address down to a multiple of 4 and MOV.W does not, a
        // distinction that shows only at 2 mod 4.
        if (group == 0x8 || group == 0x9 || group == 0xA || group == 0xB || group == 0xD ||
            (word >> 8) == 0xC7) {
            // The NOP goes first here, which moves W to the second half of its 4-byte pair.
            words.push_back(0x0009);
            words.push_back(static_cast<uint16_t>(word));
        }
    }
    return words;
}

class DisasmObjdumpSweep : public testing::TestWithParam<SSweep> {
protected:
    void SetUp() override
    {
        if (!IsObjdumpInstalled())
            TEVRIN_SKIP_WITHOUT("sh-elf-objdump is not installed");
    }
};

TEST_P(DisasmObjdumpSweep, EverySixteenBitWordAgreesWithObjdump)
{
    const SSweep& sweep = GetParam();
    ExpectAgreement(sweep.variant, sweep.architecture, sweep.bigEndian, kBase, SixteenBitSweep(),
                    disasm_differences::kExpectedDifferences);
}

// An architecture may appear once per byte order; a second entry with the same two values would
// give a duplicate test name.
INSTANTIATE_TEST_SUITE_P(
    Variants, DisasmObjdumpSweep,
    testing::Values(SSweep{EDisasmVariant::Base, "sh3", true}, SSweep{EDisasmVariant::Base, "sh3", false},
                    SSweep{EDisasmVariant::Sh2a, "sh2a-nofpu", true},
                    SSweep{EDisasmVariant::Sh2aFpu, "sh2a", true},
                    SSweep{EDisasmVariant::Dsp, "sh3-dsp", true},
                    SSweep{EDisasmVariant::Dsp, "sh3-dsp", false}, SSweep{EDisasmVariant::Sh4, "sh4", true},
                    SSweep{EDisasmVariant::Sh4a, "sh4a", true}, SSweep{EDisasmVariant::Sh4a, "sh4a", false}),
    SweepName);

// Code compiled by gcc for SH-4, in both byte orders and at several
// optimisation levels, read back from the object's .text section.
struct SRealCode {
    // gcc takes its byte order from this string, while `bigEndian` only tells the test how to read
    // the result. The two must agree, so -mb goes with true.
    const char* options;
    bool bigEndian;
};

class DisasmObjdumpRealCode : public testing::TestWithParam<SRealCode> { };

TEST_P(DisasmObjdumpRealCode, CompiledCodeAgreesWithObjdump)
{
    if (!IsObjdumpInstalled())
        TEVRIN_SKIP_WITHOUT("sh-elf-objdump is not installed");
    if (std::system("command -v sh4-linux-gnu-gcc >/dev/null 2>&1") != 0)
        TEVRIN_SKIP_WITHOUT("sh4-linux-gnu-gcc is not installed");
    const char* tmp = std::getenv("TMPDIR");
    std::string directory = std::string(tmp && *tmp ? tmp : "/tmp") + "/disasm-code-XXXXXX";
    // Stops the test before any path is built from a directory that was not created.
    ASSERT_NE(mkdtemp(directory.data()), nullptr);
    const std::string object = directory + "/code.o";
    const std::string binary = directory + "/code.bin";
    // TEVRIN_SOURCE_DIR is joined to its neighbours by the preprocessor's string concatenation, so
    // it has to be defined as a quoted literal.
    const std::string command = std::string("sh4-linux-gnu-gcc ") + GetParam().options +
        " -c '" TEVRIN_SOURCE_DIR "/tests/disasm/data/RealCode.c' -o '" + object +
        "' && sh4-linux-gnu-objcopy -O binary -j .text '" + object + "' '" + binary + "'";
    // The status is kept and asserted only after the files are removed, because a failing ASSERT
    // leaves the function at once and would skip the cleanup.
    const int status = std::system(command.c_str());
    std::ifstream file(binary, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    unlink(object.c_str());
    unlink(binary.c_str());
    rmdir(directory.c_str());
    ASSERT_EQ(status, 0) << command;
    // An empty or tiny .text section would make the comparison pass without testing much.
    ASSERT_GE(bytes.size(), 64u);

    const bool bigEndian = GetParam().bigEndian;
    std::vector<uint16_t> words;
    // Builds the words in the order the code was compiled for: bytes E6 2F give 0x2FE6 in little
    // endian, and 2F E6 give the same word in big endian. ExpectAgreement then gets that flag too
    // and turns the words back into bytes.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        words.push_back(bigEndian ? static_cast<uint16_t>(bytes[i] << 8 | bytes[i + 1])
                                  : static_cast<uint16_t>(bytes[i + 1] << 8 | bytes[i]));
    ExpectAgreement(EDisasmVariant::Sh4, "sh4", bigEndian, kBase, words,
                    disasm_differences::kExpectedDifferences);
}

INSTANTIATE_TEST_SUITE_P(Options, DisasmObjdumpRealCode,
                         testing::Values(SRealCode{"-O2", false}, SRealCode{"-O0", false},
                                         SRealCode{"-Os -mb", true}, SRealCode{"-O2 -m4-nofpu", false}));

TEST(DisasmObjdumpOracle, OurSpellingsNormalise)
{
    struct SCase {
        const char* line;
        const char* canonical;
    };
    // The lines use the printed layout, with the mnemonic at column 23, since CanonicalOurText
    // cuts by column.
    const SCase cases[] = {
        {"00001000 6103          MOV       R0,R1", "mov r0,r1"},
        {"00001000 A123          BRA       @H'0000124A:12", "bra 0x124a"},
        {"00001000 8D80          BT/S      @H'00000F04:8", "bt.s 0xf04"},
        {"00001000 9123          MOV.W     @(H'0046:8,PC),R1", "mov.w 0x104a,r1"},
        {"00001002 D0FF          MOV.L     @(H'03FC:8,PC),R0", "mov.l 0x1400,r0"},
        {"00001000 7080          ADD       #H'80,R0", "add #128,r0"},
        {"00001000 1234          MOV.L     R3,@(H'10:4,R2)", "mov.l r3,@(16,r2)"},
        {"00001000 0109          .DATA.W   H'0109", "DATA 0109"},
        {"00001000 01211234      MOVI20S   #H'2123400,R1", "movi20s #34747392,r1"},
        {"00001000 83FF          JSR/N     @@(H'03FC:8,TBR)", "jsr/n @@(1020,tbr)"},
        {"00001000 3121A000      .DATA.L   H'3121A000", "DATA 3121a000"},
    };
    // Every case is given 0x1000, even the one printed at 00001002. Its MOV.L rounds the address
    // down to 0x1000 anyway, so 0x1000 + 4 + 0x3fc = 0x1400 holds for both.
    for (const SCase& c : cases)
        EXPECT_EQ(CanonicalOurText(c.line, 0x1000), c.canonical) << c.line;
}

TEST(DisasmObjdumpOracle, ComparisonReportsADifferenceNotInTheTable)
{
    if (!IsObjdumpInstalled())
        TEVRIN_SKIP_WITHOUT("sh-elf-objdump is not installed");
    // Four 2-byte instructions, on which the two sides are expected to disagree at exactly one
    // address.
    const std::vector<uint16_t> words = {0x6103, 0x4114, 0x0009, 0x0009};
    DisasmFixture fixture(EDisasmVariant::Base, kBase, words);
    const auto ours = OurCanonicalLines(fixture.state, kBase, 8);
    const auto theirs = RunObjdump("sh3", TargetBytes(words, true), true, kBase, words);
    // With an empty table no difference can be accepted, so the disagreement has to be reported as
    // unexplained. It still counts as compared, which is why all 4 addresses are expected below.
    const SComparison comparison = CompareWithObjdump(EDisasmVariant::Base, ours, theirs, kBase, words, {});
    EXPECT_EQ(comparison.compared, 4u);
    EXPECT_EQ(comparison.unexplained, 1u);
}

}  // namespace
