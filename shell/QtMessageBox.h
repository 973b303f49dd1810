#pragma once
// Message boxes and Yes/No questions as Qt shows them: the program's title, the style's buttons
// and icon, modal to the top main window (or application-modal when there is none). The default
// button is OK, or Yes for a question.

#include "shell/core/MessageBox.h"

#include <QMessageBox>

class CQtMessageBox : public IMessageBox {
public:
    int Show(const std::string& text, uint32_t style) override;
};

// The icon and the buttons of a message-box style.
QMessageBox::Icon MessageBoxIcon(uint32_t style);
QMessageBox::StandardButtons MessageBoxButtons(uint32_t style);
// The main window on top (the parent of boxes and dialogs), or null.
QWidget* TopMainWindow();
