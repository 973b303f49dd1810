/*
 * Unwinds the stopped target's call stack into a chain of frames, one chain per program slot, and
 * reads variables as the selected frame sees them. Set-up comes first: the register map is built
 * from the target's register names and the producer's numbering, and a chain is given its depth
 * and frame list. A rebuild then walks outwards from a PC, finding the CFA, frame base and return
 * address of each frame with the call-frame rules. A register of an outer frame is found by
 * recursion through the rules of the frames below it, down to the live registers or a stack slot.
 * The value readers at the end use that recursion for register and piecewise variables, and a
 * target memory cache shared by all slots for memory.
 */
#include "debuginfo/CallStack.h"

#include "debuginfo/Entries.h"
#include "debuginfo/FrameServices.h"
#include "debuginfo/ProgramRecord.h"
#include "foundation/ByteOrder.h"
#include "foundation/Error.h"
#include "foundation/TargetMemoryInterface.h"
#include "foundation/TargetRegisterInterface.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// The target before the wiring installs one: every read fails as without a probe link.
class CNoTarget : public ITargetMemory, public ITargetRegisters {
public:
    uint64_t Read(uint32_t, uint32_t) override { throw CError(ERR_LINK_ERROR); }
    void Write(uint32_t, uint32_t, uint64_t) override { throw CError(ERR_LINK_ERROR); }
    void ReadBlock(void*, uint32_t, uint32_t, uint32_t, uint32_t) override { throw CError(ERR_LINK_ERROR); }
    void WriteBlock(const void*, uint32_t, uint32_t, uint32_t, uint32_t) override
    {
        throw CError(ERR_LINK_ERROR);
    }
    void Flush() override { }
    bool IsBigEndian() const override { return true; }
    // With no register found, a map built on this target holds -1 throughout, so lookups in the
    // innermost frame end as unavailable before ReadRegister could throw.
    int32_t FindRegister(const char*, uint32_t, uint32_t) override { return -1; }
    const char* GetRegisterName(uint32_t, uint32_t) override { return "Unknown"; }
    uint64_t ReadRegister(uint32_t, uint32_t) override { throw CError(ERR_LINK_ERROR); }
};

CNoTarget noTarget;
// Neither pointer is ever null: SetCallStackTarget puts noTarget in place of a null argument, so
// the code below calls through them without a test.
ITargetMemory* targetMemory = &noTarget;
ITargetRegisters* targetRegisters = &noTarget;

CallChainRecord chains[kProgramSlotCount];
// Points into chains at all times and starts at slot 0. Selecting another slot moves only this
// pointer; targetCache and registerMap are common to all slots and stay as they are.
CallChainRecord* currentChain = &chains[0];
_CTargetCache targetCache;
DwarfRegisterMap registerMap;
CTargetValueAccess targetValueAccess;

// The largest number of frames a rebuild produces unless SetCallChainDepth changes it. A depth of
// 0 has a meaning of its own: the chain is not set up.
constexpr int kDefaultDepth = 16;
constexpr uint32_t kPrefetchTimeoutMs = 5000;

// One row of a producer's register numbering: name, location number, call-frame column.
struct SRegisterRow {
    char name[8];
    int location;
    int column;
};

// The sizes follow from BuildTable, which does not check them: the GNU numbering fills 45 of the
// 48 rows and all 16 pairs, the other one 42 rows and 8 pairs. One more GNU pair needs a larger
// array.
struct SRegisterTable {
    SRegisterRow rows[48];
    int rowCount;
    int pairs[16][3];  // pair register (location), first column, second column
    int pairCount;
};

// Location numbers are what variable locations use, columns are what call-frame rules use. The two
// agree in the GNU numbering and differ in the other, so each row keeps both and the pairs are
// stated in columns, except for the pair register itself.
SRegisterTable BuildTable(bool hitachi)
{
    SRegisterTable table{};
    // A negative n means a name without a number, such as PR.
    auto add = [&](const char* prefix, int n, int location, int column) {
        SRegisterRow& row = table.rows[table.rowCount++];
        if (n >= 0)
            std::snprintf(row.name, sizeof row.name, "%s%d", prefix, n);
        else
            std::snprintf(row.name, sizeof row.name, "%s", prefix);
        row.location = location;
        row.column = column;
    };
    for (int r = 0; r < 16; ++r)
        add("R", r, r, r);
    if (hitachi) {
        // FR3, for example, has location 35 but column 70, so a location must go through
        // locationColumn before any rule is run for it.
        for (int r = 0; r < 16; ++r)
            add("FR", r, 32 + r, 67 + r);
        add("PR", -1, 96, 65);
        add("SPC", -1, 97, 97);
        for (int d = 0; d < 8; ++d)
            add("DR", 2 * d, 98 + d, 98 + d);
        for (int d = 0; d < 8; ++d) {
            int* pair = table.pairs[table.pairCount++];
            // For d = 2 this is DR4: location 100, made of columns 71 and 72, which are FR4 and
            // FR5.
            pair[0] = 98 + d, pair[1] = 67 + 2 * d, pair[2] = 68 + 2 * d;
        }
    } else {
        add("PR", -1, 17, 17);
        add("GBR", -1, 19, 19);
        add("MACH", -1, 20, 20);
        add("MACL", -1, 21, 21);
        add("FPUL", -1, 23, 23);
        for (int r = 0; r < 16; ++r)
            add("FR", r, 25 + r, 25 + r);
        for (int d = 0; d < 8; ++d)
            add("DR", 2 * d, 48 + d, 48 + d);
        for (int d = 0; d < 8; ++d) {
            int* pair = table.pairs[table.pairCount++];
            pair[0] = 48 + d, pair[1] = 25 + 2 * d, pair[2] = 26 + 2 * d;
        }
        // A double may also be located by its first single register. With d = 1, location 27 (FR2)
        // gets columns 27 and 28, the same as DR2 at location 49. These rows come after the DR
        // rows on purpose of order: FindRegisterPair returns the first match, which is then the DR
        // number.
        for (int d = 0; d < 8; ++d) {
            int* pair = table.pairs[table.pairCount++];
            pair[0] = 25 + 2 * d, pair[1] = 25 + 2 * d, pair[2] = 26 + 2 * d;
        }
    }
    return table;
}

const SRegisterTable& TableOf(bool hitachi)
{
    // Each table is built on the first call that reaches this point and shared from then on;
    // callers hold references to it.
    static const SRegisterTable gnu = BuildTable(false);
    static const SRegisterTable hitachiTable = BuildTable(true);
    return hitachi ? hitachiTable : gnu;
}

