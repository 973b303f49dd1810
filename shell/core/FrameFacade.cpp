/*
 * Routes requests from the rest of the program to the main window of the current core, which
 * currentCpu picks from a table with one slot per core. Messages travel through the slot's queue,
 * direct calls through IMainFrame; requests to the current window are dropped or answered with a
 * neutral value while it is not reported as created. A window is registered first, then reported
 * as created, and unregistered at the end. The mutex guards the slots and the core selection
 * handler, and is released before messages are sent or the handler is called.
 */
#include "shell/core/FrameFacade.h"

#include "foundation/AppMessages.h"
#include "res/StringTable.h"
#include "shell/core/ErrorDisplay.h"
#include "shell/core/LayoutSettings.h"
#include "shell/core/MessageBox.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <system_error>

namespace {

// The main window's title string (the program name).
constexpr uint32_t kMainFrameTitleId = 128;

// The frame pointer is not owned. The queue is shared, so a copy taken under the lock stays usable
// on the worker thread even after the slot has been cleared.
struct SFrameSlot {
    IMainFrame* frame = nullptr;
    std::shared_ptr<CMessageQueue> queue;
    bool windowCreated = false;
};

struct SFacadeState {
    // Guards the slots; the worker reads them when it posts or sends.
    std::mutex mutex;
    SFrameSlot slots[kMainFrameCount];
    // -1 means that no window is current; IsValidCpu rejects it, so lookups with it come back
    // empty.
    std::atomic<int> currentCpu{-1};
    std::atomic<IMainFrameHost*> host{nullptr};
    std::function<void(int)> selectCore;
};

SFacadeState& State()
{
    static SFacadeState state;
    return state;
}

bool IsValidCpu(int cpu) { return cpu >= 0 && cpu < kMainFrameCount; }

// An error row's log line and follow-up message go to the current main window.
class CFrameErrorFollowUp : public IErrorFollowUp {
public:
    // The leading :: selects the free function; without it the method would call itself.
    void LogLine(const std::string& text) override { ::LogLine(text); }
    void PostToMainFrame(uint32_t message) override { ::PostToMainFrame(message, 0, 0); }
};

// The queue of a CPU's main window while the window exists.
std::shared_ptr<CMessageQueue> GetFrameQueue(int cpu)
{
    if (!IsValidCpu(cpu))
        return nullptr;
    SFacadeState& state = State();
    std::lock_guard lock(state.mutex);
    const SFrameSlot& slot = state.slots[cpu];
    // A window that is registered but not yet created counts as absent here, so posts and sends to
    // it fail at once.
    return slot.windowCreated ? slot.queue : nullptr;
}

std::shared_ptr<CMessageQueue> GetCurrentFrameQueue() { return GetFrameQueue(State().currentCpu); }

// The current main window while its window exists (user-interface thread).
IMainFrame* GetExistingCurrentFrame()
{
    // Read once, so that both lookups concern the same core even if currentCpu changes in between.
    const int cpu = State().currentCpu;
    return MainFrameExists(cpu) ? GetMainFrame(cpu) : nullptr;
}

void SelectCore(int core)
{
    // Copied under the lock but called after it is released: a handler that comes back through
    // SetCurrentMainFrame would otherwise lock the same non-recursive mutex twice.
    std::function<void(int)> selectCore;
    {
        SFacadeState& state = State();
        std::lock_guard lock(state.mutex);
        selectCore = state.selectCore;
    }
    if (selectCore)
        selectCore(core);
    else
        SetCurrentMainFrame(core);
}

// False when the current window does not exist or its queue refuses the post; PostError relies on
// this to take back its mark.
bool PostToCurrentFrame(SMessage message)
{
    std::shared_ptr<CMessageQueue> queue = GetCurrentFrameQueue();
    return queue && queue->Post(std::move(message));
}

// Runs an operation on the other core's window with that core current, then on the current
// core's window; each only when that window exists. Returns the last result.
template <typename Operation> intptr_t ForOtherThenCurrentFrame(Operation operation)
{
    // Kept in a local, because selecting the other core can change currentCpu and the original
    // core must be selected again afterwards.
    const int current = State().currentCpu;
    if (!IsValidCpu(current))
        return 0;
    // Maps 0 to 1 and 1 to 0, which presumes two cores.
    const int other = 1 - current;
    intptr_t result = 0;
    if (MainFrameExists(other)) {
        SelectCore(other);
        result = operation(other);
        SelectCore(current);
    }
    // Comes last so that its result replaces the other window's. When only the other window
    // exists, that one's result is returned.
    if (MainFrameExists(current))
        result = operation(current);
    return result;
}

}  // namespace

