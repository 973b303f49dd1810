/*
 * Turns a style word into a Qt message box and the user's answer back into a result code. Two
 * masks split the style, one for the icon and one for the buttons. Show blocks its caller until
 * the box is answered, while the box's own loop keeps serving events.
 */
#include "shell/QtMessageBox.h"

#include "res/StringTable.h"

#include <QApplication>
#include <QString>

QMessageBox::Icon MessageBoxIcon(uint32_t style)
{
    switch (style & MESSAGE_BOX_ICON_MASK) {
    case MESSAGE_BOX_ICON_ERROR: return QMessageBox::Critical;
    case MESSAGE_BOX_ICON_QUESTION: return QMessageBox::Question;
    case MESSAGE_BOX_ICON_WARNING: return QMessageBox::Warning;
    case MESSAGE_BOX_ICON_INFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButtons MessageBoxButtons(uint32_t style)
{
    if ((style & MESSAGE_BOX_BUTTONS_MASK) == MESSAGE_BOX_YES_NO)
        return QMessageBox::Yes | QMessageBox::No;
    // Any other button style gets a lone OK.
    return QMessageBox::Ok;
}

QWidget* TopMainWindow()
{
    // An active dialog comes before the main windows, so a box raised from it stacks above that
    // dialog.
    if (QWidget* active = QApplication::activeWindow())
        return active->window();
    // Reached when no window of the program is active, for instance while another program has the
    // focus.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->inherits("QMainWindow"))
            return widget;
    return nullptr;
}

int CQtMessageBox::Show(const std::string& text, uint32_t style)
{
    const QMessageBox::StandardButtons buttons = MessageBoxButtons(style);
    QMessageBox box(MessageBoxIcon(style), QString::fromUtf8(LoadResourceString(128)),
                    QString::fromUtf8(text), buttons, TopMainWindow());
    box.setDefaultButton(buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok);
    switch (box.exec()) {
    case QMessageBox::Yes: return MESSAGE_BOX_RESULT_YES;
    case QMessageBox::No: return MESSAGE_BOX_RESULT_NO;
    default:
        // Closing a question's box counts as No, an OK box's as OK.
        return buttons.testFlag(QMessageBox::Yes) ? MESSAGE_BOX_RESULT_NO : MESSAGE_BOX_RESULT_OK;
    }
}
