// The CPU definition file: the keyword rules of the full and the quick read, the value words, the
// monitor choice, the change test, file names, and the seam through which the run control's
// keywords plug in.

#include "CpuModelTestSupport.h"

#include "foundation/ProgramChunk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Tests either write a whole definition through folder or change one line of the complete one with
// WriteWith, and then read it by its name without the extension.
class CpuDefinitionTest : public ::testing::Test {
protected:
    // The complete definition with the line of one keyword replaced (or removed, when the
    // replacement is empty), written as "test.cpu".
    void WriteWith(const std::string& keyword, const std::string& replacement)
    {
        std::vector<std::string> lines;
        for (const std::string& line : CompleteCpuDefinition()) {
            // The blank is part of the comparison, so that CPU does not also replace the CPU_ID
            // and CPU_BOOT lines. A keyword that the complete definition lacks is not added: the
            // file is then written unchanged.
            if (line.compare(0, keyword.size() + 1, keyword + " ") != 0)
                lines.push_back(line);
            else if (!replacement.empty())
                lines.push_back(replacement);
        }
        // The same name is used each time, so a later call replaces the file of the call before
        // it.
        folder.Write("test.cpu", lines);
    }

    CCpuFolder folder;
};

TEST_F(CpuDefinitionTest, ACompleteFileSetsEverySetting)
{
    folder.Write("test.cpu", CompleteCpuDefinition());
    LoadCpuDefinition("test");

    const SCpuSettings& settings = GetCpuSettings();
    EXPECT_STREQ(GetCpuFileName(), "test");
    EXPECT_STREQ(GetCpuDisplayName(), "TestCpu");
    EXPECT_EQ(GetCpuCoreType(), 2u);
    EXPECT_EQ(GetCpuIdentity().value, 0x0A10u);
    EXPECT_EQ(GetCpuIdentity().mask, 0xFFFFu);
    EXPECT_EQ(GetCpuIdentity().flags, 2u);
    EXPECT_EQ(DualCoreMode, EDualCoreMode::SingleCore);
    EXPECT_TRUE(HasFpu());
    EXPECT_FALSE(HasDsp());
    EXPECT_EQ(GetCpuByteOrders(), uint32_t(CPU_BYTE_ORDERS_BOTH));
    EXPECT_EQ(GetCpuBootVariant(), 1u);
    EXPECT_EQ(GetMonitorByteOrders(), uint32_t(CPU_BYTE_ORDERS_BOTH));
    EXPECT_EQ(settings.bigEndianMonitorFile, "big.mon");
    EXPECT_EQ(settings.littleEndianMonitorFile, "little.mon");
    // The file allows both byte orders for the CPU and the monitor and sets a big-endian target,
    // so the big-endian image is the one chosen.
    EXPECT_STREQ(GetMonitorFileName(), "big.mon");
    EXPECT_TRUE(IsMonitorBigEndian());
    EXPECT_EQ(GetBreakVariant(), 3u);
    EXPECT_EQ(GetRunVariant(), 2u);
    EXPECT_TRUE(TargetBigEndian);
    EXPECT_EQ(GetJtagClockIndex(), 2u);
    EXPECT_EQ(GetSystemClock(), 20000000u);
    EXPECT_EQ(GetPllMultiplier(), 8u);
    EXPECT_EQ(GetRunWait(), 12u);
    EXPECT_EQ(GetCacheControl().controlAddress, 0xFF00001Cu);
    EXPECT_EQ(GetCacheControl().uncachedRegionBits, 0xA0000000u);
    // The mask covers the instruction flush bits as well: 0x808 contains the 0x800 checked on the
    // next line.
    EXPECT_EQ(GetCacheControl().flushMask, 0x808u);
    EXPECT_EQ(GetCacheControl().instructionFlushBits, 0x800u);
    EXPECT_TRUE(GetCacheControl().active);
    EXPECT_EQ(GetRegisterCount(), 23u);
    EXPECT_EQ(GetRegister64Count(), 8u);
    EXPECT_EQ(GetRegisterFieldCount(), 1u);

    // ASE_BOOT 113025: access 5, monitor start 2, range word 0, key code, system clock, link
    // option 16, 64-bit key code.
    EXPECT_EQ(SAseBootOptions::GetWord(), 0x113025u);
    EXPECT_EQ(SAseBootOptions::GetAccessVariant(), 5u);
    EXPECT_EQ(SAseBootOptions::GetMonitorStartVariant(), 2u);
    EXPECT_EQ(SAseBootOptions::GetRangeWordVariant(), 0u);
    EXPECT_TRUE(SAseBootOptions::HasKeyCode());
    EXPECT_TRUE(SAseBootOptions::HasSystemClock());
    EXPECT_TRUE(SAseBootOptions::HasLinkOption16());
    EXPECT_FALSE(SAseBootOptions::UsesResetNotice());
    EXPECT_TRUE(SAseBootOptions::HasLongKeyCode());
    EXPECT_FALSE(SAseBootOptions::HasDoubleKeyCode());

    // The names the user interface reads the setup by.
    EXPECT_EQ(JtagClockIndex(), 2u);
    EXPECT_EQ(SystemClockHz(), 20000000u);
    EXPECT_EQ(CpuEndianKind(), 2u);
    EXPECT_EQ(CpuDefinitionFile.identity.value, 0x0A10u);
}

