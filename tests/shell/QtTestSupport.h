#pragma once
// The Qt application object of a widget test (offscreen unless the test runs under a real X
// server), made once per test program.

#include <QApplication>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QMenu>
#include <QTimer>

#include <clocale>
#include <functional>
#include <map>
#include <string>

inline QApplication& TestApplication()
{
    static int argc = 1;
    static char name[] = "tevrin-test";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        auto* created = new QApplication(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        return created;
    }();
    return *application;
}

// A base listed before a fixture's widget members, so that the application exists when they are
// made.
struct SApplicationFirst {
    SApplicationFirst() { TestApplication(); }
};

// Runs the event loop until the predicate holds or the time is up; true when it held.
inline bool RunEventsUntil(const std::function<bool()>& done, int timeoutMilliseconds = 10000)
{
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start();
    limit.start(timeoutMilliseconds);
    if (!done())
        loop.exec();
    return done();
}

// Opens the widget's context menu at a point of it as a right click does; the menu's entries with
// their enable states (none when no menu opened), and the one named `choose` triggered, when it is
// enabled, while the menu is open.
inline std::map<std::string, bool> ContextMenuEntries(QWidget* widget, QPoint at,
                                                      const std::string& choose = {})
{
    std::map<std::string, bool> entries;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions())
            if (!action->isSeparator()) {
                entries[action->text().toStdString()] = action->isEnabled();
                if (action->text().toStdString() == choose && action->isEnabled())
                    chosen = action;
            }
        if (chosen)
            chosen->trigger();
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
    return entries;
}
