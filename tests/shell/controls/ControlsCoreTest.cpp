// The common controls' widget-free logic: item text cuts, shortening to a column, the column
// tables read through the facade, and the log's line bound.

#include "shell/controls/FakePaneFrame.h"
#include "shell/controls/core/ColumnTable.h"
#include "shell/controls/core/ItemText.h"
#include "shell/controls/core/ListRows.h"
#include "shell/controls/core/LogLines.h"
#include "shell/core/ProfileStore.h"

#include <gtest/gtest.h>

namespace {

// Eight pixels a character (UTF-8 sequences count once).
int FixedMeasure(std::string_view text)
{
    int characters = 0;
    // Continuation bytes have the form 10xxxxxx, so masking with 0xC0 leaves 0x80 and they add
    // nothing. "K\xC3\xA4se" is 5 bytes but 4 characters, giving 32 pixels.
    for (char c : text)
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return characters * 8;
}

TEST(ItemTextTest, TextsAreCutTo259Characters)
{
    // 300 lies over the limit and 259 exactly on it, so an off-by-one in either direction fails
    // one of these two checks.
    EXPECT_EQ(CutItemText(std::string(300, 'a')), std::string(259, 'a'));
    EXPECT_EQ(CutItemText(std::string(259, 'b')), std::string(259, 'b'));
    EXPECT_EQ(CutItemText("short"), "short");
    // A character of several bytes counts once and is never split.
    std::string wide;
    // Each character takes two bytes, 600 in all. Since 259 is odd, a cut counted in bytes would
    // end in the middle of a character.
    for (int i = 0; i < 300; ++i)
        wide += "\xC3\xA4";
    const std::string cut = CutItemText(wide);
    EXPECT_EQ(cut.size(), 259u * 2);
    EXPECT_EQ(FixedMeasure(cut), 259 * 8);
}

TEST(ItemTextTest, ShorteningToAColumn)
{
    struct Case {
        const char* text;
        int width;
        int margin;
        const char* expected;
        bool shortened;
    } cases[] = {
        {"", 10, 12, "", false},                    // empty text stays
        {"abcdef", 60, 12, "abcdef", false},        // 48 + 12 fits exactly
        {"abcdefg", 60, 12, "abc...", true},        // 24 + 24 + 12
        {"abcdefghij", 90, 12, "abcdef...", true},  // 48 + 24 + 12
        {"abcdef", 5, 4, "a...", true},             // nothing fits: one character is left
        {"K\xC3\xA4se-Preis", 60, 4, "K\xC3\xA4se...", true},
    };
    // A text stays whole when its measure plus the margin is at most the width. Otherwise it keeps
    // the longest start that still fits together with "..." (24 pixels) and the margin, but at
    // least one character. The last case has 10 characters: 80 + 4 exceeds 60, while 4 characters
    // give 32 + 24 + 4 = 60. The empty text stays unshortened although its margin of 12 alone
    // exceeds 10.
    for (const Case& c : cases) {
        const SFittedText fitted = ShortenTextToFit(c.text, c.width, c.margin, FixedMeasure);
        EXPECT_EQ(fitted.text, c.expected) << c.text << " in " << c.width;
        EXPECT_EQ(fitted.shortened, c.shortened) << c.text;
    }
}

TEST(ListRowsTest, RowsKeepTheirTextsAndData)
{
    CListRows rows;
    EXPECT_EQ(rows.Insert(5, "first"), 0);  // clamped to the end
    // Inserting in front moves "first" down to row 1, which the following calls rely on.
    EXPECT_EQ(rows.Insert(0, "zero", 2), 0);
    EXPECT_TRUE(rows.SetText(1, 3, "far column"));
    EXPECT_EQ(rows.Text(1, 3), "far column");
    // Column 2 was skipped when column 3 was set, so it reads as empty, just as a row that does
    // not exist does.
    EXPECT_EQ(rows.Text(1, 2), "");
    EXPECT_EQ(rows.Text(7, 0), "");
    EXPECT_TRUE(rows.SetData(0, 42));
    EXPECT_EQ(rows.Row(0)->image, 2);
    EXPECT_EQ(rows.Row(0)->data, 42);
    // With two rows, index 2 is one past the end. Unlike Insert, SetText refuses such an index
    // instead of clamping it.
    EXPECT_FALSE(rows.SetText(2, 0, "x"));
    EXPECT_FALSE(rows.SetText(0, -1, "x"));
    EXPECT_TRUE(rows.Remove(0));
    EXPECT_EQ(rows.Text(0, 0), "first");
    // "first" has moved up to row 0, so row 1 no longer exists.
    EXPECT_FALSE(rows.Remove(1));
}

// Each entry is a title id followed by the default width.
constexpr SColumnDef kDefaults[] = {{2210, 100}, {2212, 80}, {2214, 60}};

TEST(ColumnTableTest, DefaultsStandWhereNothingIsStored)
{
    // The frame is not passed to LoadColumnTable, so it has to exist before the call and outlive
    // it.
    CFakePaneFrame frame;
    const std::vector<SColumnDef> table = LoadColumnTable("Registers", kDefaults, 3);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].titleId, 2210u);
    EXPECT_EQ(table[1].width, 80);
    EXPECT_EQ(table[2].width, 60);
}

