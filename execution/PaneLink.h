#pragma once
// The worker's probe link offered to the panes' refreshes (shell/core's IPaneLink): taken unless
// the back end's run or stop report holds it, and, after a pane's read failed, left with the
// user-interface thread until the next release or job, as the panes' own commands leave it. The
// errors are shown through ReportError. WireBackEnd installs it.

#include "shell/core/FramePanes.h"

IPaneLink& WorkerPaneLink();
