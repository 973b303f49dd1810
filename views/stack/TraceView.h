#pragma once
// The "Branch Trace" pane: the last branches the current core took before it stopped, newest
// first, two rows per branch (its destination, then the branch instruction with its point
// number), each with the code location. Selecting a row shows its address in the code view. The
// "Trace Setup" dialog switches tracing on or off and sets how many points the pane shows. The rows,
// the refresh rules and the dialog's rules live in core/TraceModel and core/TraceRows; the widgets
// draw and forward.

#include "shell/controls/ControlPane.h"
#include "shell/controls/ListCtrlCommon.h"
#include "views/stack/core/TraceModel.h"

#include <QDialog>

#include <cstdint>
#include <memory>

class CTraceSetupState;
class QCheckBox;
class QPushButton;
class QSpinBox;

class CTraceListCtrl : public CListCtrlCommon {
    Q_OBJECT
public:
    explicit CTraceListCtrl(QWidget* parent = nullptr);
    // A driver other than the back end's (tests).
    CTraceListCtrl(ITraceTarget& target, QWidget* parent);

    // Rebuilds the rows from the records of the last trace read.
    void FillTraceRows();
    // FillTraceRows under the link while the current core is halted; errors are reported (a new
    // font).
    void RefreshTraceRows();
    void OnTargetRunning();
    // The stop takes the record count of the read that the stop made, then fills the rows; a
    // target refresh or an unloaded program clears them; a loaded program or a written register
    // fills them again while the core is halted; a new CPU definition as OnSetupChanged.
    void Refresh(const CPaneRefresh& refresh);
    // A new CPU definition: the driver attached while the core is halted (a failure is shown and
    // the rest still done), rows and count cleared, the display points the capacity, at most 16.
    void OnSetupChanged(const CPaneRefresh& refresh);
    // Rows deleted and the record count 0 (target refresh, program unloaded).
    void ClearTraceRows();
    // "Setup...": the "Trace Setup" dialog.
    void OpenTraceSetup();

    uint32_t DisplayPoints() const { return m_model.DisplayPoints(); }
    void SetDisplayPoints(uint32_t points) { m_model.SetDisplayPoints(points); }
    uint32_t RecordCount() const { return m_model.RecordCount(); }

    bool SetLogFont(const SLogFont& logFont) override;

protected:
    void FillContextMenu(QMenu& menu, int row) override;
    void OnSelectedRowChanged(int row) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void ShowRows(int selectedRow);

    CTraceDriverTarget m_driver;
    ITraceTarget& m_target;
    CTraceModel m_model;
    bool m_notifySelection = true;
};

// "Trace Setup".
class CTraceDlg : public QDialog {
    Q_OBJECT
public:
    CTraceDlg(bool enable, uint32_t maximum, uint32_t defaultPoints, uint32_t displayPoints,
              QWidget* parent = nullptr);
    ~CTraceDlg() override;

    bool TraceEnabled() const;
    uint32_t DisplayPoints() const;
    QCheckBox* EnableBox() const { return m_enable; }
    QPushButton* PointsButton() const { return m_button; }
    QSpinBox* PointsEdit() const { return m_points; }

private:
    void ShowState();

    std::unique_ptr<CTraceSetupState> m_state;
    QCheckBox* m_enable;
    QPushButton* m_button;
    QSpinBox* m_points;
};

class CTraceView : public CControlPane {
    Q_OBJECT
public:
    explicit CTraceView(QWidget* parent = nullptr);
    // A driver other than the back end's (tests).
    CTraceView(ITraceTarget& target, QWidget* parent);

    CTraceListCtrl* List() const { return m_list; }
    void SetViewFont(const SLogFont& font);
    // The "Trace Setup" command (32947), for a menu of the window.
    void OpenTraceSetup() { m_list->OpenTraceSetup(); }

    void OnTargetRunning() override;
    void Refresh(const CPaneRefresh& refresh) override;

private:
    CTraceListCtrl* m_list;
};
