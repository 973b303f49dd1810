// The code view against the simulated probe running the big-endian fixture program: a breakpoint
// set by a click in the mark column stops the run there with the PC mark on that line in Source,
// Mix and Disassemble mode; a step moves the mark; Run to Cursor stops at the caret's line; a
// click on a name shows the value gdb-multiarch prints for it at the same stop (gdb attached to
// the simulator through a small remote stub). With TEVRIN_CODE_VIEW_SCREENSHOT set, the view
// stopped at the breakpoint in Mix mode is saved there as a picture.

#include "debuginfo/AccessLayer.h"
#include "disasm/Disassembler.h"
#include "execution/BackEnd.h"
#include "execution/BreakCommands.h"
#include "execution/ExecutionTestSupport.h"
#include "probe/MemoryPages.h"
#include "probe/TargetRegister.h"
#include "shell/QtTestSupport.h"
#include "shell/controls/PaneFont.h"
#include "support/CommandOutput.h"
#include "support/GdbRemoteStub.h"
#include "support/HexText.h"
#include "support/PaneRelay.h"
#include "support/RequiredTool.h"
#include "views/code/SourceBar.h"
#include "views/code/SourceView.h"

#include <QFileDialog>
#include <QMenu>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

using namespace execution_test;

namespace {

const std::string kProgramFile = TEVRIN_FIXTURES "/sh/be_O0";

// gdb's first address of a line of main.c.
uint32_t MainLineAddress(int line) { return GdbLineAddress(kProgramFile, "main.c:" + std::to_string(line)); }

// Lines of tests/fixtures/sh/main.c.
constexpr int kBumpAddLine = 16;     // "    global_counter += amount;"
constexpr int kBumpReturnLine = 17;  // "    return calls;"
constexpr int kMainReturnLine = 53;  // "    return total & 0xff;"

// The main window of core 0 with the code view among its panes: the execution control puts it into
// its running and stopped states, which the code view follows.
class CViewFrame : public CScriptedFrame {
public:
    using CScriptedFrame::CScriptedFrame;
    void EnterRunningState() override
    {
        CScriptedFrame::EnterRunningState();
        if (view)
            view->OnTargetRunning();
    }
    void EnterStoppedState() override
    {
        CScriptedFrame::EnterStoppedState();
        ++stops;
        if (view)
            view->Refresh(CPaneRefresh(ERefreshReason::Stopped));
    }
    bool IsWatched(const std::string& name) override
    {
        return std::find(watched.begin(), watched.end(), name) != watched.end();
    }
    void AddWatchName(const std::string& name) override { watched.push_back(name); }
    void UpdateExecutionToolBar() override
    {
        if (toolBar)
            toolBar->repaint();
    }

    CSourceView* view = nullptr;
    QWidget* toolBar = nullptr;  // the Execution toolbar's stand-in, in the view's window
    int stops = 0;
    std::vector<std::string> watched;
};

class CodeViewSim : public CExecutionTest, private SApplicationFirst {
protected:
    void SetUp() override
    {
        CExecutionTest::SetUp();
        frame.reset();
        auto viewFrame = std::make_unique<CViewFrame>(0);
        m_frame = viewFrame.get();
        frame = std::move(viewFrame);
    }

    void TearDown() override
    {
        m_frame->view = nullptr;
        m_window.reset();
        if (IsTargetControlStarted())
            TerminateBackEnd();
        UnloadAllPrograms();
        CExecutionTest::TearDown();
    }

    void BringUp(const std::string& program = kProgramFile)
    {
        ASSERT_NO_FATAL_FAILURE(StartBackEndLinked("sh4-big", "4Big"));
        ASSERT_TRUE(IsTargetReady());
        SetDownloadFlag(true);
        ASSERT_TRUE(ReadProgramJob(program.c_str()));
        std::string error;
        ASSERT_TRUE(ReadSimElf(program, m_elf, error)) << error;

        // The main window's middle: the source bar above the code view.
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_bar = new CSourceBar(m_window.get());
        m_view = new CSourceView(m_bar, m_window.get());
        layout->addWidget(m_bar);
        layout->addWidget(m_view);
        m_window->resize(760, 560);
        m_window->show();
        ASSERT_TRUE(m_view->SetLogFont(StockFixedLogFont()));
        m_frame->view = m_view;

        SelectDisasmCore(0);
        m_view->OnPaneMessage(SMessage{UWM_SET_CPU, 0, 0, {}});
        RelayToPane(m_view, SMessage{UWM_SETUP_CHANGED, 1, 0, {}});
        m_view->GetListing().SelectFetchByteOrder();
        RestartAtEntry();
        RelayToPane(m_view, SMessage{UWM_PROGRAM_LOADED, 1, 0, {}});
    }

    void RestartAtEntry() { WritePcAsAPane(m_elf.entry); }

    // Serves the worker until the run has stopped and the window has taken the stop.
    void WaitForStop(int stopsBefore)
    {
        ASSERT_TRUE(ServeUntil(*frame, [&] { return !IsAnyCoreRunning() && m_frame->stops > stopsBefore; }));
    }
    void RunToStop()
    {
        const int before = m_frame->stops;
        RunTarget();
        WaitForStop(before);
    }

    QPoint MarkPoint(uint32_t line) const { return QPoint(m_view->MarkColumnX(), m_view->LineMiddleY(line)); }
    QPoint TextPoint(uint32_t line, int column) const
    {
        const TextViewport& viewport = m_view->GetViewport();
        const int x = viewport.GetLeftMargin() +
            (column - static_cast<int>(viewport.GetLeftColumn())) * viewport.GetCharacterWidth() +
            viewport.GetCharacterWidth() / 2;
        return QPoint(x, m_view->LineMiddleY(line));
    }
    void Click(const QPoint& point) { QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, point); }

