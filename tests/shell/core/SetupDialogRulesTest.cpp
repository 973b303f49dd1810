// The setup dialogs' texts, parsers and encodings, and System Setup's reading of the key-code and
// clock fields, without a display.

#include "shell/core/SetupDialogRules.h"

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

// The text is in megahertz and the result in hertz. A decimal such as 8.2 has no exact binary
// form, so cutting the product off could lose a hertz; rounding avoids that. The result must lie
// between 1 and 4294967295: 0.0000004 MHz is 0.4 Hz and rounds to a refused 0, while 4294.9673 is
// 4294967300 Hz and no longer fits.
TEST(SetupDialogRules, SystemClockTextsRoundToTheNearestHertz)
{
    struct Row {
        const char* text;
        bool accepted;
        uint32_t hertz;
    };
    const Row rows[] = {
        {"33.33", true, 33330000},
        {"8.2", true, 8200000},
        {"10", true, 10000000},
        {" 66.666666", true, 66666666},
        {"1e2", true, 100000000},
        {"0.0000004", false, 0},
        {"4294.967295", true, 4294967295u},
        {"4294.9673", false, 0},
        {"0", false, 0},
        {"-5", false, 0},
        {"abc", false, 0},
        {"12,5", false, 0},
        {"", false, 0},
        {"nan", false, 0},
        {"inf", false, 0},
    };
    for (const Row& row : rows) {
        // No row expects 7, so finding it afterwards proves that a refused text leaves the
        // caller's value alone.
        uint32_t hertz = 7;
        EXPECT_EQ(ParseSystemClock(row.text, &hertz), row.accepted) << row.text;
        EXPECT_EQ(hertz, row.accepted ? row.hertz : 7u) << row.text;
    }
}

// Display cuts off where parsing rounds: 8199999 shows as 8.19, not 8.20. A shown text therefore
// does not always parse back to the same clock, since 33333333 shows as 33.33 and that reads as
// 33330000.
TEST(SetupDialogRules, SystemClockShowsWholeHundredthsOfMegahertz)
{
    const std::pair<uint32_t, const char*> rows[] = {
        {33333333, "33.33"},   {8199999, "8.19"}, {8200000, "8.20"},        {0, "0.00"},
        {100000000, "100.00"}, {9999, "0.00"},    {4294967295u, "4294.96"},
    };
    for (const auto& [hertz, text] : rows)
        EXPECT_EQ(FormatSystemClock(hertz), text) << hertz;
    // The C locale's point, whatever the process locale says.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        // German number formatting uses a decimal comma, so code that followed the process locale
        // would write 33,33 and stop reading at the point. Where this locale is not installed,
        // setlocale returns null and the block is skipped.
        EXPECT_EQ(FormatSystemClock(33333333), "33.33");
        uint32_t hertz = 0;
        EXPECT_TRUE(ParseSystemClock("33.33", &hertz));
        EXPECT_EQ(hertz, 33330000u);
        // The locale belongs to the whole process, so it is put back before other tests run.
        std::setlocale(LC_NUMERIC, "C");
    }
}

// The formatters pad with zeros to a fixed width: sixteen digits for a 64-bit key code, eight for
// a 32-bit one or an address. Only the key codes carry the 0x prefix.
TEST(SetupDialogRules, KeyCodeAndAddressTexts)
{
    EXPECT_EQ(FormatKeyCode64(0x0123456789ABCDEFull), "0x0123456789ABCDEF");
    EXPECT_EQ(FormatKeyCode64(0xFFFFFFFFull), "0x00000000FFFFFFFF");
    EXPECT_EQ(FormatKeyCode32(0x5EC0DE01), "0x5EC0DE01");
    EXPECT_EQ(FormatKeyCode32(0), "0x00000000");
    EXPECT_EQ(FormatAddress(0x8C0010A4), "8C0010A4");
    EXPECT_EQ(FormatAddress(0x10), "00000010");

    struct Row {
        const char* text;
        bool accepted;
        uint32_t address;
    };
    // Addresses are read as hexadecimal with or without a prefix, and blanks around them are
    // accepted. Nine digits would exceed 32 bits. A comma may follow the digits, so "1," gives 1,
    // but a comma with no digit before it is refused, also after a bare 0x.
    const Row rows[] = {
        {"1234abcd", true, 0x1234ABCD},
        {"0x1234ABCD", true, 0x1234ABCD},
        {"0X10", true, 0x10},
        {"  8c000000", true, 0x8C000000},
        {"10 ", true, 0x10},
        {"FFFFFFFF", true, 0xFFFFFFFF},
        {"123456789", false, 0},
        {"", false, 0},
        {"12g4", false, 0},
        {"0x", false, 0},
        {"-1", false, 0},
        {",", false, 0},
        {"0x,", false, 0},
        {"  ,", false, 0},
        {"0x  ,", false, 0},
        {"1,", true, 1},
    };
    for (const Row& row : rows) {
        // A refused text has to leave this 5 in place; no accepted row yields 5.
        uint32_t address = 5;
        EXPECT_EQ(ParseAddressText(row.text, &address), row.accepted) << row.text;
        EXPECT_EQ(address, row.accepted ? row.address : 5u) << row.text;
    }
}

