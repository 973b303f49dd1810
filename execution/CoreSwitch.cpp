/*
 * Changes the current core in a fixed order: recorded state, probe, then dependent modules.
 * SelectCore parks the worker around the probe command and reports a CError itself, whereas
 * SelectCoreQuiet lets it reach the caller.
 */
#include "execution/CoreSwitch.h"

#include "disasm/Disassembler.h"
#include "execution/BranchTrace.h"
#include "execution/ErrorRecovery.h"
#include "execution/HardBreak.h"
#include "execution/Neighbours.h"
#include "execution/RunControl.h"
#include "execution/SoftBreak.h"
#include "execution/TargetState.h"
#include "execution/Worker.h"
#include "execution/WorkerLink.h"
#include "probe/CpuDefinition.h"
#include "probe/HudiLink.h"
#include "shell/core/FrameFacade.h"

namespace {

void SelectCoreModules(int core)
{
    SelectDisasmCore(core);
    SelectRunControlCore(core);
    SetBreakStatusCore(core);
    SelectSoftBreakCore(core);
    SelectTraceCore(core);
    ProgramSlots().SelectProgramSlot(core);
    SetCurrentMainFrame(core);
}

}  // namespace

void SelectCore(int core)
{
    // Only bit 0 counts: 2 selects core 0, 3 selects core 1.
    core &= 1;
    if (core == GetCurrentCore())
        return;
    SetCurrentCoreState(core);
    const uint32_t linked = TS_LINKAGE_CONNECTED | TS_TARGET_LINKED;
    // Both flags must be set; otherwise no probe command is sent.
    if (DualCoreMode != EDualCoreMode::SingleCore && (GetTargetState() & linked) == linked) {
        try {
            SuspendWorkerForCoreSwitch();
            SelectProbeCore(static_cast<uint32_t>(core));
            ResumeWorkerAfterCoreSwitch();
        } catch (const CError& error) {
            // Unparks the worker after a failure too; the modules below still follow the state
            // already set.
            ResumeWorkerAfterCoreSwitch();
            ReportError(error);
        }
    }
    SelectCoreModules(core);
}

void SelectCoreQuiet(int core)
{
    core &= 1;
    SetCurrentCoreState(core);
    // If this throws, the modules are not switched.
    SelectProbeCore(static_cast<uint32_t>(core));
    SelectCoreModules(core);
}
