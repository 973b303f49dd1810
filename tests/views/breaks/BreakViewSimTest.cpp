// The breakpoint pane and dialog offscreen against the simulated probe running the big-endian
// fixture program: a data-write break made in the dialog stops the core after the store, the
// list equals gdb's "info breakpoints" for the same addresses, keys and clicks act on the rows,
// and the breakpoints of a session loaded while the target runs are made at the next stop.

#include "execution/ExecutionTestSupport.h"
#include "shell/QtTestSupport.h"
#include "support/CommandOutput.h"
#include "support/HexText.h"
#include "support/RequiredTool.h"

#include "debuginfo/AccessLayer.h"
#include "execution/BackEnd.h"
#include "execution/BreakCommands.h"
#include "execution/BreakTable.h"
#include "execution/RunCommands.h"
#include "execution/RunControl.h"
#include "probe/TargetRegister.h"
#include "shell/controls/PaneFont.h"
#include "shell/core/ProfileStore.h"
#include "sim/SimElf.h"
#include "support/PaneRelay.h"
#include "views/breaks/BreakDialogs.h"
#include "views/breaks/BreakView.h"
#include "views/breaks/core/BreakRows.h"
#include "views/breaks/core/SessionBreaks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QtTest/QTest>

#include <cstdio>
#include <regex>
#include <sstream>

using namespace execution_test;

namespace {

const std::string kProgramFile = TEVRIN_FIXTURES "/sh/be_O0";

// The main window of core 0 with the breakpoint pane: the execution control's running and stopped
// states and the breakpoint table's notices reach the pane; the Symbol window's names come from
// the program's symbol table.
class CBreakFrame : public CScriptedFrame {
public:
    using CScriptedFrame::CScriptedFrame;
    void EnterRunningState() override
    {
        CScriptedFrame::EnterRunningState();
        ++runs;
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
    intptr_t NotifyBreakChanged(int index, int kind) override
    {
        if (view)
            view->List()->OnBreakChanged(index, kind);
        return 0;
    }
    bool LookupSymbolName(uint32_t address, std::string* name) override
    {
        for (const auto& [symbol, value] : symbols)
            if (value == address) {
                *name = symbol;
                return true;
            }
        return false;
    }
    void GoToAddress(uint32_t address) override { goneTo.push_back(address); }

    CBreakView* view = nullptr;
    int stops = 0;
    int runs = 0;
    std::map<std::string, uint32_t> symbols;
    std::vector<uint32_t> goneTo;
};

class BreakViewSim : public CExecutionTest, private SApplicationFirst {
protected:
    void SetUp() override
    {
        CExecutionTest::SetUp();
        DropPendingSessionBreakpoints();
        frame.reset();
        auto breakFrame = std::make_unique<CBreakFrame>(0);
        m_frame = breakFrame.get();
        frame = std::move(breakFrame);

        ASSERT_NO_FATAL_FAILURE(StartBackEndLinked("sh4-big", "4Big"));
        ASSERT_TRUE(IsTargetReady());
        SetDownloadFlag(true);
        ASSERT_TRUE(ReadProgramJob(kProgramFile.c_str()));
        std::string error;
        ASSERT_TRUE(ReadSimElf(kProgramFile, m_elf, error)) << error;
        m_frame->symbols = {{"global_counter", Symbol("global_counter")}};

        m_view = std::make_unique<CBreakView>();
        m_view->resize(420, 240);
        m_view->show();
        m_view->OnPaneMessage(SMessage{UWM_LOAD_SETTINGS, 0, 0, {}});
        RelayToPane(m_view.get(), SMessage{UWM_PROGRAM_LOADED, 1, 0, {}});
        m_frame->view = m_view.get();
        RestartAt(m_elf.entry);
    }

    void TearDown() override
    {
        CBreakListCtrl::SetDialogRunner(nullptr);
        DropPendingSessionBreakpoints();
        m_frame->view = nullptr;
        m_view.reset();
        if (IsTargetControlStarted())
            TerminateBackEnd();
        UnloadAllPrograms();
        GetProfile().Clear();
        CExecutionTest::TearDown();
    }