TEST_F(CpuDefinitionTest, EveryKeywordIsNeededByTheFullReadButNotByTheQuickRead)
{
    // The loop runs over the reader's own keyword table, so a keyword added there is tested at
    // once. It then also needs a line in the complete definition, or the full reads of the other
    // tests fail.
    for (const SKeyword& keyword : CpuKeywordTable) {
        const std::string name(keyword.text, keyword.length);
        SCOPED_TRACE(name);
        WriteWith(name, "");
        // Clears what the pass before left behind, so that an old value cannot pass for one read
        // now. It comes after the file is written and before the read, and must leave the CPU
        // folder setting alone.
        CCpuFolder::Reset();
        EXPECT_EQ(CodeOf([] { LoadCpuDefinition("test"); }), ERR_INITIAL_FILE_FORMAT);
        // The variant without the check is needed here: a file that lacks a byte order or monitor
        // line may not give a fitting monitor, which is a separate error from a missing keyword.
        EXPECT_EQ(CodeOf([] { PeekCpuDefinitionNoCheck("test"); }), ERR_COMPLETED);
    }
}

struct SKeywordCase {
    const char* line;                   // replaces the line of its keyword
    std::function<uint32_t()> setting;  // null: the line must fail
    // Not looked at when setting is null; those rows carry 0.
    uint32_t expected;
};

