/*
 * Keeps the table of a main window's panes and walks the panes in fixed orders to pass on
 * messages, run and stop states, breakpoint changes and call-frame changes. A message that
 * RefreshReasonOf recognises becomes one CPaneRefresh shared by the whole walk; other messages go
 * to OnPaneMessage. The first pane that needs the probe link takes it through the installed
 * IPaneLink, and the destructor of the refresh gives it back after the walk. The installed link is
 * a single pointer for the whole process, while the pane slots belong to each CFramePanes and may
 * be null.
 */
#include "shell/core/FramePanes.h"

#include "foundation/AppMessages.h"
#include "res/StringTable.h"
#include "shell/core/PaneCommands.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint32_t kStringLine = 2230;
constexpr uint32_t kStringColumn = 2231;

using P = EPane;
using S = EDockSide;
using F = EFirstPlace;
using M = EViewMenu;

// The rows must stand in the order of EPane, because PaneRow uses the enumerator's value as the
// index: P::Watch is 5 and its row is the sixth. A row left out would still compile, with the last
// element filled with zeros.
const std::array<SPaneRow, kPaneCount> kPanes = {{
    {P::Registers, 145, kCommandRegistersView, "&Registers View\tCtrl+3", 3, M::Main, 200, 100, S::Right,
     F::DockedAtEdge, P::Registers},
    {P::Breakpoints, 141, kCommandBreakpointsView, "&Breakpoints View\tCtrl+2", 2, M::Main, 400, 200,
     S::Bottom, F::DockedAtEdge, P::Breakpoints},
    {P::Functions, 143, kCommandFunctionsView, "&Functions View\tCtrl+5", 5, M::Main, 200, 100, S::Left,
     F::DockedAtEdge, P::Functions},
    {P::CallStack, 146, kCommandCallStackView, "&Call Stack View\tCtrl+6", 6, M::Main, 800, 200, S::Bottom,
     F::TabBeside, P::Watch},
    // Ctrl+8 shows Branch Trace and Ctrl+9 Peripheral; each label names the key that acts.
    {P::BranchTrace, 147, kCommandBranchTraceView, "Branch &Trace View\tCtrl+8", 8, M::Main, 800, 200,
     S::Bottom, F::TabBeside, P::Memory1},
    {P::Watch, 142, kCommandWatchView, "&Watch View\tCtrl+4", 4, M::Main, 800, 200, S::Bottom,
     F::LeftOfBreakpoints, P::Breakpoints},
    {P::Peripheral, 190, kCommandPeripheralView, "&Peripheral View\tCtrl+9", 9, M::Main, 800, 200, S::Bottom,
     F::TabBeside, P::BranchTrace},
    {P::Log, 148, kCommandLogView, "&Log View\tCtrl+7", 7, M::Main, 800, 200, S::Bottom, F::TabBeside,
     P::CallStack},
    // Ctrl+1 shows Memory 1; the submenu's title names the key.
    {P::Memory1, 155, kCommandMemory1View, "Memory &1", 1, M::Memory, 800, 200, S::Bottom, F::TabBeside,
     P::Breakpoints},
    {P::Memory2, 156, kCommandMemory2View, "Memory &2", 0, M::Memory, 800, 200, S::Bottom, F::FloatingHidden,
     P::Memory2},
    {P::Memory3, 157, kCommandMemory3View, "Memory &3", 0, M::Memory, 800, 200, S::Bottom, F::FloatingHidden,
     P::Memory3},
    {P::Memory4, 158, kCommandMemory4View, "Memory &4", 0, M::Memory, 800, 200, S::Bottom, F::FloatingHidden,
     P::Memory4},
    {P::Memory5, 159, kCommandMemory5View, "Memory &5", 0, M::Memory, 800, 200, S::Bottom, F::FloatingHidden,
     P::Memory5},
    {P::Memory6, 160, kCommandMemory6View, "Memory &6", 0, M::Memory, 800, 200, S::Bottom, F::FloatingHidden,
     P::Memory6},
    {P::Memory7, 161, kCommandMemory7View, "Memory &7", 0, M::Memory, 800, 200, S::Bottom, F::FloatingHidden,
     P::Memory7},
    {P::Memory8, 162, kCommandMemory8View, "Memory &8", 0, M::Memory, 800, 200, S::Bottom, F::FloatingHidden,
     P::Memory8},
}};

