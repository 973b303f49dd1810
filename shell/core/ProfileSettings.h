#pragma once
// The application object's profile values: the stored setup ("Setup"), the command files and the
// external trigger ("Context"), the last-used paths ("LastPath") and a session's programs
// ("TargetProgram"), with their entry names, formats and defaults.
//
// The values belong to the back end (probe link, execution control, program slots); they reach
// it through ISetupSettings, which the back end implements once it exists. Everything runs on
// the user-interface thread.

#include "shell/core/ProfileStore.h"

#include <array>
#include <cstdint>
#include <string>

// The stored setup handed to the execution control.
struct SStoredSetup {
    std::string cpuName;  // CPU definition file name without folder and extension
    bool bigEndian = false;
    uint64_t keyCodeHigh = 0;
    uint64_t keyCodeLow = 0;
    uint32_t jtagClockIndex = 0;      // 0..3
    uint32_t systemClock = 10000000;  // Hz
};

using TriggerSetting = std::array<uint8_t, 4>;

// What the profile settings read from and hand to the back end.
class ISetupSettings {
public:
    virtual ~ISetupSettings() = default;

    // Probe link: the probe's IPv4 address (a 32-bit number whose lowest byte is the first
    // octet) and TCP port; the folder of the CPU definition files.
    virtual void GetEtherAddress(uint32_t* address, uint32_t* port) = 0;
    virtual void SetEtherAddress(uint32_t address, uint32_t port) = 0;
    virtual void SetCpuDirectory(const std::string& folder) = 0;

    // The current setup: the CPU definition read last (empty before the first), byte order,
    // the System Setup key code, JTAG clock index and system clock; the two System Setup modes.
    virtual std::string GetCpuFileName() = 0;
    virtual bool IsTargetBigEndian() = 0;
    virtual void GetSetupKeyCode(uint64_t* high, uint64_t* low) = 0;
    virtual uint32_t GetJtagClockIndex() = 0;
    virtual uint32_t GetSystemClock() = 0;
    virtual bool IsSharedProgramMode() = 0;
    virtual void SetSharedProgramMode(bool shared) = 0;
    virtual bool IsLinuxModeEnabled() = 0;
    virtual void SetLinuxMode(bool enabled) = 0;
    virtual void CheckStoredSystemSetup(const SStoredSetup& setup) = 0;
    virtual void ApplyStoredSystemSetup(const SStoredSetup& setup) = 0;

    // Execution control: per-core command files, the external trigger, the current core.
    virtual std::string GetContextCommandFile(int core) = 0;
    virtual void SetContextCommandFile(int core, const std::string& path) = 0;
    virtual bool GetCommandFileBeforeDownload(int core) = 0;
    virtual void SetCommandFileBeforeDownload(int core, bool before) = 0;
    virtual TriggerSetting GetExternalTrigger() = 0;
    virtual void SetExternalTrigger(const TriggerSetting& setting) = 0;
    virtual int GetCurrentCore() = 0;

    // Programs: the current core's download flag and program, the Linux kernel image.
    virtual bool GetDownloadFlag() = 0;
    virtual void SetDownloadFlag(bool download) = 0;
    virtual bool ReadProgramJob(const std::string& path) = 0;
    // Empty when the core has no program.
    virtual std::string GetCoreProgramFileName(int core) = 0;
    virtual void ReadLinuxKernelJob(const std::string& path) = 0;
    // Empty when no kernel image is loaded.
    virtual std::string GetKernelFileName() = 0;
};

// The last-used paths the file dialogs start from and update.
struct SLastPaths {
    std::string targetFile[2];
    std::string contextFile[2];
    std::string sessionFile;
    std::string flashWriter;
    std::string memorySave;
    std::string kernelFile;
};

class CAppProfileSettings {
public:
    CAppProfileSettings(CProfileStore& profile, ISetupSettings& settings)
        : m_profile(profile),
          m_settings(settings)
    {
    }

    SLastPaths& LastPaths() { return m_lastPaths; }

    // Sets the CPU folder to programFolder/CPU/, then reads the last paths.
    void LoadLastPaths(const std::string& programFolder);
    void SaveLastPaths();
    void LoadEtherSetting();
    void SaveEtherSetting();
    // False when "Type" or "KeyCode" is missing: there is no stored setup. Applies the
    // shared-program and Linux modes at once.
    bool ReadStoredSetup(SStoredSetup* setup);
    void CheckStoredSetup();
    void ApplyStoredSetup();
    void SaveSetup();
    void LoadContextSetting(int context);
    void SaveContextSetting(int context);
    void LoadTriggerSetting();
    void SaveTriggerSetting();
    void LoadKernelFromSession();
    void SaveKernelSetting();
    void LoadProgramFromSession();
    // The program a session file names for CPU0, which LoadProgramFromSession reads when the
    // session is loaded on CPU0: empty when the file cannot be read as a session or names no
    // existing program (nothing is shown; the session's load reports it).
    static std::string SessionProgramPath(const std::string& sessionFile);
    void SaveProgramSetting();
    // Deletes a section of numbered values before it is written anew; a section that has
    // sub-keys stays.
    void DeleteProfileSection(const std::string& section);

private:
    CProfileStore& m_profile;
    ISetupSettings& m_settings;
    SLastPaths m_lastPaths;
};

// "TriggerInfo": four numbers separated by commas, each giving its byte's low 8 bits; anything
// else is four zero bytes.
TriggerSetting ParseTriggerInfo(const std::string& text);
std::string FormatTriggerInfo(const TriggerSetting& setting);
// Hexadecimal texts as the profile stores them ("%08lX", "%016I64X"): optional blanks and 0x,
// 1 to 16 digits, nothing after but blanks. False leaves the value unchanged.
bool ParseProfileHex(const std::string& text, uint64_t* value);