TEST(SetupDialogRules, LinuxCapableCpusAreTheTwoNamesInAnyCase)
{
    for (const char* name : {"7764", "7750R", "7750r", "7750R"})
        EXPECT_TRUE(IsLinuxCapableCpu(name)) << name;
    // The whole name has to match: a missing or added letter, a leading blank or a file extension
    // is enough to refuse it.
    for (const char* name : {"", "7750", "7764A", "4Big", " 7764", "7750R.cpu"})
        EXPECT_FALSE(IsLinuxCapableCpu(name)) << name;
}

TEST(SetupDialogRules, EtherAddressKeepsTheBackEndsByteOrder)
{
    // The back end keeps what inet_addr gives; the dialog shows the first octet first.
    const uint32_t network = inet_addr("192.168.1.200");
    // On a little-endian host inet_addr returns 0xC801A8C0 for this address, while the dialog's
    // order has 192, or 0xC0, in the top byte. The two conversions undo each other, and FormatIpv4
    // expects the display order, so it must be given the converted value.
    EXPECT_EQ(EtherAddressToDisplayOrder(network), 0xC0A801C8u);
    EXPECT_EQ(EtherAddressToNetworkOrder(0xC0A801C8u), network);
    EXPECT_EQ(FormatIpv4(EtherAddressToDisplayOrder(network)), "192.168.1.200");

    struct Row {
        const char* text;
        bool accepted;
        uint32_t display;
    };
    // Exactly four decimal octets from 0 to 255 are accepted, with blanks allowed around the whole
    // text. The length of an octet counts too: 0004 is refused although its value would be 4.
    const Row rows[] = {
        {"192.168.1.200", true, 0xC0A801C8},
        {" 127.0.0.1 ", true, 0x7F000001},
        {"0.0.0.0", true, 0},
        {"255.255.255.255", true, 0xFFFFFFFF},
        {"256.1.1.1", false, 0},
        {"1.2.3", false, 0},
        {"1.2.3.4.5", false, 0},
        {"1..2.3", false, 0},
        {"1.2.3.0004", false, 0},
        {"a.b.c.d", false, 0},
        {"", false, 0},
    };
    for (const Row& row : rows) {
        uint32_t display = 9;
        EXPECT_EQ(ParseIpv4(row.text, &display), row.accepted) << row.text;
        EXPECT_EQ(display, row.accepted ? row.display : 9u) << row.text;
    }
}

// Ports are plain decimal numbers, and 0 is a valid one. Signs, a hexadecimal prefix and fractions
// are refused even where the value would be in range, as 0x50 would be.
TEST(SetupDialogRules, PortsFrom0To65535)
{
    struct Row {
        const char* text;
        bool accepted;
        uint32_t port;
    };
    const Row rows[] = {
        {"0", true, 0},      {"50000", true, 50000}, {"65535", true, 65535}, {" 80 ", true, 80},
        {"65536", false, 0}, {"99999", false, 0},    {"123456", false, 0},   {"", false, 0},
        {"12a", false, 0},   {"-1", false, 0},       {"0x50", false, 0},     {"1.5", false, 0},
    };
    for (const Row& row : rows) {
        uint32_t port = 3;
        EXPECT_EQ(ParseEtherPort(row.text, &port), row.accepted) << row.text;
        EXPECT_EQ(port, row.accepted ? row.port : 3u) << row.text;
    }
    // A refused port says why: no number, or the range.
    for (const char* text : {"65536", "99999", " 123456 "})
        EXPECT_EQ(EtherPortProblem(text), "Please enter an integer between 0 and 65535.") << text;
    // A minus sign counts as something other than a digit, so -1 gets the message for a text that
    // is no number, not the one about the range.
    for (const char* text : {"", "  ", "12a", "-1", "1.5"})
        EXPECT_EQ(EtherPortProblem(text), "Please enter an integer.") << text;
}

