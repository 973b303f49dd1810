#include "views/code/TextView.h"

#include "foundation/AppMessages.h"
#include "res/StringTable.h"
#include "shell/controls/PaneFont.h"
#include "shell/core/FrameFacade.h"
#include "views/code/TabWidth.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace {

QWidget* DialogParent(QWidget* view)
{
    // The dialogs belong to the main window that holds the view.
    return view->window();
}

}  // namespace

CTextView::CTextView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CTextView::OnVerticalScroll);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &CTextView::OnHorizontalScroll);

    m_tabAction = new QAction(QStringLiteral("Tab..."), this);
    connect(m_tabAction, &QAction::triggered, this, &CTextView::ChooseTabWidth);
    m_fontAction = new QAction(QStringLiteral("Font..."), this);
    connect(m_fontAction, &QAction::triggered, this, &CTextView::ChooseFont);

    UseDefaultPainter();
    m_listing.FirstLine(m_topCursor);
    // No font yet: the widget's default font is measured until the settings are loaded.
    RecalcFontMetrics();
}

CTextView::~CTextView() = default;

// ---- font and metrics --------------------------------------------------------------------------

bool CTextView::SetLogFont(const SLogFont& logFont)
{
    m_hasFont = false;
    if (!IsUsableLogFont(logFont))
        return false;
    m_font = FontFromLogFont(logFont);
    m_logFont = logFont;
    m_hasFont = true;
    setFont(m_font);
    viewport()->setFont(m_font);
    RecalcFontMetrics();
    viewport()->update();
    return true;
}

void CTextView::RecalcFontMetrics()
{
    // The columns are whole pixels wide; a font whose characters advance by a fraction of a pixel
    // is drawn with a letter spacing that makes up the difference, so that the column a hit test,
    // the caret, a selection or a tooltip computes is where drawText puts the character.
    QFont drawn = m_hasFont ? m_font : font();
    drawn.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    const qreal advance = QFontMetricsF(drawn).horizontalAdvance(QLatin1Char('0'));
    const int width = std::max(1, qRound(advance));
    drawn.setLetterSpacing(QFont::AbsoluteSpacing, width - advance);
    if (m_hasFont)
        m_font = drawn;
    setFont(drawn);
    viewport()->setFont(drawn);
    const QFontMetrics metrics(drawn);
    m_viewport.SetCharacterSize(width, metrics.height());
    m_viewport.SetClientSize(viewport()->width(), viewport()->height());
    UpdateMetrics();
    UpdateScrollSizes();
    SetLeftColumn(m_viewport.GetLeftColumn());
    SetTopLine(m_viewport.GetTopLine());
}

void CTextView::UpdateMetrics() { m_viewport.UpdateMetrics(); }

void CTextView::UpdateScrollSizes()
{
    m_viewport.SetTextExtent(m_listing.GetLineCount(), m_listing.GetLongestLine());
    m_viewport.UpdateScrollSizes();
    SyncScrollBars();
}

void CTextView::SyncScrollBars()
{
    m_syncingScrollBars = true;
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(0, static_cast<int>(m_viewport.GetMaxTopLine()));
    vertical->setPageStep(static_cast<int>(m_viewport.GetVerticalPage()));
    vertical->setSingleStep(1);
    vertical->setValue(static_cast<int>(m_viewport.GetTopLine()));
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, static_cast<int>(m_viewport.GetMaxLeftColumn()));
    horizontal->setPageStep(static_cast<int>(m_viewport.GetHorizontalPage()));
    horizontal->setSingleStep(1);
    horizontal->setValue(static_cast<int>(m_viewport.GetLeftColumn()));
    m_syncingScrollBars = false;
}

void CTextView::SetLeftMargin(int margin)
{
    m_viewport.SetLeftMargin(margin);
    UpdateMetrics();
    UpdateScrollSizes();
}

void CTextView::SetPageDecrements(uint32_t horizontal, uint32_t vertical)
{
    m_viewport.SetPageDecrements(horizontal, vertical);
    UpdateScrollSizes();
}

// ---- positions ---------------------------------------------------------------------------------

void CTextView::MoveTopCursorTo(uint32_t line)
{
    m_listing.MoveCursor(m_topCursor, m_cursorLine, line);
    m_cursorLine = line;
}

void CTextView::SetLeftColumn(uint32_t column)
{
    m_viewport.SetLeftColumn(column);
    m_syncingScrollBars = true;
    horizontalScrollBar()->setValue(static_cast<int>(m_viewport.GetLeftColumn()));
    m_syncingScrollBars = false;
}

void CTextView::SetTopLine(uint32_t line)
{
    MoveTopCursorTo(m_viewport.SetTopLine(line));
    m_syncingScrollBars = true;
    verticalScrollBar()->setValue(static_cast<int>(m_viewport.GetTopLine()));
    m_syncingScrollBars = false;
}

void CTextView::ResetTopCursor()
{
    m_listing.FirstLine(m_topCursor);
    m_cursorLine = 0;
    SetTopLine(m_viewport.GetTopLine() < m_listing.GetLineCount() ? m_viewport.GetTopLine() : 0);
}

void CTextView::TopToFirstLine()
{
    m_listing.FirstLine(m_topCursor);
    m_cursorLine = 0;
    SetTopLine(0);
}

void CTextView::TextReplaced()
{
    UpdateScrollSizes();
    ResetTopCursor();
    SetLeftColumn(m_viewport.GetLeftColumn());
    viewport()->update();
}

