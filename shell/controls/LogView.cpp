/*
 * Gathers log lines in a buffer and moves them to the text control in batches. AppendLine only
 * stores a line and starts the timer; the timer, or Flush, has ShowWaitingLines insert the text at
 * the end. The line limit applies twice, to the waiting lines and to the shown blocks, and
 * SetLineLimit sets both. The settings messages carry the font and the limit to and from the
 * profile.
 */
#include "shell/controls/LogView.h"

#include "foundation/AppMessages.h"
#include "res/StringTable.h"
#include "shell/controls/PaneFont.h"
#include "shell/controls/core/ControlCommands.h"
#include "shell/core/FrameFacade.h"
#include "shell/core/ProfileStore.h"

#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

namespace {

constexpr uint32_t kStringLog = 148;

std::string LogEntry() { return LoadResourceString(kStringLog); }

}  // namespace

CLogView::CLogView(QWidget* parent) : CRichEditPane(parent)
{
    setObjectName("log");
    QPlainTextEdit* text = TextEdit();
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_flushTimer.setSingleShot(true);
    // The timer is single-shot, so each batch has to start the next. With 5000 lines waiting,
    // three turns show 2000, 2000 and 1000, and other events run in between.
    connect(&m_flushTimer, &QTimer::timeout, this, [this] {
        ShowWaitingLines(kLinesPerTurn);
        if (!m_pending.IsEmpty())
            m_flushTimer.start(0);  // the rest on the next turn
    });
    SetLineLimit(m_limit.lines);
}

void CLogView::AppendLine(const std::string& text)
{
    m_pending.Add(text);
    // A running timer is left alone: restarting it for each line would put off the display for as
    // long as lines kept arriving within 25 ms of each other.
    if (!m_flushTimer.isActive())
        m_flushTimer.start(kGatherMilliseconds);
}

void CLogView::Flush()
{
    m_flushTimer.stop();
    ShowWaitingLines(0);
}

void CLogView::ShowWaitingLines(size_t lines)
{
    if (m_pending.IsEmpty())
        return;
    QPlainTextEdit* edit = TextEdit();
    QTextCursor cursor = edit->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QString::fromStdString(m_pending.Take(lines)));
    cursor.movePosition(QTextCursor::End);
    edit->setTextCursor(cursor);
    edit->ensureCursorVisible();
}

QString CLogView::Text()
{
    Flush();
    return TextEdit()->toPlainText();
}

void CLogView::Clear()
{
    // The waiting lines go too, or the timer would bring them back into the emptied text.
    m_pending.Clear();
    m_flushTimer.stop();
    TextEdit()->clear();
}

bool CLogView::SetViewFont(const SLogFont& font)
{
    if (!m_font.Hold(font))
        return false;
    TextEdit()->setFont(FontFromLogFont(font));
    return true;
}

void CLogView::OnFont()
{
    if (const std::optional<QFont> chosen = ChoosePaneFont(this, TextEdit()->font(), EFontChoice::AnyFont))
        SetViewFont(LogFontFromFont(*chosen));
}

void CLogView::SetLineLimit(uint32_t lines)
{
    m_pending.SetLimit(lines);
    const uint32_t limit = m_pending.Limit();
    // One block more than the lines: the empty block after the last "\n".
    TextEdit()->setMaximumBlockCount(limit == 0 ? 0 : static_cast<int>(limit + 1));
}

intptr_t CLogView::OnPaneMessage(const SMessage& message)
{
    switch (message.message) {
    case UWM_LOAD_SETTINGS:
        SetViewFont(LoadPaneFontOrStock(LogEntry()));
        m_limit = ReadLogLineLimit(GetProfile());
        SetLineLimit(m_limit.lines);
        return 0;
    case UWM_SAVE_SETTINGS:
        m_font.Save(LogEntry());
        WriteLogLineLimit(GetProfile(), m_limit);
        return 0;
    case UWM_SET_CPU: m_cpu = static_cast<int>(message.wParam); return 0;
    default: return 0;
    }
}

std::unique_ptr<QMenu> CLogView::CreateContextMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    AddCommand(*menu, "Copy", kCommandCopy);
    AddCommand(*menu, "Clear", kCommandClearAll, [this] { Clear(); });
    menu->addSeparator();
    AddCommand(*menu, "Font...", kCommandFont, [this] { OnFont(); });
    return menu;
}
