#include "ProgramFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <random>

namespace {

// Walks every line program of a loaded program, as the source views do.
void WalkLinePrograms(fixture::SLoadedProgram& program)
{
    CCompilationUnitList& units = *program.units;
    for (int32_t u = 0; u < units.GetCount(); ++u) {
        CCompilationUnit& unit = units[u];
        CMemoryReader decoders(units.GetDecoders(), nullptr, 0);
        CLineStateMachine machine(decoders, unit.addressSize, *unit.compileUnit.statementProgram);
        machine.FindLineForAddress(0xFFFFFFFF, 0);
    }
}

int LoadAndWalk(std::vector<uint8_t>& bytes)
{
    try {
        fixture::SLoadedProgram program;
        program.Load(fixture::ReaderOver(bytes));
        WalkLinePrograms(program);
        return 0;
    } catch (const CError& error) {
        return error.GetCode();
    }
}

// Cut every fixture at many offsets and flip bytes all over it: every load either succeeds or
// fails with code 8 or 9, never anything else and never a crash.
TEST(ProgramFuzz, TruncatedAndCorruptedFixtures)
{
    // TEVRIN_FUZZ_ROUNDS raises the number of corrupted copies for a longer run by hand.
    const char* rounds = std::getenv("TEVRIN_FUZZ_ROUNDS");
    const int corruptions = rounds ? std::atoi(rounds) : 300;
    std::mt19937 random(rounds ? static_cast<unsigned>(std::time(nullptr)) : 12345u);
    for (const std::string& name : fixture::ProgramNames()) {
        const std::vector<uint8_t> original = fixture::ReadFileBytes(fixture::ProgramPath(name));
        ASSERT_FALSE(original.empty());
        for (size_t cut = 1; cut < original.size(); cut += 1 + cut / 16) {
            std::vector<uint8_t> bytes(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(cut));
            const int code = LoadAndWalk(bytes);
            EXPECT_TRUE(code == ERR_BAD_DATA || code == ERR_NOT_SUPPORTED) << name << " cut at " << cut << ": " << code;
        }
        for (int round = 0; round < corruptions; ++round) {
            std::vector<uint8_t> bytes = original;
            const int flips = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < flips; ++i) {
                const size_t at = random() % bytes.size();
                bytes[at] = static_cast<uint8_t>(random() % 2 ? bytes[at] ^ (1u << (random() % 8)) : random());
            }
            const int code = LoadAndWalk(bytes);
            EXPECT_TRUE(code == 0 || code == ERR_BAD_DATA || code == ERR_NOT_SUPPORTED)
                << name << " round " << round << ": " << code;
        }
    }
}

}  // namespace
