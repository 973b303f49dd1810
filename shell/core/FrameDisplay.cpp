/*
 * Maps the two posted display messages to their box calls, unpacking the values from the message,
 * and leaves others to the caller by returning false.
 */
#include "shell/core/FrameDisplay.h"

#include "foundation/AppMessages.h"
#include "shell/core/ErrorDisplay.h"
#include "shell/core/MessageBox.h"

bool HandleFrameDisplayMessage(const SMessage& message)
{
    switch (message.message) {
    case UWM_SHOW_ERROR: ShowErrorMessage(ErrorFromShowErrorMessage(message)); return true;
    case UWM_MESSAGE_BOX:
        ShowResourceMessageBox(static_cast<uint32_t>(message.wParam), static_cast<uint32_t>(message.lParam));
        return true;
    default: return false;
    }
}
