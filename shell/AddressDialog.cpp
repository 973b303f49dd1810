/*
 * Edits one 32-bit address as text. A pick from the symbol window only rewrites that text, so
 * typed and picked addresses go through the same parse in accept(). The caller's address changes
 * only when the dialog ends with OK.
 */
#include "shell/AddressDialog.h"

#include "shell/DialogSupport.h"
#include "shell/SymbolPicker.h"
#include "shell/core/SetupDialogRules.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

CAddressDlg::CAddressDlg(uint32_t initialAddress, QWidget* parent)
    : QDialog(parent),
      m_address(initialAddress)
{
    setWindowTitle("Address");
    setWindowModality(Qt::WindowModal);
    m_edit = new QLineEdit(QString::fromStdString(FormatAddress(initialAddress)));
    m_symbolButton = new QToolButton;
    m_symbolButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    m_symbolButton->setToolTip("Show Symbol Window");
    m_symbolButton->setAutoRaise(false);

    auto* row = new QHBoxLayout;
    row->addWidget(m_edit);
    row->addWidget(m_symbolButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(MakeOkCancelButtons(this));

    connect(m_symbolButton, &QToolButton::clicked, this, &CAddressDlg::OnSymbol);
}

void CAddressDlg::OnSymbol()
{
    // A pick may arrive after the dialog is gone; the guarded pointer is null by then and the pick
    // is dropped.
    QPointer<CAddressDlg> self(this);
    GetSymbolPicker().PickSymbol(this, [self](uint32_t address) {
        if (self)
            self->m_edit->setText(QString::fromStdString(FormatAddress(address)));
    });
}

void CAddressDlg::accept()
{
    uint32_t address = 0;
    // Refused text leaves m_address as it was and keeps the dialog open, since the base class's
    // accept() is not reached.
    if (!ParseAddressText(m_edit->text().toStdString(), &address)) {
        ShowIllegalValue(m_edit);
        return;
    }
    m_address = address;
    QDialog::accept();
}

bool RunAddressDialog(uint32_t& address, QWidget* parent)
{
    CAddressDlg dialog(address, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    address = dialog.GetAddress();
    return true;
}
