#include "shell/ToolBars.h"

#include "res/StringTable.h"
#include "shell/ToolBarImages.h"

#include <array>

namespace {

struct SMasterRegistry {
    std::array<CMasterToolBar*, 2> toolBars{};
    unsigned mirrorCount = 0;
    bool mirroring = false;
};

SMasterRegistry& Registry()
{
    static SMasterRegistry registry;
    return registry;
}

}  // namespace

CMFCToolBarEx::CMFCToolBarEx(const SToolBarRow& row, QWidget* parent, CommandSink onCommand)
    : QToolBar(QString::fromUtf8(LoadResourceString(row.captionId)), parent), m_row(row)
{
    // The caption names the toolbar in the stored layout and titles its floating frame.
    setObjectName(windowTitle());
    setIconSize(QSize(16, 16));
    setAllowedAreas(Qt::AllToolBarAreas);
    setFloatable(true);
    setMovable(true);
    for (uint32_t command : row.buttons) {
        if (command == 0) {
            addSeparator();
            continue;
        }
        const SCommandPrompt prompt = CommandPrompt(command);
        QAction* action = addAction(ToolButtonIcon(command), QString::fromUtf8(prompt.tooltip));
        action->setToolTip(QString::fromUtf8(prompt.tooltip));
        action->setStatusTip(QString::fromUtf8(prompt.prompt));
        action->setData(command);
        connect(action, &QAction::triggered, this, [onCommand, command] {
            if (onCommand)
                onCommand(command);
        });
    }
    setVisible(row.visibleAtCreation);
}

QAction* CMFCToolBarEx::ButtonAction(uint32_t commandId) const
{
    for (QAction* action : actions())
        if (!action->isSeparator() && action->data().toUInt() == commandId)
            return action;
    return nullptr;
}

CMasterToolBar::CMasterToolBar(int cpu, QWidget* parent, CommandSink onCommand)
    : CMFCToolBarEx(ToolBarRow(EToolBar::MasterControl), parent, std::move(onCommand)), m_cpu(cpu == 1 ? 1 : 0)
{
    Registry().toolBars[static_cast<size_t>(m_cpu)] = this;
}

CMasterToolBar::~CMasterToolBar()
{
    if (Registry().toolBars[static_cast<size_t>(m_cpu)] == this)
        Registry().toolBars[static_cast<size_t>(m_cpu)] = nullptr;
}

void CMasterToolBar::ShowMirrored()
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setVisible(true);
}

void CMasterToolBar::ShowFloatingFrame(bool show)
{
    if (!isFloating())
        return;
    setAttribute(Qt::WA_ShowWithoutActivating);
    setVisible(show);
}

void CMasterToolBar::setVisible(bool visible)
{
    // Outside dual-core operation no floating Master Control frame comes up, whatever a stored
    // layout says.
    if (visible && isFloating() && !IsToolBarMirroring())
        visible = false;
    CMFCToolBarEx::setVisible(visible);
}

CMasterToolBar* GetMasterToolBar(int cpu)
{
    return cpu == 0 || cpu == 1 ? Registry().toolBars[static_cast<size_t>(cpu)] : nullptr;
}

void SetMirroredToolBarCount(unsigned count)
{
    Registry().mirrorCount = count;
}

unsigned GetMirroredToolBarCount()
{
    return Registry().mirrorCount;
}

void SetToolBarMirroring(bool on)
{
    Registry().mirroring = on;
}

bool IsToolBarMirroring()
{
    return Registry().mirroring;
}

CDockablePaneEx::CDockablePaneEx(const QString& caption, uint32_t controlId, QWidget* parent)
    : QDockWidget(caption, parent), m_controlId(controlId)
{
    setObjectName(caption);
    setAllowedAreas(Qt::AllDockWidgetAreas);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    // A floating pane comes up without taking the focus from the window the user works in.
    setAttribute(Qt::WA_ShowWithoutActivating);
}
