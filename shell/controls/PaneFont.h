#pragma once
// Pane fonts: the stored font record (SLogFont) and the Qt font it stands for, the stock fixed
// font a pane starts with, and the "Font..." dialog.
//
// Height follows the stored convention: negative = character height in pixels (what a chosen
// font is stored as), positive = cell height; weight uses the same 100..900 scale as QFont.
// A font that came from the settings is kept as it was read, so saving it again writes the same
// text even for the members Qt has no use for.

#include "shell/core/FrameTypes.h"

#include <QFont>

#include <functional>
#include <optional>

class QWidget;

QFont FontFromLogFont(const SLogFont& logFont);
SLogFont LogFontFromFont(const QFont& font);
// The system's fixed-pitch font as a stored record (the panes' default).
SLogFont StockFixedLogFont();
// A record can be made into a font when its face name has 1 to 31 characters.
bool IsUsableLogFont(const SLogFont& logFont);

// Starts from the stock fixed font and lets the facade's LoadPaneFont replace it when a usable
// font is stored under the entry.
SLogFont LoadPaneFontOrStock(const std::string& entry);

// The font a pane's control was given, held only while the last one given was usable, so that
// only a usable font is ever saved back.
class CHeldPaneFont {
public:
    // Holds a usable font and returns true; an unusable one lets go of the held font (the record
    // stays as it was) and returns false.
    bool Hold(const SLogFont& font);
    bool IsHeld() const { return m_held; }
    const SLogFont& Get() const { return m_font; }
    // Writes the held font under the entry; nothing when none is held.
    void Save(const std::string& entry) const;

private:
    SLogFont m_font;
    bool m_held = false;
};

enum class EFontChoice { FixedPitchOnly, AnyFont };

// Opens the font dialog initialised with the current font, owned by the top main window (or the
// given widget's window when there is none); the chosen font, or nothing on Cancel. Tests
// replace the dialog with SetFontChooser.
std::optional<QFont> ChoosePaneFont(QWidget* owner, const QFont& current, EFontChoice choice);
using FontChooser =
    std::function<std::optional<QFont>(QWidget* parent, const QFont& current, EFontChoice choice)>;
// An empty chooser restores the dialog.
void SetFontChooser(FontChooser chooser);

// The window of the top main window as a widget, or null.
QWidget* TopMainFrameWidget();
