/*
 * Edits an IPv4 address and a port as text. The address is held in display order and converted
 * only on the way in and out. Validators limit what can be typed, and accept() then parses both
 * fields before it stores either.
 */
#include "shell/EtherDialog.h"

#include "shell/DialogSupport.h"
#include "shell/core/MessageBox.h"
#include "shell/core/SetupDialogRules.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

CEtherSetupDlg::CEtherSetupDlg(uint32_t networkAddress, uint32_t port, QWidget* parent)
    : QDialog(parent),
      m_address(EtherAddressToDisplayOrder(networkAddress)),
      m_port(port)
{
    setWindowTitle("Ether Setup");
    m_addressEdit = new QLineEdit(QString::fromStdString(FormatIpv4(m_address)));
    m_addressEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[0-9]{0,3}(\\.[0-9]{0,3}){0,3}"), m_addressEdit));
    m_portEdit = new QLineEdit(QString::number(port));
    // Up to five digits, so an empty field or 99999 can be typed and is left to accept().
    m_portEdit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,5}"), m_portEdit));
    m_portEdit->setAlignment(Qt::AlignRight);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel("Address"), 0, 0);
    fields->addWidget(m_addressEdit, 0, 1);
    fields->addWidget(new QLabel("Port"), 1, 0);
    fields->addWidget(m_portEdit, 1, 1);

    QDialogButtonBox* buttons = MakeOkCancelButtons(this);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(buttons);
}

uint32_t CEtherSetupDlg::GetIpAddress() const { return EtherAddressToNetworkOrder(m_address); }

void CEtherSetupDlg::accept()
{
    uint32_t address = 0;
    if (!ParseIpv4(m_addressEdit->text().toStdString(), &address)) {
        ShowIllegalValue(m_addressEdit);
        return;
    }
    uint32_t port = 0;
    const std::string portText = m_portEdit->text().toStdString();
    if (!ParseEtherPort(portText, &port)) {
        // The message is chosen from the text, unlike the fixed one for the address.
        ShowMessageBox(EtherPortProblem(portText), MESSAGE_BOX_ICON_ERROR);
        m_portEdit->setFocus(Qt::OtherFocusReason);
        m_portEdit->selectAll();
        return;
    }
    // Reached only when both fields parsed, so a refused port leaves the old address in place too.
    m_address = address;
    m_port = port;
    QDialog::accept();
}
