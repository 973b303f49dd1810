/*
 * Runs the long operations on the target, such as command files, program reads, downloads and
 * memory fill, load and save, each split between two threads. A starter on the user-interface
 * thread puts the parameters in a record on its own stack and blocks in a progress dialog while
 * the worker runs the matching job. The job writes its outcome into the record, posts the close
 * and goes idle. Only then does the starter read the record, restart the idle job and tell the
 * windows what changed. Errors are handled on the worker, so a starter sees just the flags in the
 * record.
 */
#include "execution/WorkerJobs.h"

#include "execution/BreakTable.h"
#include "execution/CommandFile.h"
#include "execution/CoreSwitch.h"
#include "execution/ErrorRecovery.h"
#include "execution/JobFrame.h"
#include "execution/Neighbours.h"
#include "execution/RunCommands.h"
#include "execution/RunControl.h"
#include "execution/Worker.h"
#include "foundation/AppMessages.h"
#include "foundation/PlainFile.h"
#include "foundation/Thread.h"
#include "probe/CpuDefinition.h"
#include "probe/Download.h"
#include "probe/Link.h"
#include "probe/MemoryPages.h"
#include "probe/TargetFill.h"
#include "res/StringTable.h"
#include "shell/core/FrameFacade.h"
#include "shell/core/MessageQueue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t kMsgReading = 2023;
constexpr uint32_t kMsgSetupCommands = 2024;
constexpr uint32_t kMsgNoCommandFile = 2025;
constexpr uint32_t kMsgDownloading = 2028;
constexpr uint32_t kMsgFilling = 2015;
constexpr uint32_t kMsgLoading = 2017;
constexpr uint32_t kMsgSaving = 2018;
constexpr uint32_t kStatusWaitMs = 1000;
constexpr uint32_t kBlockTimeoutMs = 1000;
// Both chunk sizes are multiples of 8, so a chunk holds a whole number of elements of each
// supported size. Data below 1 MiB moves in 4 KiB steps, larger data in 16 KiB steps.
constexpr uint32_t kSmallChunk = 4096;
constexpr uint32_t kLargeChunk = 0x4000;
constexpr uint64_t kLargeFileSize = 0x100000;

// Outcome of the latest memory starter: whether it was done, the start, and the address of the
// last element moved. An end one element below the start means that nothing was moved.
SMemoryJobResult LastMemoryJob;

// Unsupported sizes fall back to bytes, so 3 or 0 gives 1. The jobs divide by the result and rely
// on it not being zero.
int ElementSize(int requested, bool allowEight = true)
{
    return (requested == 2 || requested == 4 || (allowEight && requested == 8)) ? requested : 1;
}

// --- Parameter records (on the starter's stack) ------------------------------------------------------------

struct SJobRecord {
    // Borrowed from RunUnderProgress, which destroys the dialog when it returns; the pointer must
    // not be used after that.
    IProgressDialog* dialog = nullptr;
    // Set as the last act of a successful step, so an error or a cancel leaves it false.
    bool done = false;
};

// Carries two results because the job has two stages: done is set once the file is read,
// downloaded once the download after it is through. A failed download therefore shows as done
// without downloaded.
struct SProgramReadRecord {
    IProgressDialog* dialog = nullptr;
    bool done = false;
    bool downloaded = false;
    std::string path;
    bool download = false;
    bool downloadBoth = false;
};

struct SKernelReadRecord {
    IProgressDialog* dialog = nullptr;
    bool done = false;
    std::string path;
};

// Shared by fill, load and save. For fill and save the end is first an input, the last address of
// the range, and then becomes the result; for load it is a result only, as the file's length
// decides it.
struct SMemoryRecord {
    IProgressDialog* dialog = nullptr;
    uint32_t start = 0;
    uint32_t end = 0;  // updated to the last element written
    uint32_t value = 0;
    // The upper 32 bits of an eight-byte fill value; smaller elements ignore it.
    uint32_t value2 = 0;
    // Bytes per progress step of a fill. Load and save choose their own from the data size.
    uint32_t chunk = 0;
    std::string path;
    bool swap = false;
    bool done = false;
    int elementSize = 1;
};

// Runs the job from inside the dialog's loop. The dialog must be in the record before the
// hand-over, since the job fetches it first thing, and both objects must outlive the loop because
// the worker uses them by address.
template <class Record> void RunUnderProgress(WorkerJob job, Record& record)
{
    std::unique_ptr<IProgressDialog> dialog = CreateJobProgressDialog();
    record.dialog = dialog.get();
    dialog->Run([&] { RunWorkerJobWithArgument(job, &record); });
}

