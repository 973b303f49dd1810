#pragma once
// The "Call Stack" pane: the frames of the current core's call chain, innermost first, with the
// function name and the PC of each. Selecting a frame makes it the chain's selected frame and
// moves the code view and the Watch pane to it; "Return" runs the core back into the selected
// frame, Step Out runs until the selected frame returns, "Display Levels..." sets how many frames
// the chain holds. The rows, the commands and the rules live in core/CallStackModel and
// core/CallFrameRows; the widgets draw and forward.

#include "shell/controls/ControlPane.h"
#include "shell/controls/ListCtrlCommon.h"
#include "views/stack/core/CallStackModel.h"

#include <QDialog>

#include <cstdint>

class QSpinBox;

class CCallFrameListCtrl : public CListCtrlCommon {
    Q_OBJECT
public:
    explicit CCallFrameListCtrl(QWidget* parent = nullptr);
    // A chain other than the back end's (tests).
    CCallFrameListCtrl(ICallStackTarget& target, QWidget* parent);

    // All rows from the current call chain; needs the link (the caller holds it or serves the
    // worker's stop report). CError passes through.
    void RebuildFrameRows();
    // RebuildFrameRows under the link while the current core is halted; errors are reported (a
    // new font).
    void RefreshFrameRows();
    void OnTargetRunning();
    // The rows rebuilt: at the stop, and for a change notice while the current core is halted
    // (then the Execution toolbar follows); an unloaded program empties the list.
    void Refresh(const CPaneRefresh& refresh);

    // The main window's Step Out command: back to the selected frame's caller when the chain has
    // more than one frame, else the execution side's Step Out.
    void StepOut();
    bool IsStepOutAllowed() const { return true; }
    // "Return": runs back into the selected frame (frame 0: Step Out).
    void ReturnToSelectedFrame();
    // "Display Levels...": the levels dialog, then the chain rebuilt at its new depth.
    void OpenDisplayLevels();

    bool SetLogFont(const SLogFont& logFont) override;
    uint32_t ReturnAddress() const { return m_model.ReturnAddress(); }
    // The frame index of the row, -1 for no row.
    int FrameOfRow(int row) const { return m_model.FrameOfRow(row); }
    const CCallStackModel& Model() const { return m_model; }

protected:
    void FillContextMenu(QMenu& menu, int row) override;
    void OnSelectedRowChanged(int row) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void ApplyFrameColours(int frame);
    void ShowRows();
    void ClearRows();
    void ShowSelectedFrameAgain();

    CCallChainTarget m_chain;
    CCallStackModel m_model;
    bool m_selectionLock = false;
};

// "Display Levels": the number of frames the call chain holds, 1 to 64.
class CCallLevelDlg : public QDialog {
    Q_OBJECT
public:
    CCallLevelDlg(int levels, QWidget* parent = nullptr);
    int Levels() const { return m_levels; }
    QSpinBox* LevelsEdit() const { return m_spin; }

    void accept() override;

private:
    QSpinBox* m_spin;
    int m_levels;
};

class CCallFrameView : public CControlPane {
    Q_OBJECT
public:
    explicit CCallFrameView(QWidget* parent = nullptr);
    // A chain other than the back end's (tests).
    CCallFrameView(ICallStackTarget& target, QWidget* parent);

    CCallFrameListCtrl* List() const { return m_list; }
    void SetViewFont(const SLogFont& font);
    // The window's Step Out command and its enable test.
    void StepOut() { m_list->StepOut(); }
    bool IsStepOutAllowed() const { return m_list->IsStepOutAllowed(); }

    void OnTargetRunning() override;
    void Refresh(const CPaneRefresh& refresh) override;

private:
    CCallFrameListCtrl* m_list;
};