void RegisterMainFrame(int cpu, IMainFrame* frame)
{
    if (!IsValidCpu(cpu))
        return;
    SFacadeState& state = State();
    {
        std::lock_guard lock(state.mutex);
        state.slots[cpu].frame = frame;
        state.slots[cpu].queue = frame ? frame->GetMessageQueue() : nullptr;
        // The window counts as absent until SetMainFrameWindowCreated reports it, even if the slot
        // held a created window before.
        state.slots[cpu].windowCreated = false;
    }
    // The window registered last becomes the current one.
    state.currentCpu = cpu;
    // Static, because the error display keeps the pointer after this call has returned.
    static CFrameErrorFollowUp errorFollowUp;
    SetErrorFollowUp(&errorFollowUp);
}

void UnregisterMainFrame(int cpu)
{
    if (!IsValidCpu(cpu))
        return;
    SFacadeState& state = State();
    std::lock_guard lock(state.mutex);
    // Drops frame, queue and created flag together under the lock. currentCpu is left as it is;
    // lookups through it then find an empty slot.
    state.slots[cpu] = SFrameSlot{};
}

void SetMainFrameWindowCreated(int cpu, bool created)
{
    if (!IsValidCpu(cpu))
        return;
    SFacadeState& state = State();
    std::lock_guard lock(state.mutex);
    // An empty slot cannot be marked as created, so windowCreated implies a registered frame.
    state.slots[cpu].windowCreated = created && state.slots[cpu].frame != nullptr;
}

bool MainFrameExists(int cpu)
{
    if (!IsValidCpu(cpu))
        return false;
    SFacadeState& state = State();
    std::lock_guard lock(state.mutex);
    return state.slots[cpu].windowCreated;
}

// Also returns a frame whose window has not been created yet; callers that need an existing window
// ask MainFrameExists first.
IMainFrame* GetMainFrame(int cpu)
{
    if (!IsValidCpu(cpu))
        return nullptr;
    SFacadeState& state = State();
    std::lock_guard lock(state.mutex);
    return state.slots[cpu].frame;
}

IMainFrame* GetCurrentMainFrame() { return GetMainFrame(State().currentCpu); }

int GetCurrentFrameCpu() { return State().currentCpu; }

void SetMainFrameHost(IMainFrameHost* host) { State().host = host; }

void ShowCpu1FrameAfterSessionLoad()
{
    if (IMainFrameHost* host = State().host)
        host->ShowCpu1Frame();
}

void NoteMainFrameActivated(int cpu)
{
    if (IMainFrameHost* host = State().host)
        host->NoteActivated(cpu);
}

void SetSelectCoreHandler(std::function<void(int core)> selectCore)
{
    SFacadeState& state = State();
    std::lock_guard lock(state.mutex);
    state.selectCore = std::move(selectCore);
}

// An invalid cpu leaves the current one unchanged. A valid one becomes current even if its slot is
// empty, in which case null is returned. This does not call the core selection handler; SelectCore
// does.
IMainFrame* SetCurrentMainFrame(int cpu)
{
    if (!IsValidCpu(cpu))
        return nullptr;
    State().currentCpu = cpu;
    return GetMainFrame(cpu);
}