// Bits 0-1 hold the mode and bits 2-3 the break cores. 0x0B is binary 1011, so the mode is 3 and
// the cores are 2; 0x0D is 1101, which gives mode 1 and cores 3.
TEST(SetupDialogRules, TriggerBytesHoldModeAndBreakCores)
{
    struct Row {
        uint8_t byte;
        int mode;
        int cores;
    };
    const Row rows[] = {{0x00, 0, 0}, {0x01, 1, 0}, {0x06, 2, 1}, {0x0B, 3, 2}, {0x0D, 1, 3}, {0xF2, 2, 0}};
    for (const Row& row : rows) {
        const STriggerInput input = DecodeTriggerByte(row.byte);
        EXPECT_EQ(input.mode, row.mode) << int(row.byte);
        EXPECT_EQ(input.cores, row.cores) << int(row.byte);
        // Encoding returns only the low four bits, so 0xF2 decodes to mode 2 without cores and
        // encodes to 0x02.
        EXPECT_EQ(EncodeTriggerByte(row.mode, row.cores), row.byte & 0x0F) << int(row.byte);
    }
    // Bits 4-7 stay zero whatever comes in.
    EXPECT_EQ(EncodeTriggerByte(7, 7), 0x0F);
}

TEST(SetupDialogRules, TriggerRowsFollowTransportAndCores)
{
    // As mode and cores the four bytes are 1 and 1, 2 and 3, 1 and 2, 3 and 0, so every value of
    // the cores field occurs once.
    const uint8_t setting[4] = {0x05, 0x0E, 0x09, 0x03};
    // Maker's USB library on a two-core CPU: only trigger 1 takes input; the others show their values.
    {
        CTriggerSetupRules rules(true, true, setting);
        EXPECT_TRUE(rules.ModeEnabled(0));
        EXPECT_TRUE(rules.CoreBoxesEnabled(0));
        for (int i = 1; i < 4; ++i) {
            EXPECT_FALSE(rules.ModeEnabled(i));
            EXPECT_FALSE(rules.CoreBoxesEnabled(i));
        }
        // A disabled row still decodes its byte. In the cores value bit 0 stands for CPU 0 and bit
        // 1 for CPU 1: row 1 holds 3 and checks both boxes, row 2 holds 2 and checks only CPU 1.
        EXPECT_EQ(rules.Mode(1), 2);
        EXPECT_TRUE(rules.Cpu0Checked(1));
        EXPECT_TRUE(rules.Cpu1Checked(1));
        EXPECT_FALSE(rules.Cpu0Checked(2));
        EXPECT_TRUE(rules.Cpu1Checked(2));
        // OK with the rows as shown gives the bytes back.
        const int modes[4] = {rules.Mode(0), rules.Mode(1), rules.Mode(2), rules.Mode(3)};
        bool cpu0[4];
        bool cpu1[4];
        for (int i = 0; i < 4; ++i) {
            cpu0[i] = rules.Cpu0Checked(i);
            cpu1[i] = rules.Cpu1Checked(i);
        }
        uint8_t out[4];
        rules.Accept(modes, cpu0, cpu1, out);
        // Accept has to write the disabled rows as well, or their settings would be lost on OK.
        // The arrays are copied into vectors because comparing them directly would compare
        // pointers.
        EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(setting, setting + 4));
    }
    // One core: no box is checked or enabled, so every byte comes back without break cores.
    {
        // The same bytes are used again, so the lost break cores can be seen against the case
        // above.
        CTriggerSetupRules rules(false, false, setting);
        int modes[4];
        bool cpu0[4];
        bool cpu1[4];
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(rules.ModeEnabled(i));
            EXPECT_FALSE(rules.CoreBoxesEnabled(i));
            EXPECT_FALSE(rules.Cpu0Checked(i));
            EXPECT_FALSE(rules.Cpu1Checked(i));
            modes[i] = rules.Mode(i);
            cpu0[i] = rules.Cpu0Checked(i);
            cpu1[i] = rules.Cpu1Checked(i);
        }
        uint8_t out[4];
        rules.Accept(modes, cpu0, cpu1, out);
        // Only the mode bits remain: 0x05 becomes 0x01, 0x0E becomes 0x02 and 0x09 becomes 0x01.
        // 0x03 had no cores and stays as it was.
        EXPECT_EQ(out[0], 0x01);
        EXPECT_EQ(out[1], 0x02);
        EXPECT_EQ(out[2], 0x01);
        EXPECT_EQ(out[3], 0x03);
    }
}

