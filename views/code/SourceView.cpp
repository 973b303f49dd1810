/*
 * Shows program code in a scrolling text view, as plain source or as a listing that carries
 * disassembly lines, with breakpoint marks and line numbers to the left of the text. The model
 * holds the modes, caret, history and marked lines; it calls back through CDisplay, which switches
 * the painter, updates the bar and repaints. Keys, mouse, bar and menu end in the same model calls
 * and breakpoint commands, most of them through ExecuteCommand. A click on an expression is
 * evaluated for a tooltip, and the range it leaves in the hover members is shared by the
 * highlight, the double click, the hover check and the Add Watch command. Target events arrive
 * through Refresh, which reports a CError here instead of passing it on.
 */
#include "views/code/SourceView.h"

#include "disasm/Disassembler.h"
#include "execution/BreakCommands.h"
#include "execution/BreakTable.h"
#include "execution/ExecutionControl.h"
#include "execution/RunCommands.h"
#include "execution/TargetState.h"
#include "execution/Worker.h"
#include "foundation/AppMessages.h"
#include "foundation/Error.h"
#include "res/StringTable.h"
#include "shell/core/FrameFacade.h"
#include "views/code/SourceBar.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>

namespace {

// In pixels. DrawMarkImage relies on it: a 12 pixel breakpoint mark starts 2 pixels in, which
// leaves 2 pixels on the right.
constexpr int kMarkColumnWidth = 16;

// Makes a file name match itself in a file dialog filter, where these four characters are
// wildcards. Each one is put in a bracket set of its own, so a[1].c becomes a[[]1[]].c.
QString EscapeFilterName(const std::string& name)
{
    QString escaped;
    for (const char ch : name) {
        if (ch == '*' || ch == '?' || ch == '[' || ch == ']')
            escaped += QStringLiteral("[") + QLatin1Char(ch) + QStringLiteral("]");
        else
            escaped += QLatin1Char(ch);
    }
    return escaped;
}

}  // namespace

// ---- construction and messages ------------------------------------------------------------------------

CSourceView::CSourceView(CSourceBar* bar, QWidget* parent) : CSourceView(m_backEnd, bar, parent) { }

// The bar may be null; every use of it in this class is guarded. The model gets a reference to
// m_display and reaches the view through it, so the two live and die together with the view.
CSourceView::CSourceView(ICodeTarget& target, CSourceBar* bar, QWidget* parent)
    : CTextView(parent),
      m_bar(bar),
      m_model(target, m_display)
{
    m_toolTip = new CTrackToolTip(viewport());
    // One tick is 10 ms; the auto-scroll periods and counts are numbers of these ticks.
    m_autoScrollTimer.setInterval(10);
    connect(&m_autoScrollTimer, &QTimer::timeout, this, &CSourceView::OnAutoScrollTimer);
    // Without tracking, moves arrive only while a button is held, and CheckHover could not hide
    // the tip when the mouse leaves the expression.
    viewport()->setMouseTracking(true);
    SetPageDecrements(1, 1);
    ApplyLineNumberWidth();
    if (m_bar)
        connect(m_bar, &CSourceBar::CommandRequested, this,
                [this](uint32_t command) { ExecuteCommand(command); });
    SetPainter([this](QPainter& painter) { PaintSource(painter); });
    m_model.UpdateHistoryButtons();
}

// The disassembler state lives outside the view and holds plain pointers to the model's code
// image, so they must be cleared before the model goes.
CSourceView::~CSourceView()
{
    // Unregister the image from every slot that still holds it.
    DisasmState& disassembler = GetListing().Disassembler();
    CMemoryChunk* image = &m_model.GetCodeImage();
    for (CMemoryChunk*& slot : disassembler.coreImage)
        if (slot == image)
            slot = nullptr;
    // The current image is a pointer of its own beside the per-core slots, so clearing the slots
    // does not cover it.
    if (disassembler.currentImage == image)
        disassembler.SetDisasmImage(nullptr);
    // Deleting the tip here also takes it off the viewport's child list, so Qt does not delete it
    // a second time.
    delete m_toolTip;
}

// The number column is measured in character widths, so the margin is worked out again after the
// base class has dealt with the font. The tip takes over the font only when the base class
// accepted it.
bool CSourceView::SetLogFont(const SLogFont& logFont)
{
    const bool ok = CTextView::SetLogFont(logFont);
    if (ok)
        m_toolTip->setFont(GetViewFont());
    ApplyLineNumberWidth();
    return ok;
}

// Sets the left margin to the number column plus the mark column. With 5 digits and 8 pixel
// characters that is 40 + 16 = 56. In disassemble mode, or with zero digits, the number column is
// 0 wide and the margin is 16. Must run again after a change of font, digits or shown mode.
void CSourceView::ApplyLineNumberWidth()
{
    m_numberWidth = m_model.GetShownMode() == kModeDisassemble
        ? 0
        : m_model.GetDigits() * GetViewport().GetCharacterWidth();
    SetLeftMargin(m_numberWidth + kMarkColumnWidth);
}

void CSourceView::ReportFailure(const CError& error) { ::ReportError(error); }

// A CError thrown while a message is handled is reported and the message answers 0, so nothing
// escapes to the sender.
intptr_t CSourceView::OnPaneMessage(const SMessage& message)
{
    try {
        switch (message.message) {
        case UWM_SET_CPU: {
            // The base class goes first; GetCpuIndex is read after it, for the slot that receives
            // this view's image.
            CTextView::OnPaneMessage(message);
            DisasmState& disassembler = GetListing().Disassembler();
            disassembler.SetCoreCodeImage(GetCpuIndex(), &m_model.GetCodeImage());
            // The core's image is taken when the core is selected: take it again for the core in use.
            if (disassembler.currentCore == GetCpuIndex())
                disassembler.SelectDisasmCore(GetCpuIndex());
            return 0;
        }
        default: return CTextView::OnPaneMessage(message);
        }
    } catch (const CError& error) {
        ReportFailure(error);
    }
    return 0;
}

// ---- the model's display ------------------------------------------------------------------------------

void CSourceView::CDisplay::ShowMode(int mode)
{
    // The width depends on the shown mode, so it is set again with every mode change. Mix and
    // disassemble share PaintListing, which decides line by line what is code.
    m_view.ApplyLineNumberWidth();
    if (mode == kModeSource)
        m_view.SetPainter([view = &m_view](QPainter& painter) { view->PaintSource(painter); });
    else
        m_view.SetPainter([view = &m_view](QPainter& painter) { view->PaintListing(painter); });
}

