#pragma once
// Toolkit-free records the panes exchange with their main window through the facade: a window
// placement, a font and a list column as the profile stores them, a place in the program's
// source, and the receiver of a symbol pick.

#include "shell/core/MessageQueue.h"

#include <cstdint>
#include <memory>
#include <string>

// A tool window's placement: flags, show command, minimised and maximised positions and the
// normal rectangle.
struct SWindowPlacement {
    uint32_t flags = 0;
    uint32_t showCommand = 0;
    int32_t minX = -1, minY = -1;
    int32_t maxX = -1, maxY = -1;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A pane's font: the five 32-bit and eight byte members of the stored form, and the face name
// (1 to 31 characters).
struct SLogFont {
    int32_t height = 0;
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charSet = 0;
    uint8_t outPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 0;
    uint8_t pitchAndFamily = 0;
    std::string faceName;
};

// One default column of a list or tree list: its title's string id and its width in pixels.
struct SColumnDef {
    uint32_t titleId = 0;
    int width = 0;
};

// A place in the loaded program's source: compile-unit index, source-file index (0: none),
// line (from 1; 0: none) and address.
struct SCodePlace {
    int unit = 0;
    int file = 0;
    int line = 0;
    uint32_t address = 0;
};

// Who receives a pick: the receiving window's queue gets UWM_SYMBOL_PICKED with wParam the tag,
// lParam the address and the name as a copy in the message text.
struct SPickReceiver {
    std::weak_ptr<CMessageQueue> queue;
    uintptr_t tag = 0;
};
