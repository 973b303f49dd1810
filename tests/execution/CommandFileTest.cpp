// The command-file compiler line by line, the linking of labels, the execution of the lines that
// touch only variables, the error codes with their line numbers and labels, and a bounded fuzz of
// the compiler.

#include "execution/CommandFile.h"

#include "foundation/Error.h"
#include "foundation/Progress.h"
#include "probe/CpuDefinition.h"
#include "probe/Link.h"
#include "probe/ProbeCommandBuffer.h"
#include "probe/TargetRegister.h"
#include "probe/Transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using Words = std::vector<uint16_t>;

std::string Fixture(const char* name) { return std::string(TEVRIN_FIXTURES "/commandfiles/") + name; }

// The register model of the sample big-endian SH-4: 32-bit registers and the 64-bit DR/XD pairs.
class CommandFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetCpuDirectory(TEVRIN_SOURCE_DIR "/cpu/");
        ResetCpuSettings();
        ClearRegisterModel();
        LoadCpuDefinition("4Big");
    }
    void TearDown() override
    {
        ResetCpuSettings();
        ClearRegisterModel();
        SetCommandFileWaitFunction(nullptr);
    }

    static uint16_t Register(const char* name)
    {
        return static_cast<uint16_t>(FindRegister(name, StringLength(name)));
    }
    static uint16_t Register64(const char* name)
    {
        return static_cast<uint16_t>(FindRegister64(name, StringLength(name)));
    }

    // Compiles the lines; the number (from 1) of the first rejected line, 0 when all are good.
    static uint32_t Compile(_CSetupFileReader& reader, const std::vector<std::string>& lines)
    {
        for (size_t i = 0; i < lines.size(); ++i)
            if (!reader.CompileLine(lines[i].c_str()))
                return static_cast<uint32_t>(i + 1);
        return 0;
    }

    static Words Code(const _CSetupFileReader& reader)
    {
        Words words;
        for (uint32_t i = 0; i < reader.GetCodeLength(); ++i)
            words.push_back(reader.GetCodeWord(i));
        return words;
    }

    static std::string WriteTemporaryFile(const std::string& contents, const char* extension = ".tvc")
    {
        const std::string path = std::string(TEVRIN_BINARY_DIR "/tests/commandfile-") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + extension;
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
};

EError CodeOf(const std::function<void()>& action, uint32_t* detail = nullptr, std::string* text = nullptr)
{
    try {
        action();
    } catch (const CError& error) {
        if (detail)
            *detail = error.GetDetail();
        if (text)
            *text = error.GetText();
        return error.GetCode();
    }
    return ERR_COMPLETED;
}

// --- Compiling -----------------------------------------------------------------------------------------

struct SCompileCase {
    std::vector<std::string> lines;
    uint32_t rejectedLine;  // 0: every line is good and the code is expected
    Words code;
};

