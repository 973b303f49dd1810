#pragma once
// The checks, encodings and enable rules of the setup dialogs (System Setup, Ether Setup, External
// Trigger Setup, Command File, Address), without a toolkit: the Qt dialogs only draw what these
// say and hand the user's input back. Numbers are formatted and parsed in the C locale.

#include "foundation/Error.h"
#include "foundation/Numbers.h"
#include "shell/core/ExecutionDialogs.h"

#include <cstdint>
#include <string>
#include <vector>

// The message box every refused field of these dialogs shows (error icon).
constexpr uint32_t kIllegalValueExpressionMessage = 2127;

// --- System Setup: texts ------------------------------------------------------------------------

// "%.2f" of whole hundredths of MHz: 33333333 Hz shows "33.33".
std::string FormatSystemClock(uint32_t hertz);
// A number of MHz above 0 (ParseDoubleValue), rounded to the nearest Hz: "33.33" gives 33330000,
// "8.2" gives 8200000. False for zero, a negative number, more than 2^32 - 1 Hz or no number.
bool ParseSystemClock(const std::string& text, uint32_t* hertz);
// "0x%016X" and "0x%08X".
std::string FormatKeyCode64(uint64_t value);
std::string FormatKeyCode32(uint32_t value);
// The CPUs whose Linux applications can be debugged: "7764" and "7750R", in any letter case.
bool IsLinuxCapableCpu(const std::string& cpuName);

// --- System Setup: the dialog's rules -----------------------------------------------------------

// What System Setup needs to know of one CPU definition after a quick read of it: the definition's
// byte orders (ECpuByteOrders numbering: 0 big, 1 little, 2 both) and key-code and clock options,
// its core mode, and the setup values the read left in use (the CPU's defaults, the key code as
// it was).
struct SCpuSetupFacts {
    uint32_t byteOrders = 0;
    bool bigEndian = true;
    bool hasKeyCode = false;
    bool longKeyCode = false;    // 64 bits
    bool doubleKeyCode = false;  // 128 bits
    bool needsSystemClock = false;
    uint32_t coreMode = 0;  // 0 one core
    uint32_t jtagClockIndex = 0;
    uint32_t systemClock = 0;
    uint64_t keyCodeHigh = 0;
    uint64_t keyCodeLow = 0;
};

// The CPU folder as System Setup reads it. The probe-backed implementation lives with the dialog.
class ICpuCatalog {
public:
    virtual ~ICpuCatalog() = default;
    // The titles (names without extension) of the folder's CPU definition files, the extension
    // compared without regard to letter case; any order.
    virtual std::vector<std::string> ListCpuNames() = 0;
    // True when the installed transport cannot serve that CPU.
    virtual bool IsUnsupportedByProbe(const std::string& cpuName) = 0;
    // Quick read of a definition with (Peek) or without (PeekNoCheck) the monitor check; CError
    // when it cannot be read. Both leave the CPU's defaults in use.
    virtual SCpuSetupFacts Peek(const std::string& cpuName) = 0;
    virtual SCpuSetupFacts PeekNoCheck(const std::string& cpuName) = 0;
    // The core mode of the CPU definition in use (when no CPU can be read).
    virtual uint32_t CurrentCoreMode() = 0;
    // Shows an error the way the execution control shows it.
    virtual void ReportError(const CError& error) = 0;
};

// What the dialog's controls show and whether they take input. The labels of a field follow the
// field's enable state.
struct SSystemSetupControls {
    std::vector<std::string> cpuNames;  // sorted without regard to letter case
    int cpuSelection = -1;
    bool cpuListEnabled = false;
    bool bigEndianSelected = true;
    bool endiannessEnabled = false;
    std::string keyCodeHighText;
    bool keyCodeHighEnabled = false;
    std::string keyCodeLowText;
    bool keyCodeLowEnabled = false;
    int jtagClockSelection = 0;
    bool jtagClockEnabled = false;
    std::string systemClockText;
    bool systemClockEnabled = false;
    bool sharedProgramChecked = false;
    bool sharedProgramEnabled = false;
    bool linuxModeChecked = false;
    bool linuxModeEnabled = false;
};

// The four entries of the JTAG clock list, index = JTAG clock index.
extern const char* const kJtagClockTexts[4];

