#pragma once
// The one facade through which execution control, Linux awareness and the views reach the loaded
// programs: the four program slots (working directory, source-file lists, source position, call
// chain), loading and unloading programs into slots, source positions and line tables, the
// source-file lists with the search for source files on disk, the lookups of functions, variables
// and labels, the item-by-item reports to a mediator, and the frame services of the unwinder.
//
// Plain functions over process-wide state. They run on the user-interface thread and on the worker
// thread, never at the same time: the worker calls them only while it owns the target link. No
// slot selection changes the process's current directory; relative source paths are resolved
// against the slot's working directory explicitly.

#include "debuginfo/CallStack.h"
#include "debuginfo/CodeMap.h"
#include "debuginfo/CompilationUnit.h"
#include "debuginfo/DebugObject.h"
#include "debuginfo/FrameServices.h"
#include "debuginfo/LineProgram.h"
#include "debuginfo/LocationExpression.h"
#include "debuginfo/ProgramRecord.h"
#include "foundation/Containers.h"
#include "foundation/MemoryChunk.h"
#include "foundation/Progress.h"

#include <cstdint>
#include <string>

class CEntrySubProgram;
class ExpressionScanner;

struct SSourcePosition {
    int unit = 0;
    int file = 0;  // line-table file number; 0 = no file
    int line = 0;  // 1-based; 0 = none
    uint32_t address = 0;
};

struct SUnitAddress {
    int unit = 0;
    uint32_t address = 0;
};

// One source file of a compile unit. The may-ask flag is set when the record is created; the code
// view clears it when the user declines to locate the file.
struct CFileName {
    CFileName() = default;
    explicit CFileName(std::string p) : path(std::move(p)) { }
    std::string path;
    int mayAsk = 1;
};

// The source files of one compile unit: the file names of its line table in their order (entry 0
// is the table's file 0, an empty name; a unit without a line table has that entry alone). A
// program's lists are made at load without their names: each list copies them from its unit's line
// table when it is first used, so that the load copies no name that no query asks for (a large
// program has a hundred thousand of them). A list made over a line table goes before the units that
// hold the table (the slot clears its lists before its program).
class CFileNameList : private TCArrayClassList<CFileName, 16> {
    using Files = TCArrayClassList<CFileName, 16>;

public:
    // A list of the names added to it.
    CFileNameList() = default;
    // The list of a unit's line table (null: the unit has none).
    explicit CFileNameList(const CStatementProgram* lineTable) : lineTable(lineTable), namesTaken(false) { }

    int32_t GetCount() const { return Names().GetCount(); }
    CFileName& operator[](int32_t i) { return Names()[i]; }
    const CFileName& operator[](int32_t i) const { return Names()[i]; }
    template <class... Args> CFileName* Add(Args&&... args)
    {
        return Names().Add(std::forward<Args>(args)...);
    }

    // The first entry equal to the name (separators unified, letter case ignored), else the first
    // whose file-name part equals the name's; the main-file index stays as it was when none.
    void SetMainFile(const char* name);
    int mainFile = 0;

private:
    // The names, copied from the line table first when this is the list's first use.
    Files& Names() const
    {
        auto& self = const_cast<CFileNameList&>(*this);
        if (!namesTaken)
            self.TakeNames();
        return self;
    }
    void TakeNames();

    const CStatementProgram* lineTable = nullptr;
    bool namesTaken = true;
};

// One file-name list per compile unit, in unit order. Its lists never move.
class CDebugSourceFileList : public TCStableList<CFileNameList, 16> { };

// ---- Slots and modes ----
void SetSharedProgramMode(bool shared);
bool IsSharedProgramMode();
bool SharedProgramModeChanged();
bool SelectProgramSlot(int slot);
int GetCurrentProgramSlot();
void EnterKernelSlot();
int LeaveKernelSlot();
// The working directory of the current slot (directory of the program last loaded into it).
const std::string& GetWorkingDirectory();
// The default evaluation context: used for location evaluation without a call chain.
const _CCallFunction& GetDefaultEvaluationContext();
// The compile unit an entry belongs to (through its parents); null for the root.
CCompilationUnit* UnitOfEntry(CDebugObject* entry);
// Makes the entry's unit the default evaluation context (byte order, address size, producer).
void RefreshEvaluationContextFromEntry(CDebugObject* entry);

// ---- Loading ----
void LoadProgramFile(IProgressMonitor* monitor, const char* path);
void UnloadCurrentProgram();
void UnloadAllPrograms();
bool IsProgramLoaded();
bool IsSlotProgramLoaded(int slot);
const char* GetProgramFileName();
const char* GetSlotProgramFileName(int slot);
const char* GetKernelFileName();
void GetProgramAddressRange(SCodeRange& out);
bool IsProgramBigEndian();
void ReadProgramImage(CMemoryChunk& image);
void ReadProgramImageWithProgress(CMemoryChunk& image, IProgressMonitor* monitor);
void ReadAllProgramImages(CMemoryChunk& image);
bool ReadSlotProgramImage(CMemoryChunk& image, int slot);
void SelectTargetByteOrder();

