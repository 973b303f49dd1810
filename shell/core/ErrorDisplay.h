#pragma once
// Showing a CError through its ErrorTable row: a message box, then a log line or a follow-up
// message to the current main window, as the row says. A pending mark keeps an error that is
// already on its way in a posted UWM_SHOW_ERROR from being shown twice.

#include "foundation/Error.h"
#include "shell/core/MessageQueue.h"

#include <cstdint>
#include <string>

// Where a row's log line and follow-up message go. The frame facade installs the current main
// window's log and queue at start; until then (and for a row's own tests) they go nowhere.
class IErrorFollowUp {
public:
    virtual ~IErrorFollowUp() = default;
    virtual void LogLine(const std::string& /*text*/) { }
    virtual void PostToMainFrame(uint32_t /*message*/) { }
};
// Null puts the do-nothing follow-up back.
void SetErrorFollowUp(IErrorFollowUp* followUp);

// Records the error's code as pending and returns it. Any thread.
EError MarkErrorPending(const CError& error);
// Puts the mark back to `previous` when it still holds `code` (a post that found no window).
void RestoreErrorPending(EError code, int previous);
// The pending code, 0 when none.
int GetPendingErrorCode();

// Runs the row's display handler, then clears the pending mark when it holds this code; returns
// the code. Used by the main window's UWM_SHOW_ERROR handler.
int ShowErrorMessage(const CError& error);
// Nothing (returns the code) when the code is pending; otherwise runs the row's handler and
// returns its result. The mark is left as it is.
int ShowErrorOnce(const CError& error);

// The UWM_SHOW_ERROR message that PostError sends for the error (the label text of code 37
// travels as a copy), and the error rebuilt from it.
SMessage MakeShowErrorMessage(const CError& error);
CError ErrorFromShowErrorMessage(const SMessage& message);

// The message text of a row with the detail filled into its one conversion ("%04d", "%d" or
// "%s", the latter from the error's text).
std::string FormatErrorText(uint32_t stringId, const CError& error);
