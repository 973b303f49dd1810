#pragma once
// A tooltip that follows the mouse: placed under the cursor, kept on the screen, hidden when the
// mouse leaves its owner (checked every 500 ms). The code view shows variable values in it.

#include <QLabel>
#include <QTimer>

class CTrackToolTip : public QLabel {
    Q_OBJECT
public:
    explicit CTrackToolTip(QWidget* owner);
    // Shows text below the owner's client point.
    void ShowAt(const QPoint& point, const QString& text);
    void Hide();
    QString GetTipText() const { return isVisible() ? text() : QString(); }

private:
    static QPalette TipPalette();
    void OnTimer();
    QWidget* m_owner;
    QTimer m_timer;
};
