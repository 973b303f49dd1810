/*
 * Holds one process-wide pointer per neighbour interface and hands it out as a reference. Each
 * pointer starts at a plain instance of the interface class itself, whose base methods supply the
 * "nothing there" answers, so callers never test for null. The setters swap one pointer at a time;
 * installing one neighbour leaves the other three as they were.
 */
#include "execution/Neighbours.h"

#include "foundation/Error.h"

#include <atomic>

namespace {

IProgramSlots NoProgramSlots;
ILinuxAwareness NoLinuxAwareness;
ILinuxPrograms NoLinuxPrograms;
IDualCoreLoop NoDualCoreLoop;

// The worker reads the neighbours while the user-interface thread may install them.
std::atomic<IProgramSlots*> Slots{&NoProgramSlots};
// The atomic covers the pointer only, not calls made on the object behind it.
std::atomic<ILinuxAwareness*> Awareness{&NoLinuxAwareness};
std::atomic<ILinuxPrograms*> Programs{&NoLinuxPrograms};
std::atomic<IDualCoreLoop*> Loop{&NoDualCoreLoop};

}  // namespace

// Throws instead of doing nothing, so a caller cannot take an unread program for a loaded one.
void IProgramSlots::LoadProgramFile(IProgressMonitor*, const char*) { throw CError(ERR_NOT_SUPPORTED); }
void IProgramSlots::ReadProgramImage(CMemoryChunk&, IProgressMonitor*) { throw CError(ERR_NO_IMAGE); }
// The range is left unwritten, so its contents mean nothing after false.
bool IProgramSlots::GetProgramAddressRange(SCodeRange&) { return false; }
bool IProgramSlots::IsSlotProgramLoaded(int) { return false; }
std::string IProgramSlots::GetSlotProgramFileName(int) { return {}; }
void IProgramSlots::SetSharedProgramMode(bool) { }
void IProgramSlots::SelectProgramSlot(int) { }
void IProgramSlots::UpdateSourcePosition(uint32_t, bool) { }
bool IProgramSlots::IsStatementAddress(uint32_t) { return true; }
bool IProgramSlots::FindLineRow(int, uint32_t, SLineRow&) { return false; }

void ILinuxAwareness::SetLinuxMode(bool) { }
void ILinuxAwareness::LookUpKernelSymbols(bool) { }
void ILinuxAwareness::LookUpApplicationMain(bool) { }
bool ILinuxAwareness::IsApplicationAddress(uint32_t) { return false; }

bool ILinuxPrograms::FindApplicationMain(uint32_t&) { return false; }
bool ILinuxPrograms::RunToAddress(uint32_t) { return false; }

void IDualCoreLoop::SetRunToAddress(uint32_t) { }

// Stores the bare pointer without taking ownership: the installed object must outlive every use.
void SetProgramSlots(IProgramSlots* programs) { Slots = programs ? programs : &NoProgramSlots; }
IProgramSlots& ProgramSlots() { return *Slots.load(); }
void SetLinuxAwareness(ILinuxAwareness* awareness) { Awareness = awareness ? awareness : &NoLinuxAwareness; }
// Loads afresh on each call; a reference kept from earlier still names the previous neighbour
// after a swap.
ILinuxAwareness& LinuxAwareness() { return *Awareness.load(); }
void SetLinuxPrograms(ILinuxPrograms* programs) { Programs = programs ? programs : &NoLinuxPrograms; }
ILinuxPrograms& LinuxPrograms() { return *Programs.load(); }
void SetDualCoreLoop(IDualCoreLoop* loop) { Loop = loop ? loop : &NoDualCoreLoop; }
IDualCoreLoop& DualCoreLoop() { return *Loop.load(); }
