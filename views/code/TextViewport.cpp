#include "views/code/TextViewport.h"

namespace {

uint32_t PageOf(uint32_t visible, uint32_t decrement)
{
    if (visible > decrement)
        return visible - decrement;
    if (visible < 2)
        return 1;
    return visible - 1;
}

}  // namespace

bool TextViewport::SetClientSize(int width, int height)
{
    if (width < 0)
        width = 0;
    if (height < 0)
        height = 0;
    if (width == clientWidth && height == clientHeight)
        return false;
    clientWidth = width;
    clientHeight = height;
    return true;
}

void TextViewport::SetCharacterSize(int width, int height)
{
    // A cell of no size (no font measured yet) counts as one pixel.
    characterWidth = width > 0 ? width : 1;
    lineHeight = height > 0 ? height : 1;
}

void TextViewport::SetTextExtent(uint32_t lines, uint32_t longest)
{
    lineCount = lines;
    longestLine = longest;
}

void TextViewport::UpdateMetrics()
{
    visibleColumns =
        clientWidth < leftMargin ? 0 : static_cast<uint32_t>((clientWidth - leftMargin) / characterWidth);
    visibleLines = static_cast<uint32_t>(clientHeight / lineHeight);
    textRightEdge = leftMargin + characterWidth * static_cast<int>(visibleColumns);
    fullLinesBottom = static_cast<int>(visibleLines) * lineHeight;
}

void TextViewport::UpdateScrollSizes()
{
    maxLeftColumn = longestLine > visibleColumns ? longestLine - visibleColumns : 0;
    maxTopLine = lineCount > visibleLines ? lineCount - visibleLines : 0;
    horizontalPage = PageOf(visibleColumns, horizontalPageDecrement);
    verticalPage = PageOf(visibleLines, verticalPageDecrement);
}

uint32_t TextViewport::SetLeftColumn(uint32_t column)
{
    if (visibleColumns >= longestLine)
        column = 0;
    else if (static_cast<uint64_t>(column) + visibleColumns >= longestLine)
        column = longestLine - visibleColumns;
    leftColumn = column;
    return leftColumn;
}

uint32_t TextViewport::LinesTouched() const
{
    return static_cast<uint32_t>((clientHeight + lineHeight - 1) / lineHeight);
}

uint32_t TextViewport::SetTopLine(uint32_t line)
{
    if (lineCount > visibleLines) {
        if (static_cast<uint64_t>(line) + visibleLines < lineCount) {
            linesToPaint = LinesTouched();
        } else {
            line = lineCount - visibleLines;
            linesToPaint = visibleLines;
        }
    } else {
        line = 0;
        linesToPaint = lineCount;
    }
    SetCaretMarginFromLines();
    topLine = line;
    return topLine;
}

uint32_t TextViewport::ScrollToColumn(int64_t column)
{
    if (column < 0)
        column = 0;
    if (column > maxLeftColumn)
        column = maxLeftColumn;
    leftColumn = static_cast<uint32_t>(column);
    return leftColumn;
}

uint32_t TextViewport::ScrollToLine(int64_t line)
{
    if (line < 0)
        line = 0;
    if (line > maxTopLine)
        line = maxTopLine;
    if (static_cast<uint32_t>(line) != topLine) {
        topLine = static_cast<uint32_t>(line);
        linesToPaint = lineCount - topLine;
        if (linesToPaint > visibleLines)
            linesToPaint = LinesTouched();
        SetCaretMarginFromLines();
    }
    return topLine;
}

uint32_t TextViewport::LineFromY(int y) const
{
    const int line = y / lineHeight + static_cast<int>(topLine);
    return line < 0 ? 0 : static_cast<uint32_t>(line);
}

uint32_t TextViewport::ColumnFromX(int x) const
{
    const int column = (x - leftMargin) / characterWidth + static_cast<int>(leftColumn);
    return column < 0 ? 0 : static_cast<uint32_t>(column);
}
