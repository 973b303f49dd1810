/*
 * Tests command-line scanning from single tokens up to whole files. A line is loaded into a
 * buffer, NextToken walks through it, and each number getter takes the next token. A reader adds a
 * keyword table on top, matches the first word of a line and passes its index to OnKeyword. When a
 * file is read, a line that is not accepted becomes an error whose code depends on the entry point
 * used. The recording reader keeps the indexes, so the tests can check which keywords arrived and
 * in what order.
 */
#include "foundation/LineScanner.h"
#include "foundation/Error.h"
#include "foundation/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Tokens(const char* line)
{
    CCommandBuffer buffer;
    buffer.SetLine(line);
    std::vector<std::string> tokens;
    // NextToken returns the token length, so zero ends the loop. The token lies inside the longer
    // line, which is why the string is built from pointer and length.
    while (buffer.NextToken())
        tokens.emplace_back(buffer.GetToken(), buffer.tokenLength);
    // Once the line is done, further scans find nothing either.
    EXPECT_EQ(buffer.NextToken(), 0u);
    return tokens;
}

using Strings = std::vector<std::string>;

TEST(CommandBufferTest, TokensSeparatorsAndComments)
{
    EXPECT_EQ(Tokens("CPU SH7206 / comment"), (Strings{"CPU", "SH7206"}));
    EXPECT_EQ(Tokens("CPU SH7206/comment"), (Strings{"CPU", "SH7206"}));
    EXPECT_EQ(Tokens("A,B"), (Strings{"A", "B"}));
    EXPECT_EQ(Tokens(",,,"), Strings{});
    EXPECT_EQ(Tokens(""), Strings{});
    EXPECT_EQ(Tokens("\tX\r\n"), (Strings{"X"}));
    EXPECT_EQ(Tokens("a/b c"), (Strings{"a"}));  // the slash ends the token and starts a comment
    EXPECT_EQ(Tokens("//all comment"), Strings{});
    // The path begins with a slash and is therefore taken as a comment, so an absolute path does
    // not come through as a token.
    EXPECT_EQ(Tokens("FILE /home/user/mon.bin"), (Strings{"FILE"}));
}

TEST(CommandBufferTest, LenientNumbers)
{
    // Leading blanks are skipped, a 0x prefix selects hexadecimal, and characters that are not
    // digits are passed over, so "1a2" gives 12. Overflow wraps: 4294967296 is 2 to the power of
    // 32 and leaves 0.
    struct SCase {
        const char* text;
        uint32_t number;
    } const cases[] = {
        {"  0x1F", 31}, {"12", 12},      {"0X", 0},         {"1a2", 12}, {"", 0},
        {" \t ", 0},    {"\t0xff", 255}, {"4294967296", 0}, {"x0x1", 1},
    };
    for (const auto& test : cases)
        EXPECT_EQ(ParseNumber(test.text, StringLength(test.text)), test.number) << test.text;
    // Nine digits do not fit into 32 bits. Each new digit pushes the earlier ones up, so the
    // leading 1 drops out and the last eight remain.
    EXPECT_EQ(ParseHex32("123456789", 9), 0x23456789u);
    // Characters that are not hex digits are passed over, here H, the quote, the underscore, the
    // dash and the colon.
    EXPECT_EQ(ParseHex64("H'12_34-ab:CD", 13), 0x1234ABCDu);
    EXPECT_EQ(ParseHex64("123456789ABCDEF01", 17), 0x23456789ABCDEF01ull);
    EXPECT_EQ(ParseDecimal("1-2-3", 5), 123u);

    CCommandBuffer buffer;
    buffer.SetLine("RANGE 0x100,200 ffff8000 12a / 77");
    uint32_t value = 5;
    uint64_t wide = 0;
    // Steps over the keyword. Each getter below then moves on to the following token, so their
    // order has to match the line.
    buffer.NextToken();
    EXPECT_TRUE(buffer.GetNumber(value));
    EXPECT_EQ(value, 0x100u);
    EXPECT_TRUE(buffer.GetDecimal(value));
    EXPECT_EQ(value, 200u);
    EXPECT_TRUE(buffer.GetHex64(wide));
    // The upper half stays zero: a 32-bit address with its top bit set is not sign-extended.
    EXPECT_EQ(wide, 0xFFFF8000u);
    EXPECT_TRUE(buffer.GetHex(value));
    EXPECT_EQ(value, 0x12Au);
    // After 12a comes a comment, so 77 is not seen. The getter answers false and leaves the value
    // from the previous call untouched.
    EXPECT_FALSE(buffer.GetHex(value));
    EXPECT_EQ(value, 0x12Au);
}

