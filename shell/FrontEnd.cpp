#include "shell/FrontEnd.h"

#include "shell/QtExecutionDialogs.h"
#include "shell/QtMessageBox.h"
#include "shell/QtMessagePump.h"
#include "shell/SymbolPicker.h"
#include "shell/core/ExecutionDialogs.h"
#include "shell/core/MessageBox.h"
#include "views/breaks/BreakDialogs.h"
#include "views/data/MemoryView.h"

#include <memory>

namespace {

std::unique_ptr<CQtMessageBox> MessageBoxes;
std::unique_ptr<CQtExecutionDialogs> ExecutionDialogs;

// The Symbol window's pick for a memory pane: the value classes 0 (8-bit) to 6 (pointer) follow
// None in the memory panes' classes.
void PickSymbolForMemoryPane(QWidget* owner, std::function<void(uint32_t, ESymbolValueClass)> picked)
{
    GetSymbolPicker().PickSymbolWithClass(owner, [picked](uint32_t address, int valueClass) {
        picked(address,
               valueClass >= 0 && valueClass <= 6 ? static_cast<ESymbolValueClass>(valueClass + 1)
                                                  : ESymbolValueClass::None);
    });
}

}  // namespace

void WireFrontEnd()
{
    // The application messages of every window and dialog are served by the Qt event loop.
    CQtMessagePump::Instance();

    // What the back end shows through shell/core: message boxes and its own dialogs (Ether Setup,
    // System Setup, the progress dialog).
    MessageBoxes = std::make_unique<CQtMessageBox>();
    SetMessageBox(MessageBoxes.get());
    ExecutionDialogs = std::make_unique<CQtExecutionDialogs>();
    SetExecutionDialogs(ExecutionDialogs.get());

    // The panes' Symbol buttons open the window's Symbol window.
    SetBreakSymbolPicker([](QWidget* owner, std::function<void(uint32_t)> picked) {
        GetSymbolPicker().PickSymbol(owner, std::move(picked));
    });
    SetMemorySymbolPicker(&PickSymbolForMemoryPane);
}

void UnwireFrontEnd()
{
    SetMemorySymbolPicker({});
    SetBreakSymbolPicker({});
    SetExecutionDialogs(nullptr);
    ExecutionDialogs.reset();
    SetMessageBox(nullptr);
    MessageBoxes.reset();
}
