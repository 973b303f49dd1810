#pragma once
// The toolbar button images: one 16 x 16 picture per command, drawn by the program itself.

#include <QIcon>

#include <cstdint>

// The image of one toolbar command; a plain square for a command without a picture of its own.
QIcon ToolButtonIcon(uint32_t commandId);
