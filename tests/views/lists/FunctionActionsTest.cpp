// The Functions pane's item actions on a fake back end, without a window or a probe: the source a
// unit or a function shows, the tips, the breakpoint keys, icon and menu with their enable tests,
// and when a file the code view could not find marks a unit.

#include "views/lists/core/FunctionActions.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Runs the item actions against a fake that answers look-ups from two maps and writes every
// command it receives into a log. A test fills the maps, calls an action and compares the log, so
// both the chosen command and its argument are checked. Commands leave the maps as they are: a
// logged toggle adds no breakpoint, and the test sets up each state itself. The log grows until a
// test clears it, which has to happen before each new comparison.
class CFakeBackEnd final : public IFunctionTarget {
public:
    bool IsTargetReady() override { return ready; }
    // Only the key's presence counts, not the mapped bool. The index is the address's low byte, so
    // 0x1010 gives 16, and test addresses need distinct low bytes to be told apart.
    int FindBreak(uint32_t address) override
    {
        const auto found = breaks.find(address);
        return found == breaks.end() ? -1 : static_cast<int>(found->first & 0xFF);
    }
    bool IsBreakEnabled(int index) override { return enabledIndex.count(index) != 0; }
    void AddBreak(uint32_t address) override { Log("add", address); }
    void ToggleBreak(uint32_t address) override { Log("toggle", address); }
    void ToggleBreakEnable(int index) override { Log("toggle enable", static_cast<uint32_t>(index)); }
    void DeleteBreak(int index) override { Log("delete", static_cast<uint32_t>(index)); }
    void EnableBreak(int index) override { Log("enable", static_cast<uint32_t>(index)); }
    void DisableBreak(int index) override { Log("disable", static_cast<uint32_t>(index)); }
    // The main file's index differs from the unit's, so a mixed-up pair of arguments shows in the
    // log.
    int GetMainFile(int unit) override { return unit + 1; }
    std::string GetFilePath(int unit, int file) override
    {
        return file == unit + 1 ? "/src/unit" + std::to_string(unit) + ".c" : std::string();
    }
    void ShowFile(int unit, int file) override
    {
        Log("file " + std::to_string(unit), static_cast<uint32_t>(file));
    }
    void ShowAddressInFile(int unit, uint32_t address) override
    {
        Log("address " + std::to_string(unit), address);
    }

    // Values are logged in decimal: address 0x1040 appears as 4160.
    void Log(const std::string& what, uint32_t value) { log.push_back(what + " " + std::to_string(value)); }

    bool ready = true;
    std::map<uint32_t, bool> breaks;  // address -> present (index: the address's low byte)
    std::map<int, bool> enabledIndex;
    std::vector<std::string> log;
};

class FunctionActionsTest : public ::testing::Test {
protected:
    SFunctionItemRef Unit(int unit) { return {true, unit, 0, ""}; }
    SFunctionItemRef Function(uint32_t address) { return {false, 2, address, "ns::f(int)"}; }
    CFakeBackEnd backEnd;
    // Declared after backEnd, which it is built from, so the fake is constructed first and
    // destroyed last.
    CFunctionActions actions{backEnd};
};

TEST_F(FunctionActionsTest, SourceAndTipsOfUnitsAndFunctions)
{
    actions.ShowSource(Unit(3));
    actions.ShowSource(Function(0x1040));
    actions.ShowFile(2, 7);
    // Unit 3 opens its main file, 3 + 1 = 4; the function goes by address within its unit 2; an
    // explicit file passes through unchanged.
    EXPECT_EQ(backEnd.log, (std::vector<std::string>{"file 3 4", "address 2 4160", "file 2 7"}));
    EXPECT_EQ(actions.Tip(Unit(3)), "/src/unit3.c");
    EXPECT_EQ(actions.Tip(Function(0x1040)), "ns::f(int)");

    // The code view found no file: only the unit's main file without a path marks it.
    EXPECT_TRUE(actions.MarksUnitMissing(3, 4, nullptr));
    EXPECT_TRUE(actions.MarksUnitMissing(3, 4, ""));
    EXPECT_FALSE(actions.MarksUnitMissing(3, 4, "/elsewhere/unit3.c"));
    // File 5 is not the main file of unit 3, so even a missing path leaves the unit unmarked.
    EXPECT_FALSE(actions.MarksUnitMissing(3, 5, nullptr));
}

