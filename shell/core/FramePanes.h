#pragma once
// The panes of one main window as the window itself sees them: the pane table (caption, command,
// size, dock side and place in the first layout), the orders in which application messages are
// relayed to the panes, and the order in which the panes enter the running and stopped states.
// The Qt window fills the slots with its widgets; tests fill them with recording panes.

#include "foundation/Error.h"
#include "shell/core/MessageQueue.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Why the panes re-read the target: the stop (the back end's stop report holds the probe link
// while the panes run), or one of the change notices the window relays (the link is taken from
// the worker the first time a pane asks for it, and given back after the last pane).
enum class ERefreshReason {
    Stopped,          // the current core stopped
    TargetRefresh,    // UWM_TARGET_REFRESH: the target's state may have changed under the panes
    SetupChanged,     // UWM_SETUP_CHANGED: wParam non-zero when the CPU changed
    ProgramLoaded,    // UWM_PROGRAM_LOADED: wParam non-zero when the core has a program
    RegisterChanged,  // UWM_REGISTER_CHANGED: wParam non-zero for a 64-bit register, lParam its index
    MemoryChanged,    // UWM_MEMORY_CHANGED: wParam the length, lParam the address
};

// The probe link as the panes' refreshes use it, and where their errors are shown. The back end
// installs the worker's link; by default there is no link to take and an error goes on to the
// caller.
class IPaneLink {
public:
    virtual ~IPaneLink() = default;
    // Parks the worker unless the back end's run or stop report holds the link.
    virtual void Take() { }
    // Gives the link back; after an error it stays with the window until the next release or job.
    virtual void GiveBack(bool afterError) { (void)afterError; }
    virtual void Report(const CError& error) { throw error; }
};
// Null puts the default back.
void SetPaneLink(IPaneLink* link);
IPaneLink& PaneLink();

// One refresh of the panes: the reason, the notice's parameters, and the link, taken once for all
// panes on the first NeedLink().
class CPaneRefresh {
public:
    CPaneRefresh(ERefreshReason reason, uintptr_t wParam = 0, intptr_t lParam = 0)
        : m_reason(reason),
          m_wParam(wParam),
          m_lParam(lParam)
    {
    }
    ~CPaneRefresh();
    CPaneRefresh(const CPaneRefresh&) = delete;
    CPaneRefresh& operator=(const CPaneRefresh&) = delete;

    ERefreshReason Reason() const { return m_reason; }
    bool Is(ERefreshReason reason) const { return m_reason == reason; }
    uintptr_t WParam() const { return m_wParam; }
    intptr_t LParam() const { return m_lParam; }
    // A pane calls this before it reads the target.
    void NeedLink() const;
    // A pane's refresh failed: the error is shown and the link is not given back.
    void Failed(const CError& error) const;

private:
    ERefreshReason m_reason;
    uintptr_t m_wParam;
    intptr_t m_lParam;
    mutable bool m_linkTaken = false;
    mutable bool m_failed = false;
};

// The refresh reason of a relayed message; none for the others.
std::optional<ERefreshReason> RefreshReasonOf(uint32_t message);

// What the main window asks of each of its panes and tool windows.
class IFramePane {
public:
    virtual ~IFramePane() = default;
    // A relayed application message; the result of the last pane is the relay's result. The
    // refresh notices do not come here: they come to Refresh.
    virtual intptr_t OnPaneMessage(const SMessage&) { return 0; }
    virtual void OnTargetRunning() { }
    // The one refresh entry: the stop and every change notice. The pane says what it re-reads,
    // calling refresh.NeedLink() before its first target read; a CError goes on to the caller
    // (at the stop the window reports it, for a notice the relay shows it; either way the next
    // pane still refreshes).
    virtual void Refresh(const CPaneRefresh& refresh) { (void)refresh; }
    // A breakpoint was added, changed or removed (index -1: all of them).
    virtual void OnBreakChanged(int breakIndex, int change) { (void)breakIndex, (void)change; }
    // Another call frame was chosen in the Call Stack pane.
    virtual void OnCallFrameChanged() { }
};

