#pragma once
// The call-stack engine: one call chain per program slot, rebuilt after each stop by unwinding
// with the program's call-frame information alone; the values of registers in outer frames and
// where they were saved; the readers through which the debug entries fetch scalars from the
// selected frame; the map between DWARF register numbers and target registers; and the cache of
// target memory that the unwinder and the readers read through (flushed at every rebuild). The
// target itself is read only through the memory and register interfaces of SetCallStackTarget.

#include "debuginfo/CallFrame.h"
#include "debuginfo/CompilationUnit.h"
#include "debuginfo/DebugObject.h"
#include "debuginfo/LocationExpression.h"
#include "debuginfo/ValueAccess.h"
#include "foundation/Containers.h"
#include "foundation/MemoryChunk.h"

#include <cstdint>
#include <string>

class CEntrySubProgram;
class ITargetMemory;
class ITargetRegisters;

// The target the engine reads: its memory (through the cache below) and its registers. The back
// end's start-up wiring installs them; until then, and after null, every read fails with CError 30
// as without a probe link.
void SetCallStackTarget(ITargetMemory* memory, ITargetRegisters* registers);
ITargetMemory& GetCallStackMemory();

// Where the register evaluated last was found.
struct SRegisterState {
    enum { LIVE = 0, MEMORY = 1, UNAVAILABLE = 2, MISALIGNED = 3 };
    int kind = UNAVAILABLE;
    uint32_t value = 0;
    bool operator==(const SRegisterState&) const = default;
};

// One frame of a call chain.
struct _CCallFunction {
    uint32_t pc = 0;
    uint32_t frameBase = 0;
    uint32_t returnAddress = 0;
    SEvaluationContext context;
    int32_t unitIndex = 0;
    uint32_t pcOffset = 0;  // pc minus the unit's low address: selects location-list entries
    const SCodeRange* codeRange = nullptr;
    CDebugObject* scope = nullptr;
    CEntrySubProgram* function = nullptr;
    const CFrameDescriptionEntry* fde = nullptr;
    uint32_t cfa = 0;
};

class _CCallFrameChain : public TCArrayClassList<_CCallFunction, 1> { };

struct CallChainRecord {
    int depth = 0;  // 0: not set up
    CDebugFrameList* frameList = nullptr;
    _CCallFrameChain frames;
    int selected = 0;
    SRegisterState registerState;
    SRegisterState previousState;
    uint32_t previousPc = 0;
    uint32_t previousFunction = 0;
    VariableLocation variableLocation;
    uint8_t saved = 0;
    uint8_t clobbered = 0;  // set when a call clobbered the register looked up last
};

// The cache of target memory: blocks of target bytes in the target's byte order.
class _CTargetCache : public CMemoryChunk {
public:
    _CTargetCache();
    // The long at an aligned address: from the cache when one block holds it, else from the target.
    uint32_t ReadLong(uint32_t address);

    SByteOrderDecoders decoders;
};
_CTargetCache& GetTargetCache();

// The rule of one tracked call-frame column and the CFA rule while CIE and FDE instructions run.
class _CCallFrameOperator : public CFrameOperator {
public:
    enum { RULE_UNDEFINED = 0, RULE_SAME = 1, RULE_OFFSET = 2, RULE_REGISTER = 3 };
    explicit _CCallFrameOperator(uint32_t column = 255);

    void Offset(uint32_t reg, int32_t offset) override;
    void Restore(uint32_t reg) override;
    void Undefined(uint32_t reg) override;
    void SameValue(uint32_t reg) override;
    void Register(uint32_t reg, uint32_t reg2) override;
    void RememberState() override;
    void RestoreState() override;
    void DefCfa(uint32_t reg, int32_t offset) override;
    void DefCfaRegister(uint32_t reg) override;
    void DefCfaOffset(int32_t offset) override;
    void ArgsSize(uint32_t) override { }
    void Spare() override { }
    void EndInitialInstructions() override;

    uint32_t trackedColumn;
    int32_t trackedCfaOffset = 0;
    int ruleKind = RULE_SAME;
    int32_t ruleValue;
    int initialKind = RULE_UNDEFINED;
    int32_t initialValue = 255;
    int rememberedKind = RULE_UNDEFINED;
    int32_t rememberedValue = 255;
    uint32_t cfaColumn = 255;
    int32_t cfaOffset = 0;
    uint32_t rememberedCfaColumn = 255;
    int32_t rememberedCfaOffset = 0;
    int32_t rememberedTrackedCfaOffset = 0;
};

