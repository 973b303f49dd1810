// The source text buffer: line ends (CR, LF, CR LF, LF CR) from committed fixture files and from
// generated ones, NUL bytes, the tab rule and the 510-column cap, cursor walks, and the expression
// under the mouse.

#include "views/code/SourceTextBuffer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string DataFile(const std::string& name)
{
    return std::string(TEVRIN_SOURCE_DIR) + "/tests/views/code/data/" + name;
}

std::string WriteTemp(const std::string& name, const std::string& bytes)
{
    const fs::path dir = fs::path(TEVRIN_BINARY_DIR) / "source-text-test";
    fs::create_directories(dir);
    const fs::path path = dir / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

std::vector<std::string> Lines(const SourceTextBuffer& buffer)
{
    std::vector<std::string> lines;
    SLineCursor cursor;
    buffer.FirstLine(cursor);
    for (uint32_t i = 0; i < buffer.GetLineCount(); ++i) {
        lines.emplace_back(buffer.GetText(cursor.start));
        EXPECT_EQ(cursor.next - cursor.start - 1, lines.back().size());
        buffer.NextLine(cursor);
    }
    return lines;
}

using Strings = std::vector<std::string>;

TEST(SourceTextBuffer, LineEndsOfGeneratedFiles)
{
    struct Case {
        const char* name;
        std::string bytes;
        Strings lines;
    };
    const Case cases[] = {
        {"crlf", "a\r\nb", {"a", "b"}},
        {"crlf_end", "a\r\n", {"a", ""}},
        {"lfcr_end", "a\n\r", {"a", ""}},
        {"crcr", "a\r\r", {"a", "", ""}},
        {"lflf", "a\n\nb", {"a", "", "b"}},
        {"empty", "", {}},
        {"one", "a", {"a"}},
        {"lf_end", "a\n", {"a", ""}},
        {"only_crlf", "\r\n", {"", ""}},
        {"crlfcrlf", "a\r\n\r\n", {"a", "", ""}},
        {"lone_cr", "\r", {"", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SourceTextBuffer buffer;
        EXPECT_TRUE(buffer.LoadFile(WriteTemp(c.name, c.bytes).c_str()));
        EXPECT_EQ(buffer.GetLineCount(), c.lines.size());
        EXPECT_EQ(Lines(buffer), c.lines);
    }
}

// The line-end rule written out plainly: a CR LF or LF CR pair ends one line, any other CR or LF
// one line each; a text ending with a line end has one more, empty line; NUL reads as a blank.
Strings SplitLikeTheEditor(const std::string& bytes)
{
    Strings lines;
    std::string line;
    bool endedWithLineEnd = false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char ch = bytes[i];
        if (ch == '\r' || ch == '\n') {
            lines.push_back(line);
            line.clear();
            const char partner = ch == '\r' ? '\n' : '\r';
            if (i + 1 < bytes.size() && bytes[i + 1] == partner)
                ++i;
            endedWithLineEnd = true;
        } else {
            line += ch == '\0' ? ' ' : ch;
            endedWithLineEnd = false;
        }
    }
    if (!line.empty() || endedWithLineEnd)
        lines.push_back(line);
    return lines;
}

// Random texts of line ends, NULs and letters, long enough that pairs straddle the reader's
// 256-byte buffer.
TEST(SourceTextBuffer, RandomLineEndsAcrossTheReadBuffer)
{
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    const char alphabet[] = {'\r', '\n', '\0', 'a', 'b', '\t'};
    for (int round = 0; round < 200; ++round) {
        std::string bytes(next() % 1200, 'x');
        for (char& ch : bytes)
            ch = alphabet[next() % sizeof alphabet];
        SCOPED_TRACE(round);
        SourceTextBuffer buffer;
        ASSERT_TRUE(buffer.LoadFile(WriteTemp("random.c", bytes).c_str()));
        ASSERT_EQ(Lines(buffer), SplitLikeTheEditor(bytes));
    }
}

TEST(SourceTextBuffer, CommittedFixturesWithEveryLineEnd)
{
    struct Case {
        const char* file;
        Strings lines;
    };
    const Case cases[] = {
        {"crlf.c", {"int a;", "int b;", "", "int c;"}},
        {"cr.c", {"one", "two", "", "three", ""}},
        {"lf.c", {"lf one", "lf\ttwo", ""}},
        {"mixed_ends.c", {"a", "b", "", "c"}},
        // NUL bytes become blanks: nothing after them is lost.
        {"nul.c", {"before after", "second  line", "third"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        SourceTextBuffer buffer;
        ASSERT_TRUE(buffer.LoadFile(DataFile(c.file).c_str()));
        EXPECT_EQ(Lines(buffer), c.lines);
    }
}

TEST(SourceTextBuffer, MissingFileLoadsAsEmptyText)
{
    SourceTextBuffer buffer;
    ASSERT_TRUE(buffer.LoadFile(DataFile("lf.c").c_str()));
    EXPECT_TRUE(buffer.LoadFile("/nonexistent/source.c"));
    EXPECT_EQ(buffer.GetLineCount(), 0u);
    EXPECT_EQ(buffer.GetLongestLine(), 0u);
    SLineCursor cursor;
    buffer.FirstLine(cursor);
    buffer.NextLine(cursor);
    EXPECT_EQ(cursor.start, 0u);
}

// A source file that is rewritten between two loads shows its new text; lines never read past
// the bytes the file had when it was opened.
TEST(SourceTextBuffer, FileChangedOnDisk)
{
    const std::string path = WriteTemp("changing.c", "old\n");
    SourceTextBuffer buffer;
    ASSERT_TRUE(buffer.LoadFile(path.c_str()));
    EXPECT_EQ(Lines(buffer), (Strings{"old", ""}));
    WriteTemp("changing.c", "new first\r\nnew second");
    ASSERT_TRUE(buffer.LoadFile(path.c_str()));
    EXPECT_EQ(Lines(buffer), (Strings{"new first", "new second"}));

    // A reader opened on the short file stops at its size even when the file grows meanwhile.
    WriteTemp("growing.c", "ab\n");
    SourceLineReader reader;
    const std::string growing = WriteTemp("growing.c", "ab\n");
    ASSERT_EQ(reader.Open(growing.c_str()), 3u);
    std::ofstream(growing, std::ios::binary | std::ios::app) << "cdefghijklmnop\n";
    char block[5] = {'x', 'x', 'x', 'x', 'x'};
    char* after = reader.ReadLine(block);
    EXPECT_EQ(after, block + 3);
    EXPECT_STREQ(block, "ab");
    EXPECT_EQ(reader.ReadLine(after), after);
    EXPECT_EQ(after[0], 'x');
}

TEST(SourceTextBuffer, WidthsByTheTabRule)
{
    SourceTextBuffer buffer;
    EXPECT_EQ(buffer.LineWidth(std::string(600, 'x').c_str()), 510u);
    EXPECT_EQ(buffer.LineWidth("\tx"), 5u);
    EXPECT_EQ(buffer.LineWidth("ab\tc"), 5u);
    EXPECT_EQ(buffer.LineWidth(""), 0u);
    ASSERT_TRUE(buffer.SetTabWidth(8));
    EXPECT_EQ(buffer.LineWidth("ab\tc"), 9u);
    EXPECT_FALSE(buffer.SetTabWidth(0));
    EXPECT_FALSE(buffer.SetTabWidth(33));
    EXPECT_EQ(buffer.GetTabWidth(), 8u);

    ASSERT_TRUE(buffer.SetTabWidth(4));
    const char* line = "ab\tc";
    EXPECT_EQ(buffer.ColumnToChar(line, 0), line);
    EXPECT_EQ(buffer.ColumnToChar(line, 2), line + 2);
    EXPECT_EQ(buffer.ColumnToChar(line, 3), line + 2);  // inside the tab
    EXPECT_EQ(buffer.ColumnToChar(line, 4), line + 3);
    EXPECT_EQ(buffer.ColumnToChar(line, 9), line + 4);  // beyond: the NUL

    char expanded[SourceTextBuffer::kExpandedLineSize];
    EXPECT_EQ(buffer.ExpandTabs(expanded, "ab\tc\td"), 9u);
    EXPECT_STREQ(expanded, "ab  c   d");
    EXPECT_EQ(buffer.ExpandTabs(expanded, std::string(600, 'y').c_str()), 510u);
    EXPECT_EQ(std::string(expanded), std::string(510, 'y'));
    // A tab whose stop would reach column 510 ends the line before it.
    EXPECT_EQ(buffer.ExpandTabs(expanded, (std::string(508, 'z') + "\tq").c_str()), 508u);
    EXPECT_EQ(buffer.ExpandTabs(expanded, (std::string(505, 'z') + "\tq").c_str()), 509u);
    EXPECT_EQ(buffer.ExpandTabs(expanded, (std::string(504, 'z') + "\tq").c_str()), 509u);

    // The span width is not capped and stops at the cursor's next offset.
    const std::string path = WriteTemp("span.c", std::string(600, 'w') + "\n\tab");
    ASSERT_TRUE(buffer.LoadFile(path.c_str()));
    SLineCursor cursor;
    buffer.FirstLine(cursor);
    EXPECT_EQ(buffer.SpanWidth(cursor), 600u);
    EXPECT_EQ(buffer.GetLongestLine(), 510u);
    buffer.NextLine(cursor);
    cursor.next = cursor.start + 2;
    EXPECT_EQ(buffer.SpanWidth(cursor), 5u);
}

TEST(SourceTextBuffer, LongestLineFollowsTheTabWidth)
{
    SourceTextBuffer buffer;
    ASSERT_TRUE(buffer.LoadFile(WriteTemp("tabs.c", "\t\tx\nshort\n").c_str()));
    EXPECT_EQ(buffer.GetLongestLine(), 9u);
    buffer.SetTabWidth(8);
    buffer.RecomputeLongestLine();
    EXPECT_EQ(buffer.GetLongestLine(), 17u);
}

TEST(SourceTextBuffer, CursorWalks)
{
    std::string text;
    for (int i = 0; i < 120; ++i)
        text += (i % 7 == 3 ? std::string() : "line " + std::to_string(i)) + "\n";
    SourceTextBuffer buffer;
    ASSERT_TRUE(buffer.LoadFile(WriteTemp("walk.c", text).c_str()));
    ASSERT_EQ(buffer.GetLineCount(), 121u);
    auto expected = [](uint32_t i) {
        return i % 7 == 3 || i == 120 ? std::string() : "line " + std::to_string(i);
    };

    // PrevLine from line 1 of a text whose line 0 is not empty reaches offset 0.
    SLineCursor cursor;
    buffer.LocateLine(cursor, 1);
    buffer.PrevLine(cursor);
    EXPECT_EQ(cursor.start, 0u);
    buffer.PrevLine(cursor);
    EXPECT_EQ(cursor.start, 0u);

    // Every move, forward, backward and restarted from the top, lands on the right line.
    const uint32_t moves[][2] = {{100, 60}, {100, 40}, {0, 120}, {120, 0}, {5, 4},
                                 {4, 3},    {3, 2},    {50, 50}, {10, 11}};
    for (const auto& move : moves) {
        SCOPED_TRACE(std::to_string(move[0]) + " -> " + std::to_string(move[1]));
        buffer.LocateLine(cursor, move[0]);
        buffer.MoveCursor(cursor, move[0], move[1]);
        EXPECT_EQ(buffer.GetText(cursor.start), expected(move[1]));
        EXPECT_EQ(cursor.next - cursor.start - 1, expected(move[1]).size());
    }
    // The last line stays the last line.
    buffer.LocateLine(cursor, 120);
    const SLineCursor last = cursor;
    buffer.NextLine(cursor);
    EXPECT_EQ(cursor.start, last.start);
    buffer.LocateLine(cursor, 500);
    EXPECT_EQ(cursor.start, last.start);
}

class ExpressionRangeTest : public ::testing::Test {
protected:
    // The expression when the mouse is on the character at the marker's place in the line.
    std::string ExpressionAt(const std::string& line, size_t at)
    {
        EXPECT_TRUE(
            buffer.LoadFile(WriteTemp("expression.c", "first line\n" + line + "\nlast(x)\n").c_str()));
        SLineCursor cursor;
        buffer.LocateLine(cursor, 1);
        const SExpressionRange range =
            buffer.GetExpressionRange(buffer.GetText(cursor.start + static_cast<uint32_t>(at)));
        std::vector<char> compact(range.end - range.start + 1);
        buffer.CompactExpression(compact.data(), range);
        return compact.data();
    }
    SourceTextBuffer buffer;
};

TEST_F(ExpressionRangeTest, ExpressionsUnderTheMouse)
{
    struct Case {
        std::string line;
        std::string at;  // the text the mouse is on: its first occurrence
        std::string expected;
    };
    const Case cases[] = {
        {"x = p->next;", "next", "p->next"},
        {"a.b.c", "b", "a.b"},
        {"y = ns::value;", "value", "ns::value"},
        {"ns::value", "ns", "ns::value"},
        {"f(y).x", "x", "f(y).x"},
        {"T<int>::v", "v", "T<int>::v"},
        {"table[i].field = 0", "field", "table[i].field"},
        {"list->head.next", "next", "list->head.next"},
        {"p  ->  next", "next", "p->next"},
        {"a . b", "b", "a.b"},
        {"a = b", " ", ""},
        {"(x)", ")", ""},
        {"x + .y", "y", "y"},
        {"a->->b", "b", "b"},
        {"q", "q", "q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line + " at " + c.at);
        EXPECT_EQ(ExpressionAt(c.line, c.line.find(c.at)), c.expected);
    }
}

// The range never leaves its line, not even across the line's NUL.
TEST_F(ExpressionRangeTest, RangeStaysInItsLine)
{
    EXPECT_EQ(ExpressionAt("value", 0), "value");
    EXPECT_EQ(ExpressionAt("::value", 2), "value");
    EXPECT_EQ(ExpressionAt("a::", 0), "a");
    EXPECT_EQ(ExpressionAt("x)", 0), "x");
    EXPECT_EQ(ExpressionAt(").x", 2), "x");
    EXPECT_EQ(ExpressionAt(">::v", 3), "v");
}

TEST(SourceTextBuffer, CompactKeepsOneBlankBetweenWords)
{
    SourceTextBuffer buffer;
    ASSERT_TRUE(buffer.LoadFile(WriteTemp("compact.c", "p \t->  next\nunsigned   int").c_str()));
    char out[32];
    EXPECT_EQ(buffer.CompactExpression(out, SExpressionRange{0, 11}), 7u);
    EXPECT_STREQ(out, "p->next");
    EXPECT_EQ(buffer.CompactExpression(out, SExpressionRange{12, 26}), 12u);
    EXPECT_STREQ(out, "unsigned int");
    EXPECT_EQ(buffer.FindMatchingOpen(buffer.GetText(), '(', ')'), nullptr);
}

}  // namespace