// Each row replaces one line of an otherwise complete definition, so the outcome of the full read
// depends on that line alone. A row either fails with the format error or names the setting to
// read back.
TEST_F(CpuDefinitionTest, KeywordValuesAreCheckedClampedOrDefaulted)
{
    const auto fpu = [] { return uint32_t(HasFpu()); };
    // An inactive cache is reported as 0xDEAD, so that it cannot be confused with an active one
    // whose mask happens to be 0.
    const auto cache = [] { return GetCacheControl().active ? GetCacheControl().flushMask : 0xDEADu; };
    // An out-of-range number has no common treatment: CORE 3 fails, JTAG_CLOCK 7 becomes 0 and
    // ASE_BREAK 9 becomes 1. A missing number varies too: JTAG_CLOCK alone fails, while RUN_WAIT
    // alone gives 10. In the lenient rows a comma ends the number, so 33,333,333 reads as 33, but
    // a stray letter is passed over, so 12x34 reads as 1234.
    const SKeywordCase cases[] = {
        // Value words: exact letter case; an unknown word takes the first entry.
        {"FPU TRUE", fpu, 1},
        {"FPU true", fpu, 1},
        {"FPU false", fpu, 1},
        {"FPU FALSE", fpu, 0},
        {"FPU", nullptr, 0},
        {"DSP TRUE", [] { return uint32_t(HasDsp()); }, 1},
        {"CPU_ENDIAN little", GetCpuByteOrders, CPU_BYTE_ORDERS_BIG},
        {"ASE_ENDIAN LITTLE", GetMonitorByteOrders, CPU_BYTE_ORDERS_LITTLE},
        {"CPU_ENDIAN", nullptr, 0},
        {"ASE_ENDIAN BOTHX", GetMonitorByteOrders, CPU_BYTE_ORDERS_BIG},
        {"BIG_ENDIAN FALSE", [] { return uint32_t(TargetBigEndian); }, 0},
        // Ranges: rejected, clamped or defaulted as each keyword says.
        {"CORE 3", nullptr, 0},
        {"CORE", nullptr, 0},
        {"CORE 1", GetCpuCoreType, 1},
        {"CPU_BOOT 3", nullptr, 0},
        {"JTAG_CLOCK 7", GetJtagClockIndex, 0},
        {"JTAG_CLOCK 3", GetJtagClockIndex, 3},
        {"JTAG_CLOCK", nullptr, 0},
        {"ASE_BREAK 9", GetBreakVariant, 1},
        {"ASE_BREAK 5", GetBreakVariant, 5},
        {"ASE_BREAK", nullptr, 0},
        {"ASE_RUN 4", nullptr, 0},
        {"ASE_RUN", GetRunVariant, 0},
        {"SYS_CLOCK 0", GetSystemClock, 10000000},
        {"SYS_CLOCK", GetSystemClock, 10000000},
        {"PLL_MULT", [] { return uint32_t(GetPllMultiplier()); }, 1},
        {"PLL_MULT 65537", [] { return uint32_t(GetPllMultiplier()); }, 1},
        {"RUN_WAIT", [] { return uint32_t(GetRunWait()); }, 10},
        {"ASE_BOOT", nullptr, 0},
        {"ASE_BOOT 0x20134", SAseBootOptions::GetWord, 0x20134},
        {"CPU_ID 1 2", nullptr, 0},
        {"cpu_id 12345678,FFFF0000,1", [] { return GetCpuIdentity().value; }, 0x12345678},
        {"CPU", nullptr, 0},
        {"ASE_MON_B", nullptr, 0},
        // CACHE: four numbers; active only with flush bits, and then with a register address.
        {"CACHE 0 0 0 0", cache, 0xDEAD},
        {"CACHE 0 0 1 0", nullptr, 0},
        {"CACHE 0 0 0 1", nullptr, 0},
        {"CACHE 0x10 0 0 0x20", cache, 0x20},
        {"CACHE 1 2 3", nullptr, 0},
        // Numbers are read leniently; a comment ends the line.
        {"SYS_CLOCK 33,333,333", GetSystemClock, 33},
        {"SYS_CLOCK 12x34", GetSystemClock, 1234},
        {"RUN_WAIT 7 / 99", [] { return uint32_t(GetRunWait()); }, 7},
    };
    for (const SKeywordCase& c : cases) {
        SCOPED_TRACE(c.line);
        std::string keyword(c.line);
        // For a line without a blank, find gives npos and substr keeps the whole line, so "FPU"
        // works as a row too.
        keyword = keyword.substr(0, keyword.find(' '));
        // Only the search key is put in capitals. The row "cpu_id ..." thus replaces the CPU_ID
        // line but is written in lower case, which shows that keywords match in either case.
        std::transform(keyword.begin(), keyword.end(), keyword.begin(), ::toupper);
        WriteWith(keyword, c.line);
        CCpuFolder::Reset();
        const EError code = CodeOf([] { LoadCpuDefinition("test"); });
        // An empty function marks a line that must be refused; there is no setting to compare
        // after a failed read.
        if (!c.setting) {
            EXPECT_EQ(code, ERR_INITIAL_FILE_FORMAT);
            continue;
        }
        ASSERT_EQ(code, ERR_COMPLETED);
        EXPECT_EQ(c.setting(), c.expected);
    }
}

TEST_F(CpuDefinitionTest, UnknownKeywordsFailAndCommentLinesAreSkipped)
{
    std::vector<std::string> lines = CompleteCpuDefinition();
    // Comment and blank lines go in front of the first keyword. The added cpu_boot 2 comes before
    // the file's own CPU_BOOT line, so the later value 1 must win.
    lines.insert(lines.begin(),
                 {"// a comment line", "", "   ", "/ also a comment", "cpu_boot 2 / lower case keyword"});
    folder.Write("test.cpu", lines);
    LoadCpuDefinition("test");
    EXPECT_EQ(GetCpuBootVariant(), 1u);  // the later CPU_BOOT line is handled again

    // CPU_IDX begins with the known keywords CPU and CPU_ID, so a match on the beginning alone
    // would accept it. Unlike a missing keyword, an unknown one fails the quick read as well.
    lines.push_back("CPU_IDX 1 2 3");
    folder.Write("test.cpu", lines);
    EXPECT_EQ(CodeOf([] { LoadCpuDefinition("test"); }), ERR_INITIAL_FILE_FORMAT);
    EXPECT_EQ(CodeOf([] { PeekCpuDefinitionNoCheck("test"); }), ERR_INITIAL_FILE_FORMAT);
}