TEST(SetupDialogRules, CommandFileBrowserStartsBesideAnExistingLastFile)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(TEVRIN_BINARY_DIR) / "setup-rules-browse";
    // An existing folder is no error here, so the test can run again in the same build tree.
    fs::create_directories(folder);
    const fs::path file = folder / "board.tvc";
    // The unnamed stream is closed at the end of this statement, so the file is on disk before the
    // first check looks for it.
    std::ofstream(file) << "\n";
    EXPECT_EQ(CommandFileBrowseFolder(file.string()), folder.string());
    // The folder exists here and only the file is missing, so an existing parent is not enough to
    // get a start folder.
    EXPECT_EQ(CommandFileBrowseFolder((folder / "gone.tvc").string()), "");
    EXPECT_EQ(CommandFileBrowseFolder(folder.string()), "");  // a folder is no command file
    EXPECT_EQ(CommandFileBrowseFolder(""), "");
}

// --- System Setup's key-code and clock fields over CPUs of every key-code form ---------------------

class CFakeCatalog : public ICpuCatalog {
public:
    // The map hands out names in byte order, capitals first, so Zeta comes before dual. A list
    // that ignores case has to be sorted by the rules themselves.
    std::vector<std::string> ListCpuNames() override
    {
        std::vector<std::string> names;
        for (const auto& [name, facts] : cpus)
            names.push_back(name);
        return names;
    }
    bool IsUnsupportedByProbe(const std::string& name) override { return name == unsupported; }
    SCpuSetupFacts Peek(const std::string& name) override
    {
        // The count goes up before the comparison, so a CPU added with 1 can be read once and
        // throws on the second read. A name that was never added has a limit of 0 and throws at
        // once, before the lookup below.
        if (++peeks[name] > readableTimes[name])
            throw CError(ERR_INITIAL_FILE_READ);
        return cpus.at(name);
    }
    // Both kinds of read share one counter, so either of them uses up the successful reads.
    SCpuSetupFacts PeekNoCheck(const std::string& name) override { return Peek(name); }
    uint32_t CurrentCoreMode() override { return currentCoreMode; }
    // Only the code is kept, in order of arrival, so a test can check which errors were reported
    // and how often.
    void ReportError(const CError& error) override { errors.push_back(error.GetCode()); }

    // Adding a name again replaces its facts and its limit but does not reset the reads already
    // counted.
    void Add(const std::string& name, const SCpuSetupFacts& facts, int readable = 100)
    {
        cpus[name] = facts;
        readableTimes[name] = readable;
    }

    std::map<std::string, SCpuSetupFacts> cpus;
    std::map<std::string, int> readableTimes;  // reads that succeed before the file turns bad
    std::map<std::string, int> peeks;
    std::string unsupported;
    uint32_t currentCoreMode = 0;
    std::vector<int> errors;
};

// The flags select the form of the key code: hasKeyCode alone means 32 bits, longKeyCode 64 bits
// in the low field, and doubleKeyCode two fields of 64 bits each. Without hasKeyCode the other two
// have no effect.
SCpuSetupFacts KeyCodeCpu(bool hasKeyCode, bool longKeyCode, bool doubleKeyCode)
{
    SCpuSetupFacts facts;
    facts.hasKeyCode = hasKeyCode;
    facts.longKeyCode = longKeyCode;
    facts.doubleKeyCode = doubleKeyCode;
    facts.needsSystemClock = true;
    facts.systemClock = 20000000;
    return facts;
}

