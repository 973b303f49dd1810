// The call-stack and branch-trace rows and rules without a display: the trace pairs newest first
// with their point labels and tips, the display points and the bound of a restored selection, the
// Trace Setup dialog's button and edit rules, and the call-stack list's colours, Step Out choice,
// menu offers and levels.

#include "views/stack/core/CallFrameRows.h"
#include "views/stack/core/TraceRows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

// Record i branches from 0x1000 + 0x10 i to 0x2000 + 0x10 i (oldest first).
std::vector<STraceRecord> Records(uint32_t count)
{
    std::vector<STraceRecord> records;
    for (uint32_t i = 0; i < count; ++i)
        records.push_back({0x1000 + 0x10 * i, 0x2000 + 0x10 * i});
    return records;
}

std::string LocationOf(uint32_t address)
{
    char text[16];
    std::snprintf(text, sizeof text, "at %X", address);
    return text;
}

TEST(TraceRows, PairsOfTheNewestRecordsDestinationFirst)
{
    struct SCase {
        uint32_t records, points, pairs;
    };
    for (const SCase& c : {SCase{100, 16, 16}, SCase{5, 16, 5}, SCase{16, 16, 16}, SCase{100, 0, 0},
                           SCase{0, 16, 0}, SCase{1024, 1024, 1024}}) {
        SCOPED_TRACE(testing::Message() << c.records << " records, " << c.points << " points");
        const std::vector<STraceRecord> records = Records(c.records);
        const std::vector<STraceRow> rows = BuildTraceRows(records.data(), c.records, c.points, LocationOf);
        ASSERT_EQ(rows.size(), 2u * c.pairs);
        for (uint32_t k = 0; k < c.pairs; ++k) {
            const STraceRecord& record = records[c.records - 1 - k];
            const STraceRow& upper = rows[2 * k];
            const STraceRow& lower = rows[2 * k + 1];
            EXPECT_EQ(upper.label, "");
            EXPECT_EQ(upper.image, 0);
            EXPECT_EQ(upper.address, record.destination);
            EXPECT_EQ(upper.location, LocationOf(record.destination));
            EXPECT_EQ(lower.label, TracePointLabel(k));
            EXPECT_EQ(lower.image, 1);
            EXPECT_EQ(lower.address, record.source);
            EXPECT_EQ(lower.location, LocationOf(record.source));
        }
    }
    // With 100 records and 16 points: the newest destination first, the last row the source of
    // point -15.
    const std::vector<STraceRecord> records = Records(100);
    const std::vector<STraceRow> rows = BuildTraceRows(records.data(), 100, 16, LocationOf);
    EXPECT_EQ(rows.front().addressText, "00002630");
    EXPECT_EQ(rows.back().label, "  -15");
    EXPECT_EQ(rows.back().addressText, "00001540");
    // No record buffer at all: no rows, whatever the count says.
    EXPECT_TRUE(BuildTraceRows(nullptr, 16, 16, LocationOf).empty());
}

TEST(TraceRows, LabelsTipsAndTheRestoredSelection)
{
    EXPECT_EQ(TracePointLabel(0), "    0");
    EXPECT_EQ(TracePointLabel(1), "   -1");
    EXPECT_EQ(TracePointLabel(1023), " -1023");
    EXPECT_EQ(TraceRowTip(0), "Point 0: Destination");
    EXPECT_EQ(TraceRowTip(1), "Point 0: Branch");
    EXPECT_EQ(TraceRowTip(3), "Point -1: Branch");  // the fourth row
    EXPECT_EQ(TraceRowTip(30), "Point -15: Destination");

    // The remembered row comes back only while the rebuilt list still has it.
    EXPECT_EQ(RestoredTraceRow(5, 32), 5);
    EXPECT_EQ(RestoredTraceRow(31, 32), 31);
    EXPECT_EQ(RestoredTraceRow(32, 32), -1);
    EXPECT_EQ(RestoredTraceRow(50, 32), -1);  // fewer points now than when it was selected
    EXPECT_EQ(RestoredTraceRow(-1, 32), -1);
    EXPECT_EQ(RestoredTraceRow(0, 0), -1);

    EXPECT_EQ(DefaultTracePoints(0), 0u);
    EXPECT_EQ(DefaultTracePoints(8), 8u);
    EXPECT_EQ(DefaultTracePoints(128), 16u);
}

