#pragma once
// Message boxes and Yes/No questions. The shell installs the toolkit's implementation at start-up;
// tests install a scripted one. Styles and results keep their numbers, because styles travel in
// UWM_MESSAGE_BOX (lParam) from the back end to the main window.

#include <cstdint>
#include <string>

constexpr uint32_t MESSAGE_BOX_OK = 0x00;
constexpr uint32_t MESSAGE_BOX_YES_NO = 0x04;
constexpr uint32_t MESSAGE_BOX_BUTTONS_MASK = 0x0F;
constexpr uint32_t MESSAGE_BOX_ICON_ERROR = 0x10;
constexpr uint32_t MESSAGE_BOX_ICON_QUESTION = 0x20;
constexpr uint32_t MESSAGE_BOX_ICON_WARNING = 0x30;
constexpr uint32_t MESSAGE_BOX_ICON_INFORMATION = 0x40;
constexpr uint32_t MESSAGE_BOX_ICON_MASK = 0xF0;

constexpr int MESSAGE_BOX_RESULT_OK = 1;
constexpr int MESSAGE_BOX_RESULT_YES = 6;
constexpr int MESSAGE_BOX_RESULT_NO = 7;

class IMessageBox {
public:
    virtual ~IMessageBox() = default;
    // Shows the text with the style's buttons and icon, modal to the top main window; returns
    // one of the MESSAGE_BOX_RESULT_* values.
    virtual int Show(const std::string& text, uint32_t style) = 0;
};

// Installs the implementation (null removes it). User-interface thread.
void SetMessageBox(IMessageBox* messageBox);
IMessageBox* GetMessageBox();

// Without an installed implementation nothing is shown: OK boxes answer OK, questions No.
int ShowMessageBox(const std::string& text, uint32_t style);
// The string-table text of the id; an id without text shows an empty box.
int ShowResourceMessageBox(uint32_t stringId, uint32_t style);
