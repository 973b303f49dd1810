#include "shell/WindowLayout.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

constexpr uint8_t kFixedPitch = 0x01;
constexpr uint8_t kVariablePitch = 0x02;
constexpr uint8_t kFamilyModern = 0x30;
constexpr uint8_t kFamilySwiss = 0x20;
constexpr size_t kFaceNameLimit = 31;
// Points to pixels at the usual 96 dots per inch, for fonts given in points only.
constexpr double kPixelsPerPoint = 96.0 / 72.0;

}  // namespace

SWindowPlacement PlacementOfWindow(const QWidget& window)
{
    SWindowPlacement placement;
    placement.showCommand = window.isMinimized() ? kShowMinimized : window.isMaximized() ? kShowMaximized : kShowNormal;
    QRect normal = window.normalGeometry();
    if (!normal.isValid() || normal.isEmpty())
        normal = window.geometry();
    // Screen coordinates: the toolkit places top-level windows in them, so nothing is shifted by
    // the desktop's work area here or when the placement is applied.
    placement.left = normal.left();
    placement.top = normal.top();
    placement.right = normal.left() + normal.width();
    placement.bottom = normal.top() + normal.height();
    return placement;
}

void ApplyWindowPlacement(QWidget& window, const SWindowPlacement& placement)
{
    if (placement.right > placement.left && placement.bottom > placement.top)
        window.setGeometry(placement.left, placement.top, placement.right - placement.left,
                           placement.bottom - placement.top);
    switch (placement.showCommand) {
    case kShowMaximized:
        window.showMaximized();
        break;
    case kShowMinimized:
        window.showMinimized();
        break;
    default:
        window.showNormal();
        break;
    }
}

SLogFont LogFontFromFont(const QFont& font)
{
    SLogFont logFont;
    int pixels = font.pixelSize();
    if (pixels <= 0)
        pixels = static_cast<int>(std::lround(font.pointSizeF() * kPixelsPerPoint));
    logFont.height = -pixels;
    logFont.weight = font.weight();
    logFont.italic = font.italic() ? 1 : 0;
    logFont.underline = font.underline() ? 1 : 0;
    logFont.strikeOut = font.strikeOut() ? 1 : 0;
    const bool fixed = QFontInfo(font).fixedPitch();
    logFont.pitchAndFamily = fixed ? (kFixedPitch | kFamilyModern) : (kVariablePitch | kFamilySwiss);
    logFont.faceName = font.family().toStdString().substr(0, kFaceNameLimit);
    return logFont;
}

QFont FontFromLogFont(const SLogFont& logFont)
{
    QFont font(QString::fromStdString(logFont.faceName));
    if (logFont.height != 0)
        font.setPixelSize(std::abs(logFont.height));
    if (logFont.weight > 0)
        font.setWeight(static_cast<QFont::Weight>(std::clamp(logFont.weight, 1, 1000)));
    font.setItalic(logFont.italic != 0);
    font.setUnderline(logFont.underline != 0);
    font.setStrikeOut(logFont.strikeOut != 0);
    if (logFont.pitchAndFamily & kFixedPitch) {
        font.setFixedPitch(true);
        font.setStyleHint(QFont::Monospace);
    }
    return font;
}

SLogFont SystemFixedLogFont()
{
    return LogFontFromFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}