TEST_F(CpuDefinitionTest, SlashStartsACommentEvenInsideAFileName)
{
    // The text from the slash on is dropped as a comment, which leaves "monitors". The read still
    // succeeds, because the monitor file is not looked for at this point.
    WriteWith("ASE_MON_B", "ASE_MON_B monitors/big.mon");
    LoadCpuDefinition("test");
    EXPECT_EQ(GetCpuSettings().bigEndianMonitorFile, "monitors");
}

TEST_F(CpuDefinitionTest, CoreExGivesTheDualCoreModeFromTheCoreBeforeIt)
{
    // The same CORE_EX 2 gives shared channels after CORE 0 but split channels after CORE 2, so
    // the mode depends on both lines. A CORE_EX of 1 or without a number leaves a single core.
    const struct {
        const char* core;
        const char* coreEx;
        EDualCoreMode mode;
    } cases[] = {
        {"CORE 0", "CORE_EX 2", EDualCoreMode::SharedChannels},
        {"CORE 2", "CORE_EX 2", EDualCoreMode::SplitChannels},
        {"CORE 1", "CORE_EX 5", EDualCoreMode::SplitChannels},
        {"CORE 0", "CORE_EX 1", EDualCoreMode::SingleCore},
        {"CORE 2", "CORE_EX", EDualCoreMode::SingleCore},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.core) + " " + c.coreEx);
        std::vector<std::string> lines = CompleteCpuDefinition();
        // These indexes rely on the line order of CompleteCpuDefinition: CORE at 1 and CORE_EX at
        // 3. Replacing in place keeps CORE ahead, as CORE_EX is judged by the core read before it.
        lines[1] = c.core;
        lines[3] = c.coreEx;
        folder.Write("test.cpu", lines);
        CCpuFolder::Reset();
        LoadCpuDefinition("test");
        EXPECT_EQ(DualCoreMode, c.mode);
    }
}

TEST_F(CpuDefinitionTest, TheMonitorFollowsTheTargetByteOrderWhereTheCpuAllowsIt)
{
    // The CPU decides whether the target order is possible, and the monitor may differ from it:
    // BOTH/BIG with a little-endian target still runs with big.mon. BIG/BIG with a little-endian
    // target is refused, because the CPU cannot run that way.
    const struct {
        const char* cpu;
        const char* monitor;
        bool bigTarget;
        const char* chosen;  // null: no monitor fits
        bool monitorBig;
    } cases[] = {
        {"BOTH", "BOTH", true, "big.mon", true},    {"BOTH", "BOTH", false, "little.mon", false},
        {"BOTH", "BIG", false, "big.mon", true},    {"BOTH", "LITTLE", true, "little.mon", false},
        {"BIG", "BOTH", true, "big.mon", true},     {"BIG", "BIG", false, nullptr, false},
        {"LITTLE", "LITTLE", true, nullptr, false}, {"LITTLE", "BOTH", false, "little.mon", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cpu) + "/" + c.monitor + (c.bigTarget ? " big" : " little"));
        std::vector<std::string> lines = CompleteCpuDefinition();
        // Indexes 9, 11 and 17 must stay the CPU_ENDIAN, ASE_ENDIAN and BIG_ENDIAN lines of the
        // complete definition; a line inserted before them there means changing these numbers.
        lines[9] = std::string("CPU_ENDIAN ") + c.cpu;
        lines[11] = std::string("ASE_ENDIAN ") + c.monitor;
        // The file must start with a byte order that its CPU allows, since the read itself fails
        // otherwise and the change below would never be reached. The std::string makes this a
        // comparison of text, not of pointers.
        lines[17] = std::string("BIG_ENDIAN ") + (c.cpu == std::string("LITTLE") ? "FALSE" : "TRUE");
        folder.Write("test.cpu", lines);
        CCpuFolder::Reset();
        LoadCpuDefinition("test");
        const bool before = TargetBigEndian;
        const EError code = CodeOf([&] { SetTargetEndian(c.bigTarget); });
        // A refused change must leave the old byte order in place, so the target setting and the
        // chosen monitor do not drift apart.
        if (!c.chosen) {
            EXPECT_EQ(code, ERR_INITIAL_FILE_PARAMETER);
            EXPECT_EQ(TargetBigEndian, before);
            continue;
        }
        EXPECT_EQ(code, ERR_COMPLETED);
        EXPECT_EQ(TargetBigEndian, c.bigTarget);
        EXPECT_STREQ(GetMonitorFileName(), c.chosen);
        EXPECT_EQ(IsMonitorBigEndian(), c.monitorBig);
    }
}

