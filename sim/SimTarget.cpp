#include "sim/SimTarget.h"

CSimTarget::CSimTarget(const SSimBoard& board) : m_board(board), m_memory(board)
{
    for (int i = 0; i < board.cores; ++i)
        m_cores.push_back(std::make_unique<CShCpu>(board.family, m_memory));
    ResetCores();
}

void CSimTarget::ResetCores()
{
    for (auto& core : m_cores) {
        core->Reset();
        core->Regs().pc = m_board.resetPc;
        core->R(15) = m_board.resetSp;
    }
}
