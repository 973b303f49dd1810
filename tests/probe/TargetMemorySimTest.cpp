// The memory access against the simulated probe over TCP, for a big- and a little-endian target:
// random reads and writes of every width and form checked against a shadow of the target's bytes
// and against the simulator's memory, blocks across page boundaries with and without the access
// hooks, refused ROM and application pages, verified writes that read back something else, and
// fills that change exactly the elements asked for.

#include "MemoryTestSupport.h"

#include "probe/Link.h"
#include "probe/MemoryPages.h"
#include "probe/ProbeCommandBuffer.h"
#include "probe/TargetFill.h"
#include "probe/TargetMemory.h"
#include "probe/Transport.h"
#include "sim/ProbeSimulator.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// One parameter set of the suite. The bigEndian flag is what the shadow helpers go by, so it has
// to agree with the order SetUp gives the monitor; romEnd is the first address that the hook below
// lets through.
struct SBoardCase {
    const char* board;
    const char* cpu;
    bool bigEndian;
    uint32_t ramBase;
    uint32_t romEnd;
};

const SBoardCase Boards[] = {
    {"sh4-big", "4Big", true, 0x0C000000, 0x00200000},
    {"sh4a-little", "4ALittle", false, 0x08000000, 0x00400000},
};

// The hooks of these tests: ROM and one chosen page of RAM are refused (as pages an application
// has not mapped would be); writes are translated into the uncached P2 alias of the same memory.
uint32_t romEnd = 0;
// A page number, not an address: an address divided by kMemoryPageSize. The value 0xFFFFFFFF is
// larger than any such quotient of a 32-bit address, so it means that no RAM page is refused.
uint32_t refusedPage = 0xFFFFFFFF;
int translations = 0;
int ends = 0;

// Refuses the ROM and one page; translates to the uncached alias, counting translations and ends.
class CAliasHook : public IMemoryAccessHook {
public:
    bool AccessAllowed(uint32_t address) override
    {
        // Both conditions must hold. With romEnd 0x00200000, address 0x100 is refused as ROM; with
        // refusedPage 0x0C011, the addresses 0x0C011000 to 0x0C011FFF are refused.
        return address >= romEnd && address / kMemoryPageSize != refusedPage;
    }
    uint32_t TranslateAddress(uint32_t address) override
    {
        ++translations;
        // Keeps the low 29 address bits and replaces the top three, so 0x0C010000 becomes
        // 0xAC010000. The simulator reaches the same memory through both, which lets the tests
        // compare against untranslated addresses.
        return (address & 0x1FFFFFFF) | 0xA0000000;
    }
    void EndTranslatedAccess() override { ++ends; }
};

// Lives at namespace scope because SetMemoryAccessHook takes a pointer that has to stay valid
// until TearDown clears it. Its state is in the globals above, which SetUp resets.
CAliasHook aliasHook;

class TargetMemorySimTest : public ::testing::TestWithParam<SBoardCase> {
protected:
    // The order matters: the simulator's server must be listening before its port can be set, and
    // address and transport must be in place before the link is opened. A fatal failure here skips
    // the test body, but TearDown still runs.
    void SetUp() override
    {
        const SBoardCase& board = GetParam();
        std::string error;
        simulator = CProbeSimulator::Create(board.board, error);
        ASSERT_TRUE(simulator) << error;
        const uint16_t port = simulator->StartServer(0, &error);
        ASSERT_NE(port, 0) << error;
        // The address is passed in network byte order, the port just as StartServer returned it.
        SetEtherAddress(htonl(INADDR_LOOPBACK), port);
        InstallEtherTransport();
        OpenProbeLink(false);

        SetCpuDirectory(TEVRIN_SOURCE_DIR "/cpu/");
        PeekCpuDefinitionNoCheck(board.cpu);
        SetTargetEndian(board.bigEndian);
        // Checked before any access, because a monitor in the other order would make the
        // comparisons with the shadow fail for a reason that has nothing to do with the memory
        // functions.
        ASSERT_EQ(IsMonitorBigEndian(), board.bigEndian);

        romEnd = board.romEnd;
        refusedPage = 0xFFFFFFFF;
        translations = ends = 0;
        // For a RAM base of 0x0C000000 this gives 0x0C00FF80. The value is also a multiple of 8,
        // so offsets that are multiples of the unit size give aligned addresses.
        window = board.ramBase + 0x10000 - 0x80;  // starts 128 bytes before a page boundary
    }
    // Undoes SetUp so that the next test starts from the default settings. The hook goes first,
    // the link is closed while the server still runs, and the simulator can be null here if SetUp
    // failed to create it.
    void TearDown() override
    {
        SetMemoryAccessHook(nullptr);
        CloseProbeLink();
        ResetProbeTransport();
        SetEtherAddress(htonl(kDefaultEtherAddressHostOrder), kDefaultEtherPort);
        ResetCpuSettings();
        if (simulator)
            simulator->StopServer();
    }

