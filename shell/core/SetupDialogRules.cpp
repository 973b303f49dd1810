/*
 * Converts between stored settings and the texts, check marks and list positions of several setup
 * dialogs, and decides which controls take input. For System Setup, Open comes first: it fills the
 * CPU list and the facts of the selected CPU. SelectCpu replaces those facts on a new pick, and
 * Accept parses the edited texts by them, so facts and selection must always belong to the same
 * CPU. The Ether, command file and address functions keep no state; the trigger rules keep only
 * the rows decoded at opening.
 */
#include "shell/core/SetupDialogRules.h"

#include "foundation/Numbers.h"

#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

// The byte orders a CPU definition allows (1, little-endian only, needs no test of its own).
constexpr uint32_t kByteOrdersBig = 0;
constexpr uint32_t kByteOrdersBoth = 2;

// Must be false for names that are equal apart from case, since std::stable_sort needs a strict
// order; such names keep the order the catalog gave them.
bool LessIgnoringCase(const std::string& a, const std::string& b)
{
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// The text without the blanks at both ends.
std::string TrimBlanks(const std::string& text)
{
    // Only the space character counts as a blank; a tab stays in the text and makes the digit
    // checks refuse it.
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// 1 to 5 decimal digits and nothing else, up to the limit.
bool ParseDigits(const std::string& text, uint32_t limit, uint32_t* value)
{
    // The length limit is also the overflow guard: five digits reach at most 99999, far inside 32
    // bits. Leading zeros count, so "00080" passes and "000080" does not.
    if (text.empty() || text.size() > 5)
        return false;
    uint32_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + static_cast<uint32_t>(c - '0');
    }
    if (result > limit)
        return false;
    *value = result;
    return true;
}

}  // namespace

// --- System Setup: texts ------------------------------------------------------------------------

std::string FormatSystemClock(uint32_t hertz)
{
    char text[32];
    // The integer division cuts off instead of rounding: 19999999 Hz gives 1999 and shows "19.99",
    // never "20.00".
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(hertz / 10000) / 100.0);
    return text;
}

bool ParseSystemClock(const std::string& text, uint32_t* hertz)
{
    double megahertz = 0.0;
    if (!ParseDoubleValue(&megahertz, text.c_str()) || !std::isfinite(megahertz) || !(megahertz > 0.0))
        return false;
    // The range is checked after rounding, so 0.0000004 MHz, which is above zero but rounds to 0
    // Hz, is refused. The upper check must come before the cast, because converting a double too
    // large for uint32_t is undefined.
    const double rounded = std::round(megahertz * 1000000.0);
    if (rounded < 1.0 || rounded > static_cast<double>(UINT32_MAX))
        return false;
    *hertz = static_cast<uint32_t>(rounded);
    return true;
}

std::string FormatKeyCode64(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%016" PRIX64, value);
    return text;
}

std::string FormatKeyCode32(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08" PRIX32, value);
    return text;
}

bool IsLinuxCapableCpu(const std::string& cpuName)
{
    // The whole name has to match: "7750r" passes, "7750" does not.
    return strcasecmp(cpuName.c_str(), "7764") == 0 || strcasecmp(cpuName.c_str(), "7750R") == 0;
}

// --- System Setup: the dialog's rules -----------------------------------------------------------

const char* const kJtagClockTexts[4] = {"20 MHz", "10 MHz", "5 MHz", "2.5 MHz"};

// The opening values are kept unchanged beside the working copy that Open, SelectCpu and Accept
// alter. The catalog is held by reference and must outlive this object.
CSystemSetupRules::CSystemSetupRules(ICpuCatalog& catalog, const SSystemSetupValues& opening)
    : m_catalog(catalog),
      m_opening(opening),
      m_chosen(opening)
{
}

// The selection is range-checked on each call because Controls() lets the dialog write it. The
// pointer goes into cpuNames and is valid only until that list changes; null means no CPU is
// selected.
const std::string* CSystemSetupRules::SelectedName() const
{
    const int index = m_controls.cpuSelection;
    if (index < 0 || index >= static_cast<int>(m_controls.cpuNames.size()))
        return nullptr;
    return &m_controls.cpuNames[index];
}