TEST(TraceSetup, TheButtonBetweenMaximumAndDefault)
{
    // Capacity 8: the default is the maximum; the button reads Max = 8 and is usable only while
    // the number differs from 8.
    CTraceSetupState small(8, DefaultTracePoints(8), true, 8);
    EXPECT_EQ(small.ButtonText(), "Max = 8");
    EXPECT_FALSE(small.ButtonEnabled());
    EXPECT_TRUE(small.NumberEnabled());
    small.NumberChanged(5);
    EXPECT_TRUE(small.ButtonEnabled());
    EXPECT_EQ(small.ButtonClicked(), 8u);
    EXPECT_FALSE(small.ButtonEnabled());
    EXPECT_EQ(small.ButtonText(), "Max = 8");

    // Capacity 256 with 256 points: "Default"; a click puts 16 and the button reads Max = 256.
    CTraceSetupState large(256, DefaultTracePoints(256), true, 256);
    EXPECT_EQ(large.ButtonText(), "Default");
    EXPECT_TRUE(large.ButtonEnabled());
    EXPECT_EQ(large.ButtonClicked(), 16u);
    EXPECT_EQ(large.ButtonText(), "Max = 256");
    EXPECT_EQ(large.ButtonClicked(), 256u);
    EXPECT_EQ(large.ButtonText(), "Default");
    large.NumberChanged(100);
    EXPECT_EQ(large.ButtonText(), "Max = 256");

    // Tracing off: the number and the button are off; switching it on brings them back.
    CTraceSetupState off(256, 16, false, 16);
    EXPECT_FALSE(off.NumberEnabled());
    EXPECT_FALSE(off.ButtonEnabled());
    off.EnableClicked(true);
    EXPECT_TRUE(off.NumberEnabled());
    EXPECT_TRUE(off.ButtonEnabled());
    off.EnableClicked(false);
    EXPECT_FALSE(off.ButtonEnabled());
    CTraceSetupState offAtMaximum(8, 8, false, 8);
    offAtMaximum.EnableClicked(true);
    EXPECT_FALSE(offAtMaximum.ButtonEnabled());

    EXPECT_TRUE(large.AcceptsPoints(0));
    EXPECT_TRUE(large.AcceptsPoints(256));
    EXPECT_FALSE(large.AcceptsPoints(257));
}

TEST(CallFrameRules, ColoursStepOutMenuAndLevels)
{
    EXPECT_EQ(CallFrameColours(0), (SFrameColours{{0, 32, 255}, {255, 208, 0}}));
    EXPECT_EQ(CallFrameColours(2), (SFrameColours{{208, 0, 255}, {32, 255, 0}}));

    EXPECT_TRUE(StepOutRunsToReturnAddress(4, 0x0C0010C2));
    EXPECT_FALSE(StepOutRunsToReturnAddress(1, 0x0C0010C2));  // a single frame: the ordinary Step Out
    EXPECT_FALSE(StepOutRunsToReturnAddress(4, 0));

    EXPECT_TRUE(IsReturnOffered(2, true));
    EXPECT_FALSE(IsReturnOffered(0, true));
    EXPECT_FALSE(IsReturnOffered(-1, true));
    EXPECT_FALSE(IsReturnOffered(2, false));
    EXPECT_TRUE(IsDisplayLevelsOffered(4, true));
    EXPECT_FALSE(IsDisplayLevelsOffered(0, true));
    EXPECT_FALSE(IsDisplayLevelsOffered(4, false));

    struct SCase {
        const char* text;
        std::optional<int> levels;
    };
    for (const SCase& c : {SCase{"1", 1}, SCase{"64", 64}, SCase{" 16 ", 16}, SCase{"0", std::nullopt},
                           SCase{"65", std::nullopt}, SCase{"-3", std::nullopt}, SCase{"", std::nullopt},
                           SCase{"1x", std::nullopt}, SCase{"99999999999999999999", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseCallLevels(c.text), c.levels);
    }
}

}  // namespace
