#pragma once
// The main window's menu bar (File, Setup, Execution, View, Help) and its accelerators. Every
// menu item, accelerator and toolbar button is a command; their enabled and checked states come
// from the command rules each time a menu opens and, for the toolbar buttons, from a cheap
// periodic update while the window lives. A command itself goes to the window's command handler,
// which asks the same rules again before it acts; that is also what holds back a key whose
// command is disabled.

#include "shell/core/CommandRules.h"

#include <QKeySequence>
#include <QObject>

#include <cstdint>
#include <functional>
#include <vector>

enum class EViewMenu;

class QAction;
class QMainWindow;
class QMenu;
class QTimer;

// What the menu asks of the window it serves: the column and state its enable tests read, whether
// the pane, toolbar or status bar of a toggle command is visible, and the command itself.
class ICommandTarget {
public:
    virtual ECommandColumn CommandColumn() const = 0;
    virtual SCommandState CommandState() const = 0;
    virtual bool IsCommandTargetVisible(uint32_t command) const = 0;
    virtual void ExecuteUserCommand(uint32_t command) = 0;

protected:
    ~ICommandTarget() = default;
};

class CMainMenu : public QObject {
public:
    // Builds the menu bar and the accelerators of the window; commands and their enable tests
    // go to the target (the window itself).
    CMainMenu(QMainWindow& window, ICommandTarget& target);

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
    // The pane table's toggles of one View menu list, with their keys.
    void AddPaneToggles(QMenu* menu, EViewMenu place);

    QMainWindow& m_window;
    ICommandTarget& m_target;
    std::vector<QMenu*> m_menus;
    std::vector<QAction*> m_actions;  // menu items, then toolbar buttons
    std::vector<QAction*> m_keys;     // the window's keys
    QTimer* m_idle = nullptr;
};