void CSystemSetupRules::Open()
{
    m_controls = SSystemSetupControls();
    for (const std::string& name : m_catalog.ListCpuNames()) {
        // Asked before the read, so a CPU the transport cannot serve is never peeked.
        if (m_catalog.IsUnsupportedByProbe(name))
            continue;
        try {
            m_catalog.Peek(name);
        } catch (const CError&) {
            continue;  // an unreadable definition is simply not offered
        }
        m_controls.cpuNames.push_back(name);
    }
    std::stable_sort(m_controls.cpuNames.begin(), m_controls.cpuNames.end(), LessIgnoringCase);

    // The CPU in use, when the folder still offers it; its values stay as they are. A read that
    // fails now (the file changed since the list was read) is reported and the entry goes.
    bool selected = false;
    // Compared without case, so a stored name still finds its entry when the file name differs
    // only in letter case.
    const auto inUse =
        std::find_if(m_controls.cpuNames.begin(), m_controls.cpuNames.end(), [&](const std::string& name) {
            return !m_chosen.cpuName.empty() && strcasecmp(name.c_str(), m_chosen.cpuName.c_str()) == 0;
        });
    if (inUse != m_controls.cpuNames.end()) {
        try {
            // Peeking through the list left another CPU's defaults in use, so the CPU in use is
            // read once more. The selection is set only after this read succeeds.
            m_facts = m_catalog.PeekNoCheck(*inUse);
            m_controls.cpuSelection = static_cast<int>(inUse - m_controls.cpuNames.begin());
            selected = true;
        } catch (const CError& error) {
            m_catalog.ReportError(error);
            m_controls.cpuNames.erase(inUse);
        }
    }
    // Otherwise the first CPU, with its defaults.
    while (!selected && !m_controls.cpuNames.empty()) {
        // Each failed read removes the front entry, so the loop ends either with a readable CPU or
        // with an empty list.
        try {
            m_facts = m_catalog.Peek(m_controls.cpuNames.front());
            m_controls.cpuSelection = 0;
            selected = true;
            m_chosen.bigEndian = m_facts.bigEndian;
            m_chosen.keyCodeHigh = m_facts.keyCodeHigh;
            m_chosen.keyCodeLow = m_facts.keyCodeLow;
            m_chosen.jtagClockIndex = m_facts.jtagClockIndex;
            m_chosen.systemClock = m_facts.systemClock;
        } catch (const CError& error) {
            m_catalog.ReportError(error);
            m_controls.cpuNames.erase(m_controls.cpuNames.begin());
        }
    }
    // With no CPU left, the chosen name is cleared and the core mode comes from the definition in
    // use. Accept then finds no selection and copies nothing.
    if (!selected) {
        m_chosen.cpuName.clear();
        DisableCpuFields();
        ShowProgramModes(nullptr);
        return;
    }

    m_controls.cpuListEnabled = m_controls.cpuNames.size() > 1;
    m_controls.bigEndianSelected = m_chosen.bigEndian;
    m_controls.endiannessEnabled = m_facts.byteOrders == kByteOrdersBoth;
    ShowKeyCode(m_facts);
    // An index outside the four list entries shows the first one; m_chosen takes over the shown
    // index only in Accept.
    m_controls.jtagClockSelection =
        static_cast<int>(m_chosen.jtagClockIndex < 4 ? m_chosen.jtagClockIndex : 0);
    m_controls.jtagClockEnabled = true;
    m_controls.systemClockEnabled = m_facts.needsSystemClock;
    m_controls.systemClockText =
        m_facts.needsSystemClock ? FormatSystemClock(m_chosen.systemClock) : std::string();
    ShowProgramModes(&m_facts);
}

void CSystemSetupRules::DisableCpuFields()
{
    m_controls.cpuListEnabled = false;
    m_controls.endiannessEnabled = false;
    m_controls.keyCodeHighEnabled = false;
    m_controls.keyCodeLowEnabled = false;
    m_controls.jtagClockEnabled = false;
    m_controls.systemClockEnabled = false;
}

// The texts come from m_chosen, not from the facts, so the key code carries over when another CPU
// is picked; text typed but not yet accepted is replaced. A CPU without a key code gets empty
// texts, which Accept skips.
void CSystemSetupRules::ShowKeyCode(const SCpuSetupFacts& facts)
{
    m_controls.keyCodeHighEnabled = facts.hasKeyCode && facts.doubleKeyCode;
    m_controls.keyCodeLowEnabled = facts.hasKeyCode;
    m_controls.keyCodeHighText.clear();
    m_controls.keyCodeLowText.clear();
    if (!facts.hasKeyCode)
        return;
    if (facts.doubleKeyCode) {
        m_controls.keyCodeHighText = FormatKeyCode64(m_chosen.keyCodeHigh);
        m_controls.keyCodeLowText = FormatKeyCode64(m_chosen.keyCodeLow);
    } else if (facts.longKeyCode) {
        m_controls.keyCodeLowText = FormatKeyCode64(m_chosen.keyCodeLow);
    } else {
        // Shows the low 32 bits only: 0x1122334455667788 appears as "0x55667788".
        m_controls.keyCodeLowText = FormatKeyCode32(static_cast<uint32_t>(m_chosen.keyCodeLow));
    }
}

