// The companion programs' hand-over without a window: the two command lines field by field, the
// hand-over files written fresh (and what is left out when a file cannot be had), the module-file
// maker reading back what the debugger wrote, the flash writer's report words, and the S-record
// image against binutils' own S-record output.

#include "debuginfo/AccessLayer.h"
#include "foundation/Error.h"
#include "foundation/TestFiles.h"
#include "foundation/ToolRunner.h"
#include "modulemaker/AutoCommandLine.h"
#include "modulemaker/ModuleMaker.h"
#include "shell/companion/CompanionFiles.h"
#include "shell/companion/CompanionReports.h"
#include "shell/companion/Companions.h"
#include "shell/core/ShellTestDoubles.h"
#include "support/RequiredTool.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;

// The images a test hands over: a few bytes per slot, or a read failure.
class CFakeImages : public ICompanionImages {
public:
    void ReadFlashWriterImage(CMemoryChunk& image, bool twoCores) override
    {
        if (failWith)
            throw CError(*failWith);
        Fill(image, 0x8C001000, {0x11, 0x22, 0x33, 0x44});
        if (twoCores)
            Fill(image, 0x8C801000, {0x55, 0x66});
    }
    bool ReadSlotImage(CMemoryChunk& image, int slot) override
    {
        if (!slotLoaded[slot])
            return false;
        Fill(image, 0x8C001000 + 0x800000 * static_cast<uint32_t>(slot), {0xA0, static_cast<uint8_t>(slot)});
        return true;
    }
    static void Fill(CMemoryChunk& image, uint32_t address, const std::vector<uint8_t>& bytes)
    {
        uint8_t* data = image.InsertRange(address, static_cast<uint32_t>(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), data);
    }
    std::optional<EError> failWith;
    bool slotLoaded[2] = {true, true};
};

std::string Text(const std::vector<std::string>& arguments)
{
    return SCompanionCommand{"", arguments, ""}.Text();
}

TEST(CompanionCommandLine, FlashWriterLines)
{
    SFlashWriterLine plain;
    plain.windowClass = "TevrinFrameClass";
    plain.linkKind = kFlashWriterLinkOther;
    plain.imagePath = "/tmp/tevrin-handover-0/MVtoFW.mot";
    plain.cpuName = "4Big";
    plain.bigEndian = true;
    plain.jtagClockIndex = 0;
    // Big endian, no key code, no system clock, over the probe's own link at JTAG clock 0: six fields.
    const std::vector<std::string> six = BuildFlashWriterArguments(plain);
    EXPECT_EQ(six,
              (std::vector<std::string>{"-AUTO:TevrinFrameClass", "3", "/tmp/tevrin-handover-0/MVtoFW.mot",
                                        "SH4Big", "1", "0"}));

    SFlashWriterLine full = plain;
    full.linkKind = kFlashWriterLinkUsbLibrary;
    full.imagePath = "/tmp/a dir/MVtoFW.mot";
    full.bigEndian = false;
    full.jtagClockIndex = 3;
    full.withKeyCodes = true;
    full.linkedKeyCode = {0x0123456789ABCDEFull, 0xFEDCBA9876543210ull};
    full.setupKeyCode = {0, 0xFFFFFFFFull};
    full.commandFileName = "MVtoFW.tvc";
    full.withSystemClock = true;
    full.systemClock = 33333333;
    const std::vector<std::string> arguments = BuildFlashWriterArguments(full);
    EXPECT_EQ(Text(arguments),
              "-AUTO:TevrinFrameClass 2 /tmp/a dir/MVtoFW.mot SH4Big 0 3"
              " KEY1:0123456789ABCDEFFEDCBA9876543210 KEY2:000000000000000000000000FFFFFFFF"
              " CMD:MVtoFW.tvc SYSCLOCK:33333333");
    // The path with a blank stays one argument.
    EXPECT_EQ(arguments[2], "/tmp/a dir/MVtoFW.mot");
    EXPECT_EQ(arguments.size(), 10u);

    SFlashWriterLine onlyClock = plain;
    onlyClock.withSystemClock = true;
    onlyClock.systemClock = 4000000000u;
    EXPECT_EQ(Text(BuildFlashWriterArguments(onlyClock)),
              "-AUTO:TevrinFrameClass 3 /tmp/tevrin-handover-0/MVtoFW.mot SH4Big 1 0 SYSCLOCK:4000000000");
}

