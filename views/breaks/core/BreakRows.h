#pragma once
// The rows of the "Breakpoints" list: one per breakpoint of the breakpoint table, in the table's
// order, with the address, the type and the source location as text and a state image that tells
// hard from soft and armed or enabled from not; and which context-menu commands apply.

#include <cstdint>
#include <string>
#include <vector>

// The state images of the list (1-based, as the list's state image list counts them).
enum BreakStateImage : int {
    BREAK_IMAGE_HARD_ARMED = 1,
    BREAK_IMAGE_HARD_IDLE = 2,
    BREAK_IMAGE_SOFT_ENABLED = 3,
    BREAK_IMAGE_SOFT_DISABLED = 4,
};

struct SBreakRow {
    int index = -1;  // the breakpoint's index in the table
    std::string address;
    std::string type;
    std::string location;
    int stateImage = 0;
};

// "Soft", or "Hard:" and the access kind ("None", "Instruction", "Operand", "Both"), led by
// "[CPU0]"/"[CPU1]" of the trigger cores on CPUs whose two cores have their own break blocks.
std::string FormatBreakType(int index);
int GetBreakStateImage(int index);
// The image a change notice leaves: enabled or disabled by kind of breakpoint.
int StateImageForEnable(int index, bool enabled);
// Where the address lies in the current core's program: "function + 0xN", else the Symbol
// window's name of the address, else "file Line n (+0xN)"; false (and no text) when nothing
// covers it or no program is loaded.
bool FormatBreakLocation(uint32_t address, std::string& text);
SBreakRow DescribeBreak(int index);
// The log line that tells which breakpoint a hard-break stop hit: "Breakpoint hit: " and the
// breakpoint's row ("0C0014E4 Hard:Operand global_counter").
std::string FormatBreakHitText(int index);
// The longest type text this CPU's breakpoints can show (the Type column's least width).
std::string WidestBreakTypeText();
// Every breakpoint in table order.
std::vector<SBreakRow> DescribeAllBreaks();

// The context menu's commands and when each is offered.
enum BreakCommand : int {
    BREAK_COMMAND_ADD = 32905,
    BREAK_COMMAND_SETUP = 32906,
    BREAK_COMMAND_DELETE = 32908,
    BREAK_COMMAND_ENABLE = 32909,
    BREAK_COMMAND_DISABLE = 32910,
    BREAK_COMMAND_DELETE_ALL = 32911,
    BREAK_COMMAND_SOURCE = 32925,
    BREAK_COMMAND_SOFT_BREAK_SETUP = 33035,
    BREAK_COMMAND_BREAK_SYNC_SETUP = 33150,
};

struct SBreakMenuState {
    bool add = false;
    bool setup = false;
    bool remove = false;
    bool softBreakSetup = false;
    bool breakSyncSetup = false;
    bool enable = false;
    bool disable = false;
    bool removeAll = false;
    bool source = false;
};

// selectedBreak: the table index of the selected row, -1 for none.
SBreakMenuState GetBreakMenuState(int selectedBreak, int rowCount);
// Outside Linux application mode always true; inside it, while the target stopped in the
// application's process.
bool MayChangeApplicationBreaks();