TEST_F(CpuDefinitionTest, AByteOrderWithoutMonitorFailsTheReadWithParameterError)
{
    WriteWith("CPU_ENDIAN", "CPU_ENDIAN LITTLE");  // BIG_ENDIAN stays TRUE
    // The monitor is chosen after the lines are read, so this failure differs from a format error:
    // the file's name and values are already taken over when it is reported.
    EXPECT_EQ(CodeOf([] { LoadCpuDefinition("test"); }), ERR_INITIAL_FILE_PARAMETER);
    EXPECT_STREQ(GetCpuFileName(), "test");  // the file itself was read
    EXPECT_EQ(CodeOf([] { PeekCpuDefinition("test"); }), ERR_INITIAL_FILE_PARAMETER);
    // The same file passes without the check, so the lines themselves are in order and the error
    // comes from the choice of monitor.
    EXPECT_EQ(CodeOf([] { PeekCpuDefinitionNoCheck("test"); }), ERR_COMPLETED);
}

TEST_F(CpuDefinitionTest, TheQuickReadLeavesNamesListsAndCacheAsTheyWere)
{
    folder.Write("full.cpu", CompleteCpuDefinition());
    LoadCpuDefinition("full");
    // Index 0 and clock 5 occur in neither file, so the values found after the quick read must
    // have come from it and not from the earlier full read or these calls.
    SetJtagClockIndex(0);
    SetSystemClock(5);

    // Far from complete, which the quick read accepts. Its name, register list, monitor, cache and
    // trace lines all differ from the full file, so one taken over by mistake would show below.
    std::vector<std::string> other = {
        "CPU Other",         "CORE 1",           "DSP TRUE",     "REG_LIST FG", "ASE_MON_B other.mon",
        "CACHE 0 0 0 0",     "BIG_ENDIAN FALSE", "JTAG_CLOCK 3", "SYS_CLOCK 0", "CPU_ENDIAN BOTH",
        "ASE_ENDIAN LITTLE", "TRACE 1 2",        "BRK_SOFT 1",
    };
    folder.Write("other.cpu", other);
    // This variant checks the monitor too, and passes: the CPU allows both orders, the target is
    // little-endian and so is the permitted monitor.
    PeekCpuDefinition("other");

    EXPECT_STREQ(GetCpuFileName(), "full");
    EXPECT_STREQ(GetCpuDisplayName(), "TestCpu");
    EXPECT_EQ(GetCpuSettings().bigEndianMonitorFile, "big.mon");
    EXPECT_EQ(GetRegisterCount(), 23u);
    EXPECT_TRUE(GetCacheControl().active);
    // Still the one line of the full read: the TRACE line of the other file is neither added to it
    // nor put in its place.
    EXPECT_TRUE(GetKeptCpuKeywordLines(CPU_KEYWORD_TRACE).size() == 1);
    // The keywords the setup shows come from the other file.
    EXPECT_EQ(GetCpuCoreType(), 1u);
    EXPECT_TRUE(HasDsp());
    EXPECT_FALSE(TargetBigEndian);
    EXPECT_EQ(GetJtagClockIndex(), 3u);
    // The file says SYS_CLOCK 0, which stands for the default of 10 MHz.
    EXPECT_EQ(GetSystemClock(), 10000000u);
    EXPECT_STREQ(GetMonitorFileName(), "little.mon");  // the names of the last full read
}

