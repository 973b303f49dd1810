#include "shell/core/FramePanes.h"

#include "foundation/AppMessages.h"
#include "res/StringTable.h"

#include <cstdio>

namespace {

constexpr uint32_t kStringLine = 2230;
constexpr uint32_t kStringColumn = 2231;

using P = EPane;
using S = EDockSide;
using F = EFirstPlace;

const std::array<SPaneRow, kPaneCount> kPanes = {{
    {P::Registers, 145, 32804, 200, 100, S::Right, F::DockedAtEdge, P::Registers},
    {P::Breakpoints, 141, 32802, 400, 200, S::Bottom, F::DockedAtEdge, P::Breakpoints},
    {P::Functions, 143, 32806, 200, 100, S::Left, F::DockedAtEdge, P::Functions},
    {P::CallStack, 146, 32807, 800, 200, S::Bottom, F::TabBeside, P::Watch},
    {P::BranchTrace, 147, 32808, 800, 200, S::Bottom, F::TabBeside, P::Memory1},
    {P::Watch, 142, 32803, 800, 200, S::Bottom, F::LeftOfBreakpoints, P::Breakpoints},
    {P::Peripheral, 190, 33037, 800, 200, S::Bottom, F::TabBeside, P::BranchTrace},
    {P::Log, 148, 32809, 800, 200, S::Bottom, F::TabBeside, P::CallStack},
    {P::Memory1, 155, 32814, 800, 200, S::Bottom, F::TabBeside, P::Breakpoints},
    {P::Memory2, 156, 32815, 800, 200, S::Bottom, F::FloatingHidden, P::Memory2},
    {P::Memory3, 157, 32816, 800, 200, S::Bottom, F::FloatingHidden, P::Memory3},
    {P::Memory4, 158, 32817, 800, 200, S::Bottom, F::FloatingHidden, P::Memory4},
    {P::Memory5, 159, 32818, 800, 200, S::Bottom, F::FloatingHidden, P::Memory5},
    {P::Memory6, 160, 32819, 800, 200, S::Bottom, F::FloatingHidden, P::Memory6},
    {P::Memory7, 161, 32820, 800, 200, S::Bottom, F::FloatingHidden, P::Memory7},
    {P::Memory8, 162, 32821, 800, 200, S::Bottom, F::FloatingHidden, P::Memory8},
}};

constexpr EPane kRunStateOrder[] = {P::Registers,  P::Breakpoints, P::CallStack, P::BranchTrace, P::Watch,
                                    P::Peripheral, P::Memory1,     P::Memory2,   P::Memory3,     P::Memory4,
                                    P::Memory5,    P::Memory6,     P::Memory7,   P::Memory8};

IPaneLink DefaultPaneLink;
IPaneLink* InstalledPaneLink = &DefaultPaneLink;

// A change notice goes to the pane's refresh entry, under the relay's one refresh; a failed pane
// is shown and the next pane is told.
intptr_t Tell(IFramePane* pane, const SMessage& message, intptr_t previous, const CPaneRefresh* refresh)
{
    if (!pane)
        return previous;
    if (!refresh)
        return pane->OnPaneMessage(message);
    try {
        pane->Refresh(*refresh);
    } catch (const CError& error) {
        refresh->Failed(error);
    }
    return 0;
}

// The relay's one refresh when the message is a change notice; null for the others.
const CPaneRefresh* StartRefresh(std::optional<CPaneRefresh>& refresh, const SMessage& message)
{
    if (const std::optional<ERefreshReason> reason = RefreshReasonOf(message.message))
        return &refresh.emplace(*reason, message.wParam, message.lParam);
    return nullptr;
}

// The table text with its one number conversion replaced by the number, formatted here (the
// table text is never used as a format).
std::string FillNumber(uint32_t stringId, const char* conversion, int value)
{
    std::string text = LoadResourceString(stringId);
    const size_t at = text.find(conversion);
    if (at == std::string::npos)
        return text;
    char number[32];
    std::snprintf(number, sizeof number, conversion[1] == ' ' && conversion[2] == '4' ? "% 4d" : "% 3d",
                  value);
    text.replace(at, std::char_traits<char>::length(conversion), number);
    return text;
}

}  // namespace

