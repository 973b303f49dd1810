#pragma once
// The "Functions" pane: the program of the current core as a tree of compile units and their
// functions. Selecting an item shows its source; a function's icon carries the state of the
// breakpoint at its start address, and a click on the icon, Enter, Space, Delete and the context
// menu set, toggle, enable, disable and delete that breakpoint. A unit's context menu also opens
// the unit's include files.

#include "shell/controls/ControlPane.h"
#include "shell/controls/TreeListCtrl.h"
#include "views/lists/core/FunctionActions.h"
#include "views/lists/core/SymbolLists.h"

// One tree item: a compile unit (number = unit index) or a function (number = start address).
class CFunctionItem : public CTreeItemText {
public:
    // displayName: a function's display name when it differs from its name (the tooltip), else empty.
    CFunctionItem(bool isUnit, std::string name, std::string address, std::string displayName,
                  uint32_t number, int image)
        : m_isUnit(isUnit),
          m_name(std::move(name)),
          m_address(std::move(address)),
          m_displayName(std::move(displayName)),
          m_number(number),
          m_image(image)
    {
    }
    int GetColumnCount() const override { return 2; }
    bool IsChanged() const override { return false; }
    // A unit shows the file-name part of its path, a function its name.
    std::string GetText(int column) const override;
    int GetImage() const override;

    bool IsUnit() const { return m_isUnit; }
    const std::string& Name() const { return m_name; }
    const std::string& DisplayName() const { return m_displayName; }
    uint32_t Number() const { return m_number; }
    void SetImage(int image) { m_image = image; }
    EBreakOverlay Overlay() const { return m_overlay; }
    void SetOverlay(EBreakOverlay overlay) { m_overlay = overlay; }

private:
    bool m_isUnit;
    std::string m_name;  // unit: the main source file's path
    std::string m_address;
    std::string m_displayName;
    uint32_t m_number;
    int m_image;
    EBreakOverlay m_overlay = OVERLAY_NONE;
};

// The breakpoints, the program's file names and the code view as the back end has them.
class CBackEndFunctionTarget final : public IFunctionTarget {
public:
    bool IsTargetReady() override;
    int FindBreak(uint32_t address) override;
    bool IsBreakEnabled(int index) override;
    void AddBreak(uint32_t address) override;
    void ToggleBreak(uint32_t address) override;
    void ToggleBreakEnable(int index) override;
    void DeleteBreak(int index) override;
    void EnableBreak(int index) override;
    void DisableBreak(int index) override;
    int GetMainFile(int unit) override;
    std::string GetFilePath(int unit, int file) override;
    void ShowFile(int unit, int file) override;
    void ShowAddressInFile(int unit, uint32_t address) override;
};

class CFunctionTreeCtrl : public CTreeListCtrl {
    Q_OBJECT
public:
    explicit CFunctionTreeCtrl(QWidget* parent = nullptr);
    // Breakpoints, file names and a code view other than the back end's (tests).
    CFunctionTreeCtrl(IFunctionTarget& target, QWidget* parent);

    // Empties the tree, and fills it again when the current core has a program: with the units
    // its symbol index holds so far; Grow adds those it gained since.
    void Rebuild(bool hasProgram);
    void Grow();
    // Every function's overlay again from the breakpoint table (both arguments are ignored).
    void OnBreakChanged(int breakIndex, int change);
    void MarkSourceFileMissing(const SCodePlace& position, const char* path);

    CFunctionItem* ItemData(CTreeListItem* item) const;
    // Shows the item's source in the source view.
    void ShowSource(CTreeListItem* item);
    // The tooltip of an item; empty for none.
    std::string TipText(CTreeListItem* item) const;
    // The unit index an item belongs to.
    int UnitOf(CTreeListItem* item) const;

protected:
    void FillContextMenu(QMenu& menu, CTreeListItem* item) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    // A unit opened before the walk reached it reads its functions now.
    void OnItemExpanding(CTreeListItem* item) override;

private:
    bool OnIcon(CTreeListItem* item, const QPoint& point) const;
    void OnCurrentChanged();
    void InsertUnit(size_t position, const SFunctionUnit& unit);
    SFunctionItemRef ItemRef(CTreeListItem* item) const;
    // The unit's functions below its item once the index has them.
    void InsertFunctions(size_t position, const SFunctionUnit& unit);

    CBackEndFunctionTarget m_backEnd;
    CFunctionActions m_actions;
    CFunctionTreeModel m_model;
    bool m_filling = false;
    bool m_swallowRelease = false;  // the press went to an icon
};

class CFunctionView : public CControlPane {
    Q_OBJECT
public:
    explicit CFunctionView(QWidget* parent = nullptr);

    CFunctionTreeCtrl* Tree() const { return m_tree; }
    void SetViewFont(const SLogFont& font);
    // A loaded or dropped program rebuilds the tree; the settings go to CControlPane.
    void Refresh(const CPaneRefresh& refresh) override;
    void OnBreakChanged(int breakIndex, int change) override { m_tree->OnBreakChanged(breakIndex, change); }
    // UWM_SYMBOLS_INDEXED adds the units indexed since the last.
    intptr_t OnPaneMessage(const SMessage& message) override;

private:
    CFunctionTreeCtrl* m_tree;
};

// The images of the tree: the item images of EFunctionImage, each with every overlay
// (index = image * 5 + overlay).
QList<QIcon> FunctionTreeImages();
