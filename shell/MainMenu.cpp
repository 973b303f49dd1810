// The main window's menus and accelerators and the command-state update. The menu knows the window
// only as a QMainWindow and as the target of its commands and enable tests; what the commands do
// is the window's (MainWindowCommands.cpp).

#include "shell/MainMenu.h"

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
    AddItem(execution, kCommandRun, "&Run\tF5", Qt::Key_F5);
    AddItem(execution, kCommandBreak, "&Break\tEsc", Qt::Key_Escape);
    AddItem(execution, kCommandStepOver, "&Step Over\tF9", Qt::Key_F9);
    AddItem(execution, kCommandStepIn, "Step &In\tF10", Qt::Key_F10);
    AddItem(execution, kCommandStepOut, "Step &Out\tShift+F10", QKeySequence(Qt::SHIFT | Qt::Key_F10));
    AddItem(execution, kCommandRunToCaret, "Run to &Cursor\tF11", Qt::Key_F11);
    AddItem(execution, kCommandReset, "R&eset\tCtrl+F1", QKeySequence(Qt::CTRL | Qt::Key_F1));

    QMenu* view = bar->addMenu("&View");
    QMenu* memory = view->addMenu("&Memory View\tCtrl+1");
    for (int index = 0; index < 8; ++index) {
        const std::string text = "Memory &" + std::to_string(index + 1);
        AddItem(memory, 32814 + static_cast<uint32_t>(index), text.c_str());
    }
    AddKey(32814, QKeySequence(Qt::CTRL | Qt::Key_1));
    AddItem(view, 32802, "&Breakpoints View\tCtrl+2", QKeySequence(Qt::CTRL | Qt::Key_2));
    AddItem(view, 32804, "&Registers View\tCtrl+3", QKeySequence(Qt::CTRL | Qt::Key_3));
    AddItem(view, 32803, "&Watch View\tCtrl+4", QKeySequence(Qt::CTRL | Qt::Key_4));
    AddItem(view, 32806, "&Functions View\tCtrl+5", QKeySequence(Qt::CTRL | Qt::Key_5));
    AddItem(view, 32807, "&Call Stack View\tCtrl+6", QKeySequence(Qt::CTRL | Qt::Key_6));
    AddItem(view, 32809, "&Log View\tCtrl+7", QKeySequence(Qt::CTRL | Qt::Key_7));
    // Ctrl+8 shows Branch Trace and Ctrl+9 Peripheral; each label names the key that acts.
    AddItem(view, 32808, "Branch &Trace View\tCtrl+8", QKeySequence(Qt::CTRL | Qt::Key_8));
    AddItem(view, 33037, "&Peripheral View\tCtrl+9", QKeySequence(Qt::CTRL | Qt::Key_9));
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

    m_menus = {file, setup, execution, view, help};
    for (QMenu* menu : {file, setup, execution, view, memory, help})
        connect(menu, &QMenu::aboutToShow, this, [this] { UpdateCommandStates(); });

    m_idle = new QTimer(this);
    m_idle->setInterval(kIdleUpdateMilliseconds);
    connect(m_idle, &QTimer::timeout, this, [this] {
        if (m_window.isVisible())
            UpdateCommandStates();
    });
    m_idle->start();
}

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

void CMainMenu::AddKey(uint32_t command, const QKeySequence& key)
{
    // A key stays armed: like a menu command it is refused by the command handler while its
    // enable test says no, so a key pressed right after a stop is not lost to a stale state.
    auto* action = new QAction(&m_window);
    action->setData(command);
    action->setShortcut(key);
    m_window.addAction(action);
    connect(action, &QAction::triggered, &m_window,
            [this, command] { m_target.ExecuteUserCommand(command); });
    m_keys.push_back(action);
}

void CMainMenu::AddCommandActions(const QList<QAction*>& actions)
{
    for (QAction* action : actions)
        if (!action->isSeparator() && action->data().toUInt() != 0)
            m_actions.push_back(action);
}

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
        action->setChecked(update.check == ECheck::On ||
                           (update.check == ECheck::Visibility && m_target.IsCommandTargetVisible(command)));
    }
}
