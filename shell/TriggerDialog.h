#pragma once
// The "External Trigger Setup" dialog: the mode and the break cores of the probe's four external
// trigger inputs, handed in and out as the 4-byte trigger setting. With the maker's USB library
// only the first trigger can be changed; on a single-core CPU no break core can be chosen.

#include "shell/core/SetupDialogRules.h"

#include <QDialog>

class QCheckBox;
class QComboBox;

class CTriggerDlg : public QDialog {
    Q_OBJECT
public:
    CTriggerDlg(bool onlyFirstTrigger, bool twoCores, const uint8_t setting[4], QWidget* parent);

    // After OK: the four trigger bytes; before, the ones handed in.
    void GetSetting(uint8_t setting[4]) const;

    void accept() override;

    QComboBox* ModeList(int trigger) const { return m_modes[trigger]; }
    QCheckBox* Cpu0Box(int trigger) const { return m_cpu0[trigger]; }
    QCheckBox* Cpu1Box(int trigger) const { return m_cpu1[trigger]; }

private:
    CTriggerSetupRules m_rules;
    uint8_t m_setting[4];
    QComboBox* m_modes[4];
    QCheckBox* m_cpu0[4];
    QCheckBox* m_cpu1[4];
};
