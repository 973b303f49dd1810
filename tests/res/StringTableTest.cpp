/*
 * Checks the built-in string table from three sides: its own structure, the references the error
 * table makes into it, and a sample of texts compared character by character. The lookups are
 * tested against the table itself, so a new entry is covered without a change here. An unknown id
 * gives null from FindResourceString but an empty string from LoadResourceString, and callers have
 * to tell the two apart.
 */
#include "res/StringTable.h"
#include "foundation/Error.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(StringTable, IdsAscendAndLookupsFindEveryEntry)
{
    int count = 0;
    const SStringEntry* table = GetStringTable(&count);
    ASSERT_GT(count, 0);
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            // Strictly less, so a duplicate id fails as well as one out of order.
            EXPECT_LT(table[i - 1].id, table[i].id);
        }
        // Finding each entry by its own id covers the first and last rows too, where a search is
        // most easily off by one.
        EXPECT_STREQ(FindResourceString(table[i].id), table[i].text);
    }
    EXPECT_EQ(FindResourceString(1), nullptr);
    EXPECT_EQ(LoadResourceString(1), "");
    EXPECT_EQ(LoadResourceString(2001), "Completed");
}

TEST(StringTable, EveryErrorRowResolvesItsMessageAndLogText)
{
    for (int code = 0; code < kErrorTableSize; ++code) {
        const SErrorEntry* entry = FindErrorEntry(code);
        // Codes may have gaps; a number without an entry has no texts to check.
        if (!entry)
            continue;
        EXPECT_NE(FindResourceString(entry->message), nullptr) << "code " << code;
        // Only these two display kinds need the second text, the one for the log. For the others
        // the extra field is not looked up, so an id without a string there is no failure.
        if (entry->display == EErrorDisplay::ShowErrorBoxAndLog ||
            entry->display == EErrorDisplay::ShowErrorBoxFormattedAndLog) {
            EXPECT_NE(FindResourceString(entry->extra), nullptr) << "code " << code;
        }
    }
}

// Texts the program shows or stores exactly as they stand, including their typos, quotes and
// line breaks.
TEST(StringTable, RepresentativeTexts)
{
    // Placeholders such as %0*X and the embedded line breaks are part of the comparison, since a
    // changed conversion would no longer fit the arguments given to it.
    const struct {
        uint32_t id;
        const char* text;
    } cases[] = {
        {128, "Tevrin"},
        {140, "Source"},
        {141, "Breakpoints"},
        {149, "File"},
        {154, "Master Control"},
        {155, "Memory 1"},
        {162, "Memory 8"},
        {190, "Peripheral"},
        {1018, "Show Symbol Window\nSymbol Window"},
        {2000, "Ready"},
        {2004, "Running"},
        {2014, "Processing was canceled"},
        {2015, "Memory Filling from 0x%08X to 0x%08X by 0x%0*X."},
        {2025, "Command File was not read."},
        {2026, "Command File Error at line %d."},
        {2048, "Break at %08X."},
        {2052, "Command File Label Error \"%s\""},
        {2054, "Trigger%d Break at %08X."},
        {2112, "Debug Target Error [code:%04d]"},
        {2114,
         "The Key Code was not matched and the On-Chip Flash Memory was erased.\n"
         "Do you try again with the Special Key Code?"},
        {2117, "Target Moinitor Version not matched."},
        {2140, "Target has been reset or powered off.\nSetup again?"},
        {2145, "The Key Code was not matched."},
        {2230, "Line % 4d"},
        {2232, "%s Line %d (+0x%X)"},
        {2237, "Save"},
        {32935, "Previous View Point"},
        {33034, "Switch soft break action\nSoft Break Action"},
        {33046, "Load memory datas from file"},
        {57344, "Tevrin"},
        {57345, "Ready"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(FindResourceString(c.id), c.text) << "id " << c.id;

    // Ids the program never defined stay absent, so callers keep their previous text.
    for (uint32_t id : {0u, 144u, 2003u, 2016u, 2143u, 2211u, 65535u})
        EXPECT_EQ(FindResourceString(id), nullptr) << "id " << id;
    // For this text only the presence of a line break is fixed, not the wording.
    EXPECT_NE(std::strchr(FindResourceString(2141), '\n'), nullptr);
}

}  // namespace
