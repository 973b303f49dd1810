#pragma once
// The main window's own handling of the display requests that the back end posts to it:
// UWM_SHOW_ERROR shows the error through its error-table row (which may post a follow-up
// message), UWM_MESSAGE_BOX shows the string-table box with the posted style. The window sets
// its status line to "Ready" and repaints after an error itself.

#include "shell/core/MessageQueue.h"

// True when the message was one of the two and has been shown.
bool HandleFrameDisplayMessage(const SMessage& message);
