#include "views/code/TrackToolTip.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>

CTrackToolTip::CTrackToolTip(QWidget* owner)
    : QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_owner(owner)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setAutoFillBackground(true);
    setPalette(TipPalette());
    setMargin(2);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    m_timer.setInterval(500);
    connect(&m_timer, &QTimer::timeout, this, &CTrackToolTip::OnTimer);
}

QPalette CTrackToolTip::TipPalette()
{
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
    palette.setColor(QPalette::ToolTipText, Qt::black);
    palette.setColor(QPalette::Window, QColor(255, 255, 225));
    palette.setColor(QPalette::WindowText, Qt::black);
    return palette;
}

void CTrackToolTip::ShowAt(const QPoint& point, const QString& text)
{
    hide();
    setText(text);
    adjustSize();
    const int cursorHeight = 20;
    QPoint place = m_owner->mapToGlobal(point) + QPoint(0, cursorHeight);
    if (const QScreen* screen = m_owner->screen()) {
        const QRect area = screen->geometry();
        if (place.x() + width() > area.right() + 1)
            place.rx() -= place.x() + width() - area.right() - 1;
        if (place.y() + height() > area.bottom() + 1)
            place.ry() = 2 * place.y() - (place.y() + height());  // above: 2 × top − bottom
    }
    move(place);
    show();
    if (!m_timer.isActive())
        m_timer.start();
}

void CTrackToolTip::Hide()
{
    m_timer.stop();
    hide();
    setText(QString());
}

void CTrackToolTip::OnTimer()
{
    QWidget* under = QApplication::widgetAt(QCursor::pos());
    while (under && under != m_owner)
        under = under->parentWidget();
    if (!under)
        Hide();
}