TEST_F(CpuDefinitionTest, TheChangeTestComparesFileNamesIgnoringCase)
{
    folder.Write("test.cpu", CompleteCpuDefinition());
    folder.Write("other.cpu", CompleteCpuDefinition());
    // Before any read by this test the answer is already "changed".
    EXPECT_TRUE(IsCpuDefinitionChanged());
    LoadCpuDefinition("test");
    // Asking also notes the current name, so the second question in a row gets false. The order of
    // these calls is part of the test, and a further question in between would change the answers.
    EXPECT_TRUE(IsCpuDefinitionChanged());
    EXPECT_FALSE(IsCpuDefinitionChanged());
    LoadCpuDefinition("TEST");
    EXPECT_FALSE(IsCpuDefinitionChanged());
    LoadCpuDefinition("other");
    // Both files hold the same lines, so a change of name alone counts as a change.
    EXPECT_TRUE(IsCpuDefinitionChanged());
    EXPECT_FALSE(IsCpuDefinitionChanged());
}

TEST_F(CpuDefinitionTest, FileNamesArePlainNamesInTheCpuFolderFoundIgnoringCase)
{
    folder.Write("MixedCase.cpu", CompleteCpuDefinition());
    LoadCpuDefinition("mixedcase");
    // The name is kept as the caller wrote it, not as the file is spelled on disk.
    EXPECT_STREQ(GetCpuFileName(), "mixedcase");

    std::filesystem::create_directory(folder.directory + "/sub");
    folder.Write("sub/nested.cpu", CompleteCpuDefinition());
    // The nested file does exist, so its refusal comes from the separator in the name and not from
    // a missing file.
    for (const char* name : {"missing", "sub/nested", "sub\\nested", "../", "..", "", "a..b"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CodeOf([&] { LoadCpuDefinition(name); }), ERR_INITIAL_FILE_READ);
        EXPECT_EQ(CodeOf([&] { PeekCpuDefinition(name); }), ERR_INITIAL_FILE_READ);
    }
    // None of the failed reads replaced the name of the last good one.
    EXPECT_STREQ(GetCpuFileName(), "mixedcase");

    std::string path;
    EXPECT_FALSE(FindCpuFolderFile(path, "..\\monitor.mon"));
    // The extension is matched without regard to case as well, and the path comes back in the
    // spelling on disk, ready for a file system that tells the cases apart.
    EXPECT_TRUE(FindCpuFolderFile(path, "MIXEDCASE", ".CPU"));
    EXPECT_EQ(path, folder.directory + "/MixedCase.cpu");

    // A monitor name from the file is refused only when the monitor is loaded.
    WriteWith("ASE_MON_B", "ASE_MON_B ..\\secret.mon");
    LoadCpuDefinition("test");
    EXPECT_FALSE(GetMonitorFilePath(path));
}

