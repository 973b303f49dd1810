// The text view's scroll arithmetic: visible lines and columns, largest positions, pages, the
// clamping of the top line and the left column, and the lines to paint.

#include "views/code/TextViewport.h"

#include <gtest/gtest.h>

namespace {

// A viewport of whole cells: 8 x 16 pixel characters.
TextViewport Make(int columns, int lines, uint32_t lineCount, uint32_t longest, int extraHeight = 0)
{
    TextViewport viewport;
    viewport.SetCharacterSize(8, 16);
    viewport.SetClientSize(columns * 8, lines * 16 + extraHeight);
    viewport.SetTextExtent(lineCount, longest);
    viewport.UpdateMetrics();
    viewport.UpdateScrollSizes();
    return viewport;
}

TEST(TextViewport, TopLineClamping)
{
    TextViewport few = Make(80, 30, 10, 20);
    EXPECT_EQ(few.SetTopLine(5), 0u);
    EXPECT_EQ(few.GetLinesToPaint(), 10u);
    EXPECT_EQ(few.GetCaretMargin(), 3u);

    TextViewport many = Make(80, 20, 100, 20);
    EXPECT_EQ(many.GetMaxTopLine(), 80u);
    EXPECT_EQ(many.SetTopLine(90), 80u);
    EXPECT_EQ(many.GetLinesToPaint(), 20u);
    EXPECT_EQ(many.SetTopLine(10), 10u);
    EXPECT_EQ(many.GetLinesToPaint(), 20u);
    EXPECT_EQ(many.GetCaretMargin(), 6u);

    // A partly visible last line is painted too.
    TextViewport partial = Make(80, 20, 100, 20, 5);
    EXPECT_EQ(partial.GetVisibleLines(), 20u);
    EXPECT_EQ(partial.SetTopLine(10), 10u);
    EXPECT_EQ(partial.GetLinesToPaint(), 21u);
    EXPECT_EQ(partial.SetTopLine(95), 80u);
    EXPECT_EQ(partial.GetLinesToPaint(), 20u);
}

TEST(TextViewport, LeftColumnAndPages)
{
    TextViewport viewport = Make(40, 10, 50, 100);
    EXPECT_EQ(viewport.GetMaxLeftColumn(), 60u);
    EXPECT_EQ(viewport.SetLeftColumn(20), 20u);
    EXPECT_EQ(viewport.SetLeftColumn(70), 60u);
    EXPECT_EQ(viewport.GetHorizontalPage(), 40u);
    EXPECT_EQ(viewport.GetVerticalPage(), 10u);
    viewport.SetPageDecrements(1, 1);
    viewport.UpdateScrollSizes();
    EXPECT_EQ(viewport.GetHorizontalPage(), 39u);
    EXPECT_EQ(viewport.GetVerticalPage(), 9u);

    TextViewport narrow = Make(80, 10, 5, 30);
    EXPECT_EQ(narrow.SetLeftColumn(10), 0u);
    EXPECT_EQ(narrow.GetMaxLeftColumn(), 0u);

    // A client narrower than the left margin: no visible column, a page of 1.
    TextViewport margin;
    margin.SetCharacterSize(8, 16);
    margin.SetLeftMargin(50);
    margin.SetClientSize(40, 160);
    margin.SetTextExtent(5, 30);
    margin.UpdateMetrics();
    margin.UpdateScrollSizes();
    EXPECT_EQ(margin.GetVisibleColumns(), 0u);
    EXPECT_EQ(margin.GetHorizontalPage(), 1u);
    EXPECT_EQ(margin.GetTextRightEdge(), 50);
    // One visible line with a decrement of 1: a page of 1; two lines and a decrement of 2: 1.
    TextViewport small = Make(10, 1, 20, 5);
    small.SetPageDecrements(1, 1);
    small.UpdateScrollSizes();
    EXPECT_EQ(small.GetVerticalPage(), 1u);
    TextViewport two = Make(10, 2, 20, 5);
    two.SetPageDecrements(2, 2);
    two.UpdateScrollSizes();
    EXPECT_EQ(two.GetVerticalPage(), 1u);
}

TEST(TextViewport, ScrollBarMoves)
{
    TextViewport viewport = Make(40, 20, 100, 60, 8);
    viewport.SetTopLine(0);
    EXPECT_EQ(viewport.ScrollToLine(50), 50u);
    EXPECT_EQ(viewport.GetLinesToPaint(), 21u);
    EXPECT_EQ(viewport.ScrollToLine(500), 80u);
    EXPECT_EQ(viewport.GetLinesToPaint(), 20u);
    EXPECT_EQ(viewport.ScrollToLine(-3), 0u);
    EXPECT_EQ(viewport.ScrollToColumn(15), 15u);
    EXPECT_EQ(viewport.ScrollToColumn(99), 20u);
    EXPECT_EQ(viewport.LineFromY(40), 2u);
    EXPECT_EQ(viewport.ColumnFromX(17), 22u);
    EXPECT_TRUE(viewport.IsLineVisible(19));
    EXPECT_FALSE(viewport.IsLineVisible(20));
    EXPECT_TRUE(viewport.IsColumnVisible(20));
    EXPECT_FALSE(viewport.IsColumnVisible(19));
}

}  // namespace