// The cast is unchecked: the type named by the job must be the one its starter passed to
// RunUnderProgress.
template <class Record> Record& JobRecord() { return *static_cast<Record*>(GetWorkerJobArgument()); }

// The job's last touch of its record and dialog: the starter may destroy both once the dialog
// closed.
void CloseAndIdle(IProgressDialog* dialog)
{
    // The close must be posted before idling: the idle loop returns only for a new job, and until
    // the close arrives the starter is still waiting in the dialog.
    dialog->PostClose();
    WorkerIdleLoop();
}

// The linkage is checked even after a cancel. A cancel then ends at the dialog, while any other
// error changes the target state before it is posted.
void HandleProgressJobError(const CError& error, IProgressDialog* dialog)
{
    CheckLinkageAfterError();
    if (error.GetCode() == ERR_CANCELLED) {
        dialog->PostCancelled();
        return;
    }
    ApplyErrorToTargetState(error);
    PostError(error);
}

// A memory job that fails keeps the range it got through in its record; a cancel is reported by
// the dialog, anything else is applied to the state and posted.
void HandleMemoryJobError(const CError& error, IProgressDialog* dialog, SMemoryRecord& record)
{
    // Returns with done still true, as the memory jobs set it at their start. A cancelled job thus
    // counts as done for the part it got through, and its starter goes on with that shorter range.
    if (error.GetCode() == ERR_CANCELLED) {
        dialog->PostCancelled();
        return;
    }
    record.done = false;
    ApplyErrorToTargetState(error);
    PostError(error);
}

// Keeps a failure to program the breaks from leaving the starter, which still has to restart the
// idle job and refresh the windows.
void ProgramBreaksReported()
{
    try {
        ProgramAllBreaks();
    } catch (const CError& error) {
        ReportError(error);
    }
}

void DownloadCurrentProgram(IProgressDialog* dialog)
{
    dialog->SetText(LoadResourceString(kMsgDownloading));
    CMemoryChunk image;
    ProgramSlots().ReadProgramImage(image, dialog->GetMonitor());
    DownloadImage(dialog->GetMonitor(), image);
}

bool IsSlotLoaded(int slot) { return ProgramSlots().IsSlotProgramLoaded(slot); }

// --- Progress jobs (worker thread) -----------------------------------------------------------------------

// The frame of the progress jobs that run one step: the step, the record's result, the error
// report, then the dialog closed and the worker back to idle.
void RunProgressStep(void (*step)(IProgressDialog*))
{
    SJobRecord& record = JobRecord<SJobRecord>();
    IProgressDialog* dialog = record.dialog;
    RunGuardedJob(
        [&] {
            step(dialog);
            // Skipped when the step throws, which is how the starter learns of a failure or a
            // cancel.
            record.done = true;
        },
        [&](const CError& error) { HandleProgressJobError(error, dialog); });
    CloseAndIdle(dialog);
}

void CommandFileJob() { RunProgressStep(&RunContextCommandFile); }

void DownloadJob() { RunProgressStep(&DownloadStep); }

void DownloadBothJob() { RunProgressStep(&DownloadBothStep); }

// Reads the program and, when the record asks for it, downloads it in the same job and under the
// same dialog. One error handler covers both stages, so a failed or cancelled download unloads the
// program as well.
void ProgramReadJob()
{
    SProgramReadRecord& record = JobRecord<SProgramReadRecord>();
    IProgressDialog* dialog = record.dialog;
    RunGuardedJob(
        [&] {
            ReadProgramStep(dialog, record.path.c_str());
            // Set before the download so that the starter can tell a failed read from a failed
            // download.
            record.done = true;
            if (record.download) {
                if (record.downloadBoth)
                    DownloadBothStep(dialog);
                else
                    DownloadStep(dialog);
                record.downloaded = true;
            }
        },
        [&](const CError& error) {
            // A half-read program must not stay behind in the slot.
            ProgramSlots().UnloadCurrentProgram();
            // The unload changed what is loaded, and the recompute in ReadProgramStep is not
            // reached when the load throws.
            RecomputeProgramBits();
            HandleProgressJobError(error, dialog);
        });
    CloseAndIdle(dialog);
}

