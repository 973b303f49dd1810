/*
 * Paints the pictures at run time with QPainter. One routine draws the chip at a requested pixel
 * size; the icon collects four sizes of it, and the splash picture places the 48-pixel one over a
 * gradient and circuit traces. Painting order matters throughout, as later shapes cover earlier
 * ones.
 */
#include "shell/AppIcon.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// A chip with pins on four sides and a stylised "SH" on its face.
QPixmap DrawIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The drawing is laid out on a grid of 32 units. At size 48 a unit is 1.5 pixels, so the
    // 22-unit face is 33 pixels wide.
    const qreal unit = size / 32.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xB0, 0xB8, 0xC0));
    for (int pin = 0; pin < 4; ++pin) {
        // Pins start at 8, 13, 18 and 23 units; the last ends at 25, still within the face's side,
        // which runs from 5 to 27.
        const qreal along = (8 + pin * 5) * unit;
        painter.drawRect(QRectF(along, 1 * unit, 2 * unit, 4 * unit));
        painter.drawRect(QRectF(along, 27 * unit, 2 * unit, 4 * unit));
        painter.drawRect(QRectF(1 * unit, along, 4 * unit, 2 * unit));
        painter.drawRect(QRectF(27 * unit, along, 4 * unit, 2 * unit));
    }
    QLinearGradient face(0, 4 * unit, 0, 28 * unit);
    face.setColorAt(0, QColor(0x2E, 0x5C, 0x9A));
    face.setColorAt(1, QColor(0x16, 0x2E, 0x52));
    painter.setBrush(face);
    painter.setPen(QPen(QColor(0x0C, 0x1A, 0x30), unit));
    // Drawn after the pins, so that the outline, half a unit to each side of the edge, covers
    // their inner ends.
    painter.drawRoundedRect(QRectF(5 * unit, 5 * unit, 22 * unit, 22 * unit), 2 * unit, 2 * unit);
    QFont font("DejaVu Sans");
    font.setBold(true);
    // Whole pixels only, rounded down: 5 at size 16, 11 at size 32.
    font.setPixelSize(static_cast<int>(11 * unit));
    painter.setFont(font);
    painter.setPen(QColor(0xF0, 0xC0, 0x40));
    painter.drawText(QRectF(5 * unit, 5 * unit, 22 * unit, 22 * unit), Qt::AlignCenter, "SH");
    return pixmap;
}

}  // namespace

// The first call needs a living application object, because Qt cannot make pixmaps without one.
QIcon ApplicationIcon()
{
    // Drawn once: the application, every window and every pane show the same picture. It stays to
    // the end of the process, past the application object.
    static const QIcon* const icon = [] {
        auto* drawn = new QIcon;
        for (int size : {16, 32, 48, 64})
            drawn->addPixmap(DrawIcon(size));
        return drawn;
    }();
    return *icon;
}

QPixmap SplashPicture()
{
    QPixmap pixmap(214, 149);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 149);
    sky.setColorAt(0, QColor(0x1C, 0x3A, 0x66));
    sky.setColorAt(1, QColor(0x06, 0x10, 0x22));
    // A new pixmap's content is undefined until this fill covers all of it.
    painter.fillRect(pixmap.rect(), sky);
    // Traces of a circuit board.
    painter.setPen(QPen(QColor(0x3E, 0x7C, 0xB8, 150), 1.5));
    // Each trace lies 18 pixels lower and bends 9 further right. The last starts at y 126 and ends
    // at 138, inside the height of 149.
    for (int trace = 0; trace < 7; ++trace) {
        QPainterPath path;
        const qreal y = 18 + trace * 18;
        path.moveTo(0, y);
        path.lineTo(60 + trace * 9, y);
        path.lineTo(80 + trace * 9, y + 12);
        path.lineTo(214, y + 12);
        painter.drawPath(path);
        painter.setBrush(QColor(0xF0, 0xC0, 0x40));
        painter.drawEllipse(QPointF(80 + trace * 9, y + 12), 2.5, 2.5);
        // Without this the next path would be filled with the dot's colour.
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawPixmap(QRect(14, 14, 48, 48), DrawIcon(48));
    QFont title("DejaVu Sans");
    title.setBold(true);
    title.setPixelSize(30);
    painter.setFont(title);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 70, 214, 40), Qt::AlignCenter, "Tevrin");
    QFont subtitle("DejaVu Sans");
    subtitle.setPixelSize(11);
    painter.setFont(subtitle);
    painter.setPen(QColor(0xC8, 0xD8, 0xF0));
    painter.drawText(QRect(0, 108, 214, 20), Qt::AlignCenter, "for SuperH");
    return pixmap;
}
