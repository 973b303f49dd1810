#pragma once
// The dialogs the execution control opens, as the Qt shell provides them: the progress dialog of
// the worker jobs. Ether Setup and System Setup answer Cancel until their dialogs exist.

#include "shell/core/ExecutionDialogs.h"

class CQtExecutionDialogs : public IExecutionDialogs {
public:
    bool RunEtherSetup(uint32_t& address, uint32_t& port) override;
    bool RunSystemSetup(const SSystemSetupValues& opening, SSystemSetupValues& chosen) override;
    std::unique_ptr<IProgressDialog> CreateProgressDialog() override;
};