// Checks the range only. A number that passes can still have no register on the target, which
// shows as -1 in the map. Callers cast unsigned numbers to int, so values from 0x80000000 upwards
// turn negative and are refused here too.
bool IsMapped(int number) { return number >= 0 && number < DwarfRegisterMap::kNumbers; }

// The registers a call may change without saving them, by the SH calling convention: R0-R7,
// MACH, MACL, FPUL, FR0-FR11 and the double registers over them (DR0-DR10). PR is left out: it
// holds the return address the unwinder reads, and the call-frame information says where it is.
bool IsCallClobberedName(const char* name)
{
    // Each pattern is matched from the first character, so "R%d" does not accept FR3 or DR2 and
    // the order of the tests does not matter.
    int n = -1;
    if (std::sscanf(name, "R%d", &n) == 1)
        return n >= 0 && n <= 7;
    if (std::sscanf(name, "FR%d", &n) == 1)
        return n >= 0 && n <= 11;
    if (std::sscanf(name, "DR%d", &n) == 1)
        return n >= 0 && n <= 10;
    return std::strcmp(name, "MACH") == 0 || std::strcmp(name, "MACL") == 0 || std::strcmp(name, "FPUL") == 0;
}

void MarkCallClobberedColumns(DwarfRegisterMap& map, const SRegisterTable& table)
{
    // The flags are indexed by column, not by location, because the unwinder asks about the column
    // whose rule it has just run. Old flags are cleared first, since another producer puts the
    // same registers in other columns.
    for (bool& clobbered : map.callClobbered)
        clobbered = false;
    for (int i = 0; i < table.rowCount; ++i)
        if (IsCallClobberedName(table.rows[i].name))
            map.callClobbered[table.rows[i].column] = true;
}

// A register the frame below left to its default rule in a frame above the innermost: unknown
// when a call clobbers it.
bool ClobberedByCall(CallChainRecord& chain, uint32_t column, const _CCallFrameOperator& rule)
{
    // Only RULE_SAME counts. If the frame saved R4 at a stack offset, its rule is RULE_OFFSET and
    // the old value can still be read there.
    if (rule.ruleKind != _CCallFrameOperator::RULE_SAME || !IsCallClobberedColumn(column))
        return false;
    // The flag stays set until a reader clears it, so whoever wants to report it must set it to 0
    // before starting a lookup.
    chain.clobbered = 1;
    return true;
}

uint32_t ReadRegister32(uint32_t index)
{
    return static_cast<uint32_t>(targetRegisters->ReadRegister(index, 4));
}

uint64_t ReadRegister64(uint32_t index) { return targetRegisters->ReadRegister(index, 8); }

// A 64-bit register stands in a call-frame column by its high half.
uint32_t ReadTargetRegister(int index, int size)
{
    if (size > 4)
        return static_cast<uint32_t>(ReadRegister64(static_cast<uint32_t>(index)) >> 32);
    return ReadRegister32(static_cast<uint32_t>(index));
}

// Runs the CIE's and the FDE's instructions of a frame up to its PC.
bool RunFrameRules(const CallChainRecord& chain, const _CCallFunction& frame,
                   _CCallFrameOperator& frameOperator)
{
    if (!chain.frameList || !frame.fde)
        return false;
    // The order matters: the initial instructions end with EndInitialInstructions, which records
    // the rule that a later Restore in the FDE's instructions goes back to. The second run stops
    // at frame.pc, so the frame's pc must be stored before this is called.
    chain.frameList->RunInitialInstructions(frameOperator, *frame.fde);
    chain.frameList->RunFrameInstructions(frameOperator, *frame.fde, frame.pc);
    return true;
}

// Forgets the last step of an earlier walk. Left in place, it could match the first frame of the
// next walk and end that walk at once.
void ResetUnwindingState(CallChainRecord& chain)
{
    chain.previousState = SRegisterState{};
    chain.previousPc = 0;
    chain.previousFunction = 0;
}

// Puts a slot into use with no frames yet; the non-zero depth is what marks it as set up. The
// frame list is only pointed to, and a null one leaves the chain empty on every rebuild.
void SetUpChain(CallChainRecord& chain, CDebugFrameList* frameList)
{
    chain.frames.Clear();
    chain.depth = kDefaultDepth;
    chain.frameList = frameList;
    chain.selected = 0;
    chain.registerState = SRegisterState{};
    ResetUnwindingState(chain);
    chain.variableLocation.Clear();
    chain.saved = 0;
}

// Drops the frames but keeps the depth, the frame list and the selected index, so a rebuild that
// does not reset the selection can return to the same frame number.
void FlushChain(CallChainRecord& chain)
{
    if (chain.depth == 0)
        return;
    chain.frames.Clear();
    ResetUnwindingState(chain);
}