// Reads a file into the kernel slot instead of the application's. Each entry into that slot is
// paired with a leave, on the error path too, so that later slot calls act on the application's
// program again.
void KernelReadJob()
{
    SKernelReadRecord& record = JobRecord<SKernelReadRecord>();
    IProgressDialog* dialog = record.dialog;
    IProgramSlots& programs = ProgramSlots();
    RunGuardedJob(
        [&] {
            programs.EnterKernelSlot();
            try {
                ReadProgramStep(dialog, record.path.c_str());
            } catch (...) {
                // Leaves before passing the error on, because the handler below enters the slot
                // afresh.
                programs.LeaveKernelSlot();
                throw;
            }
            programs.LeaveKernelSlot();
            record.done = true;
        },
        [&](const CError& error) {
            // The slot was left when the read failed, so it is entered again; otherwise the unload
            // would hit the application's program instead of the half-read kernel.
            programs.EnterKernelSlot();
            programs.UnloadCurrentProgram();
            programs.LeaveKernelSlot();
            RecomputeProgramBits();
            HandleProgressJobError(error, dialog);
        });
    CloseAndIdle(dialog);
}

// --- Memory fill, load and save ---------------------------------------------------------------------------

void SleepOneMillisecond() { SleepMilliseconds(1); }

// The count is in elements, not bytes. Narrow elements take the low part of the value: 0x12345678
// fills words with 0x5678 and bytes with 0x78.
void FillElements(uint32_t address, uint32_t count, int elementSize, uint32_t value, uint32_t value2)
{
    switch (elementSize) {
    case 8: FillMemoryQuads(address, count, value, value2); break;
    case 4: FillMemoryLongs(address, count, value); break;
    case 2: FillMemoryWords(address, count, static_cast<uint16_t>(value)); break;
    default: FillMemoryBytes(address, count, static_cast<uint8_t>(value)); break;
    }
    // Each fill command is followed by a wait on the probe's status before the caller goes on to
    // the next chunk.
    WaitProbeStatus(kStatusWaitMs, &SleepOneMillisecond);
}

// The resource string takes start, end, a digit count and the value. The digit count is two per
// byte, so a word is shown with four digits and a quad with sixteen.
std::string FillText(uint32_t start, uint32_t end, uint32_t value, uint32_t value2, int elementSize)
{
    std::string format = LoadResourceString(kMsgFilling);
    char text[160];
    if (elementSize == 8) {
        // The string's value field is meant for 32 bits, so it is widened for the 64-bit argument.
        // An upper half of 1 and a lower half of 2 then print as 0000000100000002.
        const size_t at = format.find("%0*X");
        if (at != std::string::npos)
            format.replace(at, 4, "%0*llX");
        std::snprintf(text, sizeof text, format.c_str(), start, end, 16,
                      static_cast<unsigned long long>(uint64_t(value2) << 32 | value));
    } else {
        // Masks the value to what is really written, 0xFFFF for words. Four bytes need their own
        // case because shifting a 32-bit one by 32 is undefined.
        std::snprintf(text, sizeof text, format.c_str(), start, end, 2 * elementSize,
                      value & (elementSize == 4 ? 0xFFFFFFFFu : (1u << (8 * elementSize)) - 1));
    }
    return text;
}

void FillJob()
{
    SMemoryRecord& record = JobRecord<SMemoryRecord>();
    IProgressDialog* dialog = record.dialog;
    const uint32_t n = static_cast<uint32_t>(record.elementSize);
    const uint32_t start = record.start, end = record.end;
    // Assumed done from the start; HandleMemoryJobError clears it for errors other than a cancel.
    record.done = true;
    record.end = start - n;  // nothing filled yet
    RunGuardedJob(
        [&] {
            dialog->SetText(FillText(start, end, record.value, record.value2, record.elementSize));
            IProgressMonitor* monitor = dialog->GetMonitor();
            const uint32_t chunk = record.chunk;
            // Counted in 64 bits: the range 0 to 0xFFFFFFFF has 0x100000000 bytes, which would
            // wrap to zero in 32.
            monitor->Begin(static_cast<uint32_t>((uint64_t(end) - start + 1) / chunk));
            // One less than the byte count of an inclusive range, so the loop leaves at least one
            // element for the fill after it. With bytes from 0x1000 to 0x10FF and chunk 0x80, it
            // starts at 0xFF, one pass leaves 0x7F, and the last fill does the 0x80 bytes from
            // 0x1080.
            uint32_t remaining = end - start;
            uint32_t position = start;
            uint32_t step = 0;
            while (remaining >= chunk) {
                FillElements(position, chunk / n, record.elementSize, record.value, record.value2);
                position += chunk;
                // Recorded before the cancel check, so that a cancel still counts the chunk just
                // filled.
                record.end = position - n;
                monitor->SetPosition(++step);
                if (monitor->IsCancelled())
                    throw CError(ERR_CANCELLED);
                remaining -= chunk;
            }
            FillElements(position, (end - position) / n + 1, record.elementSize, record.value, record.value2);
            record.end = end;
        },
        [&](const CError& error) { HandleMemoryJobError(error, dialog, record); });
    CloseAndIdle(dialog);
}

