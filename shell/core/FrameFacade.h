#pragma once
// The one road from the back end and the views into the main windows. Every operation addresses
// the main window of the current core unless it says otherwise; the back end never holds a
// window of its own.
//
// Threads: SendToMainFrame, PostToMainFrame, PostError, PostMessageBox and SendToAllMainFrames
// may be called from the worker thread; everything else runs on the user-interface thread.

#include "foundation/Error.h"
#include "shell/core/MainFrame.h"
#include "shell/core/MessageQueue.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

constexpr int kMainFrameCount = 2;

// --- Registration by the main windows and the application -------------------------------------

// The main window's constructor: stores the object in its CPU's slot and makes it current.
void RegisterMainFrame(int cpu, IMainFrame* frame);
// The main window's destructor: clears its slot (and its window).
void UnregisterMainFrame(int cpu);
// Set when the window of the slot is created, cleared when it is destroyed; a main window
// *exists* for the facade only while this is set.
void SetMainFrameWindowCreated(int cpu, bool created);
bool MainFrameExists(int cpu);
IMainFrame* GetMainFrame(int cpu);
// The current main window, or null.
IMainFrame* GetCurrentMainFrame();
// The CPU index of the current main window, or -1.
int GetCurrentFrameCpu();

// The window system's operations (CPU1 creation, z-order).
void SetMainFrameHost(IMainFrameHost* host);
// The execution control's core switch; it ends with SetCurrentMainFrame. Until one is
// installed, a core switch only changes the current main window.
void SetSelectCoreHandler(std::function<void(int core)> selectCore);

// --- Frame selection and core modes ------------------------------------------------------------

IMainFrame* SetCurrentMainFrame(int cpu);
void SetMultiCoreFrames(bool dualCore);
void CloseCpu1Frame();
IMainFrame* GetTopMainFrame();
void KeepFramesAdjacent(int activatedCpu);
void EnableOtherFrame(int cpu, bool enable);
// The window host's side of a session load and of a main window's activation (nothing without a
// host).
void ShowCpu1FrameAfterSessionLoad();
void NoteMainFrameActivated(int cpu);

// --- Messages to the main windows --------------------------------------------------------------

void PostToMainFrame(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
// Takes one posted message back from the current main window's queue before it is served (a
// follow-up that another road takes care of); false when none waits.
bool WithdrawPostedMessage(uint32_t message);
bool SendToMainFrame(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
intptr_t SendToFramePanes(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
bool SendToAllMainFrames(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
void PostMessageBox(uint32_t stringId, uint32_t style);
void PostError(const CError& error);
// Serves the worker thread's pending synchronous sends (to the main windows and the progress
// dialog) and drops one posted target running/stopped notice; dispatches nothing else. Called
// every millisecond while the user-interface thread waits for the worker.
void ServeWorkerMessages();

// --- Log, questions and errors -----------------------------------------------------------------

void LogLine(const std::string& text);
// The string-table text with its "%1", "%2" ... inserts filled from the arguments in order.
// Never fails: an unknown id or an insert without argument logs nothing.
void LogMessage(uint32_t stringId, std::initializer_list<std::string_view> inserts = {});
void LogLineToAllFrames(const std::string& text);
bool AskYesNo(uint32_t stringId);
int ShowErrorNow(const CError& error);
// The system text of the calling thread's last error (errno) in an information box; nothing
// when no error is recorded.
void ShowLastSystemError();

// --- Forwarders to the current main window -----------------------------------------------------

void ShowLinkType(int transportKind);
void ShowCaretPosition(int line, int column);
void UpdateExecutionToolBar();
bool IsDisassemblyMode();
intptr_t NotifyBreakChanged(int breakIndex, int change);
intptr_t NotifyBreakChangedAllFrames(int breakIndex, int change);
void ShowTargetRunning();
void ShowTargetStopped();
void ShowTargetRunningWithLog(const std::string& text);
void ShowTargetStoppedWithLog(const std::string& text);

// The panes' own road to their window (each addresses the current main window; without one,
// loads answer false and the rest does nothing). Placements, fonts and column widths are kept in
// the profile sections of the window's core (CPU1's window falls back to CPU0's values).
bool LoadPanePlacement(const std::string& entry, SWindowPlacement* placement);
void SavePanePlacement(const std::string& entry, const SWindowPlacement& placement);
bool LoadPaneFont(const std::string& entry, SLogFont* font);
void SavePaneFont(const std::string& entry, const SLogFont& font);
bool LoadColumnWidths(const std::string& entry, SColumnDef* columns, unsigned count);
void SaveColumnWidths(const std::string& entry, const SColumnDef* columns, unsigned count);
void PickSymbolForPane(const SPickReceiver& receiver);
bool LookupSymbolName(uint32_t address, std::string* name);
void PickGlobalForPane(const SPickReceiver& receiver);
bool LookupGlobalVariable(const std::string& name, uint32_t* address);
bool IsWatched(const std::string& name);
void AddWatchName(const std::string& name);
void AddWatchNameIfNew(const std::string& name);
void SelectCallFrame(unsigned level);
void GoToSourcePosition(const SCodePlace& place);
void GoToAddressInFile(int unit, uint32_t address);
void GoToAddress(uint32_t address);
void GoToTraceAddress(uint32_t address, uint32_t mask);
void MarkSourceFileNotFound(const SCodePlace& place, const std::string& path);

// Fills "%1".."%99" inserts; false when an insert has no argument.
bool FormatMessageInserts(const std::string& text, std::initializer_list<std::string_view> inserts,
                          std::string* result);

// Back to the state before any registration (tests).
void ResetFrameFacade();
