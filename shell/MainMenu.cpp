// The main window's menus and accelerators and the command-state update. The menu knows the window
// only as a QMainWindow and as the target of its commands and enable tests; what the commands do
// is the window's (MainWindowCommands.cpp).

#include "shell/MainMenu.h"

#include "shell/core/FramePanes.h"
#include "shell/core/ToolBarTable.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <string>

namespace {

// How often the toolbar buttons and keys follow the state while no menu is open.
constexpr int kIdleUpdateMilliseconds = 150;

}  // namespace

// ---- the menu bar ------------------------------------------------------------------------------

CMainMenu::CMainMenu(QMainWindow& window, ICommandTarget& target)
    : QObject(&window),
      m_window(window),
      m_target(target)
{
    // QMainWindow makes its menu bar on the first call and owns it, so the menus added below live
    // as long as the window.
    QMenuBar* bar = window.menuBar();

    QMenu* file = bar->addMenu("&File");
    AddItem(file, kCommandDownloadProgram, "&Download Program...");
    AddItem(file, kCommandReadProgram, "Read &Program...");
    file->addSeparator();
    AddItem(file, kCommandFlashWriter, "&FLASH WRITER...");
    AddItem(file, kCommandModuleFileMaker, "C&ARDELL...");
    file->addSeparator();
    AddItem(file, kCommandLoadMemory, "&Load Memory...");
    AddItem(file, kCommandSaveMemory, "Save &Memory...");
    file->addSeparator();
    AddItem(file, kCommandReadSession, "&Read Session...");
    AddItem(file, kCommandSaveSession, "&Save Session...");
    file->addSeparator();
    AddItem(file, kCommandExit, "E&xit");

    QMenu* setup = bar->addMenu("&Setup");
    AddItem(setup, kCommandCommandFile, "&Command File...");
    AddItem(setup, kCommandProgram, "&Program");
    AddItem(setup, kCommandMemoryFill, "&Memory...");
    AddItem(setup, kCommandLinuxKernel, "&Linux Kernel...");
    setup->addSeparator();
    AddItem(setup, kCommandSystemSetup, "&System...");
    AddItem(setup, kCommandEtherSetup, "&Ether...");
    AddItem(setup, kCommandTriggerSetup, "External &Trigger...");

    QMenu* execution = bar->addMenu("&Execution");
    // The text after the tab only fills the menu's shortcut column. The key that works is the
    // fourth argument, which AddItem hands to AddKey for an action of its own, so a change of key
    // has to be made in both places.
    AddItem(execution, kCommandRun, "&Run\tF5", Qt::Key_F5);
    AddItem(execution, kCommandBreak, "&Break\tEsc", Qt::Key_Escape);
    AddItem(execution, kCommandStepOver, "&Step Over\tF9", Qt::Key_F9);
    AddItem(execution, kCommandStepIn, "Step &In\tF10", Qt::Key_F10);
    AddItem(execution, kCommandStepOut, "Step &Out\tShift+F10", QKeySequence(Qt::SHIFT | Qt::Key_F10));
    AddItem(execution, kCommandRunToCaret, "Run to &Cursor\tF11", Qt::Key_F11);
    AddItem(execution, kCommandReset, "R&eset\tCtrl+F1", QKeySequence(Qt::CTRL | Qt::Key_F1));

    QMenu* view = bar->addMenu("&View");
    QMenu* memory = view->addMenu("&Memory View\tCtrl+1");
    AddPaneToggles(memory, EViewMenu::Memory);
    AddPaneToggles(view, EViewMenu::Main);
    view->addSeparator();
    AddItem(view, kCommandFileToolBar, "F&ile Toolbar");
    AddItem(view, kCommandExecutionToolBar, "E&xecution Toolbar");
    AddItem(view, kCommandViewToolBar, "&View Toolbar");
    AddItem(view, kCommandStatusBar, "S&tatus Bar");
    view->addSeparator();
    AddItem(view, kCommandAllViewFont, "&All View Font...");

    QMenu* help = bar->addMenu("&Help");
    AddItem(help, kCommandAbout, "&About Tevrin...");
    AddItem(help, kCommandHomePage, "&Tevrin Home Page...");

    // Keys without a menu item. Copy, Cut, Paste, Select All and Undo stay with the focused
    // widget, which handles them itself.
    AddKey(kCommandPreviousCodeMode, QKeySequence(Qt::ALT | Qt::Key_Up));
    AddKey(kCommandNextCodeMode, QKeySequence(Qt::ALT | Qt::Key_Down));
    AddKey(kCommandGoBack, QKeySequence(Qt::ALT | Qt::Key_Left));
    AddKey(kCommandGoForward, QKeySequence(Qt::ALT | Qt::Key_Right));
    AddKey(kCommandGoOldest, QKeySequence(Qt::ALT | Qt::Key_Home));
    AddKey(kCommandGoNewest, QKeySequence(Qt::ALT | Qt::Key_End));
    AddKey(kCommandPageUpKey, QKeySequence(Qt::ALT | Qt::Key_PageUp));
    AddKey(kCommandPageDownKey, QKeySequence(Qt::ALT | Qt::Key_PageDown));
    AddKey(kCommandNew, QKeySequence(Qt::CTRL | Qt::Key_N));
    AddKey(kCommandNextPane, QKeySequence(Qt::Key_F6));
    AddKey(kCommandPreviousPane, QKeySequence(Qt::SHIFT | Qt::Key_F6));

    // Menu() and MenuCount() see these five in bar order, so index 0 is File and 4 is Help. The
    // Memory View submenu is left out of that list, but it still refreshes its states when it
    // opens.
    m_menus = {file, setup, execution, view, help};
    for (QMenu* menu : {file, setup, execution, view, memory, help})
        connect(menu, &QMenu::aboutToShow, this, [this] { UpdateCommandStates(); });

    m_idle = new QTimer(this);
    m_idle->setInterval(kIdleUpdateMilliseconds);
    // The timer keeps running while the window is hidden and its ticks do nothing then. After the
    // window shows again, the states catch up at the next tick, at most about 150 ms later.
    connect(m_idle, &QTimer::timeout, this, [this] {
        if (m_window.isVisible())
            UpdateCommandStates();
    });
    m_idle->start();
}

