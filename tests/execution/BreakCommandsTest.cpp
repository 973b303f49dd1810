// The breakpoint commands with their refusals and notifications, and "BreakInfo" saved and loaded
// back, against the simulated probe with the worker parked around every command.

#include "BreakTestSupport.h"

#include "execution/BreakCommands.h"
#include "execution/Neighbours.h"
#include "execution/Worker.h"
#include "foundation/AppMessages.h"
#include "shell/core/ProfileStore.h"
#include "shell/core/ShellTestDoubles.h"

#include <gtest/gtest.h>

namespace {

using SParam = CTargetBreakHard::SParam;

constexpr uint32_t kRam = 0x0C001000;  // sh4-big sdram
constexpr uint32_t kRom = 0x00001000;  // sh4-big flash

// A test reads the fixture's two outputs separately: message boxes through TakeMessages and break
// notices through TakeNotices. Each read empties its source, so a later expectation sees only what
// happened since the previous read of that kind.
class BreakCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The breakpoint modules and the profile outlive the fixture object, so they are cleared
        // here and again in TearDown. Otherwise entries or saved strings of one test would turn up
        // in the next.
        ResetBreakpointModules();
        GetProfile().Clear();
        link = std::make_unique<CSimLink>("sh4-big");
        ASSERT_TRUE(ParseLine(ParseSoftBreakKeyword, "0x003B 0"));
        // With planting off, a soft break is kept but does not count as enabled, so the tests that
        // expect working soft breaks need this on from the start.
        SetSoftBreakPlanting(true);
        SetSoftBreakMemoryReady(true);
        ASSERT_TRUE(StartWorker());
        frame = std::make_unique<CRecordingFrame>(0, &journal);
    }
    void TearDown() override
    {
        // SetUp is undone from the end: the frame goes first, and the worker is stopped while the
        // link still exists.
        frame.reset();
        StopWorker();
        ResetFrameFacade();
        link.reset();
        ResetBreakpointModules();
        GetProfile().Clear();
    }

    // Everything but the address and the access kind keeps its default for core 0. Access kind 1
    // is an instruction fetch and 2 an operand access, which decides the channels that can hold
    // the break.
    static BreakEditRecord HardRecord(uint32_t address, uint32_t access, bool enabled)
    {
        BreakEditRecord record;
        record.hard = 1;
        record.enabled = enabled ? 1 : 0;
        InitHardBreakCondition(record.condition, 0);
        record.condition.address = address;
        record.condition.accessKind = access;
        return record;
    }

    // The message boxes posted since the last call, by string id.
    std::vector<uint32_t> TakeMessages()
    {
        // Message boxes are posted, so they get into the received list only through this dispatch.
        frame->DispatchPosted();
        std::vector<uint32_t> ids;
        for (const SMessage& message : frame->received)
            if (message.message == UWM_MESSAGE_BOX)
                ids.push_back(static_cast<uint32_t>(message.wParam));
        // Messages other than message boxes are dropped here too, without being reported.
        frame->received.clear();
        return ids;
    }

    // Cuts out the text between "break " and " cur": an entry containing ": break 0,4 cur" yields
    // "0,4", a breakpoint index and a code. The tests see code 0 after an add, 4 after a change,
    // and index -1 with code 1 after deleting all. Nothing is dispatched here, as the notices are
    // already in the journal when a command returns.
    std::vector<std::string> TakeNotices()
    {
        std::vector<std::string> notices;
        for (const std::string& entry : journal)
            if (entry.find(": break ") != std::string::npos)
                notices.push_back(
                    entry.substr(entry.find("break ") + 6, entry.find(" cur") - entry.find("break ") - 6));
        journal.clear();
        return notices;
    }

    std::unique_ptr<CSimLink> link;
    // Declared before the frame, which writes to it through a pointer, so that member destruction
    // also takes the frame first.
    std::vector<std::string> journal;
    std::unique_ptr<CRecordingFrame> frame;
};

