/*
 * Turns the current core's call chain into rows and carries out the pane's commands on it.
 * CCallChainTarget forwards the port's calls to the back end, and CCallStackModel works only
 * through that port. ReadRows takes a snapshot that the row functions use until the next read or
 * Clear, whereas the enable tests and tips also ask the target for its present state. Commands
 * that depend on a row first map it to a frame with FrameOfRow.
 */
#include "views/stack/core/CallStackModel.h"

#include "debuginfo/CallStack.h"
#include "execution/RunCommands.h"
#include "execution/RunControl.h"
#include "execution/TargetState.h"
#include "shell/core/FrameFacade.h"

#include <cstdio>

namespace {

constexpr const char* kUnknownFunction = "[Unknown]";
// What an info tip holds at most, its end included.
constexpr size_t kTipBufferSize = 1024;

// Pads with zeros to eight digits, so 0x1F becomes "0000001F".
std::string Hex8(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

}  // namespace

// ---- the real chain ------------------------------------------------------------------------------------

int CCallChainTarget::GetFrameCount() { return GetCallFrameCount(); }

std::string CCallChainTarget::GetFunctionName(int frame)
{
    // A std::string must not be built from a null pointer; the empty name later makes ReadRows
    // show "[Unknown]".
    const char* name = GetCallFrameFunctionName(frame);
    return name ? name : std::string();
}

uint32_t CCallChainTarget::GetFramePc(int frame) { return GetCallFramePc(frame); }

uint32_t CCallChainTarget::GetSelectedReturnAddress() { return GetSelectedFrameReturnAddress(); }

uint32_t CCallChainTarget::GetCallerStack(int frame) { return GetCallFrameCallerStack(frame); }

bool CCallChainTarget::GetFrameTip(std::string& tip, int frame) { return GetCallFrameTip(tip, frame); }

void CCallChainTarget::RebuildChain() { RebuildCallChain(::GetStopPc(), false); }

bool CCallChainTarget::HasChain() { return HasCallChain(); }

int CCallChainTarget::GetSelectedFrame() { return GetSelectedCallFrame(); }

void CCallChainTarget::SetSelectedFrame(int frame) { SetSelectedCallFrame(frame); }

int CCallChainTarget::GetChainDepth() { return GetCallChainDepth(); }

void CCallChainTarget::SetChainDepth(int levels) { SetCallChainDepth(levels); }

// The leading :: selects the free function. Without it the method would call itself without end;
// the same holds for RunUntilReturn and StepOut below.
uint32_t CCallChainTarget::GetStopPc() { return ::GetStopPc(); }

std::string CCallChainTarget::GetStopPosition() { return FormatStopPosition(); }

bool CCallChainTarget::IsHalted() { return IsCurrentCoreHalted(); }

bool CCallChainTarget::IsStopped() { return IsCurrentCoreStopped(); }

bool CCallChainTarget::IsStoppedWithProgram() { return IsCurrentCoreStoppedWithProgram(); }

void CCallChainTarget::RunUntilReturn(uint32_t address, uint32_t callerStack)
{
    ::RunUntilReturn(address, callerStack);
}

void CCallChainTarget::StepOut() { ::StepOut(); }

void CCallChainTarget::ShowFrame(int frame) { SelectCallFrame(static_cast<unsigned>(frame)); }

// ---- the model ------------------------------------------------------------------------------------------

void CCallStackModel::ReadRows()
{
    // The rows are built apart and moved into m_rows last, so a read that throws leaves the former
    // rows in place.
    SCallFrameRows result;
    const int count = m_target.GetFrameCount();
    if (count > 0) {
        result.frames = true;
        for (int i = 0; i < count; ++i) {
            const std::string name = m_target.GetFunctionName(i);
            result.rows.push_back({name.empty() ? kUnknownFunction : name, Hex8(m_target.GetFramePc(i)), i});
        }
        result.returnAddress = m_target.GetSelectedReturnAddress();
        result.returnCallerStack = m_target.GetCallerStack(m_target.GetSelectedFrame());
        // These copies lie outside m_rows, so Clear and a read without frames leave them as they
        // were. StepOut does not use them then, because fewer than two rows are listed.
        m_returnAddress = result.returnAddress;
        m_returnCallerStack = result.returnCallerStack;
    } else {
        result.rows.push_back({m_target.GetStopPosition(), Hex8(m_target.GetStopPc()), 0});
    }
    const int selected = m_target.GetSelectedFrame();
    // With three rows and frame 5 selected the defaults stay: no selected row, and the colours of
    // frame 0.
    if (selected >= 0 && selected < static_cast<int>(result.rows.size())) {
        result.selectedRow = selected;
        result.colourFrame = selected;
    }
    m_rows = std::move(result);
}

// The -1 for a row outside the list is what SelectRow, PlanReturn and TipOfRow test for.
int CCallStackModel::FrameOfRow(int row) const
{
    return row >= 0 && row < RowCount() ? m_rows.rows[static_cast<size_t>(row)].frame : -1;
}

// A stop is read whether or not halted is set. An unloaded program empties the rows even while the
// core runs, but a loaded one falls through to the same halted test as a target refresh or a
// changed register.
ECallRowsAction CCallStackModel::ActionFor(ERefreshReason reason, bool programLoaded, bool halted)
{
    switch (reason) {
    case ERefreshReason::Stopped: return ECallRowsAction::Read;
    case ERefreshReason::ProgramLoaded:
        if (!programLoaded)
            return ECallRowsAction::Empty;
        [[fallthrough]];
    case ERefreshReason::TargetRefresh:
    case ERefreshReason::RegisterChanged:
        return halted ? ECallRowsAction::ReadAndToolbar : ECallRowsAction::Keep;
    default: return ECallRowsAction::Keep;
    }
}

bool CCallStackModel::SelectRow(int row)
{
    // The stop-position row also carries frame 0, so FrameOfRow cannot tell it from a real
    // innermost frame; HasChain has to be asked as well.
    if (row < 0 || !m_target.HasChain())
        return false;
    const int frame = FrameOfRow(row);
    if (frame < 0)
        return false;
    m_target.SetSelectedFrame(frame);
    // Only the colour frame is updated in the snapshot; the rows themselves are not read again.
    m_rows.colourFrame = frame;
    m_target.ShowFrame(frame);
    return true;
}

void CCallStackModel::ShowRowAgain(int row)
{
    if (row >= 0)
        m_target.ShowFrame(FrameOfRow(row));
}

void CCallStackModel::StepOut()
{
    // One listed row, or three rows with a return address of 0, both lead to the target's own Step
    // Out.
    if (StepOutRunsToReturnAddress(RowCount(), m_returnAddress))
        m_target.RunUntilReturn(m_returnAddress, m_returnCallerStack);
    else
        m_target.StepOut();
}

SReturnPlan CCallStackModel::PlanReturn(int row)
{
    SReturnPlan plan;
    const int frame = FrameOfRow(row);
    // Frame 0 has no inner frame whose return could be awaited, so it becomes a Step Out; -1
    // becomes None, which RunReturn ignores.
    if (frame <= 0) {
        plan.kind = frame == 0 ? SReturnPlan::StepOut : SReturnPlan::None;
        return plan;
    }
    // For frame 2 the plan holds the PC of frame 2 and the caller stack of frame 1.
    plan.kind = SReturnPlan::RunUntilReturn;
    plan.address = m_target.GetFramePc(frame);
    // The return into this frame is the one out of the frame it called.
    plan.callerStack = m_target.GetCallerStack(frame - 1);
    return plan;
}

// Works from the plan alone and reads nothing from the chain.
void CCallStackModel::RunReturn(const SReturnPlan& plan)
{
    if (plan.kind == SReturnPlan::StepOut)
        m_target.StepOut();
    else if (plan.kind == SReturnPlan::RunUntilReturn)
        m_target.RunUntilReturn(plan.address, plan.callerStack);
}

// The depth is stored even when the core is not stopped; false then tells the caller not to read
// the chain again now.
bool CCallStackModel::SetLevels(int levels)
{
    m_target.SetChainDepth(levels);
    return m_target.IsStopped();
}

void CCallStackModel::ReadChainAgain()
{
    // The rebuild must come first, or ReadRows would list the chain at the old depth.
    m_target.RebuildChain();
    ReadRows();
}

bool CCallStackModel::IsReturnOffered(int row)
{
    return ::IsReturnOffered(FrameOfRow(row), m_target.IsStoppedWithProgram());
}

bool CCallStackModel::IsDisplayLevelsOffered()
{
    // Asks the target for its frames, because RowCount would also count the stop-position row.
    return ::IsDisplayLevelsOffered(m_target.GetFrameCount(), m_target.IsStoppedWithProgram());
}

std::string CCallStackModel::TipOfRow(int row)
{
    const int frame = FrameOfRow(row);
    std::string tip;
    // The order matters: the tip is requested only for a valid frame of an existing chain.
    if (frame < 0 || !m_target.HasChain() || !m_target.GetFrameTip(tip, frame))
        return std::string();
    // A tip of 2000 characters is cut to 1023, which leaves one place in the 1024 for the end.
    if (tip.size() > kTipBufferSize - 1)
        tip.resize(kTipBufferSize - 1);
    return tip;
}
