// The program slots of the access layer: selection, loading, source positions, line tables and
// source files.

#include "debuginfo/AccessLayer.h"

#include "debuginfo/Entries.h"
#include "debuginfo/LineProgram.h"
#include "debuginfo/ProgramRead.h"
#include "foundation/Error.h"
#include "foundation/Path.h"
#include "foundation/TargetMemoryInterface.h"

#include <strings.h>

#include <algorithm>
#include <vector>

namespace {

// Keeps, for each program slot, the directory, source files and last position that go with its
// program record, and turns code addresses into files and lines and back. A load drops the old
// program, reads the new one, installs its record, swaps in its source files, resets the call
// chains and refreshes the default evaluation context. Most look-ups work on the current slot, so
// SelectProgramSlot has to come before them. They find the unit whose code ranges hold the address
// and then run that unit's line program. In shared mode one CPU slot borrows the other's source
// list through its binding, just as its view borrows the record.
struct SSlotState {
    std::string workingDirectory;
    CDebugSourceFileList sourceFiles;
    SSourcePosition position;
    // Null means the slot uses its own sourceFiles. Otherwise it points at the list inside another
    // element of slots, which is static, so the pointer stays good while that list is cleared or
    // refilled in place.
    CDebugSourceFileList* binding = nullptr;
};

SSlotState slots[kProgramSlotCount];
int currentSlot = SLOT_CPU0;
bool sharedMode = false;
// Tells whether the latest SetSharedProgramMode call really switched the mode; a repeated call
// with the same value sets it back to false.
bool sharedModeChanged = false;
// The slot to return to from the kernel slot; -1 means no kernel visit is open.
int savedSlot = -1;
bool savedShared = false;
// One context serves whichever slot is current, so it has to be refreshed after a selection or a
// load.
_CCallFunction defaultContext;

bool IsValidSlot(int slot) { return slot >= 0 && slot < kProgramSlotCount; }

// Clearing through this reference in a slot with a binding empties the list for both slots that
// share it.
CDebugSourceFileList& BindingOf(int slot)
{
    SSlotState& state = slots[slot];
    return state.binding ? *state.binding : state.sourceFiles;
}

// Starts from an empty context so that nothing of the previous program survives. Address size and
// producer class are taken from unit 0 as the program's default; a list without units supplies
// just the decoders.
void RefreshDefaultContext()
{
    defaultContext = _CCallFunction{};
    CCompilationUnitList* units = GetCurrentUnitList();
    if (!units)
        return;
    defaultContext.context.decoders = units->GetDecoders();
    if (units->GetCount() > 0) {
        defaultContext.context.addressSize = (*units)[0].addressSize;
        defaultContext.context.producerClass = (*units)[0].producerClass;
    }
}

// The directory of the program file is the base against which relative source paths are tried. A
// null path is treated as an empty one.
void SetSlotDirectory(int slot, const char* path)
{
    GetDirectoryPart(slots[slot].workingDirectory, path ? path : "");
}

// The unsigned subtraction checks both bounds in one comparison. For start 0x1000 and length 0x20,
// address 0x101F gives 0x1F and matches, 0x1020 gives 0x20 and does not, and 0x0FFF wraps to
// 0xFFFFFFFF and does not. A range of length 0 holds nothing.
const SCodeRange* FindCodeRange(CCompilationUnit& unit, uint32_t address)
{
    for (const SCodeRange& range : unit.codeRanges)
        if (address - range.start < range.length)
            return &range;
    return nullptr;
}

// Whether a lexical block or an inlined copy holds the address.
bool BlockHolds(CDebugObject* entry, uint32_t address)
{
    if (entry->tag == DW_TAG_LexicalBlock) {
        const auto* block = static_cast<CEntryLexicalBlock*>(entry);
        // A block may be described by a low/high pair or by a range list. With equal bounds the
        // first test fails for any address, so the range list alone decides.
        return address - block->lowAddress < block->highAddress - block->lowAddress ||
            block->ranges.Contains(address);
    }
    if (entry->tag == DW_TAG_InlinedSubroutine) {
        const auto* copy = static_cast<CEntryInlinedSubroutine*>(entry);
        return address - copy->lowAddress < copy->highAddress - copy->lowAddress ||
            copy->ranges.Contains(address);
    }
    return false;
}

// Whether a lexical block declares something of its own (a block that declares nothing is part of
// the block around it).
bool DeclaresNames(CDebugObject* block)
{
    for (int32_t k = 0; k < block->GetChildCount(); ++k) {
        const int32_t tag = block->GetChild(k)->tag;
        if (tag != DW_TAG_LexicalBlock && tag != DW_TAG_InlinedSubroutine)
            return true;
    }
    return false;
}

// The innermost scope of the unit's code that holds the address: a function, an inlined copy of
// one, or a lexical block that declares names; null outside every function.
CDebugObject* InnermostScope(CCompilationUnit& unit, uint32_t address)
{
    CDebugObject* scope = nullptr;
    // The first function whose span holds the address ends the search; with none, scope stays null
    // and the descent below does not start.
    for (int32_t i = 0; i < unit.subPrograms.GetCount() && !scope; ++i) {
        CEntrySubProgram& function = unit.subPrograms[i];
        if (address - function.lowAddress < function.highAddress - function.lowAddress)
            scope = &function;
    }
    // Walks down one nesting level per turn, following the first child that holds the address,
    // until no child does.
    for (CDebugObject* block = scope; block;) {
        CDebugObject* inner = nullptr;
        for (int32_t k = 0; k < block->GetChildCount() && !inner; ++k)
            if (BlockHolds(block->GetChild(k), address))
                inner = block->GetChild(k);
        // A block without names of its own does not become the scope but is still descended into.
        // For a function holding a nameless block that holds a block with a variable, the result
        // is the innermost block.
        if (inner && (inner->tag == DW_TAG_InlinedSubroutine || DeclaresNames(inner)))
            scope = inner;
        block = inner;
    }
    return scope;
}

// Checks the code ranges first, so the line program runs just for units that cover the address. A
// unit without a matching statement does not end the search, as a later unit may cover the same
// address.
bool IsStatementAddressIn(CCompilationUnitList* units, uint32_t address)
{
    if (!units)
        return false;
    for (int32_t u = 0; u < units->GetCount(); ++u) {
        CCompilationUnit& unit = (*units)[u];
        if (!FindCodeRange(unit, address) || !unit.compileUnit.statementProgram)
            continue;
        CMemoryReader decoders(units->GetDecoders(), nullptr, 0);
        CLineStateMachine machine(decoders, unit.addressSize, *unit.compileUnit.statementProgram);
        if (machine.FindAddress(address))
            return true;
    }
    return false;
}

// Gives null for an index out of range or when no program's units are present, so callers can pass
// an index from a position or a map unchecked.
CCompilationUnit* UnitAt(int unit)
{
    CCompilationUnitList* units = GetCurrentUnitList();
    if (!units || unit < 0 || unit >= units->GetCount())
        return nullptr;
    return &(*units)[unit];
}

bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

// Tries a candidate path (separators unified) against the base directory.
bool TryCandidate(std::string& out, const std::string& candidate, const std::string& base)
{
    std::string path;
    ToForwardSlashes(path, candidate.c_str());
    // With an empty base a relative path is tested as it stands. JoinPath writes into path, so its
    // source is passed as a temporary copy. The output is assigned after the file was found, which
    // lets callers try one candidate after another.
    if (!IsAbsolute(path) && !base.empty())
        JoinPath(path, base.c_str(), std::string(path).c_str());
    if (!FileExists(path.c_str()))
        return false;
    out = path;
    return true;
}

}  // namespace