    // The target's bytes once the probe has carried out everything sent so far (writes have no
    // reply; the status request's answer comes after them).
    std::vector<uint8_t> TargetBytes(uint32_t address, size_t count)
    {
        // Single writes may still wait in the host's command buffer; without the flush the dump
        // could miss them.
        FlushCommands();
        QueryProbeStatus();
        std::vector<uint8_t> bytes;
        // Takes the bytes from the simulator's own memory instead of through the read functions,
        // so an error that reading and writing have in common cannot hide itself. The access hook
        // has no part in this either.
        simulator->WithTarget([&](CSimTarget& target) { bytes = target.Memory().Dump(address, count); });
        return bytes;
    }

    // Values of the shadow (the target's bytes) in the target's byte order.
    uint64_t ShadowValue(const std::vector<uint8_t>& shadow, uint32_t offset, unsigned size) const
    {
        uint64_t value = 0;
        for (unsigned i = 0; i < size; ++i) {
            // The byte at the lowest offset is the most significant on a big-endian target and the
            // least significant otherwise. The bytes 12 34 read with size 2 give 0x1234 on the
            // first and 0x3412 on the second.
            const unsigned shift = GetParam().bigEndian ? 8 * (size - 1 - i) : 8 * i;
            value |= uint64_t(shadow[offset + i]) << shift;
        }
        return value;
    }
    // The inverse of ShadowValue. Just the low size bytes of the value are stored; anything above
    // them is dropped.
    void SetShadowValue(std::vector<uint8_t>& shadow, uint32_t offset, unsigned size, uint64_t value) const
    {
        for (unsigned i = 0; i < size; ++i) {
            const unsigned shift = GetParam().bigEndian ? 8 * (size - 1 - i) : 8 * i;
            shadow[offset + i] = static_cast<uint8_t>(value >> shift);
        }
    }

    // A block buffer (wire form) holding the values.
    static std::vector<uint8_t> WireUnits(const std::vector<uint64_t>& values, unsigned size)
    {
        std::vector<uint8_t> buffer(values.size() * size);
        for (size_t i = 0; i < values.size(); ++i) {
            uint8_t* unit = &buffer[i * size];
            // In wire form a long or word has its most significant byte first whatever the target.
            // A quad is two such longs, and only their order follows the target:
            // 0x1122334455667788 becomes 55 66 77 88 11 22 33 44 for a little-endian one.
            if (size == 8) {
                const auto high = static_cast<uint32_t>(values[i] >> 32),
                           low = static_cast<uint32_t>(values[i]);
                const uint32_t first = TargetBigEndian ? high : low, second = TargetBigEndian ? low : high;
                for (unsigned b = 0; b < 4; ++b) {
                    unit[b] = static_cast<uint8_t>(first >> (24 - 8 * b));
                    unit[4 + b] = static_cast<uint8_t>(second >> (24 - 8 * b));
                }
            } else {
                for (unsigned b = 0; b < size; ++b)
                    unit[b] = static_cast<uint8_t>(values[i] >> (8 * (size - 1 - b)));
            }
        }
        return buffer;
    }

    // Turns one unit of a block buffer back into a number with the view decoders, so that it can
    // be compared with ShadowValue.
    static uint64_t ViewUnit(const uint8_t* unit, unsigned size)
    {
        return size == 1 ? unit[0]
            : size == 2  ? DecodeViewWord(unit)
            : size == 4  ? DecodeViewLong(unit)
                         : DecodeViewQuad(unit);
    }

