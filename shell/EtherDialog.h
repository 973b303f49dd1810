#pragma once
// The "Ether Setup" dialog: the probe's IPv4 address and TCP port. It takes and returns the address
// in the back end's network byte order; the port must lie in 0..65535.

#include <QDialog>

#include <cstdint>

class QLineEdit;

class CEtherSetupDlg : public QDialog {
    Q_OBJECT
public:
    CEtherSetupDlg(uint32_t networkAddress, uint32_t port, QWidget* parent);

    // After OK: the entered address in network byte order, and the port.
    uint32_t GetIpAddress() const;
    uint32_t GetPort() const { return m_port; }

    void accept() override;

    QLineEdit* AddressEdit() const { return m_addressEdit; }
    QLineEdit* PortEdit() const { return m_portEdit; }

private:
    QLineEdit* m_addressEdit;
    QLineEdit* m_portEdit;
    uint32_t m_address;  // first octet in the most significant byte
    uint32_t m_port;
};
