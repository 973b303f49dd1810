#pragma once
// The "Address" dialog: one hexadecimal address, typed or picked from the symbol picker. It is
// window-modal, so that the picker's window stays usable while it is open.

#include <QDialog>

#include <cstdint>

class QLineEdit;
class QToolButton;

class CAddressDlg : public QDialog {
    Q_OBJECT
public:
    CAddressDlg(uint32_t initialAddress, QWidget* parent);

    // After OK.
    uint32_t GetAddress() const { return m_address; }

    void accept() override;

    QLineEdit* AddressEdit() const { return m_edit; }
    QToolButton* SymbolButton() const { return m_symbolButton; }

private:
    void OnSymbol();

    QLineEdit* m_edit;
    QToolButton* m_symbolButton;
    uint32_t m_address;
};

// Runs the dialog window-modal to its parent; true on OK with the address stored.
bool RunAddressDialog(uint32_t& address, QWidget* parent);
