/*
 * Keeps one program record per slot and reads ELF files into them. Callers reach a record through
 * a view, a pointer that may lead to another slot's record, so two cores can share one program;
 * functions that clear or name a slot's own storage index the records directly. Most queries
 * follow the current view, which SelectProgramRecord sets. Loading builds units, frames, ranges
 * and symbols from the file, while memory images are produced later by opening the file again
 * under the recorded name.
 */
#include "debuginfo/ProgramRecord.h"

#include "foundation/ByteOrder.h"
#include "foundation/Error.h"

#include <memory>

namespace {

ProgramRecord records[kProgramSlotCount];
ProgramRecord* views[kProgramSlotCount] = {&records[0], &records[1], &records[2], &records[3]};
// A copy of a view pointer, not a slot number: after views are redirected it still leads to the
// old record until SelectProgramRecord or InitProgramRecordViews sets it again.
ProgramRecord* currentView = &records[0];

bool IsValidSlot(int slot) { return slot >= 0 && slot < kProgramSlotCount; }

}  // namespace

int ShareProgramRecord(bool share)
{
    // Clears the slot's own record, not what its view leads to, so ending a share leaves the CPU0
    // program intact and CPU1 starts without one.
    ClearProgramRecord(SLOT_CPU1);
    views[SLOT_CPU1] = share ? &records[SLOT_CPU0] : &records[SLOT_CPU1];
    return 0;
}

void ShareRecordOfSlot(int slot)
{
    // Any slot other than SLOT_CPU1 is treated as SLOT_CPU0, so only these two views are ever
    // changed here.
    const int own = slot == SLOT_CPU1 ? SLOT_CPU1 : SLOT_CPU0;
    const int other = own == SLOT_CPU0 ? SLOT_CPU1 : SLOT_CPU0;
    ClearProgramRecord(other);
    views[own] = &records[own];
    views[other] = &records[own];
}

void SelectProgramRecord(int slot)
{
    // An invalid slot leaves the current selection as it was.
    if (IsValidSlot(slot))
        currentView = views[slot];
}

void InitProgramRecordViews()
{
    for (int slot = 0; slot < kProgramSlotCount; ++slot)
        views[slot] = &records[slot];
    currentView = views[SLOT_CPU0];
}

bool IsCurrentRecordLoaded() { return currentView->loaded != 0; }

bool IsRecordLoaded(int slot) { return IsValidSlot(slot) && views[slot]->loaded != 0; }

// Looks at the slot's own record even when its view is shared. The returned text belongs to that
// record and must not be kept across a change of its file name.
const char* GetRecordFileName(int slot)
{
    if (!IsValidSlot(slot) || records[slot].fileName.empty())
        return nullptr;
    return records[slot].fileName.c_str();
}

// The list stays owned by the record; callers only borrow the pointer, and get null when no units
// have been read.
CCompilationUnitList* GetCurrentUnitList() { return currentView->units ? &*currentView->units : nullptr; }

CCompilationUnitList* GetSlotUnitList(int slot)
{
    if (!IsValidSlot(slot) || !views[slot]->units)
        return nullptr;
    return &*views[slot]->units;
}

CDebugFrameList* GetCurrentFrameList() { return currentView->frames ? &*currentView->frames : nullptr; }

const SProgramRange* GetCurrentAddressRange() { return &currentView->range; }

ProgramRecord& GetCurrentRecord() { return *currentView; }

// An invalid slot falls back to the view of SLOT_CPU0, since a reference cannot express "none".
ProgramRecord& GetSlotRecord(int slot) { return *views[IsValidSlot(slot) ? slot : SLOT_CPU0]; }

bool IsCurrentProgramBigEndian()
{
    const CCompilationUnitList* units = GetCurrentUnitList();
    // The byte order is recognised by which 16-bit decoder the unit list carries; without a unit
    // list the answer is false.
    return units && units->GetDecoders().decode16 == BigEndianDecoders().decode16;
}

bool IsHitachiProducer()
{
    const CCompilationUnitList* units = GetCurrentUnitList();
    // The first unit speaks for the whole program, even if later units come from another producer.
    return units && units->GetCount() > 0 && (*units)[0].producerClass == PRODUCER_HITACHI;
}

// Exchanges the owners of the unit and frame lists, not the lists themselves, so pointers to those
// lists stay valid and follow them into the other record. A field added to the record has to be
// exchanged here too, or InstallProgramRecord would lose it.
void ProgramRecord::Swap(ProgramRecord& other)
{
    std::swap(loaded, other.loaded);
    fileName.swap(other.fileName);
    std::swap(range, other.range);
    executableRanges.Swap(other.executableRanges);
    units.swap(other.units);
    frames.swap(other.frames);
}