void CSourceView::CDisplay::SetTitle(const std::string& title)
{
    if (m_view.m_bar)
        m_view.m_bar->SetTitle(title.c_str());
}

void CSourceView::CDisplay::EnableHistoryButtons(bool back, bool forward)
{
    if (!m_view.m_bar)
        return;
    m_view.m_bar->EnableBack(back);
    m_view.m_bar->EnableForward(forward);
}

void CSourceView::CDisplay::BeginQuiet()
{
    // Opens a stretch in which the viewport paints nothing and toolbar updates are held back. It
    // must be closed by EndQuiet, which turns painting on again and catches up with what is
    // pending.
    m_quiet = true;
    m_view.viewport()->setUpdatesEnabled(false);
}

// A repaint at once draws everything marked in its window and waits for the display: the view and
// the Execution toolbar that a caret move marked meanwhile go in one such pass where they share a
// window, not one each.
void CSourceView::CDisplay::EndQuiet(bool redraw)
{
    m_quiet = false;
    QWidget* viewport = m_view.viewport();
    viewport->setUpdatesEnabled(true);
    if (redraw)
        viewport->update();
    // Updating the toolbar may already repaint the view in the same pass. The paint count taken
    // before it shows this, and the forced repaint below is then skipped.
    const uint64_t painted = m_view.PaintCount();
    if (m_toolBarPending) {
        m_toolBarPending = false;
        UpdateExecutionToolBar();
    }
    if (redraw && viewport->isVisible() && m_view.PaintCount() == painted)
        viewport->repaint();
}

void CSourceView::CDisplay::Update() { m_view.viewport()->update(); }

void CSourceView::CDisplay::UpdateLine(uint32_t line)
{
    const TextViewport& view = m_view.GetViewport();
    if (!view.IsLineVisible(line))
        return;
    const int lineHeight = view.GetLineHeight();
    m_view.viewport()->update(QRect(0, static_cast<int>(line - view.GetTopLine()) * lineHeight,
                                    m_view.viewport()->width(), lineHeight));
}

void CSourceView::CDisplay::CaretMoved()
{
    // In a quiet stretch the toolbar update is only noted, and EndQuiet does it once however often
    // the caret moved. The signal is sent at once in both cases.
    if (m_quiet)
        m_toolBarPending = true;
    else
        UpdateExecutionToolBar();
    emit m_view.CaretMoved();
}

std::string CSourceView::CDisplay::AskSourceFile(const std::string& name)
{
    // Qt takes the pattern from the parentheses, so the filter has the form name (name) and lists
    // only files called that. A cancelled dialog returns an empty string.
    const QString filter =
        EscapeFilterName(name) + QStringLiteral(" (") + EscapeFilterName(name) + QLatin1Char(')');
    return QFileDialog::getOpenFileName(m_view.window(), QString(), QString::fromStdString(name), filter)
        .toStdString();
}

void CSourceView::CDisplay::ReportMissingFile()
{
    QMessageBox::critical(m_view.window(), QString(), QString::fromStdString(LoadResourceString(2103)));
}

void CSourceView::CDisplay::ReportFailure(const CError& error) { m_view.ReportFailure(error); }

// ---- what the window tells ------------------------------------------------------------------------------

void CSourceView::OnTargetRunning()
{
    // The bar's buttons stay suspended until Refresh brings the Stopped reason, where they are
    // resumed.
    m_model.OnRunning();
    if (m_bar)
        m_bar->SuspendButtons();
}

void CSourceView::Refresh(const CPaneRefresh& refresh)
{
    // The view's reads take the link themselves (they also run from painting); a failure is shown
    // here, so that the stop and the other panes go on.
    try {
        RefreshCore(refresh);
    } catch (const CError& error) {
        ReportFailure(error);
    }
}

void CSourceView::RefreshCore(const CPaneRefresh& refresh)
{
    // The two parameters change meaning with the reason. SetupChanged acts only when wParam is
    // non-zero, RegisterChanged only when it is zero, and MemoryChanged passes lParam first and
    // wParam second.
    const uintptr_t wParam = refresh.WParam();
    const intptr_t lParam = refresh.LParam();
    switch (refresh.Reason()) {
    case ERefreshReason::Stopped:
        m_model.ShowCurrentPc();
        if (m_bar)
            m_bar->ResumeButtons();
        return;
    case ERefreshReason::SetupChanged:
        if (wParam != 0)
            m_model.OnCpuChanged();
        return;
    case ERefreshReason::ProgramLoaded: m_model.OnProgramLoaded(wParam != 0); return;
    case ERefreshReason::TargetRefresh: m_model.OnTargetRefresh(); return;
    case ERefreshReason::RegisterChanged:
        if (wParam == 0)
            m_model.OnRegisterChanged(static_cast<int>(lParam));
        return;
    case ERefreshReason::MemoryChanged:
        m_model.OnMemoryChanged(static_cast<uint32_t>(lParam), static_cast<uint32_t>(wParam));
        return;
    }
}

// The marks are looked up in the breakpoint table while painting, so a repaint is enough and the
// arguments are not needed.
void CSourceView::OnBreakChanged(int, int) { viewport()->update(); }

// Returns the addresses of the line that hold a breakpoint. The result is a copy, so callers may
// delete breakpoints while they loop over it.
std::vector<uint32_t> CSourceView::LineBreakPlaces(uint32_t line)
{
    std::vector<uint32_t> places = m_model.CaretLinePlaces(line);
    std::erase_if(places, [](uint32_t place) { return FindBreakByAddress(place) < 0; });
    return places;
}

void CSourceView::RunToCaret()
{
    // Without an address at the caret the command does nothing; the key and the menu both rely on
    // this check.
    if (HasCaretAddress())
        RunToAddress(m_model.GetCaretPlace().address);
}

// ---- painting
// ----------------------------------------------------------------------------------------------

int CSourceView::LineMiddleY(uint32_t line) const
{
    const int lineHeight = GetViewport().GetLineHeight();
    return static_cast<int>(line - GetViewport().GetTopLine()) * lineHeight + lineHeight / 2;
}

// The order of the tests is the priority when several marks fall on one line: trace, then call
// frame, then program counter. Null means that the row gets no background of its own.
const QColor* CSourceView::LineMarkColour(uint32_t line) const
{
    const int l = static_cast<int>(line);
    if (l == m_model.GetTraceLine())
        return &code_colours::kTraceLine;
    if (l == m_model.GetFrameLine())
        return &code_colours::kCallFrameLine;
    if (l == m_model.GetPcLine())
        return &code_colours::kPcLine;
    return nullptr;
}

