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

#include "shell/core/MasterMirror.h"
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

protected:
    // A floating toolbar stays above its main window, on a screen.
    void showEvent(QShowEvent* event) override;

private:
    SToolBarRow m_row;
    int m_savedVisibility = 0;
};

class CPaneFrameToolBar;
class QMainWindow;

// The Master Control toolbar of one core's window. It floats in a tool window of its own (a
// caption strip without a close button above the buttons): a double click on the docked
// toolbar floats it where it is, a double click on the caption docks it back. In dual-core
// operation the two windows' toolbars mirror each other: floating one floats the other at the
// same rectangle, docking one back by a double click docks the other, a move of one floating
// frame moves the other's, and of the two floating frames only the active window's is shown.
class CMasterToolBar : public CMFCToolBarEx, public IMirroredToolBar {
    Q_OBJECT
public:
    // Registers in the slot of cpu (0 or 1).
    CMasterToolBar(int cpu, QMainWindow* window, CommandSink onCommand);
    ~CMasterToolBar() override;

    int GetCpu() const { return m_cpu; }
    // The user cannot close the toolbar.
    bool CanBeClosed() const { return false; }

    // IMirroredToolBar
    bool IsFloating() const override { return m_frame != nullptr; }
    SFrameRect FloatingRect() const override;
    void SetFloatingRect(const SFrameRect& rectangle) override;
    bool FloatAt(const SFrameRect& rectangle) override;
    bool DockBack() override;

    // The toolbar sits in its floating frame.
    bool IsFloatingInFrame() const { return m_frame != nullptr; }
    // The floating frame, or null while docked.
    QWidget* FloatingFrame() const;
    // Shown (not activated); when it floats, the other toolbar floats with it.
    void ShowMirrored();
    // When the toolbar floats, its floating frame is shown without activation or hidden.
    void ShowFloatingFrame(bool show) override;
    // The floating rectangle given to every other registered toolbar (up to the mirror count).
    void CopyLayoutToOthers();
    // Floats every other registered toolbar (up to the mirror count) that does not float yet,
    // at this toolbar's floating rectangle, without showing it.
    void FloatOthers();
    // Docks every other registered toolbar that floats back at its last dock site.
    bool DockOthersBack();
    // The owning window is left for the other one: that window's floating frame is moved onto
    // this one's and shown. Nothing when already handed over.
    void HandOverFloatingFrame();
    // The owning window is activated: the other windows' floating frames are hidden, once per
    // hand-over.
    void HideOtherFloatingFrames();

    // Floats the other toolbars first, then this one in a new frame at the rectangle (screen
    // coordinates), shown without activation when show is true.
    bool FloatPane(const QRect& rectangle, bool show);
    // This toolbar alone into a floating frame (a stored layout).
    bool FloatWithShow(const QRect& rectangle, bool show);
    // Back to the dock site it floated from; a double-click dock docks the others first.
    bool DockPane(bool doubleClick);
    // The slot is given up before the window goes (a closed window is deleted later).
    void Unregister();
    // The floating frame went (with its window).
    void ForgetFrame() { m_frame = nullptr; }

    void setVisible(bool visible) override;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int m_cpu;
    QMainWindow* m_window;
    CPaneFrameToolBar* m_frame = nullptr;
    Qt::ToolBarArea m_dockArea = Qt::TopToolBarArea;
};

// The Master Control toolbar of a CPU's window, or null.
CMasterToolBar* GetMasterToolBar(int cpu);

// The base of every dockable pane of a main window: caption, control id (the command that shows
// or hides it) and the visibility saved with a floating frame.
class CDockablePaneEx : public QDockWidget {
    Q_OBJECT
public:
    CDockablePaneEx(const QString& caption, uint32_t controlId, QWidget* parent);

    uint32_t ControlId() const { return m_controlId; }
    int SavedVisibility() const { return m_savedVisibility; }
    void SetSavedVisibility(int visible) { m_savedVisibility = visible; }

protected:
    // A floating pane stays above its main window, on a screen.
    void showEvent(QShowEvent* event) override;

private:
    uint32_t m_controlId;
    int m_savedVisibility = 0;
};
