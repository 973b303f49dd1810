/*
 * Moves settings between the profile store and the back end, supplying entry names, text formats
 * and defaults on the way. Each Load method reads entries and passes them to ISetupSettings, and
 * its Save counterpart writes the back end's current values under the same names; the last-used
 * paths stay in this object instead. ReadStoredSetup decides whether a stored setup exists, and
 * both CheckStoredSetup and ApplyStoredSetup go through it. The kernel is loaded only in Linux
 * mode, which ReadStoredSetup sets, so the setup has to be read first for the stored mode to
 * count.
 */
#include "shell/core/ProfileSettings.h"

#include "foundation/Error.h"
#include "shell/core/MessageBox.h"
#include "shell/core/SettingsFile.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

constexpr char kSetup[] = "Setup";
constexpr char kContext[] = "Context";
constexpr char kLastPath[] = "LastPath";
constexpr char kTargetProgram[] = "TargetProgram";

constexpr uint32_t kDefaultSystemClock = 10000000;
// Valid indices are 0 to 3.
constexpr uint32_t kJtagClockCount = 4;
constexpr uint32_t kFileReadErrorText = 2103;

// Entry names of context 0 and 1.
const char* PerCore(int core, const char* name0, const char* name1) { return core == 1 ? name1 : name0; }

bool FileExists(const std::string& path)
{
    // With the error_code overload a path that cannot be examined gives false instead of an
    // exception.
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::string FormatHex(uint64_t value, int digits)
{
    // The digits argument is a minimum width padded with zeros: 0xA00 with 8 digits gives
    // 00000A00. The widest value takes 16 digits and the terminator, which fits.
    char text[32];
    std::snprintf(text, sizeof text, "%0*" PRIX64, digits, value);
    return text;
}

}  // namespace

// Skips blanks and an optional 0x, gathers digits, then requires the end of the text after
// trailing blanks. " 0x1F " gives 31, while "0x" has no digits and "1G" stops at the G, so both
// fail.
bool ParseProfileHex(const std::string& text, uint64_t* value)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X'))
        i += 2;
    uint64_t result = 0;
    size_t digits = 0;
    for (; i < text.size(); ++i, ++digits) {
        const char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            break;
        // Digits beyond the sixteenth push the first ones out of the top, which does not matter
        // because the count below rejects such a text.
        result = result << 4 | digit;
    }
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    // Leading zeros count as digits, so seventeen zeros are refused. The value is stored only
    // after this test.
    if (digits == 0 || digits > 16 || i != text.size())
        return false;
    *value = result;
    return true;
}

TriggerSetting ParseTriggerInfo(const std::string& text)
{
    // The conversion to a byte keeps the low 8 bits: "300,1,2,3" gives 44, 1, 2, 3. An empty text
    // converts nothing and gives four zeros.
    unsigned long numbers[4] = {};
    if (std::sscanf(text.c_str(), "%lu,%lu,%lu,%lu", &numbers[0], &numbers[1], &numbers[2], &numbers[3]) != 4)
        return TriggerSetting{};
    return TriggerSetting{static_cast<uint8_t>(numbers[0]), static_cast<uint8_t>(numbers[1]),
                          static_cast<uint8_t>(numbers[2]), static_cast<uint8_t>(numbers[3])};
}

std::string FormatTriggerInfo(const TriggerSetting& setting)
{
    char text[64];
    std::snprintf(text, sizeof text, "%u,%u,%u,%u", setting[0], setting[1], setting[2], setting[3]);
    return text;
}

void CAppProfileSettings::LoadLastPaths(const std::string& programFolder)
{
    // The trailing slash lets a file name be appended directly.
    m_settings.SetCpuDirectory((std::filesystem::path(programFolder) / "CPU").string() + "/");
    // Entries of core 0 have no suffix and those of core 1 end in 1, the same scheme PerCore
    // applies.
    m_lastPaths.targetFile[0] = m_profile.GetString(kLastPath, "TargetFile");
    m_lastPaths.targetFile[1] = m_profile.GetString(kLastPath, "TargetFile1");
    m_lastPaths.contextFile[0] = m_profile.GetString(kLastPath, "ContextFile");
    m_lastPaths.contextFile[1] = m_profile.GetString(kLastPath, "ContextFile1");
    m_lastPaths.sessionFile = m_profile.GetString(kLastPath, "SessionFile");
    m_lastPaths.flashWriter = m_profile.GetString(kLastPath, "FlashWriter");
    m_lastPaths.memorySave = m_profile.GetString(kLastPath, "MemorySave");
    m_lastPaths.kernelFile = m_profile.GetString(kLastPath, "KernelFile");
}

