#pragma once
// The simulated board in one piece: its memory and its one or two cores.

#include "sim/ShCpu.h"
#include "sim/SimBoard.h"
#include "sim/SimMemory.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class CSimTarget {
public:
    explicit CSimTarget(const SSimBoard& board);

    const SSimBoard& Board() const { return m_board; }
    CSimMemory& Memory() { return m_memory; }
    int CoreCount() const { return static_cast<int>(m_cores.size()); }
    CShCpu& Core(int index) { return *m_cores.at(static_cast<size_t>(index)); }

    // Block transfers as the probe serves them: count elements of unit bytes (1, 2 or 4) that travel
    // big-endian on the wire and lie in memory in the target's byte order. Mapped stretches are
    // copied a region span at a time; unmapped bytes read as 0xFF and drop writes, ROM drops
    // writes, and the control area goes element by element, as single accesses do.
    void ReadBlock(uint32_t address, unsigned unit, uint32_t count, uint8_t* wire);
    void WriteBlock(uint32_t address, unsigned unit, uint32_t count, const uint8_t* wire);

    // Power-on state of every core: SR, VBR and FPSCR reset values, PC and R15 from the board.
    void ResetCores();

    // Counts the board's started timer channels on by this many instruction rounds.
    void AdvanceTimers(uint64_t rounds);

    // The board's own record of the branches its cores took while the probe ran them (taken
    // branches, jumps, calls and returns), oldest first, the latest kBranchLogSize kept. It is
    // apart from the trace the probe collects for the host (which a trace set-up clears), so that
    // a test can hold what the debugger shows against what the cores really did.
    struct SBranch {
        int core;
        uint32_t source;
        uint32_t destination;
    };
    static constexpr size_t kBranchLogSize = 65536;
    void LogBranch(int core, uint32_t source, uint32_t destination);
    const std::deque<SBranch>& BranchLog() const { return m_branches; }
    void ClearBranchLog() { m_branches.clear(); }

private:
    SSimBoard m_board;
    CSimMemory m_memory;
    std::vector<std::unique_ptr<CShCpu>> m_cores;
    std::deque<SBranch> m_branches;
};
