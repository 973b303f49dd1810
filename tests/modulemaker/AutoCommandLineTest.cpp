// The module-file maker's automatic command line: cutting into tokens (quotes, blanks, the first
// empty token), the positional and optional tokens, number conversion, and the lines it refuses.

#include "modulemaker/AutoCommandLine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

// The trailing slash matters: expected paths are this text with the file name put straight after
// it.
const std::string kFolder = "/tmp/handover/";

// The fixed part of a line as the debugger formats it.
const std::string kFixed = "-AUTO:TevrinFrameClass 0x00000011 0x12345678 0x0000ABCD 0x00000001 3 1 2 0 "
                           "SHsh4-big MVtoCD.bin MVtoCD.mot";

// A quote opens a quoted token only at the token's start; inside b"c it is an ordinary character
// and the next blank still cuts. Blanks just inside the quotes are trimmed, so a token of quoted
// blanks counts as empty and ends the cutting like "". An unterminated quote keeps the tokens
// before it but sets the flag.
TEST(AutoCommandLineTest, CutsTokensAsTheDebuggerWritesThem)
{
    struct SCase {
        const char* line;
        std::vector<std::string> tokens;
        bool unterminated;
    };
    const std::vector<SCase> cases = {
        {"", {}, false},
        {"   \t ", {}, false},
        {"  a  b\tc  ", {"a", "b", "c"}, false},
        {"\"-AUTO:My Frame\" 0x1", {"-AUTO:My Frame", "0x1"}, false},
        // Past the closing quote and one more character: the c right after the quote is passed over.
        {"\"a b\"c d", {"a b", "d"}, false},
        {"\"  padded  \" x", {"padded", "x"}, false},
        // The first empty token ends the cutting.
        {"a \"\" b", {"a"}, false},
        {"a \"  \" b", {"a"}, false},
        {"a \"no end", {"a"}, true},
        {"a b\"c d\"", {"a", "b\"c", "d\""}, false},
    };
    for (const SCase& testCase : cases) {
        SCOPED_TRACE(testCase.line);
        const SCommandLineTokens cut = CutCommandLine(testCase.line);
        EXPECT_EQ(cut.tokens, testCase.tokens);
        EXPECT_EQ(cut.unterminatedQuote, testCase.unterminated);
    }
    // The program name is skipped and the rest is joined with single blanks. Quotes already in an
    // argument stay as they are, so the joined line can be cut again into the same tokens.
    const char* argv[] = {"Cardell", "-AUTO:X", "\"a b\"", "c"};
    EXPECT_EQ(JoinArguments(4, argv), "-AUTO:X \"a b\" c");
    EXPECT_EQ(JoinArguments(1, argv), "");
}

// Conversion stops at the first character that is not a digit of the base and gives 0 when there
// was no digit at all. A 0x prefix in either case is accepted in base 16 but not required.
TEST(AutoCommandLineTest, ConvertsNumbersAsFarAsTheirDigitsGo)
{
    EXPECT_EQ(ConvertUnsigned("0x0000ABCD", 16), 0xABCDu);
    EXPECT_EQ(ConvertUnsigned("ff", 16), 0xFFu);
    EXPECT_EQ(ConvertUnsigned("0X12G4", 16), 0x12u);
    EXPECT_EQ(ConvertUnsigned("zz", 16), 0u);
    EXPECT_EQ(ConvertUnsigned("0x", 16), 0u);
    // Too large a value is held at the 32-bit maximum; keeping the low 32 bits would give
    // 0x56789ABC instead.
    EXPECT_EQ(ConvertUnsigned("123456789ABC", 16), 0xFFFFFFFFu);
    EXPECT_EQ(ConvertUnsigned("33333333", 10), 33333333u);
    EXPECT_EQ(ConvertUnsigned("12abc", 10), 12u);
    // In base 10 the x is no digit, so only the leading 0 is read.
    EXPECT_EQ(ConvertUnsigned("0x10", 10), 0u);
    // This is 2^32, the first value that no longer fits.
    EXPECT_EQ(ConvertUnsigned("4294967296", 10), 0xFFFFFFFFu);
}