// ---- File-name lists ----

void CFileNameList::SetMainFile(const char* name)
{
    // The first pass compares whole paths, ignoring case and the kind of separator.
    std::string wanted;
    ToForwardSlashes(wanted, name ? name : "");
    for (int32_t i = 0; i < GetCount(); ++i) {
        std::string path;
        ToForwardSlashes(path, (*this)[i].path.c_str());
        if (strcasecmp(path.c_str(), wanted.c_str()) == 0) {
            mainFile = i;
            return;
        }
    }
    // Matching by bare file name is weaker, so it runs just while the main file is still index 0;
    // an index set earlier is kept.
    if (mainFile != 0 || GetCount() == 0)
        return;
    const char* wantedName = FindFileName(wanted.c_str());
    for (int32_t i = 0; i < GetCount(); ++i)
        if (strcasecmp(FindFileName((*this)[i].path.c_str()), wantedName) == 0) {
            mainFile = i;
            return;
        }
}

// Without a usable line table one blank entry is added, so the list is not left empty and index 0
// exists.
void CFileNameList::TakeNames()
{
    namesTaken = true;
    if (!lineTable || lineTable->GetFileNames().GetCount() == 0) {
        Files::Add();
        return;
    }
    // Room for every name at once: growing by steps would move the names each time.
    SetCapacity(Files::GetCount() + lineTable->GetFileNames().GetCount());
    // Names go in by table order, and a null name becomes an empty string instead of being
    // skipped. GetSourceFile uses one file number for both this list and the line table, so the
    // two must stay in step.
    for (const CProgramFileName& entry : lineTable->GetFileNames())
        Files::Add(std::string(entry.name ? entry.name : ""));
}

