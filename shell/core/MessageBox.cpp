/*
 * Routes every message box through one installed implementation, held in an atomic pointer, and
 * answers by itself while there is none.
 */
#include "shell/core/MessageBox.h"

#include "res/StringTable.h"

#include <atomic>

namespace {
std::atomic<IMessageBox*> g_messageBox{nullptr};
}  // namespace

void SetMessageBox(IMessageBox* messageBox) { g_messageBox = messageBox; }

IMessageBox* GetMessageBox() { return g_messageBox; }

int ShowMessageBox(const std::string& text, uint32_t style)
{
    // The pointer is read once, so the test and the call use the same value.
    if (IMessageBox* messageBox = g_messageBox)
        return messageBox->Show(text, style);
    return (style & MESSAGE_BOX_BUTTONS_MASK) == MESSAGE_BOX_YES_NO ? MESSAGE_BOX_RESULT_NO
                                                                    : MESSAGE_BOX_RESULT_OK;
}

int ShowResourceMessageBox(uint32_t stringId, uint32_t style)
{
    return ShowMessageBox(LoadResourceString(stringId), style);
}