// The System Setup dialog without its widgets: Open fills the controls from the CPU folder,
// SelectCpu follows a pick in the CPU list, Accept reads the (possibly edited) controls into the
// chosen values.
class CSystemSetupRules {
public:
    enum EField { FIELD_NONE, FIELD_KEY_CODE_HIGH, FIELD_KEY_CODE_LOW, FIELD_SYSTEM_CLOCK };

    CSystemSetupRules(ICpuCatalog& catalog, const SSystemSetupValues& opening);

    void Open();
    void SelectCpu(int index);
    // FIELD_NONE when the dialog may end with OK; otherwise the field whose text was refused
    // (the values read before it stay changed).
    EField Accept();

    SSystemSetupControls& Controls() { return m_controls; }
    const SSystemSetupValues& Chosen() const { return m_chosen; }
    const SSystemSetupValues& Opening() const { return m_opening; }

private:
    void ShowKeyCode(const SCpuSetupFacts& facts);
    void ShowProgramModes(const SCpuSetupFacts* facts);
    void DisableCpuFields();
    const std::string* SelectedName() const;

    ICpuCatalog& m_catalog;
    SSystemSetupValues m_opening;
    SSystemSetupValues m_chosen;
    SSystemSetupControls m_controls;
    SCpuSetupFacts m_facts;  // of the selected CPU
};

// --- Ether Setup ------------------------------------------------------------------------------------

// The stored address is IPv4 in network byte order (as the back end keeps it); the dialog shows it
// with the first octet in the most significant byte.
uint32_t EtherAddressToDisplayOrder(uint32_t networkOrder);
uint32_t EtherAddressToNetworkOrder(uint32_t displayOrder);
// "a.b.c.d" of an address in display order.
std::string FormatIpv4(uint32_t displayOrder);
// Four decimal octets 0-255 separated by points (blanks around the text allowed).
bool ParseIpv4(const std::string& text, uint32_t* displayOrder);
// Decimal digits (blanks around them allowed) of a port 0-65535.
bool ParseEtherPort(const std::string& text, uint32_t* port);
// What the Ether dialog says of a port text it refuses: "Please enter an integer." for a text
// that is no number, "Please enter an integer between 0 and 65535." for one out of range.
std::string EtherPortProblem(const std::string& text);

// --- External Trigger Setup ---------------------------------------------------------------------------

// The modes of a trigger input, index = mode.
extern const char* const kTriggerModeTexts[4];

// One trigger input: mode 0-3 and break cores (bit 0 CPU0, bit 1 CPU1).
struct STriggerInput {
    int mode = 0;
    int cores = 0;
};
// A trigger byte: bits 0-1 the mode, bits 2-3 the break cores, bits 4-7 zero.
STriggerInput DecodeTriggerByte(uint8_t setting);
uint8_t EncodeTriggerByte(int mode, int cores);

// The External Trigger Setup dialog without its widgets.
class CTriggerSetupRules {
public:
    CTriggerSetupRules(bool onlyFirstTrigger, bool twoCores, const uint8_t setting[4]);

    // What a row shows at opening: its mode, its check marks (none without two cores) and which
    // controls take input.
    int Mode(int trigger) const { return m_inputs[trigger].mode; }
    bool Cpu0Checked(int trigger) const { return m_twoCores && (m_inputs[trigger].cores & 1); }
    bool Cpu1Checked(int trigger) const { return m_twoCores && (m_inputs[trigger].cores & 2); }
    bool ModeEnabled(int trigger) const { return !m_onlyFirstTrigger || trigger == 0; }
    bool CoreBoxesEnabled(int trigger) const { return m_twoCores && ModeEnabled(trigger); }

    // OK: the four bytes from the rows as the dialog shows them.
    void Accept(const int modes[4], const bool cpu0[4], const bool cpu1[4], uint8_t setting[4]) const;

private:
    bool m_onlyFirstTrigger;
    bool m_twoCores;
    STriggerInput m_inputs[4];
};

// --- Command File ------------------------------------------------------------------------------------

// The folder the browser starts in: that of the last used command file when the file still exists,
// else empty (the default folder).
std::string CommandFileBrowseFolder(const std::string& lastPath);

// --- Address ------------------------------------------------------------------------------------------

// A non-empty text that ParseHexValue takes: optional "0x", blanks, 1 to 8 hexadecimal digits. A
// text with no digit ("," or "0x,") names no address.
bool ParseAddressText(const std::string& text, uint32_t* address);