// The count is in elements; the buffer must hold count times the element size in bytes.
void WriteElements(const uint8_t* buffer, uint32_t address, uint32_t count, int elementSize)
{
    switch (elementSize) {
    case 8: WriteMemoryQuads(buffer, address, count, kBlockTimeoutMs); break;
    case 4: WriteMemoryLongs(buffer, address, count, kBlockTimeoutMs); break;
    case 2: WriteMemoryWords(buffer, address, count, kBlockTimeoutMs); break;
    default: WriteMemoryBytes(buffer, address, count, kBlockTimeoutMs); break;
    }
}

void ReadElements(uint8_t* buffer, uint32_t address, uint32_t count, int elementSize)
{
    switch (elementSize) {
    case 8: ReadMemoryQuads(buffer, address, count, kBlockTimeoutMs); break;
    case 4: ReadMemoryLongs(buffer, address, count, kBlockTimeoutMs); break;
    case 2: ReadMemoryWords(buffer, address, count, kBlockTimeoutMs); break;
    default: ReadMemoryBytes(buffer, address, count, kBlockTimeoutMs); break;
    }
}

// Closes the file however the job's scope is left, including by a cancel or a link error thrown
// between chunks.
struct SFileCloser {
    std::FILE* file = nullptr;
    ~SFileCloser()
    {
        if (file)
            std::fclose(file);
    }
};

// Moves the elements from start to end between the target and a file, a chunk at a time:
// transfer(address, count) moves count elements at the address through the buffer. The record
// keeps the last element moved before each progress step; a cancel ends the transfer between
// chunks. The caller records the end once the whole range is through.
template <class Transfer>
void TransferInChunks(SMemoryRecord& record, IProgressMonitor* monitor, uint32_t end, uint32_t chunk,
                      Transfer transfer)
{
    const uint32_t n = static_cast<uint32_t>(record.elementSize);
    uint32_t position = record.start;
    uint32_t step = 0;
    // The end is the address of the last element, not the one after it. For 0x2000 bytes of longs
    // from 0 the end is 0x1FFC: with chunk 0x1000 one pass runs, then 0xFFC is left and the final
    // transfer moves 0xFFC / 4 + 1 = 0x400 longs. That is exactly one chunk, so the buffer is
    // never outgrown.
    while (end - position >= chunk) {
        transfer(position, chunk / n);
        position += chunk;
        record.end = position - n;
        monitor->SetPosition(++step);
        if (monitor->IsCancelled())
            throw CError(ERR_CANCELLED);
    }
    // No cancel is looked for after this last piece, so a transfer that gets here and succeeds
    // counts as complete.
    transfer(position, (end - position) / n + 1);
}

