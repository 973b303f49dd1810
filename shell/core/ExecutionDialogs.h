#pragma once
// The dialogs the execution control opens: Ether Setup (the probe's network address), System
// Setup (CPU definition and setup values) and the progress dialog of the worker jobs. The shell
// installs the toolkit's implementation at start-up; tests install scripted ones. Without an
// installed implementation Ether Setup and System Setup answer Cancel, and the execution control
// uses its own progress dialog that shows nothing.

#include "foundation/Progress.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The values System Setup shows and edits: the CPU definition file name (no folder, no
// extension), byte order, the key code of the on-chip flash (two 64-bit halves), JTAG clock
// index, system clock, and the two program modes.
struct SSystemSetupValues {
    std::string cpuName;
    bool bigEndian = true;
    uint64_t keyCodeHigh = 0;
    uint64_t keyCodeLow = 0;
    uint32_t jtagClockIndex = 0;
    uint32_t systemClock = 0;
    bool sharedProgram = false;
    bool linuxMode = false;
};

// The progress dialog of one worker job. Run is called on the user-interface thread; the other
// operations come from the worker thread while the job runs.
class IProgressDialog {
public:
    virtual ~IProgressDialog() = default;
    // Shows the dialog modally; once it is shown calls startJob, which hands the job to the worker.
    // Returns when the job closed the dialog (PostClose).
    virtual void Run(const std::function<void()>& startJob) = 0;
    // The progress bar and the Cancel button, as the job sees them.
    virtual IProgressMonitor* GetMonitor() = 0;
    // Shows the text and appends it to the Log (a synchronous send to the dialog).
    virtual void SetText(const std::string& text) = 0;
    // The dialog shows "Processing was canceled".
    virtual void PostCancelled() = 0;
    // Ends the dialog.
    virtual void PostClose() = 0;
};

class IExecutionDialogs {
public:
    virtual ~IExecutionDialogs() = default;
    // Ether Setup, starting with the stored address (IPv4 in network byte order) and port; true
    // on OK with the entered values written back.
    virtual bool RunEtherSetup(uint32_t& address, uint32_t& port) = 0;
    // System Setup, starting with the values in use; true on OK with the chosen values in
    // `chosen`. The dialog may quick-read CPU definitions while it is open.
    virtual bool RunSystemSetup(const SSystemSetupValues& opening, SSystemSetupValues& chosen) = 0;
    // A new progress dialog for one job; null lets the execution control use its own.
    virtual std::unique_ptr<IProgressDialog> CreateProgressDialog() = 0;
};

namespace execution_dialogs_detail {
inline IExecutionDialogs*& Installed()
{
    static IExecutionDialogs* dialogs = nullptr;
    return dialogs;
}
}  // namespace execution_dialogs_detail

// Installs the implementation (null removes it). User-interface thread.
inline void SetExecutionDialogs(IExecutionDialogs* dialogs)
{
    execution_dialogs_detail::Installed() = dialogs;
}
inline IExecutionDialogs* GetExecutionDialogs() { return execution_dialogs_detail::Installed(); }
