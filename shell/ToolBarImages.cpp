/*
 * Draws toolbar button pictures from vector strokes in code, keyed by command number, instead of
 * loading image files. ToolButtonIcon wraps a command number in an icon engine, and no drawing
 * happens until Qt asks that engine for a pixmap or a paint. Such a request ends in scaledPixmap,
 * which looks in the engine's own cache and on a miss calls DrawImage, which scales a painter and
 * lets Draw pick the shapes. The small helpers share that one painter and leave their pen, brush
 * or font set on it, so the order of calls inside a picture matters.
 */
#include "shell/ToolBarImages.h"

#include "shell/core/CommandRules.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>

#include <map>
#include <utility>

namespace {

// Side of the square grid in which all coordinates, pen widths and letter sizes below are given;
// DrawImage stretches this grid over the real pixel size.
constexpr int kImageSize = 16;

const QColor kInk(40, 40, 40);
const QColor kGo(30, 150, 50);
const QColor kStop(200, 40, 40);
const QColor kArrow(30, 90, 190);
const QColor kPaper(250, 250, 240);
const QColor kChip(70, 70, 80);
const QColor kMaster(140, 60, 170);

// Points right, with its tip at 0.8 of the height from the left edge: left 4, top 2, height 12
// puts the tip at (13.6, 8).
void Triangle(QPainter& p, const QColor& color, qreal left, qreal top, qreal height)
{
    QPainterPath path;
    path.moveTo(left, top);
    path.lineTo(left + height * 0.8, top + height / 2);
    path.lineTo(left, top + height);
    path.closeSubpath();
    p.fillPath(path, color);
    p.setPen(QPen(color.darker(140), 0.8));
    p.drawPath(path);
}

void ArrowHead(QPainter& p, const QColor& color, QPointF tip, QPointF direction)
{
    const QPointF side(-direction.y(), direction.x());
    QPainterPath path;
    path.moveTo(tip);
    path.lineTo(tip - direction * 3.5 + side * 3);
    path.lineTo(tip - direction * 3.5 - side * 3);
    path.closeSubpath();
    p.fillPath(path, color);
}

void Page(QPainter& p, QRectF rect)
{
    p.setPen(QPen(kInk, 0.8));
    p.setBrush(kPaper);
    p.drawRect(rect);
    p.setPen(QPen(QColor(150, 150, 150), 0.8));
    // Text lines start 3 below the top and stop short of the lower edge; a page from 0.5 to 9.5
    // gets two, at 3.5 and 6.
    for (qreal y = rect.top() + 3; y < rect.bottom() - 1; y += 2.5)
        p.drawLine(QPointF(rect.left() + 2, y), QPointF(rect.right() - 2, y));
}

// The pins reach 2 units above and below the rectangle, so a caller has to leave that room around
// it.
void Chip(QPainter& p, QRectF rect)
{
    p.setPen(QPen(kInk, 0.8));
    for (qreal x = rect.left() + 2; x < rect.right() - 1; x += 2.5) {
        p.drawLine(QPointF(x, rect.top() - 2), QPointF(x, rect.top()));
        p.drawLine(QPointF(x, rect.bottom()), QPointF(x, rect.bottom() + 2));
    }
    p.setBrush(kChip);
    p.drawRect(rect);
}

void DownArrow(QPainter& p, const QColor& color, qreal x, qreal top, qreal bottom)
{
    p.setPen(QPen(color, 2.0));
    // The shaft stops 3 units above the tip while the head reaches back 3.5, so the two overlap
    // without a gap and the thick line's end stays hidden under the head.
    p.drawLine(QPointF(x, top), QPointF(x, bottom - 3));
    ArrowHead(p, color, QPointF(x, bottom), QPointF(0, 1));
}

void Letters(QPainter& p, const QColor& color, QRectF rect, const QString& text, qreal size)
{
    QFont font("DejaVu Sans");
    // Pixel sizes are whole numbers, so 6.5 becomes 6 and 8.5 becomes 8, still in grid units that
    // the painter scales afterwards.
    font.setPixelSize(static_cast<int>(size));
    font.setBold(true);
    p.setFont(font);
    p.setPen(color);
    p.drawText(rect, Qt::AlignCenter, text);
}

// The title strip ends at y = 5, so what a view's picture adds belongs below that; the brush is
// left white and the pen dark.
void Pane(QPainter& p, const QColor& title)
{
    p.setPen(QPen(kInk, 0.8));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    p.fillRect(QRectF(2, 2, 12, 3), title);
}

// Keeps to the right of x = 9, leaving the left part free for the arrow of each step command.
void StepLine(QPainter& p)
{
    p.setPen(QPen(kInk, 1.0));
    for (qreal y : {3.0, 7.0, 11.0, 14.0})
        p.drawLine(QPointF(9, y), QPointF(15, y));
}

// The picture of one command.
void Draw(QPainter& p, uint32_t commandId)
{
    // Later shapes cover earlier ones, and nothing resets the painter between them, so a case sets
    // its own pen and brush after calling a helper. Commands that share a case differ by colour or
    // letter, chosen from the number again inside it.
    switch (commandId) {
    case 32781:  // Download Program: a page, an arrow into the chip
        Page(p, QRectF(1.5, 0.5, 7, 9));
        Chip(p, QRectF(8.5, 11.5, 6.5, 3));
        DownArrow(p, kArrow, 11.5, 1, 10);
        break;
    case 32782:  // Read Program: an open folder
        p.setPen(QPen(kInk, 0.8));
        p.setBrush(QColor(240, 200, 80));
        p.drawRect(QRectF(1.5, 4.5, 12, 9));
        p.setBrush(QColor(250, 220, 120));
        p.drawPolygon(
            QPolygonF({QPointF(3.5, 7.5), QPointF(15.5, 7.5), QPointF(13.5, 13.5), QPointF(1.5, 13.5)}));
        break;
    case 32785:  // flash writer: a bolt over a chip
        Chip(p, QRectF(2.5, 9.5, 11, 4));
        p.setBrush(QColor(250, 190, 30));
        p.setPen(QPen(QColor(160, 110, 0), 0.8));
        p.drawPolygon(QPolygonF({QPointF(9, 0.5), QPointF(4, 6), QPointF(7.5, 6), QPointF(6, 9.5),
                                 QPointF(12, 3.5), QPointF(8.5, 3.5)}));
        break;
    case 32799:  // module-file maker: a parcel
        p.setPen(QPen(QColor(120, 80, 30), 0.8));
        p.setBrush(QColor(210, 160, 90));
        p.drawRect(QRectF(2.5, 4.5, 11, 10));
        p.drawLine(QPointF(8, 4.5), QPointF(8, 14.5));
        p.drawLine(QPointF(2.5, 8), QPointF(13.5, 8));
        p.drawPolygon(QPolygonF({QPointF(2.5, 4.5), QPointF(5, 1.5), QPointF(16, 1.5), QPointF(13.5, 4.5)}));
        break;
    case 33047:  // read current and download: a turning arrow over the chip
        Chip(p, QRectF(3.5, 11.5, 9, 3));
        p.setPen(QPen(kGo, 1.6));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // This one runs from 30 to 310 degrees and leaves the gap at the right, with the head at
        // its 30 degree end.
        p.drawArc(QRectF(3, 1, 10, 8), 30 * 16, 280 * 16);
        ArrowHead(p, kGo, QPointF(12.5, 2.5), QPointF(0.3, -0.95));
        break;
    case 32787:  // Program: the chip with an arrow in
        Chip(p, QRectF(3.5, 9.5, 9, 4.5));
        DownArrow(p, kArrow, 8, 0.5, 8.5);
        break;
    case 33048:  // Execute Command File: a page and a run mark
        Page(p, QRectF(1.5, 0.5, 9, 13));
        Triangle(p, kGo, 8.5, 7, 8);
        break;
    case 32797:  // Reset
    case 33024:  // Master Reset
        p.setPen(QPen(commandId == 33024 ? kMaster : kStop, 1.8));
        p.setBrush(Qt::NoBrush);
        // From 110 degrees through 320 more ends at 70, which leaves a 40 degree gap centred on
        // the top for the upright stroke.
        p.drawArc(QRectF(2.5, 2.5, 11, 11), 110 * 16, 320 * 16);
        p.drawLine(QPointF(8, 0.5), QPointF(8, 7));
        break;
    case 32791:  // Run
        Triangle(p, kGo, 4, 2, 12);
        break;
    case 33025: Triangle(p, kMaster, 4, 2, 12); break;
    case 32792:  // Break
    case 33026:
        p.fillRect(QRectF(3.5, 2.5, 3.5, 11), commandId == 33026 ? kMaster : kStop);
        p.fillRect(QRectF(9, 2.5, 3.5, 11), commandId == 33026 ? kMaster : kStop);
        break;
    case 32793:  // Step Over: an arc over the lines
    case 33027: {
        const QColor color = commandId == 33027 ? kMaster : kArrow;
        StepLine(p);
        p.setPen(QPen(color, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(1.5, 2, 10, 10), 0, 180 * 16);
        // The head's base lies at y = 7, just where the half circle ends on its right side; moving
        // one means moving the other.
        ArrowHead(p, color, QPointF(11.5, 10.5), QPointF(0, 1));
        break;
    }
    case 32794:  // Step In: an arrow down into the lines
    case 33028: {
        const QColor color = commandId == 33028 ? kMaster : kArrow;
        StepLine(p);
        p.setPen(QPen(color, 1.6));
        p.drawLine(QPointF(2, 2), QPointF(6, 2));
        p.drawLine(QPointF(4, 2), QPointF(4, 7));
        p.drawLine(QPointF(4, 7), QPointF(5, 7));
        ArrowHead(p, color, QPointF(8.5, 7), QPointF(1, 0));
        break;
    }
    case 32795:  // Step Out: an arrow up and out
        StepLine(p);
        p.setPen(QPen(kArrow, 1.6));
        p.drawLine(QPointF(7, 11), QPointF(4, 11));
        p.drawLine(QPointF(4, 11), QPointF(4, 4.5));
        ArrowHead(p, kArrow, QPointF(4, 1), QPointF(0, -1));
        break;
    case 32796:  // Run to Cursor: run mark at a text cursor
        Triangle(p, kGo, 1, 3, 10);
        p.setPen(QPen(kInk, 1.2));
        p.drawLine(QPointF(12, 2), QPointF(12, 14));
        p.drawLine(QPointF(10, 2), QPointF(14, 2));
        p.drawLine(QPointF(10, 14), QPointF(14, 14));
        break;
    case kCommandBreakpointsView:
        Pane(p, kArrow);
        p.setBrush(kStop);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(4.5, 6.5, 7, 7));
        break;
    case kCommandRegistersView:
        Pane(p, kArrow);
        Letters(p, kInk, QRectF(2, 5, 12, 9), "R", 9);
        break;
    case kCommandWatchView:  // an eye
        Pane(p, kArrow);
        p.setPen(QPen(kInk, 0.9));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(3, 7, 10, 5));
        p.setBrush(kArrow);
        p.drawEllipse(QRectF(6.5, 7.5, 3, 4));
        break;
    case kCommandFunctionsView:
        Pane(p, kArrow);
        Letters(p, kInk, QRectF(2, 5, 12, 9), "f()", 6.5);
        break;
    case kCommandCallStackView:  // stacked frames
        Pane(p, kArrow);
        for (int i = 0; i < 3; ++i)
            p.fillRect(QRectF(4, 6 + i * 2.7, 8, 1.8), QColor(60 + i * 50, 110 + i * 30, 200));
        break;
    case kCommandBranchTraceView:  // a branch
        Pane(p, kArrow);
        p.setPen(QPen(kGo, 1.3));
        p.drawLine(QPointF(5, 13), QPointF(5, 7));
        p.drawLine(QPointF(5, 9), QPointF(10, 7));
        ArrowHead(p, kGo, QPointF(12, 6.3), QPointF(0.94, -0.33));
        break;
    case kCommandPeripheralView:  // a chip
        Pane(p, kArrow);
        Chip(p, QRectF(5, 8, 6, 3.5));
        break;
    case kCommandLogView:  // lines of text
        Pane(p, kArrow);
        p.setPen(QPen(kInk, 0.8));
        // Lines fall at 7, 9, 11 and 13; only the one at 13 is past 11 and is cut short, like the
        // end of a paragraph.
        for (qreal y = 7; y < 14; y += 2)
            p.drawLine(QPointF(3.5, y), QPointF(y > 11 ? 8.5 : 12.5, y));
        break;
    case 33029:  // CPU0 / CPU1 / All CPU control
    case 33030:
    case 33031:
        p.setPen(QPen(kMaster, 0.8));
        p.setBrush(QColor(235, 225, 245));
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
        Letters(p, kMaster, QRectF(1, 1, 14, 14),
                commandId == 33029       ? "0"
                    : commandId == 33030 ? "1"
                                         : "A",
                10);
        break;
    case 33032:  // CPU0 Window / CPU1 Window
    case 33033:
        Pane(p, kMaster);
        Letters(p, kMaster, QRectF(2, 5, 12, 9), commandId == 33032 ? "0" : "1", 8.5);
        break;
    default:
        // A command without a picture of its own still gets a visible grey square.
        p.setPen(QPen(kInk, 0.8));
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(2.5, 2.5, 11, 11));
        break;
    }
}

