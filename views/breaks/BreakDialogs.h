#pragma once
// The breakpoint dialog "Add/Setup Breakpoints" and the two dual-core break settings dialogs,
// "Soft Break Setup" and "Break Sync Setup". The rules live in core/BreakDialogRules; the dialogs
// show their state and pass the user's clicks on.

#include "views/breaks/core/BreakDialogRules.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QToolButton;

// Opens the program's symbol picker over the owner; picked is called with the chosen address.
// The application installs the Symbol window's picker; without one the symbol button does
// nothing.
using BreakSymbolPicker = std::function<void(QWidget* owner, std::function<void(uint32_t address)> picked)>;
void SetBreakSymbolPicker(BreakSymbolPicker picker);

class CBreakDlg : public QDialog {
    Q_OBJECT
public:
    // index -1 adds a breakpoint.
    CBreakDlg(int index, QWidget* parent = nullptr);

    const BreakEditRecord& Record() const { return m_rules.Record(); }
    CBreakDialogRules& Rules() { return m_rules; }

    QLineEdit* AddressEdit() const { return m_address; }
    QToolButton* SymbolButton() const { return m_symbol; }
    QCheckBox* HardBox() const { return m_hard; }
    QComboBox* AccessList() const { return m_access; }
    QComboBox* CycleList() const { return m_cycle; }
    QComboBox* SizeList() const { return m_size; }
    QCheckBox* CoreBox(int group, int core) const { return m_cores[group * 2 + core]; }
    QCheckBox* EnableBox() const { return m_enable; }

    void accept() override;

private:
    // Controls into the rules, and back.
    void Pull();
    void Push();
    void FocusAddressIfAsked();
    void OnHardClicked(bool checked);
    void OnListChanged();
    void OnSymbol();

    CBreakDialogRules m_rules;
    QLineEdit* m_address;
    QToolButton* m_symbol;
    QCheckBox* m_hard;
    QComboBox* m_access;
    QComboBox* m_cycle;
    QComboBox* m_size;
    QCheckBox* m_cores[4];
    QCheckBox* m_enable;
};

class CSoftBreakDlg : public QDialog {
    Q_OBJECT
public:
    CSoftBreakDlg(uint32_t bits, QWidget* parent = nullptr);
    uint32_t Bits() const { return m_choice.Bits(); }
    QRadioButton* Button(CSoftBreakChoice::Button id) const
    {
        return m_buttons[id - CSoftBreakChoice::CPU0_ONLY];
    }

private:
    void Show();

    CSoftBreakChoice m_choice;
    QRadioButton* m_buttons[4];
};

class CBreakSyncDlg : public QDialog {
    Q_OBJECT
public:
    CBreakSyncDlg(uint32_t bits, QWidget* parent = nullptr);
    uint32_t Bits() const;
    QCheckBox* Cpu0Box() const { return m_cpu0; }
    QCheckBox* Cpu1Box() const { return m_cpu1; }

private:
    QCheckBox* m_cpu0;
    QCheckBox* m_cpu1;
};