TEST(ColumnTableTest, StoredWidthsAreClampedAndPartialOnesKept)
{
    CFakePaneFrame frame;
    frame.widths["Watch"] = {-5, 99999, 70};
    std::vector<SColumnDef> table = LoadColumnTable("Watch", kDefaults, 3);
    EXPECT_EQ(table[0].width, 0);
    EXPECT_EQ(table[1].width, kMaxColumnWidth);
    EXPECT_EQ(table[2].width, 70);
    EXPECT_EQ(table[0].titleId, 2210u);  // titles are never stored

    // Fewer widths than columns: what was read stays, the rest keeps the defaults.
    frame.widths["Watch"] = {33};
    table = LoadColumnTable("Watch", kDefaults, 3);
    EXPECT_EQ(table[0].width, 33);
    EXPECT_EQ(table[1].width, 80);
}

TEST(ColumnTableTest, ALaterLoadFitsTheColumnsTheControlHas)
{
    const std::vector<SColumnDef> table = {{1, 11}, {2, 22}, {3, 33}};
    // The result has one width for each existing column: the table's where it has an entry,
    // otherwise the current one. Surplus table entries are dropped, and a fourth column beyond the
    // table keeps its 8.
    EXPECT_EQ(WidthsForExistingColumns(table, {5, 6}), (std::vector<int>{11, 22}));
    EXPECT_EQ(WidthsForExistingColumns(table, {5, 6, 7, 8}), (std::vector<int>{11, 22, 33, 8}));
    EXPECT_EQ(WidthsForExistingColumns({}, {5}), (std::vector<int>{5}));
}

TEST(ColumnTableTest, SavedWidthsGoUnderTheEntryInColumnOrder)
{
    CFakePaneFrame frame;
    SaveColumnTable("Call Stack", {80, 120, 60});
    EXPECT_EQ(frame.widths["Call Stack"], (std::vector<int>{80, 120, 60}));
}

TEST(LogLinesTest, TheNewestLinesStayWithinTheBound)
{
    CLogLineBuffer buffer;
    buffer.SetLimit(3);
    for (const char* line : {"one", "two", "three", "four", "five"})
        buffer.Add(line);
    EXPECT_EQ(buffer.Count(), 3u);
    // Without a count, Take hands out everything, ends each line with a newline and leaves the
    // buffer empty.
    EXPECT_EQ(buffer.Take(), "three\nfour\nfive\n");
    EXPECT_TRUE(buffer.IsEmpty());
    EXPECT_EQ(buffer.Take(), "");

    for (const char* line : {"six", "seven", "eight"})
        buffer.Add(line);
    EXPECT_EQ(buffer.Take(2), "six\nseven\n");  // the oldest first
    EXPECT_EQ(buffer.Take(5), "eight\n");

    buffer.SetLimit(0);  // no bound
    for (int i = 0; i < 1000; ++i)
        buffer.Add("x");
    EXPECT_EQ(buffer.Count(), 1000u);
    buffer.SetLimit(10);  // a lower bound trims at once
    EXPECT_EQ(buffer.Count(), 10u);
}

TEST(LogLinesTest, TheBoundIsASettingWrittenBackOnlyWhenStored)
{
    CProfileStore profile;
    SLogLineLimit limit = ReadLogLineLimit(profile);
    EXPECT_FALSE(limit.stored);
    EXPECT_EQ(limit.lines, kDefaultLogLineLimit);
    // The limit was not stored, so writing it back must leave no entry behind.
    WriteLogLineLimit(profile, limit);
    EXPECT_FALSE(profile.HasValue(kLogLimitSection, kLogLimitEntry));

    profile.WriteInt("Log", "MaxLines", 500);
    limit = ReadLogLineLimit(profile);
    EXPECT_TRUE(limit.stored);
    EXPECT_EQ(limit.lines, 500u);
    // A fresh store ensures that the 500 read below comes from the write and not from the earlier
    // entry.
    CProfileStore saved;
    WriteLogLineLimit(saved, limit);
    EXPECT_EQ(saved.GetInt("Log", "MaxLines", 0), 500u);

    // The largest 32-bit value must come back as the upper bound, not wrap to a negative or small
    // number.
    profile.WriteInt("Log", "MaxLines", 0xFFFFFFFF);
    EXPECT_EQ(ReadLogLineLimit(profile).lines, kMaxLogLineLimit);
}

}  // namespace