// Draws a small dot for an address with code but no breakpoint, else the breakpoint's shape. All
// shapes are centred 8 pixels into the mark column: 5 + 3 for the dot, 2 + 6 for the others. The
// painter is saved and restored, so that antialiasing, pen and brush do not leak into the text
// drawing.
void CSourceView::DrawMarkImage(QPainter& painter, uint32_t address, int top)
{
    const int lineHeight = GetViewport().GetLineHeight();
    const int mid = top + lineHeight / 2;
    const int x = m_numberWidth;
    const int index = FindBreakByAddress(address);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (index < 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(code_colours::kCode);
        painter.drawEllipse(QRect(x + 5, mid - 3, 6, 6));
    } else if (IsHardBreakEntry(index)) {
        // A hard breakpoint: a red square, hollow while it has no channel.
        const QRect box(x + 2, mid - 6, 12, 12);
        painter.setPen(QPen(QColor(160, 0, 0), 1));
        painter.setBrush(IsHardBreakArmed(index) ? QBrush(QColor(220, 0, 0)) : QBrush(Qt::white));
        painter.drawRect(box);
    } else {
        // A software breakpoint: a red disc, hollow while disabled.
        const QRect disc(x + 2, mid - 6, 12, 12);
        painter.setPen(QPen(QColor(160, 0, 0), 1.5));
        painter.setBrush(IsSoftBreakEnabled(index) ? QBrush(QColor(220, 0, 0)) : QBrush(Qt::white));
        painter.drawEllipse(disc);
    }
    painter.restore();
}

// Draws the marks of the visible source lines from the code map, whose entries pair a line with an
// address. Entries of the same line are taken as a group and give one mark. The fill of the mark
// column must come before this, or it would cover the marks.
void CSourceView::DrawCodeMarks(QPainter& painter)
{
    const CMixedCodeMap& map = GetListing().GetCodeMap();
    const uint32_t top = GetViewport().GetTopLine();
    const uint32_t end = top + GetViewport().GetLinesToPaint();
    const int lineHeight = GetViewport().GetLineHeight();
    const int count = map.GetCount() > 0 ? map.GetCount() - 1 : 0;  // without the end entry
    // The loop has no step of its own: the inner loop moves i past the entries of the current
    // line.
    for (int i = map.FindFirstFrom(top); i < count && map[i].line < end;) {
        // A line's breakpoints sit at the starts of some of its entries (its places): the mark
        // shows the first entry holding one, else the line's first entry.
        const uint32_t line = map[i].line;
        uint32_t address = map[i].address;
        bool found = false;
        // Runs on after a hit, because i has to reach the next line. If a line has entries at
        // 0x100 and 0x108 and only 0x108 holds a breakpoint, the mark is drawn for 0x108.
        for (; i < count && map[i].line == line; ++i)
            if (!found && FindBreakByAddress(map[i].address) >= 0) {
                address = map[i].address;
                found = true;
            }
        const int y = static_cast<int>(line - top) * lineHeight;
        if (IsRowPainted(y, lineHeight))
            DrawMarkImage(painter, address, y);
    }
}

// Draws one row: first the mark colour, if there is one, across the text area, then the text on
// top. y is the top of the row, not the baseline.
void CSourceView::PaintLineText(QPainter& painter, const char* line, int y, const QColor* mark,
                                const QColor& text)
{
    const TextViewport& view = GetViewport();
    const int left = view.GetLeftMargin();
    const int width = viewport()->width();
    const int lineHeight = view.GetLineHeight();
    char expanded[SourceTextBuffer::kExpandedLineSize];
    const uint32_t length = GetListing().ExpandTabs(expanded, line);
    // The left column counts display columns, so the cut is made after the tabs have been
    // expanded. A line of 30 columns scrolled by 10 draws 20 characters from index 10; one of 10
    // or fewer draws no text but keeps its mark colour.
    const uint32_t column = view.GetLeftColumn();
    if (mark)
        painter.fillRect(QRect(left, y, width - left, lineHeight), *mark);
    if (length > column) {
        painter.setPen(text);
        DrawLineString(painter, left, y + painter.fontMetrics().ascent(),
                       QString::fromLatin1(expanded + column, static_cast<qsizetype>(length - column)));
    }
}

// As drawText at the baseline, from the text's kept layout.
void CSourceView::DrawLineString(QPainter& painter, int x, int baseline, const QString& text)
{
    constexpr qsizetype kMostLayouts = 4096;
    // The kept layouts hold for one font. A new font, or 4096 kept texts, empties the whole table,
    // which bounds the memory without tracking the use of each entry.
    if (m_lineLayouts.size() >= kMostLayouts || !(m_lineLayoutFont == painter.font())) {
        m_lineLayouts.clear();
        m_lineLayoutFont = painter.font();
        m_lineLayoutAscent = QFontMetricsF(m_lineLayoutFont).ascent();
    }
    auto layout = m_lineLayouts.find(text);
    if (layout == m_lineLayouts.end()) {
        QStaticText line(text);
        // Source text may look like markup, such as a template argument in angle brackets; plain
        // text format stops Qt from interpreting it.
        line.setTextFormat(Qt::PlainText);
        line.setPerformanceHint(QStaticText::AggressiveCaching);
        layout = m_lineLayouts.insert(text, line);
    }
    // drawStaticText places the top left corner, while callers give a baseline, so the ascent is
    // taken off. It is kept with the font to avoid measuring it for each line.
    painter.drawStaticText(QPointF(x, baseline - m_lineLayoutAscent), *layout);
}

// Fills the number column and writes the numbers of the visible rows. In a mixed listing the row
// is not the source line, so numbers are mapped back and many rows get none.
void CSourceView::PaintNumbers(QPainter& painter, bool mixed)
{
    if (m_numberWidth == 0)
        return;
    const TextViewport& view = GetViewport();
    SourceListing& listing = GetListing();
    const int lineHeight = view.GetLineHeight();
    const uint32_t top = view.GetTopLine();
    const uint32_t lines = listing.GetLineCount();
    int y = 0;
    painter.fillRect(QRect(0, 0, m_numberWidth, viewport()->height()), code_colours::kNumberBack);
    painter.setPen(code_colours::kNumberText);
    for (uint32_t i = 0; i < view.GetLinesToPaint() && top + i < lines; ++i, y += lineHeight) {
        const uint32_t line = top + i;
        uint32_t number = line + 1;
        // The continue statements still run the loop's step, so y moves on and the following rows
        // stay in place.
        if (!IsRowPainted(y, lineHeight))
            continue;
        if (mixed) {
            if (listing.LineInRange(line))
                continue;
            const uint32_t source = listing.ListingToSource(line);
            if (source >= listing.GetSourceLines() || listing.SourceToListing(source) != line)
                continue;
            number = source + 1;
        }
        char text[16];
        // Right-aligned to the digit count: with 4 digits, 42 gets two blanks in front.
        std::snprintf(text, sizeof text, "%*u", m_model.GetDigits(), number);
        DrawLineString(painter, 0, y + painter.fontMetrics().ascent(), QString::fromLatin1(text));
    }
}

