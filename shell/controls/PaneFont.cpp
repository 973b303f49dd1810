/*
 * Converts between stored font records and QFont, and lets the user choose a font. Loading starts
 * from the stock fixed font and yields to a stored record only if that is usable; a chosen QFont
 * goes back through LogFontFromFont before a pane holds and saves it. The face name limit of 31
 * bytes is kept on both paths.
 */
#include "shell/controls/PaneFont.h"

#include "shell/core/FrameFacade.h"

#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr uint8_t kFixedPitch = 1;
constexpr uint8_t kVariablePitch = 2;
constexpr uint8_t kFamilyModern = 0x30;
constexpr uint8_t kFamilySwiss = 0x20;
constexpr uint8_t kDefaultCharSet = 1;

// Built on first use and returned by reference, so SetFontChooser assigns to the same object that
// ChoosePaneFont asks.
FontChooser& Chooser()
{
    static FontChooser chooser;
    return chooser;
}

}  // namespace

QFont FontFromLogFont(const SLogFont& logFont)
{
    QFont font(QString::fromStdString(logFont.faceName));
    // The sign is dropped, so -13 and 13 both give 13 pixels; a height or weight of 0 leaves Qt's
    // default.
    if (logFont.height != 0)
        font.setPixelSize(std::abs(logFont.height));
    if (logFont.weight > 0)
        font.setWeight(static_cast<QFont::Weight>(std::clamp(logFont.weight, 1, 1000)));
    font.setItalic(logFont.italic != 0);
    font.setUnderline(logFont.underline != 0);
    font.setStrikeOut(logFont.strikeOut != 0);
    // The low two bits hold the pitch and the higher ones the family: 0x31 & 0x03 is 1, fixed
    // pitch.
    if ((logFont.pitchAndFamily & 0x03) == kFixedPitch) {
        font.setFixedPitch(true);
        font.setStyleHint(QFont::TypeWriter);
    }
    return font;
}

SLogFont LogFontFromFont(const QFont& font)
{
    SLogFont logFont;
    const QFontInfo info(font);
    // A QFont sized in points reports a pixelSize of -1; QFontInfo then gives the pixels of the
    // font actually matched.
    const int pixels = font.pixelSize() > 0 ? font.pixelSize() : info.pixelSize();
    logFont.height = -pixels;
    logFont.weight = font.weight();
    logFont.italic = font.italic() ? 1 : 0;
    logFont.underline = font.underline() ? 1 : 0;
    logFont.strikeOut = font.strikeOut() ? 1 : 0;
    logFont.charSet = kDefaultCharSet;
    const bool fixed = info.fixedPitch();
    logFont.pitchAndFamily = fixed ? (kFixedPitch | kFamilyModern) : (kVariablePitch | kFamilySwiss);
    logFont.faceName = font.family().toStdString();
    // A longer name would fail IsUsableLogFont, so the matched family's name is used, cut to 31
    // bytes.
    if (logFont.faceName.size() > 31)
        logFont.faceName = info.family().toStdString().substr(0, 31);
    return logFont;
}

SLogFont StockFixedLogFont()
{
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    SLogFont logFont = LogFontFromFont(fixed);
    // Set whatever QFontInfo reported, so that FontFromLogFont always asks for a fixed pitch here.
    logFont.pitchAndFamily = kFixedPitch | kFamilyModern;
    return logFont;
}

bool IsUsableLogFont(const SLogFont& logFont)
{
    return !logFont.faceName.empty() && logFont.faceName.size() <= 31;
}

SLogFont LoadPaneFontOrStock(const std::string& entry)
{
    SLogFont logFont = StockFixedLogFont();
    SLogFont stored = logFont;
    if (LoadPaneFont(entry, &stored) && IsUsableLogFont(stored))
        logFont = stored;
    return logFont;
}

bool CHeldPaneFont::Hold(const SLogFont& font)
{
    m_held = false;
    if (!IsUsableLogFont(font))
        return false;
    m_font = font;
    m_held = true;
    return true;
}

void CHeldPaneFont::Save(const std::string& entry) const
{
    if (m_held)
        SavePaneFont(entry, m_font);
}

std::optional<QFont> ChoosePaneFont(QWidget* owner, const QFont& current, EFontChoice choice)
{
    QWidget* parent = TopMainFrameWidget();
    if (!parent && owner)
        parent = owner->window();
    if (Chooser())
        return Chooser()(parent, current, choice);
    QFontDialog::FontDialogOptions options;
    if (choice == EFontChoice::FixedPitchOnly)
        options |= QFontDialog::MonospacedFonts;
    // Both flags together filter nothing by scalability, which leaves the pitch as the only
    // restriction.
    options |= QFontDialog::ScalableFonts | QFontDialog::NonScalableFonts;
    bool chosen = false;
    const QFont font = QFontDialog::getFont(&chosen, current, parent, QString(), options);
    if (!chosen)
        return std::nullopt;
    return font;
}

void SetFontChooser(FontChooser chooser) { Chooser() = std::move(chooser); }

QWidget* TopMainFrameWidget() { return dynamic_cast<QWidget*>(GetTopMainFrame()); }