void SetMultiCoreFrames(bool dualCore)
{
    const std::string title = LoadResourceString(kMainFrameTitleId);
    if (dualCore) {
        // A CPU1 window that already exists is kept, so repeated calls do not create another.
        if (!MainFrameExists(1)) {
            if (IMainFrameHost* host = State().host)
                host->CreateCpu1Frame();
        }
        if (IMainFrame* cpu0 = GetMainFrame(0))
            cpu0->SetDualCoreBehaviour(true);
        // Registering a window makes it current, so core 0 is selected again once CPU1's window
        // has been dealt with.
        SelectCore(0);
        if (IMainFrame* cpu0 = GetMainFrame(0))
            cpu0->SetTitleBase(title + "[CPU0]");
    } else {
        // CPU1's window is closed before core 0 is selected, so whatever the closing does to the
        // selection, core 0 is current at the end.
        CloseCpu1Frame();
        SelectCore(0);
        if (IMainFrame* cpu0 = GetMainFrame(0)) {
            cpu0->SetTitleBase(title);
            cpu0->SetDualCoreBehaviour(false);
        }
    }
}

void CloseCpu1Frame()
{
    if (!MainFrameExists(1))
        return;
    // Only asks the host; the slot is not changed here.
    if (IMainFrameHost* host = State().host)
        host->CloseCpu1Frame();
}

IMainFrame* GetTopMainFrame()
{
    IMainFrameHost* host = State().host;
    // GetMainFrame checks the range, so an out-of-range answer from the host gives null.
    return host ? GetMainFrame(host->GetTopMainFrameCpu()) : nullptr;
}

void KeepFramesAdjacent(int activatedCpu)
{
    // Both windows must exist, as a single one has no neighbour to place. An invalid activatedCpu
    // fails the first existence test and never reaches the host.
    if (IMainFrameHost* host = State().host;
        host && MainFrameExists(activatedCpu) && MainFrameExists(1 - activatedCpu))
        host->PlaceOtherFrameBehind(activatedCpu);
}

void EnableOtherFrame(int cpu, bool enable)
{
    if (!IsValidCpu(cpu) || !MainFrameExists(1 - cpu))
        return;
    IMainFrame* other = GetMainFrame(1 - cpu);
    // Calls EnableWindow only on a real change, so repeated requests have no effect.
    if (other && other->IsWindowEnabled() != enable)
        other->EnableWindow(enable);
}

void PostToMainFrame(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // The result is dropped: without a current window the message is lost and the caller is not
    // told.
    PostToCurrentFrame(SMessage{message, wParam, lParam, {}});
}

bool SendToMainFrame(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    std::shared_ptr<CMessageQueue> queue = GetCurrentFrameQueue();
    // False can mean either that there is no window or that the send returned 0.
    return queue && queue->Send(SMessage{message, wParam, lParam, {}}) != 0;
}

intptr_t SendToFramePanes(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // Calls the frame directly instead of going through its queue, so this runs on the calling
    // thread, which must be the user-interface thread.
    IMainFrame* frame = GetExistingCurrentFrame();
    return frame ? frame->SendToPanes(SMessage{message, wParam, lParam, {}}) : 0;
}

bool SendToAllMainFrames(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    ForOtherThenCurrentFrame([&](int cpu) -> intptr_t {
        if (std::shared_ptr<CMessageQueue> queue = GetFrameQueue(cpu))
            return queue->Send(SMessage{message, wParam, lParam, {}});
        return 0;
    });
    // The windows' answers are discarded; the result is true even when no window exists.
    return true;
}

bool WithdrawPostedMessage(uint32_t message)
{
    std::shared_ptr<CMessageQueue> queue = GetCurrentFrameQueue();
    return queue && queue->RemovePosted(message, message);
}

void PostMessageBox(uint32_t stringId, uint32_t style)
{
    // The string id goes into wParam and the style into lParam, which is how
    // HandleFrameDisplayMessage unpacks them.
    PostToMainFrame(UWM_MESSAGE_BOX, stringId, static_cast<intptr_t>(style));
}

