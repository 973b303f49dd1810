#pragma once
// The 16-pixel strip across the top of the code view's area: the title of what the code view
// shows (a source file's path, the bracketed name of a file that was not found, or the address
// range of a memory window) and, on its right, the "Previous View Point" and "Next View Point"
// buttons that walk the code view's history. It looks like a caption, in active colours while the
// code view has the keyboard focus. The logic (layout, button states, mouse tracking) is
// SourceBarModel's; this widget draws it and forwards the mouse.

#include "views/code/BarButton.h"

#include <QPixmap>
#include <QWidget>

constexpr int kSourceBarId = 32801;

class CSourceBar : public QWidget {
    Q_OBJECT
public:
    // Throws std::runtime_error when a button's tooltip text is missing (the main window's
    // creation then fails).
    explicit CSourceBar(QWidget* parent = nullptr);

    // The main window's client-area layout: the bar takes the top 16 pixels of the area.
    void Layout(QRect& area);
    void SetTitle(const char* title);
    void SetActive(bool active);
    void EnableBack(bool enable);
    void EnableForward(bool enable);
    void SuspendButtons();
    void ResumeButtons();
    int HitTest(const QPoint& point) const { return m_model.HitTest(point.x(), point.y()); }

    const SourceBarModel& GetModel() const { return m_model; }
    // The picture strip of a button: four square cells (normal, pressed, hot, disabled).
    const QPixmap& GetPicture(int button) const { return m_pictures[button]; }

    QSize sizeHint() const override;

signals:
    // A button was clicked: its command id (32935 or 32936), for the code view.
    void CommandRequested(uint32_t commandId);
    // A click while the code view does not have the focus: the main window takes it.
    void FocusFrameRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void Apply(const SBarAction& action);

    SourceBarModel m_model;
    QPixmap m_pictures[SourceBarModel::ButtonCount];
};