// Null facts mean that no CPU could be read. cpuSelection must already be set, because the Linux
// mode state depends on the selected name.
void CSystemSetupRules::ShowProgramModes(const SCpuSetupFacts* facts)
{
    const uint32_t coreMode = facts ? facts->coreMode : m_catalog.CurrentCoreMode();
    m_controls.sharedProgramChecked = m_opening.sharedProgram;
    m_controls.sharedProgramEnabled = coreMode != 0;
    m_controls.linuxModeChecked = m_opening.linuxMode;
    const std::string* name = SelectedName();
    m_controls.linuxModeEnabled = name && IsLinuxCapableCpu(*name);
}

void CSystemSetupRules::SelectCpu(int index)
{
    if (index < 0 || index >= static_cast<int>(m_controls.cpuNames.size()))
        return;
    // Read into a local first, so a failed read leaves m_facts and the other fields as they were;
    // only the bad entry and the selection go.
    SCpuSetupFacts facts;
    try {
        facts = m_catalog.Peek(m_controls.cpuNames[index]);
    } catch (const CError& error) {
        m_catalog.ReportError(error);
        m_controls.cpuNames.erase(m_controls.cpuNames.begin() + index);
        m_controls.cpuSelection = -1;
        return;
    }
    m_facts = facts;
    m_controls.cpuSelection = index;
    // Only a CPU with both byte orders uses its default; otherwise the order is forced, 0 giving
    // big and 1 giving little.
    if (facts.byteOrders == kByteOrdersBoth)
        m_controls.bigEndianSelected = facts.bigEndian;
    else
        m_controls.bigEndianSelected = facts.byteOrders == kByteOrdersBig;
    m_controls.endiannessEnabled = facts.byteOrders == kByteOrdersBoth;
    ShowKeyCode(facts);
    m_chosen.jtagClockIndex = facts.jtagClockIndex < 4 ? facts.jtagClockIndex : 0;
    m_controls.jtagClockSelection = static_cast<int>(m_chosen.jtagClockIndex);
    m_controls.systemClockEnabled = facts.needsSystemClock;
    // A CPU that needs no clock leaves the chosen clock untouched, and the empty text makes Accept
    // keep it.
    if (facts.needsSystemClock) {
        m_chosen.systemClock = facts.systemClock;
        m_controls.systemClockText = FormatSystemClock(m_chosen.systemClock);
    } else {
        m_controls.systemClockText.clear();
    }
    // Only the enable states follow the new CPU; the check marks stay as the user left them.
    m_controls.sharedProgramEnabled = facts.coreMode != 0;
    m_controls.linuxModeEnabled = IsLinuxCapableCpu(m_controls.cpuNames[index]);
}

CSystemSetupRules::EField CSystemSetupRules::Accept()
{
    const std::string* name = SelectedName();
    if (!name)
        return FIELD_NONE;
    m_chosen.cpuName = *name;
    m_chosen.bigEndian = m_controls.bigEndianSelected;

    // Either option makes the low text a 64-bit number: the whole long key code, or the lower half
    // of a double one.
    const bool wideKeyCode = m_facts.longKeyCode || m_facts.doubleKeyCode;
    if (!m_controls.keyCodeHighText.empty() && m_facts.doubleKeyCode) {
        uint64_t high = 0;
        if (!ParseValue64(&high, m_controls.keyCodeHighText.c_str()))
            return FIELD_KEY_CODE_HIGH;
        m_chosen.keyCodeHigh = high;
    }
    // An empty text is not an error here or in the other text fields: the value chosen before is
    // kept.
    if (!m_controls.keyCodeLowText.empty()) {
        if (wideKeyCode) {
            uint64_t low = 0;
            if (!ParseValue64(&low, m_controls.keyCodeLowText.c_str()))
                return FIELD_KEY_CODE_LOW;
            m_chosen.keyCodeLow = low;
        } else {
            uint32_t low = 0;
            if (!ParseValue32(&low, m_controls.keyCodeLowText.c_str()))
                return FIELD_KEY_CODE_LOW;
            m_chosen.keyCodeLow = low;
        }
    }
    m_chosen.jtagClockIndex = static_cast<uint32_t>(m_controls.jtagClockSelection);
    if (!m_controls.systemClockText.empty()) {
        uint32_t hertz = 0;
        if (!ParseSystemClock(m_controls.systemClockText, &hertz))
            return FIELD_SYSTEM_CLOCK;
        m_chosen.systemClock = hertz;
    }
    m_chosen.sharedProgram = m_controls.sharedProgramChecked;
    // A mark left from an earlier CPU does not count when the accepted CPU is not Linux-capable.
    m_chosen.linuxMode = m_controls.linuxModeChecked && IsLinuxCapableCpu(m_chosen.cpuName);
    return FIELD_NONE;
}

