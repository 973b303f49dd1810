/*
 * Checks how the application's settings travel between a profile store and the back end, in both
 * directions. Most tests set fields of the fake back end, save, change or clear them, and load
 * again, or write profile entries by hand and see what reaches the back end. Calls that would
 * start real work are noted in a journal, so a test can also prove that nothing was called. File
 * errors appear as recorded message boxes. The last test instead writes whole session files to
 * disk and asks which program they name.
 */
#include "shell/core/ProfileSettings.h"

#include "ShellTestDoubles.h"
#include "shell/core/SettingsFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Back-end settings with plain members and a call journal.
struct CFakeSetupSettings : ISetupSettings {
    uint32_t address = 0xC801A8C0;  // 192.168.1.200
    uint32_t port = 50000;
    std::string cpuFolder;
    std::string cpuName;
    bool bigEndian = true;
    uint64_t keyHigh = 0;
    uint64_t keyLow = 0;
    uint32_t jtag = 0;
    uint32_t clock = 10000000;
    bool shared = false;
    bool linuxMode = false;
    std::string commandFile[2];
    bool before[2] = {false, false};
    TriggerSetting trigger{};
    int core = 0;
    bool download = false;
    std::string program[2];
    std::string kernel;
    // Only checks and applications of a setup and reads of a program or kernel are noted here, in
    // call order. The plain setters change their field without an entry, so an empty journal does
    // not mean the back end was left untouched.
    std::vector<std::string> calls;
    // Holds the setup of the latest check or apply, whichever came last; the journal tells which
    // one it was.
    SStoredSetup applied;

    void GetEtherAddress(uint32_t* a, uint32_t* p) override { *a = address, *p = port; }
    void SetEtherAddress(uint32_t a, uint32_t p) override { address = a, port = p; }
    void SetCpuDirectory(const std::string& folder) override { cpuFolder = folder; }
    std::string GetCpuFileName() override { return cpuName; }
    bool IsTargetBigEndian() override { return bigEndian; }
    void GetSetupKeyCode(uint64_t* high, uint64_t* low) override { *high = keyHigh, *low = keyLow; }
    uint32_t GetJtagClockIndex() override { return jtag; }
    uint32_t GetSystemClock() override { return clock; }
    bool IsSharedProgramMode() override { return shared; }
    void SetSharedProgramMode(bool value) override { shared = value; }
    bool IsLinuxModeEnabled() override { return linuxMode; }
    void SetLinuxMode(bool value) override { linuxMode = value; }
    void CheckStoredSystemSetup(const SStoredSetup& setup) override
    {
        applied = setup, calls.push_back("check");
    }
    void ApplyStoredSystemSetup(const SStoredSetup& setup) override
    {
        applied = setup, calls.push_back("apply");
    }
    std::string GetContextCommandFile(int c) override { return commandFile[c]; }
    void SetContextCommandFile(int c, const std::string& path) override { commandFile[c] = path; }
    bool GetCommandFileBeforeDownload(int c) override { return before[c]; }
    void SetCommandFileBeforeDownload(int c, bool value) override { before[c] = value; }
    TriggerSetting GetExternalTrigger() override { return trigger; }
    void SetExternalTrigger(const TriggerSetting& setting) override { trigger = setting; }
    int GetCurrentCore() override { return core; }
    bool GetDownloadFlag() override { return download; }
    void SetDownloadFlag(bool value) override { download = value; }
    bool ReadProgramJob(const std::string& path) override
    {
        calls.push_back("read " + path);
        return true;
    }
    std::string GetCoreProgramFileName(int c) override { return program[c]; }
    void ReadLinuxKernelJob(const std::string& path) override { calls.push_back("kernel " + path); }
    std::string GetKernelFileName() override { return kernel; }
};

class ProfileSettingsTest : public ::testing::Test {
protected:
    CProfileStore profile;
    CFakeSetupSettings backEnd;
    // Built from the two members above, which therefore have to be declared first: members are
    // initialised in the order of their declaration.
    CAppProfileSettings settings{profile, backEnd};
    CScriptedMessageBox boxes;
};

