#include "shell/StatusBar.h"

#include "res/StringTable.h"
#include "shell/core/FramePanes.h"

#include <QFontMetrics>
#include <QLabel>

#include <utility>

namespace {

constexpr uint32_t kStringReady = 2000;

QLabel* FixedPane(QWidget* parent, const QString& widest)
{
    auto* label = new QLabel(parent);
    const int margin = 2 * label->frameWidth() + 8;
    label->setMinimumWidth(QFontMetrics(label->font()).horizontalAdvance(widest) + margin);
    return label;
}

}  // namespace

CStatusBarEx::CStatusBarEx(QWidget* parent) : QStatusBar(parent)
{
    setObjectName("statusBar");
    setSizeGripEnabled(true);
    m_message = new QLabel(this);
    m_message->setObjectName("statusMessage");
    addWidget(m_message, 1);
    m_link = FixedPane(this, "Kite Ether");
    m_link->setObjectName("statusLink");
    addPermanentWidget(m_link);
    auto* gap = new QWidget(this);
    gap->setFixedWidth(4);
    addPermanentWidget(gap);
    m_line = FixedPane(this, QString::fromStdString(FormatStatusLine(888887)));
    m_line->setObjectName("statusLine");
    addPermanentWidget(m_line);
    m_column = FixedPane(this, QString::fromStdString(FormatStatusColumn(887)));
    m_column->setObjectName("statusColumn");
    addPermanentWidget(m_column);
    // The caret of a code view that shows nothing yet, as its first paint reports it.
    ShowCaretPosition(0, 0);
    ShowMessage(kStringReady);
}

void CStatusBarEx::ShowMessage(uint32_t stringId)
{
    if (FindResourceString(stringId)) {
        PutMessage(stringId);
        m_message->repaint();
    }
}

void CStatusBarEx::PutMessage(uint32_t stringId)
{
    if (const char* text = FindResourceString(stringId))
        m_message->setText(QString::fromUtf8(text));
}

void CStatusBarEx::ShowText(const QString& text)
{
    m_message->setText(text);
    m_message->repaint();
}

void CStatusBarEx::ShowLinkName(int transportKind)
{
    m_link->setText(QString::fromStdString(LinkNameOfTransport(transportKind)));
    m_link->repaint();
}

void CStatusBarEx::ShowCaretPosition(int line, int column)
{
    // Asked for at every paint of the code view: a pane whose text changed is drawn with the next
    // paint (never inside this one); one that did not change is not drawn again. A window with
    // nothing left to draw only shows its picture again when the display asks for it, without
    // waiting for the display to finish the picture before.
    for (auto [label, text] :
         {std::pair{m_line, FormatStatusLine(line)}, std::pair{m_column, FormatStatusColumn(column)}}) {
        const QString shown = QString::fromStdString(text);
        if (label->text() != shown)
            label->setText(shown);
    }
}

QString CStatusBarEx::MessageText() const { return m_message->text(); }

QString CStatusBarEx::LinkText() const { return m_link->text(); }

QString CStatusBarEx::LineText() const { return m_line->text(); }

QString CStatusBarEx::ColumnText() const { return m_column->text(); }
