#pragma once
// The "Branch Trace" pane without a widget: the display points and the record count of the last
// stop, the rows built from the trace driver's records through a port, the row selected again
// after a rebuild, the code view sent to a row's address, what each refresh does, and the "Trace
// Setup" dialog's outcome (the driver attached or detached, the points taken).
//
// The pane hands in the real driver (CTraceDriverTarget); tests give their own. Reads need the
// probe link: the pane holds it, or serves the worker's stop report, around the calls that read.

#include "shell/core/FramePanes.h"
#include "views/stack/core/TraceRows.h"

#include <cstdint>
#include <string>
#include <vector>

// What the Branch Trace pane asks of the trace driver and the core.
class ITraceTarget {
public:
    virtual ~ITraceTarget() = default;
    // The records of the last read, oldest first (null: none), and their count.
    virtual const STraceRecord* GetRecords() = 0;
    virtual uint32_t GetRecordCount() = 0;
    virtual uint32_t GetCapacity() = 0;
    virtual uint32_t GetAddressMask() = 0;
    virtual bool IsAttached() = 0;
    // Attaching and detaching need the link.
    virtual void Attach() = 0;
    virtual void Detach() = 0;
    virtual bool IsHalted() = 0;
    // The location text of an address (see FormatTraceLocation).
    virtual std::string LocationOf(uint32_t address) = 0;
    // The code view on the address.
    virtual void ShowAddress(uint32_t address, uint32_t mask) = 0;
};

// The driver and the core as the back end has them.
class CTraceDriverTarget final : public ITraceTarget {
public:
    const STraceRecord* GetRecords() override;
    uint32_t GetRecordCount() override;
    uint32_t GetCapacity() override;
    uint32_t GetAddressMask() override;
    bool IsAttached() override;
    void Attach() override;
    void Detach() override;
    bool IsHalted() override;
    std::string LocationOf(uint32_t address) override;
    void ShowAddress(uint32_t address, uint32_t mask) override;
};

// What a refresh does to the rows.
enum class ETraceRowsAction {
    Keep,
    // The record count of the stop's read taken, the rows built.
    TakeStop,
    // Rows and record count cleared.
    Clear,
    // The rows built again (the link is needed).
    Fill,
    // A new CPU definition: the driver attached while halted, rows cleared, default points.
    NewCpu,
};

class CTraceModel {
public:
    explicit CTraceModel(ITraceTarget& target) : m_target(target) { }

    static ETraceRowsAction ActionFor(ERefreshReason reason, bool programLoaded, bool halted);

    // The rows from the records of the last read; the remembered row is selected again while it is
    // still listed. Returns the row to select, or -1.
    int Fill(int rememberedRow);
    // The stop: the count of the read the stop made, then the rows.
    int TakeStop(int rememberedRow);
    void Clear();
    // Rows only (the target runs, a new font).
    void ClearRows() { m_rows.clear(); }
    // A new CPU definition: the driver attached while the core is halted (the link is held; an
    // error passes on after the rest is done), rows cleared, display points the capacity, at most
    // 16.
    void NewCpu();
    // "Trace Setup" accepted: the driver attached or detached when that changed (the link is held;
    // an error passes on after the points are taken), the points taken.
    void ApplySetup(bool enable, uint32_t displayPoints);

    const std::vector<STraceRow>& Rows() const { return m_rows; }
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    // The code view on the row's address.
    void GoToRow(int row);
    // The row's info tip, empty for none; at most 1023 characters.
    static std::string TipOfRow(int row);
    bool IsSetupOffered() { return m_target.IsHalted(); }

    uint32_t DisplayPoints() const { return m_displayPoints; }
    void SetDisplayPoints(uint32_t points) { m_displayPoints = points; }
    uint32_t RecordCount() const { return m_recordCount; }

private:
    ITraceTarget& m_target;
    std::vector<STraceRow> m_rows;
    uint32_t m_displayPoints = 0;
    uint32_t m_recordCount = 0;
};