void PostError(const CError& error)
{
    // Marked before the post so that the window cannot serve the message before the mark is
    // set; withdrawn when no window took the message, because nothing would ever clear it.
    const int previous = GetPendingErrorCode();
    const EError code = MarkErrorPending(error);
    // Example: code 5 is pending and the post of code 7 fails. The mark goes from 5 to 7 and back
    // to 5; if another thread has set 9 meanwhile, the 9 stays.
    if (!PostToCurrentFrame(MakeShowErrorMessage(error)))
        RestoreErrorPending(code, previous);
}

void ServeWorkerMessages()
{
    // Sends come to the progress dialog as well, which may exist before any main window does.
    ServeSentMessages();
    if (std::shared_ptr<CMessageQueue> queue = GetCurrentFrameQueue())
        queue->RemovePosted(UWM_TARGET_RUNNING, UWM_TARGET_STOPPED);
}

void LogLine(const std::string& text)
{
    if (IMainFrame* frame = GetExistingCurrentFrame())
        frame->AppendLogLine(text);
}

// Replaces %1 to %99 by the inserts, counted from 1, and %% by one percent sign: with the inserts
// "a" and "b", "%2=%1%%" becomes "b=a%". Inserted text is not scanned again, so percent signs
// inside it are kept. When an insert is missing the answer is false and *result stays untouched.
bool FormatMessageInserts(const std::string& text, std::initializer_list<std::string_view> inserts,
                          std::string* result)
{
    std::string filled;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A percent sign at the very end has nothing to introduce and is kept as text.
        if (c != '%' || i + 1 >= text.size()) {
            filled += c;
            continue;
        }
        const char next = text[i + 1];
        if (next == '%') {
            filled += '%';
            ++i;
            continue;
        }
        // For "%0" or "%x" only the percent sign is copied here; the next character follows on the
        // next pass as ordinary text.
        if (next < '1' || next > '9') {
            filled += c;
            continue;
        }
        size_t number = static_cast<size_t>(next - '0');
        ++i;
        // A second digit always belongs to the number: "%12" asks for insert 12, not for insert 1
        // followed by "2". A third digit is plain text.
        if (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') {
            number = number * 10 + static_cast<size_t>(text[i + 1] - '0');
            ++i;
        }
        if (number > inserts.size())
            return false;
        // The first digit is 1 to 9, so number is at least 1 and the subtraction cannot go below
        // the first insert.
        filled += *(inserts.begin() + (number - 1));
    }
    *result = std::move(filled);
    return true;
}

void LogMessage(uint32_t stringId, std::initializer_list<std::string_view> inserts)
{
    try {
        const char* text = FindResourceString(stringId);
        std::string line;
        // An unknown string id, or a text that asks for an insert the caller did not pass, logs
        // nothing.
        if (text && FormatMessageInserts(text, inserts, &line))
            LogLine(line);
    } catch (...) {
        // Logging never fails its caller.
    }
}

void LogLineToAllFrames(const std::string& text)
{
    // Reaches both cores' windows without changing the current one; windows that do not exist are
    // skipped.
    for (int cpu = 0; cpu < kMainFrameCount; ++cpu) {
        if (MainFrameExists(cpu)) {
            if (IMainFrame* frame = GetMainFrame(cpu))
                frame->AppendLogLine(text);
        }
    }
}

bool AskYesNo(uint32_t stringId)
{
    // Any answer other than Yes counts as no.
    return ShowResourceMessageBox(stringId, MESSAGE_BOX_YES_NO | MESSAGE_BOX_ICON_WARNING) ==
        MESSAGE_BOX_RESULT_YES;
}

int ShowErrorNow(const CError& error) { return ShowErrorOnce(error); }