void CAppProfileSettings::SaveLastPaths()
{
    m_profile.WriteString(kLastPath, "TargetFile", m_lastPaths.targetFile[0]);
    m_profile.WriteString(kLastPath, "ContextFile", m_lastPaths.contextFile[0]);
    m_profile.WriteString(kLastPath, "TargetFile1", m_lastPaths.targetFile[1]);
    m_profile.WriteString(kLastPath, "ContextFile1", m_lastPaths.contextFile[1]);
    m_profile.WriteString(kLastPath, "SessionFile", m_lastPaths.sessionFile);
    m_profile.WriteString(kLastPath, "FlashWriter", m_lastPaths.flashWriter);
    m_profile.WriteString(kLastPath, "MemorySave", m_lastPaths.memorySave);
    m_profile.WriteString(kLastPath, "KernelFile", m_lastPaths.kernelFile);
}

void CAppProfileSettings::LoadEtherSetting()
{
    uint32_t address = 0;
    uint32_t port = 0;
    // The back end's present values are fetched first and serve as defaults, so a missing or
    // malformed entry leaves that part of the address as it was.
    m_settings.GetEtherAddress(&address, &port);
    const std::string text = m_profile.GetString(kSetup, "EtherAddress");
    uint64_t stored = 0;
    // A number wider than 32 bits is ignored rather than cut down to a different address.
    if (!text.empty() && ParseProfileHex(text, &stored) && stored <= UINT32_MAX)
        address = static_cast<uint32_t>(stored);
    port = m_profile.GetInt(kSetup, "EtherPort", port);
    m_settings.SetEtherAddress(address, port);
}

void CAppProfileSettings::SaveEtherSetting()
{
    uint32_t address = 0;
    uint32_t port = 0;
    m_settings.GetEtherAddress(&address, &port);
    m_profile.WriteString(kSetup, "EtherAddress", FormatHex(address, 8));
    m_profile.WriteInt(kSetup, "EtherPort", port);
}

// Fills the structure entry by entry, so after a false result it may be partly written and must
// not be used.
bool CAppProfileSettings::ReadStoredSetup(SStoredSetup* setup)
{
    setup->cpuName = m_profile.GetString(kSetup, "Type");
    if (setup->cpuName.empty())
        return false;
    // Without an entry the byte order the back end has now is kept.
    setup->bigEndian = m_profile.GetInt(kSetup, "Endian", m_settings.IsTargetBigEndian() ? 1 : 0) != 0;
    const std::string keyCode = m_profile.GetString(kSetup, "KeyCode");
    // A key code that is not a hexadecimal number counts as missing: there is no stored setup.
    uint64_t keyCodeLow = 0;
    if (keyCode.empty() || !ParseProfileHex(keyCode, &keyCodeLow))
        return false;
    setup->keyCodeLow = keyCodeLow;
    setup->keyCodeHigh = 0;
    const std::string keyCodeHigh = m_profile.GetString(kSetup, "KeyCodeHigh");
    // Unlike the low half, a missing or malformed high half does not void the setup; it counts as
    // zero.
    if (!keyCodeHigh.empty() && !ParseProfileHex(keyCodeHigh, &setup->keyCodeHigh))
        setup->keyCodeHigh = 0;
    setup->jtagClockIndex = m_profile.GetInt(kSetup, "JTAGClock", 0);
    // An index outside the range, such as 4, falls back to the first clock.
    if (setup->jtagClockIndex >= kJtagClockCount)
        setup->jtagClockIndex = 0;
    setup->systemClock = m_profile.GetInt(kSetup, "SystemClock", kDefaultSystemClock);
    // The two modes are not part of SStoredSetup and go straight to the back end. They are set
    // only after the type and key code were accepted, so without a stored setup they stay as they
    // are.
    m_settings.SetSharedProgramMode(m_profile.GetInt(kSetup, "SingleProgram", 0) != 0);
    m_settings.SetLinuxMode(m_profile.GetInt(kSetup, "LinuxApplication", 0) != 0);
    return true;
}

void CAppProfileSettings::CheckStoredSetup()
{
    // Reading also sets the two modes, so even this check changes the back end.
    SStoredSetup setup;
    if (ReadStoredSetup(&setup))
        m_settings.CheckStoredSystemSetup(setup);
}

void CAppProfileSettings::ApplyStoredSetup()
{
    SStoredSetup setup;
    if (ReadStoredSetup(&setup))
        m_settings.ApplyStoredSystemSetup(setup);
}

void CAppProfileSettings::SaveSetup()
{
    const std::string cpuName = m_settings.GetCpuFileName();
    // Before a CPU definition has been read, the stored type, byte order and key code are left
    // alone; an empty type would read back as no stored setup. The clock and mode entries below
    // are written either way.
    if (!cpuName.empty()) {
        uint64_t high = 0;
        uint64_t low = 0;
        m_settings.GetSetupKeyCode(&high, &low);
        m_profile.WriteString(kSetup, "Type", cpuName);
        m_profile.WriteInt(kSetup, "Endian", m_settings.IsTargetBigEndian() ? 1 : 0);
        // Sixteen digits hold a full 64-bit half and are the most that ParseProfileHex accepts.
        m_profile.WriteString(kSetup, "KeyCode", FormatHex(low, 16));
        m_profile.WriteString(kSetup, "KeyCodeHigh", FormatHex(high, 16));
    }
    m_profile.WriteInt(kSetup, "JTAGClock", m_settings.GetJtagClockIndex());
    m_profile.WriteInt(kSetup, "SystemClock", m_settings.GetSystemClock());
    m_profile.WriteInt(kSetup, "SingleProgram", m_settings.IsSharedProgramMode() ? 1 : 0);
    m_profile.WriteInt(kSetup, "LinuxApplication", m_settings.IsLinuxModeEnabled() ? 1 : 0);
}