// A pane missing from this list gets neither OnTargetRunning nor the refresh of a stop, so a new
// pane that shows target state has to be entered here as well as in kPanes.
constexpr EPane kRunStateOrder[] = {P::Registers,  P::Breakpoints, P::CallStack, P::BranchTrace, P::Watch,
                                    P::Peripheral, P::Memory1,     P::Memory2,   P::Memory3,     P::Memory4,
                                    P::Memory5,    P::Memory6,     P::Memory7,   P::Memory8};

IPaneLink DefaultPaneLink;
// Never null, so PaneLink can dereference it unchecked. The installed object is not owned and must
// stay alive until another link, or null, is set.
IPaneLink* InstalledPaneLink = &DefaultPaneLink;

// A change notice goes to the pane's refresh entry, under the relay's one refresh; a failed pane
// is shown and the next pane is told.
intptr_t Tell(IFramePane* pane, const SMessage& message, intptr_t previous, const CPaneRefresh* refresh)
{
    // An empty slot hands the previous answer on, so a missing last pane does not wipe out the
    // result of the one before it.
    if (!pane)
        return previous;
    if (!refresh)
        return pane->OnPaneMessage(message);
    try {
        pane->Refresh(*refresh);
    } catch (const CError& error) {
        // Failed calls Report, which may throw. The default link throws the error again, which
        // ends the walk and takes the error to the relay's caller; with a link whose Report
        // returns, the next pane gets its turn.
        refresh->Failed(error);
    }
    return 0;
}

// The relay's one refresh when the message is a change notice; null for the others.
const CPaneRefresh* StartRefresh(std::optional<CPaneRefresh>& refresh, const SMessage& message)
{
    // The refresh is built in the caller's optional so that it outlives this function and spans
    // the whole walk; its destructor then runs once, after the last pane.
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
    // A table text without the expected conversion is returned as it stands, without the number.
    if (at == std::string::npos)
        return text;
    char number[32];
    // The width digit picks one of two literal formats. The blank flag keeps at least one blank
    // before a number that is not negative, so with "% 4d" 12 takes four characters and 12345
    // takes six.
    std::snprintf(number, sizeof number, conversion[1] == ' ' && conversion[2] == '4' ? "% 4d" : "% 3d",
                  value);
    text.replace(at, std::char_traits<char>::length(conversion), number);
    return text;
}

}  // namespace

// Change the link only between refreshes: CPaneRefresh looks it up afresh for Take and for
// GiveBack, so a change in between would give back to a link that was not taken.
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
    // Marked only after Take has returned. If Take throws, the destructor does not give back a
    // link that was not obtained, and the next pane that asks tries again.
    m_linkTaken = true;
}

void CPaneRefresh::Failed(const CError& error) const
{
    // Set before Report, which may throw, so that the destructor still passes the failure on to
    // GiveBack.
    m_failed = true;
    PaneLink().Report(error);
}

std::optional<ERefreshReason> RefreshReasonOf(uint32_t message)
{
    // ERefreshReason::Stopped has no message here; EnterStoppedState builds that refresh itself.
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

const SPaneRow* PaneRowOfCommand(uint32_t command)
{
    for (const SPaneRow& row : kPanes)
        if (row.commandId == command)
            return &row;
    return nullptr;
}

// For the Main list the table order Registers (3), Breakpoints (2), Functions (5) ... Watch (4)
// becomes Breakpoints, Registers, Watch, Functions and so on. The pointers lead into the constant
// table and stay valid.
std::vector<const SPaneRow*> ViewMenuPanes(EViewMenu menu)
{
    std::vector<const SPaneRow*> rows;
    for (const SPaneRow& row : kPanes)
        if (row.menu == menu)
            rows.push_back(&row);
    // The View menu's own items follow their keys; the Memory submenu keeps the table's order.
    if (menu == EViewMenu::Main)
        std::stable_sort(rows.begin(), rows.end(),
                         [](const SPaneRow* a, const SPaneRow* b) { return a->menuKey < b->menuKey; });
    return rows;
}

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

// Used only by members defined in this file, so the body need not be in the header. Empty slots
// are skipped here, which lets the action take a reference.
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
            // Kept for the caller instead of going through Failed, so nothing is reported while
            // panes are still refreshing. Only CError is held back; another exception type ends
            // the walk.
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