    // The listing line of the address in the shown mode.
    uint32_t ListingLine(uint32_t address)
    {
        if (m_view->GetShownMode() == kModeSource)
            return m_view->GetListing().RangeLineOfAddress(address);
        return m_view->GetListing().ExactLineOfAddress(address, nullptr);
    }
    std::string LineText(uint32_t line) { return m_view->GetListing().GetLine(line); }
    CViewFrame* m_frame = nullptr;
    std::unique_ptr<QWidget> m_window;
    CSourceBar* m_bar = nullptr;
    CSourceView* m_view = nullptr;
    SSimElfImage m_elf;
};

TEST_F(CodeViewSim, AClickedBreakpointStopsTheRunWithThePcMarkOnItsLineInEveryMode)
{
    if (!HaveGdb())
        TEVRIN_SKIP_WITHOUT("gdb-multiarch is not installed");
    BringUp();
    const uint32_t addLine = MainLineAddress(kBumpAddLine);
    ASSERT_NE(addLine, 0u);

    for (const int mode : {kModeSource, kModeMix, kModeDisassemble}) {
        SCOPED_TRACE(mode);
        m_view->ShowAddress(addLine);
        if (m_view->GetShownMode() != mode)
            m_view->SwitchMode(mode);
        ASSERT_EQ(m_view->GetShownMode(), mode);
        ASSERT_EQ(m_view->GetRequestedMode(), mode);
        m_view->ShowAddress(addLine);
        const uint32_t line = ListingLine(addLine);
        ASSERT_EQ(m_view->GetCaretLine(), line);
        if (mode == kModeSource) {
            EXPECT_EQ(line, static_cast<uint32_t>(kBumpAddLine - 1));
            EXPECT_NE(LineText(line).find("global_counter += amount;"), std::string::npos);
        } else {
            EXPECT_EQ(LineText(line).substr(0, 8), Hex8(addLine));
        }

        // A click in the mark column beside the line sets the breakpoint.
        Click(MarkPoint(line));
        ASSERT_GE(FindBreakByAddress(addLine), 0);

        RestartAtEntry();
        RunToStop();
        EXPECT_EQ(GetStopPc(), addLine);
        EXPECT_EQ(m_view->GetShownMode(), mode);
        EXPECT_EQ(m_view->GetPcMarkLine(), static_cast<int>(line));
        EXPECT_EQ(m_view->GetCaretLine(), line);
        EXPECT_TRUE(m_view->HasCaretAddress());

        // A second click takes it away again.
        Click(MarkPoint(line));
        EXPECT_LT(FindBreakByAddress(addLine), 0);
    }
    // In Mix mode a click beside a source line does nothing: only disassembly lines carry code.
    m_view->SwitchMode(kModeMix);
    const uint32_t sourceLine = m_view->GetListing().SourceToListing(kBumpAddLine - 1);
    ASSERT_FALSE(m_view->GetListing().LineInRange(sourceLine));
    Click(MarkPoint(sourceLine));
    EXPECT_LT(FindBreakByAddress(addLine), 0);
    EXPECT_TRUE(frame->errors.empty()) << ::testing::PrintToString(frame->errors);
}

// gdb's locations of "break FILE:LINE", in ascending order.
std::vector<uint32_t> GdbBreakLocations(const std::string& program, const std::string& fileLine)
{
    const std::string out = RunGdbBatch(program, "-ex 'break " + fileLine + "' -ex 'info breakpoints'");
    std::vector<uint32_t> locations;
    const std::regex location(R"((?:^|\n)[0-9.]+\s+(?:breakpoint\s+keep\s+)?y\s+0x([0-9a-f]+) in )");
    for (std::sregex_iterator it(out.begin(), out.end(), location), end; it != end; ++it)
        locations.push_back(static_cast<uint32_t>(std::stoul((*it)[1].str(), nullptr, 16)));
    std::sort(locations.begin(), locations.end());
    return locations;
}

// A click beside a line of a static helper that -O2 inlined into two callers (its address also
// taken, so that a copy of its own exists) sets a breakpoint in each copy, where gdb's break puts
// its locations: the run stops in both callers and in the helper's own copy, with the PC mark on
// the clicked line each time; a second click clears them all, also when some were deleted meanwhile.
TEST_F(CodeViewSim, AClickOnALineOfAnInlinedHelperStopsInEveryCopy)
{
    if (!HaveGdb())
        TEVRIN_SKIP_WITHOUT("gdb-multiarch is not installed");
    const std::string program = TEVRIN_FIXTURES "/optimised/be_O2";
    constexpr int kScaleLine = 9;  // "    if (result > 1000)"
    const std::vector<uint32_t> gdb = GdbBreakLocations(program, "inline.c:" + std::to_string(kScaleLine));
    ASSERT_EQ(gdb.size(), 3u);
    BringUp(program);
    m_view->ShowAddress(gdb.front());
    ASSERT_EQ(m_view->GetShownMode(), kModeSource);
    ASSERT_NE(LineText(kScaleLine - 1).find("if (result > 1000)"), std::string::npos);

    Click(MarkPoint(kScaleLine - 1));
    ASSERT_EQ(GetBreakCount(), 3);
    for (uint32_t location : gdb)
        EXPECT_GE(FindBreakByAddress(location), 0) << Hex8(location);

    RestartAtEntry();
    std::vector<uint32_t> stops;
    for (size_t i = 0; i < gdb.size(); ++i) {
        RunToStop();
        stops.push_back(GetStopPc());
        EXPECT_EQ(m_view->GetPcMarkLine(), kScaleLine - 1) << Hex8(GetStopPc());
    }
    std::sort(stops.begin(), stops.end());
    EXPECT_EQ(stops, gdb);

    Click(MarkPoint(kScaleLine - 1));
    EXPECT_EQ(GetBreakCount(), 0);
    // With some of them deleted in the Breakpoints pane, the click clears the rest.
    Click(MarkPoint(kScaleLine - 1));
    ASSERT_EQ(GetBreakCount(), 3);
    DeleteBreak(FindBreakByAddress(gdb.front()));
    Click(MarkPoint(kScaleLine - 1));
    EXPECT_EQ(GetBreakCount(), 0);
    EXPECT_TRUE(frame->errors.empty()) << ::testing::PrintToString(frame->errors);
}