void ReadProgramRecord(ProgramRecord& record, IProgressMonitor* monitor, const char* path)
{
    record.Clear();
    try {
        CELFFileReader reader(monitor, path);
        const CELFHeader header = ReadElfHeader(reader);
        const CProgramHeaderList segments(reader, header);
        const CSectionHeaderList sections(reader, header);
        const auto symbols = std::make_unique<CELFSymbolList>(reader, sections);
        record.units = std::make_unique<CCompilationUnitList>(
            reader, sections, std::make_unique<CAbbreviationList>(reader, sections));
        CCompilationUnitList& units = *record.units;

        // .debug_frame is preferred and .eh_frame is used only in its absence. With neither, the
        // frame list is still constructed, from a null section.
        const CSectionHeader* frameSection = sections.FindSectionOrNull(SHT_PROGBITS_TYPE, ".debug_frame");
        bool ehFrame = false;
        if (!frameSection) {
            frameSection = sections.FindSectionOrNull(SHT_PROGBITS_TYPE, ".eh_frame");
            ehFrame = frameSection != nullptr;
        }
        // A program without compilation units has no unit to take these from: 4-byte addresses
        // and no known producer.
        const uint8_t addressSize = units.GetCount() > 0 ? units[0].addressSize : 4;
        const ProducerClass producer = units.GetCount() > 0 ? units[0].producerClass : PRODUCER_OTHER;
        record.frames =
            std::make_unique<CDebugFrameList>(reader, addressSize, producer, frameSection, ehFrame);

        // The executable ranges must be collected before BuildCodeRanges, which takes them as
        // input.
        record.executableRanges.Clear();
        sections.CollectExecutableRanges(record.executableRanges);
        units.BuildCodeRanges(record.executableRanges);
        units.IndexSymbols(*symbols);
        units.elfSymbols = std::make_unique<CELFSymbolNames>(reader, sections, *symbols);
        ComputeProgramRange(record.range, segments);
        // LoadRecordImage reopens the file by this name, so the path has to stay usable after the
        // load.
        record.fileName = path;
        record.loaded = 1;
    } catch (...) {
        // Nothing of a failed read stays: the record has no program.
        record.Clear();
        record.range = SProgramRange{};
        throw;
    }
}

// The old program is unloaded before the new file is opened, so a failed load leaves the current
// record without either.
void LoadProgram(IProgressMonitor* monitor, const char* path)
{
    UnloadProgram();
    ReadProgramRecord(*currentView, monitor, path);
}

// Unloading first means the caller's object receives the emptied record in the swap, not the
// previous program.
void InstallProgramRecord(ProgramRecord& read)
{
    UnloadProgram();
    currentView->Swap(read);
}

// Acts on the record behind the current view, so every slot sharing that record loses its program
// as well.
void UnloadProgram() { currentView->Clear(); }

void ClearProgramRecord(int slot)
{
    if (IsValidSlot(slot))
        records[slot].Clear();
}

void ResetProgramRecords()
{
    // Releases the debug information of all slots, then marks them unloaded and nameless. Views
    // and the current selection are left alone, so an existing share survives the reset.
    ReleaseAllDebugInformation();
    for (ProgramRecord& record : records) {
        record.loaded = 0;
        record.fileName.clear();
    }
}

void ReleaseAllDebugInformation()
{
    for (ProgramRecord& record : records)
        record.ReleaseDebugInformation();
}

void LoadProgramImage(CMemoryChunk& chunk, IProgressMonitor* monitor)
{
    chunk.Clear();
    LoadRecordImage(chunk, monitor, *currentView);
}

void LoadCoreProgramImages(CMemoryChunk& chunk, IProgressMonitor* monitor)
{
    chunk.Clear();
    // Goes by the slots' own records instead of their views: a program shared by both cores is
    // held in one record and so is loaded once.
    if (records[SLOT_CPU0].loaded)
        LoadRecordImage(chunk, monitor, records[SLOT_CPU0]);
    if (records[SLOT_CPU1].loaded)
        LoadRecordImage(chunk, monitor, records[SLOT_CPU1]);
}

bool LoadSlotProgramImage(CMemoryChunk& chunk, IProgressMonitor* monitor, int slot)
{
    // The chunk is emptied even when the slot has no program and false is returned.
    chunk.Clear();
    if (!IsValidSlot(slot) || !records[slot].loaded)
        return false;
    LoadRecordImage(chunk, monitor, records[slot]);
    return true;
}

// Adds to the chunk without clearing it, which lets LoadCoreProgramImages gather two programs in
// one. The range is recomputed from the same headers that place the bytes, so it matches the file
// as it is now.
void LoadRecordImage(CMemoryChunk& chunk, IProgressMonitor* monitor, ProgramRecord& record)
{
    CELFFileReader reader(monitor, record.fileName.c_str());
    const CELFHeader header = ReadElfHeader(reader);
    const CProgramHeaderList segments(reader, header);
    ComputeProgramRange(record.range, segments);
    LoadSegments(chunk, reader, segments);
}

void LoadSegments(CMemoryChunk& chunk, CELFFileReader& reader, const CProgramHeaderList& headers)
{
    for (const CProgramHeader& segment : headers) {
        // Segments without file bytes have nothing to copy; memory a segment claims beyond its
        // file size is not filled here either.
        if (!segment.IsLoadable() || segment.GetFileSize() == 0)
            continue;
        uint8_t* bytes = chunk.InsertAlignedRange(segment.GetLoadAddress(), segment.GetFileSize());
        if (!bytes)
            throw CError(ERR_MEMORY_EMPTY);
        reader.ReadAt(bytes, segment.GetFileOffset(), segment.GetFileSize());
    }
}

// Gives the half-open span from the lowest start to the highest end, gaps included: 0x200 bytes at
// 0x1000 and 0x100 bytes at 0x3000 yield 0x1000 to 0x3100. With no loadable bytes it stays at its
// default.
void ComputeProgramRange(SProgramRange& range, const CProgramHeaderList& headers)
{
    range = SProgramRange{};
    for (const CProgramHeader& segment : headers) {
        if (!segment.IsLoadable() || segment.GetFileSize() == 0)
            continue;
        const uint32_t start = segment.GetLoadAddress();
        const uint32_t end = start + segment.GetFileSize();
        // Equal bounds mean no segment has been taken yet. The first one must replace them
        // outright, because a minimum against an initial start of 0 would stay at 0.
        if (range.start == range.end) {
            range = {start, end};
            continue;
        }
        if (start < range.start)
            range.start = start;
        if (end > range.end)
            range.end = end;
    }
}
