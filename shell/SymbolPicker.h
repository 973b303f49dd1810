#pragma once
// Picking an address by name. The dialogs that let the user pick a symbol call the installed
// picker; the picker is modal to its owner's window while it is open and, when the user picks a
// row, hands the row's address to the owner, closes, and focuses the owner. Closing it without a
// pick changes nothing.
//
// The picker in use is the Symbol window of the main window that holds the owner (of the first
// main window when none does); CSymbolListPicker, a plain tool window listing the current
// program's labels and global variables by address, stands in while no Symbol window exists.

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

class ISymbolPicker {
public:
    virtual ~ISymbolPicker() = default;
    virtual void PickSymbol(QWidget* owner, std::function<void(uint32_t address)> picked) = 0;
    // The same with the row's value class (0 8-bit .. 6 pointer; -1 when the picker has none).
    virtual void PickSymbolWithClass(QWidget* owner,
                                     std::function<void(uint32_t address, int valueClass)> picked)
    {
        PickSymbol(owner, [picked](uint32_t address) { picked(address, -1); });
    }
};

// Installs the picker (null puts the Symbol windows' picker back).
void SetSymbolPicker(ISymbolPicker* picker);
ISymbolPicker& GetSymbolPicker();

struct SPickableSymbol {
    uint32_t address = 0;
    std::string name;
};

// The named labels and global variables of the current program that have a memory address.
std::vector<SPickableSymbol> CollectProgramSymbols();

class CSymbolListPicker : public ISymbolPicker {
public:
    // source: the rows to offer, sorted by address when shown.
    explicit CSymbolListPicker(std::function<std::vector<SPickableSymbol>()> source = &CollectProgramSymbols)
        : m_source(std::move(source))
    {
    }
    void PickSymbol(QWidget* owner, std::function<void(uint32_t address)> picked) override;

private:
    std::function<std::vector<SPickableSymbol>()> m_source;
};

// The stand-in's window: "Name" and "Address" columns; Enter or a double click picks.
class CSymbolListWindow : public QDialog {
    Q_OBJECT
public:
    CSymbolListWindow(std::vector<SPickableSymbol> symbols, QWidget* owner,
                      std::function<void(uint32_t address)> picked);

    QTreeWidget* List() const { return m_list; }

protected:
    void keyPressEvent(class QKeyEvent* event) override;

private:
    void Pick(QTreeWidgetItem* item);

    QPointer<QWidget> m_owner;
    std::function<void(uint32_t address)> m_picked;
    QTreeWidget* m_list;
};
