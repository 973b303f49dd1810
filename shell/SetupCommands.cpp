/*
 * Runs three setup dialogs in one pattern: read the current settings from the back end, seed a
 * dialog with them, and write the answers back once it is accepted.
 */
#include "shell/SetupCommands.h"

#include "execution/CommandFile.h"
#include "execution/ExecutionControl.h"
#include "execution/TargetState.h"
#include "execution/WorkerJobs.h"
#include "probe/CpuDefinition.h"
#include "probe/Transport.h"
#include "shell/CommandFileDialog.h"
#include "shell/EtherDialog.h"
#include "shell/TriggerDialog.h"

void RunEtherSetupCommand(QWidget* parent)
{
    const SEtherAddress* stored = GetEtherAddress();
    CEtherSetupDlg dialog(stored->address, stored->port, parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The mask keeps the low 16 bits: 65537 (0x10001) would be stored as 1.
    SetEtherAddress(dialog.GetIpAddress(), dialog.GetPort() & 0xFFFF);
}

void RunExternalTriggerCommand(QWidget* parent)
{
    uint8_t setting[4];
    GetExternalTrigger(setting);
    CTriggerDlg dialog(GetTransportKind() == ETransportKind::UsbDll,
                       DualCoreMode != EDualCoreMode::SingleCore, setting, parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The four bytes that carried the old setting in are overwritten with the new one.
    dialog.GetSetting(setting);
    SetExternalTrigger(setting);
}

void RunCommandFileCommand(int cpu, std::string& lastCommandFile, QWidget* parent)
{
    CContextDlg dialog(cpu, GetContextCommandFile(cpu), GetCommandFileBeforeDownload(cpu), lastCommandFile,
                       parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    SetContextCommandFile(cpu, dialog.GetPath().c_str());
    SetCommandFileBeforeDownload(cpu, dialog.GetRunBeforeDownload());
    // The job is given neither path nor CPU here, so the settings are stored before it starts.
    if (dialog.GetExecuteNow())
        ExecuteCommandFileJob();
}
