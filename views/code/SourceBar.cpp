/*
 * Draws the bar above the code and passes its mouse events to SourceBarModel, which holds the
 * title, the active state and the buttons. Each mouse handler hands the model's answer to Apply,
 * which repaints, moves the focus and emits the command. The setters change the model first and
 * then ask for a repaint, so paintEvent only reads the model. The button pictures are drawn once
 * in the constructor, after which painting just copies the cell for a button's current look.
 */
#include "views/code/SourceBar.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <stdexcept>

namespace {

// Also handed to the model's Load, so the cells drawn here and the button size used when painting
// come from one value.
constexpr int kCell = 12;

// A strip of four 12 x 12 cells with a triangle pointing left (Back) or right (Forward): normal,
// pressed (sunken and moved by a pixel), hot (raised) and disabled (grey).
QPixmap MakePicture(bool pointsLeft, const QPalette& palette)
{
    QPixmap strip(4 * kCell, kCell);
    // A new pixmap's contents are undefined; transparent pixels let the bar's colour show around
    // the triangle.
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    painter.setRenderHint(QPainter::Antialiasing);
    // The index is the value GetCell returns later, so the order in the strip has to follow the
    // CBarButton cell constants.
    for (int cell = 0; cell < 4; ++cell) {
        const int x = cell * kCell;
        const int shift = cell == CBarButton::CellPressed ? 1 : 0;
        if (cell == CBarButton::CellPressed || cell == CBarButton::CellHot) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(cell == CBarButton::CellPressed ? palette.color(QPalette::Dark)
                                                             : palette.color(QPalette::Light));
            // The half-pixel inset keeps the smoothed edge within 0.5 to 11.5 of the cell, clear
            // of its neighbours.
            painter.drawRoundedRect(QRectF(x + 0.5, 0.5, kCell - 1, kCell - 1), 2, 2);
        }
        QPainterPath triangle;
        // Relative to its cell the triangle spans 3.5 to 8.5 across and 2.5 to 9.5 down. The
        // pressed one reaches 9.5 and 10.5, still inside the 12 pixels.
        const qreal left = x + 3.5 + shift, right = x + 8.5 + shift, top = 2.5 + shift, bottom = 9.5 + shift;
        const qreal middle = (top + bottom) / 2;
        if (pointsLeft) {
            triangle.moveTo(right, top);
            triangle.lineTo(left, middle);
            triangle.lineTo(right, bottom);
        } else {
            triangle.moveTo(left, top);
            triangle.lineTo(right, middle);
            triangle.lineTo(left, bottom);
        }
        triangle.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(cell == CBarButton::CellDisabled
                             ? palette.color(QPalette::Disabled, QPalette::WindowText)
                             : palette.color(QPalette::Active, QPalette::WindowText));
        painter.drawPath(triangle);
    }
    return strip;
}

}  // namespace

CSourceBar::CSourceBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sourceBar"));
    setFixedHeight(SourceBarModel::kBarHeight);
    // Without tracking, Qt sends moves only while a button is held, and the model would not learn
    // of a hovering pointer.
    setMouseTracking(true);
    // Qt no longer erases the background, so paintEvent must fill the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_pictures[SourceBarModel::Back] = MakePicture(true, palette());
    m_pictures[SourceBarModel::Forward] = MakePicture(false, palette());
    if (!m_model.Load(kCell))
        throw std::runtime_error("source bar: a button's text is missing from the string table");
    m_model.Layout(width());
}

QSize CSourceBar::sizeHint() const { return QSize(200, SourceBarModel::kBarHeight); }

// Takes the bar's strip off the top of area and leaves the rest to the caller; the bottom edge
// stays, so area gets shorter by the bar's height.
void CSourceBar::Layout(QRect& area)
{
    setGeometry(area.left(), area.top(), area.width(), SourceBarModel::kBarHeight);
    lower();
    area.setTop(area.top() + SourceBarModel::kBarHeight);
    // Done here as well as in resizeEvent, because Qt holds back the resize event of a hidden
    // widget.
    m_model.Layout(area.width());
}

void CSourceBar::resizeEvent(QResizeEvent*) { m_model.Layout(width()); }

void CSourceBar::SetTitle(const char* title)
{
    // A null title counts as an empty one.
    m_model.SetTitle(title ? title : "");
    update();
}

void CSourceBar::SetActive(bool active)
{
    m_model.SetActive(active);
    update();
}