// Each pass adds frame k for the current pc, then works out its CFA, its frame base and its return
// address, which becomes the pc of the next pass. The walk ends at the given depth, or earlier
// when the pc has no FDE or function, when no return address is found, or when a step repeats the
// previous one. The frames found before that stay. It uses chain.selected as a working variable,
// so the caller has to put the selection back.
void UnwindCallChain(CallChainRecord& chain, uint32_t pc, int depth)
{
    if (!chain.frameList)
        return;
    const DwarfRegisterMap& map = registerMap;
    for (int i = 0; i < depth; ++i) {
        const CFrameDescriptionEntry* fde = chain.frameList->FindFrameDescription(pc);
        if (!fde)
            return;
        // The frame enters the list before it is complete because the register lookups below read
        // it from there. Each early exit after this point therefore removes it again.
        _CCallFunction* added = chain.frames.Add();
        added->fde = fde;
        const int k = chain.frames.GetCount() - 1;
        // An outer frame's PC is a return address, which may already lie past the scope and the
        // location-list range of the call; the call instruction itself is looked up.
        if (!LocateFrameFunction(chain.frames[k], k > 0 ? pc - 1 : pc)) {
            chain.frames.RemoveAt(chain.frames.GetCount() - 1);
            return;
        }
        // The frame keeps the real return address, not pc - 1. RunFrameRules below reads this
        // field to choose the row of the call-frame table.
        chain.frames[k].pc = pc;

        _CCallFrameOperator cfaRule;
        RunFrameRules(chain, chain.frames[k], cfaRule);
        // The CFA is the value of the CFA register in this frame plus the rule's offset: R15 =
        // 0x7FE0 with offset 16 gives 0x7FF0. A base that is not a multiple of 4 gives CFA 0. The
        // unsigned addition wraps, so a negative offset subtracts as intended.
        const uint32_t base = RestoreColumnValue(chain, cfaRule.cfaColumn, k);
        chain.frames[k].cfa = base % 4 == 0 ? base + static_cast<uint32_t>(cfaRule.cfaOffset) : 0;

        // ReadFrameRegister works on the selected frame, so frame k has to be selected while its
        // frame base and return address location are evaluated. A function without a usable frame
        // base gets the CFA instead.
        chain.selected = k;
        if (!ComputeFrameBase(chain.frames[k]))
            chain.frames[k].frameBase = chain.frames[k].cfa;

        bool found = false;
        uint32_t returnAddress = 0;
        SDwarfLocation where;
        // The function's own return address location is tried first. A register named there holds
        // the address within this frame, so it is restored for frame k, after its location number
        // is turned into a column.
        if (chain.frames[k].function->returnAddress.present &&
            GetReturnAddressLocation(where, chain.frames[k])) {
            if (where.kind == SDwarfLocation::KIND_MEMORY) {
                returnAddress = ReadCachedLong(where.value & ~3u);
                chain.registerState = {SRegisterState::MEMORY, where.value};
                found = true;
            } else if (where.kind == SDwarfLocation::KIND_REGISTER &&
                       IsMapped(static_cast<int>(where.value))) {
                returnAddress =
                    RestoreColumnValue(chain, static_cast<uint32_t>(map.locationColumn[where.value]), k);
                found = chain.registerState.kind != SRegisterState::UNAVAILABLE;
            }
        }
        if (!found) {
            // Without such a location, the CIE's return address column is asked for in frame k +
            // 1. That applies the rules of frame k, and so gives the value the register has after
            // frame k returns.
            returnAddress = RestoreColumnValue(chain, chain.frameList->GetReturnAddressRegister(*fde), k + 1);
            found = chain.registerState.kind != SRegisterState::UNAVAILABLE;
        }
        if (!found) {
            chain.frames.RemoveAt(chain.frames.GetCount() - 1);
            return;
        }
        chain.frames[k].returnAddress = returnAddress;

        CEntrySubProgram* function = chain.frames[k].function;
        // The same function taking its return address from the same place as the frame below means
        // no progress, as when PR is live in both and points back into the function. True
        // recursion passes this test, because each call saves its return address in a different
        // stack slot.
        if (function->lowAddress == chain.previousFunction && chain.registerState == chain.previousState) {
            chain.frames.RemoveAt(chain.frames.GetCount() - 1);
            return;
        }
        chain.previousFunction = function->lowAddress;
        chain.previousState = chain.registerState;
        chain.previousPc = pc;
        pc = returnAddress;
    }
}

}  // namespace

// ---- Target ----

void SetCallStackTarget(ITargetMemory* memory, ITargetRegisters* registers)
{
    // The register map holds indexes given by the register interface in use when it was built, so
    // BuildDwarfRegisterMap must run again after a change of target.
    targetMemory = memory ? memory : &noTarget;
    targetRegisters = registers ? registers : &noTarget;
}

ITargetMemory& GetCallStackMemory() { return *targetMemory; }

// ---- Target cache ----

_CTargetCache::_CTargetCache() : decoders(LittleEndianDecoders()) { }

// A miss is read from the target and is not added to the cache; only FillTargetCache adds ranges.
uint32_t _CTargetCache::ReadLong(uint32_t address)
{
    if (const uint8_t* bytes = FindData(address, 4))
        return decoders.decode32(bytes);
    return targetMemory->ReadLong(address);
}

_CTargetCache& GetTargetCache() { return targetCache; }

// This choice also decides what IsBigEndianTarget answers, and with it the order of pieces and
// word halves. Make it before the cache is filled: words are stored in the order in force at that
// time, but decoded in the order in force when they are read.
void SelectCacheByteOrder(bool bigEndian)
{
    targetCache.decoders = bigEndian ? BigEndianDecoders() : LittleEndianDecoders();
}

// ---- Call-frame operator ----

_CCallFrameOperator::_CCallFrameOperator(uint32_t column)
    : trackedColumn(column),
      ruleValue(static_cast<int32_t>(column))
{
}

// The operator follows a single register, trackedColumn, and ignores rules for others. Finding
// several registers takes one run of the instructions for each.
void _CCallFrameOperator::Offset(uint32_t reg, int32_t offset)
{
    if (reg == trackedColumn)
        ruleKind = RULE_OFFSET, ruleValue = offset;
}

void _CCallFrameOperator::Restore(uint32_t reg)
{
    if (reg == trackedColumn)
        ruleKind = initialKind, ruleValue = initialValue;
}

void _CCallFrameOperator::Undefined(uint32_t reg)
{
    if (reg == trackedColumn)
        ruleKind = RULE_UNDEFINED, ruleValue = 255;
}

// ruleValue keeps its old content, which does no harm because RULE_SAME is resolved with the
// column alone.
void _CCallFrameOperator::SameValue(uint32_t reg)
{
    if (reg == trackedColumn)
        ruleKind = RULE_SAME;
}

void _CCallFrameOperator::Register(uint32_t reg, uint32_t reg2)
{
    if (reg == trackedColumn) {
        ruleKind = RULE_REGISTER, ruleValue = static_cast<int32_t>(reg2);
        // From here on the value lives in reg2, so later rules for reg2 must apply to it. If R14
        // is moved to R3 and R3 is then saved at CFA - 8, the result is RULE_OFFSET with -8.
        trackedColumn = reg2;
    }
}

// The CFA rule is remembered and restored with the register rule: an epilogue in the middle of a
// function restores the state of its body, and without the CFA the frames after that epilogue
// would get the CFA of the function's exit.
void _CCallFrameOperator::RememberState()
{
    rememberedKind = ruleKind, rememberedValue = ruleValue;
    rememberedCfaColumn = cfaColumn, rememberedCfaOffset = cfaOffset;
    rememberedTrackedCfaOffset = trackedCfaOffset;
}

void _CCallFrameOperator::RestoreState()
{
    ruleKind = rememberedKind, ruleValue = rememberedValue;
    cfaColumn = rememberedCfaColumn, cfaOffset = rememberedCfaOffset;
    trackedCfaOffset = rememberedTrackedCfaOffset;
}

// When the tracked register is the CFA register itself, the caller's value is the CFA, not the
// current content. trackedCfaOffset holds the difference: with CFA = R15 + 16, restoring R15
// yields the R15 of the frame below plus 16. For other registers this call leaves it alone.
void _CCallFrameOperator::DefCfa(uint32_t reg, int32_t offset)
{
    cfaColumn = reg, cfaOffset = offset;
    if (reg == trackedColumn)
        trackedCfaOffset = offset;
}

