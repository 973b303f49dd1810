// The main window: the first layout of its panes, the relay orders, the running and stopped
// order, the status bar, and its application messages against the simulated probe.

#include "QtTestSupport.h"
#include "ShownMainFrame.h"
#include "support/PaintCounter.h"

#include "execution/BackEnd.h"
#include "foundation/AppMessages.h"
#include "shell/MainWindow.h"
#include "shell/StatusBar.h"
#include "shell/ToolBarImages.h"
#include "shell/core/ExecutionDialogs.h"
#include "shell/core/FrameFacade.h"
#include "shell/core/ShellTestDoubles.h"
#include "shell/core/ToolBarTable.h"
#include "views/lists/FunctionView.h"

#include "debuginfo/AccessLayer.h"
#include "debuginfo/ProgramFixture.h"
#include "foundation/Progress.h"

#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <optional>

namespace {

class CRecordingPane : public IFramePane {
public:
    CRecordingPane(std::string name, std::vector<std::string>* journal)
        : m_name(std::move(name)),
          m_journal(journal)
    {
    }
    intptr_t OnPaneMessage(const SMessage& message) override
    {
        m_journal->push_back(m_name + " " + std::to_string(message.message - WM_APP_BASE));
        return result;
    }
    void OnTargetRunning() override { m_journal->push_back(m_name + " running"); }
    void Refresh(const CPaneRefresh& refresh) override
    {
        const char* const reasons[] = {"stopped",        "refresh",          "setup changed",
                                       "program loaded", "register changed", "memory changed"};
        m_journal->push_back(m_name + " " + reasons[static_cast<int>(refresh.Reason())]);
        if (failure && refresh.Is(ERefreshReason::Stopped))
            throw *failure;
    }
    intptr_t result = 0;
    std::optional<CError> failure;

private:
    std::string m_name;
    std::vector<std::string>* m_journal;
};

class MainFrameTest : public CShownMainFrameTest {
protected:
    // The left edge of the pane's tab group: the tab on top is the one placed on screen (the
    // others sit at negative places until they are raised).
    int ShownLeft(EPane pane) const
    {
        QList<QDockWidget*> group = frame->tabifiedDockWidgets(frame->Dock(pane));
        group.append(frame->Dock(pane));
        int left = INT_MAX;
        for (QDockWidget* dock : group)
            if (dock->geometry().left() >= 0)
                left = std::min(left, dock->geometry().left());
        return left;
    }

    // Recording panes in every slot; names as the captions.
    void RecordPanes()
    {
        const char* names[kPaneCount] = {"Registers",    "Breakpoints", "Functions",  "Call Stack",
                                         "Branch Trace", "Watch",       "Peripheral", "Log",
                                         "Memory 1",     "Memory 2",    "Memory 3",   "Memory 4",
                                         "Memory 5",     "Memory 6",    "Memory 7",   "Memory 8"};
        for (int i = 0; i < kPaneCount; ++i)
            Record(names[i], [&](IFramePane* pane) { frame->Panes().SetPane(static_cast<EPane>(i), pane); });
        Record("Source", [&](IFramePane* pane) { frame->Panes().SetCodeView(pane); });
        IFramePane* globalWindow = Record("Global", [](IFramePane*) {});
        IFramePane* globalList = Record("Global list", [](IFramePane*) {});
        frame->Panes().SetGlobalWindow(globalWindow, globalList);
        IFramePane* symbolWindow = Record("Symbol", [](IFramePane*) {});
        IFramePane* symbolList = Record("Symbol list", [](IFramePane*) {});
        frame->Panes().SetSymbolWindow(symbolWindow, symbolList);
    }
    template <class Install> IFramePane* Record(const std::string& name, Install install)
    {
        recorders.push_back(std::make_unique<CRecordingPane>(name, &journal));
        install(recorders.back().get());
        return recorders.back().get();
    }

