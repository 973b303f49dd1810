#pragma once
// The Qt application object of a widget test (offscreen unless the test runs under a real X
// server), made once per test program.

#include "support/TimeScale.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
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

// Runs the event loop until the predicate holds or the time is up; true when it held. The time is
// the release build's: a sanitizer build's tests wait TEVRIN_TEST_TIME_SCALE times as long.
inline bool RunEventsUntil(const std::function<bool()>& done, int timeoutMilliseconds = 10000)
{
    timeoutMilliseconds *= TestTimeScale();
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
// enabled, while the menu is open. With `radioMarks`, each entry's radio mark too: checked in an
// exclusive group of entries.
inline std::map<std::string, bool> ContextMenuEntries(QWidget* widget, QPoint at,
                                                      const std::string& choose = {},
                                                      std::map<std::string, bool>* radioMarks = nullptr)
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
                if (radioMarks)
                    (*radioMarks)[action->text().toStdString()] =
                        action->isChecked() && action->actionGroup() && action->actionGroup()->isExclusive();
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

// Answers the file dialogs the program opens while it lives, as a user does: once a dialog is up
// with the keyboard in its name field, the path typed there and the dialog accepted; an empty
// path cancels. The path goes into the name field itself, because QFileDialog::selectFile leaves
// a field that has the keyboard focus as it was: a dialog answered after it took the focus (as on
// a loaded machine) would stay open, and the test wait for ever. A dialog that stays open all the
// same is cancelled after a few answers, so that the test goes on and fails instead of hanging.
class CFileDialogAnswer : public QObject {
public:
    explicit CFileDialogAnswer(std::string path) : m_path(QString::fromStdString(path))
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] { Answer(); });
        m_timer.start();
    }
    bool answered = false;
    int shown = 0;            // the dialogs answered
    QStringList nameFilters;  // the last one's

private:
    void Answer()
    {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        // Bounded, for a platform that never gives the dialog the keyboard.
        if (name && !name->hasFocus() && ++m_waited < 100)
            return;
        m_waited = 0;
        if (dialog == m_last && ++m_tries >= 3) {
            dialog->reject();
            return;
        }
        if (dialog != m_last) {
            m_last = dialog;
            m_tries = 0;
            ++shown;
        }
        answered = true;
        nameFilters = dialog->nameFilters();
        if (m_path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(m_path);
        if (name)
            name->setText(m_path);
        static_cast<QDialog*>(dialog)->accept();
    }

    QString m_path;
    QTimer m_timer;
    int m_waited = 0;
    QPointer<QFileDialog> m_last;  // the dialog answered last, while it exists
    int m_tries = 0;
};