// Drawn last, because the highlight and the caret frame lie on top of the line text.
void CSourceView::PaintCommonTail(QPainter& painter)
{
    const TextViewport& view = GetViewport();
    const int lineHeight = view.GetLineHeight();
    if (!m_highlightText.isEmpty() && m_hoverLine >= 0 && IsLineVisible(static_cast<uint32_t>(m_hoverLine))) {
        // There are two looks: a coloured background for an expression just added to the watches,
        // or the text written again in the highlight colour. The second wipes the old text with
        // the base colour first, so the glyphs are not drawn over each other.
        if (m_highlightBackground) {
            painter.fillRect(m_highlightRect, code_colours::kHighlight);
            painter.setPen(palette().color(QPalette::Text));
        } else {
            painter.fillRect(m_highlightRect, palette().color(QPalette::Base));
            painter.setPen(code_colours::kHighlight);
        }
        painter.drawText(m_highlightRect.left(), m_highlightRect.top() + painter.fontMetrics().ascent(),
                         m_highlightText);
    }
    if (IsLineVisible(m_model.GetCaretLine())) {
        QStyleOptionFocusRect option;
        option.initFrom(viewport());
        option.rect = QRect(0, static_cast<int>(m_model.GetCaretLine() - view.GetTopLine()) * lineHeight,
                            viewport()->width(), lineHeight);
        option.backgroundColor = palette().color(QPalette::Base);
        painter.save();
        painter.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // A one pixel pen draws the right and bottom edges just outside the rectangle, so it is
        // shrunk by one to keep the frame inside the row.
        painter.drawRect(option.rect.adjusted(0, 0, -1, -1));
        painter.restore();
    }
    // Reported with each paint, so a caret move or a scroll updates the position through the
    // repaint it asks for.
    ShowCaretPosition(m_model.GetStatusLine(), static_cast<int>(view.GetLeftColumn()));
}

// Paints the plain source. The order matters: backgrounds first, then marks, text, numbers and the
// common tail, each relying on the fills before it.
void CSourceView::PaintSource(QPainter& painter)
{
    const TextViewport& view = GetViewport();
    const int width = viewport()->width();
    const int height = viewport()->height();
    const int left = view.GetLeftMargin();
    painter.fillRect(QRect(m_numberWidth, 0, left - m_numberWidth, height), code_colours::kMarkColumn);
    painter.fillRect(QRect(left, 0, width - left, height), palette().color(QPalette::Base));
    DrawCodeMarks(painter);
    painter.setFont(GetViewFont());
    SourceListing& listing = GetListing();
    SLineCursor cursor = GetTopCursor();
    const uint32_t top = view.GetTopLine();
    const int lineHeight = view.GetLineHeight();
    const QColor text = palette().color(QPalette::Text);
    int y = 0;
    for (uint32_t i = 0; i < view.GetLinesToPaint() && top + i < listing.GetLineCount();
         ++i, y += lineHeight) {
        if (IsRowPainted(y, lineHeight))
            PaintLineText(painter, listing.GetText(cursor.start), y, LineMarkColour(top + i), text);
        // The cursor has to pass every row, also one that is not painted, since line starts can
        // only be found by walking the text.
        listing.NextLine(cursor);
    }
    PaintNumbers(painter, false);
    PaintCommonTail(painter);
}

// Paints the mix and disassemble modes. Unlike PaintSource it draws the marks row by row, because
// each code row carries its own address in its text.
void CSourceView::PaintListing(QPainter& painter)
{
    const TextViewport& view = GetViewport();
    const int width = viewport()->width();
    const int height = viewport()->height();
    const int left = view.GetLeftMargin();
    painter.fillRect(QRect(m_numberWidth, 0, left - m_numberWidth, height), code_colours::kMarkColumn);
    painter.fillRect(QRect(left, 0, width - left, height), palette().color(QPalette::Base));
    painter.setFont(GetViewFont());
    SourceListing& listing = GetListing();
    SLineCursor cursor = GetTopCursor();
    const uint32_t top = view.GetTopLine();
    const int lineHeight = view.GetLineHeight();
    const QColor text = palette().color(QPalette::Text);
    int y = 0;
    for (uint32_t i = 0; i < view.GetLinesToPaint() && top + i < listing.GetLineCount();
         ++i, y += lineHeight) {
        const uint32_t line = top + i;
        const char* lineText = listing.GetText(cursor.start);
        if (IsRowPainted(y, lineHeight)) {
            const bool code = listing.LineInRange(line);
            // Only rows that LineInRange reports as code start with an address that can be parsed;
            // source rows get neither a mark nor the code colour.
            if (code)
                DrawMarkImage(painter, SourceListing::ParseLineAddress(lineText), y);
            PaintLineText(painter, lineText, y, LineMarkColour(line), code ? code_colours::kCode : text);
        }
        listing.NextLine(cursor);
    }
    PaintNumbers(painter, true);
    PaintCommonTail(painter);
}

// ---- input
// -------------------------------------------------------------------------------------------------

void CSourceView::StopAutoScroll()
{
    // Also ends the drag: with m_captured cleared, further moves with the button held neither
    // scroll nor move the caret until the next press in the text or number column.
    m_autoScrollTimer.stop();
    m_horizontalPeriod = m_verticalPeriod = 0;
    m_captured = false;
}

