#pragma once
// The "Global" and "Symbol" windows: floating pickers over the global variables and over the
// labels and globals of the current core's program. A pane or dialog opens one for a pick; the
// window is then modal to its owner's window and stacked above it (first opened centred over it); Enter or a
// double click on a row hands a copy of the row to the receiver (after the window has hidden itself), and Esc
// or the close box just hide it and give the owner back its input and focus. The lists are also the system's
// tables of global variables and of names by address.

#include "shell/controls/ListCtrlCommon.h"
#include "views/lists/core/SymbolLists.h"

#include <QPointer>
#include <QWidget>

#include <functional>

// The list of a picker window: three columns ("Name", "Address", "Type"); a click on "Name" or
// "Address" sorts by it.
class CPickerListView : public CListViewCommon {
    Q_OBJECT
public:
    explicit CPickerListView(QWidget* parent = nullptr);

    // UWM_LOAD_SETTINGS and UWM_SAVE_SETTINGS: the columns, then the base (font, CPU index).
    intptr_t OnPaneMessage(const SMessage& message) override;
    // Picks the selected row, when there is one.
    void PickSelected();

protected:
    virtual void Pick(int row) = 0;
    virtual bool SortByColumn(int column) = 0;
    // Shows the model's rows again.
    virtual void Refill() = 0;
    void FillRows(int count, const std::function<void(int row)>& fill);

    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // The window hides itself and hands the pick on afterwards.
    void CloseWindow();
};

class CGlobalView : public CPickerListView {
    Q_OBJECT
public:
    using PickHandler = std::function<void(const SGlobalItem& row)>;
    explicit CGlobalView(QWidget* parent = nullptr);

    void SetPickTarget(PickHandler handler) { m_pick = std::move(handler); }
    const SGlobalItem* FindGlobal(const std::string& name) const { return m_model.FindGlobal(name); }
    const CGlobalListModel& Model() const { return m_model; }
    void Rebuild(bool hasProgram);
    // The rows of a program whose symbol index was still being walked when it was loaded, now.
    void EnsureRows();
    // A loaded program rebuilds at once when its symbol index is complete or the window is shown,
    // else when the rows are first needed (EnsureRows: a pick, a look-up, the window shown); a
    // dropped program empties the rows.
    void Refresh(const CPaneRefresh& refresh) override;
    // UWM_SYMBOLS_INDEXED rebuilds when the index is complete while the window is shown; the rest
    // as the base.
    intptr_t OnPaneMessage(const SMessage& message) override;

protected:
    void Pick(int row) override;
    bool SortByColumn(int column) override;
    void Refill() override;
    void showEvent(QShowEvent* event) override;

private:
    CGlobalListModel m_model;
    PickHandler m_pick;
    bool m_waiting = false;  // for the program's symbol index
};

class CSymbolView : public CPickerListView {
    Q_OBJECT
public:
    using PickHandler = std::function<void(const SSymbolItem& row)>;
    // globals: the Global window's list, whose rows this one copies.
    explicit CSymbolView(CGlobalView* globals, QWidget* parent = nullptr);

    void SetPickTarget(PickHandler handler) { m_pick = std::move(handler); }
    bool FindNameByAddress(std::string& name, uint32_t address) const
    {
        return m_model.FindNameByAddress(name, address);
    }
    const CSymbolListModel& Model() const { return m_model; }
    void Rebuild(bool hasProgram);
    // As the Global window's.
    void EnsureRows();
    void Refresh(const CPaneRefresh& refresh) override;
    intptr_t OnPaneMessage(const SMessage& message) override;

protected:
    void Pick(int row) override;
    bool SortByColumn(int column) override;
    void Refill() override;
    void showEvent(QShowEvent* event) override;

private:
    CGlobalView* m_globals;
    bool m_waiting = false;
    CSymbolListModel m_model;
    PickHandler m_pick;
};

// The floating tool window around a picker list; created hidden, shown only by OpenForPick.
class CPickerFrame : public QWidget, public IFramePane {
    Q_OBJECT
public:
    // captionId: 153 "Global" or 152 "Symbol"; the frame owns the view and is deleted with the
    // main window that owns it.
    CPickerFrame(uint32_t captionId, CPickerListView* view, QWidget* owner);

    CPickerListView* View() const { return m_view; }
    QWidget* MainWindow() const { return m_mainWindow; }
    // Shows the window modal to the owner's window (a modal dialog's too); the view then picks for
    // the receiver it was given.
    void OpenForPick(QWidget* owner);
    // Hides the window, hands it back to the main window and gives the owner (or the main window)
    // back its input and focus.
    void HideWindow();
    // UWM_SET_CPU, UWM_LOAD_SETTINGS and UWM_SAVE_SETTINGS (under the caption, with the placement).
    intptr_t OnPaneMessage(const SMessage& message) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CPickerListView* m_view;
    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_mainWindow;
    std::string m_caption;
    int m_cpu = 0;
    bool m_placed = false;  // a stored place was read, or the window was shown once
};