    uint32_t Symbol(const std::string& name) const
    {
        const auto found = m_elf.symbols.find(name);
        EXPECT_NE(found, m_elf.symbols.end()) << name;
        return found == m_elf.symbols.end() ? 0 : found->second;
    }

    void RestartAt(uint32_t address) { WritePcAsAPane(address); }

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

    uint32_t SimRead(uint32_t address, unsigned size)
    {
        uint32_t value = 0;
        simulator->WithTarget([&](CSimTarget& target) { value = target.Memory().ReadValue(address, size); });
        return value;
    }
    uint32_t SimPc()
    {
        uint32_t value = 0;
        simulator->WithTarget([&](CSimTarget& target) { value = target.Core(0).Regs().pc; });
        return value;
    }

    CBreakListCtrl& List() { return *m_view->List(); }
    std::vector<std::string> ListRows()
    {
        std::vector<std::string> rows;
        for (int row = 0; row < List().GetItemCount(); ++row)
            rows.push_back(List().GetItemText(row, 0) + "|" + List().GetItemText(row, 1) + "|" +
                           List().GetItemText(row, 2) + "|" + std::to_string(List().GetItemStateImage(row)));
        return rows;
    }
    QPoint RowPoint(int row, int x)
    {
        return QPoint(x, List().visualRect(List().model()->index(row, 0)).center().y());
    }

