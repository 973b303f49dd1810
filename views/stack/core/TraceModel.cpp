/*
 * Keeps the list of recorded branches in step with the core. ActionFor turns a refresh reason into
 * an action, and the caller runs the method that goes with it. TakeStop samples the driver's
 * record count and then calls Fill, which builds the rows through the ITraceTarget port; a later
 * Fill reuses that count until Clear sets it to zero. CTraceDriverTarget forwards each port call
 * to the back end's free functions.
 */
#include "views/stack/core/TraceModel.h"

#include "execution/BranchTrace.h"
#include "execution/TargetState.h"
#include "foundation/Error.h"
#include "shell/core/FrameFacade.h"

#include <algorithm>
#include <optional>

namespace {

// What an info tip holds at most, its end included.
constexpr size_t kTipBufferSize = 1024;

}  // namespace

// ---- the real driver -------------------------------------------------------------------------------------

const STraceRecord* CTraceDriverTarget::GetRecords() { return GetTraceRecords(); }

uint32_t CTraceDriverTarget::GetRecordCount() { return GetTraceRecordCount(); }

uint32_t CTraceDriverTarget::GetCapacity() { return GetTraceCapacity(); }

uint32_t CTraceDriverTarget::GetAddressMask() { return GetTraceAddressMask(); }

bool CTraceDriverTarget::IsAttached() { return IsTraceDriverAttached(); }

void CTraceDriverTarget::Attach() { AttachTraceDriver(); }

void CTraceDriverTarget::Detach() { DetachTraceDriver(); }

bool CTraceDriverTarget::IsHalted() { return IsCurrentCoreHalted(); }

std::string CTraceDriverTarget::LocationOf(uint32_t address) { return FormatTraceLocation(address); }

void CTraceDriverTarget::ShowAddress(uint32_t address, uint32_t mask) { GoToTraceAddress(address, mask); }

// ---- the model ------------------------------------------------------------------------------------------

ETraceRowsAction CTraceModel::ActionFor(ERefreshReason reason, bool programLoaded, bool halted)
{
    switch (reason) {
    case ERefreshReason::Stopped: return ETraceRowsAction::TakeStop;
    case ERefreshReason::SetupChanged: return ETraceRowsAction::NewCpu;
    case ERefreshReason::TargetRefresh: return ETraceRowsAction::Clear;
    // Loading without a program clears even while halted; with one, the rule is that of a register
    // change: rebuild when halted, keep the rows while running.
    case ERefreshReason::ProgramLoaded:
        if (!programLoaded)
            return ETraceRowsAction::Clear;
        [[fallthrough]];
    case ERefreshReason::RegisterChanged: return halted ? ETraceRowsAction::Fill : ETraceRowsAction::Keep;
    default: return ETraceRowsAction::Keep;
    }
}

int CTraceModel::Fill(int rememberedRow)
{
    // Emptied first, so an error thrown while the rows are built leaves no rows of an earlier
    // stop.
    m_rows.clear();
    const STraceRecord* records = m_target.GetRecords();
    // Never more records than the last read returned, nor than the buffer holds.
    const uint32_t count = std::min({m_recordCount, m_target.GetRecordCount(), m_target.GetCapacity()});
    // With 40 records counted at the stop, 12 reported now and a capacity of 1024, 12 are used.
    // After Clear the stored count is 0, so nothing is listed until the next TakeStop.
    m_rows = BuildTraceRows(records, count, m_displayPoints,
                            [this](uint32_t address) { return m_target.LocationOf(address); });
    return RestoredTraceRow(rememberedRow, RowCount());
}

int CTraceModel::TakeStop(int rememberedRow)
{
    // Stored before Fill, which caps the rows by it.
    m_recordCount = m_target.GetRecordCount();
    return Fill(rememberedRow);
}

void CTraceModel::Clear()
{
    m_rows.clear();
    m_recordCount = 0;
}

void CTraceModel::NewCpu()
{
    // A CError from attaching is held back so that the rows and the points are still reset, then
    // thrown to the caller.
    std::optional<CError> failure;
    if (m_target.IsHalted()) {
        try {
            m_target.Attach();
        } catch (const CError& error) {
            failure = error;
        }
    }
    Clear();
    m_displayPoints = DefaultTracePoints(m_target.GetCapacity());
    if (failure)
        throw *failure;
}

void CTraceModel::ApplySetup(bool enable, uint32_t displayPoints)
{
    std::optional<CError> failure;
    // Accepting the dialog with nothing but new points leaves the driver alone.
    if (enable != m_target.IsAttached()) {
        try {
            if (enable)
                m_target.Attach();
            else
                m_target.Detach();
        } catch (const CError& error) {
            failure = error;
        }
    }
    // The rows stay as they are; the new number counts from the next Fill.
    m_displayPoints = displayPoints;
    if (failure)
        throw *failure;
}

void CTraceModel::GoToRow(int row)
{
    // A row of -1 or one past the end is ignored, so a selection from before a rebuild does no
    // harm here.
    if (row >= 0 && row < RowCount())
        m_target.ShowAddress(m_rows[static_cast<size_t>(row)].address, m_target.GetAddressMask());
}

std::string CTraceModel::TipOfRow(int row)
{
    std::string tip = row >= 0 ? TraceRowTip(row) : std::string();
    if (tip.size() > kTipBufferSize - 1)
        tip.resize(kTipBufferSize - 1);
    return tip;
}
