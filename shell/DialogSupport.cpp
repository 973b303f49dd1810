/*
 * Gives dialogs a ready-wired button row and one common way to refuse an edit's content.
 */
#include "shell/DialogSupport.h"

#include "shell/core/MessageBox.h"
#include "shell/core/SetupDialogRules.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

QDialogButtonBox* MakeOkCancelButtons(QDialog* dialog)
{
    // Has no parent yet; it gets one when the caller adds it to the dialog's layout.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText("OK");
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setText("Cancel");
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

void ShowIllegalValue(QLineEdit* edit)
{
    ShowResourceMessageBox(kIllegalValueExpressionMessage, MESSAGE_BOX_ICON_ERROR);
    edit->setFocus(Qt::OtherFocusReason);
    // With the text selected, the next typing replaces the refused value.
    edit->selectAll();
}
