#pragma once
// Linux application debugging: with the System Setup option "Linux Application" the debugger
// follows one user-space program under Linux on an SH-4 class target. The kernel image gives the
// task list; the application's tasks are recognised by name, with their ASID and memory areas;
// after every stop the target is checked for being inside the application; and target memory
// accesses to the application's virtual addresses go through the access hooks: a filter that
// refuses addresses outside the application and brings missing pages in, and a translation
// through a snapshot of the CPU's TLB with address translation switched off around each write.
//
// All operations run on the thread that owns the probe link; nothing is locked.

#include "debuginfo/LinuxAwareness.h"
#include "execution/Neighbours.h"

#include <cstdint>
#include <string>
#include <vector>

class CCompilationUnitList;

// This module as the Linux awareness of the execution control, the run-control engine and the
// breakpoint commands. What it asks of the program slots is its neighbour ILinuxPrograms
// (Neighbours.h).
ILinuxAwareness& LinuxApplicationAwareness();

// --- Settings and state --------------------------------------------------------------------------
void SetLinuxMode(bool enabled);
bool IsLinuxModeEnabled();
bool TakeLinuxModeChanged();
bool HasKernelTaskList();
bool IsLinuxApplicationActive();
bool CanControlApplication();
bool IsInApplicationProcess();

void LookUpKernelSymbols(bool loaded);
void LookUpApplicationMain(bool loaded);
void InitApplicationTracking();
bool RunToApplicationMain();
bool IsApplicationAddress(uint32_t address);
bool SyncApplicationControl();
bool IsStopInApplication();
bool ResumeUnlessInApplication();
void PrepareLinuxRun();
void TrackApplicationAfterStop();

// --- Memory access hooks --------------------------------------------------------------------------
bool LinuxAddressFilter(uint32_t address);
uint32_t TranslateApplicationAddress(uint32_t address);
void EndApplicationAccess();

// --- Target operations ------------------------------------------------------------------------------
// Reads PTEH and both TLB arrays without the hooks.
void ReadTlbSnapshot();
const TlbSnapshot& GetTlbSnapshot();
// Walks the task list; true when the application has tasks.
bool ScanLinuxTasks();
// The task the kernel runs now, and the return address on its kernel stack.
void ReadCurrentTask();
// Makes the target touch the page in the application's address space so that the kernel loads
// its TLB entry. The application's code words, MMUCR and the borrowed registers (R0, R1, PC) are
// put back on every path; CError 22 (detail 20) when the load stub does not stop in time.
void ForcePageIn(uint32_t pageAddress);

// --- The chip's hooks, chosen by CPU_ID -----------------------------------------------------------
struct LinuxChipHooks {
    void (*freeze)();
    void (*restore)();
    void (*invalidateInstructionLine)(uint32_t address);
    void (*writeBackLine)(uint32_t address);
    uint8_t (*runUntilAsid)(int asid);  // the stop reason byte
};
// Row 0 for CPU_ID 0x410600 (also the start-up row), row 1 for 0x1400; other identities keep the
// hooks installed before. With row 0 the hooks keep target memory coherent: installing it, and
// Linux application mode becoming active with it, keeps the CPU definition's cache settings aside
// and clears them; row 1 replacing row 0, or the setting switched off, puts them back.
void InstallLinuxChipHooks(uint32_t cpuId);

// --- Tests -------------------------------------------------------------------------------------------
const std::vector<LinuxTaskRecord>& GetLinuxTasks();
const LinuxTaskRecord& GetCurrentLinuxTask();
uint32_t GetResumeAddress();
const SKernelLayout& GetKernelLayout();
// Replaces the layout read from the kernel (a kernel of another generation) and re-decides the
// active state.
void SetKernelLayout(const SKernelLayout& layout);
// The reply wait of the page-in stub (8000 ms unless a test shortens it).
void SetPageInTimeout(uint32_t milliseconds);
// Everything back to the start-up state (kept cache settings are put back).
void ResetLinuxApplicationState();
