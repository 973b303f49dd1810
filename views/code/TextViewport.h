#pragma once
// The scroll arithmetic of the text view, apart from any widget: from the client size, the
// character cell and the text's extent it works out the whole characters and lines that fit, the
// largest scroll positions, the page sizes, the lines to paint (a partly visible last line
// included) and the caret margin, and it clamps the left column and the top line. All positions
// are in characters and lines; sizes in pixels.
//
// Toolkit-free.

#include <cstdint>

class TextViewport {
public:
    // --- inputs -------------------------------------------------------------------------------
    // True when the size differs from the stored one (then stored).
    bool SetClientSize(int width, int height);
    void SetCharacterSize(int characterWidth, int lineHeight);
    void SetLeftMargin(int margin) { leftMargin = margin; }
    void SetPageDecrements(uint32_t horizontal, uint32_t vertical)
    {
        horizontalPageDecrement = horizontal;
        verticalPageDecrement = vertical;
    }
    void SetTextExtent(uint32_t lines, uint32_t longestLine);

    // Visible columns and lines, text right edge and full-lines bottom.
    void UpdateMetrics();
    // Largest scroll positions and pages.
    void UpdateScrollSizes();

    // Stores the clamped left column and returns it.
    uint32_t SetLeftColumn(uint32_t column);
    // Stores the clamped top line, sets the lines to paint and the caret margin; returns the new
    // top line (the caller moves its top cursor from the old one).
    uint32_t SetTopLine(uint32_t line);
    // The scroll bars' road: the position clamped to the largest one; the lines to paint follow
    // the lines left below the new top line.
    uint32_t ScrollToColumn(int64_t column);
    uint32_t ScrollToLine(int64_t line);

    // --- results ------------------------------------------------------------------------------
    int GetClientWidth() const { return clientWidth; }
    int GetClientHeight() const { return clientHeight; }
    int GetCharacterWidth() const { return characterWidth; }
    int GetLineHeight() const { return lineHeight; }
    int GetLeftMargin() const { return leftMargin; }
    int GetTextRightEdge() const { return textRightEdge; }
    int GetFullLinesBottom() const { return fullLinesBottom; }
    uint32_t GetVisibleColumns() const { return visibleColumns; }
    uint32_t GetVisibleLines() const { return visibleLines; }
    uint32_t GetLinesToPaint() const { return linesToPaint; }
    uint32_t GetCaretMargin() const { return caretMargin; }
    uint32_t GetLeftColumn() const { return leftColumn; }
    uint32_t GetTopLine() const { return topLine; }
    uint32_t GetMaxLeftColumn() const { return maxLeftColumn; }
    uint32_t GetMaxTopLine() const { return maxTopLine; }
    uint32_t GetHorizontalPage() const { return horizontalPage; }
    uint32_t GetVerticalPage() const { return verticalPage; }
    uint32_t GetLineCount() const { return lineCount; }
    uint32_t GetLongestLine() const { return longestLine; }

    uint32_t LineFromY(int y) const;
    uint32_t ColumnFromX(int x) const;
    bool IsLineVisible(uint32_t line) const { return line >= topLine && line - topLine < visibleLines; }
    bool IsColumnVisible(uint32_t column) const
    {
        return column >= leftColumn && column - leftColumn < visibleColumns;
    }

private:
    // Lines that fit including a partly visible one.
    uint32_t LinesTouched() const;
    void SetCaretMarginFromLines() { caretMargin = linesToPaint * 3 / 10; }

    int clientWidth = 0;
    int clientHeight = 0;
    int characterWidth = 1;
    int lineHeight = 1;
    int leftMargin = 0;
    int textRightEdge = 0;
    int fullLinesBottom = 0;
    uint32_t horizontalPageDecrement = 0;
    uint32_t verticalPageDecrement = 0;
    uint32_t lineCount = 0;
    uint32_t longestLine = 0;
    uint32_t visibleColumns = 0;
    uint32_t visibleLines = 0;
    uint32_t linesToPaint = 0;
    uint32_t caretMargin = 0;
    uint32_t leftColumn = 0;
    uint32_t topLine = 0;
    uint32_t maxLeftColumn = 0;
    uint32_t maxTopLine = 0;
    uint32_t horizontalPage = 1;
    uint32_t verticalPage = 1;
};