void ShowLastSystemError()
{
    // Copied first, because the calls below may change errno themselves.
    const int error = errno;
    if (error == 0)
        return;
    const std::string text = std::error_code(error, std::system_category()).message();
    if (!text.empty())
        ShowMessageBox(text, MESSAGE_BOX_OK | MESSAGE_BOX_ICON_INFORMATION);
}

void ShowLinkType(int transportKind)
{
    if (IMainFrame* frame = GetExistingCurrentFrame())
        frame->ShowLinkType(transportKind);
}

void ShowCaretPosition(int line, int column)
{
    if (IMainFrame* frame = GetExistingCurrentFrame())
        frame->ShowCaretPosition(line, column);
}

void UpdateExecutionToolBar()
{
    if (IMainFrame* frame = GetExistingCurrentFrame())
        frame->UpdateExecutionToolBar();
}

bool IsDisassemblyMode()
{
    IMainFrame* frame = GetExistingCurrentFrame();
    return frame && frame->IsDisassemblyMode();
}

intptr_t NotifyBreakChanged(int breakIndex, int change)
{
    IMainFrame* frame = GetExistingCurrentFrame();
    return frame ? frame->NotifyBreakChanged(breakIndex, change) : 0;
}

intptr_t NotifyBreakChangedAllFrames(int breakIndex, int change)
{
    // Each window is notified while its own core is selected. With both windows open, the current
    // core's answer is the one returned.
    return ForOtherThenCurrentFrame([&](int cpu) -> intptr_t {
        IMainFrame* frame = GetMainFrame(cpu);
        return frame ? frame->NotifyBreakChanged(breakIndex, change) : 0;
    });
}

void ShowTargetRunning()
{
    if (IMainFrame* frame = GetExistingCurrentFrame())
        frame->EnterRunningState();
}

void ShowTargetStopped()
{
    if (IMainFrame* frame = GetExistingCurrentFrame())
        frame->EnterStoppedState();
}

void ShowTargetRunningWithLog(const std::string& text)
{
    // The window changes state before the line is logged. Each of the two calls looks up the
    // current window for itself.
    ShowTargetRunning();
    LogLine(text);
}

void ShowTargetStoppedWithLog(const std::string& text)
{
    ShowTargetStopped();
    LogLine(text);
}

void ResetFrameFacade()
{
    SFacadeState& state = State();
    {
        std::lock_guard lock(state.mutex);
        for (SFrameSlot& slot : state.slots)
            slot = SFrameSlot{};
        // Also releases whatever the handler had captured; from here on SelectCore falls back to
        // SetCurrentMainFrame.
        state.selectCore = nullptr;
    }
    state.currentCpu = -1;
    state.host = nullptr;
    // Passing the pending code as the expected one clears the mark, unless another thread changes
    // it between the two calls. The error follow-up stays installed, but without a window its
    // calls do nothing.
    RestoreErrorPending(static_cast<EError>(GetPendingErrorCode()), 0);
}

// --- The panes' road to their window -------------------------------------------------------------

namespace {

// Result is deduced from the fallback value, and the frame's answer is converted to that type.
template <class Result, class Call> Result AskCurrentFrame(Result otherwise, Call call)
{
    IMainFrame* frame = GetExistingCurrentFrame();
    return frame ? call(*frame) : otherwise;
}

}  // namespace

// The panes keep their look in the sections of their window's core (CPU1's window reads CPU0's
// values where it has none of its own); without a window, loads answer false and saves do nothing.
namespace {

template <class Result, class Call> Result WithCurrentFrameLayout(Result otherwise, Call call)
{
    const int cpu = State().currentCpu;
    if (!MainFrameExists(cpu))
        return otherwise;
    // Built anew for each call with the core read above, so a load or save stays with that core's
    // settings throughout.
    CLayoutSettings layout(GetProfile(), cpu);
    return call(layout);
}

}  // namespace

bool LoadPanePlacement(const std::string& entry, SWindowPlacement* placement)
{
    return WithCurrentFrameLayout(
        false, [&](CLayoutSettings& layout) { return layout.LoadWindowPlacement(entry, placement); });
}

