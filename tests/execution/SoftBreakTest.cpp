// Software breaks against the simulated probe: the writability test in RAM and ROM, the slot limit
// and reuse, the pending change of a parked single-core run, the dual-core writes for both cores
// with the uncached alias and the instruction-cache flush, originals refreshed after the user
// wrote memory, and the originals shown in code images.

#include "BreakTestSupport.h"

#include "foundation/MemoryChunk.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Lines = std::vector<std::string>;

constexpr uint16_t kBreak = 0x003B;
constexpr uint32_t kRam = 0x0C001000;  // sh4-big sdram
constexpr uint32_t kRom = 0x00001000;  // sh4-big flash

class SoftBreakTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetBreakpointModules();
        ResetCpuSettings();  // no cache handling
        ASSERT_TRUE(ParseLine(ParseSoftBreakKeyword, "0x003B 0"));
        SetSoftBreakPlanting(true);
        SetSoftBreakMemoryReady(true);
    }
    void TearDown() override
    {
        link.reset();
        ResetBreakpointModules();
        ResetCpuSettings();
    }

    void Open(const char* board)
    {
        link = std::make_unique<CSimLink>(board);
        TargetBigEndian = link->simulator->Board().bigEndian;
    }

    static void LoadSampleCpu(const char* name)
    {
        SetCpuDirectory(TEVRIN_SOURCE_DIR "/cpu/");
        LoadCpuDefinition(name);
        ASSERT_TRUE(GetCacheControl().active);
    }

    std::unique_ptr<CSimLink> link;
};

TEST_F(SoftBreakTest, WritabilityTestLeavesMemoryAsItWas)
{
    Open("sh4-big");
    link->Write(kRam, 2, 0x6013);
    EXPECT_TRUE(CanWriteBreakAt(kRam));
    EXPECT_EQ(link->Read(kRam, 2), 0x6013u);
    EXPECT_EQ(link->TakeLog(), (Lines{"SWAP16 0C001000 3B", "SWAP16 0C001000 6013"}));

    const uint32_t rom = link->Read(kRom, 2);
    EXPECT_FALSE(CanWriteBreakAt(kRom));
    EXPECT_EQ(link->Read(kRom, 2), rom);

    SetSoftBreakPlanting(false);
    EXPECT_FALSE(CanWriteBreakAt(kRam));
    EXPECT_TRUE(link->TakeLog().size() == 2);  // only the ROM test went to the probe
}

TEST_F(SoftBreakTest, WritabilityTestSwitchesTheCacheOffMeanwhile)
{
    Open("sh4-big");
    LoadSampleCpu("4Big");  // CACHE 0xFF00001C 0xA0000000 8 0x800
    link->Write(0xFF00001C, 4, 0x00000105);
    EXPECT_TRUE(CanWriteBreakAt(kRam));
    EXPECT_EQ(link->TakeLog(),
              (Lines{"SWAP32 FF00001C 0", "SWAP16 0C001000 3B", "SWAP16 0C001000 0", "W32 FF00001C 105"}));
    EXPECT_EQ(link->Read(0xFF00001C, 4), 0x105u);
}

TEST_F(SoftBreakTest, SlotLimitAndReuse)
{
    Open("sh4-big");
    for (int i = 0; i < 255; ++i)
        EnableSoftBreakSlot(AllocateSoftBreakSlot(kRam + 2 * uint32_t(i)));
    EXPECT_TRUE(CanEnableAnotherSoftBreak());
    const int last = AllocateSoftBreakSlot(kRam + 0x1000);
    EnableSoftBreakSlot(last);
    EXPECT_FALSE(CanEnableAnotherSoftBreak());
    DisableSoftBreakSlot(last);
    EXPECT_TRUE(CanEnableAnotherSoftBreak());

    FreeSoftBreakSlot(7);
    EXPECT_EQ(AllocateSoftBreakSlot(kRam + 0x2000), 7);
    EXPECT_EQ(GetSoftBreakSlotAddress(8), kRam + 16);
    EXPECT_EQ(GetSoftBreakSlotCount(), 256);
}

