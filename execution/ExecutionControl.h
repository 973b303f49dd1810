#pragma once
// Execution control, the life of the connection: starting and stopping the control (and with it
// the worker thread), opening and closing the probe link with a retry through Ether Setup,
// applying a CPU definition and the System Setup values, linking the target after System Setup or
// after another program used the probe, detaching, and the program and setup notifications. The
// steps below it have their own modules, which this header brings along for its callers: linking
// and unlinking (TargetLink.h), the core switch (CoreSwitch.h) and what follows an error
// (ErrorRecovery.h).
//
// Everything here runs on the user-interface thread; operations that talk to the probe park the
// worker first (AcquireLink) or return it to its idle loop, and restart the proper idle job after.

#include "execution/CoreSwitch.h"
#include "execution/ErrorRecovery.h"
#include "execution/TargetLink.h"
#include "execution/TargetState.h"
#include "foundation/Error.h"
#include "probe/CpuDefinition.h"
#include "shell/core/ProfileSettings.h"

#include <cstdint>
#include <string>

// --- Start and end ----------------------------------------------------------------------------------

// Resets the control state, installs the run and step jobs and starts the worker. False (after
// the system's error text was shown) when the worker did not start. The neighbours, and the
// breakpoint and trace keywords of the CPU definition reader, are the back end's wiring
// (BackEnd.h).
bool InitializeTargetControl();
void TerminateTargetControl();

// --- Probe link -------------------------------------------------------------------------------------

// OpenLink and IsCpuUnsupportedByProbe: TargetLink.h.
bool ConnectLink();
void DisconnectLink();

// --- Setup ------------------------------------------------------------------------------------------

bool CheckStoredSystemSetup(const char* cpuName, bool bigEndian, const SKeyCode& keyCode,
                            uint32_t jtagClockIndex, uint32_t systemClock);
bool ApplyStoredSystemSetup(const char* cpuName, bool bigEndian, const SKeyCode& keyCode,
                            uint32_t jtagClockIndex, uint32_t systemClock);
void ApplyRunControlSetup();
bool ConfirmKeyCodeErase();
bool ApplySystemSetup();
bool IsSystemSetupOpen();
void RedoSystemSetup();
void RedoSystemSetupAfterLinkError();
void PostSetupAgain();
void SuspendTargetSession();

// --- Target link ------------------------------------------------------------------------------------

// Linking, re-linking and unlinking themselves: TargetLink.h; the idle-job restarts and the link
// check after errors: ErrorRecovery.h; the core switch: CoreSwitch.h.
void DetachTarget();
void RelinkAfterExternalProgram();
void RelinkWithSpecialKeyCode();
void SetExternalTrigger(const uint8_t setting[4]);

// --- Program and setup notifications ---------------------------------------------------------------

void NotifyCpuChangeAll();
void RefreshAfterSetupChange();
void DropCurrentCoreProgram();
void DropAllPrograms();
void RefreshAfterSessionLoad();
void NotifyProgramRead(bool refresh);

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
