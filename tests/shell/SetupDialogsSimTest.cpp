// System Setup as the execution control opens it, against the simulated probe: OK applies the
// chosen values and links the target again; Cancel puts the values in use back and links nothing.

#include "QtTestSupport.h"
#include "execution/ExecutionTestSupport.h"
#include "foundation/Thread.h"

#include "execution/CommandFile.h"
#include "probe/TargetEndian.h"
#include "shell/CommandFileDialog.h"
#include "shell/EtherDialog.h"
#include "shell/QtExecutionDialogs.h"
#include "shell/SetupCommands.h"
#include "shell/SystemSetupDialog.h"
#include "shell/TriggerDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace execution_test;

namespace {

class SetupDialogsSim : public CExecutionTest {
protected:
    void SetUp() override
    {
        TestApplication();
        CExecutionTest::SetUp();
        StartSimulator("sh4-big");
        SetCpuDirectory(TEVRIN_SOURCE_DIR "/cpu/");
        SetExecutionDialogs(&qtDialogs);
    }
    void TearDown() override
    {
        SetExecutionDialogs(nullptr);
        CExecutionTest::TearDown();
    }

    // Acts on a dialog once it is open.
    template <class Dialog> void WhenOpen(std::function<void(Dialog&)> act)
    {
        QTimer::singleShot(0, [act] {
            Dialog* dialog = nullptr;
            RunEventsUntil([&] {
                dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
                return dialog != nullptr;
            });
            if (dialog)
                act(*dialog);
        });
    }
    void WhenSystemSetupOpens(std::function<void(CSystemSetupDlg&)> act)
    {
        WhenOpen<CSystemSetupDlg>(std::move(act));
    }

    CQtExecutionDialogs qtDialogs;
};

void Press(QDialog& dialog, QDialogButtonBox::StandardButton which)
{
    QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(which), Qt::LeftButton);
}

TEST_F(SetupDialogsSim, OkAppliesTheChosenValuesAndLinksAgain)
{
    StartLinked("4Big", true);
    simulator->ClearRequestLog();
    bool opened = false;
    WhenSystemSetupOpens([&](CSystemSetupDlg& dialog) {
        opened = true;
        EXPECT_EQ(dialog.CpuList()->currentText(), "4Big");
        EXPECT_EQ(dialog.SystemClockEdit()->isEnabled(), false);
        dialog.JtagClockList()->setCurrentIndex(2);
        dialog.EndiannessList()->setCurrentIndex(1);  // "Little Endian"
        Press(dialog, QDialogButtonBox::Ok);
    });
    RedoSystemSetup();
    ASSERT_TRUE(opened);
    EXPECT_FALSE(IsSystemSetupOpen());
    EXPECT_TRUE(IsTargetReady());
    EXPECT_EQ(GetJtagClockIndex(), 2u);
    EXPECT_FALSE(TargetBigEndian);
    EXPECT_EQ(std::string(GetCpuFileName()), "4Big");
    // The target was linked again at the chosen JTAG clock, with a new monitor.
    bool clockSelected = false;
    bool monitorUploaded = false;
    for (const SSimRequest& request : simulator->RequestLog()) {
        if (request.name == "clock select")
            clockSelected = request.Field("clock", 99) == 2;
        monitorUploaded = monitorUploaded || request.name == "monitor upload";
    }
    EXPECT_TRUE(clockSelected);
    EXPECT_TRUE(monitorUploaded);
}

TEST_F(SetupDialogsSim, CancelPutsTheOpeningValuesBackAndLinksNothing)
{
    StartLinked("4Big", true);
    const uint32_t jtag = GetJtagClockIndex();
    const uint32_t clock = GetSystemClock();
    simulator->ClearRequestLog();
    bool opened = false;
    WhenSystemSetupOpens([&](CSystemSetupDlg& dialog) {
        opened = true;
        // Picking another CPU quick-reads it, which puts its defaults in use.
        const int index = dialog.CpuList()->findText("Dsp");
        dialog.CpuList()->setCurrentIndex(index);
        emit dialog.CpuList()->activated(index);
        EXPECT_EQ(GetJtagClockIndex(), 3u);
        dialog.SystemClockEdit()->setText("12");
        Press(dialog, QDialogButtonBox::Cancel);
    });
    RedoSystemSetup();
    ASSERT_TRUE(opened);
    EXPECT_TRUE(IsTargetReady());
    EXPECT_EQ(std::string(GetCpuFileName()), "4Big");
    EXPECT_EQ(CpuEndianKind(), CPU_BYTE_ORDERS_BOTH);
    EXPECT_EQ(GetJtagClockIndex(), jtag);
    EXPECT_EQ(GetSystemClock(), clock);
    EXPECT_TRUE(TargetBigEndian);
    // Nothing reached the target: only the probe's own status exchanges while the link was held.
    for (const SSimRequest& request : simulator->RequestLog())
        EXPECT_TRUE(request.name == "status" || request.name == "lone close") << request.ToString();
}