TEST(CommandBufferTest, StringHelpers)
{
    // The first argument is the prefix and the second the longer text, so swapping them changes
    // the answer.
    EXPECT_TRUE(IsPrefix("CPU", "CPU_ID"));
    EXPECT_FALSE(IsPrefix("CPU_ID", "CPU"));
    EXPECT_TRUE(IsPrefixNoCase("cpu", "CPU_ID"));
    EXPECT_FALSE(IsPrefixNoCase("cpx", "CPU_ID"));
    EXPECT_TRUE(CompareBytesNoCase("R15", "r15", 3));
    EXPECT_FALSE(CompareBytes("R15", "r15", 3));
    EXPECT_FALSE(CompareBytesNoCase("R1", "R2", 2));
    char text[] = "pc, sr";
    // The length of 4 covers "pc, " and nothing more, so "sr" has to stay in lower case.
    MakeUpper(text, 4);
    EXPECT_STREQ(text, "PC, sr");
    for (char c : {'\t', '\n', '\r', ' ', ',', '\0'})
        EXPECT_TRUE(IsSeparator(c));
    // The slash is no separator: the scanner treats it on its own, as the start of a comment.
    EXPECT_FALSE(IsSeparator('/'));
}

// "CPU" is also the beginning of "CPU_ID" and stands before it, so a match on the first characters
// alone would pick the wrong entry.
const SKeyword kKeywords[] = {{3, "CPU"}, {6, "CPU_ID"}, {4, "FILE"}};

// A reader that records the keywords it sees and rejects lines starting with "BAD".
class CRecordingReader : public CCommandFileReader {
public:
    CRecordingReader() : CCommandFileReader(kKeywords, 3) { }
    std::vector<uint32_t> seen;
    bool OnKeyword(uint32_t index) override
    {
        seen.push_back(index);
        return true;
    }
};

TEST(CommandTableTest, KeywordsMatchCaseBlindWithTheirLength)
{
    CRecordingReader reader;
    // "CPU_IDX" is longer than any keyword it begins with and is refused. The empty line and the
    // comment are accepted without a call to the handler, so only three indexes are recorded.
    for (const char* line : {"cpu_id 1", "CPU_IDX 1", "Cpu", "", "   / comment", "file x"}) {
        reader.SetLine(line);
        const bool accepted = reader.Dispatch();
        EXPECT_EQ(accepted, std::string(line) != "CPU_IDX 1") << line;
    }
    EXPECT_EQ(reader.seen, (std::vector<uint32_t>{1, 0, 2}));
}