    CBreakFrame* m_frame = nullptr;
    std::unique_ptr<CBreakView> m_view;
    SSimElfImage m_elf;
};

// Insert opens the Add dialog; the user types the address of global_counter, keeps "Hard Break",
// chooses an operand access on a write cycle of a longword and presses OK. The run stops after
// the store in bump: the simulated core's PC follows a store instruction and the variable holds
// its new value; the row shows the stop in the stop colours until the target runs again.
TEST_F(BreakViewSim, DataWriteBreakSetInTheDialogStopsAfterTheStore)
{
    const uint32_t counter = Symbol("global_counter");
    ASSERT_EQ(SimRead(counter, 4), 3u);
    int opened = 0;
    CBreakListCtrl::SetDialogRunner([&](QDialog& dialog) {
        ++opened;
        auto& add = dynamic_cast<CBreakDlg&>(dialog);
        EXPECT_EQ(add.windowTitle(), "Add Breakpoint");
        EXPECT_TRUE(add.HardBox()->isChecked()) << "a channel is free";
        EXPECT_TRUE(add.EnableBox()->isChecked());
        EXPECT_EQ(add.AccessList()->count(), 3);
        EXPECT_EQ(add.SizeList()->count(), 4) << "the CPU's BRK_FORM";
        EXPECT_FALSE(add.CoreBox(0, 0)->isEnabled()) << "single core";
        add.AddressEdit()->setText(QString::fromStdString(Hex8(counter)));
        for (auto [list, choice] :
             {std::pair{add.AccessList(), 1}, {add.CycleList(), 1}, {add.SizeList(), 3}}) {
            list->setCurrentIndex(choice);
            emit list->activated(choice);
        }
        EXPECT_TRUE(add.EnableBox()->isEnabled());
        EXPECT_TRUE(add.EnableBox()->isChecked());
        add.accept();
        return add.result();
    });
    List().setFocus();
    QTest::keyClick(&List(), Qt::Key_Insert);
    ASSERT_EQ(opened, 1);
    ASSERT_EQ(GetBreakCount(), 1);
    const int index = FirstBreakIndex();
    EXPECT_EQ(ListRows(), std::vector<std::string>{Hex8(counter) + "|Hard:Operand|global_counter|1"});
    CTargetBreakHard::SParam condition;
    ASSERT_TRUE(GetHardBreakCondition(condition, index));
    EXPECT_EQ(condition.accessKind, 2u);
    EXPECT_EQ(condition.cycleKind, 2u);
    EXPECT_EQ(condition.operandSize, 3u);

    // The Type column shows the longest type text whole.
    EXPECT_GE(List().ColumnWidths()[1],
              List().fontMetrics().horizontalAdvance("Hard:Instruction") + CListCtrlCommon::kColumnMargin);

    RunToStop();
    ASSERT_EQ(GetStopCause(), STOP_HARD_BREAK);
    // The log says which breakpoint stopped the run, not only where.
    EXPECT_NE(std::find(m_frame->log.begin(), m_frame->log.end(),
                        "Breakpoint hit: " + Hex8(counter) + " Hard:Operand global_counter"),
              m_frame->log.end());
    const uint32_t pc = SimPc();
    EXPECT_EQ(GetStopPc(), pc);
    EXPECT_GT(pc, Symbol("bump"));
    EXPECT_LT(pc, Symbol("link_chain")) << "inside bump";
    EXPECT_NE(SimRead(counter, 4), 3u) << "the store was carried out";
    const uint16_t store = uint16_t(SimRead(pc - 2, 2));
    EXPECT_TRUE((store & 0xF00F) == 0x2002 || (store & 0xF000) == 0x1000)
        << std::hex << store << ": MOV.L Rm,@Rn or MOV.L Rm,@(disp,Rn) before the stop";

    EXPECT_EQ(List().StopRow(), 0);
    EXPECT_EQ(List().GetSelectedRow(), 0);
    EXPECT_EQ(List().HighlightColour(), QColor(255, 208, 0));
    EXPECT_EQ(List().HighlightTextColour(), QColor(0, 32, 255));

    // Disabled, the program runs to its end; the mark goes when the target runs.
    List().RunCommand(BREAK_COMMAND_DISABLE);
    EXPECT_EQ(ListRows(), std::vector<std::string>{Hex8(counter) + "|Hard:Operand|global_counter|2"});
    EXPECT_EQ(List().StopRow(), -1);
    RunToStop();
    EXPECT_EQ(GetStopCause(), STOP_USER_BREAK);
    EXPECT_NE(List().HighlightColour(), QColor(255, 208, 0));
}

// The rows at breakpoints in the fixture program against gdb's "info breakpoints" for the same
// addresses: the address, enabled or not, and the function gdb names, with the offset gdb's
// "info symbol" gives.
TEST_F(BreakViewSim, ListMatchesGdbInfoBreakpoints)
{
    if (!HaveGdb())
        TEVRIN_SKIP_WITHOUT("gdb-multiarch is not installed");
    const uint32_t bumpAdd = GdbLineAddress(kProgramFile, "main.c:16");
    ASSERT_NE(bumpAdd, 0u);
    const std::vector<uint32_t> addresses = {Symbol("factorial"), Symbol("main"), bumpAdd,
                                             Symbol("sum_list") + 4};
    for (uint32_t address : addresses)
        AddBreakAtAddress(address);
    ASSERT_EQ(GetBreakCount(), 4);
    DisableBreak(FindBreakByAddress(bumpAdd));

    std::string arguments;
    for (uint32_t address : addresses)
        arguments += " -ex 'break *0x" + Hex8(address) + "'";
    arguments += " -ex 'disable 3' -ex 'info breakpoints'";
    for (uint32_t address : addresses)
        arguments += " -ex 'info symbol 0x" + Hex8(address) + "'";
    const std::string out = RunGdbBatch(kProgramFile, arguments);

    // "N breakpoint keep y 0x... in FUNCTION at FILE:LINE"
    const std::regex row(
        R"((\d+)\s+breakpoint\s+keep\s+([yn])\s+0x([0-9a-fA-F]+)\s+in (\S+) at (\S+):(\d+))");
    const std::regex symbol(R"((\S+)(?: \+ (\d+))? in section \.text)");
    std::istringstream lines(out);
    std::string text;
    std::vector<std::string> kept;
    while (std::getline(lines, text))
        kept.push_back(text);
    std::vector<std::string> gdbRows, ourRows;
    size_t symbolLine = 0;
    for (const std::string& entry : kept) {
        std::smatch m;
        if (std::regex_search(entry, m, row)) {
            gdbRows.push_back(m[3].str() + " " + m[2].str() + " " + m[4].str());
        } else if (std::regex_search(entry, m, symbol)) {
            gdbRows[symbolLine++] += " + 0x" + (m[2].matched ? [&] {
                char hex[16];
                std::snprintf(hex, sizeof hex, "%X", unsigned(std::stoul(m[2].str())));
                return std::string(hex);
            }() : std::string("0"));
        }
    }
    ASSERT_EQ(gdbRows.size(), addresses.size()) << out;
    ASSERT_EQ(symbolLine, addresses.size()) << out;
    for (int row = 0; row < List().GetItemCount(); ++row) {
        const int image = List().GetItemStateImage(row);
        const bool enabled = image == BREAK_IMAGE_HARD_ARMED || image == BREAK_IMAGE_SOFT_ENABLED;
        std::string address = List().GetItemText(row, 0);
        for (char& c : address)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        ourRows.push_back(address + (enabled ? " y " : " n ") + List().GetItemText(row, 2));
    }
    EXPECT_EQ(ourRows, gdbRows) << out;
    EXPECT_EQ(List().GetItemText(0, 1), "Hard:Instruction") << "a hard break while a channel is free";
    EXPECT_EQ(List().GetItemText(2, 1), "Soft") << "then soft breaks";
}

// Keys and clicks on the rows: Space and a click on the state image toggle, a click on the text
// only selects, Enter sets up the selected breakpoint, Delete removes it; with no selection Enter
// adds. "Source Code" goes to the breakpoint's address.
TEST_F(BreakViewSim, KeysAndClicks)
{
    const uint32_t factorial = Symbol("factorial");
    const uint32_t main = Symbol("main");
    AddBreakAtAddress(factorial);
    AddBreakAtAddress(main);
    AddBreakFromDialog(BreakEditRecord{0, 1, {.address = Symbol("bump")}});
    ASSERT_EQ(List().GetItemCount(), 3);
    EXPECT_EQ(List().GetSelectedRow(), 2) << "the new row is selected";
    EXPECT_EQ(List().GetItemStateImage(2), BREAK_IMAGE_SOFT_ENABLED);

    List().setFocus();
    QTest::keyClick(&List(), Qt::Key_Space);
    EXPECT_EQ(List().GetItemStateImage(2), BREAK_IMAGE_SOFT_DISABLED);
    EXPECT_FALSE(IsBreakEnabled(FindBreakByAddress(Symbol("bump"))));
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, RowPoint(2, 8));
    EXPECT_EQ(List().GetItemStateImage(2), BREAK_IMAGE_SOFT_ENABLED);
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, RowPoint(0, 60));
    EXPECT_EQ(List().GetSelectedRow(), 0);
    EXPECT_EQ(List().GetItemStateImage(0), BREAK_IMAGE_HARD_ARMED) << "the text only selects";