// The stop's redraw at once and the Execution toolbar's repaint for the caret that moved go in one
// repaint pass of the window (each pass waits for the display).
TEST_F(CodeViewSim, AStopDrawsTheViewAndTheExecutionToolBarInOnePass)
{
    BringUp();
    auto* toolBar = new QWidget(m_window.get());
    toolBar->setFixedHeight(20);
    m_window->layout()->addWidget(toolBar);
    m_frame->toolBar = toolBar;
    m_view->Refresh(CPaneRefresh(ERefreshReason::Stopped));
    const uint32_t pcLine = static_cast<uint32_t>(m_view->GetPcMarkLine());
    m_view->SetCaretLineAndScroll(pcLine + 3);
    QApplication::processEvents();
    struct SCounter : QObject {
        QObject *window = nullptr, *view = nullptr, *toolBar = nullptr;
        int passes = 0, viewPaints = 0, toolBarPaints = 0;
        bool eventFilter(QObject* object, QEvent* event) override
        {
            passes += object == window && event->type() == QEvent::UpdateRequest;
            viewPaints += object == view && event->type() == QEvent::Paint;
            toolBarPaints += object == toolBar && event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    counter.window = m_window.get();
    counter.view = m_view->viewport();
    counter.toolBar = toolBar;
    qApp->installEventFilter(&counter);
    m_view->Refresh(CPaneRefresh(ERefreshReason::Stopped));
    qApp->removeEventFilter(&counter);
    EXPECT_EQ(m_view->GetCaretLine(), pcLine);
    EXPECT_EQ(counter.passes, 1);
    EXPECT_GE(counter.viewPaints, 1);
    EXPECT_GE(counter.toolBarPaints, 1);
    m_frame->toolBar = nullptr;
}

TEST_F(CodeViewSim, AStepMovesThePcMarkAndRunToCursorStopsAtTheCaretLine)
{
    if (!HaveGdb())
        TEVRIN_SKIP_WITHOUT("gdb-multiarch is not installed");
    BringUp();
    const uint32_t addLine = MainLineAddress(kBumpAddLine);
    m_view->ShowAddress(addLine);
    ASSERT_EQ(m_view->GetShownMode(), kModeSource);
    Click(MarkPoint(kBumpAddLine - 1));
    ASSERT_GE(FindBreakByAddress(addLine), 0);
    RestartAtEntry();
    RunToStop();
    ASSERT_EQ(m_view->GetPcMarkLine(), kBumpAddLine - 1);

    // Source mode steps over source lines.
    int before = m_frame->stops;
    StepOver();
    WaitForStop(before);
    EXPECT_EQ(GetStopPc(), MainLineAddress(kBumpReturnLine));
    EXPECT_EQ(m_view->GetPcMarkLine(), kBumpReturnLine - 1);

    // Disassemble mode steps over instructions: the mark goes down one line.
    m_view->SwitchMode(kModeDisassemble);
    ASSERT_EQ(m_view->GetShownMode(), kModeDisassemble);
    const int pcLine = m_view->GetPcMarkLine();
    ASSERT_GE(pcLine, 0);
    EXPECT_EQ(LineText(static_cast<uint32_t>(pcLine)).substr(0, 8), Hex8(GetStopPc()));
    before = m_frame->stops;
    StepOver();
    WaitForStop(before);
    EXPECT_EQ(m_view->GetPcMarkLine(), pcLine + 1);
    EXPECT_EQ(LineText(static_cast<uint32_t>(pcLine + 1)).substr(0, 8), Hex8(GetStopPc()));

    // Back in Source mode, a click on main's last line puts the caret there; F11 runs to it.
    m_view->SwitchMode(kModeSource);
    ASSERT_EQ(m_view->GetShownMode(), kModeSource);
    m_view->SetCaretLineAndScroll(kMainReturnLine - 1);
    Click(TextPoint(kMainReturnLine - 1, 6));
    ASSERT_EQ(m_view->GetCaretLine(), static_cast<uint32_t>(kMainReturnLine - 1));
    ASSERT_TRUE(m_view->HasCaretAddress());
    before = m_frame->stops;
    QTest::keyClick(m_view, Qt::Key_F11);
    WaitForStop(before);
    EXPECT_EQ(GetStopPc(), MainLineAddress(kMainReturnLine));
    EXPECT_EQ(m_view->GetPcMarkLine(), kMainReturnLine - 1);
    EXPECT_EQ(m_view->GetCaretLine(), static_cast<uint32_t>(kMainReturnLine - 1));
    EXPECT_TRUE(frame->errors.empty()) << ::testing::PrintToString(frame->errors);
}

TEST_F(CodeViewSim, ATooltipShowsTheValueGdbPrintsAtTheSameStop)
{
    if (!HaveGdb())
        TEVRIN_SKIP_WITHOUT("gdb-multiarch is not installed");
    BringUp();
    const uint32_t addLine = MainLineAddress(kBumpAddLine);
    m_view->ShowAddress(addLine);
    Click(MarkPoint(kBumpAddLine - 1));
    RestartAtEntry();
    RunToStop();
    ASSERT_EQ(GetStopPc(), addLine);

    // gdb attached to the same stop.
    std::string out;
    {
        CGdbRemoteStub stub(*simulator, true);
        out = RunGdbBatch(
            kProgramFile,
            "-ex 'target remote 127.0.0.1:" + std::to_string(stub.Port()) +
                "' -ex 'print amount' -ex 'print global_counter' -ex 'print/x amount' -ex 'print calls'");
    }
    std::smatch match;
    ASSERT_TRUE(std::regex_search(
        out, match,
        std::regex(R"(\$1 = (-?\d+)[\s\S]*\$2 = (-?\d+)[\s\S]*\$3 = (0x[0-9a-f]+)[\s\S]*\$4 = (-?\d+))")))
        << out;
    const std::string amount = match[1].str(), counter = match[2].str(), hexAmount = match[3].str(),
                      calls = match[4].str();

    // "    global_counter += amount;": global_counter at column 4, amount at column 22.
    const uint32_t line = kBumpAddLine - 1;
    Click(TextPoint(line, 24));
    EXPECT_EQ(m_view->GetTipText().toStdString(), "amount = " + amount);
    Click(TextPoint(line, 8));
    EXPECT_EQ(m_view->GetTipText().toStdString(), "global_counter = " + counter);
    // The static local of the line above.
    Click(TextPoint(kBumpAddLine - 2, 5));
    EXPECT_EQ(m_view->GetTipText().toStdString(), "calls = " + calls);
    // "Hex" switches the next tips to hexadecimal.
    m_view->ExecuteCommand(kCommandHex);
    Click(TextPoint(line, 24));
    QString tip = m_view->GetTipText();
    EXPECT_TRUE(tip.startsWith(QStringLiteral("amount = 0x"))) << tip.toStdString();
    EXPECT_EQ(tip.mid(9).toULongLong(nullptr, 16), std::stoull(hexAmount, nullptr, 16));
    m_view->ExecuteCommand(kCommandHex);
    // Blanks and keywords show nothing.
    Click(TextPoint(kBumpReturnLine - 1, 1));
    EXPECT_TRUE(m_view->GetTipText().isEmpty());
    Click(TextPoint(line, 24));
    ASSERT_FALSE(m_view->GetTipText().isEmpty());
    Click(TextPoint(kBumpReturnLine - 1, 6));  // "return"
    EXPECT_TRUE(m_view->GetTipText().isEmpty());

    // The picture of the view stopped at the breakpoint in Mix mode.
    if (const char* path = std::getenv("TEVRIN_CODE_VIEW_SCREENSHOT")) {
        m_view->SwitchMode(kModeMix);
        ASSERT_EQ(m_view->GetShownMode(), kModeMix);
        m_view->ShowAddress(addLine);
        QApplication::processEvents();
        EXPECT_TRUE(m_window->grab().save(QString::fromLocal8Bit(path)));
    }
    EXPECT_TRUE(frame->errors.empty()) << ::testing::PrintToString(frame->errors);
}

}  // namespace

namespace {

QAction* FindAction(QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions())
        if (action->text() == text)
            return action;
    ADD_FAILURE() << text.toStdString();
    static QAction none(nullptr);
    return &none;
}

TEST_F(CodeViewSim, WindowsHistoryMenuKeysAndModes)
{
    if (!HaveGdb())
        TEVRIN_SKIP_WITHOUT("gdb-multiarch is not installed");
    BringUp();
    const uint32_t entry = m_elf.entry;

    // The start-up code has no source: a memory window around the PC, the PC mark on its line.
    ASSERT_EQ(m_view->GetShownMode(), kModeDisassemble);
    EXPECT_EQ(m_view->GetCaretPlace().file, 0);
    EXPECT_EQ(m_bar->GetModel().GetTitle(), WindowTitle(WindowForAddress(entry)));
    ASSERT_GE(m_view->GetPcMarkLine(), 0);
    EXPECT_EQ(LineText(static_cast<uint32_t>(m_view->GetPcMarkLine())).substr(0, 8), Hex8(entry));
    EXPECT_EQ(m_view->GetLineNumberWidth(), 0);

    // Navigations: the line in main.c, then back to the window and forward again.
    const uint32_t addLine = MainLineAddress(kBumpAddLine);
    m_view->ShowAddress(addLine);
    ASSERT_EQ(m_view->GetShownMode(), kModeSource);
    EXPECT_EQ(m_view->GetCaretLine(), static_cast<uint32_t>(kBumpAddLine - 1));
    EXPECT_EQ(m_view->GetPcMarkLine(), -1);                       // the PC is not in this file
    EXPECT_TRUE(m_bar->GetModel().GetButton(0).GetFlags() == 0);  // Back enabled
    QTest::keyClick(m_view, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(m_view->GetShownMode(), kModeDisassemble);
    EXPECT_EQ(m_bar->GetModel().GetTitle(), WindowTitle(WindowForAddress(entry)));
    EXPECT_EQ(LineText(static_cast<uint32_t>(m_view->GetPcMarkLine())).substr(0, 8), Hex8(entry));
    QTest::keyClick(m_view, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(m_view->GetShownMode(), kModeSource);
    EXPECT_EQ(m_view->GetCaretLine(), static_cast<uint32_t>(kBumpAddLine - 1));

    // Keys on breakpoints: Enter sets one at the caret, Space disables and enables it, Delete
    // deletes it.
    QTest::keyClick(m_view, Qt::Key_Return);
    int index = FindBreakByAddress(addLine);
    ASSERT_GE(index, 0);
    EXPECT_TRUE(IsBreakEnabled(index));
    QTest::keyClick(m_view, Qt::Key_Space);
    EXPECT_FALSE(IsBreakEnabled(FindBreakByAddress(addLine)));
    QTest::keyClick(m_view, Qt::Key_Space);
    EXPECT_TRUE(IsBreakEnabled(FindBreakByAddress(addLine)));

    RestartAtEntry();
    RunToStop();
    ASSERT_EQ(GetStopPc(), addLine);

    // The context menu at the stop, pointing at "amount".
    {
        std::unique_ptr<QMenu> menu(m_view->BuildContextMenu(TextPoint(kBumpAddLine - 1, 24)));
        EXPECT_TRUE(FindAction(*menu, QStringLiteral("Add Watch \"amount\""))->isEnabled());
        EXPECT_TRUE(FindAction(*menu, QStringLiteral("Source"))->isChecked());
        EXPECT_FALSE(FindAction(*menu, QStringLiteral("Source"))->isEnabled());
        EXPECT_TRUE(FindAction(*menu, QStringLiteral("Mix"))->isEnabled());
        EXPECT_TRUE(FindAction(*menu, QStringLiteral("Disassemble"))->isEnabled());
        EXPECT_TRUE(FindAction(*menu, QStringLiteral("Run to &Cursor\tF11"))->isEnabled());
        EXPECT_FALSE(FindAction(*menu, QStringLiteral("Break Set"))->isEnabled());
        EXPECT_TRUE(FindAction(*menu, QStringLiteral("Break Delete"))->isEnabled());
        EXPECT_TRUE(FindAction(*menu, QStringLiteral("Break Disable"))->isEnabled());
        EXPECT_FALSE(FindAction(*menu, QStringLiteral("Break Enable"))->isEnabled());
        EXPECT_TRUE(FindAction(*menu, QStringLiteral("Line Number"))->isChecked());
        EXPECT_TRUE(FindAction(*menu, QStringLiteral("Address"))->isEnabled());
    }
    QTest::keyClick(m_view, Qt::Key_Delete);
    EXPECT_LT(FindBreakByAddress(addLine), 0);

    // "Line Number" switches the number column off and on.
    const int width = m_view->GetLineNumberWidth();
    EXPECT_GT(width, 0);
    m_view->ExecuteCommand(kCommandLineNumber);
    EXPECT_EQ(m_view->GetLineNumberWidth(), 0);
    m_view->ExecuteCommand(kCommandLineNumber);
    EXPECT_EQ(m_view->GetLineNumberWidth(), width);

    // Running clears the marks, the stop brings the PC mark back; the bar's buttons follow.
    m_view->OnTargetRunning();
    EXPECT_EQ(m_view->GetPcMarkLine(), -1);
    EXPECT_NE(m_bar->GetModel().GetButton(0).GetFlags() & CBarButton::FlagSuspended, 0);
    m_view->Refresh(CPaneRefresh(ERefreshReason::Stopped));
    EXPECT_EQ(m_view->GetPcMarkLine(), kBumpAddLine - 1);
    EXPECT_EQ(m_bar->GetModel().GetButton(0).GetFlags() & CBarButton::FlagSuspended, 0);

    // A 64-bit register change does nothing; a memory write outside the code keeps the listing.
    const uint32_t lines = m_view->GetListing().GetLineCount();
    RelayToPane(m_view, SMessage{UWM_REGISTER_CHANGED, 1, GetPcRegisterIndex(), {}});
    m_view->OnPaneMessage(
        SMessage{UWM_MEMORY_CHANGED, 4, static_cast<intptr_t>(m_elf.symbols.at("global_counter")), {}});
    EXPECT_EQ(m_view->GetListing().GetLineCount(), lines);
    EXPECT_EQ(m_view->GetPcMarkLine(), kBumpAddLine - 1);

    // Holding the mouse below the text after a press on it scrolls the caret down by itself.
    {
        m_view->SetCaretLineAndScroll(0);
        const uint32_t top = m_view->GetViewport().GetTopLine();
        const QPoint press = TextPoint(top + 1, 2);
        QTest::mousePress(m_view->viewport(), Qt::LeftButton, {}, press);
        QMouseEvent move(QEvent::MouseMove,
                         QPointF(press.x(), m_view->GetViewport().GetFullLinesBottom() + 60),
                         m_view->viewport()->mapToGlobal(
                             QPointF(press.x(), m_view->GetViewport().GetFullLinesBottom() + 60)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_view->viewport(), &move);
        RunEventsUntil([&] { return m_view->GetViewport().GetTopLine() >= top + 3; }, 3000);
        EXPECT_GE(m_view->GetViewport().GetTopLine(), top + 3);
        QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, {}, press);
        const uint32_t stopped = m_view->GetViewport().GetTopLine();
        QTest::qWait(100);
        EXPECT_EQ(m_view->GetViewport().GetTopLine(), stopped);  // the release ended it
        m_view->SetCaretLineAndScroll(kBumpAddLine - 1);
    }

    // A memory write into the shown code: the code is read again and the listing shows it.
    {
        m_view->SwitchMode(kModeDisassemble);
        ASSERT_EQ(m_view->GetShownMode(), kModeDisassemble);
        const uint32_t patched = addLine + 2;
        const uint32_t line = m_view->GetListing().ExactLineOfAddress(patched, nullptr);
        ASSERT_EQ(LineText(line).substr(0, 8), Hex8(patched));
        ASSERT_EQ(LineText(line).find("NOP"), std::string::npos) << LineText(line);
        uint8_t saved[2] = {};
        const uint8_t nop[2] = {0x00, 0x09};
        {
            CLinkGuard link(ELinkOnError::Release);
            ReadMemoryBytes(saved, patched, 2, 5000);
            WriteMemoryBytes(nop, patched, 2, 5000);
        }
        RelayToPane(m_view, SMessage{UWM_MEMORY_CHANGED, 2, static_cast<intptr_t>(patched), {}});
        EXPECT_NE(LineText(m_view->GetListing().ExactLineOfAddress(patched, nullptr)).find("NOP"),
                  std::string::npos);
        {
            CLinkGuard link(ELinkOnError::Release);
            WriteMemoryBytes(saved, patched, 2, 5000);
        }
        RelayToPane(m_view, SMessage{UWM_MEMORY_CHANGED, 2, static_cast<intptr_t>(patched), {}});
        EXPECT_EQ(LineText(m_view->GetListing().ExactLineOfAddress(patched, nullptr)).find("NOP"),
                  std::string::npos);
        m_view->SwitchMode(kModeSource);
        ASSERT_EQ(m_view->GetShownMode(), kModeSource);
    }

    // "Address" shows what the dialog gives: here the start-up code, in a memory window.
    m_view->SetAddressDialog([&](uint32_t& address, QWidget*) {
        address = entry;
        return true;
    });
    m_view->ExecuteCommand(kCommandAddress);
    EXPECT_EQ(m_view->GetShownMode(), kModeDisassemble);
    EXPECT_EQ(m_bar->GetModel().GetTitle(), WindowTitle(WindowForAddress(entry)));
    EXPECT_EQ(LineText(m_view->GetCaretLine()).substr(0, 8), Hex8(entry));
    QTest::keyClick(m_view, Qt::Key_Left, Qt::AltModifier);
    ASSERT_EQ(m_view->GetShownMode(), kModeSource);

    // Alt+Down: Source to Mix; Alt+Up back to Source.
    QTest::keyClick(m_view, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(m_view->GetShownMode(), kModeMix);
    EXPECT_EQ(LineText(static_cast<uint32_t>(m_view->GetPcMarkLine())).substr(0, 8), Hex8(addLine));
    QTest::keyClick(m_view, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(m_view->GetShownMode(), kModeSource);
    EXPECT_EQ(m_view->GetPcMarkLine(), kBumpAddLine - 1);

    EXPECT_TRUE(frame->errors.empty()) << ::testing::PrintToString(frame->errors);
}

}  // namespace

namespace {

QColor PixelAt(QWidget* widget, const QPoint& point) { return widget->grab().toImage().pixelColor(point); }

TEST_F(CodeViewSim, CallFramesTraceMarksMemberChainsAndWatches)
{
    if (!HaveGdb())
        TEVRIN_SKIP_WITHOUT("gdb-multiarch is not installed");
    BringUp();
    const uint32_t addLine = MainLineAddress(kBumpAddLine);
    m_view->ShowAddress(addLine);
    Click(MarkPoint(kBumpAddLine - 1));
    RestartAtEntry();
    RunToStop();
    ASSERT_EQ(GetStopPc(), addLine);
    const int pcLine = kBumpAddLine - 1;
    ASSERT_EQ(m_view->GetPcMarkLine(), pcLine);

    // Level 1 is main's call of bump, in the same file: the call-frame mark on that line, the PC
    // mark stays; a level beyond the chain only clears the call-frame mark; level 0 shows the PC.
    ASSERT_GE(GetCallFrameCount(), 2);
    m_view->ShowCallFrame(1);
    const int callLine = 51;  // "    ticks = bump(total);"
    EXPECT_EQ(m_view->GetCallFrameMarkLine(), callLine);
    EXPECT_EQ(m_view->GetCaretLine(), static_cast<uint32_t>(callLine));
    EXPECT_EQ(m_view->GetPcMarkLine(), pcLine);
    QApplication::processEvents();
    const int right = m_view->viewport()->width() - 3;
    EXPECT_EQ(PixelAt(m_view->viewport(), QPoint(right, m_view->LineMiddleY(callLine))),
              code_colours::kCallFrameLine);
    m_view->ShowCallFrame(GetCallFrameCount() + 3);
    EXPECT_EQ(m_view->GetCallFrameMarkLine(), -1);
    m_view->ShowCallFrame(0);
    EXPECT_EQ(m_view->GetCallFrameMarkLine(), -1);
    EXPECT_EQ(m_view->GetPcMarkLine(), pcLine);
    QApplication::processEvents();
    EXPECT_EQ(PixelAt(m_view->viewport(), QPoint(right, m_view->LineMiddleY(pcLine))), code_colours::kPcLine);

    // A trace address on the PC line: the trace mark is drawn there (its colour wins); a later
    // call-frame selection hides it again.
    m_view->ShowTraceAddress(addLine, 0xFFFFFFFF);
    EXPECT_EQ(m_view->GetTraceMarkLine(), pcLine);
    EXPECT_EQ(m_view->GetPcMarkLine(), pcLine);
    QApplication::processEvents();
    EXPECT_EQ(PixelAt(m_view->viewport(), QPoint(right, m_view->LineMiddleY(pcLine))),
              code_colours::kTraceLine);
    m_view->ShowCallFrame(1);
    EXPECT_EQ(m_view->GetTraceMarkLine(), -1);
    m_view->ShowCallFrame(0);
    // The mark column beside a line without code.
    m_view->SetCaretLineAndScroll(0);
    QApplication::processEvents();
    EXPECT_EQ(PixelAt(m_view->viewport(), QPoint(m_view->GetLineNumberWidth() + 1, m_view->LineMiddleY(2))),
              code_colours::kMarkColumn);

    // A double click on a name watches it once and highlights it.
    m_view->SetCaretLineAndScroll(pcLine);
    const QPoint amount = TextPoint(pcLine, 24);
    QTest::mousePress(m_view->viewport(), Qt::LeftButton, {}, amount);
    QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, amount);
    QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, {}, amount);
    EXPECT_EQ(m_frame->watched, (std::vector<std::string>{"amount"}));
    QTest::mousePress(m_view->viewport(), Qt::LeftButton, {}, amount);
    QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, amount);
    QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, {}, amount);
    EXPECT_EQ(m_frame->watched.size(), 1u);
    Click(MarkPoint(pcLine));  // the breakpoint goes
    ASSERT_LT(FindBreakByAddress(addLine), 0);

    // A member chain: the second pass through link_chain's loop, at "n->colour = (enum colour)i;".
    const uint32_t colourLine = MainLineAddress(28);
    m_view->ShowAddress(colourLine);
    Click(MarkPoint(27));
    RestartAtEntry();
    RunToStop();
    RunToStop();
    ASSERT_EQ(GetStopPc(), colourLine);
    std::string out;
    {
        CGdbRemoteStub stub(*simulator, true);
        out = RunGdbBatch(kProgramFile,
                          "-ex 'target remote 127.0.0.1:" + std::to_string(stub.Port()) +
                              "' -ex 'print n->value' -ex 'print i'");
    }
    std::smatch match;
    ASSERT_TRUE(std::regex_search(out, match, std::regex(R"(\$1 = (-?\d+)[\s\S]*\$2 = (-?\d+))"))) << out;
    EXPECT_EQ(match[2].str(), "1");
    // "        n->value = i * 10;": value at column 11.
    m_view->SetCaretLineAndScroll(24);
    Click(TextPoint(24, 12));
    EXPECT_EQ(m_view->GetTipText().toStdString(), "n->value = " + match[1].str());
    EXPECT_TRUE(frame->errors.empty()) << ::testing::PrintToString(frame->errors);
}

}  // namespace

