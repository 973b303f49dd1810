/*
 * Lets a dialog ask for a symbol and get its address through a callback. GetSymbolPicker returns
 * the installed picker or a built-in one, which looks for a Symbol window on every request and
 * falls back to a list window of its own. That list is filled by passing a collector to the debug
 * information's report functions. Requests return at once in the list's case; the callback runs
 * later, when a row is picked.
 */
#include "shell/SymbolPicker.h"

#include "debuginfo/AccessLayer.h"
#include "shell/controls/ScreenPlace.h"
#include "shell/core/SetupDialogRules.h"
#include "views/lists/SymbolWindows.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Not owned: whoever installs a picker keeps it alive until another, or null, is installed.
ISymbolPicker* InstalledPicker = nullptr;

// Takes every reported entry that has a name and a memory location.
class CSymbolCollector : public CObjectMediator {
public:
    explicit CSymbolCollector(std::vector<SPickableSymbol>& rows) : m_rows(rows) { }

    // A null location, or one that is not in memory, marks the entry as having no address, so Emit
    // drops it.
    void SetLocation(const SDwarfLocation* location) override
    {
        m_hasAddress = location && location->kind == SDwarfLocation::KIND_MEMORY;
        m_address = m_hasAddress ? location->value : 0;
    }
    void SetName(const char* name) override { m_name = name ? name : ""; }
    void Emit() override
    {
        if (m_hasAddress && !m_name.empty())
            m_rows.push_back({m_address, m_name});
    }
    // Forgets the entry just handled; otherwise one reported without a name or location would
    // inherit the previous entry's.
    void Next() override
    {
        m_hasAddress = false;
        m_name.clear();
    }

private:
    std::vector<SPickableSymbol>& m_rows;
    bool m_hasAddress = false;
    uint32_t m_address = 0;
    std::string m_name;
};

constexpr int kAddressRole = Qt::UserRole;

// The Symbol window of the main window that holds the owner (or of any main window); null when
// there is none.
CPickerFrame* FindSymbolWindow(QWidget* owner)
{
    std::vector<CPickerFrame*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* frame = qobject_cast<CPickerFrame*>(widget); frame && frame->objectName() == "SymbolWindow")
            windows.push_back(frame);
    // Climbs from the owner through its parents, so a dialog opened from another dialog still
    // finds the main window beneath both. The nearest match wins.
    for (QWidget* widget = owner; widget; widget = widget->parentWidget())
        for (CPickerFrame* frame : windows)
            if (frame->MainWindow() == widget)
                return frame;
    return windows.empty() ? nullptr : windows.front();
}

// Picks through the Symbol window; the stand-in while no main window has one.
class CSymbolWindowPicker : public ISymbolPicker {
public:
    void PickSymbol(QWidget* owner, std::function<void(uint32_t address)> picked) override
    {
        PickSymbolWithClass(owner, [picked](uint32_t address, int) { picked(address); });
    }
    void PickSymbolWithClass(QWidget* owner,
                             std::function<void(uint32_t address, int valueClass)> picked) override
    {
        CPickerFrame* frame = FindSymbolWindow(owner);
        if (!frame) {
            // The list knows no value classes, so the callback gets -1 through the base class's
            // adapter.
            m_standIn.PickSymbolWithClass(owner, std::move(picked));
            return;
        }
        // The target is set before the window opens, so a pick made there already reaches this
        // caller. The callback is copied into it because it outlives this call.
        static_cast<CSymbolView*>(frame->View())->SetPickTarget([picked](const SSymbolItem& row) {
            if (picked)
                picked(row.address, row.valueClass);
        });
        frame->OpenForPick(owner);
    }

private:
    CSymbolListPicker m_standIn;
};

}  // namespace

void SetSymbolPicker(ISymbolPicker* picker) { InstalledPicker = picker; }

ISymbolPicker& GetSymbolPicker()
{
    static CSymbolWindowPicker windows;
    return InstalledPicker ? *InstalledPicker : windows;
}

std::vector<SPickableSymbol> CollectProgramSymbols()
{
    std::vector<SPickableSymbol> rows;
    CSymbolCollector collector(rows);
    // Labels come before variables and duplicates are kept, so a name reported by both appears
    // twice.
    ReportLabels(&collector);
    ReportGlobalVariables(&collector);
    return rows;
}

void CSymbolListPicker::PickSymbol(QWidget* owner, std::function<void(uint32_t address)> picked)
{
    // The source is asked again for each request, so the rows match the program of that moment.
    // The window deletes itself on closing, so no pointer is kept.
    auto* window = new CSymbolListWindow(m_source(), owner, std::move(picked));
    window->show();
}

CSymbolListWindow::CSymbolListWindow(std::vector<SPickableSymbol> symbols, QWidget* owner,
                                     std::function<void(uint32_t address)> picked)
    : QDialog(owner ? owner->window() : nullptr, Qt::Tool),
      m_owner(owner),
      m_picked(std::move(picked))
{
    setWindowTitle("Symbol");
    setAttribute(Qt::WA_DeleteOnClose);
    // Stable, so rows sharing an address keep their reported order: a label at 0x1000 stays ahead
    // of a variable at 0x1000.
    std::stable_sort(symbols.begin(), symbols.end(), [](const SPickableSymbol& a, const SPickableSymbol& b) {
        return a.address < b.address;
    });
    m_list = new QTreeWidget;
    m_list->setHeaderLabels({"Name", "Address"});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    for (const SPickableSymbol& symbol : symbols) {
        auto* item = new QTreeWidgetItem(
            m_list,
            {QString::fromStdString(symbol.name), QString::fromStdString(FormatAddress(symbol.address))});
        // Pick reads the number from here rather than parsing the formatted text.
        item->setData(0, kAddressRole, symbol.address);
    }
    m_list->header()->resizeSection(0, 150);
    // With the first row current, Enter picks at once.
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
    (new QVBoxLayout(this))->addWidget(m_list);
    resize(300, 320);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { Pick(item); });
    // Modal to the owner's window (a modal dialog's too), so it takes input and stays above it.
    setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    if (owner)
        setGeometry(CenteredOverOwner(size(), owner));
    // However the window ends (a pick, Esc, the close box), the owner has the focus again.
    connect(this, &QDialog::finished, this, [this] {
        // The owner may have been destroyed meanwhile; the QPointer is then null.
        if (!m_owner)
            return;
        m_owner->activateWindow();
        m_owner->setFocus(Qt::OtherFocusReason);
    });
}

void CSymbolListWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Pick(m_list->currentItem());
        return;
    }
    QDialog::keyPressEvent(event);  // Esc closes without a pick
}

void CSymbolListWindow::Pick(QTreeWidgetItem* item)
{
    // An empty list has no current item, so Enter leaves the window open.
    if (!item)
        return;
    const uint32_t address = item->data(0, kAddressRole).toUInt();
    if (m_picked)
        m_picked(address);
    // Comes after the callback: accepting emits finished, which gives the focus back to the owner
    // once the address is delivered.
    accept();
}
