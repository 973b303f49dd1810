// The fill routines as they go to the target, taken from the request a fill really sends, laid out
// in the monitor's byte order and disassembled by sh-elf-objdump: each must be the loop that loads
// the start address and the pattern PC-relative (objdump shows the loaded values), stores, compares
// with the last address and branches back.

#include "FakeTransport.h"
#include "MemoryTestSupport.h"
#include "foundation/ToolRunner.h"
#include "support/ObjdumpImage.h"

#include "probe/ProbeCommandBuffer.h"
#include "probe/TargetFill.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = CFakeTransport::Bytes;

// objdump's text per byte offset, tabs as blanks.
std::map<uint32_t, std::string> Disassemble(const Bytes& image, bool bigEndian, const std::string& name)
{
    return ObjdumpImage(image, "sh4", bigEndian, std::string(TEVRIN_BINARY_DIR) + "/fill-routine-" + name);
}

struct SRoutineCase {
    const char* name;
    std::function<void()> fill;
    std::map<uint32_t, std::string> code;  // the instructions by offset; the A and P words are data
};

TEST(FillRoutineDisassembly, PatchedRoutinesAreTheExpectedLoops)
{
    ASSERT_TRUE(HaveTool("sh-elf-objdump"));
    const uint32_t start = 0x0C000100;
    const std::vector<SRoutineCase> cases = {
        {"quads",
         [=] { FillMemoryQuads(start, 5, 0x55667788, 0x11223344); },
         {{0x00, "mov.l 0xc,r1 ! c000100"},
          {0x02, ""},  // the pattern's first long: by monitor and target order, below
          {0x04, ""},
          {0x06, "bra 0x1a"},
          {0x08, "mov.l @r4,r5"},
          {0x0a, "nop"},
          {0x18, "add #8,r1"},
          {0x1a, "mov.l r2,@(0,r1)"},
          {0x1c, "mov.l r3,@(4,r1)"},
          {0x1e, "cmp/eq r1,r5"},
          {0x20, "bf 0x18"}}},
        {"longs",
         [=] { FillMemoryLongs(start, 5, 0x11223344); },
         {{0x00, "mov.l 0x8,r1 ! c000100"},
          {0x02, "mov.l 0xc,r2 ! 11223344"},
          {0x04, "bra 0x12"},
          {0x06, "mov.l @r4,r3"},
          {0x10, "add #4,r1"},
          {0x12, "mov.l r2,@r1"},
          {0x14, "cmp/eq r1,r3"},
          {0x16, "bf 0x10"}}},
        {"words",
         [=] { FillMemoryWords(start, 5, 0xBEEF); },
         {{0x00, "mov.l 0x8,r1 ! c000100"},
          {0x02, "mov.w 0xc,r2 ! beef"},
          {0x04, "bra 0x10"},
          {0x06, "mov.l @r4,r3"},
          {0x0e, "add #2,r1"},
          {0x10, "mov.w r2,@r1"},
          {0x12, "cmp/eq r1,r3"},
          {0x14, "bf 0xe"}}},
        {"bytes",
         [=] { FillMemoryBytes(start, 5, 0xA5); },
         {{0x00, "mov.l 0x8,r1 ! c000100"},
          {0x02, "mov #-91,r2"},
          {0x04, "bra 0xe"},
          {0x06, "mov.l @r4,r3"},
          {0x0c, "add #1,r1"},
          {0x0e, "mov.b r2,@r1"},
          {0x10, "cmp/eq r1,r3"},
          {0x12, "bf 0xc"}}},
    };
    const uint32_t elementSizes[] = {8, 4, 2, 1};

    for (const bool monitorBigEndian : {true, false}) {
        for (size_t k = 0; k < cases.size(); ++k) {
            SRoutineCase c = cases[k];
            const std::string name = std::string(c.name) + (monitorBigEndian ? "-eb" : "-el");
            if (k == 0) {
                // The long at the lower address is the high half of the pattern on a big-endian
                // target, the low half on a little-endian one.
                c.code[0x02] = monitorBigEndian ? "mov.l 0x10,r2 ! 11223344" : "mov.l 0x10,r2 ! 55667788";
                c.code[0x04] = monitorBigEndian ? "mov.l 0x14,r3 ! 55667788" : "mov.l 0x14,r3 ! 11223344";
            }
            CFakeTransport fake;
            fake.Install();
            GrowCommandBuffer(kMinimumCommandSpace);
            ChooseSampleMonitor(monitorBigEndian);
            c.fill();
            ReleaseCommandBuffer();
            ResetCpuSettings();

            ASSERT_EQ(fake.writes.size(), 1u) << name;
            const Bytes& write = fake.writes[0];
            ASSERT_GE(write.size(), 3u) << name;
            ASSERT_EQ(write[0], 0xCB);
            ASSERT_EQ(write[1], 0x9B);
            const size_t words = write[2];
            ASSERT_EQ(write.size(), 3 + 2 * words + 4 + 1) << name;
            // The last element's address follows the routine.
            EXPECT_EQ(DecodeViewLong(&write[3 + 2 * words]), start + 4 * elementSizes[k]) << name;

            // The words in the byte order the monitor runs them in.
            Bytes image;
            for (size_t i = 0; i < words; ++i) {
                const uint8_t high = write[3 + 2 * i], low = write[4 + 2 * i];
                image.push_back(monitorBigEndian ? high : low);
                image.push_back(monitorBigEndian ? low : high);
            }
            const std::map<uint32_t, std::string> texts = Disassemble(image, monitorBigEndian, name);
            ASSERT_EQ(texts.size(), words) << name;
            for (const auto& [offset, text] : c.code) {
                const auto found = texts.find(offset);
                ASSERT_NE(found, texts.end()) << name << " offset " << offset;
                EXPECT_EQ(found->second, text) << name << " offset " << offset;
            }
        }
    }
}

}  // namespace