// Tries the keys in three steps: Alt combinations for history and mode, then breakpoint and run
// keys, then caret keys through ApplyCaretKey. An Alt combination not listed in the first step
// goes on to the others and acts like the plain key. Any key press ends auto-scrolling.
void CSourceView::keyPressEvent(QKeyEvent* event)
{
    StopAutoScroll();
    const bool alt = event->modifiers() & Qt::AltModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    if (alt) {
        switch (event->key()) {
        case Qt::Key_Left: GoBack(); return;
        case Qt::Key_Right: GoForward(); return;
        case Qt::Key_Home: GoOldest(); return;
        case Qt::Key_End: GoNewest(); return;
        case Qt::Key_Up: SelectPreviousMode(); return;
        case Qt::Key_Down: SelectNextMode(); return;
        default: break;
        }
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (IsTargetReady())
            ToggleLineBreaks(m_model.CaretLinePlaces(m_model.GetCaretLine()));
        viewport()->update();
        return;
    case Qt::Key_Space:
    case Qt::Key_Delete:
        if (IsTargetReady())
            for (uint32_t place : LineBreakPlaces(m_model.GetCaretLine())) {
                // Looked up again for each address, so no index is carried across a DeleteBreak.
                const int index = FindBreakByAddress(place);
                if (event->key() == Qt::Key_Space)
                    ToggleBreakEnable(index);
                else
                    DeleteBreak(index);
            }
        viewport()->update();
        return;
    case Qt::Key_F11: RunToCaret(); return;
    default: break;
    }
    ECaretKey key;
    switch (event->key()) {
    case Qt::Key_PageUp: key = ECaretKey::PageUp; break;
    case Qt::Key_PageDown: key = ECaretKey::PageDown; break;
    case Qt::Key_Home: key = ECaretKey::Home; break;
    case Qt::Key_End: key = ECaretKey::End; break;
    case Qt::Key_Left: key = ECaretKey::Left; break;
    case Qt::Key_Right: key = ECaretKey::Right; break;
    case Qt::Key_Up: key = ECaretKey::Up; break;
    case Qt::Key_Down: key = ECaretKey::Down; break;
    // Other keys leave here, so key has a value whenever the code below is reached.
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    const TextViewport& view = GetViewport();
    // ApplyCaretKey works on this snapshot and returns what to change; nothing moves until the
    // result is applied below. It gives one kind of change, and a caret move may bring a new top
    // line with it.
    SCaretKeyState state;
    state.topLine = view.GetTopLine();
    state.leftColumn = view.GetLeftColumn();
    state.caretLine = m_model.GetCaretLine();
    // A window lower than one row may have no full line visible; at least 1 is passed on, so the
    // page calculation never sees zero.
    state.visibleLines = std::max<uint32_t>(view.GetVisibleLines(), 1);
    state.verticalPage = view.GetVerticalPage();
    state.horizontalPage = view.GetHorizontalPage();
    state.maxLeftColumn = view.GetMaxLeftColumn();
    state.maxTopLine = view.GetMaxTopLine();
    state.lineCount = GetListing().GetLineCount();
    const SCaretKeyResult result = ApplyCaretKey(key, control, state);
    switch (result.kind) {
    case SCaretKeyResult::LeftColumn: SetLeftColumn(result.value); break;
    case SCaretKeyResult::TopLine: SetTopLine(result.value); break;
    case SCaretKeyResult::CaretLine:
        SetCaretLine(result.value);
        if (result.scroll)
            SetTopLine(result.topLine);
        break;
    case SCaretKeyResult::None: break;
    }
    viewport()->update();
}

bool CSourceView::viewportEvent(QEvent* event)
{
    // The mouse goes to the handlers below; everything else to the text view.
    return CTextView::viewportEvent(event);
}

// The x position picks the action. With numbers 40 pixels wide and a margin of 56, x = 45 lies in
// the mark column and toggles breakpoints, while x = 20 or x = 60 moves the caret and may start a
// drag.
void CSourceView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        CTextView::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    const uint32_t line = LineFromY(point.y());
    const int left = GetViewport().GetLeftMargin();
    if (point.x() < m_numberWidth || point.x() >= left) {
        if (line < GetListing().GetLineCount()) {
            SetCaretLine(line);
            viewport()->update();
            // Lets mouseMoveEvent treat moves with the button held as a drag. A press in the mark
            // column or below the last line does not set it.
            m_captured = true;
            if (IsCurrentCoreStopped())
                ShowVariableTip(point);
        }
        return;
    }
    if (IsTargetReady()) {
        // A line without code has no places, so a click beside it changes nothing. The caret stays
        // where it is.
        const std::vector<uint32_t> places = m_model.CaretLinePlaces(line);
        if (!places.empty()) {
            ToggleLineBreaks(places);
            viewport()->update();
        }
    }
}

void CSourceView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    const int left = GetViewport().GetLeftMargin();
    if (point.x() >= m_numberWidth && point.x() < left) {
        // Qt sends a double click in place of the second press. Passing it on makes two quick
        // clicks in the mark column count as two toggles.
        mousePressEvent(event);
        return;
    }
    // Re-highlight the picked expression and watch it when it is not watched yet.
    if (!IsCurrentCoreHalted() || m_pickedExpression.empty())
        return;
    m_highlightText = QString::fromStdString(m_pickedExpression);
    if (!IsWatched(m_pickedExpression)) {
        AddWatchName(m_pickedExpression);
        m_highlightBackground = true;
    }
    viewport()->update();
}

void CSourceView::mouseReleaseEvent(QMouseEvent*)
{
    // The highlight lasts only while the button is held; the tip itself stays until CheckHover or
    // the next click hides it.
    StopAutoScroll();
    if (!m_highlightText.isEmpty()) {
        m_highlightText.clear();
        viewport()->update();
    }
}

// During a drag it sets the scroll periods from the distance outside the text area, and moves the
// caret itself while the mouse is at a valid height. The hover check runs for every move, dragged
// or not.
void CSourceView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    m_lastMouse = point;
    if (m_captured && (event->buttons() & Qt::LeftButton)) {
        const TextViewport& view = GetViewport();
        const int arrow = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        const int rightEdge = view.GetTextRightEdge();
        m_horizontalPeriod = point.x() < 0 ? AutoScrollPeriod(-point.x(), arrow)
            : point.x() > rightEdge        ? AutoScrollPeriod(point.x() - rightEdge, arrow)
                                           : 0;
        const int bottom = view.GetFullLinesBottom();
        m_verticalPeriod = point.y() < 0 ? AutoScrollPeriod(-point.y(), arrow)
            : point.y() > bottom         ? AutoScrollPeriod(point.y() - bottom, arrow)
                                         : 0;
        // Above or below the text the timer moves the caret, so the drag must not move it as well.
        if (m_verticalPeriod == 0) {
            const uint32_t line = LineFromY(point.y());
            if (line != m_model.GetCaretLine() && line < GetListing().GetLineCount()) {
                SetCaretLine(line);
                viewport()->update();
            }
        }
        if (m_horizontalPeriod == 0 && m_verticalPeriod == 0) {
            m_autoScrollTimer.stop();
        } else if (!m_autoScrollTimer.isActive()) {
            // Counting starts at half the period, so the first step comes sooner than the rest. A
            // period of 10 starts at 5 and steps after 5 ticks, about 50 ms, then every 10 ticks.
            m_horizontalCount = m_horizontalPeriod / 2;
            m_verticalCount = m_verticalPeriod / 2;
            m_autoScrollTimer.start();
        }
    }
    CheckHover(point);
}

