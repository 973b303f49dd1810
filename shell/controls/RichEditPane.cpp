/*
 * Frames a read-only text control and runs its context menu. A right click reaches
 * ShowContextMenu, which has BuildContextMenu take the menu from CreateContextMenu and set each
 * command's state for the current selection. AddCommand ties the two together by storing the
 * command number in the action's data.
 */
#include "shell/controls/RichEditPane.h"

#include "shell/controls/core/ControlCommands.h"

#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>

CRichEditPane::CRichEditPane(QWidget* parent) : QWidget(parent), m_text(new QPlainTextEdit(this))
{
    m_text->setObjectName("richEdit");
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setReadOnly(true);
    // Without this, text inserted by the program would also pile up in the undo history.
    m_text->setUndoRedoEnabled(false);
    m_text->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_text, &QWidget::customContextMenuRequested, this, &CRichEditPane::ShowContextMenu);
    setFocusProxy(m_text);
}

CRichEditPane::~CRichEditPane() = default;

bool CRichEditPane::HasSelection() const { return m_text->textCursor().hasSelection(); }

void CRichEditPane::Copy() { m_text->copy(); }

void CRichEditPane::Erase()
{
    // Like the text control itself: a read-only text keeps its characters.
    if (!m_text->isReadOnly())
        m_text->textCursor().removeSelectedText();
}

std::unique_ptr<QMenu> CRichEditPane::BuildContextMenu()
{
    std::unique_ptr<QMenu> menu = CreateContextMenu();
    if (!menu)
        return nullptr;
    for (QAction* action : menu->actions()) {
        // Separators and actions without data read as 0 and keep their state.
        const uint32_t command = action->data().toUInt();
        if (command != 0)
            action->setEnabled(IsCommandEnabled(command));
    }
    return menu;
}

bool CRichEditPane::IsCommandEnabled(uint32_t command) const
{
    if (command == kCommandCopy || command == kCommandEraseSelection)
        return HasSelection();
    return true;
}

QAction* CRichEditPane::AddCommand(QMenu& menu, const QString& text, uint32_t command,
                                   std::function<void()> handler)
{
    // A handler passed in wins; only Copy and the erase command have one to fall back on.
    if (!handler) {
        if (command == kCommandCopy)
            handler = [this] { Copy(); };
        else if (command == kCommandEraseSelection)
            handler = [this] { Erase(); };
    }
    QAction* action = menu.addAction(text);
    action->setData(command);
    if (handler)
        connect(action, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
    else
        action->setEnabled(false);
    return action;
}

void CRichEditPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Leaves a one-pixel ring for the border: a 200x100 pane puts the text at (1,1), 198x98.
    m_text->setGeometry(rect().adjusted(1, 1, -1, -1));
}

void CRichEditPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    // A one-pixel pen draws one pixel beyond the rectangle's width and height, so only the top
    // left is moved: (0,0) 199x99 covers pixels 0 to 199 and 0 to 99.
    painter.drawRect(m_text->geometry().adjusted(-1, -1, 0, 0));
}

void CRichEditPane::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    m_text->setFocus();
}

void CRichEditPane::ShowContextMenu(const QPoint& where)
{
    // exec returns once the menu has closed, so the menu outlives its use and is deleted here. The
    // point is in viewport coordinates, as Qt reports it for scroll areas.
    if (std::unique_ptr<QMenu> menu = BuildContextMenu())
        menu->exec(m_text->viewport()->mapToGlobal(where));
}
