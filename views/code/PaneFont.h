#pragma once
// A pane's font between Qt and the stored form of the profile: the character height in pixels
// as a negative height (a cell height would be positive), the weight, italic, underline and
// strike-out, fixed pitch, and the face name (1 to 31 characters).

#include "shell/core/FrameTypes.h"

#include <QFont>

SLogFont LogFontFromQFont(const QFont& font);
// False when the record names no face (no font can be made from it).
bool QFontFromLogFont(const SLogFont& logFont, QFont* font);
// The stock fixed-pitch font of the system, as a record.
SLogFont SystemFixedLogFont();
