// The simulated SH-4 MMU: its memory-mapped registers and TLB arrays, translation of virtual
// addresses for the cores and the probe, and the page-table refill on a core's TLB miss.

#include "sim/SimBoard.h"
#include "sim/SimMemory.h"

#include <gtest/gtest.h>

namespace {

class SimMmu : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(LoadSimBoard("sh4-big", board, error)) << error;
        memory = std::make_unique<CSimMemory>(board);
    }
    SSimBoard board;
    std::unique_ptr<CSimMemory> memory;
};

TEST_F(SimMmu, OffUnlessEnabled)
{
    memory->WriteValue(0xFF000010, 4, 1);
    EXPECT_EQ(memory->ReadValue(0xFF000010, 4), 1u) << "plain control-area memory";
    EXPECT_FALSE(memory->Mmu().IsVirtual(0x00400000));
}

TEST_F(SimMmu, ArraysTranslationAndRefill)
{
    CSimMmu& mmu = memory->Mmu();
    mmu.Enable(true);
    // The arrays keep one valid bit, seen in both words.
    memory->WriteValue(0xF6000300, 4, 0x00400000 | 0x100 | 0x35);
    memory->WriteValue(0xF7000300, 4, 0x0C700000 | 0x100 | 0x10);
    EXPECT_EQ(memory->ReadValue(0xF6000300, 4), 0x00400135u);
    EXPECT_EQ(memory->ReadValue(0xF7000300, 4), 0x0C700110u);
    memory->WriteValue(0xFF000000, 4, 0x35);
    memory->WriteValue(0x8C700010, 4, 0x12345678);

    // Translation off: a low address is physical.
    EXPECT_EQ(memory->ReadValue(0x0C700010, 4), 0x12345678u);
    memory->WriteValue(0xFF000010, 4, 1);
    EXPECT_EQ(memory->ReadValue(0x00400010, 4), 0x12345678u);
    EXPECT_FALSE(memory->IsMapped(0x00401000)) << "a miss of the probe never refills";
    memory->WriteValue(0xFF000000, 4, 0x36);
    EXPECT_FALSE(memory->IsMapped(0x00400010)) << "another ASID";
    memory->WriteValue(0xFF000000, 4, 0x35);

    // A core's miss loads the entry from the page table at TTB.
    memory->WriteValue(0xFF000008, 4, 0x8C620000);
    memory->WriteValue(0x8C620004, 4, 0x8C621000);
    memory->WriteValue(0x8C621004, 4, 0x0C701000 | 0x100 | 0x10);
    memory->WriteValue(0x8C701008, 4, 0xDA7A);
    uint32_t value = 0;
    ASSERT_TRUE(memory->Read32(0x00401008, value));
    EXPECT_EQ(value, 0xDA7Au);
    EXPECT_EQ(mmu.RefillCount(), 1u);
    EXPECT_TRUE(memory->IsMapped(0x00401000));
    EXPECT_FALSE(memory->Read32(0x00402000, value)) << "no page entry: bus error";

    // MMUCR.TI invalidates every entry.
    memory->WriteValue(0xFF000010, 4, 0x5);
    EXPECT_FALSE(memory->IsMapped(0x00400010));
    EXPECT_EQ(memory->ReadValue(0xF6000300, 4) & 0x100, 0u);
}

}  // namespace
