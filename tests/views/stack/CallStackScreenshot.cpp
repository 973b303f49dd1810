// The debugger's main window with the Call Stack pane in place, stopped at the nested breakpoint
// of the call-stack fixture: the pane lists inner, middle, outer and main, and a click on the
// outer frame moves the code view there. With TEVRIN_SCREENSHOT set (run under xvfb-run), the
// screen is saved there by tevrin-grab-screen.

#include "execution/ExecutionTestSupport.h"
#include "support/CommandOutput.h"
#include "support/RequiredTool.h"

#include "debuginfo/AccessLayer.h"
#include "debuginfo/CallStack.h"
#include "execution/BackEnd.h"
#include "execution/BreakCommands.h"
#include "probe/TargetRegister.h"
#include "shell/MainWindow.h"
#include "shell/QtTestSupport.h"
#include "views/stack/CallFrameView.h"

#include <QDockWidget>
#include <QtTest/QTest>

#include <cstdio>
#include <cstdlib>
#include <regex>

using namespace execution_test;

namespace {

const std::string kProgram = TEVRIN_FIXTURES "/callstack/stack_be_O0";

class CallStackPicture : public CExecutionTest {
protected:
    void SetUp() override
    {
        TestApplication();
        CExecutionTest::SetUp();
        frame.reset();
        m_window = std::make_unique<CMainFrame>(0);
        ASSERT_TRUE(m_window->PostCreate(1));
    }
    void TearDown() override
    {
        if (IsTargetControlStarted())
            TerminateBackEnd();
        m_window.reset();
        UnloadAllPrograms();
        CExecutionTest::TearDown();
    }
    std::unique_ptr<CMainFrame> m_window;
};

TEST_F(CallStackPicture, TheWindowStoppedInTheNestedCalls)
{
    if (!HaveGdb())
        TEVRIN_SKIP_WITHOUT("gdb-multiarch is not installed");
    const uint32_t nested = GdbLineAddress(kProgram, "stack.c:10");
    ASSERT_NE(nested, 0u);

    ASSERT_NO_FATAL_FAILURE(StartBackEndLinked("sh4-big", "4Big"));
    ASSERT_TRUE(IsTargetReady());
    m_window->GetMessageQueue()->Send(UWM_SETUP_CHANGED, 1, 0);
    SetDownloadFlag(true);
    ASSERT_TRUE(ReadProgramJob(kProgram.c_str()));
    std::string error;
    SSimElfImage elf;
    ASSERT_TRUE(ReadSimElf(kProgram, elf, error)) << error;
    simulator->WithTarget([&](CSimTarget& target) { target.Core(0).Regs().sr = 0x700000F0; });
    WritePcAsAPane(elf.entry);
    m_window->GetMessageQueue()->Send(UWM_PROGRAM_LOADED, 1, 0);

    m_window->show();
    QDockWidget* dock = m_window->Dock(EPane::CallStack);
    dock->show();
    dock->raise();
    auto* pane = qobject_cast<CCallFrameView*>(dock->widget());
    ASSERT_TRUE(pane);
    CCallFrameListCtrl* list = pane->List();

    AddBreakAtAddress(nested);
    RunTarget();
    ASSERT_TRUE(RunEventsUntil([&] { return !IsAnyCoreRunning() && list->GetItemCount() >= 4; }));
    ASSERT_EQ(GetStopPc(), nested);
    const char* functions[] = {"inner", "middle", "outer", "main"};
    ASSERT_EQ(list->GetItemCount(), 4);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(list->GetItemText(row, 0), functions[row]) << row;

    // The outer frame selected with a click: the chain's selection and the code view follow.
    const QRect rect = list->visualRect(list->model()->index(2, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(GetSelectedCallFrame(), 2);
    EXPECT_EQ(list->HighlightColour(), QColor(32, 255, 0));

    if (const char* path = std::getenv("TEVRIN_SCREENSHOT")) {
        RunEventsUntil([] { return false; }, 500);
        const std::string grab = std::string(TEVRIN_BINARY_DIR) + "/bin/tevrin-grab-screen " + path;
        EXPECT_EQ(std::system(grab.c_str()), 0) << grab;
    }
    EXPECT_TRUE(messageBox.shown.empty()) << messageBox.shown.size();
}

}  // namespace
