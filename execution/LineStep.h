#pragma once
// Where a source-line step ends. The compiler writes several line-table rows for one statement
// (and interleaves the rows of neighbouring statements when it optimises), so a line step must not
// end at every row: it ends at the start of a statement row of another line than the one it is on.
// A stop in the middle of a row (a return into the middle of the caller's line, a jump into
// another line) makes that row's line the step's line; a row that is not a statement is stepped
// on from. A step that comes back to the address it began at (a loop within one line) ends there.
// Each core has its own line step; the run-control engine asks through its notices.

#include "debuginfo/LineProgram.h"

#include <cstdint>
#include <functional>

enum ELineStepVerdict {
    LINE_STEP_GOES_ON,
    LINE_STEP_ENDS,
    LINE_STEP_NO_LINES,  // the address has no line: the driver decides (a return out ends the step)
};

// The word is a return instruction (RTS, RTE, RTS/N, RTV/N): a step in that has run one is back in
// a caller, where a stop without a line ends it.
bool IsReturnWord(uint16_t word);

class CLineStepPlace {
public:
    // The step begins at pc with the stack pointer sp; pc's row is row (null: the PC has no line).
    void Begin(uint32_t pc, uint32_t sp, const SLineRow* row);
    // A stop of the step at pc, whose row is row (null: no line); the stack pointer is read only
    // at the address the step began at.
    ELineStepVerdict Judge(uint32_t pc, const SLineRow* row, const std::function<uint32_t()>& readSp);

private:
    uint32_t m_startPc = 0;
    uint32_t m_startSp = 0;
    bool m_haveRow = false;
    SLineRow m_line;   // the line the step is on
    SLineRow m_range;  // the row it steps through
};