TEST(SetupDialogRules, KeyCodeFieldsReadInTheCpusForm)
{
    struct Row {
        const char* cpu;
        const char* high;
        const char* low;
        CSystemSetupRules::EField refused;
        uint64_t keyHigh;
        uint64_t keyLow;
    };
    // An empty field keeps the opening value, and the high field counts only for the double form,
    // so Key32 ignores 0x99. Numbers may be decimal or prefixed hexadecimal and must fit the form:
    // 0x1FFFFFFFF is too long for Key32. The high field is read first, so in the last row its 1 is
    // already stored when the low field is refused; after a refusal the chosen values can be
    // partly updated.
    const Row rows[] = {
        {"Key32", "", "0x5EC0DE01", CSystemSetupRules::FIELD_NONE, 0x1111, 0x5EC0DE01},
        {"Key32", "", "4294967295", CSystemSetupRules::FIELD_NONE, 0x1111, 0xFFFFFFFF},
        {"Key32", "", "0x1FFFFFFFF", CSystemSetupRules::FIELD_KEY_CODE_LOW, 0x1111, 0x2222},
        {"Key32", "0x99", "", CSystemSetupRules::FIELD_NONE, 0x1111, 0x2222},
        {"Key64", "", "0x0123456789ABCDEF", CSystemSetupRules::FIELD_NONE, 0x1111, 0x0123456789ABCDEF},
        {"Key64", "", "0x10000000000000000", CSystemSetupRules::FIELD_KEY_CODE_LOW, 0x1111, 0x2222},
        {"Key128", "0xFEDCBA9876543210", "12", CSystemSetupRules::FIELD_NONE, 0xFEDCBA9876543210, 12},
        {"Key128", "0xZ", "12", CSystemSetupRules::FIELD_KEY_CODE_HIGH, 0x1111, 0x2222},
        {"Key128", "", "", CSystemSetupRules::FIELD_NONE, 0x1111, 0x2222},
        {"Key128", "1", "x", CSystemSetupRules::FIELD_KEY_CODE_LOW, 1, 0x2222},
    };
    for (const Row& row : rows) {
        CFakeCatalog catalog;
        catalog.Add("Key32", KeyCodeCpu(true, false, false));
        catalog.Add("Key64", KeyCodeCpu(true, true, false));
        catalog.Add("Key128", KeyCodeCpu(true, false, true));
        SSystemSetupValues opening;
        opening.cpuName = row.cpu;
        // The two opening values differ from each other and from all typed ones, so a kept value
        // cannot be mistaken for a parsed or swapped one.
        opening.keyCodeHigh = 0x1111;
        opening.keyCodeLow = 0x2222;
        opening.systemClock = 20000000;
        CSystemSetupRules rules(catalog, opening);
        // Open fills the controls from the opening values, so the row's texts have to be entered
        // after it.
        rules.Open();
        rules.Controls().keyCodeHighText = row.high;
        rules.Controls().keyCodeLowText = row.low;
        EXPECT_EQ(rules.Accept(), row.refused) << row.cpu << " " << row.high << " " << row.low;
        EXPECT_EQ(rules.Chosen().keyCodeHigh, row.keyHigh) << row.cpu << " " << row.high;
        EXPECT_EQ(rules.Chosen().keyCodeLow, row.keyLow) << row.cpu << " " << row.low;
    }
}

