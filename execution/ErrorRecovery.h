#pragma once
// What follows an error on the user-interface thread: the error applied to the target state and
// shown, the check whether the probe still answers, and the worker's idle job started again for
// the core count. Below the commands and the jobs, which all end their failures here.

#include "foundation/Error.h"

// Applies the error to the target state and shows it through the error table; code -1 is silent.
void ReportError(const CError& error);
// After an error with the probe connected: when it no longer answers a resync, the connection is
// marked lost.
void CheckLinkageAfterError();
// Releases the link and starts the idle job: the status poll of a single-core target, or the
// dual-core run loop from its start state.
void RestartIdleJob();
// As RestartIdleJob but without resetting the dual-core run state (after a progress job).
void RestartIdleJobKeepingRunState();