// Both offsets stay, since the instruction carries none. A DefCfaOffset that follows compares
// against the new cfaColumn, so it counts for the new register.
void _CCallFrameOperator::DefCfaRegister(uint32_t reg) { cfaColumn = reg; }

void _CCallFrameOperator::DefCfaOffset(int32_t offset)
{
    cfaOffset = offset;
    if (cfaColumn == trackedColumn)
        trackedCfaOffset = offset;
}

void _CCallFrameOperator::EndInitialInstructions() { initialKind = ruleKind, initialValue = ruleValue; }

// ---- Register maps ----

const DwarfRegisterMap& GetDwarfRegisterMap() { return registerMap; }

// Depends on the producer and on the installed target registers, so it has to be repeated when
// either changes. Everything is reset first, because a table fills only the numbers it names.
void BuildDwarfRegisterMap()
{
    DwarfRegisterMap& map = registerMap;
    for (int n = 0; n < DwarfRegisterMap::kNumbers; ++n) {
        map.locationRegister[n] = map.columnRegister[n] = -1;
        map.locationSize[n] = map.columnSize[n] = 0;
        // A number without a row is taken as its own column, as in the GNU numbering; rows of the
        // other numbering overwrite this, for example 35 with 70.
        map.locationColumn[n] = n;
        map.pairColumns[n][0] = map.pairColumns[n][1] = -1;
    }
    for (auto& row : map.pairLookup)
        row = DwarfRegisterMap::SPairRow{};

    const SRegisterTable& table = TableOf(IsHitachiProducer());
    for (int i = 0; i < table.rowCount; ++i) {
        const SRegisterRow& row = table.rows[i];
        const auto length = static_cast<uint32_t>(std::strlen(row.name));
        // A 4-byte register is preferred, and the 8-byte one is asked for only if there is none.
        // The size found decides how ReadTargetRegister reads it later. When both searches fail,
        // the index stays negative and the size is 0.
        int index = targetRegisters->FindRegister(row.name, length, 4);
        int size = 4;
        if (index < 0) {
            index = targetRegisters->FindRegister(row.name, length, 8);
            size = index < 0 ? 0 : 8;
        }
        map.locationRegister[row.location] = index;
        map.locationSize[row.location] = size;
        map.columnRegister[row.column] = index;
        map.columnSize[row.column] = size;
        map.locationColumn[row.location] = row.column;
    }
    // Turns a column back into a location number with the first row that has it; a column without
    // a row is returned unchanged.
    auto locationOfColumn = [&](int column) {
        for (int i = 0; i < table.rowCount; ++i)
            if (table.rows[i].column == column)
                return table.rows[i].location;
        return column;
    };
    for (int p = 0; p < table.pairCount; ++p) {
        const int* pair = table.pairs[p];
        map.pairColumns[pair[0]][0] = pair[1];
        map.pairColumns[pair[0]][1] = pair[2];
        // pairColumns serves the unwinder and holds columns, while pairLookup serves searches by
        // location number. In the non-GNU numbering, DR4 gives columns 71 and 72 in the first and
        // locations 36 and 37 in the second, both under 100.
        map.pairLookup[p] = {pair[0], locationOfColumn(pair[1]), locationOfColumn(pair[2])};
    }
    MarkCallClobberedColumns(map, table);
}

const char* GetDwarfRegisterName(int n)
{
    if (!IsMapped(n) || registerMap.locationRegister[n] < 0)
        return "Unknown";
    const auto index = static_cast<uint32_t>(registerMap.locationRegister[n]);
    return targetRegisters->GetRegisterName(index, registerMap.locationSize[n] > 4 ? 8 : 4);
}

// Takes location numbers with the high word's register first. A pair of 0 marks an unused row,
// which is why 0 can also stand for "no pair". In the GNU numbering 27 and 28 give 49.
int FindRegisterPair(int first, int second)
{
    for (const auto& row : registerMap.pairLookup)
        if (row.pair != 0 && row.first == first && row.second == second)
            return row.pair;
    return 0;
}

// A double in FRn:FRn+1 (FRn the high word) lies in memory high word first on a big-endian
// target and low word first on a little-endian one; the compiler names the pieces in that order.
int FindPieceRegisterPair(int firstPiece, int secondPiece, bool bigEndian)
{
    // On a little-endian target the pieces of DR2 arrive as 28, 27 and are swapped before the
    // search, which again gives 49.
    return bigEndian ? FindRegisterPair(firstPiece, secondPiece) : FindRegisterPair(secondPiece, firstPiece);
}

bool IsCallClobberedColumn(uint32_t column)
{
    return IsMapped(static_cast<int>(column)) && registerMap.callClobbered[column];
}

bool WasRegisterClobbered() { return currentChain->clobbered != 0; }

// ---- Register restoration ----

uint32_t RestoreColumnValue(CallChainRecord& chain, uint32_t column, int frame)
{
    // The value a register has in a frame is decided by the rules of the next inner frame, so the
    // search recurses with frame - 1 until it meets a stack slot or frame 0. R8 of frame 2,
    // unchanged by frame 1 and saved by frame 0 at CFA - 8, is read at frames[0].cfa - 8. A result
    // of 0 proves nothing by itself: registerState tells where the search ended, and callers test
    // that.
    if (!IsMapped(static_cast<int>(column)) || frame < 0) {
        chain.registerState = {SRegisterState::UNAVAILABLE, 0};
        return 0;
    }
    if (frame == 0) {
        const int index = registerMap.columnRegister[column];
        if (index < 0) {
            chain.registerState = {SRegisterState::UNAVAILABLE, 0};
            return 0;
        }
        chain.registerState = {SRegisterState::LIVE, column};
        return ReadTargetRegister(index, registerMap.columnSize[column]);
    }
    // frame may be one more than the last index, since only frame - 1 is used. UnwindCallChain
    // relies on this to get a return address before the outer frame exists.
    if (frame - 1 >= chain.frames.GetCount()) {
        chain.registerState = {SRegisterState::UNAVAILABLE, 0};
        return 0;
    }
    _CCallFrameOperator rule(column);
    if (!RunFrameRules(chain, chain.frames[frame - 1], rule)) {
        chain.registerState = {SRegisterState::UNAVAILABLE, 0};
        return 0;
    }
    // Tested before the switch, because RULE_SAME would go on to an inner frame and return
    // whatever the called function left in the register.
    if (ClobberedByCall(chain, column, rule)) {
        chain.registerState = {SRegisterState::UNAVAILABLE, 0};
        return 0;
    }
    const auto offset = static_cast<uint32_t>(rule.trackedCfaOffset);
    switch (rule.ruleKind) {
    case _CCallFrameOperator::RULE_SAME: return offset + RestoreColumnValue(chain, column, frame - 1);
    case _CCallFrameOperator::RULE_REGISTER:
        return offset + RestoreColumnValue(chain, static_cast<uint32_t>(rule.ruleValue), frame - 1);
    case _CCallFrameOperator::RULE_OFFSET: {
        const uint32_t address = chain.frames[frame - 1].cfa + static_cast<uint32_t>(rule.ruleValue);
        // The slot is not read. The state keeps the address and differs from UNAVAILABLE, so the
        // two cases can be told apart.
        if (address % 4 != 0) {
            chain.registerState = {SRegisterState::MISALIGNED, address};
            return 0;
        }
        chain.registerState = {SRegisterState::MEMORY, address};
        return offset + targetCache.ReadLong(address);
    }
    default: chain.registerState = {SRegisterState::UNAVAILABLE, 0}; return 0;
    }
}

