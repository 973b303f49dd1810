#include "execution/LineStep.h"

bool IsReturnWord(uint16_t word)
{
    return word == 0x000B || word == 0x002B || word == 0x006B || word == 0x007B;
}

void CLineStepPlace::Begin(uint32_t pc, uint32_t sp, const SLineRow* row)
{
    m_startPc = pc;
    m_startSp = sp;
    m_haveRow = row != nullptr;
    if (row)
        m_line = m_range = *row;
}

ELineStepVerdict CLineStepPlace::Judge(uint32_t pc, const SLineRow* row,
                                       const std::function<uint32_t()>& readSp)
{
    // Back where it began: a loop; the same address in another activation is a recursion's return.
    if (pc == m_startPc && readSp() == m_startSp)
        return LINE_STEP_ENDS;
    if (!row)
        return LINE_STEP_NO_LINES;
    if (m_haveRow && pc - m_range.address < m_range.end - m_range.address)
        return LINE_STEP_GOES_ON;
    const bool otherLine =
        !m_haveRow || row->unit != m_line.unit || row->file != m_line.file || row->line != m_line.line;
    if (pc == row->address && otherLine && row->statement)
        return LINE_STEP_ENDS;
    // Stepped on through this row; its line is the step's line unless the row begins here and is
    // no statement of its own.
    if (!(pc == row->address && otherLine) || !m_haveRow)
        m_line = *row;
    m_range = *row;
    m_haveRow = true;
    return LINE_STEP_GOES_ON;
}
