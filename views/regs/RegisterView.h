#pragma once
// The "Registers" pane: the CPU registers of the current core as a two-column tree ("Name",
// "Value") with the register groups as folders and the bit fields under their register. The
// values are read with one read-all request at each stop, on a target refresh and after a
// register was written; a changed value shows red. A register or one bit field is changed in
// place: a click on the value of the selected row, Enter or "Modify" opens the editor.
//
// The rows and their rules live in core/RegisterItems; the widgets only draw and forward.

#include "shell/controls/ControlPane.h"
#include "shell/controls/TreeListCtrl.h"

class _CRegisterItem;

class CRegisterTreeCtrl : public CTreeListCtrl {
    Q_OBJECT
public:
    explicit CRegisterTreeCtrl(QWidget* parent = nullptr);

    // Deletes every row and builds the rows of the register model again (values come at the next
    // refresh); the columns widen to fit the new rows.
    void RebuildRegisterTree();
    // One read-all request; every register row takes its value, the tree repaints. Needs the probe
    // link; CError passes through.
    void RefreshValues();
    // Opens the editor on the row's value; false when refused (core not stopped, a group).
    bool BeginEditItem(CTreeListItem* item);
    // UWM_VALUE_EDITED: 0 when the text was taken (or there is no selected row), 1 when refused.
    intptr_t CommitSelected(const std::string& text);

    void OnTargetRunning();
    // A new font: the columns widen to fit their titles and texts in it.
    bool SetLogFont(const SLogFont& logFont) override;

    static _CRegisterItem* RowData(CTreeListItem* item);

protected:
    void FillContextMenu(QMenu& menu, CTreeListItem* item) override;
    // The value-click rule; true when the click opened the editor.
    bool UseLeftClick(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool CommitEdit(CTreeListItem* item, const std::string& text);
};

class CRegisterView : public CControlPane {
    Q_OBJECT
public:
    explicit CRegisterView(QWidget* parent = nullptr);

    CRegisterTreeCtrl* Tree() const { return m_tree; }
    void SetViewFont(const SLogFont& font);

    intptr_t OnPaneMessage(const SMessage& message) override;
    void OnTargetRunning() override;
    // The values read again at the stop, on a target refresh and after a register was written
    // (the last two when the current core is stopped); the tree rebuilt when the CPU changed.
    void Refresh(const CPaneRefresh& refresh) override;

private:
    CRegisterTreeCtrl* m_tree;
};