// Follows the same path as RestoreColumnValue but returns the place instead of the value and does
// not touch registerState. saved is only ever set to true here, so the caller must start it as
// false. It ends up true when the register's value was moved to another register or to the stack.
VariableLocation FindColumnLocation(CallChainRecord& chain, uint32_t column, int frame, bool& saved)
{
    VariableLocation location;
    if (!IsMapped(static_cast<int>(column)) || frame < 0)
        return location;
    if (frame == 0) {
        if (registerMap.columnRegister[column] >= 0)
            location.SetRegister(static_cast<uint32_t>(registerMap.columnRegister[column]));
        return location;
    }
    _CCallFrameOperator rule(column);
    if (frame - 1 >= chain.frames.GetCount() || !RunFrameRules(chain, chain.frames[frame - 1], rule)) {
        saved = true;
        return location;
    }
    if (ClobberedByCall(chain, column, rule))
        return location;
    switch (rule.ruleKind) {
    case _CCallFrameOperator::RULE_SAME: return FindColumnLocation(chain, column, frame - 1, saved);
    case _CCallFrameOperator::RULE_REGISTER:
        // A register said to be held in itself has not moved, so it does not count as saved.
        if (static_cast<uint32_t>(rule.ruleValue) != column)
            saved = true;
        return FindColumnLocation(chain, static_cast<uint32_t>(rule.ruleValue), frame - 1, saved);
    case _CCallFrameOperator::RULE_OFFSET: {
        const uint32_t address = chain.frames[frame - 1].cfa + static_cast<uint32_t>(rule.ruleValue);
        saved = true;
        location.SetMemory(address);
        if (address % 4 != 0)
            location.SetMisaligned();
        return location;
    }
    default: saved = true; return location;
    }
}

// ---- Chain access ----

CallChainRecord& GetCurrentCallChain() { return *currentChain; }

CallChainRecord& GetSlotCallChain(int slot)
{
    // A slot number out of range gives slot 0, so callers get a valid chain in any case.
    return chains[slot >= 0 && slot < kProgramSlotCount ? slot : 0];
}

void SelectCallChain(int slot) { currentChain = &GetSlotCallChain(slot); }

void SetCallChainDepth(int n) { currentChain->depth = n; }

int GetCallChainDepth() { return currentChain->depth; }

// The cache goes first, since its bytes may date from before the target last ran, and the unwinder
// reads return addresses and saved registers through it.
void RebuildCallChain(uint32_t pc, bool resetSelection)
{
    targetCache.Clear();
    CallChainRecord& chain = *currentChain;
    const int keep = resetSelection ? 0 : chain.selected;
    chain.frames.Clear();
    ResetUnwindingState(chain);
    try {
        UnwindCallChain(chain, pc, chain.depth);
    } catch (...) {
        // Target reads can throw in mid-walk, when selected holds the frame being worked on. It is
        // put back here as well as on the normal path, falling to 0 when the chain is now too
        // short: index 3 does not survive in a chain of two frames.
        chain.selected = keep < chain.frames.GetCount() ? keep : 0;
        throw;
    }
    chain.selected = keep < chain.frames.GetCount() ? keep : 0;
}

bool HasCallChain() { return currentChain->depth != 0 && currentChain->frames.GetCount() > 0; }

int GetCallFrameCount() { return currentChain->depth != 0 ? currentChain->frames.GetCount() : 0; }

int GetSelectedCallFrame() { return currentChain->depth != 0 ? currentChain->selected : 0; }

void SetSelectedCallFrame(int index)
{
    // Kept inside the chain: a stale index from a view must not reach past the frames.
    const int count = currentChain->frames.GetCount();
    currentChain->selected = index >= 0 && index < count ? index : 0;
}

// Gives 0 for an index outside the chain.
uint32_t GetCallFramePc(int index)
{
    return index >= 0 && index < currentChain->frames.GetCount() ? currentChain->frames[index].pc : 0;
}

const char* GetCallFrameFunctionName(int index)
{
    if (index < 0 || index >= currentChain->frames.GetCount() || !currentChain->frames[index].function)
        return nullptr;
    return currentChain->frames[index].function->GetName();
}

bool GetCallFrameTip(std::string& out, int index)
{
    if (currentChain->depth == 0 || index < 0 || index >= currentChain->frames.GetCount() ||
        !currentChain->frames[index].function)
        return false;
    return GetFunctionDisplayName(out, currentChain->frames[index].function);
}

// The pointer leads into the chain's list, which the next rebuild or flush clears, so it should
// not be kept across either.
_CCallFunction* GetInnermostFrame()
{
    return currentChain->frames.GetCount() > 0 ? &currentChain->frames[0] : nullptr;
}

_CCallFunction* GetSelectedFrame()
{
    CallChainRecord& chain = *currentChain;
    // The check is needed because a flush empties the frames but leaves the selected index.
    return chain.selected >= 0 && chain.selected < chain.frames.GetCount() ? &chain.frames[chain.selected]
                                                                           : nullptr;
}

uint32_t GetSelectedFrameBase()
{
    const _CCallFunction* frame = GetSelectedFrame();
    return frame ? frame->frameBase : 0;
}

uint32_t GetSelectedFrameReturnAddress()
{
    const _CCallFunction* frame = GetSelectedFrame();
    return frame ? frame->returnAddress : 0;
}

// n is a location number and is turned into a column here. Since 0 can be a real value, a caller
// learns of a failure from the chain's registerState, or from WasRegisterClobbered, whose flag is
// cleared first so that it describes this read alone.
uint32_t ReadFrameRegister(uint32_t n)
{
    CallChainRecord& chain = *currentChain;
    chain.clobbered = 0;
    if (!IsMapped(static_cast<int>(n))) {
        chain.registerState = {SRegisterState::UNAVAILABLE, 0};
        return 0;
    }
    return RestoreColumnValue(chain, static_cast<uint32_t>(registerMap.locationColumn[n]), chain.selected);
}