TEST_F(SetupDialogsSim, EtherSetupOpensWhenTheConnectionFailsAndItsAddressIsUsed)
{
    ASSERT_TRUE(InitializeTargetControl());
    SetEtherAddress(inet_addr("127.0.0.1"), UnusedLoopbackPort());
    int shown = 0;
    WhenOpen<CEtherSetupDlg>([&](CEtherSetupDlg& dialog) {
        ++shown;
        EXPECT_EQ(dialog.AddressEdit()->text(), "127.0.0.1");
        dialog.PortEdit()->setText(QString::number(port));
        Press(dialog, QDialogButtonBox::Ok);
    });
    ASSERT_TRUE(ConnectLink());
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(GetEtherAddress()->address, inet_addr("127.0.0.1"));
    EXPECT_EQ(GetEtherAddress()->port, port);
}

TEST_F(SetupDialogsSim, ExecuteNowStoresPathAndFlagBeforeTheCommandFileRuns)
{
    StartLinked("4Big", true);
    const std::string commandFile = TEVRIN_FIXTURES "/commandfiles/setup.tvc";
    std::string lastCommandFile;
    WhenOpen<CContextDlg>([&](CContextDlg& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Command File");
        dialog.PathEdit()->setText(QString::fromStdString(commandFile));
        dialog.BeforeDownloadBox()->setChecked(false);
        QTest::mouseClick(dialog.ExecuteNowButton(), Qt::LeftButton);
    });
    RunCommandFileCommand(0, lastCommandFile, nullptr);
    EXPECT_EQ(GetContextCommandFile(0), commandFile);
    EXPECT_FALSE(GetCommandFileBeforeDownload(0));
    // The file ran (the job runs the stored file, so it was stored first): its first write
    // reached the board.
    simulator->WithTarget(
        [](CSimTarget& target) { EXPECT_EQ(target.Memory().ReadValue(0xFF000010, 4), 0x01234567u); });
    EXPECT_TRUE(IsTargetReady());
}

TEST_F(SetupDialogsSim, ExternalTriggerOkSendsTheDialogsBytes)
{
    StartLinked("4Big", true);
    // The setting goes out without a reply: the simulated probe logs it when it has read it. The
    // link sends the kept setting as well, so the wait looks for these very bytes. With one core,
    // a trigger that breaks goes out with CPU0 chosen.
    auto triggerSent = [&](const uint8_t setting[4]) {
        std::vector<uint8_t> wire = {0xE2};
        for (int i = 0; i < 4; ++i)
            wire.push_back((setting[i] & 0x03) != 0 && (setting[i] & 0x0C) == 0 ? setting[i] | 0x04
                                                                                : setting[i]);
        for (int wait = 0; wait < 2000; ++wait) {
            for (const SSimRequest& request : simulator->RequestLog())
                if (request.name == "external trigger" && request.bytes == wire)
                    return true;
            SleepMilliseconds(1);
        }
        return false;
    };
    const uint8_t before[4] = {0x01, 0x02, 0x03, 0x00};
    SetExternalTrigger(before);
    ASSERT_TRUE(triggerSent(before));
    simulator->ClearRequestLog();
    WhenOpen<CTriggerDlg>([&](CTriggerDlg& dialog) {
        // TCP transport, one core: every mode can be changed, no break core chosen.
        EXPECT_TRUE(dialog.ModeList(3)->isEnabled());
        EXPECT_FALSE(dialog.Cpu0Box(0)->isEnabled());
        dialog.ModeList(3)->setCurrentIndex(3);
        Press(dialog, QDialogButtonBox::Ok);
    });
    RunExternalTriggerCommand(nullptr);
    uint8_t after[4];
    GetExternalTrigger(after);
    EXPECT_EQ(after[0], 0x01);
    EXPECT_EQ(after[3], 0x03);
    EXPECT_TRUE(triggerSent(after));

    // Cancel sends nothing and keeps the setting.
    simulator->ClearRequestLog();
    WhenOpen<CTriggerDlg>([&](CTriggerDlg& dialog) {
        dialog.ModeList(0)->setCurrentIndex(0);
        Press(dialog, QDialogButtonBox::Cancel);
    });
    RunExternalTriggerCommand(nullptr);
    GetExternalTrigger(after);
    EXPECT_EQ(after[0], 0x01);
    for (const SSimRequest& request : simulator->RequestLog())
        EXPECT_NE(request.name, "external trigger");
}

}  // namespace
