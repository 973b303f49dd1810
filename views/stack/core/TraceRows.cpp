/*
 * Turns branch records into display rows, finds a location text for an address and keeps the setup
 * dialog's control state consistent. BuildTraceRows asks the location function it is given for the
 * text of both addresses of a branch, and its order of two rows per branch is what TraceRowTip
 * counts on. FormatTraceLocation goes from the most to the least exact source of a name and ends
 * in an empty text. CTraceSetupState touches no widget: its owner passes clicks and numbers in and
 * reads the texts and flags back.
 */
#include "views/stack/core/TraceRows.h"

#include "debuginfo/AccessLayer.h"
#include "debuginfo/Entries.h"
#include "execution/TargetState.h"
#include "foundation/Path.h"
#include "res/StringTable.h"
#include "shell/core/FrameFacade.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint32_t kStringLineOffset = 2232;      // "%s Line %d (+0x%X)"
constexpr uint32_t kStringFunctionOffset = 2233;  // "%s + 0x%X"

std::string Hex8(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// The arguments go straight to snprintf, so their types and order must match the format, also when
// it comes from the string table; strings are passed as c_str().
template <class... Arguments> std::string Format(const std::string& format, Arguments... arguments)
{
    const int length = std::snprintf(nullptr, 0, format.c_str(), arguments...);
    if (length <= 0)
        return {};
    // One byte more than the text for snprintf's terminator, cut off again below.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format.c_str(), arguments...);
    text.resize(static_cast<size_t>(length));
    return text;
}

}  // namespace

std::vector<STraceRow> BuildTraceRows(const STraceRecord* records, uint32_t recordCount,
                                      uint32_t displayPoints, const TraceLocationText& location)
{
    std::vector<STraceRow> rows;
    if (!records)
        return rows;
    // Compared before subtracting, as the unsigned difference would wrap: 5 records and 16 points
    // give 0, 40 records and 16 points give 24, so records 39 down to 24 are shown.
    const uint32_t first = recordCount > displayPoints ? recordCount - displayPoints : 0;
    uint32_t pair = 0;
    // The index runs one above the record it reads, so the loop can end at 0 without wrapping.
    for (uint32_t index = recordCount; index > first; --index, ++pair) {
        const STraceRecord& record = records[index - 1];
        // Branch n fills rows 2n and 2n + 1, destination first.
        rows.push_back({"", 0, record.destination, Hex8(record.destination), location(record.destination)});
        rows.push_back(
            {TracePointLabel(pair), 1, record.source, Hex8(record.source), location(record.source)});
    }
    return rows;
}

std::string TracePointLabel(uint32_t pair) { return Format(" % 4d", -static_cast<int>(pair)); }

std::string TraceRowTip(int row)
{
    if (row < 0)
        return {};
    // Row 5 gives 5 / 2 = 2 and an odd remainder, so "Point -2: Branch".
    return Format("Point %-d: ", -(row / 2)) + (row % 2 == 0 ? "Destination" : "Branch");
}

int RestoredTraceRow(int rememberedRow, int rowCount)
{
    return rememberedRow >= 0 && rememberedRow < rowCount ? rememberedRow : -1;
}

std::string FormatTraceLocation(uint32_t address)
{
    if (!HasCurrentCoreProgram())
        return {};
    const uint32_t mask = GetTraceAddressMask();
    const uint32_t masked = address & mask;
    SUnitAddress unitAddress{0, masked};
    // The unit in unitAddress is used further down just when this succeeds.
    const bool inUnit = FindUnitOfMaskedAddress(unitAddress, mask);
    if (inUnit) {
        SCodeRange range{};
        if (CEntrySubProgram* function = FindFunctionByAddressInUnit(&range, unitAddress)) {
            std::string name;
            GetFunctionDisplayName(name, function);
            return Format(LoadResourceString(kStringFunctionOffset), name.c_str(),
                          unitAddress.address - range.start);
        }
    }
    // Tried even when no unit holds the address, since a symbol may still name it.
    std::string symbol;
    if (LookupSymbolName(masked, &symbol))
        return symbol;
    if (!inUnit)
        return {};
    SSourcePosition position{unitAddress.unit, 0, 0, unitAddress.address};
    if (!FindSourcePositionInUnit(position, unitAddress.unit) || position.file == 0)
        return {};
    const CFileName* file = GetSourceFile(position);
    if (!file)
        return {};
    return Format(LoadResourceString(kStringLineOffset), FindFileName(file->path.c_str()), position.line,
                  unitAddress.address - position.address);
}

uint32_t DefaultTracePoints(uint32_t capacity) { return std::min(capacity, kDefaultTracePoints); }

// --- Trace Setup -----------------------------------------------------------------------------------------

CTraceSetupState::CTraceSetupState(uint32_t maximum, uint32_t defaultPoints, bool enable,
                                   uint32_t displayPoints)
    : m_maximum(maximum),
      m_defaultPoints(defaultPoints),
      m_enable(enable),
      m_points(displayPoints)
{
    bool usable = true;
    // With equal maximum and default the button has a single number to offer and is of use while
    // the points differ from it. Otherwise it switches between two: maximum 1024, default 16 and
    // 1024 points make it read "Default".
    if (m_maximum == m_defaultPoints)
        usable = m_points != m_maximum;
    else
        m_defaultShown = m_points == m_maximum;
    m_buttonEnabled = m_enable && usable;
}

std::string CTraceSetupState::ButtonText() const
{
    return m_defaultShown ? std::string("Default") : Format("Max = %d", static_cast<int>(m_maximum));
}

void CTraceSetupState::EnableClicked(bool checked)
{
    m_enable = checked;
    m_buttonEnabled = checked && (m_maximum != m_defaultPoints || m_points != m_maximum);
}

uint32_t CTraceSetupState::ButtonClicked()
{
    const uint32_t number = m_defaultShown ? m_defaultPoints : m_maximum;
    // The state changes here already, so the same number coming back from the edit alters nothing.
    // With 1024 and 16, a click on "Max = 1024" gives 1024 and turns the text to "Default"; the
    // next click gives 16 and turns it back.
    NumberChanged(number);
    return number;
}

void CTraceSetupState::NumberChanged(uint32_t number)
{
    m_points = number;
    if (m_maximum == m_defaultPoints) {
        m_buttonEnabled = number != m_maximum;
    } else if (number == m_maximum && !m_defaultShown) {
        m_defaultShown = true;
    } else if (number != m_maximum && m_defaultShown) {
        m_defaultShown = false;
    }
}