uint32_t ReadCachedLong(uint32_t address) { return targetCache.ReadLong(address); }

// ---- Set-up ----

void ResetCurrentCallChain()
{
    // Rebuilt with each set-up, as a new program may come from another producer. The map is
    // shared, so this replaces it for every slot.
    BuildDwarfRegisterMap();
    SetUpChain(*currentChain, GetCurrentFrameList());
    InstallTargetValueAccess();
}

void ResetAllCallChains()
{
    BuildDwarfRegisterMap();
    DestroyAllCallChains();
    for (CallChainRecord& chain : chains)
        SetUpChain(chain, GetCurrentFrameList());
    InstallTargetValueAccess();
}

// Sets up only the chain; the register map and the value access remain those of the last full
// reset.
void ResetSlotCallChain(int slot) { SetUpChain(GetSlotCallChain(slot), GetCurrentFrameList()); }

void DestroyAllCallChains()
{
    for (CallChainRecord& chain : chains)
        if (chain.depth != 0) {
            chain.frames.Clear();
            // Depth 0 makes the chain count as absent: the frame count and selection queries
            // answer 0, and a flush skips it until SetUpChain gives it a depth again.
            chain.depth = 0;
        }
}

void FlushCallChain()
{
    targetCache.Clear();
    FlushChain(*currentChain);
}

void FlushSlotCallChain(int slot)
{
    // The cache is not kept per slot, so flushing one slot drops the cached memory of all.
    targetCache.Clear();
    FlushChain(GetSlotCallChain(slot));
}

void FlushAllCallChains()
{
    targetCache.Clear();
    for (CallChainRecord& chain : chains)
        FlushChain(chain);
}

// ---- Value readers ----

namespace {

// A value in a register a call clobbered is not available, as gdb's "<optimized out>".
void ReportClobbered(SValueContext* context)
{
    if (currentChain->clobbered && context->mediator)
        context->mediator->SetState(2);
}

// Where register r of the location numbering is in the selected frame, reported to the mediator.
VariableLocation LocateRegister(SValueContext* context, uint32_t r)
{
    // Looks the register up for the selected frame and leaves the result in the chain as well as
    // with the mediator. The clobbered state is reported after the location, and only if this
    // lookup met a clobbered register, because the flag is cleared at the start.
    CallChainRecord& chain = *currentChain;
    chain.clobbered = 0;
    bool saved = false;
    VariableLocation location;
    if (IsMapped(static_cast<int>(r)))
        location = FindColumnLocation(chain, static_cast<uint32_t>(registerMap.locationColumn[r]),
                                      chain.selected, saved);
    chain.variableLocation = location;
    chain.saved = saved ? 1 : 0;
    if (context->mediator)
        context->mediator->SetRegisterLocation(&location, saved);
    ReportClobbered(context);
    return location;
}

uint32_t ReadRegisterLocation(SValueContext* context)
{
    const VariableLocation location = LocateRegister(context, context->location->value);
    if (location.kind == VariableLocation::KIND_REGISTER)
        return ReadRegister32(location.first);
    if (location.kind == VariableLocation::KIND_MEMORY)
        return targetMemory->ReadLong(location.first);
    // A register that is neither in a target register nor in readable memory gives 0; the mediator
    // has already been given its location.
    return 0;
}

// The half must be in a register or in memory, since everything that is not a register is read as
// a memory address.
uint32_t ReadHalf(const VariableLocation& half)
{
    if (half.kind == VariableLocation::KIND_REGISTER)
        return ReadRegister32(half.first);
    return targetMemory->ReadLong(half.first);
}

// A constant (DW_AT_const_value) is its own value.
uint64_t ConstantValue(const SDwarfLocation& location)
{
    // With high = 1 and value = 2 the result is 0x0000000100000002. The narrower readers cut it to
    // its low-order bits.
    return uint64_t{location.high} << 32 | location.value;
}

void ReportInvalidAddress(SValueContext* context)
{
    if (context->mediator)
        context->mediator->SetState(4);
}

// The byte order is not stored as a flag; it is recognised by which decoder functions the cache
// holds.
bool IsBigEndianTarget() { return targetCache.decoders.decode16 == BigEndianDecoders().decode16; }

// The bytes of one target byte at a time, from the cache when it holds them.
uint8_t ReadTargetByte(uint32_t address)
{
    if (const uint8_t* cached = targetCache.FindData(address, 1))
        return cached[0];
    return targetMemory->ReadByte(address);
}

// Reads a value kept in pieces: the bytes of the item (offset and size within the whole value)
// gathered piece by piece in the target's byte order, and the places they came from.
class CPieceReader {
public:
    // A reader serves one value only, since the bytes, places and writable flag build up during
    // Read. It refers to the context's location, which must outlive it.
    explicit CPieceReader(SValueContext* context) : context(context), location(*context->location) { }