TEST_F(SoftBreakTest, SingleCorePlantsAroundRunsAndAppliesThePendingChange)
{
    Open("sh4-big");
    link->Write(kRam, 2, 0x0009);
    link->Write(kRam + 2, 2, 0x000B);
    const int a = AllocateSoftBreakSlot(kRam), b = AllocateSoftBreakSlot(kRam + 2);
    EnableSoftBreakSlot(a);
    EXPECT_EQ(link->Read(kRam, 2), 0x0009u);  // stopped: memory holds the originals
    link->TakeLog();
    PlantSoftBreaks();
    EXPECT_EQ(link->TakeLog(), (Lines{"W16 0C001000 3B"}));
    EXPECT_EQ(link->Read(kRam, 2), kBreak);

    // parked during the run: b enabled, then the run resumes
    EnableSoftBreakSlot(b);
    EXPECT_EQ(link->Read(kRam + 2, 2), 0x000Bu);
    ApplyPendingSoftBreakChange();
    EXPECT_EQ(link->Read(kRam + 2, 2), kBreak);
    ApplyPendingSoftBreakChange();  // applied once
    EXPECT_EQ(link->TakeLog(), (Lines{"W16 0C001002 3B"}));

    RemoveSoftBreaks();
    EXPECT_EQ(link->Read(kRam, 2), 0x0009u);
    EXPECT_EQ(link->Read(kRam + 2, 2), 0x000Bu);

    // a change whose slot was freed meanwhile plants nothing
    EnableSoftBreakSlot(a);
    FreeSoftBreakSlot(a);
    link->TakeLog();
    ApplyPendingSoftBreakChange();
    EXPECT_TRUE(link->TakeLog().empty());
    EXPECT_EQ(LookUpSoftBreakAtPc(kRam + 2), ~uint32_t(b));
    EXPECT_EQ(LookUpSoftBreakAtPc(kRam), 0u);
}

TEST_F(SoftBreakTest, DualCoreWritesReachBothCoresThroughTheAlias)
{
    Open("sh4a-dual");
    LoadSampleCpu("4ADual");  // two cores; CACHE 0xFF00001C 0xA0000000 8 0x800
    ASSERT_EQ(DualCoreMode, EDualCoreMode::SplitChannels);
    const uint32_t address = 0x08001000;
    link->Write(address, 2, 0x6013);
    const int slot = AllocateSoftBreakSlot(address);
    link->TakeLog();
    EnableSoftBreakSlot(slot);
    EXPECT_EQ(link->TakeLog(),
              (Lines{"CPU1", "W16 08001000 3B", "W16 A8001000 3B", "OR32 FF00001C 800", "CPU0",
                     "W16 08001000 3B", "W16 A8001000 3B", "OR32 FF00001C 800"}));
    EXPECT_EQ(link->Read(address, 2), kBreak);

    // the user writes over the planted break: the break goes back, the new word is the original
    link->Write(address, 2, 0x0009);
    RefreshSoftBreakOriginalsDual(address - 1, 2);
    EXPECT_EQ(link->Read(address, 2), kBreak);
    EXPECT_EQ(GetSoftBreakSlotOriginal(slot), 0x0009);

    SelectSoftBreakCore(1);
    link->TakeLog();
    const uint32_t taken = TakeSoftBreakAtPc(address);
    EXPECT_EQ(taken, ~uint32_t(slot));
    EXPECT_EQ(link->TakeLog(),
              (Lines{"CPU0", "W16 08001000 9", "W16 A8001000 9", "OR32 FF00001C 800", "CPU1",
                     "W16 08001000 9", "W16 A8001000 9", "OR32 FF00001C 800"}));
    ReplantSoftBreak(taken);
    EXPECT_EQ(link->Read(address, 2), kBreak);
    FreeSoftBreakSlot(slot);
    EXPECT_EQ(link->Read(address, 2), 0x0009u);
}

TEST_F(SoftBreakTest, ReprogrammingAfterAReloadFindsTheOriginals)
{
    Open("sh4-big");
    link->Write(kRam, 2, 0x0009);
    const int slot = AllocateSoftBreakSlot(kRam);
    link->Write(kRam, 2, 0x000B);  // a new program was downloaded
    ReenableSoftBreakSlot(slot, true);
    EXPECT_TRUE(IsSoftBreakSlotEnabled(slot));
    EXPECT_EQ(GetSoftBreakSlotOriginal(slot), 0x000B);
    EXPECT_EQ(link->Read(kRam, 2), 0x000Bu);

    const int rom = AllocateSoftBreakSlot(kRom);
    ReenableSoftBreakSlot(rom, true);
    EXPECT_FALSE(IsSoftBreakSlotEnabled(rom));

    SetSoftBreakMemoryReady(false);
    ReenableSoftBreakSlot(slot, true);
    EXPECT_FALSE(IsSoftBreakSlotEnabled(slot));

    // dual core: a disabled slot found planted gets its original back
    DualCoreMode = EDualCoreMode::SplitChannels;
    link->Write(kRam, 2, kBreak);
    ReprogramSoftBreakSlotDual(slot, false);
    EXPECT_EQ(link->Read(kRam, 2), 0x000Bu);
    ReprogramSoftBreakSlotDual(slot, true);
    EXPECT_EQ(link->Read(kRam, 2), kBreak);
    EXPECT_TRUE(IsSoftBreakSlotEnabled(slot));
}

