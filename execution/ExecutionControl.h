#pragma once
// Execution control, the life of the connection: starting and stopping the control (and with it
// the worker thread), opening and closing the probe link with a retry through Ether Setup,
// applying a CPU definition and the System Setup values, linking the target (H-UDI start-up and
// debug monitor) with the key code of the on-chip flash, re-linking after a reset or after another
// program used the probe, detaching, switching the current core, and turning an error into target
// state changes and a message.
//
// Everything here runs on the user-interface thread; operations that talk to the probe park the
// worker first (AcquireLink) or return it to its idle loop, and restart the proper idle job after.

#include "debuginfo/CompilationUnit.h"
#include "foundation/Error.h"
#include "foundation/MemoryChunk.h"
#include "probe/CpuDefinition.h"
#include "shell/core/ProfileSettings.h"
#include "execution/TargetState.h"

#include <cstdint>
#include <string>

class IProgressMonitor;

// --- What the execution control uses of the program slots, the Linux awareness and the dual-core
// engine. Installed by those modules; a null entry does nothing (or answers false / 0). ----------

struct SExecutionNeighbours {
    // Program slots (the debug-information access layer).
    void (*loadProgramFile)(IProgressMonitor* monitor, const char* path) = nullptr;
    void (*unloadCurrentProgram)() = nullptr;
    void (*unloadAllPrograms)() = nullptr;
    // Reads the current program's loadable segments into the image (download).
    void (*readProgramImageWithProgress)(CMemoryChunk* image, IProgressMonitor* monitor) = nullptr;
    bool (*getProgramAddressRange)(SCodeRange* range) = nullptr;
    bool (*isProgramLoaded)() = nullptr;
    bool (*isSlotProgramLoaded)(int slot) = nullptr;
    const char* (*getSlotProgramFileName)(int slot) = nullptr;
    const char* (*getKernelFileName)() = nullptr;
    bool (*isSharedProgramMode)() = nullptr;
    void (*setSharedProgramMode)(bool shared) = nullptr;
    bool (*sharedProgramModeChanged)() = nullptr;
    bool (*selectProgramSlot)(int slot) = nullptr;
    void (*enterKernelSlot)() = nullptr;
    void (*leaveKernelSlot)() = nullptr;
    bool (*updateSourcePosition)(uint32_t pc, bool resetSelection) = nullptr;
    bool (*isStatementAddress)(uint32_t address) = nullptr;
    void (*selectTargetByteOrder)() = nullptr;
    // Linux kernel and application awareness.
    bool (*isLinuxModeEnabled)() = nullptr;
    void (*setLinuxMode)(bool enabled) = nullptr;
    bool (*takeLinuxModeChanged)() = nullptr;
    void (*initApplicationTracking)() = nullptr;
    void (*lookUpKernelSymbols)(int look) = nullptr;
    bool (*hasKernelTaskList)() = nullptr;
    void (*lookUpApplicationMain)(int look) = nullptr;
    void (*resumeUnlessInApplication)() = nullptr;
    bool (*isLinuxApplicationActive)() = nullptr;
    bool (*isInApplicationProcess)() = nullptr;
    bool (*syncApplicationControl)() = nullptr;
    void (*prepareLinuxRun)() = nullptr;
    void (*trackApplicationAfterStop)() = nullptr;
    // Dual-core run loop of the run-control engine.
    void (*runStateMachine)() = nullptr;
    void (*resetDualCoreRunState)() = nullptr;
    void (*setDualRunToAddress)(uint32_t address) = nullptr;
    uint8_t (*getLastPollReply)() = nullptr;
};
void SetExecutionNeighbours(const SExecutionNeighbours& neighbours);
const SExecutionNeighbours& GetExecutionNeighbours();
// The neighbours of the running program: the debug-information access layer and the dual-core
// run loop (the Linux awareness entries stay as they are). Start-up installs these; tests may
// install stand-ins instead.
SExecutionNeighbours GetSystemExecutionNeighbours();

// --- Key codes ----------------------------------------------------------------------------------------

// The value the chip defines as erase-and-unlock: each half 0x00000000FFFFFFFF (32-bit key code
// 0xFFFFFFFF).
constexpr SKeyCode kSpecialKeyCode{0x00000000FFFFFFFFull, 0x00000000FFFFFFFFull};
// A key code as the 16-byte record of GetLinkedKeyCode and SetKeyCode(record): High then Low,
// each most significant byte first.
void KeyCodeToRecord(const SKeyCode& keyCode, uint8_t record[16]);
SKeyCode KeyCodeFromRecord(const uint8_t record[16]);