TEST_F(ProfileSettingsTest, EtherAddressIsStoredWithTheFirstOctetLowest)
{
    settings.SaveEtherSetting();
    // Eight hexadecimal digits of the 32-bit value, highest byte first. Read from the low end,
    // C801A8C0 gives C0, A8, 01, C8, which is 192, 168, 1, 200.
    EXPECT_EQ(profile.GetString("Setup", "EtherAddress"), "C801A8C0");
    EXPECT_EQ(profile.GetInt("Setup", "EtherPort", 0), 50000u);

    profile.WriteString("Setup", "EtherAddress", "0A00000A");  // 10.0.0.10
    profile.WriteInt("Setup", "EtherPort", 50001);
    settings.LoadEtherSetting();
    EXPECT_EQ(backEnd.address, 0x0A00000Au);
    EXPECT_EQ(backEnd.port, 50001u);

    // A malformed address keeps the current one.
    profile.WriteString("Setup", "EtherAddress", "192.168.1.1");
    settings.LoadEtherSetting();
    EXPECT_EQ(backEnd.address, 0x0A00000Au);
}

TEST_F(ProfileSettingsTest, StoredSetupNeedsTypeAndKeyCode)
{
    SStoredSetup setup;
    EXPECT_FALSE(settings.ReadStoredSetup(&setup));
    profile.WriteString("Setup", "Type", "7750R");
    EXPECT_FALSE(settings.ReadStoredSetup(&setup));  // Type without KeyCode: no stored setup
    // With no complete setup in the profile this returns without reaching the back end, as the
    // empty journal shows.
    settings.ApplyStoredSetup();
    EXPECT_TRUE(backEnd.calls.empty());

    profile.WriteString("Setup", "KeyCode", "00000000DEADBEEF");
    profile.WriteInt("Setup", "JTAGClock", 7);
    profile.WriteInt("Setup", "SingleProgram", 1);
    profile.WriteInt("Setup", "LinuxApplication", 1);
    // Reading also has a side effect: the shared program mode and the Linux mode are set in the
    // back end here, before any check or apply is called.
    ASSERT_TRUE(settings.ReadStoredSetup(&setup));
    EXPECT_EQ(setup.cpuName, "7750R");
    EXPECT_TRUE(setup.bigEndian);  // "Endian" absent: the current byte order
    EXPECT_EQ(setup.keyCodeLow, 0xDEADBEEFu);
    // KeyCodeHigh is optional. A profile that holds KeyCode alone gives 0 for the upper 64 bits.
    EXPECT_EQ(setup.keyCodeHigh, 0u);
    EXPECT_EQ(setup.jtagClockIndex, 0u);  // 7 reads as 0
    // SystemClock was not stored, so the back end's current clock stands in for it.
    EXPECT_EQ(setup.systemClock, 10000000u);
    EXPECT_TRUE(backEnd.shared);
    EXPECT_TRUE(backEnd.linuxMode);

    profile.WriteString("Setup", "KeyCodeHigh", "0123456789ABCDEF");
    profile.WriteInt("Setup", "JTAGClock", 3);
    profile.WriteInt("Setup", "Endian", 0);
    // Check and apply each read the profile for themselves and leave one journal entry. The fields
    // tested below come from the apply, since it overwrote what the check had left.
    settings.CheckStoredSetup();
    settings.ApplyStoredSetup();
    EXPECT_EQ(backEnd.calls, (std::vector<std::string>{"check", "apply"}));
    EXPECT_EQ(backEnd.applied.keyCodeHigh, 0x0123456789ABCDEFu);
    EXPECT_EQ(backEnd.applied.jtagClockIndex, 3u);
    EXPECT_FALSE(backEnd.applied.bigEndian);
}

