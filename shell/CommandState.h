#pragma once
// The snapshot of the back end's state that the command-enable tests read: the target-state
// predicates, the master core set, the soft-break action, Linux application mode and the shared
// program setting. The window adds what only it knows (caret address, command file on disk,
// which window is active).

#include "shell/core/CommandRules.h"

// Fills the target-state predicates and the master core set and soft-break action.
void ReadTargetCommandState(SCommandState* state);
// Fills the Linux application and shared-program settings.
void ReadProgramCommandState(SCommandState* state);