// --- Start and end ----------------------------------------------------------------------------------

// Resets the control state, installs the run and step jobs, plugs the breakpoint and trace
// keywords into the CPU definition reader, wires the run-control engine to the execution control
// and starts the worker. False (after the system's error text was shown) when the worker did not
// start.
bool InitializeTargetControl();
void TerminateTargetControl();

// --- Probe link -------------------------------------------------------------------------------------

void OpenLink();
bool ConnectLink();
void DisconnectLink();
bool IsCpuUnsupportedByProbe(const char* cpuName);

// --- Setup ------------------------------------------------------------------------------------------

bool CheckStoredSystemSetup(const char* cpuName, bool bigEndian, const SKeyCode& keyCode, uint32_t jtagClockIndex,
                            uint32_t systemClock);
bool ApplyStoredSystemSetup(const char* cpuName, bool bigEndian, const SKeyCode& keyCode, uint32_t jtagClockIndex,
                            uint32_t systemClock);
void ApplyRunControlSetup();
bool ConfirmKeyCodeErase();
bool ApplySystemSetup();
bool IsSystemSetupOpen();
void RedoSystemSetup();
void RedoSystemSetupAfterLinkError();
void PostSetupAgain();
void SuspendTargetSession();

// --- Target link ------------------------------------------------------------------------------------

void LinkTarget(const SKeyCode& keyCode);
void LinkTargetWithKeyCodeRetry(const SKeyCode& keyCode);
void RelinkTarget(const SKeyCode& keyCode);
void UnlinkTarget();
void DetachTarget();
void RelinkAfterExternalProgram();
void RelinkWithSpecialKeyCode();
void RestartIdleJob();
// As RestartIdleJob but without resetting the dual-core run state (after a progress job).
void RestartIdleJobKeepingRunState();
void CheckLinkageAfterError();
void SetExternalTrigger(const uint8_t setting[4]);
void GetExternalTrigger(uint8_t setting[4]);

// --- Core switch -------------------------------------------------------------------------------------

void SelectCore(int core);
// Worker thread (download of both programs): no equality test, no parking.
void SelectCoreQuiet(int core);

// --- Program and setup notifications ---------------------------------------------------------------

void NotifyCpuChangeAll();
void RefreshAfterSetupChange();
void DropCurrentCoreProgram();
void DropAllPrograms();
void RefreshAfterSessionLoad();
void NotifyProgramRead(bool refresh);

// --- Errors ------------------------------------------------------------------------------------------

// Applies the error to the target state and shows it through the error table; code -1 is silent.
void ReportError(const CError& error);

// --- Profile values -------------------------------------------------------------------------------------

// The back end's side of the profile settings: the probe address, the CPU folder, the setup in
// use, the per-core command files, the external trigger, the download flag and the programs.
class CExecutionSetupSettings : public ISetupSettings {
public:
    void GetEtherAddress(uint32_t* address, uint32_t* port) override;
    void SetEtherAddress(uint32_t address, uint32_t port) override;
    void SetCpuDirectory(const std::string& folder) override;
    std::string GetCpuFileName() override;
    bool IsTargetBigEndian() override;
    void GetSetupKeyCode(uint64_t* high, uint64_t* low) override;
    uint32_t GetJtagClockIndex() override;
    uint32_t GetSystemClock() override;
    bool IsSharedProgramMode() override;
    void SetSharedProgramMode(bool shared) override;
    bool IsLinuxModeEnabled() override;
    void SetLinuxMode(bool enabled) override;
    void CheckStoredSystemSetup(const SStoredSetup& setup) override;
    void ApplyStoredSystemSetup(const SStoredSetup& setup) override;
    std::string GetContextCommandFile(int core) override;
    void SetContextCommandFile(int core, const std::string& path) override;
    bool GetCommandFileBeforeDownload(int core) override;
    void SetCommandFileBeforeDownload(int core, bool before) override;
    TriggerSetting GetExternalTrigger() override;
    void SetExternalTrigger(const TriggerSetting& setting) override;
    int GetCurrentCore() override;
    bool GetDownloadFlag() override;
    void SetDownloadFlag(bool download) override;
    bool ReadProgramJob(const std::string& path) override;
    std::string GetCoreProgramFileName(int core) override;
    void ReadLinuxKernelJob(const std::string& path) override;
    std::string GetKernelFileName() override;
};
