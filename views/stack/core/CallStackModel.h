#pragma once
// The "Call Stack" pane without a widget: its rows (read from the call chain through a port), the
// row-to-frame map, the selection that moves the code view and the Watch pane, the commands Step
// Out, "Return" and "Display Levels" and their enable tests, and what each refresh does to the
// rows.
//
// The pane hands in the real chain (CCallChainTarget); tests give their own. Reads need the probe
// link: the pane holds it, or serves the worker's stop report, around the calls that read.

#include "shell/core/FramePanes.h"
#include "views/stack/core/CallFrameRows.h"

#include <cstdint>
#include <string>

// What the Call Stack pane asks of the current core's call chain.
class ICallStackTarget {
public:
    virtual ~ICallStackTarget() = default;
    // ---- the chain (reads need the link)
    virtual int GetFrameCount() = 0;
    // The frame's function, empty without one.
    virtual std::string GetFunctionName(int frame) = 0;
    virtual uint32_t GetFramePc(int frame) = 0;
    virtual uint32_t GetSelectedReturnAddress() = 0;
    // The stack pointer a return out of the frame leaves in its caller; 0 without the frame.
    virtual uint32_t GetCallerStack(int frame) = 0;
    virtual bool GetFrameTip(std::string& tip, int frame) = 0;
    // The chain rebuilt at the stop PC, at the depth set.
    virtual void RebuildChain() = 0;
    virtual bool HasChain() = 0;
    virtual int GetSelectedFrame() = 0;
    virtual void SetSelectedFrame(int frame) = 0;
    virtual int GetChainDepth() = 0;
    virtual void SetChainDepth(int levels) = 0;
    // ---- the core
    virtual uint32_t GetStopPc() = 0;
    // The row shown without frames (see FormatStopPosition).
    virtual std::string GetStopPosition() = 0;
    virtual bool IsHalted() = 0;
    virtual bool IsStopped() = 0;
    virtual bool IsStoppedWithProgram() = 0;
    // ---- commands
    virtual void RunUntilReturn(uint32_t address, uint32_t callerStack) = 0;
    virtual void StepOut() = 0;
    // The code view and the Watch pane on the frame.
    virtual void ShowFrame(int frame) = 0;
};

// The chain and the core as the back end has them.
class CCallChainTarget final : public ICallStackTarget {
public:
    int GetFrameCount() override;
    std::string GetFunctionName(int frame) override;
    uint32_t GetFramePc(int frame) override;
    uint32_t GetSelectedReturnAddress() override;
    uint32_t GetCallerStack(int frame) override;
    bool GetFrameTip(std::string& tip, int frame) override;
    void RebuildChain() override;
    bool HasChain() override;
    int GetSelectedFrame() override;
    void SetSelectedFrame(int frame) override;
    int GetChainDepth() override;
    void SetChainDepth(int levels) override;
    uint32_t GetStopPc() override;
    std::string GetStopPosition() override;
    bool IsHalted() override;
    bool IsStopped() override;
    bool IsStoppedWithProgram() override;
    void RunUntilReturn(uint32_t address, uint32_t callerStack) override;
    void StepOut() override;
    void ShowFrame(int frame) override;
};

// What a refresh does to the rows.
enum class ECallRowsAction {
    Keep,
    Empty,
    // Read again (the link is needed); with Toolbar the Execution toolbar follows.
    Read,
    ReadAndToolbar,
};

// "Return" into an outer frame: the run back to its PC, ending in the activation with the stack.
struct SReturnPlan {
    enum Kind { None, StepOut, RunUntilReturn } kind = None;  // frame 0: the plain Step Out
    uint32_t address = 0;
    uint32_t callerStack = 0;
};

class CCallStackModel {
public:
    explicit CCallStackModel(ICallStackTarget& target) : m_target(target) { }

    // The rows of the chain as it stands now (the link is held).
    void ReadRows();
    void Clear() { m_rows = SCallFrameRows(); }
    const SCallFrameRows& Rows() const { return m_rows; }
    int RowCount() const { return static_cast<int>(m_rows.rows.size()); }
    // The frame index of the row, -1 for no row.
    int FrameOfRow(int row) const;
    uint32_t ReturnAddress() const { return m_returnAddress; }

    bool IsHalted() { return m_target.IsHalted(); }
    static ECallRowsAction ActionFor(ERefreshReason reason, bool programLoaded, bool halted);

    // The user selected a row: the chain's selected frame and the views follow; false when the
    // selection changes nothing (no row, no chain).
    bool SelectRow(int row);
    // A click on the selected row or Tab: the views show its frame again.
    void ShowRowAgain(int row);

    // Step Out: back to the selected frame's return address when more than one row is listed and
    // the address is known, else the execution side's Step Out.
    void StepOut();
    // "Return" on a row: what to run (reads the chain: the link is held). Run it after the link is
    // given back.
    SReturnPlan PlanReturn(int row);
    void RunReturn(const SReturnPlan& plan);
    // "Display Levels": the new depth; true when the core is stopped and the chain is to be read
    // again at it (ReadChainAgain, under the link).
    bool SetLevels(int levels);
    void ReadChainAgain();

    bool IsReturnOffered(int row);
    bool IsDisplayLevelsOffered();
    // The info tip of a row, empty for none; at most 1023 characters.
    std::string TipOfRow(int row);

private:
    ICallStackTarget& m_target;
    SCallFrameRows m_rows;
    uint32_t m_returnAddress = 0;
    uint32_t m_returnCallerStack = 0;
};
