/*
 * Paints one line of header text that moves sideways with the dump; setters repaint only on a real
 * change.
 */
#include "views/data/MemoryRuler.h"

#include <QFontMetrics>
#include <QPainter>

CMemoryRuler::CMemoryRuler(QWidget* parent) : QWidget(parent) { setObjectName("memoryRuler"); }

void CMemoryRuler::SetText(const char* text)
{
    const QString shown = QString::fromLatin1(text);
    if (shown == m_text)
        return;
    m_text = shown;
    update();
}

// The offset is stored negated: with an inset of 4, scrolling to 30 draws the text at -26.
void CMemoryRuler::ScrollTo(int x)
{
    if (m_offset == -x)
        return;
    m_offset = -x;
    update();
}

void CMemoryRuler::SetTextInset(int inset)
{
    if (inset == m_inset)
        return;
    m_inset = inset;
    update();
}

int CMemoryRuler::HeightFor(const QFont& font) const { return QFontMetrics(font).height() + 2; }

void CMemoryRuler::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::ButtonText));
    const QFontMetrics metrics(font());
    // Text is drawn from its baseline, so adding the ascent leaves one pixel above it.
    painter.drawText(m_inset + m_offset, 1 + metrics.ascent(), m_text);
}