// --- Ether Setup ------------------------------------------------------------------------------------

uint32_t EtherAddressToDisplayOrder(uint32_t networkOrder) { return ntohl(networkOrder); }
uint32_t EtherAddressToNetworkOrder(uint32_t displayOrder) { return htonl(displayOrder); }

std::string FormatIpv4(uint32_t displayOrder)
{
    char text[20];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", displayOrder >> 24, (displayOrder >> 16) & 0xFF,
                  (displayOrder >> 8) & 0xFF, displayOrder & 0xFF);
    return text;
}

bool ParseIpv4(const std::string& text, uint32_t* displayOrder)
{
    const std::string trimmed = TrimBlanks(text);
    uint32_t address = 0;
    size_t start = 0;
    for (int octet = 0; octet < 4; ++octet) {
        // The last octet runs to the end of the text, so in "1.2.3.4.5" it is "4.5", which
        // ParseDigits refuses for its point.
        const size_t end = octet == 3 ? trimmed.size() : trimmed.find('.', start);
        if (end == std::string::npos)
            return false;
        uint32_t value = 0;
        // ParseDigits alone would take five digits, so the length test is what refuses "0001". An
        // empty octet, as in "1..2.3", fails inside ParseDigits.
        if (end - start > 3 || !ParseDigits(trimmed.substr(start, end - start), 255, &value))
            return false;
        address = (address << 8) | value;
        start = end + 1;
    }
    *displayOrder = address;
    return true;
}

bool ParseEtherPort(const std::string& text, uint32_t* port)
{
    return ParseDigits(TrimBlanks(text), 65535, port);
}

// Meant for a text that ParseEtherPort has already refused: it does not test the range itself, so
// any text of digits gets the range message.
std::string EtherPortProblem(const std::string& text)
{
    const std::string digits = TrimBlanks(text);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
        return "Please enter an integer.";
    return "Please enter an integer between 0 and 65535.";
}

// --- External Trigger Setup ---------------------------------------------------------------------------

const char* const kTriggerModeTexts[4] = {"None", "Negative Edge", "Positive Edge", "Both"};

// For example 0x0E gives mode 2 and cores 3. Bits 4-7 are ignored, so they are zero after encoding
// again.
STriggerInput DecodeTriggerByte(uint8_t setting) { return {setting & 3, (setting >> 2) & 3}; }

uint8_t EncodeTriggerByte(int mode, int cores)
{
    // The masks keep each part in its own two bits; mode 2 with cores 3 gives 12 | 2 = 0x0E.
    return static_cast<uint8_t>(((cores << 2) & 0xF) | (mode & 3));
}

CTriggerSetupRules::CTriggerSetupRules(bool onlyFirstTrigger, bool twoCores, const uint8_t setting[4])
    : m_onlyFirstTrigger(onlyFirstTrigger),
      m_twoCores(twoCores)
{
    for (int i = 0; i < 4; ++i)
        m_inputs[i] = DecodeTriggerByte(setting[i]);
}

// Works from the rows passed in, not from the rows decoded at opening, and writes all four bytes,
// including those of disabled rows.
void CTriggerSetupRules::Accept(const int modes[4], const bool cpu0[4], const bool cpu1[4],
                                uint8_t setting[4]) const
{
    for (int i = 0; i < 4; ++i) {
        // A disabled box reads unchecked, as the single-core dialog shows it; a disabled row of a
        // two-core dialog still shows the break cores it was opened with.
        const int cores = (cpu0[i] ? 1 : 0) + (cpu1[i] ? 2 : 0);
        setting[i] = EncodeTriggerByte(modes[i], cores);
    }
}

// --- Command File ------------------------------------------------------------------------------------

std::string CommandFileBrowseFolder(const std::string& lastPath)
{
    if (lastPath.empty())
        return {};
    std::error_code error;
    const std::filesystem::path path(lastPath);
    // The error_code form reports a failed lookup as false instead of throwing. A folder or a
    // missing file gives the empty result too.
    if (!std::filesystem::is_regular_file(path, error))
        return {};
    return path.parent_path().string();
}

// --- Address ------------------------------------------------------------------------------------------

bool ParseAddressText(const std::string& text, uint32_t* address)
{
    // Finds the first character after an optional prefix and blanks, which must be a hexadecimal
    // digit; "0x" alone has none and is refused. ParseHexValue then reads the whole text, prefix
    // included.
    size_t first = text.compare(0, 2, "0x") == 0 || text.compare(0, 2, "0X") == 0 ? 2 : 0;
    first = text.find_first_not_of(' ', first);
    if (first == std::string::npos || HexDigitValue(text[first]) < 0)
        return false;
    return ParseHexValue(address, text.c_str());
}