// Adds one file list per unit, also for a unit whose statement program is null. That keeps list
// indexes equal to unit indexes, which GetSourceFile and GetUnitMainFileIndex depend on.
void BuildSourceFileList(CDebugSourceFileList& list, CCompilationUnitList& units)
{
    for (int32_t u = 0; u < units.GetCount(); ++u)
        list.Add(units[u].compileUnit.statementProgram);
}

// Tries candidates from the most direct to the most derived: the name alone, directory plus name,
// the directory taken relative to the compilation directory, and that relative path moved one
// level up. The first existing file wins; on false the output is unchanged. An empty name, or a
// missing directory when its turn comes, ends the search.
bool ResolveSourcePath(std::string& out, const char* directory, const char* name,
                       const char* compileDirectory, const std::string& baseDirectory)
{
    if (!name || !*name)
        return false;
    if (TryCandidate(out, name, baseDirectory))
        return true;
    if (!directory || !*directory)
        return false;
    std::string joined;
    JoinPath(joined, directory, name);
    if (TryCandidate(out, joined, baseDirectory))
        return true;
    if (!compileDirectory || !*compileDirectory)
        return false;
    std::string from, to, relative;
    ToForwardSlashes(from, compileDirectory);
    ToForwardSlashes(to, directory);
    if (!MakeRelativePath(relative, from.c_str(), to.c_str()))
        return false;
    // Input and output are the same string here, so the input is copied first.
    ToForwardSlashes(relative, std::string(relative).c_str());
    JoinPath(joined, relative.c_str(), name);
    if (TryCandidate(out, joined, baseDirectory))
        return true;
    // Last attempt, one level higher: "." becomes "../", "./src" becomes "../src", and "../src"
    // becomes "../../src". A relative path of another form has no such variant and the search
    // fails.
    std::string upper;
    if (relative == ".")
        upper = "../";
    else if (relative.rfind("./", 0) == 0)
        upper = "../" + relative.substr(2);
    else if (relative.rfind("../", 0) == 0)
        upper = "../../" + relative.substr(3);
    else
        return false;
    JoinPath(joined, upper.c_str(), name);
    return TryCandidate(out, joined, baseDirectory);
}

// ---- Slots and modes ----