void SavePanePlacement(const std::string& entry, const SWindowPlacement& placement)
{
    // The comma expression makes the lambda yield true, because WithCurrentFrameLayout has to
    // return a value; what the save itself returns is not passed on.
    WithCurrentFrameLayout(
        true, [&](CLayoutSettings& layout) { return layout.SaveWindowPlacement(entry, placement), true; });
}

bool LoadPaneFont(const std::string& entry, SLogFont* font)
{
    return WithCurrentFrameLayout(
        false, [&](CLayoutSettings& layout) { return layout.LoadWindowFont(entry, font); });
}

void SavePaneFont(const std::string& entry, const SLogFont& font)
{
    WithCurrentFrameLayout(true,
                           [&](CLayoutSettings& layout) { return layout.SaveWindowFont(entry, font), true; });
}

bool LoadColumnWidths(const std::string& entry, SColumnDef* columns, unsigned count)
{
    return WithCurrentFrameLayout(
        false, [&](CLayoutSettings& layout) { return layout.LoadHeaderWidths(entry, columns, count); });
}

void SaveColumnWidths(const std::string& entry, const SColumnDef* columns, unsigned count)
{
    WithCurrentFrameLayout(
        true, [&](CLayoutSettings& layout) { return layout.SaveHeaderWidths(entry, columns, count), true; });
}

void PickSymbolForPane(const SPickReceiver& receiver)
{
    if (IMainFrame* frame = GetExistingCurrentFrame())
        frame->PickSymbol(receiver);
}

bool LookupSymbolName(uint32_t address, std::string* name)
{
    // Without a window the answer is false and *name is not written.
    return AskCurrentFrame(false, [&](IMainFrame& frame) { return frame.LookupSymbolName(address, name); });
}

void PickGlobalForPane(const SPickReceiver& receiver)
{
    if (IMainFrame* frame = GetExistingCurrentFrame())
        frame->PickGlobal(receiver);
}

bool LookupGlobalVariable(const std::string& name, uint32_t* address)
{
    return AskCurrentFrame(false,
                           [&](IMainFrame& frame) { return frame.LookupGlobalVariable(name, address); });
}

bool IsWatched(const std::string& name)
{
    return AskCurrentFrame(false, [&](IMainFrame& frame) { return frame.IsWatched(name); });
}

void AddWatchName(const std::string& name)
{
    if (IMainFrame* frame = GetExistingCurrentFrame())
        frame->AddWatchName(name);
}

void AddWatchNameIfNew(const std::string& name)
{
    if (IMainFrame* frame = GetExistingCurrentFrame())
        frame->AddWatchNameIfNew(name);
}

// Like the navigation calls below, this does nothing while the current window does not exist, so
// the panes need no test of their own.
void SelectCallFrame(unsigned level)
{
    if (IMainFrame* frame = GetExistingCurrentFrame())
        frame->SelectCallFrame(level);
}

void GoToSourcePosition(const SCodePlace& place)
{
    if (IMainFrame* frame = GetExistingCurrentFrame())
        frame->GoToSourcePosition(place);
}

void GoToAddressInFile(int unit, uint32_t address)
{
    if (IMainFrame* frame = GetExistingCurrentFrame())
        frame->GoToAddressInFile(unit, address);
}

void GoToAddress(uint32_t address)
{
    if (IMainFrame* frame = GetExistingCurrentFrame())
        frame->GoToAddress(address);
}

void GoToTraceAddress(uint32_t address, uint32_t mask)
{
    if (IMainFrame* frame = GetExistingCurrentFrame())
        frame->GoToTraceAddress(address, mask);
}

void MarkSourceFileNotFound(const SCodePlace& place, const std::string& path)
{
    if (IMainFrame* frame = GetExistingCurrentFrame())
        frame->MarkSourceFileNotFound(place, path);
}