// Writes a file's contents to target memory from the start address on. The last address comes from
// the file's length and goes back to the starter in the record.
void LoadJob()
{
    SMemoryRecord& record = JobRecord<SMemoryRecord>();
    IProgressDialog* dialog = record.dialog;
    const int n = record.elementSize;
    const uint32_t start = record.start;
    record.done = true;
    record.end = start - n;
    RunGuardedJob(
        [&] {
            SFileCloser input{OpenRegularFileForReading(record.path.c_str())};
            if (!input.file)
                throw CError(ERR_FILE_OPEN);
            struct stat info { };
            if (fstat(fileno(input.file), &info) != 0)
                throw CError(ERR_FILE_IO);
            // Rounded down to whole elements: a file of 10 bytes loaded as longs gives 8, and the
            // last two bytes are not loaded.
            const uint64_t size = static_cast<uint64_t>(info.st_size) / n * n;
            // A file shorter than one element holds nothing to load.
            if (size == 0)
                throw CError(ERR_FILE_IO);
            uint32_t end = static_cast<uint32_t>(start + size - n);
            // A file reaching past the top of memory is cut there. From 0xFFFFFF00, 0x200 bytes of
            // longs would end at 0xFC after wrapping, which is below the start, so the end becomes
            // 0xFFFFFFFC. Sizes above 4 GiB are tested separately, as their wrapped end could land
            // above the start.
            if (size > 0x100000000ull || end < start)
                end = static_cast<uint32_t>(0x100000000ull - n);  // the top element of the address space
            const uint32_t chunk = size < kLargeFileSize ? kSmallChunk : kLargeChunk;
            IProgressMonitor* monitor = dialog->GetMonitor();
            monitor->Begin(static_cast<uint32_t>(size / chunk));
            dialog->SetText(FormatResource(kMsgLoading, start, end));
            std::vector<uint8_t> buffer(chunk);
            TransferInChunks(record, monitor, end, chunk, [&](uint32_t address, uint32_t count) {
                const size_t bytes = size_t(count) * n;
                // The length was taken before reading, so a short read means an error or a file
                // that shrank meanwhile; the job stops before this chunk is written.
                if (std::fread(buffer.data(), 1, bytes, input.file) != bytes)
                    throw CError(ERR_FILE_IO);
                // Swapped in the buffer between reading and writing; the save applies the same
                // call after reading the target.
                SwapMemoryFileElements(buffer.data(), count, n, record.swap);
                WriteElements(buffer.data(), address, count, n);
            });
            record.end = end;
        },
        [&](const CError& error) { HandleMemoryJobError(error, dialog, record); });
    CloseAndIdle(dialog);
}

// The save goes to a new file beside the destination, which replaces the destination only when
// every byte is written: an older file is never left half overwritten.
class CSaveFile {
public:
    // Either leaves an open temporary file or throws. The destructor does not run for a half-built
    // object, so the failure path below closes the descriptor and removes the file itself.
    explicit CSaveFile(const std::string& path) : m_path(path)
    {
        const int descriptor = CreateTemporaryBeside(path, &m_temporary);
        if (descriptor < 0)
            throw CError(ERR_FILE_OPEN);
        struct stat existing { };
        // The new file takes over the permission bits of the one it will replace, or 0644 when
        // there is none.
        fchmod(descriptor, stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644);
        m_file = fdopen(descriptor, "wb");
        if (!m_file) {
            close(descriptor);
            std::remove(m_temporary.c_str());
            throw CError(ERR_FILE_OPEN);
        }
    }
    // A file still held here was never committed, so the temporary is dropped and the destination
    // stays as it was.
    ~CSaveFile()
    {
        if (m_file) {
            std::fclose(m_file);
            std::remove(m_temporary.c_str());
        }
    }
    void Write(const uint8_t* data, size_t count)
    {
        if (std::fwrite(data, 1, count, m_file) != count)
            throw CError(ERR_FILE_WRITE);
    }
    void Commit()
    {
        std::FILE* file = m_file;
        // Cleared first so that the destructor neither closes the file again nor removes anything.
        // Commit can therefore be called once only, with no Write after it.
        m_file = nullptr;
        // On the disk before it replaces the old file: a crash after the rename finds it whole.
        const bool synced = std::fflush(file) == 0 && ::fsync(fileno(file)) == 0;
        // The close comes first in the condition so that it happens even when the sync failed; the
        // rename is reached only if both succeeded.
        if (std::fclose(file) != 0 || !synced || std::rename(m_temporary.c_str(), m_path.c_str()) != 0) {
            std::remove(m_temporary.c_str());
            throw CError(ERR_FILE_WRITE);
        }
    }

private:
    std::string m_path;
    std::string m_temporary;
    std::FILE* m_file = nullptr;
};

void SaveJob()
{
    SMemoryRecord& record = JobRecord<SMemoryRecord>();
    IProgressDialog* dialog = record.dialog;
    const int n = record.elementSize;
    const uint32_t start = record.start;
    // Must be worked out before the record's end is overwritten below. The end is inclusive:
    // 0x1000 to 0x1009 is 10 bytes, which as longs rounds down to 8. The 64-bit sum keeps the full
    // address range from becoming zero.
    const uint64_t size = (uint64_t(record.end) - start + 1) / n * n;
    record.done = true;
    record.end = start - n;
    RunGuardedJob(
        [&] {
            CSaveFile output(record.path);
            if (size == 0) {  // less than one element: the file is left empty
                output.Commit();
                return;
            }
            const uint32_t end = static_cast<uint32_t>(start + size - n);
            const uint32_t chunk = size < kLargeFileSize ? kSmallChunk : kLargeChunk;
            IProgressMonitor* monitor = dialog->GetMonitor();
            monitor->Begin(static_cast<uint32_t>(size / chunk));
            dialog->SetText(FormatResource(kMsgSaving, start, end));
            std::vector<uint8_t> buffer(chunk);
            TransferInChunks(record, monitor, end, chunk, [&](uint32_t address, uint32_t count) {
                ReadElements(buffer.data(), address, count, n);
                SwapMemoryFileElements(buffer.data(), count, n, record.swap);
                output.Write(buffer.data(), size_t(count) * n);
            });
            // A cancel or a read error throws past this line, so the destination changes only for
            // a complete save.
            output.Commit();
            record.end = end;
        },
        [&](const CError& error) { HandleMemoryJobError(error, dialog, record); });
    CloseAndIdle(dialog);
}

}  // namespace