void SetSharedProgramMode(bool shared)
{
    sharedModeChanged = shared != sharedMode;
    if (sharedModeChanged) {
        sharedMode = shared;
        // CPU1's own list was built from its units' line tables, so it is emptied before
        // ShareProgramRecord clears record 1.
        slots[SLOT_CPU1].sourceFiles.Clear();
        ShareProgramRecord(shared);
        if (shared) {
            slots[SLOT_CPU1].workingDirectory = slots[SLOT_CPU0].workingDirectory;
            slots[SLOT_CPU1].binding = &slots[SLOT_CPU0].sourceFiles;
            if (IsRecordLoaded(SLOT_CPU1))
                ResetSlotCallChain(SLOT_CPU1);
        } else {
            slots[SLOT_CPU1].binding = nullptr;
            FlushSlotCallChain(SLOT_CPU1);
        }
        // ShareProgramRecord changed what slot 1's view reaches; selecting again makes the current
        // view follow that.
        SelectProgramRecord(currentSlot);
    }
    // Drops an open kernel visit, even when the mode did not change. A later LeaveKernelSlot then
    // does nothing and returns 0.
    savedSlot = -1;
}

bool IsSharedProgramMode() { return sharedMode; }

bool SharedProgramModeChanged() { return sharedModeChanged; }

// A valid slot becomes current even when it holds no program; false then says just that it is
// empty. An invalid slot number changes nothing.
bool SelectProgramSlot(int slot)
{
    if (!IsValidSlot(slot))
        return false;
    currentSlot = slot;
    SelectProgramRecord(slot);
    SelectCallChain(slot);
    const bool loaded = IsCurrentRecordLoaded();
    if (loaded)
        RefreshDefaultContext();
    return loaded;
}

int GetCurrentProgramSlot() { return currentSlot; }

// A second call during an open visit is ignored, so the slot and mode saved by the first one are
// not overwritten by the kernel's.
void EnterKernelSlot()
{
    if (savedSlot != -1)
        return;
    savedSlot = currentSlot;
    savedShared = sharedMode;
    // Set directly, not through SetSharedProgramMode, which would rearrange CPU1's record. With
    // the flag off, LoadProgramFile takes its single-slot branch and leaves the CPU programs
    // loaded.
    sharedMode = false;
    SelectProgramSlot(SLOT_KERNEL);
}

// Returns 1 when the slot returned to holds a program, and 0 when it is empty or no visit was
// open. The mode is restored before the slot is selected.
int LeaveKernelSlot()
{
    if (savedSlot == -1)
        return 0;
    sharedMode = savedShared;
    const int result = SelectProgramSlot(savedSlot) ? 1 : 0;
    savedSlot = -1;
    return result;
}

const std::string& GetWorkingDirectory() { return slots[currentSlot].workingDirectory; }

const _CCallFunction& GetDefaultEvaluationContext() { return defaultContext; }

// Climbs the parent links to the compile-unit entry. The step limit ends the climb should the
// links form a loop, which is why the tag is tested again afterwards.
CCompilationUnit* UnitOfEntry(CDebugObject* entry)
{
    int guard = 0;
    while (entry && entry->tag != DW_TAG_CompileUnit && ++guard < 100000)
        entry = entry->parent;
    if (!entry || entry->tag != DW_TAG_CompileUnit)
        return nullptr;
    return UnitOfCompileUnitEntry(static_cast<CEntryCompileUnit*>(entry));
}

// Narrows the default context to the unit that owns the entry, including its unit index, which
// RefreshDefaultContext leaves at its initial value. If no unit is found the context stays as it
// was.
void RefreshEvaluationContextFromEntry(CDebugObject* entry)
{
    CCompilationUnit* unit = UnitOfEntry(entry);
    CCompilationUnitList* units = GetCurrentUnitList();
    if (!unit || !units)
        return;
    defaultContext.context.decoders = units->GetDecoders();
    defaultContext.context.addressSize = unit->addressSize;
    defaultContext.context.producerClass = unit->producerClass;
    defaultContext.unitIndex = unit->unitIndex;
}

// ---- Loading ----