    std::vector<std::string> journal;
    std::vector<std::unique_ptr<CRecordingPane>> recorders;
    CScriptedMessageBox boxes;
};

std::vector<std::string> Captions(const QList<QDockWidget*>& docks)
{
    std::vector<std::string> names;
    for (QDockWidget* dock : docks)
        names.push_back(dock->windowTitle().toStdString());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(MainFrameTest, FirstLayoutPutsThePanesInTheirPlaces)
{
    EXPECT_EQ(frame->dockWidgetArea(frame->Dock(EPane::Functions)), Qt::LeftDockWidgetArea);
    EXPECT_EQ(frame->dockWidgetArea(frame->Dock(EPane::Registers)), Qt::RightDockWidgetArea);
    EXPECT_EQ(frame->dockWidgetArea(frame->Dock(EPane::Watch)), Qt::BottomDockWidgetArea);
    EXPECT_EQ(frame->dockWidgetArea(frame->Dock(EPane::Breakpoints)), Qt::BottomDockWidgetArea);
    // Two tab groups along the bottom, Watch's to the left of Breakpoints'.
    EXPECT_EQ(Captions(frame->tabifiedDockWidgets(frame->Dock(EPane::Watch))),
              (std::vector<std::string>{"Call Stack", "Log"}));
    EXPECT_EQ(Captions(frame->tabifiedDockWidgets(frame->Dock(EPane::Breakpoints))),
              (std::vector<std::string>{"Branch Trace", "Memory 1", "Peripheral"}));
    EXPECT_LT(ShownLeft(EPane::Watch), ShownLeft(EPane::Breakpoints));
    for (EPane pane : {EPane::Memory2, EPane::Memory3, EPane::Memory4, EPane::Memory5, EPane::Memory6,
                       EPane::Memory7, EPane::Memory8}) {
        EXPECT_TRUE(frame->Dock(pane)->isFloating());
        EXPECT_FALSE(frame->Dock(pane)->isVisible());
    }
    // Showing Memory 2 puts it at its floating place.
    frame->Dock(EPane::Memory2)->show();
    EXPECT_EQ(frame->Dock(EPane::Memory2)->geometry(), QRect(100, 100, 450, 200));
    // The toolbars in one row: File, Execution, View, and Master Control hidden.
    EXPECT_EQ(frame->ToolBar(0)->windowTitle(), "File");
    EXPECT_EQ(frame->ToolBar(1)->windowTitle(), "Execution");
    EXPECT_EQ(frame->ToolBar(2)->windowTitle(), "View");
    EXPECT_EQ(frame->ToolBar(3)->windowTitle(), "Master Control");
    EXPECT_FALSE(frame->ToolBar(3)->isVisible());
    EXPECT_EQ(frame->toolBarArea(frame->ToolBar(0)), Qt::TopToolBarArea);
}

TEST_F(MainFrameTest, RelaysReachThePanesInTheirOrders)
{
    RecordPanes();
    // Order B: the lists of the two tool windows first, the last pane's result comes back.
    recorders[15]->result = 42;  // Memory 8
    EXPECT_EQ(SendToFramePanes(UWM_VALUE_EDITED, 0, 0), 42);
    const std::vector<std::string> orderB = {
        "Global list 25", "Symbol list 25", "Source 25",       "Registers 25", "Breakpoints 25",
        "Functions 25",   "Call Stack 25",  "Branch Trace 25", "Watch 25",     "Peripheral 25",
        "Log 25",         "Memory 1 25",    "Memory 2 25",     "Memory 3 25",  "Memory 4 25",
        "Memory 5 25",    "Memory 6 25",    "Memory 7 25",     "Memory 8 25"};
    EXPECT_EQ(journal, orderB);
    // The change notices come to the panes' refresh entry, in the same order.
    journal.clear();
    EXPECT_EQ(SendToFramePanes(UWM_MEMORY_CHANGED, 4, 0x1000), 0);
    ASSERT_EQ(journal.size(), orderB.size());
    EXPECT_EQ(journal.front(), "Global list memory changed");
    EXPECT_EQ(journal.back(), "Memory 8 memory changed");
    // Order A: the settings messages go to the tool windows themselves.
    journal.clear();
    frame->GetMessageQueue()->Send(UWM_SAVE_SETTINGS, 0, 0);
    ASSERT_EQ(journal.size(), orderB.size());
    EXPECT_EQ(journal[0], "Global 1");
    EXPECT_EQ(journal[1], "Symbol 1");
    EXPECT_EQ(journal[2], "Source 1");
    EXPECT_EQ(journal.back(), "Memory 8 1");
}

TEST_F(MainFrameTest, RunningAndStoppedReachThePanesInOrder)
{
    RecordPanes();
    frame->EnterRunningState();
    EXPECT_EQ(frame->StatusBar()->MessageText(), "Running");
    const std::vector<std::string> running = {
        "Source running",       "Registers running", "Breakpoints running", "Call Stack running",
        "Branch Trace running", "Watch running",     "Peripheral running",  "Memory 1 running",
        "Memory 2 running",     "Memory 3 running",  "Memory 4 running",    "Memory 5 running",
        "Memory 6 running",     "Memory 7 running",  "Memory 8 running"};
    EXPECT_EQ(journal, running);  // Functions, Log and the tool windows are not told
    journal.clear();
    frame->EnterStoppedState();
    EXPECT_EQ(frame->StatusBar()->MessageText(), "Ready");
    ASSERT_EQ(journal.size(), running.size());
    EXPECT_EQ(journal.front(), "Source stopped");
    EXPECT_EQ(journal.back(), "Memory 8 stopped");
}

// "Running" and "Ready" are on the screen when the state's handler returns, with the Execution
// toolbar, drawn in one repaint pass of the window (each pass waits for the display: one each
// would hold a step's stop three times).
TEST_F(MainFrameTest, TheStateTextIsDrawnAtOnceInOnePass)
{
    RecordPanes();
    QLabel* message = frame->StatusBar()->findChild<QLabel*>("statusMessage");
    QToolBar* execution = frame->ToolBar(static_cast<int>(EToolBar::Execution));
    ASSERT_NE(message, nullptr);
    ASSERT_NE(execution, nullptr);
    QApplication::processEvents();
    struct SCounter : QObject {
        QWidget* window = nullptr;
        QObject *message = nullptr, *toolBar = nullptr;
        int passes = 0, messagePaints = 0, toolBarPaints = 0;
        bool eventFilter(QObject* object, QEvent* event) override
        {
            passes += object == window && event->type() == QEvent::UpdateRequest;
            messagePaints += object == message && event->type() == QEvent::Paint;
            toolBarPaints += object == toolBar && event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    counter.window = frame.get();
    counter.message = message;
    counter.toolBar = execution;
    qApp->installEventFilter(&counter);
    for (const bool running : {true, false}) {
        counter.passes = counter.messagePaints = counter.toolBarPaints = 0;
        if (running)
            frame->EnterRunningState();
        else
            frame->EnterStoppedState();
        EXPECT_EQ(message->text(), running ? "Running" : "Ready");
        EXPECT_EQ(counter.passes, 1);
        EXPECT_GE(counter.messagePaints, 1);
        EXPECT_GE(counter.toolBarPaints, 1);
    }
    qApp->removeEventFilter(&counter);
}

// A pane whose re-read fails is reported, and the panes after it still refresh; the same failure
// of several panes is shown once.
TEST_F(MainFrameTest, APaneFailingToRefreshLeavesTheOthersRefreshed)
{
    RecordPanes();
    recorders[0]->failure = CError(ERR_FILE_IO, 0);   // Registers, the first after the code view
    recorders[5]->failure = CError(ERR_BAD_DATA, 0);  // Watch
    recorders[8]->failure = CError(ERR_FILE_IO, 0);   // Memory 1, the same as Registers
    frame->EnterStoppedState();
    EXPECT_EQ(frame->StatusBar()->MessageText(), "Ready");
    ASSERT_EQ(journal.size(), 15u);
    EXPECT_EQ(journal.back(), "Memory 8 stopped");
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, "File Read Error");
    EXPECT_EQ(boxes.shown[1].text, "Not Supported");
}

// The code view gives up locating a unit's source file: the Functions pane marks the unit.
TEST_F(MainFrameTest, ASourceFileNotFoundIsMarkedInTheFunctionsPane)
{
    SelectProgramSlot(SLOT_CPU0);
    UnloadAllPrograms();
    LoadProgramFile(GetNullProgressMonitor(), fixture::ProgramPath("le_O0").c_str());
    frame->GetMessageQueue()->Send(UWM_PROGRAM_LOADED, 1, 0);
    CFunctionTreeCtrl* tree = frame->findChild<CFunctionView*>()->Tree();
    // The window walks the program's units after the load; the tree fills as it goes.
    for (int turn = 0; turn < 1000 && tree->TopLevelCount() < 2; ++turn)
        QApplication::processEvents();
    ASSERT_EQ(tree->TopLevelCount(), 2);
    CTreeListItem* unitItem = tree->TopLevelItem(0);
    const int unit = tree->UnitOf(unitItem);
    EXPECT_NE(unitItem->Data()->GetImage(), IMAGE_UNIT_MISSING * 5);
    // Another file of the unit leaves the mark off; its main file sets it.
    MarkSourceFileNotFound(SCodePlace{unit, GetUnitMainFileIndex(unit) + 1, 0, 0}, std::string());
    EXPECT_NE(unitItem->Data()->GetImage(), IMAGE_UNIT_MISSING * 5);
    MarkSourceFileNotFound(SCodePlace{unit, GetUnitMainFileIndex(unit), 0, 0}, std::string());
    EXPECT_EQ(unitItem->Data()->GetImage(), IMAGE_UNIT_MISSING * 5);
    EXPECT_NE(tree->TopLevelItem(1)->Data()->GetImage(), IMAGE_UNIT_MISSING * 5);
    UnloadAllPrograms();
}

TEST_F(MainFrameTest, StatusBarTexts)
{
    CStatusBarEx* bar = frame->StatusBar();
    EXPECT_EQ(bar->MessageText(), "Ready");
    ShowCaretPosition(0, 0);
    EXPECT_EQ(bar->LineText(), "Line    1");
    EXPECT_EQ(bar->ColumnText(), "Column   1");
    ShowCaretPosition(887, 87);
    EXPECT_EQ(bar->LineText(), "Line  888");
    EXPECT_EQ(bar->ColumnText(), "Column  88");
    for (auto [kind, name] : {std::pair{0, "USB"}, std::pair{1, "Kite USB"}, std::pair{2, "Kite Ether"}}) {
        ShowLinkType(kind);
        EXPECT_EQ(bar->LinkText(), name);
    }
    // The widest texts fit their panes.
    const QFontMetrics metrics(bar->LinkLabel()->font());
    EXPECT_GE(bar->LinkLabel()->minimumWidth(), metrics.horizontalAdvance("Kite Ether"));
    bar->ShowCaretPosition(888887, 887);
    EXPECT_GE(bar->LineLabel()->minimumWidth(), metrics.horizontalAdvance(bar->LineText()));
    EXPECT_GE(bar->ColumnLabel()->minimumWidth(), metrics.horizontalAdvance(bar->ColumnText()));
}

// A toolbar picture is drawn for the size and density it is shown at, the disabled one in the
// style's disabled look.
TEST(ToolButtonIconTest, DrawnForTheSizeAndDensityShown)
{
    TestApplication();
    const QIcon icon = ToolButtonIcon(32804);  // Registers
    const QImage normal = icon.pixmap(QSize(16, 16), 1.0).toImage();
    EXPECT_EQ(normal.size(), QSize(16, 16));
    const QImage dense = icon.pixmap(QSize(16, 16), 2.0).toImage();
    EXPECT_EQ(dense.size(), QSize(32, 32));
    EXPECT_EQ(dense.devicePixelRatio(), 2.0);
    const QImage disabled = icon.pixmap(QSize(16, 16), 1.0, QIcon::Disabled).toImage();
    EXPECT_EQ(disabled.size(), QSize(16, 16));
    EXPECT_NE(disabled, normal);
    const auto painted = [](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += qAlpha(image.pixel(x, y)) != 0;
        return count;
    };
    EXPECT_GT(painted(normal), 16 * 16 / 2);
    EXPECT_GT(painted(dense), 4 * painted(normal) * 3 / 4);
}

// A session's load shows the program's panes first and brings the rest (breakpoints, pane
// settings, layout) one turn of the event loop later. A key or a mouse button that comes in that
// turn finishes the load first, so it acts on the session and not on what was there before.
TEST_F(MainFrameTest, InputBetweenTheTwoStepsOfASessionLoadFinishesTheLoadFirst)
{
    RecordPanes();
    const std::string told = "Registers " + std::to_string(UWM_SESSION_LOADED - WM_APP_BASE);
    const auto toldCount = [&] { return std::count(journal.begin(), journal.end(), told); };
    QWidget* pane = frame->Dock(EPane::Registers);
    for (const char* input : {"key", "click"}) {
        SCOPED_TRACE(input);
        journal.clear();
        frame->GetMessageQueue()->Send(UWM_SESSION_LOADED, 0, 0);
        ASSERT_EQ(toldCount(), 0) << "the panes are told in the second step";
        if (std::string(input) == "key")
            QTest::keyClick(pane, Qt::Key_Down);
        else
            QTest::mouseClick(pane, Qt::LeftButton);
        EXPECT_EQ(toldCount(), 1);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        QApplication::processEvents();
        EXPECT_EQ(toldCount(), 1) << "the second step ran once";
    }
}

// The code view reports its caret at every paint: the status bar shows the first position from
// the start and draws a pane again only when its text changed, so a window whose code view
// painted has nothing left to draw.
TEST_F(MainFrameTest, TheCaretPanesAreDrawnOnlyWhenTheirTextChanges)
{
    CStatusBarEx* bar = frame->StatusBar();
    EXPECT_EQ(bar->LineText(), "Line    1");
    EXPECT_EQ(bar->ColumnText(), "Column   1");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    QApplication::processEvents();
    CPaintCounter painted({bar->LineLabel(), bar->ColumnLabel()});
    ShowCaretPosition(0, 0);
    QApplication::processEvents();
    EXPECT_EQ(painted.count, 0);
    ShowCaretPosition(41, 0);
    QApplication::processEvents();
    EXPECT_GT(painted.count, 0);
    EXPECT_EQ(bar->LineText(), "Line   42");
}

// System Setup as the user cancels it, counted.
class CCancelledSetup : public IExecutionDialogs {
public:
    CCancelledSetup() { SetExecutionDialogs(this); }
    ~CCancelledSetup() override { SetExecutionDialogs(nullptr); }
    bool RunEtherSetup(uint32_t&, uint32_t&) override { return false; }
    bool RunSystemSetup(const SSystemSetupValues&, SSystemSetupValues&) override
    {
        ++shown;
        return false;
    }
    std::unique_ptr<IProgressDialog> CreateProgressDialog() override { return nullptr; }
    int shown = 0;
};

TEST_F(MainFrameTest, DisplayMessagesAndTitle)
{
    // The link error's follow-up runs System Setup through the worker.
    ASSERT_TRUE(InitializeBackEnd());
    CCancelledSetup setup;
    PostMessageBox(2014, MESSAGE_BOX_ICON_INFORMATION);
    PostError(CError(ERR_TARGET_ERROR, 3));
    EXPECT_TRUE(RunEventsUntil([&] { return boxes.shown.size() >= 3; }, 5000));
    ASSERT_GE(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[0].text, "Processing was canceled");
    EXPECT_EQ(boxes.shown[1].text, "Debug Target Error [code:0003]");
    // The error's follow-up: the link-error message shows its box before the setup runs again.
    EXPECT_EQ(boxes.shown[2].text, "Please Check Linkage or Target");
    EXPECT_TRUE(RunEventsUntil([&] { return setup.shown == 1; }, 5000));
    EXPECT_EQ(frame->StatusBar()->MessageText(), "Ready");

    frame->GetMessageQueue()->Send(UWM_PROGRAM_LOADED, 0, 0);
    EXPECT_EQ(frame->windowTitle(), "Tevrin");
    TerminateBackEnd();
}

}  // namespace

namespace {

// The right-click menu of the toolbars and pane titles offers only what the window has: Master
// Control only in dual-core operation.
TEST_F(MainFrameTest, ToolBarMenuOffersMasterControlOnlyWithTwoCores)
{
    const auto offered = [&] {
        std::unique_ptr<QMenu> menu(frame->createPopupMenu());
        std::vector<std::string> texts;
        for (QAction* action : menu->actions())
            texts.push_back(action->text().toStdString());
        return texts;
    };
    const std::vector<std::string> single = offered();
    EXPECT_EQ(std::count(single.begin(), single.end(), "Master Control"), 0);
    EXPECT_EQ(std::count(single.begin(), single.end(), "Execution"), 1);
    EXPECT_EQ(std::count(single.begin(), single.end(), "Watch"), 1);
    frame->SetDualCoreBehaviour(true);
    const std::vector<std::string> dual = offered();
    EXPECT_EQ(std::count(dual.begin(), dual.end(), "Master Control"), 1);
    frame->SetDualCoreBehaviour(false);
}

}  // namespace
