/*
 * Shows the four trigger bytes as one row of controls per input and turns the controls back into
 * bytes on OK. CTriggerSetupRules does the decoding and encoding and decides which controls are
 * enabled; the dialog only carries values between it and the widgets. m_setting changes in
 * accept() alone, so after Cancel GetSetting still returns the bytes handed in.
 */
#include "shell/TriggerDialog.h"

#include "shell/DialogSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cstring>

CTriggerDlg::CTriggerDlg(bool onlyFirstTrigger, bool twoCores, const uint8_t setting[4], QWidget* parent)
    : QDialog(parent),
      m_rules(onlyFirstTrigger, twoCores, setting)
{
    setWindowTitle("External Trigger Setup");
    std::memcpy(m_setting, setting, sizeof m_setting);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Trigger Mode"), 0, 1);
    grid->addWidget(new QLabel("Break Core"), 0, 2, 1, 2);
    for (int i = 0; i < 4; ++i) {
        m_modes[i] = new QComboBox;
        for (const char* text : kTriggerModeTexts)
            m_modes[i]->addItem(text);
        // The list index is the mode number, here and in accept(), so the order of
        // kTriggerModeTexts matters.
        m_modes[i]->setCurrentIndex(m_rules.Mode(i));
        m_modes[i]->setEnabled(m_rules.ModeEnabled(i));
        m_cpu0[i] = new QCheckBox("CPU0");
        m_cpu1[i] = new QCheckBox("CPU1");
        m_cpu0[i]->setChecked(m_rules.Cpu0Checked(i));
        m_cpu1[i]->setChecked(m_rules.Cpu1Checked(i));
        m_cpu0[i]->setEnabled(m_rules.CoreBoxesEnabled(i));
        m_cpu1[i]->setEnabled(m_rules.CoreBoxesEnabled(i));
        grid->addWidget(new QLabel(QString("Trigger %1").arg(i + 1)), i + 1, 0);
        grid->addWidget(m_modes[i], i + 1, 1);
        grid->addWidget(m_cpu0[i], i + 1, 2);
        grid->addWidget(m_cpu1[i], i + 1, 3);
    }

    auto* layout = new QVBoxLayout(this);
    // The controls were made without a parent; adding the grid to the dialog's layout gives them
    // to the dialog.
    layout->addLayout(grid);
    layout->addWidget(MakeOkCancelButtons(this));
}

void CTriggerDlg::GetSetting(uint8_t setting[4]) const { std::memcpy(setting, m_setting, sizeof m_setting); }

void CTriggerDlg::accept()
{
    int modes[4];
    bool cpu0[4];
    bool cpu1[4];
    for (int i = 0; i < 4; ++i) {
        modes[i] = m_modes[i]->currentIndex();
        cpu0[i] = m_cpu0[i]->isChecked();
        cpu1[i] = m_cpu1[i]->isChecked();
    }
    // The bytes are written before QDialog::accept() closes the dialog, so a caller finds them
    // ready.
    m_rules.Accept(modes, cpu0, cpu1, m_setting);
    QDialog::accept();
}