namespace {

// The program at the path as the read-ahead has it, else read now. After a failure the current
// record has no program and no address range.
std::unique_ptr<SProgramRead> ReadProgramForSlot(IProgressMonitor* monitor, const char* path)
{
    try {
        if (std::unique_ptr<SProgramRead> read = TakeProgramReadAhead(monitor, path))
            return read;
        auto read = std::make_unique<SProgramRead>();
        ReadProgram(*read, monitor, path, false);
        return read;
    } catch (...) {
        // ProgramRecord::Clear does not touch the range, so it is zeroed here; the error then goes
        // on to the caller.
        GetCurrentRecord().range = SProgramRange{};
        throw;
    }
}

}  // namespace

// The old program is unloaded before the new one is read. If the read throws, the slot has no
// program and the steps after it, such as the new directory and source list, do not happen.
void LoadProgramFile(IProgressMonitor* monitor, const char* path)
{
    if (!sharedMode) {
        UnloadCurrentProgram();
        const std::unique_ptr<SProgramRead> read = ReadProgramForSlot(monitor, path);
        InstallProgramRecord(read->record);
        SetSlotDirectory(currentSlot, path);
        CDebugSourceFileList& list = BindingOf(currentSlot);
        list.Clear();
        // Swapping hands over the entries without copying. The list was cleared just before, so
        // the temporary read result takes away an empty one.
        list.Swap(read->sourceFiles);
        ResetCurrentCallChain();
    } else {
        UnloadAllPrograms();
        // Any current slot other than CPU1 loads as CPU0. With CPU1 current, own is 1 and other is
        // 0, so CPU0 borrows CPU1's record and source list.
        const int own = currentSlot == SLOT_CPU1 ? SLOT_CPU1 : SLOT_CPU0;
        const int other = own == SLOT_CPU0 ? SLOT_CPU1 : SLOT_CPU0;
        ShareRecordOfSlot(own);
        // InstallProgramRecord fills the current record, so the owner's view must be current
        // before the read.
        SelectProgramRecord(own);
        const std::unique_ptr<SProgramRead> read = ReadProgramForSlot(monitor, path);
        InstallProgramRecord(read->record);
        SetSlotDirectory(own, path);
        slots[other].workingDirectory = slots[own].workingDirectory;
        slots[other].sourceFiles.Clear();
        // The owner must use its own list; a binding left from an earlier load with the roles
        // reversed would point it at the other slot.
        slots[own].binding = nullptr;
        slots[other].binding = &slots[own].sourceFiles;
        slots[own].sourceFiles.Clear();
        slots[own].sourceFiles.Swap(read->sourceFiles);
        ResetAllCallChains();
        // The current slot may be neither own nor other, so its view is put back after the load.
        SelectProgramRecord(currentSlot);
    }
    RefreshDefaultContext();
    // The symbol lists' walk over the units is no part of the load: the window builds it a slice
    // at a time once it shows the program (see SymbolIndex.h).
}

// The record goes last because it owns the compilation units, from whose line tables the source
// list was built.
void UnloadCurrentProgram()
{
    FlushCallChain();
    BindingOf(currentSlot).Clear();
    UnloadProgram();
}

// Clears the slots' own lists directly. Bindings point at these same lists, so borrowed ones are
// emptied too; the bindings and directories themselves stay.
void UnloadAllPrograms()
{
    FlushAllCallChains();
    for (SSlotState& state : slots)
        state.sourceFiles.Clear();
    ResetProgramRecords();
}

bool IsProgramLoaded() { return IsCurrentRecordLoaded(); }

bool IsSlotProgramLoaded(int slot) { return IsRecordLoaded(slot); }

// Null stands for "no program file". The pointer refers to the record's own string, so it is good
// just until that record's name changes.
const char* GetProgramFileName()
{
    const std::string& name = GetCurrentRecord().fileName;
    return name.empty() ? nullptr : name.c_str();
}

const char* GetSlotProgramFileName(int slot) { return GetRecordFileName(slot); }

