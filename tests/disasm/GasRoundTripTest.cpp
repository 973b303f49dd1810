// In the FPSCR modes objdump does not follow (PR = 1, SZ = 1), the
// floating-point instructions we print are assembled back with sh-elf-as;
// the assembler must give the original words.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "disasm/ObjdumpOracle.h"
#include "support/RequiredTool.h"

namespace {

// A multiple of 4, so a word at an even index of the sweep lies at an address that is 0 mod 4 and
// a word at an odd index at 2 mod 4.
constexpr uint32_t kBase = 0x10000;

struct SRoundTrip {
    EDisasmVariant variant;
    const char* isa;
};

// The ISA string serves as the test name unchanged. gtest takes only letters, digits and
// underscores there, so an entry with a hyphen would need it replaced first.
std::string RoundTripName(const testing::TestParamInfo<SRoundTrip>& info)
{
    std::string name = info.param.isa;
    return name;
}

// Assembles the lines big-endian and returns the words of .text; empty on
// any failure (the assembler's messages go to the test log).
std::vector<uint16_t> Assemble(const char* isa, const std::string& source)
{
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp overwrites the six X characters in place, so the template has to stay at the end of
    // a writable string.
    std::string directory = std::string(tmp && *tmp ? tmp : "/tmp") + "/disasm-gas-XXXXXX";
    if (!mkdtemp(directory.data()))
        return {};
    const std::string sourcePath = directory + "/code.s";
    const std::string objectPath = directory + "/code.o";
    const std::string binaryPath = directory + "/code.bin";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the assembler opens it.
    std::ofstream(sourcePath) << source;
    // Because of "&&", the status is 0 only when both tools succeeded. The single quotes keep a
    // TMPDIR with blanks in one argument.
    const std::string command = std::string("sh-elf-as -big --isa=") + isa + " -o '" + objectPath + "' '" +
        sourcePath + "' && sh-elf-objcopy -O binary -j .text '" + objectPath + "' '" + binaryPath + "'";
    std::vector<uint16_t> words;
    if (std::system(command.c_str()) == 0) {
        std::ifstream file(binaryPath, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                         std::istreambuf_iterator<char>());
        // The high byte comes first, to match -big: bytes F0 1D give 0xF01D. An odd last byte is
        // dropped.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            words.push_back(static_cast<uint16_t>(bytes[i] << 8 | bytes[i + 1]));
    }
    // Runs after a failed command too; unlinking a file that was never made just fails. The files
    // go first because rmdir removes only an empty directory.
    for (const std::string& path : {sourcePath, objectPath, binaryPath})
        unlink(path.c_str());
    rmdir(directory.c_str());
    return words;
}

class DisasmGasRoundTrip : public testing::TestWithParam<SRoundTrip> {
protected:
    void SetUp() override
    {
        if (std::system(
                "command -v sh-elf-as >/dev/null 2>&1 && command -v sh-elf-objcopy >/dev/null 2>&1") != 0)
            TEVRIN_SKIP_WITHOUT("sh-elf-as is not installed");
    }
};

TEST_P(DisasmGasRoundTrip, FloatingPointLinesAssembleToTheirWords)
{
    const SRoundTrip& roundTrip = GetParam();
    // Group F, and for SH-2A the 12-bit FMOV forms over every register pair.
    std::vector<uint16_t> words;
    // The counter is 32 bits wide because a uint16_t would wrap from 0xFFFF to 0 and the loop
    // would never end.
    for (uint32_t word = 0xF000; word <= 0xFFFF; ++word)
        words.push_back(static_cast<uint16_t>(word));
    if (roundTrip.variant == EDisasmVariant::Sh2aFpu) {
        // The two register fields fill bits 4 to 11 of the first word: registers = 0x12 gives
        // 0x3001 | 0x120 = 0x3121. The second words take the lowest and highest displacement of
        // each form.
        for (uint32_t registers = 0; registers < 0x100; ++registers) {
            for (uint16_t second : {0x3000, 0x3001, 0x3FFF, 0x7000, 0x7123, 0x7FFF})
                words.insert(words.end(), {static_cast<uint16_t>(0x3001 | registers << 4), second});
        }
    }
    for (uint32_t fpscr : {0u, FPSCR_PR, FPSCR_SZ, FPSCR_PR | FPSCR_SZ}) {
        // Each mode gets its own fixture, as `used` restarts at 0 and has to match the state's
        // running byte total.
        DisasmFixture fixture(roundTrip.variant, kBase, words);
        fixture.state.SetFpuMode(fpscr);
        fixture.state.SetDisasmRange(kBase, static_cast<uint32_t>(words.size() * 2));
        std::string source = "\t.text\n";
        std::vector<uint16_t> expected;
        char buffer[DISASM_LINE_SIZE];
        uint32_t used = 0;
        while (fixture.state.FetchNextOpcode()) {
            const uint32_t index = used / 2;
            const uint32_t address = kBase + used;
            fixture.state.DisassembleLine(buffer);
            // The state reports bytes consumed so far, so the line's length is the growth since
            // the previous line. A 4-byte form at used = 8 has index 4 and length 4, and adds
            // words 4 and 5 to `expected`.
            const uint32_t length = fixture.state.GetDisassembledLength() - used;
            used = fixture.state.GetDisassembledLength();
            const std::string text = GasSyntax(buffer, address);
            // A skipped line is left out of both the source and `expected`, which keeps the two
            // aligned.
            if (text.empty())
                continue;
            source += "\t" + text + "\n";
            expected.insert(expected.end(), words.begin() + index, words.begin() + index + length / 2);
        }
        // Without this floor, a disassembler that printed nothing but data lines would pass with
        // nothing compared.
        ASSERT_GT(expected.size(), 1000u);
        const std::vector<uint16_t> assembled = Assemble(roundTrip.isa, source);
        // Has to come before the loop, which indexes both vectors by the size of `expected`. It
        // also catches an instruction assembled to another length, which would shift the words
        // after it.
        ASSERT_EQ(assembled.size(), expected.size()) << roundTrip.isa << " FPSCR " << std::hex << fpscr;
        unsigned mismatches = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            // The increment is reached only for a differing word, so the first ten differences are
            // printed and later ones add no output.
            if (assembled[i] != expected[i] && ++mismatches <= 10)
                ADD_FAILURE() << roundTrip.isa << " FPSCR " << std::hex << fpscr << ": word " << expected[i]
                              << " assembled back as " << assembled[i];
        }
        std::printf("%s, FPSCR %08X: %zu words assembled back\n", roundTrip.isa, fpscr, expected.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, DisasmGasRoundTrip,
                         testing::Values(SRoundTrip{EDisasmVariant::Sh4, "sh4"},
                                         SRoundTrip{EDisasmVariant::Sh4a, "sh4a"},
                                         SRoundTrip{EDisasmVariant::Sh2aFpu, "sh2a"}),
                         RoundTripName);

}  // namespace