// The bar is a window of its own: a button whose look changed is repainted here, not when the
// pointer next passes over it.
void CSourceBar::EnableBack(bool enable)
{
    // The look before the change is kept for comparison, so a call that alters nothing visible
    // costs no repaint.
    const int cell = m_model.GetButton(SourceBarModel::Back).GetCell();
    m_model.EnableBack(enable);
    if (m_model.GetButton(SourceBarModel::Back).GetCell() != cell)
        update();
}

void CSourceBar::EnableForward(bool enable)
{
    const int cell = m_model.GetButton(SourceBarModel::Forward).GetCell();
    m_model.EnableForward(enable);
    if (m_model.GetButton(SourceBarModel::Forward).GetCell() != cell)
        update();
}

void CSourceBar::SuspendButtons()
{
    m_model.SuspendButtons();
    update();
}

void CSourceBar::ResumeButtons()
{
    m_model.ResumeButtons();
    update();
}

void CSourceBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool active = m_model.IsActive();
    painter.fillRect(rect(),
                     active ? palette().color(QPalette::Active, QPalette::Highlight)
                            : palette().color(QPalette::Active, QPalette::Mid));
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    painter.setFont(bold);
    painter.setPen(active ? palette().color(QPalette::Active, QPalette::HighlightedText)
                          : palette().color(QPalette::Active, QPalette::WindowText));
    const int inset = SourceBarModel::kTitleInset;
    // The inset is taken off both sides of the title's width; on a very narrow bar nothing is left
    // and the text is skipped.
    const QRect titleRect(inset, 0, m_model.GetTitleWidth() - 2 * inset, height());
    if (titleRect.width() > 0) {
        const QString title = QString::fromStdString(m_model.GetTitle());
        // The metrics are the painter's, with the bold font already set, so the text is shortened
        // to the width it really takes.
        painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(title, Qt::ElideRight, titleRect.width()));
    }
    for (int i = 0; i < SourceBarModel::ButtonCount; ++i) {
        const CBarButton& button = m_model.GetButton(i);
        const SBarRect& r = button.GetRect();
        const int size = button.GetSize();
        // The cell number times the size is the left edge in the strip: cell 2 of size 12 starts
        // at pixel 24.
        painter.drawPixmap(r.left, r.top, m_pictures[i], button.GetCell() * size, 0, size, size);
    }
}

// Carries out the parts of an action in a fixed order. The focus moves before the command goes
// out, so a directly connected receiver runs with the focus already changed; the repaint is only
// queued and shows the state after both.
void CSourceBar::Apply(const SBarAction& action)
{
    if (action.repaint)
        update();
    if (action.focusFrame) {
        if (QWidget* frame = window())
            frame->setFocus(Qt::MouseFocusReason);
        emit FocusFrameRequested();
    }
    // Command 0 means that there is nothing to send.
    if (action.command != 0)
        emit CommandRequested(action.command);
}

void CSourceBar::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // The right button is passed on without its place, so its effect does not depend on where the
    // bar was hit.
    if (event->button() == Qt::LeftButton)
        Apply(m_model.LeftButtonDown(at.x(), at.y()));
    else if (event->button() == Qt::RightButton)
        Apply(m_model.RightButtonDown());
}

// Qt sends this in place of the second press of a quick pair; without it the model would see a
// release with no press before it.
void CSourceBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        Apply(m_model.LeftButtonDoubleClick(at.x(), at.y()));
}

void CSourceBar::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt keeps sending the mouse to the widget where the press began, so this point can lie
    // outside the bar.
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        Apply(m_model.LeftButtonUp(at.x(), at.y()));
}

void CSourceBar::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    Apply(m_model.MouseMove(at.x(), at.y()));
}

// No moves arrive once the pointer is outside, so the model has to be told separately.
void CSourceBar::leaveEvent(QEvent*) { Apply(m_model.MouseLeft()); }

bool CSourceBar::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int hit = HitTest(help->pos());
        if (hit == SourceBarModel::NoButton) {
            QToolTip::hideText();
            // An ignored tooltip event is offered to the parent widget next.
            event->ignore();
        } else {
            const SBarRect& r = m_model.GetButton(hit).GetRect();
            // The rectangle ties the tip to its button: Qt hides it when the pointer leaves that
            // area.
            QToolTip::showText(help->globalPos(),
                               QString::fromStdString(m_model.GetButton(hit).GetTooltipText()), this,
                               QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
        }
        return true;
    }
    // The base class dispatches to the paint and mouse handlers above, so the other events must
    // reach it.
    return QWidget::event(event);
}