TEST(CompanionCommandLine, ModuleMakerLines)
{
    SModuleMakerLine line;
    line.windowClass = "TevrinFrameClass";
    line.bootOptions = 0x00031001;
    line.cpuIdentity[0] = 0x0000BEEF;
    line.cpuIdentity[1] = 0xFFFF0000;
    line.cpuIdentity[2] = 0x1;
    line.breakKind = 5;
    line.bigEndian = true;
    line.jtagClockIndex = 2;
    line.cpuName = "7145";
    line.monitorImageName = "MVtoCD.bin";
    line.programImageName = "MVtoCD.mot";
    EXPECT_EQ(Text(BuildModuleMakerArguments(line)),
              "-AUTO:TevrinFrameClass 0x00031001 0x0000BEEF 0xFFFF0000 0x00000001 5 1 2 0 SH7145 MVtoCD.bin "
              "MVtoCD.mot");

    line.twoCores = true;
    line.bigEndian = false;
    line.withClocks = true;
    line.systemClock = 66666666;
    line.pllMultiplier = 4;
    line.keyCodeFileName = "MVtoCD.key";
    line.commandFile1Name = "MVtoCD.tvc";
    line.commandFile2Name = "MVtoCD2.tvc";
    line.programImage2Name = "MVtoCD2.mot";
    line.cpuName = "4A Dual";
    const std::vector<std::string> arguments = BuildModuleMakerArguments(line);
    EXPECT_EQ(Text(arguments),
              "-AUTO:TevrinFrameClass 0x00031001 0x0000BEEF 0xFFFF0000 0x00000001 5 0 2 1"
              " \"SH4A Dual\" MVtoCD.bin MVtoCD.mot SC:66666666 PM:4 KF:MVtoCD.key"
              " CF1:MVtoCD.tvc CF2:MVtoCD2.tvc MF2:MVtoCD2.mot");
}

class CompanionHandOverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = scratch.path + "/hand over/";
        fs::create_directories(folder);
        setup.cpuName = "4Big";
        setup.commandFile[0] = scratch.WriteText("cpu0.tvc", "WRITE_LONG 0xFF000000 1\n");
        setup.commandFile[1] = scratch.WriteText("cpu1.tvc", "WRITE_LONG 0xFF000004 2\n");
        setup.monitorFilePath = scratch.WriteText("monitor.bin", "monitor");
    }
    bool Exists(const char* name) const { return fs::exists(folder + name); }
    std::string Read(const char* name) const
    {
        const auto bytes = CScratchDirectory::Read(folder + name);
        return std::string(bytes.begin(), bytes.end());
    }

    CScratchDirectory scratch;
    std::string folder;
    SCompanionSetup setup;
    CFakeImages images;
    CScriptedMessageBox boxes;
    SCompanionCommand command;
};

