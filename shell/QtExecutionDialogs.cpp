#include "shell/QtExecutionDialogs.h"

#include "shell/ProgressDialog.h"
#include "shell/QtMessageBox.h"

bool CQtExecutionDialogs::RunEtherSetup(uint32_t&, uint32_t&)
{
    return false;
}

bool CQtExecutionDialogs::RunSystemSetup(const SSystemSetupValues&, SSystemSetupValues&)
{
    return false;
}

std::unique_ptr<IProgressDialog> CQtExecutionDialogs::CreateProgressDialog()
{
    return std::make_unique<CProgressDlg>(TopMainWindow());
}