    // Random reads and writes of every width and form over the window, checked against the shadow.
    void RunRandomAccesses(uint32_t seed, int steps)
    {
        // Three pages long but starting 128 bytes before a boundary, so the window touches four
        // pages: 128 bytes of the first, two whole ones and 3968 bytes of the last.
        constexpr uint32_t kWindowSize = 3 * kMemoryPageSize;
        std::mt19937 random(seed);
        // Gives 0 to n - 1. The argument must not be 0, because it is the divisor.
        auto below = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };

        std::vector<uint8_t> shadow(kWindowSize);
        for (uint8_t& b : shadow)
            b = static_cast<uint8_t>(random());
        // Fills the window with known contents and checks them in the simulator before the steps
        // begin, so that a later mismatch belongs to a step. A failed ASSERT in this helper leaves
        // the helper, not the test that called it.
        WriteMemoryBytes(shadow.data(), window, kWindowSize, 2000);
        ASSERT_EQ(TargetBytes(window, kWindowSize), shadow);

        const unsigned sizes[] = {1, 2, 4, 8};
        for (int step = 0; step < steps; ++step) {
            const unsigned size = sizes[below(4)];
            const unsigned kind = below(7);
            const uint32_t maxUnits = kWindowSize / size;
            const uint32_t index = below(maxUnits);
            const uint32_t offset = index * size;
            const uint32_t address = window + offset;
            const uint64_t value = uint64_t(random()) << 32 | random();
            // Size 8 is handled apart because shifting a 64-bit value by 64 is undefined. For size
            // 2 the mask is 0xFFFF.
            const uint64_t mask = size == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * size)) - 1;
            SCOPED_TRACE("step " + std::to_string(step) + " kind " + std::to_string(kind) + " size " +
                         std::to_string(size) + " offset " + std::to_string(offset));

            if (kind == 0) {  // single write (appended; goes out with the next read)
                switch (size) {
                case 1: WriteMemoryByte(address, static_cast<uint8_t>(value)); break;
                case 2: WriteMemoryWord(address, static_cast<uint16_t>(value)); break;
                case 4:
                    // The lowest bit chooses between the floating and the integer form. The bit
                    // pattern is the same in both, so the shadow is updated in one way for either.
                    if (value & 1)
                        WriteMemoryFloat(address, std::bit_cast<float>(static_cast<uint32_t>(value)));
                    else
                        WriteMemoryLong(address, static_cast<uint32_t>(value));
                    break;
                default:
                    if (value & 1)
                        WriteMemoryDouble(address, std::bit_cast<double>(value));
                    else
                        WriteMemoryQuad(address, value);
                    break;
                }
                SetShadowValue(shadow, offset, size, value & mask);
            } else if (kind == 1) {  // single read
                // The read also has to send the writes appended by earlier steps ahead of its own
                // request; if it overtook them, the value would be older than the shadow.
                const uint64_t expected = ShadowValue(shadow, offset, size);
                switch (size) {
                case 1: ASSERT_EQ(ReadMemoryByte(address), expected); break;
                case 2: ASSERT_EQ(ReadMemoryWord(address), expected); break;
                case 4: ASSERT_EQ(ReadMemoryLong(address), expected); break;
                default: ASSERT_EQ(ReadMemoryQuad(address), expected); break;
                }
            } else if (kind == 2 || kind == 3) {  // block read, often across page boundaries
                // The limit is what is left of the window or two pages, whichever is less. For
                // quads at index 1500 of 1536, 36 remain, so count is 1 to 36. Since index is
                // below maxUnits, the argument of below is at least 1.
                const uint32_t count =
                    1 + below(std::min<uint32_t>(maxUnits - index, 2 * kMemoryPageSize / size));
                std::vector<uint8_t> buffer(size_t(count) * size);
                // The kinds 2 and 3 differ for longs and quads only. No page is refused in this
                // run, so the floating reads must deliver the same bits as the integer ones.
                const bool floating = kind == 3;
                switch (size) {
                case 1: ReadMemoryBytes(buffer.data(), address, count, 2000); break;
                case 2: ReadMemoryWords(buffer.data(), address, count, 2000); break;
                case 4:
                    (floating ? ReadMemoryFloats : ReadMemoryLongs)(buffer.data(), address, count, 2000);
                    break;
                default:
                    (floating ? ReadMemoryDoubles : ReadMemoryQuads)(buffer.data(), address, count, 2000);
                    break;
                }
                for (uint32_t i = 0; i < count; ++i)
                    ASSERT_EQ(ViewUnit(&buffer[size_t(i) * size], size),
                              ShadowValue(shadow, offset + i * size, size))
                        << "unit " << i;
            } else if (kind == 4) {  // block write
                const uint32_t count =
                    1 + below(std::min<uint32_t>(maxUnits - index, 2 * kMemoryPageSize / size));
                std::vector<uint64_t> values(count);
                for (uint32_t i = 0; i < count; ++i) {
                    values[i] = (uint64_t(random()) << 32 | random()) & mask;
                    SetShadowValue(shadow, offset + i * size, size, values[i]);
                }
                const std::vector<uint8_t> buffer = WireUnits(values, size);
                switch (size) {
                case 1: WriteMemoryBytes(buffer.data(), address, count, 2000); break;
                case 2: WriteMemoryWords(buffer.data(), address, count, 2000); break;
                case 4: WriteMemoryLongs(buffer.data(), address, count, 2000); break;
                default: WriteMemoryQuads(buffer.data(), address, count, 2000); break;
                }
            } else if (kind == 5) {  // verified write
                switch (size) {
                case 1: ASSERT_EQ(WriteVerifyByte(address, static_cast<uint8_t>(value)), value & mask); break;
                case 2:
                    ASSERT_EQ(WriteVerifyWord(address, static_cast<uint16_t>(value)), value & mask);
                    break;
                case 4:
                    ASSERT_EQ(WriteVerifyLong(address, static_cast<uint32_t>(value)), value & mask);
                    break;
                default: ASSERT_EQ(WriteVerifyQuad(address, value), value); break;
                }
                SetShadowValue(shadow, offset, size, value & mask);
            } else {  // bit command on a long or a word
                // Bit commands exist here for words and longs, so sizes 1 and 2 use a word and 4
                // and 8 a long. The offset is rounded down to that width: byte offset 5 becomes
                // word offset 4.
                const unsigned bitSize = size >= 4 ? 4 : 2;
                const uint32_t at = offset / bitSize * bitSize;
                const uint64_t old = ShadowValue(shadow, at, bitSize);
                const auto operand = static_cast<uint32_t>(value);
                uint64_t result;
                if (bitSize == 2) {
                    if (value & 1) {
                        OrMemoryWord(window + at, static_cast<uint16_t>(operand));
                        result = old | (operand & 0xFFFF);
                    } else {
                        AndMemoryWord(window + at, static_cast<uint16_t>(operand));
                        result = old & (operand & 0xFFFF);
                    }
                } else if (value & 1) {
                    AndOrMemoryLong(window + at, operand, static_cast<uint32_t>(value >> 32));
                    // The AND comes before the OR: 0x12345678 with the masks 0xFFFF0000 and 0x12
                    // becomes 0x12340012. In the opposite order the OR bits could be cleared
                    // again.
                    result = (old & operand) | (value >> 32);
                } else {
                    OrMemoryLongAndFlush(window + at, operand);
                    result = old | operand;
                }
                SetShadowValue(shadow, at, bitSize, result);
            }
        }
        // The last steps may have been appended writes. The final state is then checked twice,
        // through the read functions and in the simulator's memory, which tells a reading error
        // from a writing error.
        FlushCommands();
        std::vector<uint8_t> whole(kWindowSize);
        ReadMemoryBytes(whole.data(), window, kWindowSize, 2000);
        EXPECT_EQ(whole, shadow);
        EXPECT_EQ(TargetBytes(window, kWindowSize), shadow);
    }

    std::unique_ptr<CProbeSimulator> simulator;
    uint32_t window = 0;
};