TEST_F(SoftBreakTest, SingleCoreRefreshRereadsOverlappingOriginals)
{
    Open("sh4-big");
    const int a = AllocateSoftBreakSlot(kRam), b = AllocateSoftBreakSlot(kRam + 4);
    link->Write(kRam, 4, 0x11112222);
    link->Write(kRam + 4, 4, 0x33334444);
    RefreshSoftBreakOriginals(kRam + 1, 1);
    EXPECT_EQ(GetSoftBreakSlotOriginal(a), 0x1111);
    EXPECT_NE(GetSoftBreakSlotOriginal(b), 0x3333);
}

// The code views read a little-endian target's image with the halves of each 32-bit word
// exchanged; the hidden originals must be where that fetch finds them, and never past a block.
TEST_F(SoftBreakTest, HiddenOriginalsFollowTheFetchLayout)
{
    for (const char* board : {"sh4-big", "sh4a-little"}) {
        SCOPED_TRACE(board);
        ResetSoftBreakState();
        ASSERT_TRUE(ParseLine(ParseSoftBreakKeyword, "0x003B 0"));
        Open(board);
        const uint32_t base = TargetBigEndian ? 0x0C001000 : 0x08001000;
        const uint16_t originals[4] = {0x1234, 0x5678, 0x9ABC, 0xDEF0};
        for (uint32_t i = 0; i < 4; ++i) {
            link->Write(base + 2 * i, 2, originals[i]);
            AllocateSoftBreakSlot(base + 2 * i);
        }
        CMemoryChunk image, shortImage;
        uint8_t* data = image.InsertRange(base, 8);
        std::memset(data, 0xEE, 8);
        uint8_t* shortData = shortImage.InsertRange(base, 7);
        std::memset(shortData, 0xEE, 7);

        HideSoftBreaksInImage(image);  // single core: memory never holds the breaks while stopped
        EXPECT_EQ(data[0], 0xEE);

        DualCoreMode = EDualCoreMode::SplitChannels;
        HideSoftBreaksInImage(image);
        HideSoftBreaksInImage(shortImage);
        const uint32_t swap = TargetBigEndian ? 0 : 2;
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t position = (2 * i) ^ swap;
            EXPECT_EQ(uint16_t(data[position] << 8 | data[position + 1]), originals[i]) << i;
        }
        // the word whose second byte lies past the short block is left out there
        const uint32_t cut = 6 ^ swap;
        EXPECT_EQ(shortData[cut], cut + 1 < 7 ? uint8_t(originals[3] >> 8) : 0xEE);
        DualCoreMode = EDualCoreMode::SingleCore;
        link.reset();
    }
}

TEST_F(SoftBreakTest, TriggerSettingReachesDualCoreTargetsOnly)
{
    Open("sh4a-dual");
    ProgramSoftBreakTrigger(1);
    EXPECT_TRUE(link->TakeLog().empty());
    EXPECT_EQ(GetSoftBreakTriggerBits(), 1u);
    DualCoreMode = EDualCoreMode::SplitChannels;
    ProgramSoftBreakTrigger(2);
    EXPECT_EQ(link->TakeLog(), (Lines{"ANDOR32 FFFC08E0 DFFFDFFF 20000000"}));
    EXPECT_EQ(GetSoftBreakTriggerBits(), 2u);
    ProgramSoftBreakTrigger(3);
    EXPECT_EQ(GetSoftBreakTriggerBits(), 3u);
    InitSoftBreakState();
    EXPECT_EQ(link->TakeLog().back(), "ANDOR32 FFFC08E0 DFFFDFFF 20002000");
}

}  // namespace