// The DWARF register numbering of the current program and the target registers it maps to.
struct DwarfRegisterMap {
    static constexpr int kNumbers = 128;
    struct SPairRow {
        int pair = 0;
        int first = 0;
        int second = 0;
    };
    int locationRegister[kNumbers];  // target register index, -1 unmapped
    int locationSize[kNumbers];      // 4, 8 (an index into the 64-bit list) or 0
    int columnRegister[kNumbers];
    int columnSize[kNumbers];
    int locationColumn[kNumbers];
    int pairColumns[kNumbers][2];
    SPairRow pairLookup[16];
    bool callClobbered[kNumbers];  // per call-frame column
};
const DwarfRegisterMap& GetDwarfRegisterMap();
// Rebuilds the map for the current program from the CPU definition's register lists.
void BuildDwarfRegisterMap();

// Chain access (current slot's chain).
CallChainRecord& GetCurrentCallChain();
CallChainRecord& GetSlotCallChain(int slot);
void SelectCallChain(int slot);
void SetCallChainDepth(int n);
int GetCallChainDepth();
void RebuildCallChain(uint32_t pc, bool resetSelection);
bool HasCallChain();
int GetCallFrameCount();
int GetSelectedCallFrame();
void SetSelectedCallFrame(int index);
uint32_t GetCallFramePc(int index);
const char* GetCallFrameFunctionName(int index);
bool GetCallFrameTip(std::string& out, int index);
_CCallFunction* GetInnermostFrame();
_CCallFunction* GetSelectedFrame();
uint32_t GetSelectedFrameBase();
uint32_t GetSelectedFrameReturnAddress();
// The value of DWARF register n (location numbering) in the selected frame.
uint32_t ReadFrameRegister(uint32_t n);
uint32_t ReadCachedLong(uint32_t address);
const char* GetDwarfRegisterName(int n);
int FindRegisterPair(int first, int second);
// The pair register that two 4-byte register pieces of a location make up, the pieces given in
// memory order (the first piece at the lower address): on a big-endian target the pair's first
// half (the high word) comes first, on a little-endian target its second half; 0 when none.
int FindPieceRegisterPair(int firstPiece, int secondPiece, bool bigEndian);
// True when a call may change call-frame column c without saving it (the SH calling convention's
// call-clobbered registers): in a frame above the innermost such a register is unknown unless the
// call-frame information of the frame below saves it.
bool IsCallClobberedColumn(uint32_t column);
// True when the register looked up last was unknown because a call clobbered it.
bool WasRegisterClobbered();

// Set-up.
void ResetCurrentCallChain();
void ResetAllCallChains();
void ResetSlotCallChain(int slot);
void DestroyAllCallChains();
void FlushCallChain();
void FlushSlotCallChain(int slot);
void FlushAllCallChains();
// Installs the cache's decoders for the target's byte order.
void SelectCacheByteOrder(bool bigEndian);

// The value readers of the debug entries, reading the target through the selected frame and the
// cache; installed with SetValueAccess by InstallTargetValueAccess.
class CTargetValueAccess : public IValueAccess {
public:
    uint8_t ReadValue8(SValueContext* context) override;
    uint16_t ReadValue16(SValueContext* context) override;
    uint32_t ReadValue32(SValueContext* context) override;
    uint64_t ReadValue64(SValueContext* context) override;
    void FillTargetCache(uint32_t address, uint32_t elementSize, uint32_t count) override;
    void ClearTargetCache() override;
    uint32_t EvaluateDataMemberLocation(uint32_t objectAddress,
                                        const SLocationAttribute& expression) override;
};
void InstallTargetValueAccess();

// The location of call-frame column c in frame k (the register-location search).
VariableLocation FindColumnLocation(CallChainRecord& chain, uint32_t column, int frame, bool& saved);
// The value of call-frame column c in frame k (register restoration); sets the register state.
uint32_t RestoreColumnValue(CallChainRecord& chain, uint32_t column, int frame);
