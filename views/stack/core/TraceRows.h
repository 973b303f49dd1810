#pragma once
// The rows of the "Branch Trace" pane without a widget, and the rules of its "Trace Setup" dialog.
//
// Each recorded branch shows as two rows, newest branch first: its destination (empty label,
// image 0), then the branch instruction labelled with its point number (0 for the newest branch,
// -1 for the one before, ...; image 1). A row's data is the address it shows. The records come
// from the trace driver oldest first; how many of the newest are shown is the pane's display
// points, and never more than the last read returned.

#include "execution/BranchTrace.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct STraceRow {
    std::string label;     // column 0
    int image = 0;         // 0 destination, 1 branch
    uint32_t address = 0;  // the row's data, shown in column 1
    std::string addressText;
    std::string location;  // column 2
};

using TraceLocationText = std::function<std::string(uint32_t address)>;

// The rows of the newest records: recordCount records at `records` (null: none), at most
// displayPoints of them.
std::vector<STraceRow> BuildTraceRows(const STraceRecord* records, uint32_t recordCount,
                                      uint32_t displayPoints, const TraceLocationText& location);

// " % 4d" of -pair: the label of a branch row.
std::string TracePointLabel(uint32_t pair);
// The info tip of a row: "Point %-d: " with -(row / 2), then "Destination" or "Branch".
std::string TraceRowTip(int row);
// The row selected again after the rows were rebuilt: the remembered one while it is still
// listed, else none (-1).
int RestoredTraceRow(int rememberedRow, int rowCount);

// The location text of a trace address: the address ANDed with the driver's mask, looked up within
// the compile unit that holds it: "%s + 0x%X" in a function, else the Symbol window's name, else
// "%s Line %d (+0x%X)" of a line row that names a file, else empty. No program: empty.
std::string FormatTraceLocation(uint32_t address);

// The display points after a new CPU definition: the capacity, at most 16.
constexpr uint32_t kDefaultTracePoints = 16;
uint32_t DefaultTracePoints(uint32_t capacity);

// The state of the "Trace Setup" dialog's controls: the check box, the points button with its two
// texts, the number edit and its spin control.
class CTraceSetupState {
public:
    // maximum: the trace buffer's capacity; defaultPoints: the smaller of it and 16.
    CTraceSetupState(uint32_t maximum, uint32_t defaultPoints, bool enable, uint32_t displayPoints);

    uint32_t Maximum() const { return m_maximum; }
    uint32_t DefaultPoints() const { return m_defaultPoints; }
    bool Enabled() const { return m_enable; }
    // "Default", or "Max = %d" of the maximum.
    std::string ButtonText() const;
    bool ButtonReadsDefault() const { return m_defaultShown; }
    bool ButtonEnabled() const { return m_buttonEnabled; }
    // The edit and the spin control.
    bool NumberEnabled() const { return m_enable; }
    uint32_t Points() const { return m_points; }

    // "Trace Enable" clicked.
    void EnableClicked(bool checked);
    // The points button clicked: the number the edit receives (and the edit's change follows).
    uint32_t ButtonClicked();
    // The edit's number changed.
    void NumberChanged(uint32_t number);
    // Whether OK may take the number (0 to the maximum).
    bool AcceptsPoints(uint32_t number) const { return number <= m_maximum; }

private:
    uint32_t m_maximum;
    uint32_t m_defaultPoints;
    bool m_enable;
    uint32_t m_points;
    bool m_defaultShown = false;
    bool m_buttonEnabled = false;
};