    std::vector<std::string> dialogs;
    CBreakListCtrl::SetDialogRunner([&](QDialog& dialog) {
        dialogs.push_back(dialog.windowTitle().toStdString());
        return int(QDialog::Rejected);
    });
    QTest::keyClick(&List(), Qt::Key_Return);
    List().SelectRow(-1);
    QTest::keyClick(&List(), Qt::Key_Return);
    EXPECT_EQ(dialogs, (std::vector<std::string>{"Setup Breakpoint", "Add Breakpoint"}));
    EXPECT_EQ(GetBreakCount(), 3) << "Cancel changes nothing";

    List().SelectRow(1);
    List().RunCommand(BREAK_COMMAND_SOURCE);
    EXPECT_EQ(m_frame->goneTo, std::vector<uint32_t>{main});
    QTest::keyClick(&List(), Qt::Key_Delete);
    EXPECT_EQ(FindBreakByAddress(main), -1);
    EXPECT_EQ(List().GetItemCount(), 2);
    List().RunCommand(BREAK_COMMAND_DELETE_ALL);
    EXPECT_EQ(GetBreakCount(), 0);
    EXPECT_EQ(List().GetItemCount(), 0);

    // A deletion notice for a breakpoint the list never showed adds no row for it.
    List().OnBreakChanged(7, BREAK_NOTIFY_DELETED);
    EXPECT_EQ(List().GetItemCount(), 0);
}

