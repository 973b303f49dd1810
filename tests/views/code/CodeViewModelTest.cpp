// The code view's navigation without a window and without a probe: a fake program of two source
// files (their line tables, their code in a fake target memory of known instructions) and a fake
// display around the real listing and viewport. The stop, the call frame, the trace address, the
// history, the mode switches and the memory window, as the window drives them.

#include "views/code/CodeViewModel.h"

#include "disasm/Disassembler.h"
#include "foundation/Error.h"
#include "views/code/FakeCodeProgram.h"
#include "views/code/SourceListing.h"
#include "views/code/TextViewport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using code_test::CFakeProgram;
namespace fs = std::filesystem;

// The real listing and viewport: ten lines of 60 characters visible.
class CFakeDisplay final : public ICodeDisplay {
public:
    CFakeDisplay()
    {
        listing.SetDisassembler(&disassembler);
        viewport.SetCharacterSize(8, 10);
        viewport.SetClientSize(480, 100);
        viewport.UpdateMetrics();
    }

    SourceListing& Listing() override { return listing; }
    const TextViewport& Viewport() const override { return viewport; }
    void UpdateScrollSizes() override
    {
        viewport.SetTextExtent(listing.GetLineCount(), listing.GetLongestLine());
        viewport.UpdateScrollSizes();
    }
    void SetTopLine(uint32_t line) override { viewport.SetTopLine(line); }
    void SetLeftColumn(uint32_t column) override { viewport.SetLeftColumn(column); }
    void ResetTopCursor() override
    {
        viewport.SetTopLine(viewport.GetTopLine() < listing.GetLineCount() ? viewport.GetTopLine() : 0);
    }
    void TopToFirstLine() override { viewport.SetTopLine(0); }
    void ShowMode(int mode) override { shownModes.push_back(mode); }
    void SetTitle(const std::string& text) override { title = text; }
    void EnableHistoryButtons(bool backOn, bool forwardOn) override
    {
        back = backOn;
        forward = forwardOn;
    }
    void BeginQuiet() override { quiet = true; }
    void EndQuiet(bool redraw) override
    {
        quiet = false;
        redraws += redraw ? 1 : 0;
    }
    void Update() override { ++updates; }
    void UpdateLine(uint32_t line) override { updatedLines.push_back(line); }
    void CaretMoved() override { ++caretMoves; }
    std::string AskSourceFile(const std::string& name) override
    {
        asked.push_back(name);
        return answer;
    }
    void ReportMissingFile() override { ++missing; }
    void ReportFailure(const CError& error) override { failures.push_back(error.GetCode()); }

    DisasmState disassembler;
    SourceListing listing;
    TextViewport viewport;
    std::vector<int> shownModes;
    std::string title;
    bool back = false, forward = false, quiet = false;
    int redraws = 0, updates = 0, caretMoves = 0, missing = 0;
    std::vector<uint32_t> updatedLines;
    std::vector<std::string> asked;
    std::string answer;
    std::vector<int> failures;
};

class CodeViewModelTest : public ::testing::Test {
protected:
    CodeViewModelTest()
        : program(fs::path(TEVRIN_BINARY_DIR) / "code-view-model-test" /
                  ::testing::UnitTest::GetInstance()->current_test_info()->name())
    {
        SDisasmCpu cpu;
        cpu.core = 2;
        cpu.fpu = true;
        display.disassembler.SetDisasmCpu(cpu);
        display.disassembler.SetCoreCodeImage(0, &model.GetCodeImage());
        display.disassembler.SelectDisasmCore(0);
        model.OnCpuChanged();
        display.disassembler.SelectFetchByteOrder();
    }

    // The program loaded, stopped at the PC.
    void StopAt(uint32_t pc)
    {
        program.pc = pc;
        program.halted = true;
        model.ShowCurrentPc();
    }
    std::string CaretText() { return display.listing.GetLine(model.GetCaretLine()); }
    std::string LineText(int line)
    {
        return line < 0 ? std::string() : display.listing.GetLine(static_cast<uint32_t>(line));
    }

    CFakeProgram program;
    CFakeDisplay display;
    CodeViewModel model{program, display};
};

