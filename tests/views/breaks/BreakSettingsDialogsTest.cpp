// The two dual-core break settings dialogs opened from the breakpoint list on the two-core SH-4A
// board (over the simulated probe's pipe): what they show, how their buttons behave, and that OK
// writes the setting to the target while Cancel writes nothing.

#include "execution/BreakTestSupport.h"
#include "shell/QtTestSupport.h"

#include "execution/BreakCommands.h"
#include "execution/TargetState.h"
#include "execution/Worker.h"
#include "probe/CpuDefinition.h"
#include "shell/core/ShellTestDoubles.h"
#include "views/breaks/BreakDialogs.h"
#include "views/breaks/BreakView.h"
#include "views/breaks/core/BreakRows.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

class BreakSettingsDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApplication();
        ResetBreakpointModules();
        ResetTargetState();
        InstallBreakpointCpuKeywords();
        SetCpuDirectory(TEVRIN_SOURCE_DIR "/cpu/");
        LoadCpuDefinition("4ADual");
        ASSERT_EQ(DualCoreMode, EDualCoreMode::SplitChannels);
        link = std::make_unique<CSimLink>("sh4a-dual");
        SetCurrentCoreState(0);
        SetTargetStateBits(TS_READY | TS_HALTED_CPU0);
        ASSERT_TRUE(StartWorker());
        frame = std::make_unique<CRecordingFrame>(0, &journal);
        list = std::make_unique<CBreakListCtrl>();
        link->TakeLog();
    }
    void TearDown() override
    {
        CBreakListCtrl::SetDialogRunner(nullptr);
        list.reset();
        frame.reset();
        StopWorker();
        ResetFrameFacade();
        link.reset();
        ResetBreakpointModules();
        ResetTargetState();
    }

    // The probe requests that touched the register since the last call.
    std::vector<std::string> WritesTo(const std::string& hexAddress)
    {
        std::vector<std::string> writes;
        for (const std::string& request : link->TakeLog())
            if (request.find(hexAddress) != std::string::npos && request.rfind("R", 0) != 0)
                writes.push_back(request);
        return writes;
    }

    std::unique_ptr<CSimLink> link;
    std::vector<std::string> journal;
    std::unique_ptr<CRecordingFrame> frame;
    std::unique_ptr<CBreakListCtrl> list;
};

// "Break Sync Setup" is offered on this CPU ("Soft Break Setup" is for two cores of CORE 0): the
// boxes show the bits; OK writes both inter-core registers, Cancel writes nothing.
TEST_F(BreakSettingsDialogs, BreakSyncSetup)
{
    const SBreakMenuState menu = GetBreakMenuState(-1, 0);
    EXPECT_TRUE(menu.breakSyncSetup);
    EXPECT_FALSE(menu.softBreakSetup);

    bool ok = true;
    std::vector<std::pair<bool, bool>> shown;
    CBreakListCtrl::SetDialogRunner([&](QDialog& dialog) {
        auto& sync = dynamic_cast<CBreakSyncDlg&>(dialog);
        EXPECT_EQ(sync.windowTitle(), "Break Sync Setup");
        shown.push_back({sync.Cpu0Box()->isChecked(), sync.Cpu1Box()->isChecked()});
        sync.show();
        QTest::mouseClick(sync.Cpu0Box(), Qt::LeftButton);
        return int(ok ? QDialog::Accepted : QDialog::Rejected);
    });
    list->RunCommand(BREAK_COMMAND_BREAK_SYNC_SETUP);
    EXPECT_EQ(GetBreakSync(), 1u);
    const std::vector<std::string> writes = WritesTo("FC10088");
    EXPECT_EQ(writes, (std::vector<std::string>{"W32 FC100884 30F3020", "W32 FC100880 30D3020"}));

    ok = false;
    list->RunCommand(BREAK_COMMAND_BREAK_SYNC_SETUP);
    EXPECT_EQ(GetBreakSync(), 1u);
    EXPECT_TRUE(WritesTo("FC10088").empty()) << "Cancel writes nothing";
    EXPECT_EQ(shown, (std::vector<std::pair<bool, bool>>{{false, false}, {true, false}}));
}

// "Soft Break Setup": plain radio buttons swapped in pairs; OK writes the trigger register.
TEST_F(BreakSettingsDialogs, SoftBreakSetup)
{
    CSoftBreakDlg dialog(3);
    dialog.show();
    EXPECT_TRUE(dialog.Button(CSoftBreakChoice::CPU0_WITH_CPU1)->isChecked());
    EXPECT_TRUE(dialog.Button(CSoftBreakChoice::CPU1_WITH_CPU0)->isChecked());
    QTest::mouseClick(dialog.Button(CSoftBreakChoice::CPU0_WITH_CPU1), Qt::LeftButton);
    EXPECT_TRUE(dialog.Button(CSoftBreakChoice::CPU0_ONLY)->isChecked());
    EXPECT_FALSE(dialog.Button(CSoftBreakChoice::CPU0_WITH_CPU1)->isChecked());
    EXPECT_EQ(dialog.Bits(), 2u);

    bool ok = true;
    CBreakListCtrl::SetDialogRunner([&](QDialog& opened) {
        auto& soft = dynamic_cast<CSoftBreakDlg&>(opened);
        soft.show();
        QTest::mouseClick(soft.Button(CSoftBreakChoice::CPU1_ONLY), Qt::LeftButton);
        return int(ok ? QDialog::Accepted : QDialog::Rejected);
    });
    ASSERT_EQ(GetSoftBreakTrigger(), 3u);
    ok = false;
    list->RunCommand(BREAK_COMMAND_SOFT_BREAK_SETUP);
    EXPECT_EQ(GetSoftBreakTrigger(), 3u);
    EXPECT_TRUE(WritesTo("FFFC08E0").empty()) << "Cancel writes nothing";
    ok = true;
    list->RunCommand(BREAK_COMMAND_SOFT_BREAK_SETUP);
    EXPECT_EQ(GetSoftBreakTrigger(), 1u);
    EXPECT_EQ(WritesTo("FFFC08E0").size(), 1u);
}

}  // namespace
