#pragma once
// What the frame facade needs of a main window and of the application's window system. The Qt
// main window and application implement these; back-end tests use recording ones.

#include "shell/core/FrameTypes.h"
#include "shell/core/MessageQueue.h"

#include <cstdint>
#include <memory>
#include <string>

// One main window (one per CPU core). Every operation runs on the user-interface thread.
class IMainFrame {
public:
    virtual ~IMainFrame() = default;

    // The window's own message queue; its handler is the window's message handler.
    virtual std::shared_ptr<CMessageQueue> GetMessageQueue() = 0;
    // Sends the message to every pane of the window in the window's pane order and returns the
    // last pane's result (not the window's own handler).
    virtual intptr_t SendToPanes(const SMessage& message) = 0;

    // One line at the end of the window's Log pane.
    virtual void AppendLogLine(const std::string& text) = 0;
    // Running state: status "Running" painted at once, panes cleared or disabled.
    virtual void EnterRunningState() = 0;
    // Stopped state: status "Ready", every pane re-reads the target.
    virtual void EnterStoppedState() = 0;
    // Breakpoint change notice (kinds 0 added, 1 deleted, 2 enabled, 3 disabled, 4 changed;
    // index -1 means all).
    virtual intptr_t NotifyBreakChanged(int breakIndex, int change) = 0;
    // Status-bar link name of the transport kind.
    virtual void ShowLinkType(int transportKind) = 0;
    // Status-bar caret line and column (both counted from 0).
    virtual void ShowCaretPosition(int line, int column) = 0;
    virtual void UpdateExecutionToolBar() = 0;
    virtual bool IsDisassemblyMode() = 0;

    // CPU0's window: switches between its single-core and dual-core behaviour (the same window
    // object and panes serve both).
    virtual void SetDualCoreBehaviour(bool dualCore) = 0;
    // The title's fixed part; the window shows the path of its core's program after it.
    virtual void SetTitleBase(const std::string& title) = 0;

    virtual bool IsWindowEnabled() = 0;
    virtual void EnableWindow(bool enable) = 0;

    // What the panes reach through the facade. A window that lacks the pane in question keeps
    // these defaults: nothing is found, nothing is shown. (Fonts, column widths and tool-window
    // placements the facade keeps in the profile itself, under the window's core.)
    virtual void PickSymbol(const SPickReceiver&) { }
    virtual bool LookupSymbolName(uint32_t, std::string*) { return false; }
    virtual void PickGlobal(const SPickReceiver&) { }
    // The address of the global variable of that name; false when there is none.
    virtual bool LookupGlobalVariable(const std::string&, uint32_t*) { return false; }
    virtual bool IsWatched(const std::string&) { return false; }
    virtual void AddWatchName(const std::string&) { }
    virtual void AddWatchNameIfNew(const std::string&) { }
    virtual void SelectCallFrame(unsigned) { }
    virtual void GoToSourcePosition(const SCodePlace&) { }
    virtual void GoToAddressInFile(int, uint32_t) { }
    virtual void GoToAddress(uint32_t) { }
    virtual void GoToTraceAddress(uint32_t, uint32_t) { }
    virtual void MarkSourceFileNotFound(const SCodePlace&, const std::string&) { }
};

// What only the real window system can do.
class IMainFrameHost {
public:
    virtual ~IMainFrameHost() = default;

    // Constructs and creates CPU1's main window (which registers itself with the facade);
    // false when that failed.
    virtual bool CreateCpu1Frame() = 0;
    // Closes CPU1's main window, remembering whether it was visible.
    virtual void CloseCpu1Frame() = 0;
    // The first of the two main windows met walking the z-order down from the foreground
    // window; -1 when neither is met.
    virtual int GetTopMainFrameCpu() = 0;
    // Places the other main window directly behind the given one, without activating, moving
    // or sizing it.
    virtual void PlaceOtherFrameBehind(int cpu) = 0;
    // After a session load: CPU1's window shown behind CPU0's when it was visible last, the
    // Master Control toolbars mirrored.
    virtual void ShowCpu1Frame() { }
    // A main window was activated.
    virtual void NoteActivated(int /*cpu*/) { }
};
