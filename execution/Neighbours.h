#pragma once
// What the execution control uses of the modules around it: the program slots (the debug
// information's access layer), the Linux kernel and application awareness, what that awareness
// asks of the program slots, and the dual-core run loop of the run-control engine.
//
// Each neighbour is a narrow interface whose methods do nothing (or answer false, 0 or an empty
// text) by default, so that a back end without the neighbour, or a test standing in for part of
// it, behaves as "nothing there". The back end's start-up (BackEnd.cpp) installs the real ones;
// installing null puts the do-nothing default back.

#include "debuginfo/CompilationUnit.h"
#include "foundation/MemoryChunk.h"

#include <cstdint>
#include <string>

class CCompilationUnitList;
class IProgressMonitor;

// The program slots: which program each core (and the kernel) has, reading and dropping them, and
// the questions the commands ask of the current program.
class IProgramSlots {
public:
    virtual ~IProgramSlots() = default;
    // Without slots a program cannot be read (CError 8) and has no image to download (CError 6).
    virtual void LoadProgramFile(IProgressMonitor* monitor, const char* path);
    virtual void ReadProgramImage(CMemoryChunk& image, IProgressMonitor* monitor);
    virtual void UnloadCurrentProgram() { }
    virtual void UnloadAllPrograms() { }
    // The current program's address range; false when no program is loaded.
    virtual bool GetProgramAddressRange(SCodeRange& range);
    virtual bool IsProgramLoaded() { return false; }
    virtual bool IsProgramBigEndian() { return false; }
    virtual bool IsSlotProgramLoaded(int slot);
    // The path of the slot's program, empty for none.
    virtual std::string GetSlotProgramFileName(int slot);
    virtual std::string GetKernelFileName() { return {}; }
    virtual bool IsSharedProgramMode() { return false; }
    virtual void SetSharedProgramMode(bool shared);
    virtual bool SharedProgramModeChanged() { return false; }
    virtual void SelectProgramSlot(int slot);
    virtual void EnterKernelSlot() { }
    virtual void LeaveKernelSlot() { }
    virtual void UpdateSourcePosition(uint32_t pc, bool resetSelection);
    // Without a program every address ends a line step.
    virtual bool IsStatementAddress(uint32_t address);
    // The line-table row covering the address in the slot's program (-1: the current one).
    virtual bool FindLineRow(int slot, uint32_t address, SLineRow& row);
    virtual void SelectTargetByteOrder() { }
};

// Linux kernel and application awareness: the setting, the kernel's task list, the application's
// "main" and whether the target is stopped inside the application, and the run preparation and
// stop tracking around every run.
class ILinuxAwareness {
public:
    virtual ~ILinuxAwareness() = default;
    virtual bool IsLinuxModeEnabled() { return false; }
    virtual void SetLinuxMode(bool enabled);
    virtual bool TakeLinuxModeChanged() { return false; }
    virtual void InitApplicationTracking() { }
    virtual void LookUpKernelSymbols(bool loaded);
    virtual bool HasKernelTaskList() { return false; }
    virtual void LookUpApplicationMain(bool loaded);
    virtual void ResumeUnlessInApplication() { }
    virtual bool IsLinuxApplicationActive() { return false; }
    virtual bool IsApplicationAddress(uint32_t address);
    // The target is stopped inside the application.
    virtual bool IsInApplicationProcess() { return false; }
    virtual bool SyncApplicationControl() { return false; }
    virtual void PrepareLinuxRun() { }
    virtual void TrackApplicationAfterStop() { }
};

// What the Linux awareness asks of the program slots: the kernel image's units (null when no
// kernel is loaded), the address of the application's function "main" (false when not found), the
// path of the application program (empty when none); and of the run commands: running the current
// core to an address.
class ILinuxPrograms {
public:
    virtual ~ILinuxPrograms() = default;
    virtual CCompilationUnitList* KernelUnits() { return nullptr; }
    virtual bool FindApplicationMain(uint32_t& address);
    virtual std::string ApplicationFileName() { return {}; }
    // False when nothing can run the target there.
    virtual bool RunToAddress(uint32_t address);
};

// The dual-core run loop of the run-control engine, as the execution control starts and steers it.
class IDualCoreLoop {
public:
    virtual ~IDualCoreLoop() = default;
    // The worker's idle job on a dual-core target: runs the loop until a new worker job is handed
    // over. False at once when there is no loop (the worker then idles instead).
    virtual bool RunStateMachine() { return false; }
    virtual void ResetRunState() { }
    virtual void SetRunToAddress(uint32_t address);
    // The reply byte of the last status poll (0 none stopped, 1 CPU0, 2 CPU1, 3 both).
    virtual uint8_t GetLastPollReply() { return 0; }
};

void SetProgramSlots(IProgramSlots* programs);
IProgramSlots& ProgramSlots();
void SetLinuxAwareness(ILinuxAwareness* awareness);
ILinuxAwareness& LinuxAwareness();
void SetLinuxPrograms(ILinuxPrograms* programs);
ILinuxPrograms& LinuxPrograms();
void SetDualCoreLoop(IDualCoreLoop* loop);
IDualCoreLoop& DualCoreLoop();
