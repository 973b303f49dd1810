#pragma once
// The toolbars of a main window and the base of its dockable panes. Each toolbar is built from
// its row of the toolbar table: caption, buttons with their pictures, status prompts and
// tooltips; a button posts its command to the window. The Master Control toolbar belongs to one
// core's window and registers in that core's slot, so that the dual-core windows can find each
// other's toolbar; while mirroring is off (one core) its floating frame is never shown.
//
// Floating toolbars and panes keep the visibility they had when the dock layout was saved
// (`SavedVisibility`), so that after a layout is loaded each is shown or hidden as it was.
// User-interface thread only.

#include "shell/core/ToolBarTable.h"

#include <QDockWidget>
#include <QToolBar>

#include <cstdint>
#include <functional>

class CMFCToolBarEx : public QToolBar {
    Q_OBJECT
public:
    using CommandSink = std::function<void(uint32_t command)>;

    CMFCToolBarEx(const SToolBarRow& row, QWidget* parent, CommandSink onCommand);

    uint32_t ControlId() const { return m_row.controlId; }
    const SToolBarRow& Row() const { return m_row; }
    // The button of a command, or null.
    QAction* ButtonAction(uint32_t commandId) const;

    int SavedVisibility() const { return m_savedVisibility; }
    void SetSavedVisibility(int visible) { m_savedVisibility = visible; }

private:
    SToolBarRow m_row;
    int m_savedVisibility = 0;
};

class CMasterToolBar : public CMFCToolBarEx {
    Q_OBJECT
public:
    // Registers in the slot of cpu (0 or 1).
    CMasterToolBar(int cpu, QWidget* parent, CommandSink onCommand);
    ~CMasterToolBar() override;

    int GetCpu() const { return m_cpu; }
    // The user cannot close the toolbar.
    bool CanBeClosed() const { return false; }
    // Shown (not activated).
    void ShowMirrored();
    // When the toolbar floats, its floating frame is shown without activation or hidden.
    void ShowFloatingFrame(bool show);

    void setVisible(bool visible) override;

private:
    int m_cpu;
};

// The registry of the two Master Control toolbars.
CMasterToolBar* GetMasterToolBar(int cpu);
// How many registry slots the mirroring visits: 2 while both windows are placed, 0 otherwise.
void SetMirroredToolBarCount(unsigned count);
unsigned GetMirroredToolBarCount();
// Whether a floating Master Control frame may be shown at all (dual-core operation).
void SetToolBarMirroring(bool on);
bool IsToolBarMirroring();

// The base of every dockable pane of a main window: caption, control id (the command that shows
// or hides it) and the visibility saved with a floating frame.
class CDockablePaneEx : public QDockWidget {
    Q_OBJECT
public:
    CDockablePaneEx(const QString& caption, uint32_t controlId, QWidget* parent);

    uint32_t ControlId() const { return m_controlId; }
    int SavedVisibility() const { return m_savedVisibility; }
    void SetSavedVisibility(int visible) { m_savedVisibility = visible; }

private:
    uint32_t m_controlId;
    int m_savedVisibility = 0;
};