TEST_F(CompanionHandOverTest, FlashWriterFilesAreWrittenFreshAndNamedOnTheLine)
{
    // What an earlier run left: a command file that must not outlive a start without one.
    scratch.WriteText("hand over/MVtoFW.tvc", "stale");
    scratch.WriteText("hand over/MVtoFW.mot", "stale");
    setup.commandFileBeforeDownload[0] = false;
    ASSERT_TRUE(PrepareFlashWriter(setup, folder, "/opt/Dolm", images, command));
    EXPECT_EQ(command.program, "/opt/Dolm");
    EXPECT_EQ(command.Text(), "-AUTO:TevrinFrameClass 3 " + folder + "MVtoFW.mot SH4Big 1 0");
    EXPECT_EQ(Read("MVtoFW.mot").rfind("S3098C00100011223344", 0), 0u) << Read("MVtoFW.mot");
    EXPECT_FALSE(Exists("MVtoFW.tvc"));

    // With the flag set the current core's command file is copied and named without a folder.
    setup.commandFileBeforeDownload[0] = true;
    setup.takesKeyCode = true;
    setup.linkedKeyCode = {1, 2};
    setup.setupKeyCode = {3, 4};
    setup.needsSystemClock = true;
    setup.systemClock = 33333333;
    ASSERT_TRUE(PrepareFlashWriter(setup, folder, "/opt/Dolm", images, command));
    EXPECT_EQ(command.Text(),
              "-AUTO:TevrinFrameClass 3 " + folder +
                  "MVtoFW.mot SH4Big 1 0 KEY1:00000000000000010000000000000002"
                  " KEY2:00000000000000030000000000000004 CMD:MVtoFW.tvc SYSCLOCK:33333333");
    EXPECT_EQ(Read("MVtoFW.tvc"), "WRITE_LONG 0xFF000000 1\n");

    // CPU1's window hands over CPU1's command file; a command file that is gone is left out.
    setup.currentCore = 1;
    setup.commandFileBeforeDownload[1] = true;
    ASSERT_TRUE(PrepareFlashWriter(setup, folder, "/opt/Dolm", images, command));
    EXPECT_EQ(Read("MVtoFW.tvc"), "WRITE_LONG 0xFF000004 2\n");
    fs::remove(setup.commandFile[1]);
    ASSERT_TRUE(PrepareFlashWriter(setup, folder, "/opt/Dolm", images, command));
    EXPECT_EQ(command.Text().find("CMD:"), std::string::npos);
    EXPECT_FALSE(Exists("MVtoFW.tvc"));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(CompanionHandOverTest, FlashWriterStartsNothingWhenTheImageCannotBeHad)
{
    // The image cannot be written: the folder's place is taken by a folder of that name.
    fs::create_directories(folder + "MVtoFW.mot/inside");
    EXPECT_FALSE(PrepareFlashWriter(setup, folder, "/opt/Dolm", images, command));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "File Write Error");
    EXPECT_TRUE(command.arguments.empty());
    fs::remove_all(folder + "MVtoFW.mot");

    // The program cannot be read: its error is shown, and no earlier image stays behind.
    scratch.WriteText("hand over/MVtoFW.mot", "stale");
    images.failWith = ERR_FILE_OPEN;
    EXPECT_FALSE(PrepareFlashWriter(setup, folder, "/opt/Dolm", images, command));
    EXPECT_EQ(boxes.shown.size(), 2u);
    EXPECT_FALSE(Exists("MVtoFW.mot"));
}