TEST_F(CodeViewModelTest, StopShowsPcInSourceAndMarksFollowEachStop)
{
    StopAt(program.AddressOfLine(1, 12));
    EXPECT_EQ(model.GetShownMode(), kModeSource);
    EXPECT_EQ(display.title, program.files[1].path);
    EXPECT_EQ(LineText(model.GetPcLine()), "main line 12");
    EXPECT_EQ(model.GetCaretLine(), 11u);
    EXPECT_EQ(model.GetCaretPlace().line, 12);
    EXPECT_TRUE(model.HasCaretAddress());
    EXPECT_FALSE(program.codeStepMode);  // Source mode steps lines
    EXPECT_FALSE(display.quiet);

    // A step in the same file moves the mark without reading the code (Source shows no code).
    StopAt(program.AddressOfLine(1, 13));
    EXPECT_EQ(LineText(model.GetPcLine()), "main line 13");
    EXPECT_EQ(program.reads, 0);

    // Running clears the marks, and only the marked row is drawn again; the next stop in the
    // other file sets them there.
    const int pcLine = model.GetPcLine();
    const int updates = display.updates;
    display.updatedLines.clear();
    model.OnRunning();
    EXPECT_EQ(model.GetPcLine(), -1);
    EXPECT_EQ(display.updates, updates);
    EXPECT_EQ(display.updatedLines, std::vector<uint32_t>{static_cast<uint32_t>(pcLine)});
    StopAt(program.AddressOfLine(2, 7) + 4);
    EXPECT_EQ(display.title, program.files[2].path);
    EXPECT_EQ(LineText(model.GetPcLine()), "util line 7");
    EXPECT_EQ(model.GetPcPlace().address, program.AddressOfLine(2, 7) + 4);
}

TEST_F(CodeViewModelTest, BackAndForwardWalkThePlacesAndANewPlaceDropsTheNewerOnes)
{
    StopAt(program.AddressOfLine(1, 12));
    EXPECT_FALSE(display.back);
    SSourcePosition util;
    util.unit = 0;
    util.file = 2;
    util.line = 5;
    model.ShowSourcePosition(util);
    EXPECT_EQ(CaretText(), "util line 5");
    EXPECT_EQ(LineText(model.GetPcLine()), "");  // the PC's file is not shown
    EXPECT_TRUE(display.back);
    EXPECT_FALSE(display.forward);
    const int places = model.GetHistory().GetCount();

    // The same place again adds nothing.
    model.ShowSourcePosition(util);
    EXPECT_EQ(model.GetHistory().GetCount(), places);

    model.GoBack();
    EXPECT_EQ(display.title, program.files[1].path);
    EXPECT_EQ(CaretText(), "main line 12");
    EXPECT_EQ(LineText(model.GetPcLine()), "main line 12");
    EXPECT_TRUE(display.forward);
    model.GoForward();
    EXPECT_EQ(CaretText(), "util line 5");
    EXPECT_FALSE(display.forward);

    model.GoOldest();
    EXPECT_EQ(CaretText(), "main line 12");
    model.GoNewest();
    EXPECT_EQ(CaretText(), "util line 5");

    // After Back, a new place drops the newer ones.
    model.GoBack();
    SSourcePosition main20 = util;
    main20.file = 1;
    main20.line = 20;
    model.ShowSourcePosition(main20);
    EXPECT_EQ(CaretText(), "main line 20");
    EXPECT_FALSE(display.forward);
    model.GoBack();
    EXPECT_EQ(CaretText(), "main line 12");
    EXPECT_FALSE(display.quiet);
    EXPECT_TRUE(display.failures.empty());
}

