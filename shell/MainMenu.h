#pragma once
// The main window's menu bar (File, Setup, Execution, View, Help) and its accelerators. Every
// menu item, accelerator and toolbar button is a command; their enabled and checked states come
// from the command rules each time a menu opens and, for the toolbar buttons, from a cheap
// periodic update while the window lives. A command itself goes to the window's command handler,
// which asks the same rules again before it acts; that is also what holds back a key whose
// command is disabled.

#include <QKeySequence>
#include <QObject>

#include <cstdint>
#include <functional>
#include <vector>

class CMainFrame;
class QAction;
class QMenu;
class QTimer;

class CMainMenu : public QObject {
public:
    // Builds the menu bar and the accelerators of the window; commands go to its ExecuteCommand.
    explicit CMainMenu(CMainFrame& frame);

    // Toolbar buttons and other actions whose state follows their command (the action's data is
    // the command id).
    void AddCommandActions(const QList<QAction*>& actions);
    // Every action's enabled and checked state from the rules, read once for all.
    void UpdateCommandStates();

    // The menu item (or, for a key without a menu item, the window's action) of a command.
    QAction* Action(uint32_t command) const;
    // The window's key action of a command, or null.
    QAction* KeyAction(uint32_t command) const;
    QMenu* Menu(int index) const { return m_menus.at(static_cast<size_t>(index)); }
    int MenuCount() const { return static_cast<int>(m_menus.size()); }

private:
    QAction* AddItem(QMenu* menu, uint32_t command, const char* text, const QKeySequence& key = {});
    void AddKey(uint32_t command, const QKeySequence& key);

    CMainFrame& m_frame;
    std::vector<QMenu*> m_menus;
    std::vector<QAction*> m_actions;  // menu items, then toolbar buttons
    std::vector<QAction*> m_keys;     // the window's keys
    QTimer* m_idle = nullptr;
};