void SetPaneLink(IPaneLink* link) { InstalledPaneLink = link ? link : &DefaultPaneLink; }

IPaneLink& PaneLink() { return *InstalledPaneLink; }

CPaneRefresh::~CPaneRefresh()
{
    if (m_linkTaken)
        PaneLink().GiveBack(m_failed);
}

void CPaneRefresh::NeedLink() const
{
    if (m_linkTaken)
        return;
    PaneLink().Take();
    m_linkTaken = true;
}

void CPaneRefresh::Failed(const CError& error) const
{
    m_failed = true;
    PaneLink().Report(error);
}

std::optional<ERefreshReason> RefreshReasonOf(uint32_t message)
{
    switch (message) {
    case UWM_TARGET_REFRESH: return ERefreshReason::TargetRefresh;
    case UWM_SETUP_CHANGED: return ERefreshReason::SetupChanged;
    case UWM_PROGRAM_LOADED: return ERefreshReason::ProgramLoaded;
    case UWM_REGISTER_CHANGED: return ERefreshReason::RegisterChanged;
    case UWM_MEMORY_CHANGED: return ERefreshReason::MemoryChanged;
    default: return std::nullopt;
    }
}

const std::array<SPaneRow, kPaneCount>& PaneTable() { return kPanes; }

const SPaneRow& PaneRow(EPane pane) { return kPanes[static_cast<size_t>(pane)]; }

void CFramePanes::Broadcast(const SMessage& message)
{
    std::optional<CPaneRefresh> refresh;
    const CPaneRefresh* each = StartRefresh(refresh, message);
    Tell(m_globalWindow, message, 0, each);
    Tell(m_symbolWindow, message, 0, each);
    Tell(m_codeView, message, 0, each);
    for (IFramePane* pane : m_panes)
        Tell(pane, message, 0, each);
}

intptr_t CFramePanes::SendToPanes(const SMessage& message)
{
    std::optional<CPaneRefresh> refresh;
    const CPaneRefresh* each = StartRefresh(refresh, message);
    intptr_t result = 0;
    result = Tell(m_globalList, message, result, each);
    result = Tell(m_symbolList, message, result, each);
    result = Tell(m_codeView, message, result, each);
    for (IFramePane* pane : m_panes)
        result = Tell(pane, message, result, each);
    return result;
}

template <class Action> void CFramePanes::ForRunStateOrder(Action action)
{
    if (m_codeView)
        action(*m_codeView);
    for (EPane pane : kRunStateOrder)
        if (IFramePane* handler = m_panes[static_cast<int>(pane)])
            action(*handler);
}

void CFramePanes::EnterRunningState()
{
    ForRunStateOrder([](IFramePane& pane) { pane.OnTargetRunning(); });
}

std::vector<CError> CFramePanes::EnterStoppedState()
{
    // The back end's stop report holds the link; a pane whose re-read fails does not keep the
    // panes after it from refreshing.
    const CPaneRefresh stop(ERefreshReason::Stopped);
    std::vector<CError> failures;
    ForRunStateOrder([&stop, &failures](IFramePane& pane) {
        try {
            pane.Refresh(stop);
        } catch (const CError& error) {
            failures.push_back(error);
        }
    });
    return failures;
}

void CFramePanes::NotifyBreakChanged(int breakIndex, int change)
{
    auto tell = [&](IFramePane* pane) {
        if (pane)
            pane->OnBreakChanged(breakIndex, change);
    };
    tell(m_globalWindow);
    tell(m_symbolWindow);
    tell(m_codeView);
    for (IFramePane* pane : m_panes)
        tell(pane);
}

void CFramePanes::NotifyCallFrameChanged()
{
    for (IFramePane* pane : m_panes)
        if (pane)
            pane->OnCallFrameChanged();
}

std::string FormatStatusLine(int line) { return FillNumber(kStringLine, "% 4d", line + 1); }

std::string FormatStatusColumn(int column) { return FillNumber(kStringColumn, "% 3d", column + 1); }

std::string LinkNameOfTransport(int transportKind)
{
    switch (transportKind) {
    case 0: return "USB";
    case 1: return "Kite USB";
    case 2: return "Kite Ether";
    default: return {};
    }
}
