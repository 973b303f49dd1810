#pragma once
// The "Breakpoints" pane: every breakpoint of the breakpoint table with its address, type and
// source location, a state image for hard or soft and armed/enabled or not, and the breakpoint at
// which the target last stopped marked in the stop colours. Breakpoints are added, set up,
// enabled, disabled and deleted from here, and the two dual-core break settings are opened here.
// The table notifies every main window of each change, which brings it back to OnBreakChanged.
//
// The rows and the menu rules live in core/BreakRows; the dialogs in BreakDialogs.

#include "shell/controls/ControlPane.h"
#include "shell/controls/ListCtrlCommon.h"

#include <functional>

class CBreakDlg;

class CBreakListCtrl : public CListCtrlCommon {
    Q_OBJECT
public:
    explicit CBreakListCtrl(QWidget* parent = nullptr);

    int InsertBreakRow(int index);
    int FindBreakRow(int index) const;
    // The row's texts; the columns widen to show them whole.
    void FillBreakRow(int row, int index);
    void RebuildBreakRows();
    // kind: 0 added, 1 deleted, 2 enabled, 3 disabled, 4 changed; index -1: all.
    void OnBreakChanged(int index, int kind);
    void OnTargetRunning();
    // At the stop: the row of the break that stopped the core highlighted, and the session's
    // pending breakpoints restored once the stop has been served.
    void ShowStopBreak();
    void HighlightStopRow(int row);
    int StopRow() const { return m_stopRow; }
    // The table index of the selected row, -1 for none.
    int SelectedBreak() const;

    void OpenAddBreakDialog();
    void OpenSetupBreakDialog(int row);
    // The context menu's commands (BreakCommand).
    void RunCommand(int command);

    // The rows in the new font, the columns widened to their titles and texts in it.
    bool SetLogFont(const SLogFont& logFont) override;
    // Widens the Type column at its default width to the longest type text in the list's font.
    void FitTypeColumn();

    // Runs a dialog modally; tests replace it to answer without a user.
    using DialogRunner = std::function<int(QDialog&)>;
    static void SetDialogRunner(DialogRunner runner);

    // Makes the breakpoints of a session loaded while the target ran, once it is stopped.
    static void ScheduleSessionRestore();

protected:
    void FillContextMenu(QMenu& menu, int row) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void ResetStopRow();
    bool IsOnStateImage(int row, const QPoint& point) const;
    void ApplyStopColours(int row);

    int m_stopRow = -1;
};

class CBreakView : public CControlPane {
    Q_OBJECT
public:
    explicit CBreakView(QWidget* parent = nullptr);

    CBreakListCtrl* List() const { return m_list; }
    void SetViewFont(const SLogFont& font);

    intptr_t OnPaneMessage(const SMessage& message) override;
    void OnTargetRunning() override;
    // The stop marks the stop row; a loaded program rebuilds the rows; a target refresh restores
    // the session's pending breakpoints.
    void Refresh(const CPaneRefresh& refresh) override;
    void OnBreakChanged(int breakIndex, int change) override;

private:
    CBreakListCtrl* m_list;
};