TEST_F(ProfileSettingsTest, SaveSetupWritesTheSetupOnlyOnceACpuWasRead)
{
    backEnd.jtag = 2;
    backEnd.clock = 33330000;
    // The back end has no CPU name yet, so Type and KeyCode are left out. A later ReadStoredSetup
    // then finds no stored setup, while the clocks and the program mode are saved regardless.
    settings.SaveSetup();
    EXPECT_FALSE(profile.HasValue("Setup", "Type"));
    EXPECT_FALSE(profile.HasValue("Setup", "KeyCode"));
    // The default of 9 differs from the expected value, so a missing entry would fail the test.
    // The other defaults of 9 serve the same end.
    EXPECT_EQ(profile.GetInt("Setup", "JTAGClock", 9), 2u);
    EXPECT_EQ(profile.GetInt("Setup", "SystemClock", 0), 33330000u);
    EXPECT_EQ(profile.GetInt("Setup", "SingleProgram", 9), 0u);

    backEnd.cpuName = "7764";
    backEnd.keyHigh = 0x1;
    backEnd.keyLow = 0xFFFFFFFFFFFFFFFF;
    settings.SaveSetup();
    EXPECT_EQ(profile.GetString("Setup", "Type"), "7764");
    EXPECT_EQ(profile.GetInt("Setup", "Endian", 9), 1u);
    // The key is split into two entries of 16 digits, padded with zeros: the low half in KeyCode
    // and the high half in KeyCodeHigh, where 1 becomes 0000000000000001.
    EXPECT_EQ(profile.GetString("Setup", "KeyCode"), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(profile.GetString("Setup", "KeyCodeHigh"), "0000000000000001");

    SStoredSetup setup;
    ASSERT_TRUE(settings.ReadStoredSetup(&setup));
    EXPECT_EQ(setup.keyCodeLow, 0xFFFFFFFFFFFFFFFFu);
    EXPECT_EQ(setup.systemClock, 33330000u);
}

TEST_F(ProfileSettingsTest, TriggerInfoTexts)
{
    // Each number is cut to one byte, so 260 becomes 260 - 256 = 4. Text with fewer than four
    // numbers, or with something that is not a number, gives four zeros and not the part that
    // could be read.
    const struct {
        const char* text;
        TriggerSetting bytes;
    } cases[] = {
        {"1,2,3,260", {1, 2, 3, 4}}, {"1,2,3", {0, 0, 0, 0}},         {"", {0, 0, 0, 0}},
        {"x,1,2,3", {0, 0, 0, 0}},   {"0,17,9,255", {0, 17, 9, 255}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseTriggerInfo(c.text), c.bytes) << c.text;

    backEnd.trigger = {5, 0, 12, 255};
    settings.SaveTriggerSetting();
    EXPECT_EQ(profile.GetString("Context", "TriggerInfo"), "5,0,12,255");
    // Cleared so that the values compared below can only have come from the profile.
    backEnd.trigger = {};
    settings.LoadTriggerSetting();
    EXPECT_EQ(backEnd.trigger, (TriggerSetting{5, 0, 12, 255}));
}

TEST_F(ProfileSettingsTest, ContextsAndLastPaths)
{
    // The profile is empty and the fake starts with false in both places, so the true values
    // checked next come from the load's default.
    settings.LoadContextSetting(0);
    settings.LoadContextSetting(1);
    EXPECT_TRUE(backEnd.before[0]);  // default 1
    EXPECT_TRUE(backEnd.before[1]);

    backEnd.commandFile[1] = "/work/cpu1.tvc";
    backEnd.before[1] = false;
    settings.SaveContextSetting(1);
    // Entries of context 1 carry the suffix 1, and those of context 0 have none. Saving context 1
    // must therefore leave the plain Name unwritten.
    EXPECT_EQ(profile.GetString("Context", "Name1"), "/work/cpu1.tvc");
    EXPECT_EQ(profile.GetInt("Context", "BeforeDownload1", 9), 0u);
    EXPECT_FALSE(profile.HasValue("Context", "Name"));

    settings.LastPaths().targetFile[0] = "/a.elf";
    settings.LastPaths().kernelFile = "/vmlinux";
    settings.SaveLastPaths();
    const SProfileKey tree = profile.Snapshot();
    const SProfileKey* lastPath = tree.FindSubKey("LastPath");
    // An assertion that stops the test, because the loop below dereferences the pointer.
    ASSERT_NE(lastPath, nullptr);
    std::vector<std::string> order;
    for (const SProfileValue& value : lastPath->values)
        order.push_back(value.name);
    // All eight entries are written although just two paths were set, so an empty path still gets
    // its entry. The snapshot lists them in this fixed order, which is not alphabetical.
    EXPECT_EQ(order,
              (std::vector<std::string>{"TargetFile", "ContextFile", "TargetFile1", "ContextFile1",
                                        "SessionFile", "FlashWriter", "MemorySave", "KernelFile"}));

    // A second object over the same profile: its paths start out unset, so what it returns has
    // come through the store.
    CAppProfileSettings reloaded(profile, backEnd);
    reloaded.LoadLastPaths("/opt/tevrin");
    // The folder passed in is extended by CPU and a closing slash before it goes to the back end.
    EXPECT_EQ(backEnd.cpuFolder, "/opt/tevrin/CPU/");
    EXPECT_EQ(reloaded.LastPaths().targetFile[0], "/a.elf");
    EXPECT_EQ(reloaded.LastPaths().kernelFile, "/vmlinux");
}

TEST_F(ProfileSettingsTest, SessionProgramsAndKernel)
{
    // The process number in the name keeps test runs at the same time from sharing the file.
    const std::filesystem::path program =
        std::filesystem::temp_directory_path() / ("tevrin-program-" + std::to_string(::getpid()) + ".elf");
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before any load looks for it.
    std::ofstream(program) << "x";

    // Saving with no program removes the name; loading that session reads nothing.
    profile.WriteString("TargetProgram", "Name", "/old.elf");
    // The current core is 0 and its program name is empty. Had the old name stayed, the load below
    // would have tried /old.elf.
    settings.SaveProgramSetting();
    EXPECT_FALSE(profile.HasValue("TargetProgram", "Name"));
    settings.LoadProgramFromSession();
    EXPECT_TRUE(backEnd.calls.empty());
    EXPECT_TRUE(boxes.shown.empty());

    // Core 1 selects the entries with the suffix 1, Name1 and Download1, for saving as well as for
    // loading.
    backEnd.core = 1;
    backEnd.program[1] = program.string();
    backEnd.download = true;
    settings.SaveProgramSetting();
    EXPECT_EQ(profile.GetString("TargetProgram", "Name1"), program.string());
    EXPECT_EQ(profile.GetInt("TargetProgram", "Download1", 9), 1u);
    backEnd.download = false;
    // One load does three things: it restores the download flag, hands the path to the back end
    // and remembers it as the last target file of that core.
    settings.LoadProgramFromSession();
    EXPECT_TRUE(backEnd.download);
    EXPECT_EQ(backEnd.calls, std::vector<std::string>{"read " + program.string()});
    EXPECT_EQ(settings.LastPaths().targetFile[1], program.string());

    // A program file that is gone: "File Read Error".
    std::filesystem::remove(program);
    settings.LoadProgramFromSession();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "File Read Error");
    EXPECT_EQ(boxes.shown[0].style, MESSAGE_BOX_ICON_ERROR);

    // The kernel image is read only in Linux application mode.
    backEnd.calls.clear();
    backEnd.kernel = "/missing/vmlinux";
    settings.SaveKernelSetting();
    // Linux mode is off, so the missing file is not even reported and the count stays at the one
    // box from the program above. With the mode on, the same load shows a second box.
    settings.LoadKernelFromSession();
    EXPECT_EQ(boxes.shown.size(), 1u);
    backEnd.linuxMode = true;
    settings.LoadKernelFromSession();
    EXPECT_EQ(boxes.shown.size(), 2u);
    backEnd.kernel.clear();
    settings.SaveKernelSetting();
    EXPECT_FALSE(profile.HasValue("TargetProgram", "KernelFile"));
    // The journal was cleared before the kernel steps, so this shows that the missing image was
    // reported without the back end being asked to read it.
    EXPECT_TRUE(backEnd.calls.empty());
}

// The program a session file names for CPU0, read ahead from the start: found only in a session
// file that reads whole and names an existing program; anything else gives none and shows nothing.
TEST_F(ProfileSettingsTest, SessionProgramToReadAhead)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("tevrin-session-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string program = (dir / "program.elf").string();
    std::ofstream(program) << "x";
    // Writes a session file holding the given names and returns its path. A null name leaves its
    // entry out, which differs from storing an empty one. The file is closed when the write
    // statement ends, so it can be resized or read right after.
    const auto session = [&](const std::string& name, const char* cpu0, const char* cpu1) {
        CProfileStore store;
        if (cpu0)
            store.WriteString("TargetProgram", "Name", cpu0);
        if (cpu1)
            store.WriteString("TargetProgram", "Name1", cpu1);
        const std::vector<uint8_t> image = SerializeProfile(store.Snapshot());
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        return path;
    };
    const std::string cut = session("cut.tvs", program.c_str(), nullptr);
    // The image ends with the string's closing zero, the sub-key's end tag 01 and the file's end
    // tag 03. Cutting three bytes removes just these: the program name is still whole in the file,
    // and yet the file must be refused.
    fs::resize_file(cut, fs::file_size(cut) - 3);
    // The expected text is empty for every case but the first. The second shows that a program
    // stored for CPU1 is not taken for CPU0, and the third that the named program must exist.
    const struct {
        std::string sessionFile;
        std::string expected;
    } cases[] = {
        {session("cpu0.tvs", program.c_str(), nullptr), program},
        {session("cpu1-only.tvs", nullptr, program.c_str()), ""},
        {session("gone.tvs", (dir / "gone.elf").c_str(), nullptr), ""},
        {cut, ""},
        {program, ""},  // not a session file
        {(dir / "no-such.tvs").string(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sessionFile);
        // Called on the class without an object, so neither a profile nor a back end takes part.
        EXPECT_EQ(CAppProfileSettings::SessionProgramPath(c.sessionFile), c.expected);
    }
    EXPECT_TRUE(boxes.shown.empty());
    fs::remove_all(dir);
}

}  // namespace
