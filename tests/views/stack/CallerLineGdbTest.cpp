// Selecting an outer frame in the Call Stack pane marks the line of the call in progress in the
// code view, the line gdb's backtrace names for that frame; not the line after the call, where the
// return address lies. The program (tests/fixtures/steps/steps.c) recurses through a call that is
// the last instruction of its line; it is built at -O0 and -O2, little- and big-endian, stopped at
// the bottom of the recursion by the simulated probe and, as the reference, by gdb-multiarch on
// qemu-sh4.

#include "StackPaneWindow.h"
#include "debuginfo/AccessLayer.h"
#include "debuginfo/CallStack.h"
#include "execution/BackEnd.h"
#include "execution/BreakCommands.h"
#include "execution/ExecutionTestSupport.h"
#include "shell/QtTestSupport.h"
#include "support/QemuGdb.h"
#include "support/RequiredTool.h"
#include "views/code/SourceView.h"
#include "views/stack/CallFrameView.h"

#include <QtTest/QTest>

#include <filesystem>

using namespace execution_test;

namespace {

constexpr int kBottomLine = 49;  // "        sink = 100; /* bottom */" in descend

struct SCallerCase {
    bool bigEndian;
    const char* level;
};

class CallerLineGdb : public CStackPaneTest<SCallerCase> {
protected:
    void SetUp() override
    {
        CStackPaneTest::SetUp();
        const SCallerCase& c = GetParam();
        m_folder =
            std::string(TEVRIN_BINARY_DIR) + "/caller-line-gdb/" + (c.bigEndian ? "be_O" : "le_O") + c.level;
        std::filesystem::create_directories(m_folder);
    }

    void BringUp(const std::string& program)
    {
        const SCallerCase& c = GetParam();
        ASSERT_NO_FATAL_FAILURE(
            StartBackEndLinked(c.bigEndian ? "sh4-big" : "sh4a-little", c.bigEndian ? "4Big" : "4ALittle"));
        SetDownloadFlag(true);
        ASSERT_TRUE(ReadProgramJob(program.c_str()));
        SSimElfImage elf;
        std::string error;
        ASSERT_TRUE(ReadSimElf(program, elf, error)) << error;
        ASSERT_NO_FATAL_FAILURE(m_stack.Open(*m_frame));
        m_code = m_stack.code;
        m_pane = m_stack.pane;
        simulator->WithTarget([&](CSimTarget& target) { target.Core(0).Regs().sr = 0x700000F0; });
        WritePcAsAPane(elf.entry);
        m_frame->SendToPanes(SMessage{UWM_PROGRAM_LOADED, 1, 0, {}});
    }

    void ClickRow(int row) { m_stack.ClickRow(row); }

    CSourceView* m_code = nullptr;
    CCallFrameView* m_pane = nullptr;
    std::string m_folder;
};

TEST_P(CallerLineGdb, OuterFramesMarkTheLineOfTheCall)
{
    const std::string missing = MissingQemuGdbTool();
    if (!missing.empty())
        TEVRIN_SKIP_WITHOUT(missing + " is not installed");
    const SCallerCase& c = GetParam();
    const std::string program =
        BuildStepProgram(m_folder, {TEVRIN_FIXTURES "/steps/steps.c"}, c.bigEndian, c.level, "program");
    ASSERT_FALSE(program.empty());
    const std::string bottom = "steps.c:" + std::to_string(kBottomLine);
    const std::vector<SGdbLineStop> gdb = GdbBacktraceAt(program, c.bigEndian, bottom, 1, m_folder);
    ASSERT_GE(gdb.size(), 5u);  // descend four times, main

    BringUp(program);
    AddBreakAtAddress(GdbLineAddress(program, bottom));
    const int before = m_frame->stops;
    RunTarget();
    ASSERT_TRUE(ServeUntil(*frame, [&] { return !IsAnyCoreRunning() && m_frame->stops > before; }));
    CCallFrameListCtrl* list = m_pane->List();
    ASSERT_EQ(list->GetItemCount(), static_cast<int>(gdb.size()));
    for (size_t n = 0; n < gdb.size(); ++n) {
        SCOPED_TRACE("frame " + std::to_string(n) + " " + gdb[n].function);
        const int row = static_cast<int>(n);
        EXPECT_EQ(list->GetItemText(row, 0), gdb[n].function);
        ClickRow(row);
        ASSERT_EQ(GetSelectedCallFrame(), row);
        const int shownLine = row == 0 ? m_code->GetPcMarkLine() : m_code->GetCallFrameMarkLine();
        EXPECT_EQ(shownLine + 1, gdb[n].line);
    }
    // The mark stays on the call's line when the view refreshes its marks (a later stop's
    // repaint with the frame still selected).
    ClickRow(2);
    m_code->RefreshMarks();
    EXPECT_EQ(m_code->GetCallFrameMarkLine() + 1, gdb[2].line);
    EXPECT_TRUE(frame->errors.empty()) << ::testing::PrintToString(frame->errors);
}

INSTANTIATE_TEST_SUITE_P(Programs, CallerLineGdb,
                         ::testing::Values(SCallerCase{false, "0"}, SCallerCase{false, "2"},
                                           SCallerCase{true, "0"}, SCallerCase{true, "2"}),
                         [](const auto& info) {
                             return std::string(info.param.bigEndian ? "be_O" : "le_O") + info.param.level;
                         });

}  // namespace