TEST(AutoCommandLineTest, ReadsEveryFieldOfAFullLine)
{
    // The twelve tokens of the fixed part are read by position, so their order in kFixed must
    // match the fields checked below. The tokens after them are found by their keys.
    const SAutoCommandLine parsed =
        ParseAutoCommandLine(kFixed + " SC:33333333 PM:4 KC:0123456789ABCDEF CF1:MVtoCD.tvc", kFolder);
    ASSERT_EQ(parsed.result, EAutoCommandLine::Accepted);
    EXPECT_EQ(parsed.statusWindowClass, "TevrinFrameClass");
    const SModuleSettings& s = parsed.settings;
    EXPECT_EQ(s.bootOptions, 0x11u);
    EXPECT_EQ(s.cpuId[0], 0x12345678u);
    EXPECT_EQ(s.cpuId[1], 0xABCDu);
    EXPECT_EQ(s.cpuId[2], 1u);
    EXPECT_EQ(s.breakKind, 3u);
    EXPECT_EQ(s.byteOrder, 1u);
    EXPECT_EQ(s.jtagClock, 2u);
    EXPECT_EQ(s.twoCores, 0);
    // The SH in front belongs to the text and is not stripped.
    EXPECT_EQ(s.cpuText, "SHsh4-big");
    EXPECT_EQ(s.monitorImagePath, kFolder + "MVtoCD.bin");
    EXPECT_EQ(s.programImage1Path, kFolder + "MVtoCD.mot");
    EXPECT_EQ(s.systemClock, 33333333u);
    EXPECT_EQ(s.pllMultiplier, 4u);
    EXPECT_EQ(s.keyCodePresent, 1u);
    EXPECT_EQ(s.keyCode, 0x0123456789ABCDEFull);
    EXPECT_EQ(s.commandFile1Present, 1);
    EXPECT_EQ(s.commandFile1Path, kFolder + "MVtoCD.tvc");
    EXPECT_EQ(s.commandFile2Present, 0);
    EXPECT_EQ(s.programImage2Present, 0);
}

TEST(AutoCommandLineTest, OptionalTokensInAnyOrderFirstOneCounts)
{
    // The window class and the program name contain blanks, so their whole tokens are quoted. CF2:
    // comes twice to show that the later one is ignored, and MF2: stands before it to show that
    // order does not matter.
    const std::string line =
        "\"-AUTO:Frame With Blanks\" 0x1 0x2 0x3 0x4 1 0 3 1 \"SH Dual Core\" MVtoCD.bin "
        "\"my program.mot\" MF2:MVtoCD2.mot CF2:MVtoCD2.tvc CF2:other.tvc xKC:FFFFFFFF00000001";
    const SAutoCommandLine parsed = ParseAutoCommandLine(line, kFolder);
    ASSERT_EQ(parsed.result, EAutoCommandLine::Accepted);
    EXPECT_EQ(parsed.statusWindowClass, "Frame With Blanks");
    const SModuleSettings& s = parsed.settings;
    EXPECT_EQ(s.twoCores, 1);
    EXPECT_EQ(s.cpuText, "SH Dual Core");
    EXPECT_EQ(s.programImage1Path, kFolder + "my program.mot");
    EXPECT_EQ(s.commandFile2Path, kFolder + "MVtoCD2.tvc");
    EXPECT_EQ(s.commandFile2Present, 1);
    EXPECT_EQ(s.programImage2Path, kFolder + "MVtoCD2.mot");
    EXPECT_EQ(s.programImage2Present, 1);
    // An option that is not on the line leaves its present flag at 0, and the clock and multiplier
    // below stay 0 in the same way.
    EXPECT_EQ(s.commandFile1Present, 0);
    // A token that contains the key counts; the first 8 digits are the high half.
    EXPECT_EQ(s.keyCode, 0xFFFFFFFF00000001ull);
    EXPECT_EQ(s.keyCodePresent, 1u);
    EXPECT_EQ(s.systemClock, 0u);
    EXPECT_EQ(s.pllMultiplier, 0u);
}