// Runs every tick, but each direction steps only when its own count reaches its period, so the two
// can scroll at different speeds. A period of 0 switches a direction off.
void CSourceView::OnAutoScrollTimer()
{
    // The held mouse keeps sending moves, so its last place is where the cursor is.
    const QPoint point = m_lastMouse;
    const TextViewport& view = GetViewport();
    bool moved = false;
    if (m_horizontalPeriod && ++m_horizontalCount >= m_horizontalPeriod) {
        m_horizontalCount = 0;
        const uint32_t column = view.GetLeftColumn();
        if (point.x() < 0 && column > 0) {
            SetLeftColumn(column - 1);
            moved = true;
        } else if (point.x() >= 0 && column < view.GetMaxLeftColumn()) {
            SetLeftColumn(column + 1);
            moved = true;
        }
    }
    if (m_verticalPeriod && ++m_verticalCount >= m_verticalPeriod) {
        m_verticalCount = 0;
        const uint32_t top = view.GetTopLine();
        const uint32_t lines = GetListing().GetLineCount();
        if (point.y() < 0) {
            // Starts from the higher of caret and top line, so a caret in the middle of the page
            // jumps straight to the line above it: caret 50 and top 40 give 39.
            const uint32_t upper = std::min(m_model.GetCaretLine(), top);
            if (upper > 0) {
                SetCaretLine(upper - 1);
                SetTopLine(upper - 1);
                moved = true;
            }
        } else if (lines > 0) {
            // The first line below the full rows, but not past the last line. With top 0, 20
            // visible lines and 100 lines in all, the caret goes to 20 and the top line to 21 - 20
            // = 1.
            const uint32_t line = std::min(top + view.GetVisibleLines(), lines - 1);
            if (line != m_model.GetCaretLine()) {
                SetCaretLine(line);
                // The comparison guards the unsigned subtraction when the text is shorter than the
                // view.
                SetTopLine(line + 1 > view.GetVisibleLines() ? line + 1 - view.GetVisibleLines() : 0);
                moved = true;
            }
        }
    }
    if (moved)
        viewport()->update();
}

void CSourceView::focusInEvent(QFocusEvent* event)
{
    CTextView::focusInEvent(event);
    if (m_bar)
        m_bar->SetActive(true);
}

void CSourceView::focusOutEvent(QFocusEvent* event)
{
    CTextView::focusOutEvent(event);
    // A drag ends with the focus, so the timer does not go on scrolling a view the user has left.
    StopAutoScroll();
    if (m_bar)
        m_bar->SetActive(false);
}

// ---- variable tooltips
// ----------------------------------------------------------------------------------------

bool CSourceView::HitTestExpression(const QPoint& point)
{
    // Finds the expression under a viewport point and stores its range, cell and line start in the
    // hover members. They are written only on success, so a miss keeps the previous values.
    // Disassembly lines are refused, as they hold no source expression.
    const uint32_t column = ColumnFromX(point.x());
    const uint32_t line = LineFromY(point.y());
    SourceListing& listing = GetListing();
    if (m_model.GetShownMode() == kModeDisassemble ||
        (m_model.GetShownMode() == kModeMix && listing.LineInRange(line)))
        return false;
    const TextViewport& view = GetViewport();
    // The first test must come first: it keeps the unsigned difference in the second from wrapping
    // for a line above the top.
    if (line < view.GetTopLine() || line - view.GetTopLine() >= view.GetLinesToPaint() ||
        line >= listing.GetLineCount())
        return false;
    // The top cursor is copied and walked down to the line, so the view's own position is not
    // disturbed.
    SLineCursor cursor = GetTopCursor();
    for (uint32_t l = view.GetTopLine(); l < line; ++l)
        listing.NextLine(cursor);
    const char* text = listing.GetText(cursor.start);
    const char* p = listing.ColumnToChar(text, column);
    const SExpressionRange range = listing.GetExpressionRange(p);
    if (range.end <= range.start)
        return false;
    m_hoverColumn = static_cast<int>(column);
    m_hoverLine = static_cast<int>(line);
    m_expression = range;
    m_lineStart = cursor.start;
    return true;
}

std::string CSourceView::GetHoverExpressionText()
{
    // CheckHover sets the start to ~0u when the mouse leaves the expression; the result is then
    // empty.
    if (m_expression.start == ~0u || m_expression.end <= m_expression.start)
        return std::string();
    // One byte more than the range, as CompactExpression asks for, then cut to the length it
    // returns. A range holding list -> next has 12 characters and ends as list->next with 10.
    std::string text(m_expression.end - m_expression.start + 1, '\0');
    const uint32_t length = GetListing().CompactExpression(text.data(), m_expression);
    text.resize(length);
    return text;
}

bool CSourceView::EvaluateForView(CVariableMediator& mediator, const char* name)
{
    try {
        // The guard is inside the try block, so after a throw it is destroyed before the failure
        // is reported.
        CLinkGuard link(ELinkOnError::Release);
        return EvaluateVariable(mediator, name, &LookupGlobalVariable);
    } catch (const CError& error) {
        ReportFailure(error);
        return false;
    }
}

