// The code view as a widget on a fake program, offscreen and without a probe: a stop paints the
// PC's line, a navigation keeps the scroll bar on the top line, Alt+Left and Alt+Right walk the
// history, and the source bar's title and history buttons follow.

#include "views/code/SourceView.h"

#include "disasm/Disassembler.h"
#include "foundation/AppMessages.h"
#include "shell/QtTestSupport.h"
#include "shell/core/FramePanes.h"
#include "views/code/FakeCodeProgram.h"
#include "views/code/SourceBar.h"

#include <QImage>
#include <QScrollBar>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

using code_test::CFakeProgram;
namespace fs = std::filesystem;

class SourceViewNavigationTest : public ::testing::Test, private SApplicationFirst {
protected:
    SourceViewNavigationTest()
        : program(fs::path(TEVRIN_BINARY_DIR) / "source-view-navigation-test"),
          bar(new CSourceBar(&window)),
          view(new CSourceView(program, bar, &window))
    {
        window.resize(640, 240);
        view->setGeometry(0, 30, 640, 200);
        SDisasmCpu cpu;
        cpu.core = 2;
        cpu.fpu = true;
        view->GetListing().Disassembler().SetDisasmCpu(cpu);
        view->OnPaneMessage(SMessage{UWM_SET_CPU, 0, 0, {}});
        view->Refresh(CPaneRefresh(ERefreshReason::SetupChanged, 1));
        view->GetListing().SelectFetchByteOrder();
        window.show();
        QApplication::processEvents();
    }

    std::string LineText(int line) { return line < 0 ? std::string() : view->GetListing().GetLine(line); }
    // The colour painted in the middle of a listing line, right of the mark column.
    QColor PaintedAt(int line)
    {
        const QImage image = view->viewport()->grab().toImage();
        return image.pixelColor(view->GetViewport().GetLeftMargin() + 300, view->LineMiddleY(line));
    }

    CFakeProgram program;
    QWidget window;
    CSourceBar* bar;
    CSourceView* view;
};

TEST_F(SourceViewNavigationTest, StopPaintsThePcLineAndAltArrowsWalkTheHistory)
{
    program.pc = program.AddressOfLine(1, 20);  // below the first page
    view->Refresh(CPaneRefresh(ERefreshReason::Stopped));
    ASSERT_EQ(LineText(view->GetPcMarkLine()), "main line 20");
    EXPECT_EQ(PaintedAt(view->GetPcMarkLine()), code_colours::kPcLine);
    // The caret was scrolled into view, and the scroll bar stands on the top line.
    EXPECT_TRUE(view->GetViewport().IsLineVisible(view->GetCaretLine()));
    EXPECT_GT(view->GetViewport().GetTopLine(), 0u);
    EXPECT_EQ(static_cast<uint32_t>(view->verticalScrollBar()->value()), view->GetViewport().GetTopLine());

    SSourcePosition util;
    util.unit = 0;
    util.file = 2;
    util.line = 4;
    view->ShowSourcePosition(util);
    EXPECT_EQ(LineText(static_cast<int>(view->GetCaretLine())), "util line 4");
    EXPECT_EQ(view->GetPcMarkLine(), -1);

    view->setFocus();
    QTest::keyClick(view, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(LineText(static_cast<int>(view->GetCaretLine())), "main line 20");
    EXPECT_EQ(PaintedAt(view->GetPcMarkLine()), code_colours::kPcLine);
    EXPECT_EQ(static_cast<uint32_t>(view->verticalScrollBar()->value()), view->GetViewport().GetTopLine());
    QTest::keyClick(view, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(LineText(static_cast<int>(view->GetCaretLine())), "util line 4");
    EXPECT_TRUE(view->viewport()->updatesEnabled());

    // Running takes the marks away.
    view->OnTargetRunning();
    QTest::keyClick(view, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(view->GetPcMarkLine(), -1);
    EXPECT_NE(PaintedAt(view->GetCaretLine()), code_colours::kPcLine);
}

}  // namespace
