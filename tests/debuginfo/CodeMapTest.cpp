/*
 * Feeds short literal inputs to the expression scanner, the mixed code map and the code address
 * list, and compares the results with values worked out by hand, so no program has to be loaded.
 * The scanner cases go through one helper that turns a text into pairs of token and access
 * operator. The container cases fix the sort order, what happens to duplicates and empty ranges,
 * and the index the searches return.
 */
#include "debuginfo/CodeMap.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<std::string, int>> Tokens(const char* text)
{
    ExpressionScanner scanner;
    scanner.SetText(text);
    std::vector<std::pair<std::string, int>> tokens;
    // A failed NextToken must end the loop too: in "a+b" the scanner stops in front of the plus
    // sign and AtEnd stays false.
    while (!scanner.AtEnd() && scanner.NextToken())
        tokens.emplace_back(scanner.GetToken(), scanner.GetAccessOperator());
    return tokens;
}

TEST(ExpressionScanner, TokensAndOperators)
{
    using T = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(Tokens("a.b"), (T{{"a", 0}, {"b", 1}}));
    // The number is the operator in front of the token: 0 for none, 1 for a dot, 2 for an arrow.
    // Brackets belong to their token, so the spaces and the plus sign inside them do not split it.
    EXPECT_EQ(Tokens("p->list[i + 1].name"), (T{{"p", 0}, {"list[i + 1]", 2}, {"name", 1}}));
    EXPECT_EQ(Tokens("a::b<c>(d)"), (T{{"a::b<c>(d)", 0}}));
    EXPECT_EQ(Tokens("  x"), (T{{"x", 0}}));
    EXPECT_EQ(Tokens("->x"), (T{{"x", 2}}));
    // A minus sign without ">" is skipped and counts as no operator.
    EXPECT_EQ(Tokens("-x"), (T{{"x", 0}}));
    EXPECT_EQ(Tokens("a[b[1]]c"), (T{{"a[b[1]]c", 0}}));
    EXPECT_EQ(Tokens("f(a(b)c)d"), (T{{"f(a(b)c)d", 0}}));
    EXPECT_EQ(Tokens("a[open"), (T{{"a[open", 0}})) << "an unclosed group runs to the end";
    EXPECT_EQ(Tokens("a+b"), (T{{"a", 0}}));

    ExpressionScanner empty;
    empty.SetText("");
    EXPECT_FALSE(empty.NextToken());
    EXPECT_TRUE(empty.AtEnd());

    ExpressionScanner plus;
    plus.SetText("a+b");
    EXPECT_TRUE(plus.NextToken());
    EXPECT_FALSE(plus.NextToken());
    EXPECT_FALSE(plus.AtEnd()) << "the cursor stays on the plus sign";
    // SetText on a scanner that stopped midway starts afresh, with no operator left over.
    plus.SetText("much.longer.text.than.before");
    EXPECT_EQ(plus.GetAccessOperator(), 0);
    ASSERT_TRUE(plus.NextToken());
    EXPECT_STREQ(plus.GetToken(), "much");
}

TEST(CodeMaps, MixedCodeMapOrder)
{
    CMixedCodeMap map;
    // Insert sorts by line and then by address, and drops the range of length 0, so five inserts
    // leave four entries.
    for (const SMixedCodeRange& range :
         {SMixedCodeRange{5, 0, 0x100, 4}, SMixedCodeRange{3, 0, 0x200, 4}, SMixedCodeRange{5, 0, 0x080, 4},
          SMixedCodeRange{5, 0, 0x100, 8}, SMixedCodeRange{9, 0, 0x300, 0}})
        map.Insert(range);
    ASSERT_EQ(map.GetCount(), 4);
    EXPECT_EQ(map[0].line, 3u);
    EXPECT_EQ(map[1].address, 0x080u);
    EXPECT_EQ(map[2].length, 4u);
    EXPECT_EQ(map[3].length, 8u) << "the last inserted of two equal ranges comes second";
    EXPECT_EQ(map.GetLastLineMark(), 5u);
    map.SetUnitIndex(3);
    map.SetFileNumber(2);
    map.Clear();
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_EQ(map.GetLastLineMark(), 0u);
    EXPECT_EQ(map.GetUnitIndex(), 3);
    EXPECT_EQ(map.GetFileNumber(), 2);
}

TEST(CodeMaps, CodeAddressList)
{
    CCodeAddressList list;
    list.Insert(0x200);
    list.Insert(0x100);
    // InsertUnique leaves an address that is present alone; Insert stores it again.
    list.InsertUnique(0x200);
    EXPECT_EQ(list.GetCount(), 2);
    list.Insert(0x200);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list[0], 0x100u);
    EXPECT_EQ(list[2], 0x200u);
}

// The painters' starting points: by line in any map, by end line in a map a listing build wrote
// (here the ranges of lines 2 and 5, then the end entry).
TEST(CodeMaps, SearchesByLineAndEndLine)
{
    CMixedCodeMap map;
    EXPECT_EQ(map.FindFirstFrom(0), 0);
    EXPECT_EQ(map.FindFirstEndingAfter(0), 0);
    // Unlike Insert, Add keeps entries of length 0.
    map.Add(SMixedCodeRange{2, 5, 0x100, 6});
    map.Add(SMixedCodeRange{6, 8, 0x106, 4});
    map.Add(SMixedCodeRange{9, 9, 0x10A, 0});
    map.Add(SMixedCodeRange{12, 12, 0, 0});
    struct Case {
        uint32_t line;
        int32_t from;
        int32_t endingAfter;
    };
    for (const Case& c :
         {Case{0, 0, 0}, Case{2, 0, 0}, Case{3, 1, 0}, Case{4, 1, 0}, Case{5, 1, 1}, Case{6, 1, 1},
          Case{7, 2, 1}, Case{8, 2, 2}, Case{9, 2, 3}, Case{12, 3, 4}, Case{13, 4, 4}}) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(map.FindFirstFrom(c.line), c.from);
        EXPECT_EQ(map.FindFirstEndingAfter(c.line), c.endingAfter);
    }
}

}  // namespace
