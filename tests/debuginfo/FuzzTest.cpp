#include "ProgramFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <random>

namespace {

int LoadAndWalk(std::vector<uint8_t>& bytes) { return fixture::LoadAndWalkCode(bytes); }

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
            EXPECT_TRUE(code == ERR_BAD_DATA || code == ERR_NOT_SUPPORTED)
                << name << " cut at " << cut << ": " << code;
        }
        for (int round = 0; round < corruptions; ++round) {
            std::vector<uint8_t> bytes = original;
            const int flips = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < flips; ++i) {
                const size_t at = random() % bytes.size();
                bytes[at] =
                    static_cast<uint8_t>(random() % 2 ? bytes[at] ^ (1u << (random() % 8)) : random());
            }
            const int code = LoadAndWalk(bytes);
            EXPECT_TRUE(code == 0 || code == ERR_BAD_DATA || code == ERR_NOT_SUPPORTED)
                << name << " round " << round << ": " << code;
        }
    }
}

// Inputs that once broke the loader (found by fuzzing or described from the field), each with the
// code its load must end with. tests/fixtures/fuzz/README.md tells how each was made.
TEST(ProgramFuzz, RegressionInputsGiveTheirCodes)
{
    struct SCase {
        const char* name;
        int code;
    };
    const SCase cases[] = {
        // A frame rule whose factored offset (0x40000000 x -4) does not fit 32 bits.
        {"cfa_offset_overflow", ERR_BAD_DATA},
        // A loadable segment claiming 1.5 GiB of file bytes in a 12 KB file: refused before any
        // image could reserve room for it.
        {"huge_load_segment", ERR_BAD_DATA},
        // Variables whose types lead back to each other: asking one for its size went round the
        // cycle for ever.
        {"reference_cycle", ERR_BAD_DATA},
    };
    for (const SCase& test : cases) {
        std::vector<uint8_t> bytes =
            fixture::ReadFileBytes(std::string(TEVRIN_FIXTURES) + "/fuzz/" + test.name);
        ASSERT_FALSE(bytes.empty()) << test.name;
        EXPECT_EQ(LoadAndWalk(bytes), test.code) << test.name;
    }
}

}  // namespace
