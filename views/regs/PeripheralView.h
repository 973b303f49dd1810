#pragma once
// The "Peripheral" pane: the on-chip peripheral registers of the CPU's peripheral file as a
// three-column tree ("Name", "Value", "Location") of modules, registers and bit fields. Only the
// registers marked "read active" (a click on the icon, or the context menu) are read after each
// stop and refresh; others on "Read Immdiate". A register or one bit field is written in place,
// also while the core runs: a click on the value of the selected row, or Enter, opens the editor.
//
// The rows and their rules live in core/PeripheralItems; the widgets only draw and forward.

#include "shell/controls/ControlPane.h"
#include "shell/controls/TreeListCtrl.h"
#include "views/regs/core/PeripheralItems.h"

class CPeripheralTreeCtrl : public CTreeListCtrl {
    Q_OBJECT
public:
    explicit CPeripheralTreeCtrl(QWidget* parent = nullptr);

    // Deletes every row and reads the CPU's peripheral file again; a line that breaks the file's
    // rules is reported with its number.
    void RebuildPeripheralTree();
    // Opens the editor on the row's value (also while the core runs); false without a row.
    bool BeginEditItem(CTreeListItem* item);
    // UWM_VALUE_EDITED: 0 when the text was taken (or there is no selected row), 1 when refused.
    intptr_t CommitSelected(const std::string& text);
    void OnTargetRunning();
    // Reads the active registers: at the stop always, for a change notice while the
    // memory-change refresh is on; a CError passes to the caller.
    void Refresh(const CPaneRefresh& refresh);

    CPeripheralItems& Items() { return m_items; }
    static _CPeripheralItem* RowData(CTreeListItem* item);
    // Where a click toggles the row's "read active" mark, in viewport coordinates (empty for a
    // bit field).
    QRect IconRect(CTreeListItem* item) const;
    // The row of a register or module by name path ("TMU", "TMU/TCNT0", "TMU/TCR0/UNF").
    CTreeListItem* FindRow(const std::string& path) const;

protected:
    void FillContextMenu(QMenu& menu, CTreeListItem* item) override;
    // The click rule; true when the click was used.
    bool UseLeftClick(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void Repaint();

    CPeripheralItems m_items;
};

class CPeripheralView : public CControlPane {
    Q_OBJECT
public:
    explicit CPeripheralView(QWidget* parent = nullptr);

    CPeripheralTreeCtrl* Tree() const { return m_tree; }
    void SetViewFont(const SLogFont& font);

    intptr_t OnPaneMessage(const SMessage& message) override;
    void OnTargetRunning() override;
    void Refresh(const CPaneRefresh& refresh) override;

private:
    CPeripheralTreeCtrl* m_tree;
};
