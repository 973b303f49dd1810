/*
 * Opens the dialogs over the top main window. The two setup calls block in exec and write results
 * back only on acceptance, so a cancelled dialog leaves the caller's values unchanged; the
 * progress dialog is returned unstarted, owned by the caller.
 */
#include "shell/QtExecutionDialogs.h"

#include "shell/EtherDialog.h"
#include "shell/ProgressDialog.h"
#include "shell/QtMessageBox.h"
#include "shell/SystemSetupDialog.h"

bool CQtExecutionDialogs::RunEtherSetup(uint32_t& address, uint32_t& port)
{
    CEtherSetupDlg dialog(address, port, TopMainWindow());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    address = dialog.GetIpAddress();
    port = dialog.GetPort();
    return true;
}

bool CQtExecutionDialogs::RunSystemSetup(const SSystemSetupValues& opening, SSystemSetupValues& chosen)
{
    // Declared before the dialog that is given it, so it is destroyed after it.
    CProbeCpuCatalog catalog;
    CSystemSetupDlg dialog(catalog, opening, TopMainWindow());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    chosen = dialog.Chosen();
    return true;
}

std::unique_ptr<IProgressDialog> CQtExecutionDialogs::CreateProgressDialog()
{
    return std::make_unique<CProgressDlg>(TopMainWindow());
}
