// Every second word behind a set of 32-bit first words (the SH-2A transfers
// with a 12-bit displacement, bit instructions and MOVI20/MOVI20S, and the
// DSP parallel instructions), disassembled by us and by sh-elf-objdump.
#include <gtest/gtest.h>

#include "disasm/DisasmDifferences.h"
#include "support/RequiredTool.h"

namespace {

constexpr uint32_t kBase = 0x10000;

// Each first word with every second word, each pair followed by two NOPs
// that bring objdump back in step after it rejected a pair.
std::vector<uint16_t> SecondWordSweep(std::initializer_list<uint16_t> firstWords)
{
    std::vector<uint16_t> words;
    words.reserve(firstWords.size() * 0x10000 * 4);
    for (uint16_t first : firstWords) {
        for (uint32_t second = 0; second < 0x10000; ++second)
            words.insert(words.end(), {first, static_cast<uint16_t>(second), 0x0009, 0x0009});
    }
    return words;
}

class DisasmObjdumpSecondWord : public testing::Test {
protected:
    void SetUp() override
    {
        if (!IsObjdumpInstalled())
            TEVRIN_SKIP_WITHOUT("sh-elf-objdump is not installed");
    }
};

TEST_F(DisasmObjdumpSecondWord, Sh2aThirtyTwoBitForms)
{
    ExpectAgreement(EDisasmVariant::Sh2a, "sh2a-nofpu", true, kBase,
                    SecondWordSweep({0x3121, 0x3F01, 0x3129, 0x3F79, 0x0120, 0x0F21}),
                    disasm_differences::kExpectedDifferences);
}

TEST_F(DisasmObjdumpSecondWord, Sh2aFpuTwelveBitTransfersInBothSizeModes)
{
    const std::vector<uint16_t> words = SecondWordSweep({0x3121, 0x3F01});
    for (uint32_t fpscr : {0u, FPSCR_SZ})
        ExpectAgreement(EDisasmVariant::Sh2aFpu, "sh2a", true, kBase, words,
                        disasm_differences::kExpectedDifferences, fpscr);
}

TEST_F(DisasmObjdumpSecondWord, DspParallelInstructions)
{
    ExpectAgreement(EDisasmVariant::Dsp, "sh3-dsp", true, kBase,
                    SecondWordSweep({0xF800, 0xF805, 0xFA5A, 0xFBFF}),
                    disasm_differences::kExpectedDifferences);
}

}  // namespace
