/*
 * Converts a font to the stored record and back. The record keeps less than QFont does: the weight
 * becomes 400 or 700 and the size is in pixels, so a font that went both ways may differ from the
 * first.
 */
#include "views/code/PaneFont.h"

#include <QFontDatabase>
#include <QFontInfo>

namespace {

constexpr uint8_t kFixedPitch = 1;
constexpr uint8_t kFamilyModern = 0x30;
constexpr int kFaceNameLength = 31;

}  // namespace

SLogFont LogFontFromQFont(const QFont& font)
{
    SLogFont logFont;
    int pixels = font.pixelSize();
    // A font sized in points has pixel size -1; QFontInfo gives the size really used.
    if (pixels <= 0)
        pixels = QFontInfo(font).pixelSize();
    logFont.height = -pixels;
    logFont.weight = font.weight() >= QFont::Bold ? 700 : 400;
    logFont.italic = font.italic() ? 1 : 0;
    logFont.underline = font.underline() ? 1 : 0;
    logFont.strikeOut = font.strikeOut() ? 1 : 0;
    logFont.pitchAndFamily = kFixedPitch | kFamilyModern;
    logFont.faceName = font.family().toStdString().substr(0, kFaceNameLength);
    return logFont;
}

bool QFontFromLogFont(const SLogFont& logFont, QFont* font)
{
    // On failure the caller's font is left untouched.
    if (logFont.faceName.empty() || logFont.faceName.size() > kFaceNameLength)
        return false;
    QFont made(QString::fromStdString(logFont.faceName));
    made.setStyleHint(QFont::Monospace);
    made.setFixedPitch(true);
    // The sign is dropped, and a height of 0 keeps Qt's default size, since setPixelSize needs a
    // positive value.
    const int height = logFont.height < 0 ? -logFont.height : logFont.height;
    if (height > 0)
        made.setPixelSize(height);
    made.setWeight(logFont.weight >= 700 ? QFont::Bold : QFont::Normal);
    made.setItalic(logFont.italic != 0);
    made.setUnderline(logFont.underline != 0);
    made.setStrikeOut(logFont.strikeOut != 0);
    *font = made;
    return true;
}

SLogFont SystemFixedLogFont()
{
    return LogFontFromQFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}