TEST_F(CpuDefinitionTest, KeyCodeAndSetupValuesOverrideTheFile)
{
    folder.Write("test.cpu", CompleteCpuDefinition());
    LoadCpuDefinition("test");
    const uint8_t record[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    // The bytes are taken with the highest first: record[0] to record[7] form the high half, so
    // 0x01 ends up as its top byte, and the other eight form the low half.
    SetKeyCode(record);
    // These calls follow the read because a full read sets both values from the file, here index 2
    // and 20 MHz, and would overwrite them.
    SetJtagClockIndex(1);
    SetSystemClock(48000000);
    EXPECT_EQ(SetupKeyCode().high, 0x0123456789ABCDEFull);
    EXPECT_EQ(SetupKeyCode().low, 0xFEDCBA9876543210ull);
    EXPECT_EQ(JtagClockIndex(), 1u);
    EXPECT_EQ(SystemClockHz(), 48000000u);
}

// The cache settings can be put aside (cleared) and back; the next full read takes the file's
// CACHE line again.
TEST_F(CpuDefinitionTest, CacheSettingsCanBeReplacedUntilTheNextFullRead)
{
    folder.Write("test.cpu", CompleteCpuDefinition());
    LoadCpuDefinition("test");
    const SCacheControl fromFile = GetCacheControl();

    SetCacheControl(SCacheControl());
    EXPECT_FALSE(GetCacheControl().active);
    EXPECT_EQ(GetCacheControl().flushMask, 0u);
    EXPECT_EQ(GetCacheControl().controlAddress, 0u);
    // The accessor and the settings structure show the same state, so readers of either one see
    // the cache put aside.
    EXPECT_FALSE(GetCpuSettings().cache.active);

    SetCacheControl(fromFile);
    EXPECT_TRUE(GetCacheControl().active);
    EXPECT_EQ(GetCacheControl().controlAddress, 0xFF00001Cu);
    EXPECT_EQ(GetCacheControl().uncachedRegionBits, 0xA0000000u);
    EXPECT_EQ(GetCacheControl().flushMask, 0x808u);
    EXPECT_EQ(GetCacheControl().instructionFlushBits, 0x800u);

    // Cleared once more, so that the values found after the read can only come from the file's
    // CACHE line.
    SetCacheControl(SCacheControl());
    LoadCpuDefinition("test");
    EXPECT_TRUE(GetCacheControl().active);
    EXPECT_EQ(GetCacheControl().flushMask, 0x808u);
}

// The run control's keywords: kept until a handler is installed, then handled by it.
bool softBreakHandlerResult = true;
// The numbers of the last line the handler accepted. It lives outside the test because the handler
// is a plain function with no object to keep them in.
std::vector<uint32_t> softBreakValues;
bool ReadSoftBreakForTest(CCommandBuffer& line)
{
    uint32_t instruction = 0, adjustment = 0;
    // A line with fewer than two numbers is refused, which the full read turns into a format
    // error. The sample line "0x003B 0" gives 0x3B and 0.
    if (!line.GetNumber(instruction) || !line.GetNumber(adjustment))
        return false;
    softBreakValues = {instruction, adjustment};
    // Lets the test refuse a line whose numbers were read well, to see what the reader makes of
    // the handler's answer.
    return softBreakHandlerResult;
}

// Counts the runs of the clear hook, whose lambda captures nothing and so needs a variable outside
// the test.
int clearCalls = 0;

TEST_F(CpuDefinitionTest, RunControlKeywordsPlugInOrAreKept)
{
    std::vector<std::string> lines = CompleteCpuDefinition();
    // A repeated keyword adds a second kept line after the first, in file order. The kept text has
    // lost the keyword, the comment and the blanks before it.
    lines.push_back("BRK_USER 0 21 22 23 24 25 26 27 28 29 30 31   / second channel");
    folder.Write("test.cpu", lines);

    LoadCpuDefinition("test");
    EXPECT_EQ(GetKeptCpuKeywordLines(CPU_KEYWORD_BRK_USER),
              (std::vector<std::string>{"0 1 2 3 4 5 6 7 8 9 10 11", "0 21 22 23 24 25 26 27 28 29 30 31"}));
    EXPECT_EQ(GetKeptCpuKeywordLines(CPU_KEYWORD_BRK_SOFT), std::vector<std::string>{"0x003B 0"});
    EXPECT_EQ(GetKeptCpuKeywordLines(CPU_KEYWORD_TRACE), std::vector<std::string>{"0 0"});

    // REG_LIST does not take a handler from outside, and CPU_KEYWORD_COUNT lies past the last
    // keyword; both are refused without installing anything.
    EXPECT_FALSE(SetCpuKeywordHandler(CPU_KEYWORD_REG_LIST, ReadSoftBreakForTest));
    EXPECT_FALSE(SetCpuKeywordHandler(CPU_KEYWORD_COUNT, ReadSoftBreakForTest));
    ASSERT_TRUE(SetCpuKeywordHandler(CPU_KEYWORD_BRK_SOFT, ReadSoftBreakForTest));
    clearCalls = 0;
    SetCpuDefinitionClearHook([] { ++clearCalls; });

    LoadCpuDefinition("test");
    // One full read runs the hook once, however many run control lines the file holds.
    EXPECT_EQ(clearCalls, 1);
    EXPECT_EQ(softBreakValues, (std::vector<uint32_t>{0x3B, 0}));
    // With a handler installed the line goes to it and is no longer kept, and the line kept by the
    // earlier read is gone.
    EXPECT_TRUE(GetKeptCpuKeywordLines(CPU_KEYWORD_BRK_SOFT).empty());
    // Still two and not four: a full read drops the kept lines of the read before it.
    EXPECT_EQ(GetKeptCpuKeywordLines(CPU_KEYWORD_BRK_USER).size(), 2u);

    // The quick read passes over the line without asking the handler.
    softBreakValues.clear();
    // The values were emptied first, because leftovers of the full read would look just like a
    // call of the handler.
    PeekCpuDefinitionNoCheck("test");
    EXPECT_TRUE(softBreakValues.empty());

    softBreakHandlerResult = false;
    EXPECT_EQ(CodeOf([] { LoadCpuDefinition("test"); }), ERR_INITIAL_FILE_FORMAT);
    // The flag outlives the test, so it goes back to accepting.
    softBreakHandlerResult = true;
}

// The sample CPU folder: every definition reads fully and quickly, and names monitor images that
// read as one binary block of whole words.
TEST(SampleCpuFolderTest, EverySampleReadsAndNamesAReadableMonitor)
{
    // The register counts are written as sums of their parts: 23 + 8 + 2 + 2 + 2 + 16 + 16 is 69,
    // 8 + 16 + 2 + 16 is 42 and 23 + 14 is 37. A change to a sample's register list must be
    // followed here.
    const struct {
        const char* name;
        uint32_t core, coreEx;
        bool fpu, dsp, big;
        EDualCoreMode dualCoreMode;
        uint32_t registers, registers64;
    } samples[] = {
        {"4Big", 2, 0, true, false, true, EDualCoreMode::SingleCore, 23 + 8 + 2 + 2 + 2 + 16 + 16, 16},
        {"4ALittle", 2, 1, true, false, false, EDualCoreMode::SingleCore, 23 + 8 + 2 + 2 + 2 + 16 + 16, 16},
        {"2AFpu", 0, 1, true, false, true, EDualCoreMode::SingleCore, 8 + 16 + 2 + 16, 8},
        {"Dsp", 1, 0, false, true, true, EDualCoreMode::SingleCore, 23 + 14, 0},
        {"4ADual", 2, 2, true, false, false, EDualCoreMode::SplitChannels, 23 + 8 + 2 + 2 + 2 + 16 + 16, 16},
    };
    // The samples are read from the source tree, so this test writes no files. The folder is set
    // once before the loop, and the Reset in each pass must not undo it.
    SetCpuDirectory(TEVRIN_SOURCE_DIR "/cpu/");
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.name);
        CCpuFolder::Reset();
        ASSERT_EQ(CodeOf([&] { LoadCpuDefinition(sample.name); }), ERR_COMPLETED);
        EXPECT_EQ(GetCpuCoreType(), sample.core);
        EXPECT_EQ(GetExtendedCore(), sample.coreEx);
        EXPECT_EQ(HasFpu(), sample.fpu);
        EXPECT_EQ(HasDsp(), sample.dsp);
        EXPECT_EQ(TargetBigEndian, sample.big);
        EXPECT_EQ(DualCoreMode, sample.dualCoreMode);
        EXPECT_EQ(GetRegisterCount(), sample.registers);
        EXPECT_EQ(GetRegister64Count(), sample.registers64);
        EXPECT_GE(GetRegisterFieldCount(), 1u);
        EXPECT_EQ(GetKeptCpuKeywordLines(CPU_KEYWORD_BRK_SOFT), std::vector<std::string>{"0x003B 0"});
        // A sample with two cores carries a BRK_STEP line for each of them, hence two kept lines
        // for 4ADual and one for the others.
        EXPECT_EQ(GetKeptCpuKeywordLines(CPU_KEYWORD_BRK_STEP).size(),
                  sample.dualCoreMode != EDualCoreMode::SingleCore ? 2u : 1u);

        for (bool big : {true, false}) {
            // No monitor fits this byte order in the sample, so there is no image to check; the
            // other order is still tried.
            if (!SelectMonitorFile(big))
                continue;
            std::string path;
            ASSERT_TRUE(GetMonitorFilePath(path));
            CProgramChunk image;
            ASSERT_TRUE(image.ReadBinaryImage(path.c_str())) << path;
            const SMemoryBlock* block = image.GetFirstBlock();
            ASSERT_NE(block, nullptr);
            // Having no second block means that the image has no gaps.
            EXPECT_EQ(image.GetNextBlock(block), nullptr);
            EXPECT_EQ(block->GetSize() % 4, 0u);
        }
        // The quick read runs with its monitor check, after the loop above has changed the
        // selection, and must still find a fitting monitor from the file's own lines.
        EXPECT_EQ(CodeOf([&] { PeekCpuDefinition(sample.name); }), ERR_COMPLETED);
    }
    // This test has no fixture, so it clears the settings of the last sample itself before other
    // tests run.
    CCpuFolder::Reset();
}

}  // namespace