// ---- Source positions and line tables ----
bool UpdateSourcePosition(uint32_t pc, bool resetSelection);
SSourcePosition* GetSourcePosition();
bool FindSourcePosition(SSourcePosition& position);
bool FindSourcePositionInUnit(SSourcePosition& position, int unit);
bool IsStatementAddress(uint32_t address);
bool IsStatementAddressCpu0(uint32_t address);
bool IsStatementAddressCpu1(uint32_t address);
// The line-table row covering the address in the program of the slot (the current slot for -1),
// for the line steps: units in order, the first whose code range holds the address and whose line
// program has a row covering it.
bool FindLineRowInSlot(int slot, uint32_t address, SLineRow& row);
bool FindUnitOfMaskedAddress(SUnitAddress& ua, uint32_t mask);
CDebugSourceFileList* GetSourceFileList();
int GetUnitMainFileIndex(int unit);
// The file at (unit, file) of the current list, its path resolved on disk when it names no
// existing file; null when the position names no such entry.
CFileName* GetSourceFile(const SSourcePosition& position);
void FillSourceCodeMap(CMixedCodeMap& map);
int GetUnitCodeRanges(CMixedCodeMap& map);
void FillStatementAddresses(CCodeAddressList& list, int unit);
// The places of a line of a file of a unit (position's unit, file and line) where a breakpoint on
// it stops wherever its code runs: for each function, inlined copy of one or lexical block
// declaring names whose code holds statement rows of the line, the lowest such address; in
// ascending order. False (and no place) when the line has no statement row.
bool FindLinePlaces(const SSourcePosition& position, CCodeAddressList& places);
void AddUnitCodeRanges(CMemoryChunk& image, int unit);
// Appends one file-name list per compile unit of the units, each filled from its unit's line table
// on its first use (see CFileNameList).
void BuildSourceFileList(CDebugSourceFileList& list, CCompilationUnitList& units);
// The candidates for a source file that is not where its line table says, tried in order; false
// when none exists. Relative candidates are tried against the base directory (the slot's working
// directory); out receives the path as found (joined with the base directory when relative).
bool ResolveSourcePath(std::string& out, const char* directory, const char* name,
                       const char* compileDirectory, const std::string& baseDirectory);

// ---- Lookups, reports and frame services ----
CEntrySubProgram* FindFunctionByAddress(SCodeRange* out, uint32_t address);
CEntrySubProgram* FindFunctionByAddressInUnit(SCodeRange* out, const SUnitAddress& ua);
CEntrySubProgram* FindFunctionByName(CObjectMediator* mediator, const char* name);
CDebugObject* FindGlobalVariable(CObjectMediator* mediator, const char* name);
// What a name the user types where an address is asked for stands for in the current program.
struct SNamedAddress {
    uint32_t address = 0;
    CDebugObject* entry = nullptr;  // the function or variable; null for a symbol-table symbol
};
// The name's address: a function's entry or a global variable's address from the debug
// information, else the program file's symbol of that name (an address without source: an alias
// the linker made, a routine written in assembler). The symbol table is asked first, so that the
// units asked are those that may hold the name. False when nothing holds it.
bool FindAddressOfName(const char* name, SNamedAddress& out);
// The same for the text of an address field that is not a number: the name with the blanks around
// it trimmed.
bool FindAddressOfTypedName(const std::string& text, uint32_t& address);
// The current program file's symbol of exactly this name; null when none (or no program).
const SELFNamedSymbol* FindProgramSymbol(const char* name);
void ReportFunctions(CObjectMediator* mediator);
void ReportGlobalVariables(CObjectMediator* mediator);
void ReportLabels(CObjectMediator* mediator);
// The three reports above in one walk over the units: each unit is read once and reports its
// functions, then its global variables, then its labels, each to its own mediator (null: not
// asked). Entry pointers are valid while their unit is reported. With a monitor the walk shows its
// progress by units and stops when the user cancels: false then, the reports incomplete.
bool ReportProgramSymbols(CObjectMediator* functions, CObjectMediator* globals, CObjectMediator* labels,
                          IProgressMonitor* monitor = nullptr);
// The same reports for one unit of the current program (the walk's step): nothing for an index
// out of range.
void ReportUnitSymbols(CObjectMediator* functions, CObjectMediator* globals, CObjectMediator* labels,
                       int32_t unitIndex);
// The main source file of a unit of the current program as the function report names it, taken
// from the unit's compile-unit entry and line table (read at load): the unit is not read. Empty for
// an index out of range.
std::string GetUnitMainSourcePath(int32_t unitIndex);
// The same for a unit of any program with its file-name lists (see BuildSourceFileList): the entry
// of the unit's list its compile-unit entry names, which becomes the list's main file. Empty when
// the lists have no list for the unit.
const char* UnitMainPath(CDebugSourceFileList* files, int32_t unitIndex, CCompilationUnit& unit);
bool ReadThisPointer(uint32_t* out);
bool ReportVariableByName(CObjectMediator* mediator, const char* name, bool declaredBefore);
bool ReportVariableAt(CObjectMediator* mediator, CDebugObject* entry, uint32_t address);
bool ReportMemberExpression(CObjectMediator& mediator, const SDwarfLocation& location, CDebugObject* entry,
                            ExpressionScanner& scanner);
bool ReportMemberExpressionAnyFrame(CObjectMediator& mediator, const SDwarfLocation& location,
                                    CDebugObject* entry, ExpressionScanner& scanner);
bool ReportChildren(CObjectMediator* mediator, const SExpansionContext& context);
CDebugObject* GetEntryType(CDebugObject* entry);
bool GetTypeText(std::string& out, CDebugObject* type);
uint32_t GetEntrySize(CDebugObject* entry);
int GetEntryValueClass(CDebugObject* entry);
bool IsReferenceEntry(CDebugObject* entry);
bool NameMatchesEntry(const char* text, const char* end, CDebugObject* entry);
bool GetQualifiedName(std::string& out, CDebugObject* entry);
bool GetDeclarationPosition(SSourcePosition& out, CDebugObject* entry);

// Frame services of the unwinder: debuginfo/FrameServices.h.
