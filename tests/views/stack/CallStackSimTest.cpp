// The call-stack pane against the simulated probe running the call-stack fixture (big-endian, -O0
// and -O2): at the breakpoint in the nested calls and at the bottom of the recursion the pane's
// rows are gdb's backtrace of the same stop (gdb-multiarch attached to the simulator through a
// small remote stub): the functions and the frame PCs; selecting a row moves the code view's
// frame mark to gdb's line of that frame and makes the frame's locals and parameters the values
// gdb prints after "frame N" with "info locals" and "info args". Then "Return" and Step Out run
// back into the selected frame's activation, "Display Levels" cuts the chain.

#include "StackPaneWindow.h"
#include "debuginfo/AccessLayer.h"
#include "debuginfo/CallStack.h"
#include "debuginfo/VariableMediator.h"
#include "execution/BackEnd.h"
#include "execution/BreakCommands.h"
#include "execution/ExecutionTestSupport.h"
#include "probe/TargetRegister.h"
#include "shell/QtTestSupport.h"
#include "support/CommandOutput.h"
#include "support/GdbRemoteStub.h"
#include "support/HexText.h"
#include "support/RequiredTool.h"
#include "views/code/SourceView.h"
#include "views/stack/CallFrameView.h"

#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <QtTest/QTest>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>

using namespace execution_test;

namespace {

// Lines of tests/fixtures/callstack/stack.c.
constexpr int kNestedLine = 10;     // "    sink = mix; /* stop: nested */"
constexpr int kRecursionLine = 34;  // "        sink = here; /* stop: recursion */"

// One frame as gdb sees it.
struct SGdbFrame {
    std::string function;
    uint32_t pc = 0;
    int line = 0;    // the line gdb's backtrace names (for an outer frame: of the call)
    int pcLine = 0;  // the line that holds the frame's PC
    std::vector<std::pair<std::string, std::string>> variables;  // locals, then arguments
};

class CallStackSim : public CStackPaneTest<const char*> {
protected:
    std::string Program() const { return std::string(TEVRIN_FIXTURES) + "/callstack/" + GetParam(); }

    void BringUp()
    {
        ASSERT_NO_FATAL_FAILURE(StartBackEndLinked("sh4-big", "4Big"));
        ASSERT_TRUE(IsTargetReady());
        SetDownloadFlag(true);
        ASSERT_TRUE(ReadProgramJob(Program().c_str()));
        std::string error;
        ASSERT_TRUE(ReadSimElf(Program(), m_elf, error)) << error;

        ASSERT_NO_FATAL_FAILURE(m_stack.Open(*m_frame));
        m_code = m_stack.code;
        m_pane = m_stack.pane;

        // From the start-up code, with register bank 1 as after a reset.
        simulator->WithTarget([&](CSimTarget& target) { target.Core(0).Regs().sr = 0x700000F0; });
        WritePcAsAPane(m_elf.entry);
        m_frame->SendToPanes(SMessage{UWM_PROGRAM_LOADED, 1, 0, {}});
    }

    uint32_t LineAddress(int line) { return GdbLineAddress(Program(), "stack.c:" + std::to_string(line)); }

    void WaitForStop(int stopsBefore)
    {
        ASSERT_TRUE(ServeUntil(*frame, [&] { return !IsAnyCoreRunning() && m_frame->stops > stopsBefore; }));
    }
    void RunToBreak(uint32_t address)
    {
        AddBreakAtAddress(address);
        const int before = m_frame->stops;
        RunTarget();
        WaitForStop(before);
        ASSERT_EQ(GetStopPc(), address);
    }