void CAppProfileSettings::LoadContextSetting(int context)
{
    m_settings.SetContextCommandFile(context,
                                     m_profile.GetString(kContext, PerCore(context, "Name", "Name1")));
    // Without an entry the command file runs before the download.
    m_settings.SetCommandFileBeforeDownload(
        context, m_profile.GetInt(kContext, PerCore(context, "BeforeDownload", "BeforeDownload1"), 1) != 0);
}

void CAppProfileSettings::SaveContextSetting(int context)
{
    m_profile.WriteString(kContext, PerCore(context, "Name", "Name1"),
                          m_settings.GetContextCommandFile(context));
    m_profile.WriteInt(kContext, PerCore(context, "BeforeDownload", "BeforeDownload1"),
                       m_settings.GetCommandFileBeforeDownload(context) ? 1 : 0);
}

void CAppProfileSettings::LoadTriggerSetting()
{
    m_settings.SetExternalTrigger(ParseTriggerInfo(m_profile.GetString(kContext, "TriggerInfo")));
}

void CAppProfileSettings::SaveTriggerSetting()
{
    m_profile.WriteString(kContext, "TriggerInfo", FormatTriggerInfo(m_settings.GetExternalTrigger()));
}

void CAppProfileSettings::LoadKernelFromSession()
{
    const std::string path = m_profile.GetString(kTargetProgram, "KernelFile");
    // Outside Linux mode the entry is ignored without a message, even when it names a missing
    // file.
    if (!m_settings.IsLinuxModeEnabled() || path.empty())
        return;
    if (FileExists(path))
        m_settings.ReadLinuxKernelJob(path);
    else
        ShowResourceMessageBox(kFileReadErrorText, MESSAGE_BOX_OK | MESSAGE_BOX_ICON_ERROR);
}

void CAppProfileSettings::SaveKernelSetting()
{
    const std::string path = m_settings.GetKernelFileName();
    m_profile.WriteString(kTargetProgram, "KernelFile", path.empty() ? nullptr : path.c_str());
}

void CAppProfileSettings::LoadProgramFromSession()
{
    // Any core number other than 1 is treated as 0, which keeps the index within the two entries
    // of targetFile.
    const int core = m_settings.GetCurrentCore() == 1 ? 1 : 0;
    const std::string path = m_profile.GetString(kTargetProgram, PerCore(core, "Name", "Name1"));
    if (path.empty())
        return;
    if (!FileExists(path)) {
        ShowResourceMessageBox(kFileReadErrorText, MESSAGE_BOX_OK | MESSAGE_BOX_ICON_ERROR);
        return;
    }
    // Set before the program is read, so that the session's flag is already in place when
    // ReadProgramJob runs.
    m_settings.SetDownloadFlag(m_profile.GetInt(kTargetProgram, PerCore(core, "Download", "Download1"), 0) !=
                               0);
    m_settings.ReadProgramJob(path);
    // Changes only the copy in memory; SaveLastPaths writes it to the profile.
    m_lastPaths.targetFile[core] = path;
}

// Reads the session into a store of its own, so neither the application's profile nor the back end
// is touched.
std::string CAppProfileSettings::SessionProgramPath(const std::string& sessionFile)
{
    std::string path;
    try {
        SProfileKey root;
        if (!ReadProfileFile(sessionFile, &root))
            return {};
        CProfileStore session;
        session.Replace(std::move(root));
        path = session.GetString(kTargetProgram, PerCore(0, "Name", "Name1"));
    } catch (const CError&) {
        return {};  // the session's load shows what is wrong with the file
    }
    return !path.empty() && FileExists(path) ? path : std::string();
}

void CAppProfileSettings::SaveProgramSetting()
{
    // Uses the same mapping as LoadProgramFromSession, so a program is written under the entry
    // names it will be read from.
    const int core = m_settings.GetCurrentCore() == 1 ? 1 : 0;
    const std::string path = m_settings.GetCoreProgramFileName(core);
    m_profile.WriteString(kTargetProgram, PerCore(core, "Name", "Name1"),
                          path.empty() ? nullptr : path.c_str());
    m_profile.WriteInt(kTargetProgram, PerCore(core, "Download", "Download1"),
                       m_settings.GetDownloadFlag() ? 1 : 0);
}

void CAppProfileSettings::DeleteProfileSection(const std::string& section)
{
    m_profile.DeleteSection(section);
}