TEST_P(TargetMemorySimTest, RandomAccessesOfEveryWidthWithoutHooks)
{
    RunRandomAccesses(GetParam().bigEndian ? 11 : 12, 400);
}

TEST_P(TargetMemorySimTest, RandomAccessesOfEveryWidthThroughAcceptingHooks)
{
    SetMemoryAccessHook(&aliasHook);
    RunRandomAccesses(GetParam().bigEndian ? 21 : 22, 300);
    // Without this check the next one would also pass if the hook had never been called, since 0
    // equals 0.
    EXPECT_GT(translations, 0);
    EXPECT_EQ(ends, translations) << "every translated access is ended once";
}

TEST_P(TargetMemorySimTest, RefusedPagesReadAsMarkersAndAreNotWritten)
{
    // Three pages of known longs, the middle one then refused.
    const uint32_t first = window + 0x80;  // on a page boundary
    // Each long has its own value, so data that lands at the wrong offset or in the wrong page
    // shows up.
    std::vector<uint64_t> values(3 * 1024);
    for (uint32_t i = 0; i < values.size(); ++i)
        values[i] = 0x10000000u + i;
    std::vector<uint8_t> wire = WireUnits(values, 4);
    // Written before the hook is installed, because the page refused later must hold known data
    // too.
    WriteMemoryLongs(wire.data(), first, static_cast<uint32_t>(values.size()), 2000);
    const std::vector<uint8_t> before = TargetBytes(first, wire.size());

    SetMemoryAccessHook(&aliasHook);
    // With first at 0x0C010000 this is page 0x0C011, the middle one. It covers longs 1024 to 2047
    // and doubles 512 to 1023.
    refusedPage = first / kMemoryPageSize + 1;
    simulator->ClearRequestLog();

    std::vector<uint8_t> buffer(wire.size());
    ReadMemoryFloats(buffer.data(), first, 3 * 1024, 2000);
    for (uint32_t i = 0; i < 3 * 1024; ++i) {
        // The marker of a refused float decodes as 2 to the power of 32. The accepted pages are
        // compared as longs, since their bits were written as integers.
        if (i >= 1024 && i < 2048)
            ASSERT_EQ(DecodeViewFloat(&buffer[i * 4]), 4294967296.0f) << i;
        else
            ASSERT_EQ(DecodeViewLong(&buffer[i * 4]), values[i]) << i;
    }
    ReadMemoryDoubles(buffer.data(), first, 3 * 512, 2000);
    for (uint32_t i = 512; i < 1024; ++i)
        ASSERT_EQ(DecodeViewDouble(&buffer[i * 8]), std::ldexp(1.0, 64)) << i;
    EXPECT_EQ(DecodeViewLong(&buffer[0]), values[0]) << "the long at the lower address comes first";
    EXPECT_EQ(DecodeViewQuad(&buffer[0]),
              TargetBigEndian ? values[0] << 32 | values[1] : values[1] << 32 | values[0]);

    // Writes over the three pages change the two accepted ones only.
    std::vector<uint8_t> ones(wire.size(), 0xA5);
    WriteMemoryLongs(ones.data(), first, 3 * 1024, 2000);
    // A single write into the refused page, which has to be dropped just like the middle part of
    // the block.
    WriteMemoryLong(first + kMemoryPageSize + 8, 0);
    const std::vector<uint8_t> after = TargetBytes(first, wire.size());
    for (size_t i = 0; i < after.size(); ++i) {
        const bool refused = i >= kMemoryPageSize && i < 2 * kMemoryPageSize;
        ASSERT_EQ(after[i], refused ? before[i] : 0xA5) << i;
    }
    for (const SSimRequest& request : simulator->RequestLog()) {
        if (request.HasField("address")) {
            // The simulator may see an address translated or untranslated, so the top three bits
            // are removed before comparing. Of a 29-bit address, 17 bits are left for the page
            // number, hence 0x1FFFF; 0xAC011000 and 0x0C011000 both give page 0x0C011.
            EXPECT_NE((request.Field("address") & 0x1FFFFFFF) / kMemoryPageSize, refusedPage & 0x1FFFF)
                << request.ToString();
        }
    }

    // ROM is refused as a whole: all ones, nothing asked of the probe.
    simulator->ClearRequestLog();
    EXPECT_EQ(ReadMemoryLong(0x00000100), 0xFFFFFFFFu);
    EXPECT_EQ(ReadMemoryQuad(0x00000100), ~uint64_t(0));
    EXPECT_EQ(WriteVerifyLong(0x00000100, 0), 0xFFFFFFFFu);
    std::vector<uint8_t> rom(kMemoryPageSize + 16);
    // The range ends exactly at romEnd and spans two pages, 16 bytes of one and all of the next.
    // Both are refused, so the request log has to stay empty.
    ReadMemoryBytes(rom.data(), romEnd - kMemoryPageSize - 16, static_cast<uint32_t>(rom.size()), 2000);
    EXPECT_EQ(rom, std::vector<uint8_t>(rom.size(), 0xFF));
    EXPECT_TRUE(simulator->RequestLog().empty());
}