// Evaluates the clicked expression, shows its value and highlights it. Old tip, highlight and pick
// are dropped first, so a click beside any expression leaves none of them behind.
void CSourceView::ShowVariableTip(const QPoint& point)
{
    // A new click hides the tip of the last one.
    m_toolTip->Hide();
    m_highlightText.clear();
    m_pickedExpression.clear();
    if (!HitTestExpression(point))
        return;
    const std::string text = GetHoverExpressionText();
    CVariableMediator mediator;
    mediator.SetExpression(text);
    if (EvaluateForView(mediator, text.c_str())) {
        m_toolTip->ShowAt(point, QString::fromStdString(mediator.FormatTip(m_hexDisplay)));
        const TextViewport& view = GetViewport();
        SLineCursor span{m_lineStart, m_expression.start};
        // The display columns before the expression, tabs included, less the columns scrolled
        // away. A negative result means that the expression starts left of the view.
        const int w = static_cast<int>(GetListing().SpanWidth(span)) - static_cast<int>(view.GetLeftColumn());
        const int cw = view.GetCharacterWidth();
        const char* start = GetListing().GetText(m_expression.start);
        const int length = static_cast<int>(m_expression.end - m_expression.start);
        int skip = 0;
        int x = view.GetLeftMargin();
        if (w < 0)
            skip = std::min(-w, length);
        else
            x += w * cw;
        m_highlightText = QString::fromLatin1(start + skip, length - skip);
        const int top =
            static_cast<int>(static_cast<uint32_t>(m_hoverLine) - view.GetTopLine()) * view.GetLineHeight();
        m_highlightRect = QRect(x, top, (length - skip) * cw, view.GetLineHeight());
        m_highlightBackground = false;
        m_pickedExpression = text;
        viewport()->update();
        return;
    }
    // A member chain, or a name not found: the first token alone, the mediator follows the rest.
    mediator.ClearValue();
    // This path shows the tip only. Nothing is highlighted or picked, so a double click does not
    // add a watch for it.
    const std::string first = mediator.GetFirstToken();
    if (!first.empty() && EvaluateForView(mediator, first.c_str()))
        m_toolTip->ShowAt(point, QString::fromStdString(mediator.FormatTip(m_hexDisplay)));
}

// Hides the tip once the mouse points at something else. Moves within the same cell, or to another
// character of the same expression, keep it. Outside the text nothing changes.
void CSourceView::CheckHover(const QPoint& point)
{
    const uint32_t column = ColumnFromX(point.x());
    const uint32_t line = LineFromY(point.y());
    if (static_cast<int>(column) == m_hoverColumn && static_cast<int>(line) == m_hoverLine)
        return;
    const TextViewport& view = GetViewport();
    if (line < view.GetTopLine() || line - view.GetTopLine() >= view.GetLinesToPaint() ||
        line >= GetListing().GetLineCount())
        return;
    SLineCursor cursor = GetTopCursor();
    for (uint32_t l = view.GetTopLine(); l < line; ++l)
        GetListing().NextLine(cursor);
    const char* p = GetListing().ColumnToChar(GetListing().GetText(cursor.start), column);
    if (GetListing().GetExpressionRange(p).start == m_expression.start)
        return;
    m_toolTip->Hide();
    // No line matches -1, so the quick test above no longer applies, and PaintCommonTail stops
    // drawing the highlight. The start set to ~0u makes GetHoverExpressionText return an empty
    // text.
    m_hoverLine = -1;
    m_expression.start = ~0u;
}

void CSourceView::AddWatchFromHover()
{
    // Uses the range left by the last successful HitTestExpression; for the context menu that is
    // the one made while the menu was built.
    const std::string text = GetHoverExpressionText();
    if (!text.empty())
        AddWatchNameIfNew(text);
}

// ---- commands and the context menu
// -------------------------------------------------------------------------------

void CSourceView::ToggleLineNumbers()
{
    m_model.ToggleLineNumbers();
    // Margin, metrics and scroll sizes change one after the other, so painting is off until they
    // agree. The left column is set again last, against the new scroll sizes.
    viewport()->setUpdatesEnabled(false);
    ApplyLineNumberWidth();
    UpdateMetrics();
    UpdateScrollSizes();
    SetLeftColumn(GetViewport().GetLeftColumn());
    viewport()->setUpdatesEnabled(true);
    viewport()->update();
}

void CSourceView::AskAddress()
{
    uint32_t address = m_lastAddress;
    bool ok = false;
    // A dialog function, if set, replaces the built-in input box. It gets the address by name and
    // reports acceptance in its result.
    if (m_addressDialog) {
        ok = m_addressDialog(address, window());
    } else {
        char text[16];
        // The last address is offered as eight hexadecimal digits: 0x1F00 appears as 00001F00.
        std::snprintf(text, sizeof text, "%08X", address);
        const QString answer =
            QInputDialog::getText(window(), QStringLiteral("Address"), QStringLiteral("Address"),
                                  QLineEdit::Normal, QString::fromLatin1(text), &ok);
        if (ok)
            address = answer.toUInt(&ok, 16);
    }
    if (!ok)
        return;
    m_lastAddress = address;
    ShowAddress(address);
}

// Runs a command from the bar or the context menu. The menu state may be out of date or bypassed,
// so the breakpoint commands check the caret address themselves. An unknown command returns false.
bool CSourceView::ExecuteCommand(uint32_t command)
{
    switch (command) {
    // Takes effect with the next tip, since the value is formatted when the tip is shown.
    case kCommandHex: m_hexDisplay = !m_hexDisplay; return true;
    case kCommandSource: SwitchMode(kModeSource); return true;
    case kCommandMix: SwitchMode(kModeMix); return true;
    case kCommandDisassemble: SwitchMode(kModeDisassemble); return true;
    case kCommandAddress: AskAddress(); return true;
    case kCommandRunToCursor: RunToCaret(); return true;
    case kCommandBreakSet:
        // Setting uses the toggle, so a line that already holds a breakpoint is left alone.
        if (HasCaretAddress() && LineBreakPlaces(m_model.GetCaretLine()).empty())
            ToggleLineBreaks(m_model.CaretLinePlaces(m_model.GetCaretLine()));
        viewport()->update();
        return true;
    case kCommandBreakDelete:
    case kCommandBreakEnable:
    case kCommandBreakDisable:
        // Acts on all breakpoints of the line, not just the first one. Without a caret address the
        // list is empty and the loop does nothing.
        for (uint32_t place :
             HasCaretAddress() ? LineBreakPlaces(m_model.GetCaretLine()) : std::vector<uint32_t>()) {
            const int index = FindBreakByAddress(place);
            if (command == kCommandBreakDelete)
                DeleteBreak(index);
            else if (command == kCommandBreakEnable)
                EnableBreak(index);
            else
                DisableBreak(index);
        }
        viewport()->update();
        return true;
    case kCommandLineNumber: ToggleLineNumbers(); return true;
    case kCommandAddWatch: AddWatchFromHover(); return true;
    case kCommandPreviousMode: SelectPreviousMode(); return true;
    case kCommandNextMode: SelectNextMode(); return true;
    case kCommandHistoryBack: GoBack(); return true;
    case kCommandHistoryForward: GoForward(); return true;
    case kCommandHistoryOldest: GoOldest(); return true;
    case kCommandHistoryNewest: GoNewest(); return true;
    case kCommandTab: ChooseTabWidth(); return true;
    case kCommandFont: ChooseFont(); return true;
    default: return false;
    }
}

