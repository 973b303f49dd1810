#include "shell/core/ProgressSteps.h"

#include <algorithm>

void CProgressSteps::Begin(uint32_t total)
{
    m_stepIndex = 0;
    m_nextRedraw = 0;
    m_base = 0;
    m_step = 0;
    m_range = total == 0 ? 1 : total;
    ShowRange(total);
    ShowPosition(0);
}

void CProgressSteps::SetPosition(uint32_t position)
{
    if (position < m_nextRedraw)
        return;
    ShowPosition(position);
    // In 64 bits: position x 1024 overflows 32 bits for positions above 4 M. The next redraw
    // position is rounded up: rounded down, the position just below a step boundary would
    // land in the same step again and every step would be drawn twice.
    m_stepIndex = static_cast<uint32_t>(uint64_t{position} * kProgressSteps / m_range + 1);
    const uint64_t next = (uint64_t{m_stepIndex} * m_range + kProgressSteps - 1) / kProgressSteps;
    m_nextRedraw = static_cast<uint32_t>(std::min<uint64_t>(next, UINT32_MAX));
}

void CProgressSteps::SetStep(uint32_t step) { m_step = step; }

void CProgressSteps::SetOffsetPosition(uint32_t offset) { SetPosition(m_base + offset); }

void CProgressSteps::Step()
{
    m_base += m_step;
    SetPosition(m_base);
}