TEST_F(CompanionHandOverTest, ModuleMakerFilesFollowTheCoresAndThePrograms)
{
    struct SCase {
        const char* name;
        bool twoCores, shared, cpu0Program, cpu1Program, before0, before1;
        const char* optional;  // the line after the fixed part
        std::vector<const char*> files;
    };
    const SCase cases[] = {
        {"one core, context 1 has a command file",
         false,
         false,
         true,
         true,
         true,
         true,
         " CF1:MVtoCD.tvc",
         {"MVtoCD.bin", "MVtoCD.mot", "MVtoCD.tvc"}},
        {"no program loaded", false, false, false, false, false, false, "", {"MVtoCD.bin"}},
        {"two cores",
         true,
         false,
         true,
         true,
         true,
         true,
         " CF1:MVtoCD.tvc CF2:MVtoCD2.tvc MF2:MVtoCD2.mot",
         {"MVtoCD.bin", "MVtoCD.mot", "MVtoCD.tvc", "MVtoCD2.tvc", "MVtoCD2.mot"}},
        {"two cores, one shared program",
         true,
         true,
         true,
         true,
         false,
         true,
         " CF2:MVtoCD2.tvc",
         {"MVtoCD.bin", "MVtoCD.mot", "MVtoCD2.tvc"}},
        {"two cores, CPU1 without a program",
         true,
         false,
         true,
         false,
         false,
         false,
         "",
         {"MVtoCD.bin", "MVtoCD.mot"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every file of an earlier run is there before the start.
        for (const char* name : {"MVtoCD.bin", "MVtoCD.mot", "MVtoCD.tvc", "MVtoCD2.tvc", "MVtoCD2.mot"})
            scratch.WriteText(std::string("hand over/") + name, "stale");
        setup.twoCores = c.twoCores;
        setup.sharedProgram = c.shared;
        images.slotLoaded[0] = c.cpu0Program;
        images.slotLoaded[1] = c.cpu1Program;
        setup.commandFileBeforeDownload[0] = c.before0;
        setup.commandFileBeforeDownload[1] = c.before1;
        ASSERT_TRUE(PrepareModuleMaker(setup, folder, "/usr/lib/tevrin/Cardell", images, command));
        const std::string fixed =
            std::string("-AUTO:TevrinFrameClass 0x00000000 0x00000000 0x00000000 0x00000000 0 1 0 ") +
            (c.twoCores ? "1" : "0") + " SH4Big MVtoCD.bin MVtoCD.mot";
        EXPECT_EQ(command.Text(), fixed + c.optional);
        std::vector<const char*> present;
        for (const char* name : {"MVtoCD.bin", "MVtoCD.mot", "MVtoCD.tvc", "MVtoCD2.tvc", "MVtoCD2.mot"})
            if (Exists(name))
                present.push_back(name);
        EXPECT_EQ(present.size(), c.files.size());
        for (size_t i = 0; i < std::min(present.size(), c.files.size()); ++i)
            EXPECT_STREQ(present[i], c.files[i]);
        EXPECT_EQ(Read("MVtoCD.bin"), "monitor");
    }
    EXPECT_TRUE(boxes.shown.empty());
}

// Cardell reads the line the debugger wrote and finds the files in the same folder.
TEST_F(CompanionHandOverTest, ModuleMakerReadsWhatTheDebuggerWrote)
{
    setup.twoCores = true;
    setup.cpuName = "4A Dual";
    setup.bootOptions = 0x00103000;
    setup.cpuIdentity[0] = 0x12345678;
    setup.cpuIdentity[1] = 0xFFFFFF00;
    setup.cpuIdentity[2] = 7;
    setup.breakKind = 4;
    setup.bigEndian = false;
    setup.jtagClockIndex = 1;
    setup.needsSystemClock = true;
    setup.systemClock = 48000000;
    setup.pllMultiplier = 6;
    setup.takesKeyCode = true;
    setup.linkedKeyCode = {0x89ABCDEF01234567ull, 5};
    setup.commandFileBeforeDownload[0] = setup.commandFileBeforeDownload[1] = true;
    ASSERT_TRUE(PrepareModuleMaker(setup, folder, "Cardell", images, command));

    std::vector<const char*> argv{"Cardell"};
    for (const std::string& argument : command.arguments)
        argv.push_back(argument.c_str());
    // The key code is in a file only the user can read, never on the command line that every local
    // user can read.
    for (const std::string& argument : command.arguments) {
        EXPECT_EQ(argument.find("89ABCDEF"), std::string::npos) << argument;
        EXPECT_EQ(argument.find("KC:"), std::string::npos) << argument;
    }
    struct stat keyFile { };
    ASSERT_EQ(::lstat((folder + kModuleMakerKeyCodeName).c_str(), &keyFile), 0);
    EXPECT_TRUE(S_ISREG(keyFile.st_mode));
    EXPECT_EQ(keyFile.st_mode & 0777, 0600u);
    const SAutoCommandLine parsed =
        ParseAutoCommandLine(JoinArguments(static_cast<int>(argv.size()), argv.data()), folder);
    ASSERT_EQ(parsed.result, EAutoCommandLine::Accepted);
    EXPECT_EQ(parsed.keyCodeFilePath, folder + kModuleMakerKeyCodeName);
    EXPECT_EQ(parsed.statusWindowClass, "TevrinFrameClass");
    const SModuleSettings& settings = parsed.settings;
    EXPECT_EQ(settings.bootOptions, 0x00103000u);
    EXPECT_EQ(settings.cpuId[0], 0x12345678u);
    EXPECT_EQ(settings.cpuId[1], 0xFFFFFF00u);
    EXPECT_EQ(settings.cpuId[2], 7u);
    EXPECT_EQ(settings.breakKind, 4u);
    EXPECT_EQ(settings.byteOrder, 0u);
    EXPECT_EQ(settings.jtagClock, 1u);
    EXPECT_EQ(settings.twoCores, 1);
    EXPECT_EQ(settings.cpuText, "SH4A Dual");
    EXPECT_EQ(settings.systemClock, 48000000u);
    EXPECT_EQ(settings.pllMultiplier, 6u);
    EXPECT_EQ(settings.keyCodePresent, 1u);
    EXPECT_EQ(settings.keyCode, 0x89ABCDEF01234567ull);
    for (const std::string* path :
         {&settings.monitorImagePath, &settings.programImage1Path, &settings.commandFile1Path,
          &settings.commandFile2Path, &settings.programImage2Path})
        EXPECT_TRUE(fs::is_regular_file(*path)) << *path;
    EXPECT_EQ(settings.commandFile1Present + settings.commandFile2Present + settings.programImage2Present, 3);
}

TEST(CompanionReports, FlashWriterWords)
{
    struct SCase {
        std::string text;
        EFlashWriterReport report;
    };
    const std::string longStart = "Start" + std::string(254, 'x');
    const SCase cases[] = {
        {"Start", EFlashWriterReport::Started},
        {std::string("Start\0", 6), EFlashWriterReport::Started},
        {"Started", EFlashWriterReport::Started},
        {"Stop", EFlashWriterReport::Finished},
        {"End", EFlashWriterReport::Finished},
        {std::string("Error\0", 6), EFlashWriterReport::Finished},
        {"stop", EFlashWriterReport::Ignored},
        {"START", EFlashWriterReport::Ignored},
        {"Sta", EFlashWriterReport::Ignored},
        {" Start", EFlashWriterReport::Ignored},
        {"", EFlashWriterReport::Ignored},
        {std::string("\0Start", 6), EFlashWriterReport::Ignored},
        {longStart, EFlashWriterReport::Started},        // 259 bytes
        {longStart + "x", EFlashWriterReport::Ignored},  // 260 bytes
    };
    for (const SCase& c : cases)
        EXPECT_EQ(ParseFlashWriterReport(std::vector<uint8_t>(c.text.begin(), c.text.end())), c.report)
            << "\"" << c.text << "\" (" << c.text.size() << " bytes)";
}

TEST(CompanionReports, ModuleMakerTextsAreUtf16)
{
    for (const char* word : {"Start", "End", "Stop", "Error"})
        EXPECT_EQ(DecodeModuleMakerReport(EncodeStatusReport(word)), word);
    // A character beyond the first plane, and one half of a pair alone.
    EXPECT_EQ(DecodeModuleMakerReport({0x3D, 0xD8, 0x00, 0xDE, 0x41, 0x00}),
              "\xF0\x9F\x98\x80"
              "A");
    EXPECT_EQ(DecodeModuleMakerReport({0x3D, 0xD8, 0x41, 0x00, 0x00, 0x00}),
              "\xEF\xBF\xBD"
              "A");
}

// The flash writer's image of a real program holds the bytes binutils writes for it.
TEST(CompanionImages, FlashWriterImageMatchesObjcopy)
{
    for (const char* tool : {"srec_cmp", "srec_cat", "sh4-linux-gnu-objcopy"})
        if (!HaveTool(tool))
            TEVRIN_SKIP_WITHOUT(tool << " is not installed");
    CScratchDirectory scratch;
    const std::string folder = scratch.path + "/";
    CScriptedMessageBox boxes;
    // The image is the loadable segments' file bytes, binutils' output the sections'. The padding
    // between sections in a segment is zeros, which --gap-fill 0 writes too; the segment of a
    // program linked by gcc also maps the ELF header below the sections, so there the image is
    // compared within the sections' range.
    struct SProgram {
        const char* name;
        const char* cropFrom;  // null: the whole image
        const char* cropTo;
    };
    for (const SProgram& entry :
         {SProgram{"be_O0", nullptr, nullptr}, SProgram{"be_O2", nullptr, nullptr},
          SProgram{"values_be", nullptr, nullptr}, SProgram{"le_O2", "0x8C001000", "0x8C0011FC"}}) {
        const char* program = entry.name;
        SCOPED_TRACE(program);
        const std::string path = std::string(TEVRIN_FIXTURES "/sh/") + program;
        SetSharedProgramMode(false);
        SelectProgramSlot(SLOT_CPU0);
        LoadProgramFile(GetNullProgressMonitor(), path.c_str());
        ASSERT_TRUE(IsProgramLoaded());
        SCompanionSetup setup;
        SCompanionCommand command;
        ASSERT_TRUE(PrepareFlashWriter(setup, folder, "Dolm", LoadedProgramImages(), command));
        UnloadAllPrograms();

        const std::string written = folder + "objcopy.srec", reference = folder + "reference.srec";
        const std::string log = folder + "tool.log";
        ASSERT_EQ(RunTool({"sh4-linux-gnu-objcopy", "-O", "srec", "--srec-forceS3", "--gap-fill", "0", path,
                           written},
                          log),
                  0)
            << ReadTextFile(log);
        // The hand-over image ends with the termination record of address 0 (S70500000000FA);
        // binutils puts the entry point there, so only that is set alike before the comparison.
        ASSERT_EQ(RunTool({"srec_cat", written, "-execution-start-address", "0", "-o", reference}, log), 0)
            << ReadTextFile(log);
        std::vector<std::string> compare{"srec_cmp", folder + kFlashWriterImageName};
        if (entry.cropFrom)
            compare.insert(compare.end(), {"-crop", entry.cropFrom, entry.cropTo});
        compare.push_back(reference);
        EXPECT_EQ(RunTool(compare, log), 0) << ReadTextFile(log);
    }
    EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
