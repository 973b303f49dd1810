#pragma once
// The "Watch" pane: variables the user chose by name, evaluated at the selected call-stack level,
// as a tree with the columns Name, Value, Location and Type. Structures, unions, arrays and
// pointers open into their members, elements and pointee; scalar values are changed in place
// (a click on the Value cell of the selected row, Enter or "Modify"); every row can be shown in
// decimal or hexadecimal. The watched names are kept per core in the profile section
// "WatchItem%d" and travel with session files.
//
// The rows, the mediator, the evaluation order and the stores live in core/; this widget draws
// the rows and forwards the user's input.

#include "shell/controls/ControlPane.h"
#include "shell/controls/TreeListCtrl.h"
#include "views/watch/core/WatchItems.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class QLineEdit;

// "Too Many Elements": the first index of the 1024 array elements to show.
class CFirstIndexDlg : public QDialog {
    Q_OBJECT
public:
    explicit CFirstIndexDlg(QWidget* parent = nullptr);
    uint32_t FirstIndex() const { return m_firstIndex; }

    void accept() override;

private:
    QLineEdit* m_edit;
    uint32_t m_firstIndex = 0;
};

class CWatchTreeCtrl : public CTreeListCtrl, public IWatchTree {
    Q_OBJECT
public:
    explicit CWatchTreeCtrl(QWidget* parent = nullptr);

    // The first top-level row with exactly this name (case-sensitive), or null.
    CTreeListItem* FindWatch(const std::string& name) const;
    // Evaluates the name into a new last top-level row (no duplicate test). Needs the link.
    void AddWatchItem(const std::string& name);
    // AddWatchItem inside the link bracket, then the row scrolled into view.
    void AddWatch(const std::string& name);
    // Every top-level row evaluated again in place (needs the link), then repainted.
    void ReevaluateAll();
    // ReevaluateAll under the link; errors are reported (another call frame chosen).
    void RefreshWatches();
    void SaveWatches();
    void LoadWatches();
    // A program was loaded or dropped: every row is made again from its name, so that no row keeps
    // debug entries of another program (evaluated when the core has a program).
    void RebuildFromNames(bool evaluate);
    std::vector<std::string> WatchNames() const;

    void SetBase(CTreeListItem* item, bool hexadecimal);
    bool BeginValueEdit(CTreeListItem* item);
    // UWM_VALUE_EDITED: the selected row's value stored (or refused with its message).
    void StoreSelected(const std::string& text);
    void DeleteSelected();
    void AddThis();
    void PickGlobal();
    void ShowDeclaration();
    // A pick from the Global window: added unless a watch of that name exists.
    void OnGlobalPicked(const std::string& name);
    void AddWatchIfNew(const std::string& name);

    void OnTargetRunning();
    // The rows evaluated again at the stop, and for a change notice when the core has a program;
    // a new CPU empties the list, a loaded or dropped program makes the rows again.
    void Refresh(const CPaneRefresh& refresh);
    void OnCallFrameChanged();

    // The answer to "Too Many Elements" (the dialog unless a test replaces it).
    std::function<uint32_t()> firstIndexPrompt;
    // The queue that receives the Global window's pick.
    std::shared_ptr<CMessageQueue> pickQueue;

    static _CWatchItem* RowData(CTreeListItem* item);
    static CTreeListItem* ItemOf(HWatchItem item) { return reinterpret_cast<CTreeListItem*>(item); }
    static HWatchItem HandleOf(CTreeListItem* item) { return reinterpret_cast<HWatchItem>(item); }

    // IWatchTree
    HWatchItem InsertItem(HWatchItem parent, std::unique_ptr<_CWatchItem> row) override;
    _CWatchItem* GetItemData(HWatchItem item) override { return RowData(ItemOf(item)); }
    HWatchItem GetParentItem(HWatchItem item) override;
    HWatchItem GetFirstChild(HWatchItem item) override;
    HWatchItem GetNextSibling(HWatchItem item) override;
    bool IsExpanded(HWatchItem item) override;
    void CollapseAndReset(HWatchItem item) override;
    void SetHasChildren(HWatchItem item, bool hasChildren) override;
    uint32_t AskFirstIndex() override;
    void ItemChanged(HWatchItem item) override;

protected:
    void FillContextMenu(QMenu& menu, CTreeListItem* item) override;
    void OnItemCollapsed(CTreeListItem* item) override;
    // A click on the selected row's value begins its edit; a click while the editor is open
    // closes it.
    bool UseLeftClick(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnWatchExpanded(const QModelIndex& index);
    void ExpandItem(CTreeListItem* item);
    bool CanShowDeclaration(CTreeListItem* item);
    bool CanAddThis();
    void AddBareRow(const std::string& name);
    // Each name evaluated into a new last row under one link bracket; when the link fails, the
    // failure is shown and the names not evaluated stay as rows without a value.
    void AddWatchItems(const std::vector<std::string>& names);

    bool m_inExpansion = false;
    bool m_internalCollapse = false;
};

class CWatchView : public CControlPane {
    Q_OBJECT
public:
    explicit CWatchView(QWidget* parent = nullptr);

    CWatchTreeCtrl* Tree() const { return m_tree; }
    bool HasWatch(const std::string& name) const { return m_tree->FindWatch(name) != nullptr; }
    void AddWatch(const std::string& name) { m_tree->AddWatch(name); }
    void AddWatchIfNew(const std::string& name) { m_tree->AddWatchIfNew(name); }
    void SetViewFont(const SLogFont& font) { m_tree->SetLogFont(font); }

    intptr_t OnPaneMessage(const SMessage& message) override;
    void OnTargetRunning() override { m_tree->OnTargetRunning(); }
    void Refresh(const CPaneRefresh& refresh) override { m_tree->Refresh(refresh); }
    void OnCallFrameChanged() override { m_tree->OnCallFrameChanged(); }

private:
    CWatchTreeCtrl* m_tree;
    std::shared_ptr<CMessageQueue> m_queue;
};