    // gdb's backtrace of the stop, with each frame's locals and arguments.
    std::vector<SGdbFrame> GdbBacktrace()
    {
        std::string out;
        {
            CGdbRemoteStub stub(*simulator, true);
            std::string commands = "-ex 'target remote 127.0.0.1:" + std::to_string(stub.Port()) + "'";
            for (int n = 0; n < 8; ++n) {
                const std::string number = std::to_string(n);
                commands += " -ex 'echo @frame " + number + "\\n' -ex 'frame " + number +
                    "' -ex 'echo @pc \\n' -ex 'p/x $pc'" + " -ex 'echo @pcline\\n' -ex 'info line *$pc'" +
                    " -ex 'echo @locals\\n' -ex 'info locals' -ex 'echo @args\\n' -ex 'info args'";
            }
            out = RunGdbBatch(Program(), commands);
        }
        std::vector<SGdbFrame> frames;
        std::istringstream lines(out);
        std::string line, section;
        const std::regex frameLine(R"(^#(\d+)\s+(?:0x[0-9a-f]+ in )?(\w+) \(.*\) at \S+:(\d+))");
        const std::regex valueLine(R"(^(\w+) = (.*)$)");
        const std::regex pcLine(R"(^\$\d+ = 0x([0-9a-f]+))");
        const std::regex pcLineLine(R"(^Line (\d+) of)");
        std::smatch match;
        while (std::getline(lines, line)) {
            if (line.rfind("@frame ", 0) == 0) {
                section = "frame";
            } else if (line == "@pc ") {
                section = "pc";
            } else if (line == "@pcline") {
                section = "pcline";
            } else if (line == "@locals") {
                section = "locals";
            } else if (line == "@args") {
                section = "args";
            } else if (section == "frame" && std::regex_search(line, match, frameLine)) {
                if (std::stoul(match[1].str()) != frames.size())
                    break;  // gdb stays on the outermost frame once there is none further out
                frames.push_back({match[2].str(), 0, std::stoi(match[3].str()), 0, {}});
            } else if (section == "pc" && !frames.empty() && std::regex_search(line, match, pcLine)) {
                frames.back().pc = static_cast<uint32_t>(std::stoul(match[1].str(), nullptr, 16));
            } else if (section == "pcline" && !frames.empty() && std::regex_search(line, match, pcLineLine)) {
                frames.back().pcLine = std::stoi(match[1].str());
            } else if ((section == "locals" || section == "args") && !frames.empty() &&
                       std::regex_search(line, match, valueLine)) {
                frames.back().variables.emplace_back(match[1].str(), match[2].str());
            }
        }
        return frames;
    }

    // The value our side gives the name in the selected frame, as gdb prints it.
    std::string OurValue(const std::string& name)
    {
        CVariableMediator mediator;
        mediator.SetExpression(name);
        CLinkGuard link(ELinkOnError::Release);
        const bool reported = ReportVariableByName(&mediator, name.c_str(), false);
        link.Release();
        if (!reported)
            return "<not reported>";
        const std::string tip = mediator.FormatTip(false);
        return tip.substr(tip.find(" = ") + 3);
    }

    void ClickRow(int row) { m_stack.ClickRow(row); }

    // The pane against gdb at the stop: rows, and per row the code view's line and the variables.
    void CompareWithGdb()
    {
        const std::vector<SGdbFrame> expected = GdbBacktrace();
        ASSERT_GE(expected.size(), 4u);
        CCallFrameListCtrl* list = m_pane->List();
        ASSERT_EQ(list->GetItemCount(), static_cast<int>(expected.size()));
        for (size_t n = 0; n < expected.size(); ++n) {
            SCOPED_TRACE("frame " + std::to_string(n) + " " + expected[n].function);
            const int row = static_cast<int>(n);
            EXPECT_EQ(list->GetItemText(row, 0), expected[n].function);
            EXPECT_EQ(list->GetItemText(row, 1), Hex8(expected[n].pc));
            EXPECT_EQ(list->FrameOfRow(row), row);

            const size_t selectionsBefore = m_frame->selected.size();
            ClickRow(row);
            ASSERT_EQ(list->GetSelectedRow(), row);
            EXPECT_EQ(m_frame->selected.size(), selectionsBefore + 1);
            EXPECT_EQ(GetSelectedCallFrame(), row);
            ASSERT_FALSE(m_frame->selected.empty());
            EXPECT_EQ(m_frame->selected.back(), row);
            const QColor background = list->HighlightColour();
            EXPECT_EQ(background, row == 0 ? QColor(255, 208, 0) : QColor(32, 255, 0));
            // The code view follows: its frame mark (or, for frame 0, the PC mark) on the line gdb's
            // backtrace names, also where the return address of a call lies on a later line.
            const int shownLine = row == 0 ? m_code->GetPcMarkLine() : m_code->GetCallFrameMarkLine();
            EXPECT_EQ(shownLine, expected[n].line - 1) << shownLine + 1 << " for gdb's " << expected[n].line
                                                       << " (PC on " << expected[n].pcLine << ")";
            // What gdb cannot show ("<optimized out>") our side does not report either.
            for (const auto& [name, value] : expected[n].variables)
                EXPECT_EQ(OurValue(name), value == "<optimized out>" ? "<not reported>" : value) << name;
        }
        ClickRow(0);
    }

