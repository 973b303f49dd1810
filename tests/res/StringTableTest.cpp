#include "foundation/Error.h"
#include "res/StringTable.h"

#include <gtest/gtest.h>

namespace {

TEST(StringTable, IdsAscendAndLookupsFindEveryEntry)
{
    int count = 0;
    const SStringEntry* table = GetStringTable(&count);
    ASSERT_GT(count, 0);
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            EXPECT_LT(table[i - 1].id, table[i].id);
        }
        EXPECT_STREQ(FindResourceString(table[i].id), table[i].text);
    }
    EXPECT_EQ(FindResourceString(1), nullptr);
    EXPECT_EQ(LoadResourceString(1), "");
    EXPECT_EQ(LoadResourceString(2001), "Completed");
}

}  // namespace