TEST_P(TargetMemorySimTest, VerifiedWritesShowWhatTheTargetHolds)
{
    // ROM keeps its contents: the value read back is not the one written.
    const uint32_t romWord = ReadMemoryLong(0x00000200);
    // This test installs no hook, so the ROM can be reached. The complement differs from the
    // contents in every bit, which means an echo of the written value cannot pass for the value
    // read back.
    EXPECT_EQ(WriteVerifyLong(0x00000200, ~romWord), romWord);
    EXPECT_NE(WriteVerifyWord(0x00000200, static_cast<uint16_t>(~ReadMemoryWord(0x00000200))),
              static_cast<uint16_t>(~ReadMemoryWord(0x00000200)));

    const uint32_t ram = GetParam().ramBase + 0x100;
    EXPECT_EQ(WriteVerifyDouble(ram, -2.75), -2.75);
    EXPECT_EQ(ReadMemoryQuad(ram), std::bit_cast<uint64_t>(-2.75));
    EXPECT_EQ(WriteVerifyFloat(ram, 0.5f), 0.5f);
    // The double's halves lie in the target's order: the high half at the lower address only on a
    // big-endian target.
    WriteMemoryDoubleAndFlush(ram, 1.0);
    // The bits of 1.0 are 0x3FF0000000000000, so the long at the lower address is either the high
    // half or zero.
    EXPECT_EQ(ReadMemoryLong(ram), GetParam().bigEndian ? 0x3FF00000u : 0u);
}