namespace {

// The fixture program with its main.c renamed to mxin.c in every name it carries (line table,
// unit name, symbols), so that the source file cannot be found.
std::string ProgramWithMissingSource()
{
    std::ifstream in(kProgramFile, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t at = bytes.find("main.c"); at != std::string::npos; at = bytes.find("main.c", at + 6))
        bytes[at + 1] = 'x';
    const std::filesystem::path folder = std::filesystem::path(TEVRIN_BINARY_DIR) / "code-view-test";
    std::filesystem::create_directories(folder);
    std::filesystem::remove(folder / "mxin.c");
    std::filesystem::remove(folder / "located" / "mxin.c");
    const std::string path = (folder / "be_O0_moved").string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST_F(CodeViewSim, AMissingSourceFileIsAskedForAndTheCancelIsRemembered)
{
    if (!HaveGdb())
        TEVRIN_SKIP_WITHOUT("gdb-multiarch is not installed");
    BringUp(ProgramWithMissingSource());
    const uint32_t addLine = MainLineAddress(kBumpAddLine);
    ASSERT_EQ(m_view->GetRequestedMode(), kModeSource);

    // Source requested, the file missing, Cancel: the unit's code instead, Disassemble requested.
    {
        CFileDialogAnswer cancel("");
        m_view->ShowAddress(addLine);
        EXPECT_EQ(cancel.shown, 1);
        EXPECT_EQ(cancel.nameFilters, QStringList{QStringLiteral("mxin.c (mxin.c)")});
    }
    EXPECT_EQ(m_view->GetShownMode(), kModeDisassemble);
    EXPECT_EQ(m_view->GetRequestedMode(), kModeDisassemble);
    EXPECT_EQ(LineText(m_view->GetCaretLine()).substr(0, 8), Hex8(addLine));

    // The next stop does not ask again.
    Click(MarkPoint(m_view->GetCaretLine()));
    ASSERT_GE(FindBreakByAddress(addLine), 0);
    {
        CFileDialogAnswer cancel("");
        RestartAtEntry();
        RunToStop();
        EXPECT_EQ(cancel.shown, 0);
    }
    EXPECT_EQ(GetStopPc(), addLine);
    EXPECT_EQ(LineText(static_cast<uint32_t>(m_view->GetPcMarkLine())).substr(0, 8), Hex8(addLine));

    // Mix mode (the switch asks, Cancel): the disassembly of the file's rows under its bracketed
    // name; the next stop in Mix mode does not ask.
    {
        CFileDialogAnswer cancel("");
        m_view->SwitchMode(kModeMix);
        EXPECT_EQ(cancel.shown, 1);
    }
    EXPECT_EQ(m_view->GetShownMode(), kModeMix);
    EXPECT_EQ(m_bar->GetModel().GetTitle(), "[mxin.c]");
    EXPECT_EQ(LineText(static_cast<uint32_t>(m_view->GetPcMarkLine())).substr(0, 8), Hex8(addLine));
    {
        CFileDialogAnswer cancel("");
        RestartAtEntry();
        RunToStop();
        EXPECT_EQ(cancel.shown, 0);
    }
    EXPECT_EQ(m_view->GetShownMode(), kModeMix);

    // Back to Source asks again; the user points at a copy of the file, which is used from now on.
    const std::filesystem::path copy =
        std::filesystem::path(TEVRIN_BINARY_DIR) / "code-view-test" / "located" / "mxin.c";
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file(TEVRIN_FIXTURES "/sh/main.c", copy,
                               std::filesystem::copy_options::overwrite_existing);
    {
        CFileDialogAnswer locate(copy.string());
        m_view->SwitchMode(kModeSource);
        EXPECT_EQ(locate.shown, 1);
    }
    EXPECT_EQ(m_view->GetShownMode(), kModeSource);
    EXPECT_EQ(m_bar->GetModel().GetTitle(), copy.string());
    EXPECT_EQ(m_view->GetPcMarkLine(), kBumpAddLine - 1);
    EXPECT_NE(LineText(kBumpAddLine - 1).find("global_counter += amount;"), std::string::npos);
    EXPECT_TRUE(frame->errors.empty()) << ::testing::PrintToString(frame->errors);
}

// The caret stays on its source line across Source, Mix and Disassemble (in Disassemble on the
// line's first instruction at the address gdb gives the line), and ShowSourcePosition puts it on
// the position's line in the file it opens.
TEST_F(CodeViewSim, TheCaretKeepsItsLineAcrossModesAndShowSourcePositionPlacesIt)
{
    if (!HaveGdb())
        TEVRIN_SKIP_WITHOUT("gdb-multiarch is not installed");
    BringUp();
    const uint32_t addLine = MainLineAddress(kBumpAddLine);
    m_view->ShowAddress(addLine);
    ASSERT_EQ(m_view->GetShownMode(), kModeSource);
    ASSERT_EQ(m_view->GetCaretLine(), static_cast<uint32_t>(kBumpAddLine - 1));
    const SSourcePosition place = m_view->GetCaretPlace();

    m_view->SwitchMode(kModeMix);
    ASSERT_EQ(m_view->GetShownMode(), kModeMix);
    SLineInfo caret = m_view->GetListing().GetLineInfo(m_view->GetCaretLine());
    EXPECT_EQ(caret.sourceLine, kBumpAddLine - 1);
    EXPECT_NE(LineText(m_view->GetCaretLine()).find("global_counter += amount;"), std::string::npos);

    m_view->SwitchMode(kModeDisassemble);
    ASSERT_EQ(m_view->GetShownMode(), kModeDisassemble);
    EXPECT_EQ(LineText(m_view->GetCaretLine()).substr(0, 8), Hex8(addLine));

    m_view->SwitchMode(kModeMix);
    caret = m_view->GetListing().GetLineInfo(m_view->GetCaretLine());
    EXPECT_EQ(caret.sourceLine, kBumpAddLine - 1);
    m_view->SwitchMode(kModeSource);
    ASSERT_EQ(m_view->GetShownMode(), kModeSource);
    EXPECT_EQ(m_view->GetCaretLine(), static_cast<uint32_t>(kBumpAddLine - 1));

    // Another line of the same file, then from a memory window back into the file.
    SSourcePosition target = place;
    target.line = kMainReturnLine;
    m_view->ShowSourcePosition(target);
    EXPECT_EQ(m_view->GetShownMode(), kModeSource);
    EXPECT_EQ(m_view->GetCaretLine(), static_cast<uint32_t>(kMainReturnLine - 1));
    EXPECT_NE(LineText(kMainReturnLine - 1).find("return total & 0xff;"), std::string::npos);
    m_view->ShowAddress(m_elf.entry);
    ASSERT_EQ(m_view->GetCaretPlace().file, 0);
    target.line = kBumpAddLine;
    m_view->ShowSourcePosition(target);
    EXPECT_EQ(m_view->GetCaretPlace().file, place.file);
    EXPECT_EQ(m_view->GetCaretLine(), static_cast<uint32_t>(kBumpAddLine - 1));
    EXPECT_TRUE(frame->errors.empty()) << ::testing::PrintToString(frame->errors);
}

// A change of FPSCR's transfer-size bit, told to the view, rebuilds the shown listing: the same
// word reads as a single and then as a double move.
TEST_F(CodeViewSim, AnFpscrChangeRebuildsTheListing)
{
    BringUp();
    const uint32_t address = 0x0C080000;  // free RAM of the board
    simulator->WithTarget([&](CSimTarget& target) {
        target.Memory().WriteValue(address, 2, 0xF248);  // fmov @r4,fr2 / dr2
        target.Memory().WriteValue(address + 2, 2, 0x0009);
    });
    const int32_t fpscr = FindRegister("FPSCR", 5);
    ASSERT_GE(fpscr, 0);
    CLinkGuard link(ELinkOnError::Release);
    const uint32_t before = ReadRegister(static_cast<uint32_t>(fpscr));
    WriteRegister(static_cast<uint32_t>(fpscr), before & ~0x00100000u);
    link.Release();
    RelayToPane(m_view, SMessage{UWM_REGISTER_CHANGED, 0, fpscr, {}});
    m_view->ShowAddress(address);
    ASSERT_EQ(m_view->GetShownMode(), kModeDisassemble);
    const uint32_t line = m_view->GetListing().ExactLineOfAddress(address, nullptr);
    ASSERT_NE(LineText(line).find("FMOV.S"), std::string::npos) << LineText(line);
    ASSERT_NE(LineText(line).find("@R4,FR2"), std::string::npos) << LineText(line);

    {
        CLinkGuard again(ELinkOnError::Release);
        WriteRegister(static_cast<uint32_t>(fpscr), before | 0x00100000u);  // SZ: 64-bit transfers
    }
    RelayToPane(m_view, SMessage{UWM_REGISTER_CHANGED, 0, fpscr, {}});
    const uint32_t rebuilt = m_view->GetListing().ExactLineOfAddress(address, nullptr);
    EXPECT_EQ(LineText(rebuilt).find("FMOV.S"), std::string::npos) << LineText(rebuilt);
    EXPECT_NE(LineText(rebuilt).find("@R4,DR2"), std::string::npos) << LineText(rebuilt);

    {
        CLinkGuard again(ELinkOnError::Release);
        WriteRegister(static_cast<uint32_t>(fpscr), before);
    }
}

}  // namespace
