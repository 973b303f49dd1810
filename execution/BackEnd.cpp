#include "execution/BackEnd.h"

#include "debuginfo/AccessLayer.h"
#include "debuginfo/CallStack.h"
#include "debuginfo/Entries.h"
#include "debuginfo/ProgramRecord.h"
#include "disasm/Disassembler.h"
#include "probe/CpuDefinition.h"
#include "probe/TargetEndian.h"
#include "probe/TargetMemory.h"
#include "probe/TargetRegister.h"
#include "probe/Transport.h"
#include "execution/ExecutionControl.h"
#include "execution/LinuxApplication.h"
#include "execution/RunCommands.h"

#include <string>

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

// The execution control's neighbours: the program slots and the dual-core run loop, plus the
// Linux application awareness.
SExecutionNeighbours BackEndNeighbours()
{
    SExecutionNeighbours n = GetSystemExecutionNeighbours();
    n.isLinuxModeEnabled = &IsLinuxModeEnabled;
    n.setLinuxMode = &SetLinuxMode;
    n.takeLinuxModeChanged = &TakeLinuxModeChanged;
    n.initApplicationTracking = &InitApplicationTracking;
    n.lookUpKernelSymbols = [](int look) { LookUpKernelSymbols(look != 0); };
    n.hasKernelTaskList = &HasKernelTaskList;
    n.lookUpApplicationMain = [](int look) { LookUpApplicationMain(look != 0); };
    n.resumeUnlessInApplication = [] { ResumeUnlessInApplication(); };
    n.isLinuxApplicationActive = &IsLinuxApplicationActive;
    n.isInApplicationProcess = &IsInApplicationProcess;
    n.syncApplicationControl = &SyncApplicationControl;
    n.prepareLinuxRun = &PrepareLinuxRun;
    n.trackApplicationAfterStop = &TrackApplicationAfterStop;
    return n;
}

// What the Linux application awareness asks of the program slots: the kernel image in its own
// slot, the application in the slot of CPU0.
SLinuxProgramQueries BackEndLinuxQueries()
{
    SLinuxProgramQueries q;
    q.kernelUnits = [] { return IsSlotProgramLoaded(SLOT_KERNEL) ? GetSlotUnitList(SLOT_KERNEL) : nullptr; };
    q.findApplicationMain = [](uint32_t& address) {
        CEntrySubProgram* function = FindFunctionByName(nullptr, "main");
        if (!function)
            return false;
        address = function->GetLowAddress();
        return true;
    };
    q.applicationFileName = [] {
        const char* name = GetSlotProgramFileName(SLOT_CPU0);
        return std::string(name ? name : "");
    };
    q.runToAddress = &RunToAddress;
    return q;
}

// --- The target as the debug information reads it ----------------------------------------------
// The call-stack engine and the value readers read memory through the hooked target memory (so
// that Linux application debugging, which installs its hook there while active, redirects them as
// it does every view) and registers through the CPU definition's register model.
void ConnectDebugInformationToTarget()
{
    SetCallStackTarget(&HookedTargetMemory(), &ProbeRegisters());
}

}  // namespace

bool InitializeBackEnd()
{
    ConnectDebugInformationToTarget();
    // The neighbours first: the target control copies some of them into the run control when it
    // starts, and the Linux hooks extend the run control's and the breakpoints' neighbours.
    SetExecutionNeighbours(BackEndNeighbours());
    SetLinuxProgramQueries(BackEndLinuxQueries());
    InstallLinuxApplicationHooks();
    SetDisasmCpuSource(&CurrentDisasmCpu);
    return InitializeTargetControl();
}

void TerminateBackEnd()
{
    TerminateTargetControl();
    ReleaseProbeTransports();
}