TEST_F(CommandFileTest, LinesCompileToTheirCodeWords)
{
    const uint16_t pc = Register("PC"), dr0 = Register64("DR0"), dr2 = Register64("DR2");
    const SCompileCase cases[] = {
        // Memory writes: address as two words low half first, WB/WW value as one word.
        {{"WB 0C000000 1A5"}, 0, {0x100, 0x0000, 0x0C00, 0x01A5}},
        {{"WW 0C000002 1234"}, 0, {0x104, 0x0002, 0x0C00, 0x1234}},
        {{"WL 0x0C000000 0x12345678"}, 0, {0x108, 0x0000, 0x0C00, 0x5678, 0x1234}},
        {{"wl ffff0000 1"}, 0, {0x108, 0x0000, 0xFFFF, 0x0001, 0x0000}},
        {{"Wl,FFFF0000,,1\t// separators"}, 0, {0x108, 0x0000, 0xFFFF, 0x0001, 0x0000}},
        {{"WL 123456788 1"}, 0, {0x108, 0x6788, 0x2345, 0x0001, 0x0000}},  // low 32 bits kept
        {{"WL 0C000000 1 2 3"}, 0, {0x108, 0x0000, 0x0C00, 0x0001, 0x0000}},
        {{"WW 1001 1234"}, 1, {}},
        {{"WL 0C000002 1"}, 1, {}},
        {{"WB 1001 12"}, 0, {0x100, 0x1001, 0x0000, 0x0012}},
        {{"WW %a 1234"}, 0, {0x106, 4, 0x1234}},  // a variable address is not checked
        {{"WL %a %b"}, 0, {0x10B, 4, 6}},
        {{"WB"}, 1, {}},
        {{"WB 0C000000"}, 1, {}},
        // Register writes and reads.
        {{"WR pc 0C001000"}, 0, {0x200, pc, 0x1000, 0x0C00}},
        {{"WR DR0 123456789ABCDEF0"}, 0, {0x204, dr0, 0xDEF0, 0x9ABC, 0x5678, 0x1234}},
        {{"WR FOO 1"}, 1, {}},
        {{"WR PC"}, 1, {}},
        {{"WR PC %v"}, 1, {}},
        {{"VS %v 5", "WR PC %v"}, 0, {0x502, 4, 5, 0, 0x201, pc, 4}},
        {{"RR pc"}, 0, {0x401, pc, 0}},
        {{"RR DR2 %d", "RR PC %e"}, 0, {0x405, dr2, 4, 0x401, pc, 8}},  // %d takes two numbers
        {{"RR DR0 %w", "WR DR2 %w"}, 0, {0x405, dr0, 4, 0x205, dr2, 4}},
        {{"RR PC 5"}, 1, {}},
        // 64-bit accesses to a variable without 64 bits of its own are refused.
        {{"VS %v 1", "WR DR0 %v"}, 2, {}},
        {{"VS %v 1", "RR DR0 %v"}, 2, {}},
        {{"RR DR0 %w", "VS %v 1", "RR DR0 %w"}, 0, {0x405, dr0, 4, 0x502, 8, 1, 0, 0x405, dr0, 4}},
        // Memory reads: without a destination the scratch word 0.
        {{"RL FFFE0010"}, 0, {0x308, 0x0010, 0xFFFE, 0}},
        {{"RL 0C000000 %v"}, 0, {0x309, 0x0000, 0x0C00, 4}},
        {{"RB FFFE0011"}, 0, {0x300, 0x0011, 0xFFFE, 0}},
        {{"RW FFFE0011"}, 1, {}},
        {{"RL FFFE0012"}, 1, {}},
        {{"RL 0C000000 5"}, 1, {}},
        {{"RL %a %a"}, 0, {0x30B, 4, 4}},
        // Variables: created by value operands and destinations, required by existing-variable ones.
        {{"VS %a"}, 0, {0x502, 4, 0, 0}},
        {{"VS %a %b"}, 1, {}},
        {{"VS %a %a"}, 1, {}},
        {{"VS %b 7", "VS %a %b"}, 0, {0x502, 4, 7, 0, 0x503, 6, 4}},
        {{"VS 5 5"}, 1, {}},
        {{"VS %"}, 1, {}},
        {{"VS %x", "VS %X"}, 0, {0x502, 4, 0, 0, 0x502, 6, 0, 0}},  // names keep their case
        {{"AA 1 %c"}, 0, {0x601, 1, 0, 4}},
        {{"AS %c %c"}, 0, {0x703, 4, 4}},
        {{"BA FF %m", "BO 100 %m", "BX %m %n"}, 0, {0x801, 0xFF, 0, 4, 0x901, 0x100, 0, 4, 0xA03, 4, 6}},
        {{"AA %c"}, 1, {}},
        {{"AA 1 2"}, 1, {}},
        // Compares.
        {{"CE %x %y"}, 0, {0xB03, 4, 6}},
        {{"CN 1 %y"}, 0, {0xB11, 1, 0, 4}},
        {{"CH %x 1"}, 0, {0xB22, 4, 1, 0}},
        {{"CS 5 5"}, 0, {0xB30, 5, 0, 5, 0}},
        {{"CE 5"}, 1, {}},
        // Jumps keep the label's number until linking; JD compiles to nothing.
        {{"JA L1", "JC L2", "JA L1"}, 0, {0xD00, 0, 0xC00, 1, 0xD00, 0}},
        {{"JD L1"}, 0, {}},
        {{"JA"}, 1, {}},
        // Waits: one word, a value or an existing variable.
        {{"WT 2000"}, 0, {0xE00, 0x2000}},
        {{"WT 12345"}, 0, {0xE00, 0x2345}},
        {{"VS %t 10064", "WT %t"}, 0, {0x502, 4, 0x0064, 0x0001, 0xE02, 4}},
        {{"WT %t"}, 1, {}},
        {{"WT"}, 1, {}},
        // Lines without a command.
        {{"", "   ", "// WL 0 1", "\t/ comment", "WL 0 1 / comment"}, 0, {0x108, 0, 0, 1, 0}},
        {{"XX 1"}, 1, {}},
        {{"W 1"}, 1, {}},
        {{"WLL 0 1"}, 1, {}},
        {{"1 WL 0 1"}, 1, {}},
    };
    for (const SCompileCase& c : cases) {
        std::string trace;
        for (const std::string& line : c.lines)
            trace += "[" + line + "] ";
        SCOPED_TRACE(trace);
        _CSetupFileReader reader;
        EXPECT_EQ(Compile(reader, c.lines), c.rejectedLine);
        if (c.rejectedLine == 0) {
            EXPECT_EQ(Code(reader), c.code);
        }
    }
}

