#include "shell/controls/ValueEdit.h"

#include "foundation/AppMessages.h"
#include "shell/core/FramePanes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionFrame>

CValueEdit::CValueEdit(QWidget* owner) : QLineEdit(owner) { hide(); }

CValueEdit::~CValueEdit()
{
    if (m_filtering)
        qApp->removeEventFilter(this);
}

bool CValueEdit::CreateEditor(QWidget* parent, IFramePane* receiver, bool)
{
    m_receiver = receiver;
    if (parent && parent != parentWidget())
        setParent(parent);
    setFrame(true);
    hide();
    return true;
}

void CValueEdit::BeginEdit(const QRect& cell, const QString& text, int selStart, int selLength,
                           bool insertMode)
{
    setGeometry(cell.adjusted(-kEdge, -kEdge, kEdge, kEdge));
    setTextMargins(0, 0, 0, 0);
    setText(text);
    if (selLength > 0)
        setSelection(selStart, selLength);
    else
        setCursorPosition(selStart);
    m_insertMode = insertMode;
    m_committing = false;
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
}

void CValueEdit::EndEdit()
{
    if (isVisible() && !m_committing)
        HideEditor();
}

bool CValueEdit::event(QEvent* event)
{
    // Esc, Enter and Return belong to the open editor, before any key of the window (Esc is Break).
    if (event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void CValueEdit::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: Commit(); return;
    case Qt::Key_Escape: EndEdit(); return;
    default: break;
    }
    const QString typed = event->text();
    const bool printable = !typed.isEmpty() && typed.at(0).isPrint() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    if (printable && !m_insertMode && !hasSelectedText() && cursorPosition() < text().size()) {
        // Overwrite: the typed character replaces the one after the caret.
        setSelection(cursorPosition(), 1);
    }
    QLineEdit::keyPressEvent(event);
}

void CValueEdit::Commit()
{
    m_committing = true;
    intptr_t refused = 0;
    if (m_receiver)
        refused = m_receiver->OnPaneMessage(SMessage{UWM_VALUE_EDITED, 1, 0, text().toStdString()});
    m_committing = false;
    if (refused) {
        activateWindow();
        setFocus(Qt::OtherFocusReason);
    } else {
        HideEditor();
    }
}

void CValueEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // A menu opening over the editor is no loss of the focus.
    if (event->reason() != Qt::PopupFocusReason && !m_committing)
        HideEditor();
}

void CValueEdit::showEvent(QShowEvent* event)
{
    QLineEdit::showEvent(event);
    if (!m_filtering) {
        qApp->installEventFilter(this);
        m_filtering = true;
    }
}

void CValueEdit::hideEvent(QHideEvent* event)
{
    QLineEdit::hideEvent(event);
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
}

bool CValueEdit::eventFilter(QObject* watched, QEvent* event)
{
    // Presses that end the edit reach widgets; the events of other objects (among them what other
    // threads post to the message pump) are left unread.
    if (!watched->isWidgetType())
        return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::NonClientAreaMouseButtonPress &&
        type != QEvent::MouseButtonDblClick)
        return false;
    if (!isVisible() || m_committing)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint here = mapFromGlobal(mouse->globalPosition().toPoint());
    // A press in the text area edits; on the border or anywhere else it closes the editor.
    if (type != QEvent::NonClientAreaMouseButtonPress && TextArea().contains(here))
        return false;
    HideEditor();
    return false;
}

void CValueEdit::HideEditor()
{
    const bool hadFocus = hasFocus();
    hide();
    if (!hadFocus)
        return;
    // The focus goes back to the control the editor lies on.
    for (QWidget* owner = parentWidget(); owner; owner = owner->parentWidget()) {
        if (owner->focusPolicy() != Qt::NoFocus) {
            owner->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
}

QRect CValueEdit::TextArea() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    return rect().adjusted(frame, frame, -frame, -frame);
}