const char* GetKernelFileName() { return GetRecordFileName(SLOT_KERNEL); }

// Converts start and end to start and length: 0x1000 to 0x1800 becomes length 0x800, and a program
// without file-backed bytes gives 0 and 0.
void GetProgramAddressRange(SCodeRange& out)
{
    const SProgramRange* range = GetCurrentAddressRange();
    out.start = range->start;
    out.length = range->end - range->start;
}

bool IsProgramBigEndian() { return IsCurrentProgramBigEndian(); }

void ReadProgramImage(CMemoryChunk& image) { LoadProgramImage(image, GetNullProgressMonitor()); }

void ReadProgramImageWithProgress(CMemoryChunk& image, IProgressMonitor* monitor)
{
    LoadProgramImage(image, monitor);
}

// In shared mode both CPU slots reach one record, so its image is read once through the current
// view.
void ReadAllProgramImages(CMemoryChunk& image)
{
    if (sharedMode)
        LoadProgramImage(image, GetNullProgressMonitor());
    else
        LoadCoreProgramImages(image, GetNullProgressMonitor());
}

bool ReadSlotProgramImage(CMemoryChunk& image, int slot)
{
    return LoadSlotProgramImage(image, GetNullProgressMonitor(), slot);
}

// The byte order comes from the target memory interface, not from the loaded program file.
void SelectTargetByteOrder() { SelectCacheByteOrder(GetCallStackMemory().IsBigEndian()); }

// ---- Source positions and line tables ----

bool UpdateSourcePosition(uint32_t pc, bool resetSelection)
{
    // The chain is rebuilt first because its innermost frame supplies the unit and address. The
    // search is then limited to that frame's unit; without a chain, every unit is tried with the
    // given pc.
    RebuildCallChain(pc, resetSelection);
    SSourcePosition& position = slots[currentSlot].position;
    position.unit = 0;
    position.file = 0;
    if (HasCallChain()) {
        const _CCallFunction& frame = *GetInnermostFrame();
        position.unit = frame.unitIndex;
        position.address = frame.pc;
        return FindSourcePositionInUnit(position, frame.unitIndex);
    }
    position.address = pc;
    return FindSourcePosition(position);
}

SSourcePosition* GetSourcePosition() { return &slots[currentSlot].position; }

// The first unit that resolves the address wins. FindSourcePositionInUnit writes to the position
// just on success, so the next unit still sees the address that was asked for.
bool FindSourcePosition(SSourcePosition& position)
{
    CCompilationUnitList* units = GetCurrentUnitList();
    if (!units)
        return false;
    for (int32_t u = 0; u < units->GetCount(); ++u)
        if (FindSourcePositionInUnit(position, u))
            return true;
    return false;
}

bool FindSourcePositionInUnit(SSourcePosition& position, int unitIndex)
{
    CCompilationUnit* unit = UnitAt(unitIndex);
    if (!unit)
        return false;
    const SCodeRange* range = FindCodeRange(*unit, position.address);
    if (!range || !unit->compileUnit.statementProgram)
        return false;
    CMemoryReader decoders(GetCurrentUnitList()->GetDecoders(), nullptr, 0);
    CLineStateMachine machine(decoders, unit->addressSize, *unit->compileUnit.statementProgram);
    if (!machine.FindLineForAddress(position.address, range->start))
        return false;
    position.file = static_cast<int>(machine.file);
    position.line = static_cast<int>(machine.line);
    // The address asked for is replaced by the one the line machine reports, so a caller that
    // still needs the original must keep its own copy.
    position.address = machine.address;
    position.unit = unitIndex;
    return true;
}

bool IsStatementAddress(uint32_t address) { return IsStatementAddressIn(GetCurrentUnitList(), address); }

bool IsStatementAddressCpu0(uint32_t address)
{
    return IsStatementAddressIn(GetSlotUnitList(SLOT_CPU0), address);
}