TEST_F(CodeViewModelTest, CallFrameAndTraceMarksMoveWithTheirNavigations)
{
    const uint32_t pc = program.AddressOfLine(1, 12);
    program.frames = {pc, program.AddressOfLine(1, 8) + 5, program.AddressOfLine(2, 4) + 1};
    StopAt(pc);

    // An outer frame in the same file: both marks, the caret on the frame.
    model.ShowCallFrame(1);
    EXPECT_EQ(LineText(model.GetFrameLine()), "main line 8");
    EXPECT_EQ(LineText(model.GetPcLine()), "main line 12");
    EXPECT_EQ(CaretText(), "main line 8");

    // A frame in the other file: the PC mark is not on this listing.
    model.ShowCallFrame(2);
    EXPECT_EQ(display.title, program.files[2].path);
    EXPECT_EQ(LineText(model.GetFrameLine()), "util line 4");
    EXPECT_EQ(model.GetPcLine(), -1);

    // Back in the PC's file: the PC's mark again, the selected frame's is in the other file.
    model.GoBack();
    EXPECT_EQ(CaretText(), "main line 8");
    EXPECT_EQ(model.GetFrameLine(), -1);
    EXPECT_EQ(LineText(model.GetPcLine()), "main line 12");

    // Frame 0 is the PC: the frame mark goes; a level beyond the stack clears it too.
    model.ShowCallFrame(0);
    EXPECT_EQ(model.GetFrameLine(), -1);
    model.ShowCallFrame(1);
    const int updates = display.updates;
    model.ShowCallFrame(7);
    EXPECT_EQ(model.GetFrameLine(), -1);
    EXPECT_EQ(display.updates, updates + 1);

    // The selected frame changed elsewhere (the Call Stack pane): the marks follow it.
    program.selectedFrame = 1;
    model.RefreshMarks();
    EXPECT_EQ(LineText(model.GetFrameLine()), "main line 8");

    // A trace address: its own mark, drawn even on the PC's line because the user asked for it.
    model.ShowTraceAddress(program.AddressOfLine(1, 15), ~0u);
    EXPECT_EQ(LineText(model.GetTraceLine()), "main line 15");
    model.ShowTraceAddress(pc, ~0u);
    EXPECT_EQ(model.GetTraceLine(), model.GetPcLine());

    // The next stop clears the frame and trace marks.
    StopAt(program.AddressOfLine(1, 13));
    EXPECT_EQ(model.GetFrameLine(), -1);
    EXPECT_EQ(model.GetTraceLine(), -1);
    EXPECT_EQ(LineText(model.GetPcLine()), "main line 13");
}

TEST_F(CodeViewModelTest, ModeSwitchesKeepTheCaretOnTheSameCode)
{
    StopAt(program.AddressOfLine(1, 12));
    model.SetCaretLine(14);  // main.c's line 15
    const uint32_t line15 = program.AddressOfLine(1, 15);
    char address[16];
    std::snprintf(address, sizeof address, "%08X", line15);

    model.SwitchMode(kModeMix);
    EXPECT_EQ(model.GetShownMode(), kModeMix);
    EXPECT_EQ(model.GetRequestedMode(), kModeMix);
    EXPECT_EQ(CaretText(), "main line 15");
    EXPECT_EQ(model.GetStatusLine(), 14);
    EXPECT_TRUE(program.codeStepMode);
    EXPECT_EQ(program.reads, 1);  // the unit's code
    char pcText[16];
    std::snprintf(pcText, sizeof pcText, "%08X", program.pc);
    EXPECT_EQ(LineText(model.GetPcLine()).substr(0, 8), pcText);

    model.SwitchMode(kModeDisassemble);
    EXPECT_EQ(model.GetShownMode(), kModeDisassemble);
    EXPECT_EQ(CaretText().substr(0, 8), address);
    EXPECT_EQ(model.GetCaretPlace().address, line15);

    model.SwitchMode(kModeSource);
    EXPECT_EQ(CaretText(), "main line 15");
    EXPECT_FALSE(program.codeStepMode);

    // The mode ring; Mix needs a stopped core.
    model.SelectNextMode();
    EXPECT_EQ(model.GetShownMode(), kModeMix);
    model.SelectPreviousMode();
    EXPECT_EQ(model.GetShownMode(), kModeSource);
    program.halted = false;
    EXPECT_FALSE(model.CanSwitchToMode(kModeMix));
    EXPECT_TRUE(model.CanSwitchToMode(kModeSource));
    model.SelectNextMode();
    EXPECT_EQ(model.GetShownMode(), kModeSource);
    EXPECT_EQ(CaretText(), "main line 15");
}