TEST_F(BreakCommandsTest, HardBreakWithoutChannelIsAddedDisabledAndEnablingExplainsWhy)
{
    DefineBreakChannels("b");
    AddBreakFromDialog(HardRecord(kRam, 2, true));  // operand access: the one channel cannot hold it
    const int index = FirstBreakIndex();
    ASSERT_GE(index, 0);
    EXPECT_FALSE(IsBreakEnabled(index));
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(TakeNotices(), (std::vector<std::string>{std::to_string(index) + ",0"}));

    // The only channel is free at this point but cannot hold an operand access, so the message
    // blames the setting and not a shortage of channels.
    EnableBreak(index);
    EXPECT_EQ(TakeMessages(), (std::vector<uint32_t>{kMsgNoHardBreakForSetting}));
    // This fetch break suits the channel and occupies it, so the same command on the first entry
    // is now refused for the other reason: no channel is left.
    AddBreakFromDialog(HardRecord(kRam + 2, 1, true));
    EnableBreak(index);
    EXPECT_EQ(TakeMessages(), (std::vector<uint32_t>{kMsgAllHardBreaksInUse}));
    EXPECT_EQ(TakeNotices(), (std::vector<std::string>{"1,0"}));  // refusals notify nothing
}

TEST_F(BreakCommandsTest, AddAtAddressTakesAHardBreakFirstThenASoftOne)
{
    DefineBreakChannels("a");
    AddBreakAtAddress(kRam);
    // The single channel went to kRam, so this address falls back to a soft break, which RAM can
    // take.
    AddBreakAtAddress(kRam + 2);
    AddBreakAtAddress(kRom);  // no channel left, and ROM takes no soft break
    EXPECT_EQ(TakeMessages(), (std::vector<uint32_t>{kMsgSoftBreakCannotSet}));
    EXPECT_EQ(GetBreakCount(), 2);
    const int hard = FindBreakByAddress(kRam), soft = FindBreakByAddress(kRam + 2);
    EXPECT_TRUE(IsHardBreakArmed(hard));
    EXPECT_FALSE(IsHardBreakEntry(soft));
    EXPECT_TRUE(IsSoftBreakEnabled(soft));
    EXPECT_EQ(TakeNotices(),
              (std::vector<std::string>{std::to_string(hard) + ",0", std::to_string(soft) + ",0"}));

    EXPECT_FALSE(CheckNewBreakAddress(kRam));
    // The entry being changed does not count as its own duplicate, so this check passes silently
    // and only the one before it posts a message.
    EXPECT_TRUE(CheckChangedBreakAddress(kRam, hard));
    EXPECT_EQ(TakeMessages(), (std::vector<uint32_t>{kMsgBreakAlreadyExists}));

    // toggling an address with two breakpoints deletes the older one only
    BreakEditRecord record;
    record.condition.address = kRam;
    // The record is left soft and disabled. The dialog command accepts a second entry at an
    // occupied address, since the duplicate check is the separate call made above.
    AddBreakFromDialog(record);
    ToggleBreakAtAddress(kRam);
    // The hard entry is gone, so leaving its index out of the search must make no difference to
    // the result.
    EXPECT_EQ(FindBreakByAddress(kRam), FindOtherBreakByAddress(kRam, hard));
    EXPECT_FALSE(GetBreakChannel(0).used);
    ToggleBreakEnable(soft);
    EXPECT_FALSE(IsBreakEnabled(soft));
    DeleteAllBreaks();
    EXPECT_EQ(GetBreakCount(), 0);
    const std::vector<std::string> notices = TakeNotices();
    // Only the last notice is compared, because the toggles above have left theirs in the journal
    // as well. Index -1 stands for no single breakpoint.
    EXPECT_EQ(notices.back(), "-1,1");
}

TEST_F(BreakCommandsTest, ChangingABreakpointNotifiesEvenWhenRefused)
{
    DefineBreakChannels("a");
    AddBreakAtAddress(kRam);
    const int index = FindBreakByAddress(kRam);
    // Discards the notice of the add, so that the next read holds the change alone.
    TakeNotices();
    BreakEditRecord soft;
    soft.enabled = 1;
    soft.condition.address = kRom;
    // ROM takes no soft break, so enabling is refused, yet the entry still turns soft and gives up
    // its channel.
    ChangeBreakFromDialog(index, soft);
    EXPECT_EQ(TakeMessages(), (std::vector<uint32_t>{kMsgSoftBreakCannotSet}));
    EXPECT_EQ(TakeNotices(), (std::vector<std::string>{std::to_string(index) + ",4"}));
    EXPECT_FALSE(IsHardBreakEntry(index));
    EXPECT_FALSE(GetBreakChannel(0).used);
    // This can arm only because the refused change released the one channel.
    ChangeBreakFromDialog(index, HardRecord(kRam + 8, 1, true));
    EXPECT_TRUE(IsHardBreakArmed(index));
    EXPECT_EQ(GetBreakAddress(index), kRam + 8);
}