// Builds the menu for a viewport point; the caller deletes it. The hit test here also stores the
// hover range that Add Watch reads later, so building the menu is part of carrying out that
// command.
QMenu* CSourceView::BuildContextMenu(const QPoint& point)
{
    auto* menu = new QMenu(this);
    auto add = [&](const QString& text, uint32_t command, bool enabled) {
        QAction* action = menu->addAction(text);
        // The command number travels in the action's data; contextMenuEvent reads it back and
        // passes it to ExecuteCommand.
        action->setData(command);
        action->setEnabled(enabled);
        return action;
    };
    const bool stopped = IsCurrentCoreStopped();
    std::string watchName;
    bool watchEnabled = false;
    bool sourceEnabled = false, mixEnabled = false, disassembleEnabled = false;
    // The shown mode can differ from the requested one; the mode entries are enabled only while
    // both agree.
    const bool settled = m_model.GetRequestedMode() == m_model.GetShownMode();
    const bool hasFile = m_model.GetCaretPlace().file != 0;
    if (IsCurrentCoreStoppedWithProgram()) {
        if (HitTestExpression(point)) {
            const std::string text = GetHoverExpressionText();
            CVariableMediator mediator;
            mediator.SetExpression(text);
            // Evaluated to find out whether the expression can be resolved at all. Otherwise the
            // entry stays disabled with an empty name.
            if (EvaluateForView(mediator, text.c_str())) {
                watchName = text;
                watchEnabled = !IsWatched(text);
            }
        }
        if (settled) {
            sourceEnabled = m_model.GetShownMode() != kModeSource && hasFile;
            // While the core is not stopped, the disassembly modes are offered only if the cached
            // unit is the one at the caret.
            if (stopped || m_model.GetCachedUnit() == m_model.GetCaretPlace().unit) {
                mixEnabled = m_model.GetShownMode() != kModeMix && hasFile;
                disassembleEnabled = m_model.GetShownMode() != kModeDisassemble;
            }
        }
    }
    // Going back to source needs a program and a file but no stopped core, so it is enabled apart
    // from the block above.
    if (HasCurrentCoreProgram() && settled && m_model.GetShownMode() != kModeSource && hasFile)
        sourceEnabled = true;
    bool runEnabled = false, setEnabled = false, deleteEnabled = false, enableEnabled = false,
         disableEnabled = false;
    if (IsTargetReady() && HasCaretAddress()) {
        runEnabled = true;
        const std::vector<uint32_t> set = LineBreakPlaces(m_model.GetCaretLine());
        // The first breakpoint of the line decides between enable and disable, although the
        // command then applies to all of the line's breakpoints.
        const int index = set.empty() ? -1 : FindBreakByAddress(set.front());
        if (index < 0) {
            setEnabled = true;
        } else {
            deleteEnabled = true;
            if (IsBreakEnabled(index))
                disableEnabled = true;
            else
                enableEnabled = true;
        }
    }
    add(QStringLiteral("Add Watch \"%1\"").arg(QString::fromStdString(watchName)), kCommandAddWatch,
        watchEnabled);
    QAction* hex = add(QStringLiteral("Hex"), kCommandHex, true);
    hex->setCheckable(true);
    hex->setChecked(m_hexDisplay);
    menu->addSeparator();
    auto* modes = new QActionGroup(menu);
    QAction* source = add(QStringLiteral("Source"), kCommandSource, sourceEnabled);
    QAction* mix = add(QStringLiteral("Mix"), kCommandMix, mixEnabled);
    QAction* disassemble = add(QStringLiteral("Disassemble"), kCommandDisassemble, disassembleEnabled);
    // An action group is exclusive by default, so one mode is checked at a time. The check follows
    // the requested mode, even where that differs from the shown one.
    for (QAction* action : {source, mix, disassemble}) {
        action->setCheckable(true);
        modes->addAction(action);
    }
    (m_model.GetRequestedMode() == kModeSource    ? source
         : m_model.GetRequestedMode() == kModeMix ? mix
                                                  : disassemble)
        ->setChecked(true);
    menu->addSeparator();
    add(QStringLiteral("Address"), kCommandAddress, stopped);
    // Qt shows the text after the tab in the shortcut column. It is a label only; keyPressEvent
    // handles the key.
    add(QStringLiteral("Run to &Cursor\tF11"), kCommandRunToCursor, runEnabled);
    menu->addSeparator();
    add(QStringLiteral("Break Set"), kCommandBreakSet, setEnabled);
    add(QStringLiteral("Break Delete"), kCommandBreakDelete, deleteEnabled);
    add(QStringLiteral("Break Enable"), kCommandBreakEnable, enableEnabled);
    add(QStringLiteral("Break Disable"), kCommandBreakDisable, disableEnabled);
    menu->addSeparator();
    QAction* numbers =
        add(QStringLiteral("Line Number"), kCommandLineNumber, m_model.GetShownMode() != kModeDisassemble);
    numbers->setCheckable(true);
    numbers->setChecked(m_model.GetDigits() != 0);
    add(QStringLiteral("Tab..."), kCommandTab, true);
    add(QStringLiteral("Font..."), kCommandFont, true);
    return menu;
}

void CSourceView::contextMenuEvent(QContextMenuEvent* event)
{
    m_toolTip->Hide();
    QMenu* menu = BuildContextMenu(viewport()->mapFromGlobal(event->globalPos()));
    QAction* chosen = menu->exec(event->globalPos());
    // The chosen action belongs to the menu, so its number is read before the menu is deleted. 0
    // stands for a menu closed without a choice.
    const uint32_t command = chosen ? chosen->data().toUInt() : 0;
    delete menu;
    // Runs after the menu is gone, as some commands open a dialog of their own.
    if (command)
        ExecuteCommand(command);
}

// ---- the main window's middle
// ----------------------------------------------------------------------------------

SCodeArea CreateCodeArea(QWidget* parent)
{
    SCodeArea area;
    // Parent of both the bar and the view, so deleting it deletes them too. The bar is made first
    // because the view's constructor connects to it.
    area.widget = new QWidget(parent);
    area.bar = new CSourceBar(area.widget);
    area.view = new CSourceView(area.bar, area.widget);
    area.view->setObjectName(QStringLiteral("codeView"));
    auto* layout = new QVBoxLayout(area.widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(area.bar);
    // The stretch of 1 gives the view all the spare height; the bar keeps its own.
    layout->addWidget(area.view, 1);
    return area;
}