TEST_F(FunctionActionsTest, BreakpointKeysIconAndMenu)
{
    backEnd.breaks[0x1010] = true;  // index 0x10, disabled
    backEnd.breaks[0x1020] = true;  // index 0x20, enabled
    // Keyed by breakpoint index, not by address: 0x1020 & 0xFF is 0x20.
    backEnd.enabledIndex[0x20] = true;
    struct SCase {
        const char* what;
        bool ready;
        SFunctionItemRef item;
        EFunctionKey key;
        std::vector<std::string> log;
    };
    // Space and Delete act on the index found for the address, while Enter passes the address
    // itself: 0x1030 is 4144. An empty log means the key is ignored.
    const SCase cases[] = {
        {"Space on a function with a breakpoint",
         true,
         Function(0x1010),
         EFunctionKey::Space,
         {"toggle enable 16"}},
        {"Delete on a function with a breakpoint",
         true,
         Function(0x1020),
         EFunctionKey::Delete,
         {"delete 32"}},
        {"Space on a function without one", true, Function(0x1030), EFunctionKey::Space, {}},
        {"Enter on a function", true, Function(0x1030), EFunctionKey::Enter, {"toggle 4144"}},
        {"Enter on a unit", true, Unit(2), EFunctionKey::Enter, {}},
        {"Enter while the target is not ready", false, Function(0x1030), EFunctionKey::Enter, {}},
    };
    for (const SCase& row : cases) {
        SCOPED_TRACE(row.what);
        backEnd.ready = row.ready;
        backEnd.log.clear();
        actions.Key(row.item, row.key);
        EXPECT_EQ(backEnd.log, row.log);
    }

    backEnd.ready = true;
    backEnd.log.clear();
    actions.IconClicked(Function(0x1050));
    actions.IconClicked(Unit(2));
    // 0x1050 is 4176; the click on the unit adds no entry.
    EXPECT_EQ(backEnd.log, std::vector<std::string>{"toggle 4176"});

    struct SMenuCase {
        const char* what;
        bool ready;
        const SFunctionItemRef* item;
        SFunctionMenuState state;  // set, remove, enable, disable, includes
    };
    // Named objects, because the rows below keep pointers to them and use a null pointer for no
    // item.
    const SFunctionItemRef none = Function(0x1030), disabled = Function(0x1010), enabled = Function(0x1020),
                           unit = Unit(2);
    // Enable and disable exclude each other, and set is offered only where no breakpoint exists.
    // Includes stays available on a function as well as on a unit, but not without an item or a
    // ready target.
    const SMenuCase menus[] = {
        {"function without a breakpoint", true, &none, {true, false, false, false, true}},
        {"disabled breakpoint", true, &disabled, {false, true, true, false, true}},
        {"enabled breakpoint", true, &enabled, {false, true, false, true, true}},
        {"unit", true, &unit, {false, false, false, false, true}},
        {"no item", true, nullptr, {}},
        {"target not ready", false, &enabled, {}},
    };
    for (const SMenuCase& row : menus) {
        SCOPED_TRACE(row.what);
        backEnd.ready = row.ready;
        const SFunctionMenuState state = actions.MenuState(row.item);
        EXPECT_EQ(state.set, row.state.set);
        EXPECT_EQ(state.remove, row.state.remove);
        EXPECT_EQ(state.enable, row.state.enable);
        EXPECT_EQ(state.disable, row.state.disable);
        EXPECT_EQ(state.includes, row.state.includes);
    }

    // A menu command looks the breakpoint up again when it runs: gone since, nothing happens.
    backEnd.log.clear();
    // Disable needs the index, 0x20 = 32, whereas Set at 0x1060 needs no existing breakpoint and
    // passes the address, 4192.
    actions.MenuCommand(0x1020, EFunctionBreakCommand::Disable);
    actions.MenuCommand(0x1060, EFunctionBreakCommand::Set);
    // Stands for a breakpoint removed while the menu was open; the Delete that follows must leave
    // no log entry.
    backEnd.breaks.erase(0x1010);
    actions.MenuCommand(0x1010, EFunctionBreakCommand::Delete);
    EXPECT_EQ(backEnd.log, (std::vector<std::string>{"disable 32", "add 4192"}));
}

}  // namespace
