#pragma once
// The loaded programs: one record per program slot with the program file's path, the address range
// its loadable segments cover, its executable ranges, its compilation units and its call-frame
// information. CPU1 may share CPU0's record ("Single Shared Program"): each slot reaches its record
// through a view, and the access layer works on the current view. The loadable segments are read
// again from the file for downloads and hand-overs.

#include "debuginfo/CallFrame.h"
#include "debuginfo/CompilationUnit.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/Producer.h"
#include "foundation/MemoryChunk.h"
#include "foundation/Progress.h"

#include <cstdint>
#include <memory>
#include <string>

// The program slots: the program of CPU0, of CPU1, a third context nothing selects, and the Linux
// kernel image.
enum ProgramSlot : int { SLOT_CPU0 = 0, SLOT_CPU1 = 1, SLOT_SPARE = 2, SLOT_KERNEL = 3 };
constexpr int kProgramSlotCount = 4;

// [start, end) of the loadable segments' file-backed bytes; {0, 0} when there are none.
struct SProgramRange {
    uint32_t start = 0;
    uint32_t end = 0;
};

struct ProgramRecord {
    ProgramRecord() = default;
    ProgramRecord(const ProgramRecord&) = delete;
    ProgramRecord& operator=(const ProgramRecord&) = delete;

    // Frame information first, then the compilation units (the frame list was built after them).
    void ReleaseDebugInformation()
    {
        frames.reset();
        units.reset();
    }
    void Clear()
    {
        ReleaseDebugInformation();
        loaded = 0;
        fileName.clear();
    }

    // Takes over another record's program (a program read apart from the slots, see ReadProgramRecord);
    // the other record gets this one's. Entries keep their places: pointers into them stay valid.
    void Swap(ProgramRecord& other);

    uint8_t loaded = 0;
    std::string fileName;
    SProgramRange range;
    CAddressRangeList executableRanges;
    std::unique_ptr<CCompilationUnitList> units;  // set = live
    std::unique_ptr<CDebugFrameList> frames;      // set = live
};

// Record selection and sharing.
// Clears record 1; slot 1's view then reaches record 0 (share) or its own record.
int ShareProgramRecord(bool share);
// Before a load in shared mode: clears the other CPU slot's record and lets both CPU slots reach
// the given slot's own record.
void ShareRecordOfSlot(int slot);
// The slot's view becomes the current one.
void SelectProgramRecord(int slot);
// Every slot's view reaches its own record; slot 0 is current.
void InitProgramRecordViews();

bool IsCurrentRecordLoaded();
bool IsRecordLoaded(int slot);
// The path held by record number slot itself (not through the view); null when it is empty.
const char* GetRecordFileName(int slot);
CCompilationUnitList* GetCurrentUnitList();
CCompilationUnitList* GetSlotUnitList(int slot);
CDebugFrameList* GetCurrentFrameList();
const SProgramRange* GetCurrentAddressRange();
// The record the current view reaches, and the one a slot's view reaches.
ProgramRecord& GetCurrentRecord();
ProgramRecord& GetSlotRecord(int slot);
bool IsCurrentProgramBigEndian();
// The first compilation unit of the current program was produced by the "hitachi" family.
bool IsHitachiProducer();

// Reads the ELF program at the path into a record of its own, which no slot reaches: it touches
// nothing else, so that a program can be read on any thread. Any failure throws CError and leaves
// the record without a program.
void ReadProgramRecord(ProgramRecord& record, IProgressMonitor* monitor, const char* path);
// Loads the ELF program at the path into the current record. Any failure throws CError and leaves
// the record without a program (its debug information released).
void LoadProgram(IProgressMonitor* monitor, const char* path);
// The current record takes over the program of a record read by ReadProgramRecord (after the
// current one's was unloaded); the given record is left empty.
void InstallProgramRecord(ProgramRecord& read);
void UnloadProgram();
void ClearProgramRecord(int slot);
void ResetProgramRecords();
void ReleaseAllDebugInformation();

// Program images: the loadable segments read from the program file into an image.
void LoadProgramImage(CMemoryChunk& chunk, IProgressMonitor* monitor);
void LoadCoreProgramImages(CMemoryChunk& chunk, IProgressMonitor* monitor);
bool LoadSlotProgramImage(CMemoryChunk& chunk, IProgressMonitor* monitor, int slot);
void LoadRecordImage(CMemoryChunk& chunk, IProgressMonitor* monitor, ProgramRecord& record);
// Each loadable segment with file bytes, at its physical address (its virtual address when the
// physical one is 0), widened to whole words with 0xFF. CError 1 when the image cannot grow.
void LoadSegments(CMemoryChunk& chunk, CELFFileReader& reader, const CProgramHeaderList& headers);
void ComputeProgramRange(SProgramRange& range, const CProgramHeaderList& headers);