TEST_F(CommandFileTest, LinkingPutsLabelPositionsAndVariableStorageBehindTheCode)
{
    _CSetupFileReader reader;
    // JA before its JD, a label defined twice (the last definition counts), one at the very end.
    ASSERT_EQ(Compile(reader,
                      {"JA L1", "JD L2", "VS %a 1", "JD L1", "JC L2", "JD L2", "JA end", "VS %b", "JD end"}),
              0u);
    reader.Link();
    const Words expected = {0xD00, 6, 0x502, 4, 1, 0, 0xC00, 8, 0xD00, 14, 0x502, 6, 0, 0};
    EXPECT_EQ(Code(reader), expected);
    EXPECT_EQ(reader.GetCodeLength(), expected.size());
    // Four scratch words and two per variable, all zero.
    ASSERT_EQ(reader.GetCodeSpaceSize(), expected.size() + 4 + 2 * 2);
    for (uint32_t i = reader.GetCodeLength(); i < reader.GetCodeSpaceSize(); ++i)
        EXPECT_EQ(reader.GetCodeWord(i), 0) << i;
}

TEST_F(CommandFileTest, AnUndefinedLabelIsReportedByNameAfterTheReader)
{
    const std::string path = Fixture("missing-label.tvc");
    uint32_t detail = 1;
    std::string label;
    const EError code = CodeOf([&] { _CSetupFileReader().Run(nullptr, path.c_str()); }, &detail, &label);
    EXPECT_EQ(code, ERR_COMMAND_FILE_LABEL);
    EXPECT_EQ(label, "L2");  // the reader is gone; the error owns the text
    EXPECT_EQ(detail, 0u);
}

