#pragma once
// A top-level window's drawing surface made before the window first shows, its pages mapped in by
// a thread of its own while the window is shown and exposed. The first paint of a large window
// writes every page of a new surface (the main window's is over three megabytes); without this it
// would stop at each of them.

#include <QObject>
#include <thread>

class QWidget;

class CSurfacePrefault : public QObject {
    // Found among the native window's children by its type.
    Q_OBJECT

public:
    // Makes the surface of `window` (a window without an owner, not exposed yet) at its present
    // size and starts the thread. The object belongs to the window's native window and goes once
    // the thread is done.
    static void Start(QWidget& window);
    // Waits for the thread of `window`'s surface, when one runs. A window's owner calls it before
    // destroying a window that may never have been exposed: the surface goes before the native
    // window does.
    static void Wait(QWidget& window);

    ~CSurfacePrefault() override;

protected:
    // The thread is done before anything draws on the surface or lets it go: the window's first
    // exposure or update request, a new size of its native window, or the end of it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CSurfacePrefault() = default;
    void Finish();

    std::thread m_thread;
};