// Makes the menu action and stores the command id in its data, which is where Action and
// UpdateCommandStates read it back. A non-empty key becomes a second action in m_keys, so a
// command with a key has two actions, and only the menu one is enabled and disabled by the
// updates.
QAction* CMainMenu::AddItem(QMenu* menu, uint32_t command, const char* text, const QKeySequence& key)
{
    QAction* action = menu->addAction(QString::fromUtf8(text));
    action->setData(command);
    action->setStatusTip(QString::fromStdString(CommandPrompt(command).prompt));
    connect(action, &QAction::triggered, &m_window,
            [this, command] { m_target.ExecuteUserCommand(command); });
    m_actions.push_back(action);
    if (!key.isEmpty())
        AddKey(command, key);
    return action;
}

// Adds one item per pane that the table lists for this menu. A menuKey of 0 means no key. Other
// values count up from Qt::Key_0, so 3 gives Ctrl+3; the sum names a digit key only up to 9.
void CMainMenu::AddPaneToggles(QMenu* menu, EViewMenu place)
{
    for (const SPaneRow* row : ViewMenuPanes(place)) {
        AddItem(menu, row->commandId, row->menuText);
        if (row->menuKey != 0)
            AddKey(row->commandId, QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_0 + row->menuKey)));
    }
}

// Creates an action that appears in no menu and exists for its shortcut. It goes into m_keys,
// which UpdateCommandStates does not walk.
void CMainMenu::AddKey(uint32_t command, const QKeySequence& key)
{
    // A key stays armed: like a menu command it is refused by the command handler while its
    // enable test says no, so a key pressed right after a stop is not lost to a stale state.
    auto* action = new QAction(&m_window);
    action->setData(command);
    action->setShortcut(key);
    // Adding the action to the window is what makes the shortcut work, since Qt matches shortcuts
    // only for actions that belong to a widget.
    m_window.addAction(action);
    connect(action, &QAction::triggered, &m_window,
            [this, command] { m_target.ExecuteUserCommand(command); });
    m_keys.push_back(action);
}

// Takes over the state updates of actions made elsewhere. Only the pointers are kept, so the
// actions have to outlive the timer updates. An action without data reads as 0 and is skipped,
// which means 0 cannot serve as a command id here.
void CMainMenu::AddCommandActions(const QList<QAction*>& actions)
{
    for (QAction* action : actions)
        if (!action->isSeparator() && action->data().toUInt() != 0)
            m_actions.push_back(action);
}

// Searches m_actions before m_keys, and the constructor fills in the menu items before any toolbar
// button is added. For kCommandRun, which has both an item and a key, the result is therefore the
// menu item. Returns null for an unknown command.
QAction* CMainMenu::Action(uint32_t command) const
{
    for (const std::vector<QAction*>* list : {&m_actions, &m_keys})
        for (QAction* action : *list)
            if (action->data().toUInt() == command)
                return action;
    return nullptr;
}

QAction* CMainMenu::KeyAction(uint32_t command) const
{
    for (QAction* action : m_keys)
        if (action->data().toUInt() == command)
            return action;
    return nullptr;
}

// State and column are read once before the loop, so all actions of one pass are judged against
// the same moment. A command the rules do not know keeps the state it has.
void CMainMenu::UpdateCommandStates()
{
    const SCommandState state = m_target.CommandState();
    const ECommandColumn column = m_target.CommandColumn();
    for (QAction* action : m_actions) {
        const uint32_t command = action->data().toUInt();
        const SCommandUpdate update = GetCommandUpdate(command, column, state);
        if (!update.known)
            continue;
        action->setEnabled(update.enabled);
        if (update.check == ECheck::None)
            continue;
        action->setCheckable(true);
        // Visibility is asked of the window on each pass, so a pane closed by other means loses
        // its tick at the next update. setChecked emits toggled but not triggered, so setting the
        // tick here does not run the command.
        action->setChecked(update.check == ECheck::On ||
                           (update.check == ECheck::Visibility && m_target.IsCommandTargetVisible(command)));
    }
}
