/*
 * Turns keys, icon clicks and menu choices on a tree item into calls on an IFunctionTarget.
 * Breakpoints are looked up by the function's start address in each call that needs an index, and
 * no index is kept between calls.
 */
#include "views/lists/core/FunctionActions.h"

void CFunctionActions::ShowSource(const SFunctionItemRef& item)
{
    if (item.isUnit)
        m_target.ShowFile(item.unit, m_target.GetMainFile(item.unit));
    else
        m_target.ShowAddressInFile(item.unit, item.address);
}

std::string CFunctionActions::Tip(const SFunctionItemRef& item) const
{
    if (item.isUnit)
        return m_target.GetFilePath(item.unit, m_target.GetMainFile(item.unit));
    return item.displayName;
}

void CFunctionActions::Key(const SFunctionItemRef& item, EFunctionKey key)
{
    if (item.isUnit || !m_target.IsTargetReady())
        return;
    if (key == EFunctionKey::Enter) {
        m_target.ToggleBreak(item.address);
        return;
    }
    const int index = m_target.FindBreak(item.address);
    if (index < 0)
        return;
    if (key == EFunctionKey::Space)
        m_target.ToggleBreakEnable(index);
    else
        m_target.DeleteBreak(index);
}

void CFunctionActions::IconClicked(const SFunctionItemRef& item)
{
    if (!item.isUnit && m_target.IsTargetReady())
        m_target.ToggleBreak(item.address);
}

SFunctionMenuState CFunctionActions::MenuState(const SFunctionItemRef* item)
{
    SFunctionMenuState state;
    const bool ready = item && m_target.IsTargetReady();
    // -1 also stands for no item, a unit or a target that is not ready, so "set" has to test those
    // again. A function with an enabled breakpoint gets remove, disable and includes, but not set
    // or enable.
    const int index = ready && !item->isUnit ? m_target.FindBreak(item->address) : -1;
    state.set = ready && !item->isUnit && index < 0;
    state.remove = index >= 0;
    state.enable = index >= 0 && !m_target.IsBreakEnabled(index);
    state.disable = index >= 0 && m_target.IsBreakEnabled(index);
    state.includes = ready;
    return state;
}

void CFunctionActions::MenuCommand(uint32_t address, EFunctionBreakCommand command)
{
    if (command == EFunctionBreakCommand::Set) {
        m_target.AddBreak(address);
        return;
    }
    // The breakpoint may have gone since the menu was built; the command then does nothing.
    const int index = m_target.FindBreak(address);
    if (index < 0)
        return;
    switch (command) {
    case EFunctionBreakCommand::Delete: m_target.DeleteBreak(index); return;
    case EFunctionBreakCommand::Enable: m_target.EnableBreak(index); return;
    case EFunctionBreakCommand::Disable: m_target.DisableBreak(index); return;
    // Handled above; listed so that the switch covers the whole enum.
    case EFunctionBreakCommand::Set: return;
    }
}

bool CFunctionActions::MarksUnitMissing(int unit, int file, const char* path)
{
    // A null and an empty path both count as not found.
    return !(path && *path) && file == m_target.GetMainFile(unit);
}