// The picture of a command at a size in device pixels, drawn for that size.
QPixmap DrawImage(uint32_t commandId, const QSize& pixels)
{
    QPixmap pixmap(pixels);
    // A new pixmap's contents are undefined until filled; transparency lets the button's
    // background show through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Each axis has its own factor, so a size that isn't square stretches the picture. At 24 by 24
    // pixels the factor is 1.5 and a 0.8 pen comes out 1.2 pixels wide.
    painter.scale(pixels.width() / qreal(kImageSize), pixels.height() / qreal(kImageSize));
    Draw(painter, commandId);
    painter.end();
    return pixmap;
}

// Draws a command's picture when a button first shows it, at the size and density of the screen
// it shows on (a hidden toolbar's pictures are never drawn); the disabled look is the style's.
class CToolButtonIconEngine : public QIconEngine {
public:
    explicit CToolButtonIconEngine(uint32_t commandId) : m_commandId(commandId) { }

    // The copy starts with an empty cache and redraws what it needs; the caller owns it.
    QIconEngine* clone() const override { return new CToolButtonIconEngine(m_commandId); }

    // Vector shapes fit whatever size is asked for, so there is no nearest available size to
    // report.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // The size is in device pixels, the scale the density they are shown at.
    QPixmap scaledPixmap(const QSize& pixels, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        if (pixels.isEmpty())
            return QPixmap();
        // Packs the size into one number, 24 by 24 giving 1572888, which stays unique while the
        // height is below 65536. Normal, active and selected modes share an entry, and the on/off
        // state plays no part. The scale is left out because it doesn't change the pixels.
        const auto key = std::make_pair(pixels.width() * 65536 + pixels.height(), mode == QIcon::Disabled);
        auto found = m_drawn.find(key);
        if (found == m_drawn.end()) {
            QPixmap drawn = DrawImage(m_commandId, pixels);
            if (mode == QIcon::Disabled) {
                QStyleOption option;
                option.palette = QApplication::palette();
                drawn = QApplication::style()->generatedIconPixmap(QIcon::Disabled, drawn, &option);
            }
            found = m_drawn.emplace(key, drawn).first;
        }
        QPixmap shown = found->second;
        // Set on the copy, so the cached pixmap keeps its own ratio and can serve another density.
        shown.setDevicePixelRatio(scale);
        return shown;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // A painter without a device counts as density 1. At density 2 a 16 by 16 rectangle asks
        // for 32 by 32 pixels, which then fill the rectangle one to one.
        const qreal scale = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size() * scale, mode, state, scale));
    }

private:
    uint32_t m_commandId;
    // Finished pictures by packed size and disabled flag; entries stay for the engine's lifetime.
    std::map<std::pair<int, bool>, QPixmap> m_drawn;
};

}  // namespace

// The returned icon takes ownership of the engine.
QIcon ToolButtonIcon(uint32_t commandId) { return QIcon(new CToolButtonIconEngine(commandId)); }