TEST(SetupDialogRules, KeyCodeShownInTheCpusForm)
{
    CFakeCatalog catalog;
    catalog.Add("Key32", KeyCodeCpu(true, false, false));
    catalog.Add("Key64", KeyCodeCpu(true, true, false));
    catalog.Add("Key128", KeyCodeCpu(true, false, true));
    // Both length flags are set on purpose, to show that they do not enable a field when the CPU
    // has no key code.
    catalog.Add("None", KeyCodeCpu(false, true, true));
    SSystemSetupValues opening;
    opening.cpuName = "Key32";
    opening.keyCodeHigh = 0xAB;
    // The value needs more than 32 bits. Key32 shows only the lower half, yet Key64 later shows
    // all of it, so changing the CPU must not write the shortened text back to the stored key
    // code.
    opening.keyCodeLow = 0x0000000C5EC0DE01;
    CSystemSetupRules rules(catalog, opening);
    rules.Open();
    // This is a reference, so the checks after each SelectCpu see the new state of the controls.
    const SSystemSetupControls& c = rules.Controls();
    EXPECT_EQ(c.keyCodeLowText, "0x5EC0DE01");
    EXPECT_FALSE(c.keyCodeHighEnabled);
    EXPECT_EQ(c.keyCodeHighText, "");
    rules.SelectCpu(2);  // Key64 (the list is sorted: Key128, Key32, Key64, None)
    EXPECT_EQ(c.keyCodeLowText, "0x0000000C5EC0DE01");
    EXPECT_FALSE(c.keyCodeHighEnabled);
    rules.SelectCpu(0);  // Key128
    EXPECT_TRUE(c.keyCodeHighEnabled);
    EXPECT_EQ(c.keyCodeHighText, "0x00000000000000AB");
    EXPECT_EQ(c.keyCodeLowText, "0x0000000C5EC0DE01");
    rules.SelectCpu(3);  // None
    EXPECT_FALSE(c.keyCodeHighEnabled);
    EXPECT_FALSE(c.keyCodeLowEnabled);
    EXPECT_EQ(c.keyCodeHighText, "");
    EXPECT_EQ(c.keyCodeLowText, "");
}

TEST(SetupDialogRules, OpeningLeavesOutUnsupportedAndFailingCpus)
{
    SCpuSetupFacts dual = KeyCodeCpu(false, false, false);
    dual.coreMode = 1;
    dual.jtagClockIndex = 1;
    dual.systemClock = 50000000;
    dual.bigEndian = false;
    // "Gone" reads when the list is made but not when it is selected; "Blocked" the probe cannot
    // serve; the first remaining CPU then comes with its defaults.
    CFakeCatalog catalog;
    catalog.Add("Gone", KeyCodeCpu(false, false, false), 1);
    catalog.Add("Blocked", KeyCodeCpu(false, false, false));
    catalog.Add("dual", dual);
    catalog.Add("Zeta", KeyCodeCpu(false, false, false));
    catalog.unsupported = "Blocked";
    SSystemSetupValues opening;
    // The spelling differs from the catalog's Gone, so the opening CPU has to be found regardless
    // of case. Without that match dual would be selected directly and no read error would be
    // reported.
    opening.cpuName = "GONE";
    // One hertz would show as 0.00, so the 50.00 expected below can only come from the facts of
    // dual.
    opening.systemClock = 1;
    CSystemSetupRules rules(catalog, opening);
    rules.Open();
    const SSystemSetupControls& c = rules.Controls();
    EXPECT_EQ(c.cpuNames, (std::vector<std::string>{"dual", "Zeta"}));
    // The failed selection is reported once, and opening then continues with the CPUs that remain.
    EXPECT_EQ(catalog.errors, std::vector<int>{ERR_INITIAL_FILE_READ});
    EXPECT_EQ(c.cpuSelection, 0);
    EXPECT_TRUE(c.cpuListEnabled);
    EXPECT_FALSE(c.bigEndianSelected);
    EXPECT_EQ(c.jtagClockSelection, 1);
    EXPECT_EQ(c.systemClockText, "50.00");
    EXPECT_TRUE(c.sharedProgramEnabled);
    EXPECT_EQ(rules.Accept(), CSystemSetupRules::FIELD_NONE);
    EXPECT_EQ(rules.Chosen().cpuName, "dual");
    EXPECT_EQ(rules.Chosen().systemClock, 50000000u);

    // With nothing left the CPU name is emptied; the program-mode box follows the CPU in use.
    CFakeCatalog empty;
    empty.currentCoreMode = 2;
    CSystemSetupRules none(empty, opening);
    none.Open();
    EXPECT_TRUE(none.Controls().cpuNames.empty());
    EXPECT_FALSE(none.Controls().jtagClockEnabled);
    EXPECT_TRUE(none.Controls().sharedProgramEnabled);
    EXPECT_FALSE(none.Controls().linuxModeEnabled);
    // Accept succeeds with an empty list too, so FIELD_NONE alone does not mean that a CPU was
    // chosen; the name has to be checked as well.
    EXPECT_EQ(none.Accept(), CSystemSetupRules::FIELD_NONE);
    EXPECT_EQ(none.Chosen().cpuName, "");
}

}  // namespace
