#pragma once
// The dialogs the execution control opens, as the Qt shell provides them: Ether Setup, System
// Setup (over the CPU folder as the probe's CPU definition reader sees it) and the progress dialog
// of the worker jobs.

#include "shell/core/ExecutionDialogs.h"

class CQtExecutionDialogs : public IExecutionDialogs {
public:
    bool RunEtherSetup(uint32_t& address, uint32_t& port) override;
    bool RunSystemSetup(const SSystemSetupValues& opening, SSystemSetupValues& chosen) override;
    std::unique_ptr<IProgressDialog> CreateProgressDialog() override;
};