TEST_F(BreakCommandsTest, BreakInfoRoundTripsLosslessly)
{
    DefineBreakChannels("ab");
    // The fields get values unlike the defaults, so a lost or swapped one shows in the saved
    // string. The address and the data value lie above the signed 32-bit range, which a signed
    // conversion would spoil.
    BreakEditRecord odd = HardRecord(0x8C000100, 2, false);
    odd.condition.asid = 0x5A;
    odd.condition.addressMask = 0x0000FF01;
    odd.condition.maskSelector = 5;
    odd.condition.data = 4000000000u;
    odd.condition.dataMask = 0xFFFF0000;
    odd.condition.option1 = 3;
    odd.condition.cycleKind = 2;
    odd.condition.operandSize = 4;
    odd.condition.triggerCores = 2;
    odd.condition.breakCores = 3;
    AddBreakFromDialog(odd);
    AddBreakFromDialog(HardRecord(kRam, 1, true));
    BreakEditRecord soft;
    soft.enabled = 1;
    soft.condition.address = kRam + 0x10;
    AddBreakFromDialog(soft);
    soft.enabled = 0;
    soft.condition.address = kRam + 0x20;
    AddBreakFromDialog(soft);
    SaveBreakInfo();

    const std::map<std::string, std::string> saved = BreakInfoValues();
    EXPECT_EQ(saved.at("SoftTrigger"), "3");
    EXPECT_EQ(saved.at("BreakSync"), "0");
    // The string starts with the hard flag, the enabled flag and the address (0x8C000100 is
    // 2348810496), then the ASID (0x5A is 90). The mask selector 5 comes before the address mask
    // 65281, the reverse of the order they are set in above. The two core masks end it.
    EXPECT_EQ(saved.at("0"), "1,0,2348810496,90,1,5,65281,4000000000,4294901760,3,2,2,4,2,3");
    EXPECT_EQ(saved.at("1"), "1,1,201330688,0,0,0,0,0,4294967295,1,1,1,0,1,1");
    EXPECT_EQ(saved.at("2"), "0,1,201330704");
    EXPECT_EQ(saved.at("3"), "0,0,201330720");
    // Two settings and four breakpoints.
    EXPECT_EQ(saved.size(), 6u);

    DeleteAllBreaks();
    LoadBreakInfo();
    EXPECT_EQ(GetBreakCount(), 4);
    // The section is emptied first, so the strings compared below can come only from the reloaded
    // table and not from the first save.
    GetProfile().DeleteSection(kBreakInfoSection);
    SaveBreakInfo();
    EXPECT_EQ(BreakInfoValues(), saved);
    EXPECT_TRUE(TakeMessages().empty());

    DeleteAllBreaks();
    // Saving an empty table must also remove the numbered strings of the earlier save, or a later
    // load would bring deleted breakpoints back.
    SaveBreakInfo();
    EXPECT_EQ(BreakInfoValues(),
              (std::map<std::string, std::string>{{"SoftTrigger", "3"}, {"BreakSync", "0"}}));
}