// At every size the font dialog offers for each fixed-pitch family (View > All View Font or the
// pane's Font...), the column titles and every row's texts are shown whole, the texts of a row
// added in that font too: the row painting shortens none.
TEST_F(BreakViewSim, ColumnsFitTheirTextsAtEveryFontSize)
{
    AddBreakAtAddress(Symbol("factorial"));
    AddBreakAtAddress(Symbol("main"));
    const QHeaderView* header = List().header();
    const auto expectWhole = [&] {
        const QFontMetrics metrics(List().font());
        for (int column = 0; column < List().ColumnCount(); ++column) {
            EXPECT_LE(header->sectionSizeHint(column), header->sectionSize(column)) << "title " << column;
            for (int row = 0; row < List().GetItemCount(); ++row) {
                const std::string text = List().GetItemText(row, column);
                // The label follows the state image; each text keeps its margin clear.
                const int needs = metrics.horizontalAdvance(QString::fromStdString(text)) +
                    (column == 0 ? CListCtrlCommon::kImageSize + CListCtrlCommon::kLabelMargin
                                 : CListCtrlCommon::kColumnMargin);
                EXPECT_LE(needs, header->sectionSize(column)) << text;
            }
        }
    };
    QFont largest;
    for (const QString& family : QFontDatabase::families()) {
        if (!QFontDatabase::isFixedPitch(family))
            continue;
        const QList<int> sizes = QFontDatabase::isSmoothlyScalable(family)
            ? QFontDatabase::standardSizes()
            : QFontDatabase::pointSizes(family);
        for (const int size : sizes) {
            SCOPED_TRACE(family.toStdString() + " " + std::to_string(size));
            largest = QFont(family, size);
            m_view->SetViewFont(LogFontFromFont(largest));
            expectWhole();
        }
    }
    ASSERT_FALSE(largest.family().isEmpty()) << "no fixed-pitch font installed";

    // The columns as the settings make them, the list empty, the largest font: the rows added
    // then show whole as well.
    List().RunCommand(BREAK_COMMAND_DELETE_ALL);
    m_view->OnPaneMessage(SMessage{UWM_LOAD_SETTINGS, 0, 0, {}});
    m_view->SetViewFont(LogFontFromFont(largest));
    AddBreakAtAddress(Symbol("factorial"));
    AddBreakAtAddress(Symbol("main"));
    ASSERT_EQ(List().GetItemCount(), 2);
    SCOPED_TRACE("rows added in " + largest.toString().toStdString());
    expectWhole();
}

// A session loaded while the program runs keeps its breakpoints until the target stops; then they
// are made and listed, and the next run stops at them.
TEST_F(BreakViewSim, SessionBreakpointsLoadedWhileRunningAreMadeAtTheStop)
{
    const uint32_t factorial = Symbol("factorial");
    AddBreakFromDialog(BreakEditRecord{0, 1, {.address = factorial}});
    SaveBreakpointsToSession();
    DeleteAllBreaks();
    ASSERT_EQ(List().GetItemCount(), 0);

    // A loop to run in: "bra ." and its delay slot in free RAM.
    const uint32_t loop = 0x0C00F000;
    simulator->WithTarget([&](CSimTarget& target) {
        const uint8_t code[] = {0xAF, 0xFE, 0x00, 0x09};
        target.Memory().Load(loop, code, sizeof code);
    });
    RestartAt(loop);
    RunTarget();
    ASSERT_TRUE(
        ServeUntil(*frame, [&] { return m_frame->runs > 0 && (GetTargetState() & TS_HALTED_CPU0) == 0; }));
    LoadBreakpointsFromSession();
    EXPECT_TRUE(HasPendingSessionBreakpoints());
    EXPECT_EQ(GetBreakCount(), 0);

    // One Break, pressed as soon as the window shows the target running, stops it.
    const int before = m_frame->stops;
    BreakTarget();
    for (int ms = 0; ms < 5000 && (IsAnyCoreRunning() || m_frame->stops == before); ++ms) {
        ServeWorkerMessages();
        m_frame->DispatchPosted();
        SleepMilliseconds(1);
    }
    ASSERT_GT(m_frame->stops, before);
    ASSERT_TRUE(RunEventsUntil([] { return !HasPendingSessionBreakpoints(); }));
    ASSERT_EQ(GetBreakCount(), 1);
    EXPECT_EQ(ListRows(), std::vector<std::string>{Hex8(factorial) + "|Soft|factorial + 0x0|3"});

    RestartAt(m_elf.entry);
    RunToStop();
    EXPECT_EQ(GetStopCause(), STOP_SOFT_BREAK);
    EXPECT_EQ(SimPc(), factorial);
    EXPECT_EQ(List().StopRow(), 0);
}

}  // namespace