TEST_F(CommandFileTest, FileErrorsCarryTheirCodeAndLine)
{
    uint32_t detail = 0;
    EXPECT_EQ(CodeOf([&] { _CSetupFileReader().Run(nullptr, Fixture("bad-line.tvc").c_str()); }, &detail),
              ERR_COMMAND_FILE_LINE);
    EXPECT_EQ(detail, 3u);
    EXPECT_EQ(CodeOf([&] { _CSetupFileReader().Run(nullptr, ""); }), ERR_COMMAND_FILE_READ);
    EXPECT_EQ(CodeOf([&] { _CSetupFileReader().Run(nullptr, nullptr); }), ERR_COMMAND_FILE_READ);
    EXPECT_EQ(CodeOf([&] { _CSetupFileReader().Run(nullptr, Fixture("no-such-file.tvc").c_str()); }),
              ERR_COMMAND_FILE_READ);
    // The line count includes blank and comment lines and a line without its line end.
    EXPECT_EQ(CodeOf(
                  [&] {
                      _CSetupFileReader().Run(nullptr,
                                              WriteTemporaryFile("\n// x\n\nVS %a\nVS %b %c").c_str());
                  },
                  &detail),
              ERR_COMMAND_FILE_LINE);
    EXPECT_EQ(detail, 5u);
    // The unset context has no file (no cache flush configured, no link needed).
    ResetCpuSettings();
    SetContextCommandFile(1, nullptr);
    EXPECT_EQ(CodeOf([] { RunCommandFile(nullptr, 1); }), ERR_COMMAND_FILE_READ);
}

TEST_F(CommandFileTest, AFileOfCommentsRunsNothing)
{
    _CSetupFileReader reader;
    reader.Run(nullptr, Fixture("comments.tvc").c_str());  // no transport: any request would fail
    EXPECT_EQ(reader.GetCodeLength(), 0u);
    EXPECT_EQ(reader.GetCodeSpaceSize(), 4u);
}

TEST_F(CommandFileTest, ContextFilesAreKeptPerContext)
{
    SetContextCommandFile(0, "/a/cpu0.tvc");
    SetContextCommandFile(1, "/b/cpu1.mvc");
    SetContextCommandFile(2, "/c/ignored.tvc");
    EXPECT_EQ(GetContextCommandFile(0), "/a/cpu0.tvc");
    EXPECT_EQ(GetContextCommandFile(1), "/b/cpu1.mvc");
    EXPECT_EQ(GetContextCommandFile(2), "");
    EXPECT_EQ(GetContextCommandFile(-1), "");
    SetContextCommandFile(0, "");
    SetContextCommandFile(1, nullptr);
    EXPECT_EQ(GetContextCommandFile(0), "");
    EXPECT_EQ(GetContextCommandFile(1), "");
}

// --- Running the lines that touch only variables ---------------------------------------------------------

std::vector<uint32_t> Waits;

struct SRunCase {
    std::vector<std::string> lines;
    const char* variable;  // null: only the condition is checked
    uint64_t value;
    bool condition;
};

