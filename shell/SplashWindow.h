#pragma once
// The splash window shown over CPU0's main window at start-up: the splash picture, the program's
// version and "JTAG Debugger for SuperH". It closes at the first idle moment after 500 ms, or at
// once on a key or mouse-button press anywhere in the program; never while it is disabled (a modal
// dialog opened during start-up disables it).

#include <QAbstractButton>
#include <QDialog>
#include <QElapsedTimer>

class QLabel;

// The application icon painted at double size with a frame and a shadow.
class CBigIcon : public QAbstractButton {
    Q_OBJECT
public:
    explicit CBigIcon(QWidget* parent);
    // Twice the icon size plus 8 in each direction.
    void SizeToContent();

protected:
    void paintEvent(QPaintEvent* event) override;
};

class CSplashWnd : public QDialog {
    Q_OBJECT
public:
    static constexpr int kSplashMilliseconds = 500;

    CSplashWnd(QWidget* owner, uint32_t programVersion);
    ~CSplashWnd() override;

    // Shows and paints the window, centred on its owner, and starts the splash time.
    void ShowSplash();
    QString VersionText() const;

signals:
    // The window closed itself (it is deleted later); the owner repaints.
    void Finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool IsUnblocked() const;
    void CloseWhenIdle();
    void Finish();

    CBigIcon* m_bigIcon = nullptr;
    QLabel* m_version = nullptr;
    QElapsedTimer m_shown;
    bool m_finished = false;
};