bool IsStatementAddressCpu1(uint32_t address)
{
    return IsStatementAddressIn(GetSlotUnitList(SLOT_CPU1), address);
}

// A negative slot means the current view. The row's unit is written before each attempt, so the
// row has meaning just when the result is true.
bool FindLineRowInSlot(int slot, uint32_t address, SLineRow& row)
{
    CCompilationUnitList* units = slot < 0 ? GetCurrentUnitList() : GetSlotUnitList(slot);
    if (!units)
        return false;
    for (int32_t u = 0; u < units->GetCount(); ++u) {
        CCompilationUnit& unit = (*units)[u];
        const SCodeRange* range = FindCodeRange(unit, address);
        if (!range || !unit.compileUnit.statementProgram)
            continue;
        CMemoryReader decoders(units->GetDecoders(), nullptr, 0);
        CLineStateMachine machine(decoders, unit.addressSize, *unit.compileUnit.statementProgram);
        row.unit = u;
        if (machine.FindRowCovering(address, range->start, row))
            return true;
    }
    return false;
}

// Finds the real address behind one whose upper bits were masked off; the caller must have applied
// the same mask already. With mask 0x1FFFFFFF and a range at 0x8C001000 of length 0x100, address
// 0x0C001010 lies 0x10 past the masked start 0x0C001000, and adding 0x80000000 gives 0x8C001010.
// Without a match the argument is unchanged.
bool FindUnitOfMaskedAddress(SUnitAddress& ua, uint32_t mask)
{
    CCompilationUnitList* units = GetCurrentUnitList();
    if (!units)
        return false;
    for (int32_t u = 0; u < units->GetCount(); ++u)
        for (const SCodeRange& range : (*units)[u].codeRanges) {
            const uint32_t maskedStart = mask & range.start;
            if (ua.address - maskedStart < range.length) {
                ua.address += range.start - maskedStart;
                ua.unit = u;
                return true;
            }
        }
    return false;
}

CDebugSourceFileList* GetSourceFileList() { return &BindingOf(currentSlot); }

int GetUnitMainFileIndex(int unit)
{
    CDebugSourceFileList& list = BindingOf(currentSlot);
    if (unit < 0 || unit >= list.GetCount())
        return 0;
    return list[unit].mainFile;
}

// Null means an index outside the lists. A result that is not null may still name a file that does
// not exist, so callers must be ready for a failed open.
CFileName* GetSourceFile(const SSourcePosition& position)
{
    CDebugSourceFileList& list = BindingOf(currentSlot);
    if (position.unit < 0 || position.unit >= list.GetCount())
        return nullptr;
    CFileNameList& files = list[position.unit];
    if (position.file < 0 || position.file >= files.GetCount())
        return nullptr;
    CFileName& file = files[position.file];
    const std::string& base = slots[currentSlot].workingDirectory;
    std::string found;
    // A path found by an earlier look-up is stored in the entry and tested first, which spares the
    // search below. If the file has gone since, the path is worked out again from the line table.
    if (!file.path.empty() && TryCandidate(found, file.path, base)) {
        // Relative to the program's directory: kept as the path that opens it from anywhere.
        file.path = found;
        return &file;
    }
    CCompilationUnit* unit = UnitAt(position.unit);
    const CStatementProgram* program = unit ? unit->compileUnit.statementProgram : nullptr;
    if (!program || position.file >= program->GetFileNames().GetCount())
        return &file;
    const CProgramFileName& entry = program->GetFileNames()[position.file];
    // Directory 0 of a line table is the unit's compilation directory.
    const char* compilationDirectory = unit->compileUnit.compilationDirectory;
    const char* directory = entry.directory ? entry.directory : compilationDirectory;
    if (ResolveSourcePath(found, directory, entry.name, compilationDirectory, base)) {
        file.path = found;
        return &file;
    }
    // Not found: the path where the line table puts the file, the same at every look-up.
    std::string missing;
    // An absolute name is joined without a directory, since it already says where the file is.
    JoinPath(missing, entry.name && IsAbsolute(entry.name) ? nullptr : directory, entry.name);
    file.path = missing;
    return &file;
}