TEST_F(CommandFileTest, VariableLinesComputeAndBranch)
{
    const SRunCase cases[] = {
        {{"VS %x 80000000", "VS %y 1", "CH %x %y"}, "x", 0x80000000, true},  // unsigned
        {{"CS 5 5"}, nullptr, 0, true},
        {{"CH 5 5"}, nullptr, 0, false},
        {{"CH 4 5"}, nullptr, 0, false},
        {{"CE 5 5"}, nullptr, 0, true},
        {{"CN 5 5"}, nullptr, 0, false},
        {{"CN 5 6"}, nullptr, 0, true},
        {{"VS %a FFFFFFFF", "AA 2 %a"}, "a", 1, false},  // wraps at 32 bits
        {{"AS 1 %b"}, "b", 0xFFFFFFFF, false},           // variables start at 0
        {{"VS %m F0F0", "BA FF %m"}, "m", 0xF0, false},
        {{"VS %m F0F0", "BO F %m"}, "m", 0xF0FF, false},
        {{"VS %m F0F0", "BX FFFF %m"}, "m", 0x0F0F, false},
        {{"VS %s 10", "AA %s %s"}, "s", 0x20, false},
        {{"VS %v"}, "v", 0, false},
        {{"VS %b 12345678", "VS %a %b"}, "a", 0x12345678, false},
        // A counting loop, a forward jump, a jump not taken, and the last of two label definitions.
        {{"JD top", "AA 1 %i", "CN %i 5", "JC top"}, "i", 5, false},
        {{"JA skip", "VS %a 1", "JD skip", "VS %b 2"}, "a", 0, false},
        {{"CE 1 2", "JC end", "VS %a 7", "JD end"}, "a", 7, false},
        {{"JA L", "JD L", "AA 1 %a", "JD L", "AA 10 %a"}, "a", 0x10, false},
        // The condition stays until the next compare.
        {{"CE 1 1", "VS %a 3", "AA 1 %a", "JC done", "VS %a 0", "JD done"}, "a", 4, true},
    };
    for (const SRunCase& c : cases) {
        std::string trace;
        for (const std::string& line : c.lines)
            trace += "[" + line + "] ";
        SCOPED_TRACE(trace);
        _CSetupFileReader reader;
        ASSERT_EQ(Compile(reader, c.lines), 0u);
        reader.Link();
        reader.Execute(nullptr);
        EXPECT_EQ(reader.GetCondition(), c.condition);
        if (c.variable) {
            uint64_t value = ~0ull;
            EXPECT_TRUE(reader.GetVariable(c.variable, value));
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST_F(CommandFileTest, WaitsAreCappedAndTakeTheLow16BitsOfAVariable)
{
    SetCommandFileWaitFunction([](uint32_t ms) { Waits.push_back(ms); });
    Waits.clear();
    _CSetupFileReader reader;
    ASSERT_EQ(
        Compile(reader,
                {"WT 2000", "VS %t 00010064", "WT %t", "WT 0", "WT 1388", "WT 1389", "VS %u FFFF", "WT %u"}),
        0u);
    reader.Link();
    reader.Execute(nullptr);
    EXPECT_EQ(Waits, (std::vector<uint32_t>{5000, 100, 0, 5000, 5000, 5000}));
}

// Cancels when asked for the nth time; records the positions.
class CCancellingMonitor : public IProgressMonitor {
public:
    explicit CCancellingMonitor(int cancelAt) : cancelAt(cancelAt) { }
    void Begin(uint32_t value) override { totals.push_back(value); }
    void SetPosition(uint32_t value) override { positions.push_back(value); }
    void SetStep(uint32_t) override { }
    void SetOffsetPosition(uint32_t) override { }
    void Step() override { }
    bool IsCancelled() override { return ++asked >= cancelAt; }

    int cancelAt;
    int asked = 0;
    std::vector<uint32_t> totals;
    std::vector<uint32_t> positions;
};

TEST_F(CommandFileTest, ProgressFollowsTheFileAndTheCodeAndACancelStopsBetweenLines)
{
    const std::string contents = "VS %a 1\r\nJD loop\r\nAA 1 %a\r\nJA loop\r\n";
    const std::string path = WriteTemporaryFile(contents);
    CCancellingMonitor monitor(6);
    _CSetupFileReader reader;
    EXPECT_EQ(CodeOf([&] { reader.Run(&monitor, path.c_str()); }), ERR_CANCELLED);
    // Reading: the file's length, then the position after each line; running: the code length,
    // then the program counter after each word that did not cancel.
    EXPECT_EQ(monitor.totals, (std::vector<uint32_t>{static_cast<uint32_t>(contents.size()), 10}));
    EXPECT_EQ(monitor.positions, (std::vector<uint32_t>{9, 18, 27, 36, 4, 8, 4, 8, 4}));
    uint64_t a = 0;
    EXPECT_TRUE(reader.GetVariable("a", a));
    EXPECT_EQ(a, 4u);  // the sixth word ran, then the cancel was seen
}

// --- Limits and fuzz ------------------------------------------------------------------------------------

TEST_F(CommandFileTest, FilesPastTheSixteenBitLimitsAreRefused)
{
    // Code: five words per line; the line that would reach 0xFFFF words is refused.
    {
        _CSetupFileReader reader;
        uint32_t line = 0;
        while (reader.CompileLine("WL 0 1"))
            ++line;
        EXPECT_EQ(line, (kCommandFileCodeLimit - 1) / 5);
        EXPECT_LT(reader.GetCodeLength(), kCommandFileCodeLimit);
    }
    // Variables: two per line in three words, so that their limit comes first; the line that would
    // create the 32767th is refused.
    {
        _CSetupFileReader reader;
        uint32_t created = 0;
        while (reader.CompileLine(
            ("CE %v" + std::to_string(created) + " %v" + std::to_string(created + 1)).c_str()))
            created += 2;
        EXPECT_EQ(created, kCommandFileVariableLimit);
        reader.Link();
        reader.Execute(nullptr);
        uint64_t value = 1;
        EXPECT_TRUE(reader.GetVariable("v32765", value));
        EXPECT_EQ(value, 0u);
    }
}

// A probe that takes every request and answers zeros, so that generated files can run.
void InstallSilentProbe()
{
    ProbeTransport.Open = [] {};
    ProbeTransport.Close = [] {};
    ProbeTransport.IsOpen = [] { return true; };
    ProbeTransport.Write = [](const uint8_t*, uint32_t count) { return count; };
    ProbeTransport.ReadAvailable = [](uint8_t*, uint32_t) -> uint32_t { return 0; };
    ProbeTransport.ReadExact = [](uint8_t* buffer, uint32_t count, uint32_t) {
        std::fill(buffer, buffer + count, 0);
    };
    ProbeTransport.ReadPending = ProbeTransport.ReadExact;
    ProbeTransport.Purge = [] {};
    ProbeTransport.kind = ETransportKind::Ether;
}

class CStepLimit : public CSilentProgressMonitor {
public:
    bool IsCancelled() override { return ++steps > 300; }
    int steps = 0;
};

TEST_F(CommandFileTest, GeneratedFilesNeverBreakTheCompilerOrTheRun)
{
    static const char* const words[] = {
        "WB",       "WW",         "WL",
        "WR",       "VS",         "RB",
        "RW",       "RL",         "RR",
        "AA",       "AS",         "BA",
        "BO",       "BX",         "CE",
        "CN",       "CH",         "CS",
        "JC",       "JA",         "JD",
        "WT",       "wl",         "jd",
        "%a",       "%b",         "%A",
        "%",        "%%",         "%a%b",
        "L1",       "L2",         "0",
        "1",        "3",          "FFFFFFFF",
        "0C000000", "0x0C000001", "123456789ABCDEF01",
        "pc",       "PC",         "sr",
        "DR0",      "dr2",        "XD14",
        "FR3",      "R0_BANK",    "//",
        "/",        ",",          "\t",
        "zz",       "-",          "10000",
        "FFFF",     "1388",
    };
    SetCommandFileWaitFunction([](uint32_t) {});
    InstallSilentProbe();
    OpenProbeLink(false);
    std::mt19937 random(20240611);
    const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    int linked = 0;
    for (int file = 0; file < 4000; ++file) {
        // Rejected lines leave nothing behind in the code, so the good ones of a file still form a
        // program that can be linked and run.
        _CSetupFileReader reader;
        const int lines = 1 + static_cast<int>(pick(16));
        for (int line = 0; line < lines; ++line) {
            std::string text;
            if (pick(8) == 0) {
                // Raw bytes, NUL included (a NUL ends the line as the file reader would).
                const size_t length = pick(300);
                for (size_t i = 0; i < length; ++i)
                    text.push_back(static_cast<char>(pick(256)));
            } else {
                const size_t tokens = pick(6);
                if (pick(4))
                    text = std::string(words[pick(22)]) + " ";  // mostly a command first
                for (size_t i = 0; i < tokens; ++i)
                    text += std::string(words[pick(std::size(words))]) + (pick(4) ? " " : ",");
            }
            reader.CompileLine(text.c_str());
        }
        if (CodeOf([&] { reader.Link(); }) != ERR_COMPLETED)
            continue;
        ++linked;
        CStepLimit limit;
        const EError code = CodeOf([&] { reader.Execute(&limit); });
        EXPECT_TRUE(code == ERR_COMPLETED || code == ERR_CANCELLED) << code;
    }
    EXPECT_GT(linked, 1000);
    CloseProbeLink();
    ResetProbeTransport();
}

}  // namespace
