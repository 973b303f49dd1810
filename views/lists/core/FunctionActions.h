#pragma once
// What the Functions pane does with an item, without its window: the source shown for a unit or
// a function, the tooltip, the breakpoint commands of the keys, the icon and the context menu with
// their enable tests, and whether a file the code view could not find marks a unit.
//
// The pane reaches the breakpoints, the program's file names and the code view through
// IFunctionTarget; the window hands in the back end's, tests give their own.

#include <cstdint>
#include <string>

class IFunctionTarget {
public:
    virtual ~IFunctionTarget() = default;
    // Breakpoints can be changed (a target is connected and ready).
    virtual bool IsTargetReady() = 0;
    // The breakpoint at the address, or -1.
    virtual int FindBreak(uint32_t address) = 0;
    virtual bool IsBreakEnabled(int index) = 0;
    virtual void AddBreak(uint32_t address) = 0;
    virtual void ToggleBreak(uint32_t address) = 0;
    virtual void ToggleBreakEnable(int index) = 0;
    virtual void DeleteBreak(int index) = 0;
    virtual void EnableBreak(int index) = 0;
    virtual void DisableBreak(int index) = 0;
    // The unit's main source file (its number in the unit's file list) and a file's path (empty
    // for none).
    virtual int GetMainFile(int unit) = 0;
    virtual std::string GetFilePath(int unit, int file) = 0;
    // The code view on line 1 of a file, or on an address within a unit.
    virtual void ShowFile(int unit, int file) = 0;
    virtual void ShowAddressInFile(int unit, uint32_t address) = 0;
};

// A tree item as the actions see it: a unit, or a function of a unit at its start address.
struct SFunctionItemRef {
    bool isUnit = false;
    int unit = 0;
    uint32_t address = 0;     // a function's start address
    std::string displayName;  // a function's display name when it differs from its name
};

enum class EFunctionKey { Space, Delete, Enter };
enum class EFunctionBreakCommand { Set, Delete, Enable, Disable };

// The context menu's breakpoint commands and the Includes submenu.
struct SFunctionMenuState {
    bool set = false;
    bool remove = false;
    bool enable = false;
    bool disable = false;
    bool includes = false;  // the submenu is offered (its entries may still be none)
};

class CFunctionActions {
public:
    explicit CFunctionActions(IFunctionTarget& target) : m_target(target) { }

    // A unit: line 1 of its main file; a function: its address within its unit.
    void ShowSource(const SFunctionItemRef& item);
    // An entry of a unit's Includes menu: line 1 of the file.
    void ShowFile(int unit, int file) { m_target.ShowFile(unit, file); }
    // A unit: its main file's path; a function: its display name.
    std::string Tip(const SFunctionItemRef& item) const;
    // Space toggles the function's breakpoint's enable, Delete deletes it, Enter toggles a
    // breakpoint at it; units and a target not ready take none.
    void Key(const SFunctionItemRef& item, EFunctionKey key);
    // A click on a function's icon toggles its breakpoint.
    void IconClicked(const SFunctionItemRef& item);
    SFunctionMenuState MenuState(const SFunctionItemRef* item);
    // A menu command on the function's address (the breakpoint looked up again when it runs).
    void MenuCommand(uint32_t address, EFunctionBreakCommand command);
    // The code view found no file for the place: the unit is marked when the place names its main
    // file and no path was found.
    bool MarksUnitMissing(int unit, int file, const char* path);

private:
    IFunctionTarget& m_target;
};
