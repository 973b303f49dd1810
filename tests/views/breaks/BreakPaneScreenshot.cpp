// The debugger's main window with the Breakpoints pane after a stop at a data-write break, and the
// Setup Breakpoint dialog of that break over it: the window's own pane table makes the pane, and
// the breakpoint table's notices reach it through the window. The picture goes to the path in
// TEVRIN_SCREENSHOT, else into the build folder; with TEVRIN_SCREENSHOT_HOLD set (seconds) the
// window stays up that long, for a grab of the whole screen under Xvfb.

#include "execution/ExecutionTestSupport.h"
#include "shell/QtTestSupport.h"

#include "debuginfo/AccessLayer.h"
#include "execution/BackEnd.h"
#include "execution/BreakCommands.h"
#include "execution/BreakTable.h"
#include "execution/ExecutionControl.h"
#include "execution/HardBreak.h"
#include "execution/RunCommands.h"
#include "execution/RunControl.h"
#include "probe/TargetRegister.h"
#include "shell/MainWindow.h"
#include "sim/SimElf.h"
#include "views/breaks/BreakDialogs.h"
#include "views/breaks/BreakView.h"

#include <QDockWidget>
#include <QPainter>
#include <QPixmap>

#include <cstdlib>

using namespace execution_test;

namespace {

class BreakPanePicture : public CExecutionTest { };

TEST_F(BreakPanePicture, MainWindowStoppedAtADataWriteBreak)
{
    TestApplication();
    StartSimulator("sh4-big");
    SetCpuDirectory(TEVRIN_SOURCE_DIR "/cpu/");
    frame.reset();
    auto window = std::make_unique<CMainFrame>(0);
    ASSERT_TRUE(window->PostCreate(1));
    window->show();
    ASSERT_TRUE(InitializeBackEnd());
    UseSimulatorPort();
    ASSERT_TRUE(ConnectLink());
    ASSERT_TRUE(ApplyStoredSystemSetup("4Big", true, SKeyCode{}, 0, 33333333));
    RelinkAfterExternalProgram();
    ASSERT_TRUE(IsTargetReady());
    SetDownloadFlag(true);
    SetCommandFileBeforeDownload(0, false);
    ASSERT_TRUE(ReadProgramJob(TEVRIN_FIXTURES "/sh/be_O0"));
    NotifyProgramRead(false);
    SSimElfImage elf;
    std::string error;
    ASSERT_TRUE(ReadSimElf(TEVRIN_FIXTURES "/sh/be_O0", elf, error)) << error;
    const auto Symbol = [&](const std::string& name) { return elf.symbols.at(name); };
    WritePcAsAPane(elf.entry);

    auto* pane = dynamic_cast<CBreakView*>(window->Dock(EPane::Breakpoints)->widget());
    ASSERT_NE(pane, nullptr) << "the window's Breakpoints pane";
    window->Dock(EPane::Breakpoints)->raise();

    // A data-write break on global_counter, breaks at two functions, and a disabled soft break.
    BreakEditRecord write{1, 1, {}};
    InitHardBreakCondition(write.condition, 0);
    write.condition.address = Symbol("global_counter");
    write.condition.accessKind = 2;
    write.condition.cycleKind = 2;
    write.condition.operandSize = 3;
    AddBreakFromDialog(write);
    AddBreakAtAddress(Symbol("factorial"));
    AddBreakAtAddress(Symbol("sum_list") + 4);
    AddBreakAtAddress(Symbol("fill_shape"));
    DisableBreak(FindBreakByAddress(Symbol("fill_shape")));
    DisableBreak(FindBreakByAddress(Symbol("factorial")));
    ASSERT_EQ(GetBreakCount(), 4);
    ASSERT_EQ(pane->List()->GetItemCount(), 4);

    RunTarget();
    ASSERT_TRUE(RunEventsUntil([&] { return !IsAnyCoreRunning() && pane->List()->StopRow() == 2; }));
    RunTarget();  // on from sum_list to the store in bump
    ASSERT_TRUE(RunEventsUntil([&] { return !IsAnyCoreRunning() && pane->List()->StopRow() == 0; }));
    EXPECT_EQ(GetStopCause(), STOP_HARD_BREAK);
    EXPECT_EQ(pane->List()->GetItemText(0, 2), "global_counter");

    auto dialog = std::make_unique<CBreakDlg>(FirstBreakIndex(), window.get());
    dialog->move(window->geometry().center() - QPoint(dialog->sizeHint().width() / 2, 220));
    dialog->show();
    RunEventsUntil([] { return false; }, 300);

    if (const char* hold = std::getenv("TEVRIN_SCREENSHOT_HOLD"))
        RunEventsUntil([] { return false; }, std::atoi(hold) * 1000);
    QPixmap picture = window->grab();
    {
        QPainter painter(&picture);
        painter.drawPixmap(dialog->geometry().topLeft() - window->geometry().topLeft(), dialog->grab());
    }
    const char* target = std::getenv("TEVRIN_SCREENSHOT");
    const QString path = target ? QString(target) : QString(TEVRIN_BINARY_DIR "/tevrin-breakpoints.png");
    EXPECT_TRUE(picture.save(path)) << path.toStdString();
    dialog.reset();
    DeleteAllBreaks();
    window.reset();
    if (IsTargetControlStarted())
        TerminateBackEnd();
    UnloadAllPrograms();
}

}  // namespace