// The map names its own unit, and the index is read after Clear, so Clear has to keep it. For an
// unknown unit or one without a line program the map stays empty.
void FillSourceCodeMap(CMixedCodeMap& map)
{
    map.Clear();
    CCompilationUnit* unit = UnitAt(map.GetUnitIndex());
    if (!unit || !unit->compileUnit.statementProgram)
        return;
    CMemoryReader decoders(GetCurrentUnitList()->GetDecoders(), nullptr, 0);
    CLineStateMachine machine(decoders, unit->addressSize, *unit->compileUnit.statementProgram);
    machine.FillCodeMap(map);
}

// Returns the map's unit index even when there is no such unit; the empty map is then the sign
// that nothing was found.
int GetUnitCodeRanges(CMixedCodeMap& map)
{
    map.Clear();
    const int unitIndex = map.GetUnitIndex();
    if (CCompilationUnit* unit = UnitAt(unitIndex))
        for (const SCodeRange& range : unit->codeRanges)
            map.Insert(SMixedCodeRange{0, 0, range.start, range.length});
    return unitIndex;
}

// The list is emptied before the unit is checked, so addresses of an earlier unit do not remain
// when this one has none.
void FillStatementAddresses(CCodeAddressList& list, int unitIndex)
{
    list.Clear();
    CCompilationUnit* unit = UnitAt(unitIndex);
    if (!unit || !unit->compileUnit.statementProgram)
        return;
    CMemoryReader decoders(GetCurrentUnitList()->GetDecoders(), nullptr, 0);
    CLineStateMachine machine(decoders, unit->addressSize, *unit->compileUnit.statementProgram);
    machine.CollectStatementAddresses(list);
}

// Gives one address per scope that holds code of the line. With statements at 0x1010 and 0x1000 in
// a function and 0x2000 in an inlined copy elsewhere, the places are 0x1000 and 0x2000. File and
// line must both be above 0.
bool FindLinePlaces(const SSourcePosition& position, CCodeAddressList& places)
{
    places.Clear();
    CCompilationUnit* unit = UnitAt(position.unit);
    if (!unit || !unit->compileUnit.statementProgram || position.file <= 0 || position.line <= 0)
        return false;
    CMemoryReader decoders(GetCurrentUnitList()->GetDecoders(), nullptr, 0);
    CLineStateMachine machine(decoders, unit->addressSize, *unit->compileUnit.statementProgram);
    std::vector<uint32_t> statements;
    machine.CollectLineStatements(static_cast<uint32_t>(position.file), static_cast<uint32_t>(position.line),
                                  statements);
    if (statements.empty())
        return false;
    // Sorted so that the first address met in a scope, the one that is kept, is its lowest.
    std::sort(statements.begin(), statements.end());
    // InnermostScope walks the unit's functions and their children, so the unit's entries must be
    // parsed before the loop.
    unit->EnsureParsed();
    std::vector<CDebugObject*> scopes;
    for (uint32_t address : statements) {
        CDebugObject* scope = InnermostScope(*unit, address);
        // A null scope is compared like the others, so statements outside every function together
        // yield one place.
        if (std::find(scopes.begin(), scopes.end(), scope) != scopes.end())
            continue;
        scopes.push_back(scope);
        places.Insert(address);
    }
    return true;
}

// Empty ranges are skipped before the insertion is tried. When the image cannot take a range the
// call throws, and ranges inserted before it remain in the image.
void AddUnitCodeRanges(CMemoryChunk& image, int unitIndex)
{
    CCompilationUnit* unit = UnitAt(unitIndex);
    if (!unit)
        return;
    for (const SCodeRange& range : unit->codeRanges)
        if (range.length > 0 && !image.InsertAlignedRange(range.start, range.length))
            throw CError(ERR_MEMORY_EMPTY);
}