void CTextView::OnVerticalScroll(int value)
{
    if (m_syncingScrollBars)
        return;
    const uint32_t old = m_viewport.GetTopLine();
    const uint32_t top = m_viewport.ScrollToLine(value);
    if (top != old) {
        MoveTopCursorTo(top);
        viewport()->update();
    }
}

void CTextView::OnHorizontalScroll(int value)
{
    if (m_syncingScrollBars)
        return;
    const uint32_t old = m_viewport.GetLeftColumn();
    if (m_viewport.ScrollToColumn(value) != old)
        viewport()->update();
}

void CTextView::scrollContentsBy(int, int)
{
    // Positions are whole lines and columns; the scroll-bar handlers repaint.
}

// ---- painting ----------------------------------------------------------------------------------

void CTextView::SetPainter(Painter painter)
{
    m_painter = std::move(painter);
    viewport()->update();
}

void CTextView::UseDefaultPainter()
{
    SetPainter([this](QPainter& painter) { PaintDefault(painter); });
}

void CTextView::PaintDefault(QPainter& painter)
{
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    painter.setFont(m_hasFont ? m_font : font());
    painter.setPen(palette().color(QPalette::Text));
    const QFontMetrics metrics(painter.font());
    const int lineHeight = m_viewport.GetLineHeight();
    const uint32_t leftColumn = m_viewport.GetLeftColumn();
    const uint32_t lines = m_viewport.GetLinesToPaint();
    SLineCursor cursor = m_topCursor;
    int y = 0;
    for (uint32_t i = 0; i < lines && m_cursorLine + i < m_listing.GetLineCount(); ++i) {
        const char* line = m_listing.GetText(cursor.start);
        const size_t length = std::strlen(line);
        if (length > leftColumn)
            painter.drawText(
                0, y + metrics.ascent(),
                QString::fromLatin1(line + leftColumn, static_cast<qsizetype>(length - leftColumn)));
        y += lineHeight;
        m_listing.NextLine(cursor);
    }
}

void CTextView::paintEvent(QPaintEvent* event)
{
    ++m_paintCount;
    const QRect rows = event->region().boundingRect();
    m_paintTop = rows.top();
    m_paintBottom = rows.bottom() + 1;
    QPainter painter(viewport());
    if (m_painter)
        m_painter(painter);
}

void CTextView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (!m_viewport.SetClientSize(viewport()->width(), viewport()->height()))
        return;
    UpdateMetrics();
    UpdateScrollSizes();
    SetLeftColumn(m_viewport.GetLeftColumn());
    SetTopLine(m_viewport.GetTopLine());
}

// ---- input -------------------------------------------------------------------------------------

void CTextView::keyPressEvent(QKeyEvent* event)
{
    // Arrows and pages move the scroll bars (the base class); Home and End go to the ends.
    if (event->key() == Qt::Key_Home && event->modifiers() & Qt::ControlModifier) {
        verticalScrollBar()->setValue(0);
        return;
    }
    if (event->key() == Qt::Key_End && event->modifiers() & Qt::ControlModifier) {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        return;
    }
    if (event->key() == Qt::Key_Home) {
        horizontalScrollBar()->setValue(0);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void CTextView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.addAction(m_tabAction);
    menu.addAction(m_fontAction);
    menu.exec(event->globalPos());
}

// ---- commands ----------------------------------------------------------------------------------

bool CTextView::ApplyTabWidth(uint32_t width)
{
    if (!m_listing.SetTabWidth(width))
        return false;
    m_listing.RecomputeLongestLine();
    UpdateScrollSizes();
    SetLeftColumn(m_viewport.GetLeftColumn());
    viewport()->update();
    return true;
}

void CTextView::ChooseTabWidth()
{
    CTabDialog dialog(m_listing.GetTabWidth(), DialogParent(this));
    if (dialog.exec() == QDialog::Accepted)
        ApplyTabWidth(dialog.GetTabWidth());
}

void CTextView::ChooseFont()
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, m_hasFont ? m_font : font(), DialogParent(this),
                                              QStringLiteral("Font"), QFontDialog::MonospacedFonts);
    if (ok)
        SetLogFont(LogFontFromFont(chosen));
}

intptr_t CTextView::OnPaneMessage(const SMessage& message)
{
    const std::string entry = LoadResourceString(kStringSourceEntry);
    switch (message.message) {
    case UWM_LOAD_SETTINGS: {
        SLogFont logFont = StockFixedLogFont();
        LoadPaneFont(entry, &logFont);
        SetLogFont(logFont);
        return 0;
    }
    case UWM_SAVE_SETTINGS:
        if (m_hasFont)
            SavePaneFont(entry, m_logFont);
        return 0;
    case UWM_SET_CPU: m_cpuIndex = static_cast<int>(message.wParam); return 0;
    default: return 0;
    }
}

// ---- the Tab dialog ----------------------------------------------------------------------------

CTabDialog::CTabDialog(uint32_t width, QWidget* parent) : QDialog(parent), m_width(width)
{
    setWindowTitle(QStringLiteral("Tab"));
    m_edit = new QLineEdit(QString::number(width), this);
    m_edit->setAlignment(Qt::AlignRight);
    m_edit->selectAll();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CTabDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CTabDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_edit);
    layout->addWidget(buttons);
}

void CTabDialog::accept()
{
    uint32_t width = 0;
    if (!ParseTabWidth(m_edit->text().toStdString(), &width)) {
        QMessageBox::warning(this, windowTitle(), QString::fromLatin1(kTabWidthRangeMessage));
        m_edit->setFocus();
        m_edit->selectAll();
        return;
    }
    m_width = width;
    QDialog::accept();
}