TEST_P(TargetMemorySimTest, FillChangesExactlyTheElementsAskedFor)
{
    const uint32_t base = GetParam().ramBase + 0x20000;
    constexpr uint32_t kRegion = 1024;
    const std::vector<uint8_t> background(kRegion, 0xEE);
    struct Fill {
        unsigned size;
        uint64_t value;
    };
    const Fill fills[] = {{1, 0x5A}, {2, 0xBEEF}, {4, 0x11223344}, {8, 0x0123456789ABCDEF}};
    for (const Fill& fill : fills) {
        for (const uint32_t count : {0u, 1u, 2u, 7u, 100u}) {
            SCOPED_TRACE("size " + std::to_string(fill.size) + " count " + std::to_string(count));
            WriteMemoryBytes(background.data(), base, kRegion, 2000);
            // Starting 16 bytes into the region leaves background on both sides to catch a fill
            // that runs out of its range. The largest one, 100 quads, ends at offset 816 of 1024.
            const uint32_t start = base + 16;
            switch (fill.size) {
            case 1: FillMemoryBytes(start, count, static_cast<uint8_t>(fill.value)); break;
            case 2: FillMemoryWords(start, count, static_cast<uint16_t>(fill.value)); break;
            case 4: FillMemoryLongs(start, count, static_cast<uint32_t>(fill.value)); break;
            default:
                // The quad form takes its low half first and then its high half.
                FillMemoryQuads(start, count, static_cast<uint32_t>(fill.value),
                                static_cast<uint32_t>(fill.value >> 32));
                break;
            }
            // The fill is carried out by a routine on the probe's side, so the test waits for the
            // probe's status before it reads the region back.
            WaitProbeStatus(1000, nullptr);
            std::vector<uint8_t> expected = background;
            // With a count of 0 the loop does nothing and the untouched background is expected.
            for (uint32_t i = 0; i < count; ++i)
                SetShadowValue(expected, 16 + i * fill.size, fill.size, fill.value);
            std::vector<uint8_t> now(kRegion);
            ReadMemoryBytes(now.data(), base, kRegion, 2000);
            ASSERT_EQ(now, expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, TargetMemorySimTest, ::testing::ValuesIn(Boards),
                         [](const ::testing::TestParamInfo<SBoardCase>& info) {
                             // Test names within a suite must be unique. Two boards of the same
                             // byte order would clash here, so adding one needs another way of
                             // naming.
                             return std::string(info.param.bigEndian ? "BigEndian" : "LittleEndian");
                         });

}  // namespace