// --- Steps ------------------------------------------------------------------------------------------------

void RunContextCommandFile(IProgressDialog* dialog)
{
    // Cleared before the run, so a command file that throws leaves the bit off.
    ClearTargetStateBits(TS_COMMAND_FILE_DONE);
    const int context = GetCurrentCore();
    const std::string path = GetContextCommandFile(context);
    if (!path.empty()) {
        dialog->SetText(FormatResource(kMsgSetupCommands, path.c_str()));
        RunCommandFile(dialog->GetMonitor(), context);
        SetTargetStateBits(TS_COMMAND_FILE_DONE);
    } else {
        dialog->SetText(LoadResourceString(kMsgNoCommandFile));
    }
    // The set-up may have moved the PC: each core's stop PC is read again.
    InitRunControl();
}

// The command file of the current core, if set to run before downloads, comes first; an error in
// it prevents the download.
void DownloadStep(IProgressDialog* dialog)
{
    if (GetCommandFileBeforeDownload(GetCurrentCore()))
        RunContextCommandFile(dialog);
    DownloadCurrentProgram(dialog);
}

// Works through core 0 and then core 1. Each must be selected before its command file runs,
// because RunContextCommandFile takes its context from the current core.
void DownloadBothStep(IProgressDialog* dialog)
{
    const int remembered = GetCurrentCore();
    if (remembered != 0)
        SelectCoreQuiet(0);
    if (GetCommandFileBeforeDownload(0))
        RunContextCommandFile(dialog);
    if (IsSlotLoaded(0))
        DownloadCurrentProgram(dialog);
    SelectCoreQuiet(1);
    if (GetCommandFileBeforeDownload(1))
        RunContextCommandFile(dialog);
    // In shared mode the one program was already sent through core 0, so core 1 gets just its
    // command file.
    const bool shared = ProgramSlots().IsSharedProgramMode();
    if (!shared && IsSlotLoaded(1))
        DownloadCurrentProgram(dialog);
    // Core 1 is already selected at this point, so only another remembered core needs a switch
    // back.
    if (remembered != 1)
        SelectCoreQuiet(remembered);
}

// Loads into whichever slot is current; KernelReadJob enters the kernel slot before calling it.
void ReadProgramStep(IProgressDialog* dialog, const char* path)
{
    dialog->SetText(FormatResource(kMsgReading, path));
    ProgramSlots().LoadProgramFile(dialog->GetMonitor(), path);
    RecomputeProgramBits();
}

// --- Starters --------------------------------------------------------------------------------------------

bool ExecuteCommandFileJob()
{
    SJobRecord record;
    RunUnderProgress(&CommandFileJob, record);
    // The worker has already reported the error or the cancel, so the starter just returns.
    if (!record.done)
        return false;
    ProgramBreaksReported();
    RestartIdleJobKeepingRunState();
    SendToAllMainFrames(UWM_TARGET_REFRESH);
    return true;
}

namespace {

// A command file may have changed anything on the target, so the windows refresh completely.
// Without one, just the program's address range is announced as written, and nothing if it has no
// range.
void FinishDownload(bool commandFileRan)
{
    ProgramBreaksReported();
    RestartIdleJobKeepingRunState();
    if (commandFileRan) {
        SendToAllMainFrames(UWM_TARGET_REFRESH);
        return;
    }
    SCodeRange range;
    if (ProgramSlots().GetProgramAddressRange(range))
        NotifyMemoryWritten(range.start, range.length);
}

}  // namespace

bool DownloadProgramJob()
{
    SJobRecord record;
    RunUnderProgress(&DownloadJob, record);
    // Also clears the flag when the download failed. ReadProgramJob reads it to decide whether a
    // newly read program is downloaded at once.
    SetDownloadFlag(record.done);
    if (!record.done)
        return false;
    FinishDownload(GetCommandFileBeforeDownload(GetCurrentCore()));
    return true;
}