TEST_F(BreakCommandsTest, LoadingStopsAtTheFirstBadString)
{
    DefineBreakChannels("a");
    CProfileStore& profile = GetProfile();
    const struct {
        const char* text;
        int loaded;  // breakpoints in the table after the load
    } cases[] = {
        {"1,1,4096,0,0,0,0,0,4294967295,1,1,1,0", 3},       // 13 fields: both core bytes 0
        {"1,1,4096,0,0,0,0,0,4294967295,1,1,1", 1},         // 12 fields is too few ...
        {"1,1,4096,0,0,6,0,0,4294967295,1,1,1,0,1,1", 1},   // mask selector past the widths
        {"1,1,4096,0,0,0,0,0,4294967295,4,1,1,0,1,1", 1},   // option 1 past its table
        {"1,1,4096,0,0,0,0,0,4294967295,1,1,1,5,1,1", 1},   // operand size past its table
        {"1,1,4096,0,0,0,0,0,4294967295,1,1,1,0,9,1", 1},   // no such core
        {"1,1,4096,0,0,0,0,0,99999999999,1,1,1,0,1,1", 1},  // not 32 bits
        {"0,1", 1},
        {",0,1,4096", 1},
        {"0,1,-4096", 1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        // The string under test sits between two good ones. A count of 1 therefore shows both that
        // it was rejected and that the good string after it was not loaded.
        profile.DeleteSection(kBreakInfoSection);
        profile.WriteString(kBreakInfoSection, "0", "0,0,201330688");
        profile.WriteString(kBreakInfoSection, "1", test.text);
        profile.WriteString(kBreakInfoSection, "2", "0,0,201330690");
        // Loading replaces the table, which is why the loop never clears it between cases.
        LoadBreakInfo();
        EXPECT_EQ(GetBreakCount(), test.loaded);
    }
    profile.WriteString(kBreakInfoSection, "1", "1,1,4096,0,0,0,0,0,4294967295,1,1,1,0");
    LoadBreakInfo();
    SParam condition;
    // The two initialisers run from left to right, so the iteration is started before it is
    // advanced to the entry from string "1".
    const int first = FirstBreakIndex(), hard = NextBreakIndex();
    ASSERT_GE(first, 0);
    ASSERT_TRUE(GetHardBreakCondition(condition, hard));
    // Core masks missing from the string load as 0, not as the default of 1, and the break arms
    // all the same.
    EXPECT_EQ(condition.triggerCores, 0);
    EXPECT_EQ(condition.breakCores, 0);
    EXPECT_TRUE(IsHardBreakArmed(hard));
}

TEST_F(BreakCommandsTest, SoftBreakLoadedWhileItCannotBePlantedIsKeptEnabled)
{
    SetSoftBreakPlanting(false);  // not linked (or the application not attached)
    GetProfile().WriteString(kBreakInfoSection, "0", "0,1,201330688");
    LoadBreakInfo();
    const int index = FirstBreakIndex();
    ASSERT_GE(index, 0);
    // The mark keeps what was asked for, while IsBreakEnabled also depends on whether the break
    // can be planted now.
    EXPECT_TRUE(IsBreakMarkedEnabled(index));
    EXPECT_FALSE(IsBreakEnabled(index));
    SaveBreakInfo();  // what the target does is saved
    // The string was loaded with enabled flag 1 and is written back with 0, so a save in this
    // state loses the mark.
    EXPECT_EQ(BreakInfoValues().at("0"), "0,0,201330688");
}

TEST_F(BreakCommandsTest, LinuxApplicationModeRefusesAddressesOutsideTheApplication)
{
    DefineBreakChannels("a");
    // Static because member functions of a local struct cannot use the automatic variables of the
    // enclosing function.
    static bool inProcess = false;
    struct CApplication : ILinuxAwareness {
        bool IsLinuxApplicationActive() override { return true; }
        bool IsApplicationAddress(uint32_t address) override
        {
            return address >= kRam && address < kRam + 0x100;
        }
        bool IsInApplicationProcess() override { return inProcess; }
    };
    static CApplication application;
    SetLinuxAwareness(&application);

    // The application covers kRam up to but not including kRam + 0x100, so this address is outside
    // it.
    AddBreakAtAddress(kRam + 0x200);
    EXPECT_EQ(TakeMessages(), (std::vector<uint32_t>{kMsgOperationNotAllowed}));
    EXPECT_EQ(GetBreakCount(), 0);
    AddBreakAtAddress(kRam);
    AddBreakAtAddress(kRam + 2);  // soft
    EXPECT_EQ(GetBreakCount(), 2);
    // With the target outside the application's process the deletion is refused as a whole: one
    // message, and both entries stay.
    DeleteAllBreaks();
    EXPECT_EQ(TakeMessages(), (std::vector<uint32_t>{kMsgOperationNotAllowed}));
    DeleteBreak(FindBreakByAddress(kRam + 2));
    EXPECT_EQ(GetBreakCount(), 2);
    inProcess = true;
    DeleteAllBreaks();
    EXPECT_EQ(GetBreakCount(), 0);
    // The registered object would otherwise go on restricting addresses in later tests.
    SetLinuxAwareness(nullptr);
}

}  // namespace