    // The item's value; 0 with the state "Not Available" when a byte of it lives nowhere or in a
    // register the frame does not know.
    uint64_t Read(uint32_t size)
    {
        currentChain->clobbered = 0;
        uint32_t start = 0;
        uint32_t gathered = 0;
        for (const SLocationPiece& piece : *location.pieces) {
            // location.value is the item's offset within the whole value, and start is the offset
            // of the current piece. For pieces of 4 and 4 bytes and an item of 4 bytes at offset
            // 2, the first piece supplies its bytes 2-3 as item bytes 0-1, the second its bytes
            // 0-1 as item bytes 2-3.
            const uint32_t from = std::max(location.value, start);
            const uint32_t to = std::min(location.value + size, start + piece.size);
            if (from < to) {
                if (!Gather(piece, from - start, to - from, from - location.value))
                    return NotAvailable();
                gathered += to - from;
            }
            start += piece.size;
        }
        // Catches pieces that end before the item does. size must not exceed the 8 bytes of the
        // buffer; the value readers pass 1, 2, 4 or 8.
        if (gathered != size)
            return NotAvailable();
        ReportPlaces();
        switch (size) {
        case 1: return bytes[0];
        case 2: return targetCache.decoders.decode16(bytes);
        case 4: return targetCache.decoders.decode32(bytes);
        case 8: return targetCache.decoders.decode64(bytes);
        default: return NotAvailable();
        }
    }

private:
    // Copies count bytes of the piece, from its byte at, to the item's byte to.
    bool Gather(const SLocationPiece& piece, uint32_t at, uint32_t count, uint32_t to)
    {
        // Only a register piece taken whole gets a place, because a store to the register would
        // also change the bytes outside the item.
        const bool wholePiece = at == 0 && count == piece.size;
        switch (piece.kind) {
        case SLocationPiece::KIND_REGISTER: {
            if (piece.size > 4)
                return false;
            bool saved = false;
            VariableLocation where;
            if (IsMapped(static_cast<int>(piece.place)))
                where = FindColumnLocation(*currentChain,
                                           static_cast<uint32_t>(registerMap.locationColumn[piece.place]),
                                           currentChain->selected, saved);
            // Read cleared the flag once for the whole item, so a clobbered register in any piece
            // makes the whole item unavailable.
            if (currentChain->clobbered ||
                (where.kind != VariableLocation::KIND_REGISTER &&
                 where.kind != VariableLocation::KIND_MEMORY))
                return false;
            uint8_t word[4];
            EncodeLong(word,
                       where.kind == VariableLocation::KIND_REGISTER ? ReadRegister32(where.first)
                                                                     : targetMemory->ReadLong(where.first));
            // A piece narrower than its register holds the register's low-order bytes.
            const uint32_t skip = IsBigEndianTarget() ? 4 - piece.size : 0;
            // For a 2-byte piece in a register holding 0x11223344, a big-endian word is 11 22 33
            // 44 and skip 2 selects 33 44; a little-endian word is 44 33 22 11 and skip 0 selects
            // 44 33. Both are the low half in target order.
            std::memcpy(bytes + to, word + skip + at, count);
            AddPlace(wholePiece ? where : VariableLocation{}, count, saved);
            return true;
        }
        case SLocationPiece::KIND_MEMORY: {
            for (uint32_t i = 0; i < count; ++i)
                bytes[to + i] = ReadTargetByte(piece.place + at + i);
            VariableLocation where;
            where.SetMemory(piece.place + at);
            AddPlace(where, count, false);
            return true;
        }
        case SLocationPiece::KIND_BYTES:
            std::memcpy(bytes + to, piece.bytes + at, count);
            AddPlace(VariableLocation{}, count, false);
            return true;
        default: return false;
        }
    }

    // Lays the value out in target byte order, the reverse of decode32, so that register bytes can
    // be joined with bytes copied from memory.
    void EncodeLong(uint8_t* word, uint32_t value) const
    {
        for (int i = 0; i < 4; ++i)
            word[IsBigEndianTarget() ? 3 - i : i] = static_cast<uint8_t>(value >> (8 * i));
    }

    // The places of the item's bytes in the order of the bytes; a part with no place of its own
    // (computed bytes, part of a register) leaves the item without one.
    void AddPlace(const VariableLocation& where, uint32_t count, bool saved)
    {
        // Two places are the limit, so an item gathered from three or more parts can be shown but
        // not written.
        if (where.kind == VariableLocation::KIND_UNAVAILABLE || placeCount == 2) {
            writable = false;
        } else {
            placeBytes[placeCount] = count;
            places[placeCount++] = where;
        }
        anySaved = anySaved || saved;
    }

    // Where the item can be written: one place for an item in one register or one run of memory,
    // a pair (high half first) for a 64-bit item in two 4-byte places. Nothing is reported for an
    // item that cannot be written, so that a store to it is refused.
    void ReportPlaces()
    {
        if (!writable || !context->mediator)
            return;
        VariableLocation where;
        // The places are in memory order. On a little-endian target the first four bytes are the
        // low half, so places[1] goes first there. Two places of other sizes, such as 2 and 2
        // bytes, leave where empty and nothing is reported.
        if (placeCount == 1) {
            where = places[0];
        } else if (placeCount == 2 && placeBytes[0] == 4 && placeBytes[1] == 4) {
            where = places[IsBigEndianTarget() ? 0 : 1];
            where.AddPiece(places[IsBigEndianTarget() ? 1 : 0]);
        }
        if (where.kind != VariableLocation::KIND_UNAVAILABLE)
            context->mediator->SetRegisterLocation(&where, anySaved);
    }

    uint64_t NotAvailable()
    {
        if (context->mediator)
            context->mediator->SetState(2);
        return 0;
    }

    SValueContext* context;
    const SDwarfLocation& location;
    uint8_t bytes[8] = {};
    VariableLocation places[2];
    uint32_t placeBytes[2] = {0, 0};
    int placeCount = 0;
    bool writable = true;
    bool anySaved = false;
};

uint64_t ReadPieces(SValueContext* context, uint32_t size)
{
    CPieceReader reader(context);
    return reader.Read(size);
}

}  // namespace

// The four readers share one scheme: pieces, register, constant, then memory, with 0 for other
// kinds. Memory is taken from the cache when it holds the full width and from the target
// otherwise.
uint8_t CTargetValueAccess::ReadValue8(SValueContext* context)
{
    const SDwarfLocation& location = *context->location;
    if (location.kind == SDwarfLocation::KIND_PIECES)
        return static_cast<uint8_t>(ReadPieces(context, 1));
    if (location.kind == SDwarfLocation::KIND_REGISTER)
        return static_cast<uint8_t>(ReadRegisterLocation(context));
    if (location.kind == SDwarfLocation::KIND_VALUE)
        return static_cast<uint8_t>(ConstantValue(location));
    if (location.kind != SDwarfLocation::KIND_MEMORY)
        return 0;
    if (const uint8_t* bytes = targetCache.FindData(location.value, 1))
        return bytes[0];
    return targetMemory->ReadByte(location.value);
}

uint16_t CTargetValueAccess::ReadValue16(SValueContext* context)
{
    const SDwarfLocation& location = *context->location;
    if (location.kind == SDwarfLocation::KIND_PIECES)
        return static_cast<uint16_t>(ReadPieces(context, 2));
    if (location.kind == SDwarfLocation::KIND_REGISTER)
        return static_cast<uint16_t>(ReadRegisterLocation(context));
    if (location.kind == SDwarfLocation::KIND_VALUE)
        return static_cast<uint16_t>(ConstantValue(location));
    if (location.kind != SDwarfLocation::KIND_MEMORY)
        return 0;
    // An odd address sets the mediator's state and gives 0 without any read, even if the cache
    // holds the bytes.
    if (location.value % 2 != 0) {
        ReportInvalidAddress(context);
        return 0;
    }
    if (const uint8_t* bytes = targetCache.FindData(location.value, 2))
        return targetCache.decoders.decode16(bytes);
    return targetMemory->ReadWord(location.value);
}

