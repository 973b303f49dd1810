#pragma once
// The panes of one main window as the window itself sees them: the pane table (caption, command,
// size, dock side and place in the first layout), the orders in which application messages are
// relayed to the panes, and the order in which the panes enter the running and stopped states.
// The Qt window fills the slots with its widgets; tests fill them with recording panes.

#include "foundation/Error.h"
#include "shell/core/MessageQueue.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// What the main window asks of each of its panes and tool windows.
class IFramePane {
public:
    virtual ~IFramePane() = default;
    // A relayed application message; the result of the last pane is the relay's result.
    virtual intptr_t OnPaneMessage(const SMessage&) { return 0; }
    virtual void OnTargetRunning() { }
    virtual void OnTargetStopped() { }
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

struct SPaneRow {
    EPane pane;
    uint32_t captionId;  // string and icon id
    uint32_t commandId;  // shows or hides the pane
    int width;
    int height;
    EDockSide side;
    EFirstPlace place;
    EPane besides;  // for TabBeside
};

// The rows in creation order.
const std::array<SPaneRow, kPaneCount>& PaneTable();
const SPaneRow& PaneRow(EPane pane);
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
