#pragma once
// The "System Setup" dialog: the CPU definition, byte order, key code, JTAG clock, system clock and
// the two program modes. CSystemSetupRules decides what the controls show and checks the input;
// this widget draws it and hands the user's input back. CProbeCpuCatalog is the CPU folder as the
// probe's CPU definition reader sees it.

#include "shell/core/SetupDialogRules.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class CProbeCpuCatalog : public ICpuCatalog {
public:
    std::vector<std::string> ListCpuNames() override;
    bool IsUnsupportedByProbe(const std::string& cpuName) override;
    SCpuSetupFacts Peek(const std::string& cpuName) override;
    SCpuSetupFacts PeekNoCheck(const std::string& cpuName) override;
    uint32_t CurrentCoreMode() override;
    void ReportError(const CError& error) override;
};

class CSystemSetupDlg : public QDialog {
    Q_OBJECT
public:
    // Reads the CPU folder and fills the controls from the opening values.
    CSystemSetupDlg(ICpuCatalog& catalog, const SSystemSetupValues& opening, QWidget* parent);

    // After OK: the chosen values; after Cancel the owner takes the opening values.
    const SSystemSetupValues& Chosen() const { return m_rules.Chosen(); }

    void accept() override;

    QComboBox* CpuList() const { return m_cpuList; }
    QComboBox* EndiannessList() const { return m_endianness; }
    QLineEdit* KeyCodeHighEdit() const { return m_keyCodeHigh; }
    QLineEdit* KeyCodeLowEdit() const { return m_keyCodeLow; }
    QComboBox* JtagClockList() const { return m_jtagClock; }
    QLineEdit* SystemClockEdit() const { return m_systemClock; }
    QCheckBox* SharedProgramBox() const { return m_sharedProgram; }
    QCheckBox* LinuxApplicationBox() const { return m_linuxApplication; }
    QLabel* KeyCodeHighLabel() const { return m_keyCodeHighLabel; }
    QLabel* KeyCodeLowLabel() const { return m_keyCodeLowLabel; }
    QLabel* SystemClockLabel() const { return m_systemClockLabel; }
    QLabel* SystemClockUnitLabel() const { return m_systemClockUnit; }

private:
    void OnCpuChanged(int index);
    void ShowControls();
    void TakeControls();

    CSystemSetupRules m_rules;
    QComboBox* m_cpuList;
    QComboBox* m_endianness;
    QLabel* m_keyCodeHighLabel;
    QLineEdit* m_keyCodeHigh;
    QLabel* m_keyCodeLowLabel;
    QLineEdit* m_keyCodeLow;
    QComboBox* m_jtagClock;
    QLabel* m_systemClockLabel;
    QLineEdit* m_systemClock;
    QLabel* m_systemClockUnit;
    QCheckBox* m_sharedProgram;
    QCheckBox* m_linuxApplication;
};