bool DownloadProgramsJob()
{
    SJobRecord record;
    RunUnderProgress(&DownloadBothJob, record);
    const int current = GetCurrentCore();
    SetDownloadFlag(record.done);
    // The flag is set once under each core, 1 - current being the other one, and the original core
    // is selected again afterwards.
    SelectCore(1 - current);
    SetDownloadFlag(record.done);
    SelectCore(current);
    if (!record.done)
        return false;
    FinishDownload(GetCommandFileBeforeDownload(0) || GetCommandFileBeforeDownload(1));
    return true;
}

bool ReadProgramJob(const char* path)
{
    SProgramReadRecord record;
    record.path = path ? path : "";
    record.download = GetDownloadFlag();
    // With one program shared by two cores, the download has to take both cores through their
    // set-up, not just the current one.
    record.downloadBoth = DualCoreMode != EDualCoreMode::SingleCore && ProgramSlots().IsSharedProgramMode();
    RunUnderProgress(&ProgramReadJob, record);
    if (!record.done)
        return false;
    LinuxAwareness().LookUpApplicationMain(true);
    // When a download was asked for, the read alone is not a success.
    if (record.download && !record.downloaded)
        return false;
    RestartIdleJobKeepingRunState();
    return true;
}

bool ReadLinuxKernelJob(const char* path)
{
    SKernelReadRecord record;
    record.path = path ? path : "";
    RunUnderProgress(&KernelReadJob, record);
    if (!record.done)
        return false;
    LinuxAwareness().LookUpKernelSymbols(true);
    // A kernel without the task list is reported to the user but stays loaded, and the job still
    // returns true.
    if (!LinuxAwareness().HasKernelTaskList())
        PostError(CError(ERR_NOT_SUPPORTED));
    RestartIdleJobKeepingRunState();
    return true;
}

void FillMemoryJob(uint32_t start, uint32_t end, uint32_t chunk, uint32_t value, uint32_t value2,
                   int elementSize)
{
    SMemoryRecord record;
    record.elementSize = ElementSize(elementSize);
    const uint32_t n = static_cast<uint32_t>(record.elementSize);
    // The chunk must be a positive whole number of elements, or the fill would never advance.
    chunk -= chunk % n;
    // A chunk of 10 with longs has become 8 by now, and a chunk of 3 has become 0 and is raised to
    // 4.
    if (chunk == 0)
        chunk = n;
    record.start = start;
    record.end = end;
    record.chunk = chunk;
    record.value = value;
    record.value2 = value2;
    // Stored before the range check, so a reversed range reports not done and nothing filled, not
    // the result of an earlier job.
    LastMemoryJob = {false, start, start - n};
    if (end < start)
        return;
    RunUnderProgress(&FillJob, record);
    LastMemoryJob = {record.done, start, record.end};
    if (!record.done)
        return;
    RestartIdleJobKeepingRunState();
    // The end is the last element's address, so one element is added: 0x1000 to 0x107C in longs is
    // 0x80 bytes. After a cancel this covers just the chunks that were filled.
    NotifyMemoryWritten(start, record.end - start + n);
}

void LoadMemoryJob(uint32_t start, int elementSize, const char* path, bool swap)
{
    SMemoryRecord record;
    record.elementSize = ElementSize(elementSize);
    record.start = start;
    record.path = path ? path : "";
    record.swap = swap;
    RunUnderProgress(&LoadJob, record);
    // Stored for failures too, so the caller can see how far the load got.
    LastMemoryJob = {record.done, start, record.end};
    if (!record.done)
        return;
    RestartIdleJobKeepingRunState();
    NotifyMemoryWritten(start, record.end + record.elementSize - start);
}

void SaveMemoryJob(uint32_t start, uint32_t end, int elementSize, const char* path, bool swap)
{
    SMemoryRecord record;
    record.elementSize = ElementSize(elementSize);
    record.start = start;
    record.end = end;
    record.path = path ? path : "";
    record.swap = swap;
    LastMemoryJob = {false, start, start - record.elementSize};
    if (end < start)
        return;
    RunUnderProgress(&SaveJob, record);
    LastMemoryJob = {record.done, start, record.end};
    if (!record.done)
        return;
    // Target memory was only read, so no write is announced, unlike after a fill or a load.
    RestartIdleJobKeepingRunState();
}