uint32_t CTargetValueAccess::ReadValue32(SValueContext* context)
{
    const SDwarfLocation& location = *context->location;
    if (location.kind == SDwarfLocation::KIND_PIECES)
        return static_cast<uint32_t>(ReadPieces(context, 4));
    if (location.kind == SDwarfLocation::KIND_REGISTER)
        return ReadRegisterLocation(context);
    if (location.kind == SDwarfLocation::KIND_VALUE)
        return static_cast<uint32_t>(ConstantValue(location));
    if (location.kind != SDwarfLocation::KIND_MEMORY)
        return 0;
    if (location.value % 4 != 0) {
        ReportInvalidAddress(context);
        return 0;
    }
    if (const uint8_t* bytes = targetCache.FindData(location.value, 4))
        return targetCache.decoders.decode32(bytes);
    return targetMemory->ReadLong(location.value);
}

uint64_t CTargetValueAccess::ReadValue64(SValueContext* context)
{
    const SDwarfLocation& location = *context->location;
    if (location.kind == SDwarfLocation::KIND_PIECES)
        return ReadPieces(context, 8);
    if (location.kind == SDwarfLocation::KIND_REGISTER) {
        CallChainRecord& chain = *currentChain;
        chain.clobbered = 0;
        const uint32_t r = location.value;
        VariableLocation combined;
        bool saved = false;
        // Only numbers with a pair entry can be read as 64 bits. In the GNU numbering 27 (FR2) has
        // one and 28 (FR3) has none, so 28 gives an empty location and the value 0.
        if (IsMapped(static_cast<int>(r)) && registerMap.pairColumns[r][0] >= 0) {
            bool firstSaved = false, secondSaved = false;
            // Each half is looked up by itself, since a function may have saved one register of
            // the pair and not the other. This is why the combined location can mix a register
            // with memory.
            combined = FindColumnLocation(chain, static_cast<uint32_t>(registerMap.pairColumns[r][0]),
                                          chain.selected, firstSaved);
            const VariableLocation second = FindColumnLocation(
                chain, static_cast<uint32_t>(registerMap.pairColumns[r][1]), chain.selected, secondSaved);
            combined.AddPiece(second);
            saved = firstSaved || secondSaved;
        }
        chain.variableLocation = combined;
        chain.saved = saved ? 1 : 0;
        if (context->mediator)
            context->mediator->SetRegisterLocation(&combined, saved);
        ReportClobbered(context);
        switch (combined.kind) {
        case VariableLocation::KIND_REGISTER: return ReadRegister64(combined.first);
        case VariableLocation::KIND_MEMORY: return targetMemory->ReadQuad(combined.first);
        case VariableLocation::KIND_REGISTER_PAIR:
        case VariableLocation::KIND_MEMORY_PAIR:
        case VariableLocation::KIND_REGISTER_THEN_MEMORY:
        case VariableLocation::KIND_MEMORY_THEN_REGISTER: {
            VariableLocation first, second;
            const bool firstInRegister = combined.kind == VariableLocation::KIND_REGISTER_PAIR ||
                combined.kind == VariableLocation::KIND_REGISTER_THEN_MEMORY;
            const bool secondInRegister = combined.kind == VariableLocation::KIND_REGISTER_PAIR ||
                combined.kind == VariableLocation::KIND_MEMORY_THEN_REGISTER;
            firstInRegister ? first.SetRegister(combined.first) : first.SetMemory(combined.first);
            secondInRegister ? second.SetRegister(combined.second) : second.SetMemory(combined.second);
            // The first half is the high word: FR2 = 0x400921FB and FR3 = 0x54442D18 give
            // 0x400921FB54442D18.
            return uint64_t{ReadHalf(first)} << 32 | ReadHalf(second);
        }
        default: return 0;
        }
    }
    if (location.kind == SDwarfLocation::KIND_VALUE) {
        // A computed value has 32 bits: a 64-bit value cannot be made of it.
        if (location.valueSize < 8 && context->mediator)
            context->mediator->SetState(2);
        return location.valueSize < 8 ? 0 : ConstantValue(location);
    }
    if (location.kind != SDwarfLocation::KIND_MEMORY)
        return 0;
    // A 64-bit value needs only 4-byte alignment, so 0x1004 is accepted.
    if (location.value % 4 != 0) {
        ReportInvalidAddress(context);
        return 0;
    }
    if (const uint8_t* bytes = targetCache.FindData(location.value, 8))
        return targetCache.decoders.decode64(bytes);
    return targetMemory->ReadQuad(location.value);
}

// Reads an array into the cache in one block, so that the readers above find its elements there
// instead of asking the target for each. The size is computed in 64 bits because the product of
// two 32-bit numbers may not fit in 32.
void CTargetValueAccess::FillTargetCache(uint32_t address, uint32_t elementSize, uint32_t count)
{
    const uint64_t bytes = uint64_t{elementSize} * count;
    if (bytes == 0)
        return;
    // Three 2-byte elements at 0x1002 give start 0x1000 and length (2 + 6 + 3) rounded down to 8,
    // which covers 0x1000 to 0x1007.
    const uint32_t start = address & ~3u;
    // Whole words from the aligned start to past the last byte of the array.
    const uint64_t length = ((address - start) + bytes + 3) & ~uint64_t{3};
    // Must come before the length is cut to 32 bits below, where a too large length would
    // otherwise pass as a small one.
    if (!CMemoryChunk::IsValidRange(start, length))
        throw CError(ERR_MEMORY_EMPTY);
    uint8_t* data = targetCache.InsertAlignedRange(start, static_cast<uint32_t>(length));
    if (!data)
        throw CError(ERR_MEMORY_EMPTY);
    targetMemory->ReadBlock(data, start, static_cast<uint32_t>(length / 4), 4, kPrefetchTimeoutMs);
    // For a little-endian target each word is turned round in place, 11 22 33 44 becoming 44 33 22
    // 11, so that the cached bytes follow target addresses. ReadTargetByte and the 16-bit reads
    // depend on that, not only the 32-bit ones.
    if (targetCache.decoders.decode16 != BigEndianDecoders().decode16)
        for (uint64_t i = 0; i + 4 <= length; i += 4) {
            uint8_t* word = data + i;
            std::swap(word[0], word[3]);
            std::swap(word[1], word[2]);
        }
}

void CTargetValueAccess::ClearTargetCache() { targetCache.Clear(); }

uint32_t CTargetValueAccess::EvaluateDataMemberLocation(uint32_t objectAddress,
                                                        const SLocationAttribute& expression)
{
    return EvaluateFrameDataMemberLocation(objectAddress, expression);
}

// Hands out the address of a static object, so installing it repeatedly does no harm and nobody
// has to free it.
void InstallTargetValueAccess() { SetValueAccess(&targetValueAccess); }