    CSourceView* m_code = nullptr;
    CCallFrameView* m_pane = nullptr;
    SSimElfImage m_elf;
};

TEST_P(CallStackSim, RowsAndSelectedFramesAreGdbs)
{
    if (!HaveGdb())
        TEVRIN_SKIP_WITHOUT("gdb-multiarch is not installed");
    BringUp();
    RunToBreak(LineAddress(kNestedLine));
    {
        SCOPED_TRACE("nested");
        CompareWithGdb();
    }
    DeleteAllBreaks();
    RunToBreak(LineAddress(kRecursionLine));
    {
        SCOPED_TRACE("recursion");
        CompareWithGdb();
    }
    EXPECT_TRUE(frame->errors.empty()) << ::testing::PrintToString(frame->errors);
}

TEST_P(CallStackSim, ReturnStepOutAndLevels)
{
    if (!HaveGdb())
        TEVRIN_SKIP_WITHOUT("gdb-multiarch is not installed");
    BringUp();
    CCallFrameListCtrl* list = m_pane->List();
    // At the start-up code, which has no call-frame information: one row with the stop PC.
    if (GetCallFrameCount() == 0) {
        ASSERT_EQ(list->GetItemCount(), 1);
        EXPECT_EQ(list->GetItemText(0, 1), Hex8(m_elf.entry));
    }
    RunToBreak(LineAddress(kRecursionLine));
    DeleteAllBreaks();
    ASSERT_GE(list->GetItemCount(), 5);  // recurse x4, main
    ASSERT_EQ(list->GetItemText(3, 0), "recurse");

    // "Return" to frame 2: the run ends where frame 1 returned into it, not at the earlier arrival
    // at the same address from the bottom of the recursion.
    ClickRow(2);
    const uint32_t framePc = GetCallFramePc(2);
    const uint32_t callerStack = GetCurrentCallChain().frames[1].cfa;
    int before = m_frame->stops;
    list->ReturnToSelectedFrame();
    WaitForStop(before);
    EXPECT_EQ(GetStopPc(), framePc);
    uint32_t r15 = 0;
    simulator->WithTarget([&](CSimTarget& target) { r15 = target.Core(0).R(15); });
    EXPECT_EQ(r15, callerStack);
    // The rows follow the stop: two recursive frames fewer.
    EXPECT_EQ(list->GetItemText(0, 0), "recurse");
    EXPECT_EQ(list->GetItemText(list->GetItemCount() - 1, 0), "main");
    EXPECT_EQ(list->GetSelectedRow(), 0);

    // Step Out with more than one frame: back into the caller's activation.
    const uint32_t returnAddress = list->ReturnAddress();
    ASSERT_NE(returnAddress, 0u);
    const uint32_t outerStack = GetCurrentCallChain().frames[0].cfa;
    const int rowsBefore = list->GetItemCount();
    before = m_frame->stops;
    m_pane->StepOut();
    WaitForStop(before);
    EXPECT_EQ(GetStopPc(), returnAddress);
    simulator->WithTarget([&](CSimTarget& target) { r15 = target.Core(0).R(15); });
    EXPECT_EQ(r15, outerStack);
    EXPECT_EQ(list->GetItemCount(), rowsBefore - 1);

    // "Display Levels": two levels cut the chain to two rows at once; the dialog refuses 0 and 65.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<CCallLevelDlg*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        QSpinBox* spin = dialog->LevelsEdit();
        EXPECT_EQ(spin->value(), 16);
        spin->setValue(1);
        dialog->accept();
    });
    list->OpenDisplayLevels();
    EXPECT_EQ(GetCallChainDepth(), 1);
    EXPECT_EQ(list->GetItemCount(), 1);
    CCallLevelDlg refused(16);
    const size_t shown = messageBox.shown.size();
    for (const char* text : {"0", "65"}) {
        refused.LevelsEdit()->findChild<QLineEdit*>()->setText(text);
        refused.accept();
        EXPECT_EQ(refused.result(), QDialog::Rejected) << text;
    }
    EXPECT_EQ(messageBox.shown.size(), shown + 2);
    refused.LevelsEdit()->findChild<QLineEdit*>()->setText("64");
    refused.accept();
    EXPECT_EQ(refused.Levels(), 64);
    EXPECT_TRUE(frame->errors.empty()) << ::testing::PrintToString(frame->errors);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CallStackSim, ::testing::Values("stack_be_O0", "stack_be_O2"),
                         [](const auto& info) { return std::string(info.param).substr(9); });

}  // namespace