TEST_F(CodeViewModelTest, AddressWithoutSourceShowsAMemoryWindowReadAgainWhenWritten)
{
    StopAt(0x8000);
    EXPECT_EQ(model.GetShownMode(), kModeDisassemble);
    EXPECT_EQ(display.title, "(00007C00 - 00008C00)");
    EXPECT_EQ(LineText(model.GetPcLine()).substr(0, 8), "00008000");
    EXPECT_EQ(model.GetCaretPlace().file, 0);
    EXPECT_EQ(program.reads, 1);

    // A write into the window: the code read again, the new instruction shown.
    program.moveAt = 0x8004;
    model.OnMemoryChanged(0x8004, 2);
    EXPECT_EQ(program.reads, 2);
    const std::string moved = display.listing.GetLine(static_cast<uint32_t>(model.GetPcLine()) + 2);
    EXPECT_EQ(moved.substr(0, 8), "00008004");
    EXPECT_NE(moved.find("MOV"), std::string::npos) << moved;
    // A write elsewhere reads nothing.
    model.OnMemoryChanged(0x20000, 4);
    EXPECT_EQ(program.reads, 2);

    // A place in the program, then back to the window through the history.
    StopAt(program.AddressOfLine(1, 6));
    EXPECT_EQ(model.GetShownMode(), kModeSource);
    model.GoBack();
    EXPECT_EQ(display.title, "(00007C00 - 00008C00)");
    EXPECT_EQ(model.GetPcLine(), -1);  // the PC is in the program now
}

TEST_F(CodeViewModelTest, FailedReadIsReportedAndTheNextNavigationWorks)
{
    program.failReads = true;
    StopAt(0x8000);
    ASSERT_EQ(display.failures, std::vector<int>{ERR_FILE_IO});
    EXPECT_FALSE(display.quiet);
    program.failReads = false;
    StopAt(0x8000);
    EXPECT_EQ(display.failures.size(), 1u);
    EXPECT_EQ(LineText(model.GetPcLine()).substr(0, 8), "00008000");
}

TEST_F(CodeViewModelTest, MissingSourceFileAsksOnceThenFallsBackToDisassembly)
{
    const std::string found = program.files[2].path;
    program.files[2].path = (fs::path(found).parent_path() / "moved" / "util.c").string();
    SSourcePosition util;
    util.unit = 0;
    util.file = 2;
    util.line = 5;
    model.ShowSourcePosition(util);
    EXPECT_EQ(display.asked, std::vector<std::string>{"util.c"});
    EXPECT_EQ(program.notFound, std::vector<int>{2});
    EXPECT_EQ(model.GetShownMode(), kModeDisassemble);
    EXPECT_EQ(model.GetRequestedMode(), kModeDisassemble);

    // The following stops in that file do not ask again.
    StopAt(program.AddressOfLine(2, 6));
    EXPECT_EQ(display.asked.size(), 1u);
    EXPECT_EQ(model.GetShownMode(), kModeDisassemble);

    // Source asked for again: the file chosen this time is shown and kept.
    display.answer = found;
    model.SwitchMode(kModeSource);
    EXPECT_EQ(display.asked.size(), 2u);
    EXPECT_EQ(model.GetShownMode(), kModeSource);
    EXPECT_EQ(CaretText(), "util line 6");
    EXPECT_EQ(LineText(model.GetPcLine()), "util line 6");
    EXPECT_EQ(program.files[2].path, found);
}

TEST_F(CodeViewModelTest, DroppedProgramEmptiesTheView)
{
    StopAt(program.AddressOfLine(1, 12));
    model.OnProgramLoaded(false);
    EXPECT_EQ(display.listing.GetLineCount(), 0u);
    EXPECT_EQ(model.GetPcLine(), -1);
    EXPECT_TRUE(model.GetHistory().IsEmpty());
    EXPECT_FALSE(display.back);
    EXPECT_EQ(display.title, "");
    model.OnProgramLoaded(true);
    EXPECT_EQ(model.GetShownMode(), kModeSource);
    EXPECT_EQ(LineText(model.GetPcLine()), "main line 12");
}

}  // namespace