enum class EPane {
    Registers,
    Breakpoints,
    Functions,
    CallStack,
    BranchTrace,
    Watch,
    Peripheral,
    Log,
    Memory1,
    Memory2,
    Memory3,
    Memory4,
    Memory5,
    Memory6,
    Memory7,
    Memory8,
};
constexpr int kPaneCount = 16;

enum class EDockSide { Left, Right, Top, Bottom };

// Where the first layout puts a pane.
enum class EFirstPlace {
    DockedAtEdge,       // docked along its side
    LeftOfBreakpoints,  // Watch
    TabBeside,          // a tab in the group of `besides`
    FloatingHidden,     // Memory 2 to 8
};

// Where the View menu lists a pane's toggle.
enum class EViewMenu {
    Main,    // the View menu itself, in the order of the keys
    Memory,  // the Memory View submenu, in table order
};

struct SPaneRow {
    EPane pane;
    uint32_t captionId;    // string and icon id
    uint32_t commandId;    // shows or hides the pane (kCommand...View, shell/core/PaneCommands.h)
    const char* menuText;  // its View menu item, with the key it names
    int menuKey;           // Ctrl and this digit toggles the pane; 0 for none
    EViewMenu menu;
    int width;
    int height;
    EDockSide side;
    EFirstPlace place;
    EPane besides;  // for TabBeside
};

// The rows in creation order.
const std::array<SPaneRow, kPaneCount>& PaneTable();
const SPaneRow& PaneRow(EPane pane);
// The row whose command shows or hides its pane; null for any other command.
const SPaneRow* PaneRowOfCommand(uint32_t command);
// The pane toggles of one View menu list, in the order the menu shows them.
std::vector<const SPaneRow*> ViewMenuPanes(EViewMenu menu);
// The floating place of Memory 2 to 8 in the first layout: (100, 100)-(550, 300).
constexpr int kFloatingLeft = 100, kFloatingTop = 100, kFloatingRight = 550, kFloatingBottom = 300;

// The window's panes and tool windows, in the slots the relays walk.
class CFramePanes {
public:
    void SetPane(EPane pane, IFramePane* handler) { m_panes[static_cast<int>(pane)] = handler; }
    void SetCodeView(IFramePane* handler) { m_codeView = handler; }
    // The two picker tool windows and the list views inside them.
    void SetGlobalWindow(IFramePane* window, IFramePane* list)
    {
        m_globalWindow = window;
        m_globalList = list;
    }
    void SetSymbolWindow(IFramePane* window, IFramePane* list)
    {
        m_symbolWindow = window;
        m_symbolList = list;
    }

    // Order A: the Global window, the Symbol window, the code view, then the panes in table order.
    void Broadcast(const SMessage& message);
    // Order B: the list views inside the Global and Symbol windows, then as order A; the result of
    // the last one.
    intptr_t SendToPanes(const SMessage& message);
    // The code view, Registers, Breakpoints, Call Stack, Branch Trace, Watch, Peripheral, then
    // Memory 1 to 8 (Functions, Log and the tool windows are not told).
    void EnterRunningState();
    // A pane whose re-read fails does not keep the panes after it from refreshing: the failures
    // come back in pane order for the window to report.
    std::vector<CError> EnterStoppedState();
    // Order A with a breakpoint change.
    void NotifyBreakChanged(int breakIndex, int change);
    // The panes of the table (not the code view or the tool windows) told of another call frame.
    void NotifyCallFrameChanged();

private:
    template <class Action> void ForRunStateOrder(Action action);

    std::array<IFramePane*, kPaneCount> m_panes{};
    IFramePane* m_codeView = nullptr;
    IFramePane* m_globalWindow = nullptr;
    IFramePane* m_globalList = nullptr;
    IFramePane* m_symbolWindow = nullptr;
    IFramePane* m_symbolList = nullptr;
};

// The status bar's texts: "Line % 4d" and "Column % 3d" of the caret (given from 0, shown from 1),
// and the link name of a transport kind ("USB", "Kite USB", "Kite Ether"; empty for others).
std::string FormatStatusLine(int line);
std::string FormatStatusColumn(int column);
std::string LinkNameOfTransport(int transportKind);