SMemoryJobResult GetLastMemoryJobResult() { return LastMemoryJob; }

// Works in place and counts elements, not bytes. Single bytes have no order to change, and the
// swap choice is passed on to the helpers.
void SwapMemoryFileElements(uint8_t* buffer, uint32_t count, int elementSize, bool swap)
{
    switch (elementSize) {
    case 2: SwapWordsForTarget(swap, buffer, count); break;
    case 4: SwapLongsForTarget(swap, buffer, count); break;
    case 8: SwapQuadsForTarget(swap, buffer, count); break;
    default: break;
    }
}

// --- The basic progress dialog -------------------------------------------------------------------------

CBasicProgressDialog::CBasicProgressDialog() : m_queue(std::make_shared<CMessageQueue>())
{
    m_queue->SetHandler([this](const SMessage& message) -> intptr_t {
        switch (message.message) {
        case UWM_PROGRESS_TEXT: {
            // The lock is shared with Texts, which copies the list and so may be called from
            // another thread.
            std::lock_guard lock(m_mutex);
            m_texts.push_back(message.text);
            LogLine(message.text);
            return 1;
        }
        case UWM_PROGRESS_CANCELLED: m_cancelShown = true; return 1;
        case UWM_PROGRESS_CLOSE: m_closed = true; return 1;
        default: return 0;
        }
    });
}

// The handler refers to this object, while the worker may still hold the queue through its own
// pointer; closing it ends the queue's use before the members go.
CBasicProgressDialog::~CBasicProgressDialog() { m_queue->Close(); }

void CBasicProgressDialog::Run(const std::function<void()>& startJob)
{
    // Reset before the job starts, so that a second Run does not end on the close of the first.
    m_closed = false;
    startJob();
    while (!m_closed) {
        if (!m_queue->DispatchNext()) {
            // Served while the dialog's own queue is empty: the worker may be blocked in a
            // synchronous send to a main window and would otherwise never reach its close.
            ServeWorkerMessages();
            SleepMilliseconds(1);
        }
    }
}

void CBasicProgressDialog::SetText(const std::string& text)
{
    const std::shared_ptr<CMessageQueue> queue = m_queue;
    queue->Send(SMessage{UWM_PROGRESS_TEXT, 0, 0, text});
}

void CBasicProgressDialog::PostCancelled()
{
    const std::shared_ptr<CMessageQueue> queue = m_queue;
    queue->Post(UWM_PROGRESS_CANCELLED);
}

void CBasicProgressDialog::PostClose()
{
    // The local pointer keeps the queue alive through the call. Once the close is dispatched the
    // starter may destroy the dialog, while the worker is still returning from Post.
    const std::shared_ptr<CMessageQueue> queue = m_queue;
    queue->Post(UWM_PROGRESS_CLOSE);
}

std::vector<std::string> CBasicProgressDialog::Texts() const
{
    std::lock_guard lock(m_mutex);
    return m_texts;
}

void CBasicProgressDialog::Begin(uint32_t) { m_base = 0; }
void CBasicProgressDialog::SetPosition(uint32_t position) { Show(position); }
void CBasicProgressDialog::SetStep(uint32_t step) { m_step = step; }
void CBasicProgressDialog::SetOffsetPosition(uint32_t offset) { Show(m_base + offset); }
// Moves the base itself, unlike SetOffsetPosition, which shows a position relative to it. With a
// step of 10, two calls bring the base to 20, and an offset of 5 then shows 25.
void CBasicProgressDialog::Step()
{
    m_base += m_step;
    Show(m_base);
}
bool CBasicProgressDialog::IsCancelled() { return m_cancelled; }
// Nothing is drawn; a position at or past a non-zero m_cancelAt requests a cancel. With 3, a fill
// stops after its third chunk, because the job asks IsCancelled right after SetPosition. Begin
// does not clear the request.
void CBasicProgressDialog::Show(uint32_t position)
{
    if (m_cancelAt != 0 && position >= m_cancelAt)
        m_cancelled = true;
}

// Falls back to the basic dialog when no dialog provider is set or the provider returns null, so
// the jobs can count on having one.
std::unique_ptr<IProgressDialog> CreateJobProgressDialog()
{
    if (IExecutionDialogs* dialogs = GetExecutionDialogs())
        if (std::unique_ptr<IProgressDialog> dialog = dialogs->CreateProgressDialog())
            return dialog;
    return std::make_unique<CBasicProgressDialog>();
}