// Even a refused line must say which window class is to hear of it. That is the name after
// "-AUTO:" once this token could be read, and "TevrinFrameClass" when it could not.
TEST(AutoCommandLineTest, RefusedLinesAndWhereTheirErrorGoes)
{
    struct SCase {
        std::string line;
        std::string folder;
        EAutoCommandLine result;
        std::string statusClass;
    };
    // The empty quoted token after "-AUTO:Other 0x1" ends the cutting, so only two tokens are left
    // and the line is too short although more text follows. An unterminated quote spoils even a
    // line whose fixed part is complete, and so does an empty folder. A class name that is unknown
    // or empty is no reason to refuse.
    const std::vector<SCase> cases = {
        {"", kFolder, EAutoCommandLine::Empty, "TevrinFrameClass"},
        {"  ", kFolder, EAutoCommandLine::Empty, "TevrinFrameClass"},
        {"-AUTO TevrinFrameClass 1 2 3 4 5 6 7 8 9 a b", kFolder, EAutoCommandLine::Error,
         "TevrinFrameClass"},
        {"\"unterminated", kFolder, EAutoCommandLine::Error, "TevrinFrameClass"},
        {"-AUTO:Other 0x1", kFolder, EAutoCommandLine::Error, "Other"},
        {"-AUTO:Other 0x1 \"\" 0x2 0x3 1 1 0 0 SHx a.bin a.mot", kFolder, EAutoCommandLine::Error, "Other"},
        {kFixed + " \"CF1:unterminated", kFolder, EAutoCommandLine::Error, "TevrinFrameClass"},
        {kFixed, "", EAutoCommandLine::Error, "TevrinFrameClass"},
        {"-AUTO:Unknown 0 0 0 0 0 0 0 0 SHx a.bin a.mot", kFolder, EAutoCommandLine::Accepted, "Unknown"},
        {"-AUTO: 0 0 0 0 0 0 0 0 SHx a.bin a.mot", kFolder, EAutoCommandLine::Accepted, ""},
        // File names are plain names inside the hand-over folder.
        {"-AUTO:F 0 0 0 0 0 0 0 0 SHx ../a.bin a.mot", kFolder, EAutoCommandLine::Error, "F"},
        {"-AUTO:F 0 0 0 0 0 0 0 0 SHx a.bin /etc/passwd", kFolder, EAutoCommandLine::Error, "F"},
        {"-AUTO:F 0 0 0 0 0 0 0 0 SHx a.bin a.mot CF1:..", kFolder, EAutoCommandLine::Error, "F"},
        {"-AUTO:F 0 0 0 0 0 0 0 0 SHx a.bin a.mot MF2:sub/b.mot", kFolder, EAutoCommandLine::Error, "F"},
        {"-AUTO:F 0 0 0 0 0 0 0 0 SHx a.bin a.mot CF2:", kFolder, EAutoCommandLine::Error, "F"},
        {"-AUTO:F 0 0 0 0 0 0 0 0 SHx a.bin a.mot CF2:c\\d", kFolder, EAutoCommandLine::Error, "F"},
    };
    for (const SCase& testCase : cases) {
        // Names the line under test in a failure message, since all cases share the same checks.
        SCOPED_TRACE(testCase.line);
        const SAutoCommandLine parsed = ParseAutoCommandLine(testCase.line, testCase.folder);
        EXPECT_EQ(parsed.result, testCase.result);
        EXPECT_EQ(parsed.statusWindowClass, testCase.statusClass);
    }
}

// The key code comes in a file of the hand-over folder named by KF:, never on the line: read
// whole (its digits as KC: gives them); a file that is missing, not a regular file, or named
// outside the folder makes the line unusable; without KF: or KC: there is no key code.
TEST(AutoCommandLineTest, KeyCodeFromItsFileInTheHandOverFolder)
{
    // mkdtemp writes the unique name over the X characters, so the pattern has to be a writable
    // array and not a string literal.
    char pattern[] = "/tmp/tevrin-keycode-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = std::string(pattern) + "/";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the parser reads it. The line end after the 16 digits must not disturb the
    // value.
    std::ofstream(folder + "MVtoCD.key") << "0123456789ABCDEF\n";
    ::mkfifo((folder + "pipe.key").c_str(), 0600);
    ::mkdir((folder + "folder.key").c_str(), 0700);

    const SAutoCommandLine parsed = ParseAutoCommandLine(kFixed + " KF:MVtoCD.key", folder);
    ASSERT_EQ(parsed.result, EAutoCommandLine::Accepted);
    EXPECT_EQ(parsed.settings.keyCodePresent, 1u);
    // The first 8 digits form the high half, 0x01234567, and the last 8 the low half, 0x89ABCDEF.
    EXPECT_EQ(parsed.settings.keyCode, 0x0123456789ABCDEFull);
    EXPECT_EQ(parsed.keyCodeFilePath, folder + "MVtoCD.key");
    EXPECT_EQ(ParseAutoCommandLine(kFixed, folder).settings.keyCodePresent, 0u);

    // Opening a pipe for reading normally blocks until a writer comes, and none does here, so a
    // parser that simply opened it would hang instead of returning an error. The last entry has
    // the key but no file name.
    for (const char* refused :
         {" KF:missing.key", " KF:pipe.key", " KF:folder.key", " KF:../MVtoCD.key", " KF:"}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(ParseAutoCommandLine(kFixed + refused, folder).result, EAutoCommandLine::Error);
    }
    std::filesystem::remove_all(pattern);
}

}  // namespace
