#include "execution/BackEnd.h"

#include "debuginfo/CallStack.h"
#include "disasm/Disassembler.h"
#include "execution/AccessLayerSlots.h"
#include "execution/BranchTrace.h"
#include "execution/BreakCommands.h"
#include "execution/CoreSwitch.h"
#include "execution/DualCoreControl.h"
#include "execution/ExecutionControl.h"
#include "execution/LinuxApplication.h"
#include "execution/Neighbours.h"
#include "execution/PaneLink.h"
#include "execution/RunBreakModules.h"
#include "execution/RunCommands.h"
#include "execution/RunControl.h"
#include "execution/Worker.h"
#include "probe/CpuDefinition.h"
#include "probe/TargetEndian.h"
#include "probe/TargetMemory.h"
#include "probe/TargetRegister.h"
#include "probe/Transport.h"
#include "shell/core/FrameFacade.h"

namespace {

// The disassembler's CPU settings, read from the CPU definition in use each time it asks.
SDisasmCpu CurrentDisasmCpu()
{
    SDisasmCpu cpu;
    cpu.core = GetCpuCoreType();
    cpu.coreEx = GetExtendedCore();
    cpu.fpu = HasFpu();
    cpu.dsp = HasDsp();
    cpu.bigEndian = TargetBigEndian;
    return cpu;
}

}  // namespace

void WireBackEnd()
{
    // The execution control (connection, commands and worker jobs) and its neighbours: the
    // access layer's program slots, the Linux application awareness (which asks the program slots
    // for the kernel and the application, and the run commands for the run to "main"), and the
    // dual-core run loop of the run-control engine.
    SetProgramSlots(&AccessLayerProgramSlots());
    SetLinuxAwareness(&LinuxApplicationAwareness());
    SetLinuxPrograms(&AccessLayerLinuxPrograms());
    SetDualCoreLoop(&DualCoreRunLoop());

    // The run-control engine arms and asks the hardware break channels and the soft breaks, and
    // tells the run commands about runs, stops, step ends and errors. The engine reaches the Linux
    // awareness through the neighbour above.
    SetRunBreaks(&BreakModulesForRunControl());
    SetRunNotices(&ExecutionRunNotices());

    // The worker stops and restarts the dual-core loop's running cores around the user
    // interface's use of the link.
    SetWorkerRunPause(&DualCoreWorkerPause());

    // The call-stack engine and the value readers read memory through the hooked target memory
    // (so that Linux application debugging, which installs its hook there while active, redirects
    // them as it does every view) and registers through the CPU definition's register model.
    SetCallStackTarget(&HookedTargetMemory(), &ProbeRegisters());

    // The CPU definition reader hands the BRK_* lines to the hardware break channels and the
    // trace line to the branch trace (readers without state: they stay plugged in).
    InstallBreakpointCpuKeywords();
    InstallTraceCpuKeyword();

    // The disassembler reads the CPU definition in use; the shell's core choice is the execution
    // control's core switch.
    SetDisasmCpuSource(&CurrentDisasmCpu);
    SetSelectCoreHandler(&SelectCore);

    // The panes' refreshes take the worker's link and show their errors through the error table.
    SetPaneLink(&WorkerPaneLink());
}

void UnwireBackEnd()
{
    SetProgramSlots(nullptr);
    SetLinuxAwareness(nullptr);
    SetLinuxPrograms(nullptr);
    SetDualCoreLoop(nullptr);
    SetRunBreaks(nullptr);
    SetRunNotices(nullptr);
    SetWorkerRunPause(nullptr);
    SetCallStackTarget(nullptr, nullptr);
    SetDisasmCpuSource(nullptr);
    SetSelectCoreHandler(nullptr);
    SetPaneLink(nullptr);
}

bool InitializeBackEnd()
{
    WireBackEnd();
    return InitializeTargetControl();
}

void TerminateBackEnd()
{
    TerminateTargetControl();
    ReleaseProbeTransports();
    UnwireBackEnd();
}