TEST(CommandFileReaderTest, FilesAndTheirErrors)
{
    CScratchDirectory dir;
    CRecordingReader empty;
    empty.ReadFile(dir.WriteText("empty.cpu", "").c_str());
    EXPECT_TRUE(empty.seen.empty());

    CRecordingReader reader;
    // Mixes both kinds of line end, a blank line and a comment, and leaves the last line without a
    // line end. None of these may lose a keyword or raise an error.
    reader.ReadFile(dir.WriteText("ok.cpu", "CPU SH7206\r\n\r\n/ comment\nFILE a.bin").c_str());
    EXPECT_EQ(reader.seen, (std::vector<uint32_t>{0, 2}));

    struct SRecordingMonitor : IProgressMonitor {
        std::vector<uint32_t> positions;
        uint32_t total = 0;
        void Begin(uint32_t t) override { total = t; }
        void SetPosition(uint32_t p) override { positions.push_back(p); }
        void SetStep(uint32_t) override { }
        void SetOffsetPosition(uint32_t) override { }
        void Step() override { }
        bool IsCancelled() override { return false; }
    } monitor;
    const std::string command = dir.WriteText("run.tvc", "CPU 1\nFILE 2\nnonsense 3\nCPU 4\n");
    try {
        CRecordingReader commandReader;
        commandReader.ReadFileWithProgress(&monitor, command.c_str());
        FAIL() << "no error";
    } catch (const CError& error) {
        EXPECT_EQ(error.GetCode(), ERR_COMMAND_FILE_LINE);
        // The detail is the number of the offending line, counted from 1.
        EXPECT_EQ(error.GetDetail(), 3u);
    }
    EXPECT_EQ(monitor.total, 30u);
    // The position is reported in bytes after an accepted line: 6 for "CPU 1" with its line end,
    // then 7 more for "FILE 2". The third line fails before it is reported, and the fourth is not
    // reached.
    EXPECT_EQ(monitor.positions, (std::vector<uint32_t>{6, 13}));

    // The flag picks the entry point and with it the family of error codes, so the same folder
    // gives a different code in the last two cases.
    struct SCase {
        const char* what;
        std::string path;
        int expected;
        bool commandFile;
    } const cases[] = {
        {"missing settings file", dir.File("missing.cpu"), ERR_INITIAL_FILE_READ, false},
        {"garbage line", dir.WriteText("bad.cpu", "CPU 1\n\x01\x02garbage\n"), ERR_INITIAL_FILE_FORMAT,
         false},
        {"missing command file", dir.File("missing.tvc"), ERR_COMMAND_FILE_READ, true},
        {"empty command path", "", ERR_COMMAND_FILE_READ, true},
        // A folder is no command file: it is refused, not run as an empty one.
        {"folder as command file", dir.path, ERR_COMMAND_FILE_READ, true},
        {"folder as settings file", dir.path, ERR_INITIAL_FILE_READ, false},
    };
    for (const auto& test : cases) {
        CRecordingReader caseReader;
        try {
            if (test.commandFile)
                caseReader.ReadFileWithProgress(GetNullProgressMonitor(), test.path.c_str());
            else
                caseReader.ReadFile(test.path.c_str());
            // FAIL would return from the test and drop the remaining cases, so the failure is only
            // recorded here.
            ADD_FAILURE() << test.what << ": no error";
        } catch (const CError& error) {
            EXPECT_EQ(error.GetCode(), test.expected) << test.what;
        }
    }
    CRecordingReader nullPath;
    EXPECT_THROW(nullPath.ReadFileWithProgress(GetNullProgressMonitor(), nullptr), CError);
}

TEST(CommandFileReaderTest, LongLinesComeInPiecesAndHandlerErrorsPassThrough)
{
    CScratchDirectory dir;
    // 255 characters of "FILE ..." then the rest of the line, which starts with a keyword again.
    std::string line = "FILE " + std::string(250, 'x') + "CPU 5\n";
    CRecordingReader reader;
    reader.ReadFile(dir.WriteText("long.cpu", line).c_str());
    // "FILE " and 250 letters make exactly 255 characters, so the remainder starts right at "CPU"
    // and is handled as a line of its own. One letter more would put an x in front of the keyword
    // and have the line rejected.
    EXPECT_EQ(reader.seen, (std::vector<uint32_t>{2, 0}));

    class CThrowingReader : public CCommandFileReader {
    public:
        CThrowingReader() : CCommandFileReader(kKeywords, 3) { }
        // The file is read with ReadFile, whose own code for a bad line is
        // ERR_INITIAL_FILE_FORMAT. The test shows that an error thrown by the handler is not
        // replaced by that one.
        bool OnKeyword(uint32_t) override { throw CError(ERR_INITIAL_FILE_PARAMETER, 7); }
    } throwing;
    try {
        throwing.ReadFile(dir.WriteText("p.cpu", "CPU x\n").c_str());
        FAIL() << "no error";
    } catch (const CError& error) {
        EXPECT_EQ(error.GetCode(), ERR_INITIAL_FILE_PARAMETER);
        EXPECT_EQ(error.GetDetail(), 7u);
    }
}

}  // namespace
