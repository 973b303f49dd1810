/*
 * Follows one Linux application on an SH-4 or SH-4A target by walking the kernel's task list and
 * giving memory accesses the process's address translation. Kernel symbols and the address of main
 * together make tracking active, which installs the access hook. After a stop, tracking quiets the
 * peripherals, takes a TLB snapshot and scans the tasks, and may run the target on until the
 * application's ASID is current; the saved peripherals go back before a run. An access through the
 * hook is filtered, translated with the MMU's translation off, and then ended, sharing State,
 * Snapshot and Chip.
 */
#include "execution/LinuxApplication.h"

#include "execution/BreakCommands.h"
#include "execution/JobFrame.h"
#include "execution/Neighbours.h"
#include "execution/RunControl.h"
#include "execution/SoftBreak.h"
#include "foundation/Error.h"
#include "foundation/Thread.h"
#include "probe/CpuDefinition.h"
#include "probe/Opcodes.h"
#include "probe/ProbeCommandBuffer.h"
#include "probe/TargetMemory.h"
#include "probe/TargetRegister.h"
#include "shell/core/FrameFacade.h"

#include <filesystem>
#include <initializer_list>
#include <vector>

namespace {

constexpr uint32_t kMmuControlRegister = 0xFF000010;  // MMUCR; bit 0 turns address translation on
constexpr uint32_t kAddressTranslationOn = 0x00000001;
constexpr uint8_t kGoCommand = 0xA4;
constexpr uint8_t kForceStop = 0xA8;
constexpr uint32_t kRunUntilAsidTimeoutMs = 5000;
constexpr uint32_t kPageInTimeoutMs = 8000;
constexpr uint32_t kForceStopWaitMs = 100;
constexpr uint32_t kKernelStackReturnOffset = 8160;
// A stop in another process runs the target on until the application's ASID; each such stop is
// handled like any other, so the number of times in a row is bounded.
constexpr int kMaxAsidRuns = 8;

// The load stub: NOP, MOV.L @R1,R0, BRK, NOP.
constexpr uint16_t kPageInStub[4] = {0x0009, 0x6012, 0x003B, 0x0009};

// One instance holds the mode, the symbol lookups and the last scan. inApplication is the finding
// of the last scan, while controlAllowed may lag behind it until SyncApplicationControl copies it
// over and switches software break planting.
struct SLinuxState {
    bool setting = false;
    bool settingChanged = false;
    bool active = false;
    bool inApplication = true;
    bool controlAllowed = true;
    uint32_t mainAddress = 0;
    uint32_t resumeAddress = 0;
    SKernelLayout layout;
    std::vector<LinuxTaskRecord> tasks;
    LinuxTaskRecord currentTask;
    // The translation of the access in progress.
    bool mmuControlKept = false;
    uint32_t keptMmuControl = 0;
    uint32_t translatedVirtual = 0;
    uint32_t translatedPhysical = 0;
    int asidRunDepth = 0;
    uint32_t pageInTimeoutMs = kPageInTimeoutMs;
};

SLinuxState State;
TlbSnapshot Snapshot;

// --- Chip hooks ---------------------------------------------------------------------------------------

struct SSavedPeripherals {
    // One set of slots serves both chips, and each chip's freeze and restore pair gives them its
    // own meaning. A second freeze without a restore between would save the quieted values over
    // the real ones.
    uint8_t bytes[2] = {};
    uint16_t words[3] = {};
    uint32_t longValue = 0;
};
SSavedPeripherals Saved;

// Uploads the instruction words and runs them with the address as parameter (in R4's slot).
void RunCacheWords(std::initializer_list<uint16_t> words, uint32_t address)
{
    PushByte(PROBE_OPEN_GROUP);
    PushByte(PROBE_RUN_CODE_WITH_PARAMETER);
    PushByte(static_cast<uint8_t>(words.size()));
    for (uint16_t word : words)
        PushWord(word);
    PushLong(address);
    PushByte(PROBE_CLOSE_GROUP);
}

// One reply byte within the time-out; false when none came.
bool WaitReplyByte(uint8_t& byte, uint32_t timeoutMs)
{
    const CTimeout timeout(timeoutMs);
    for (;;) {
        if (PollReplyByte(byte))
            return true;
        if (timeout.IsExpired())
            return false;
        SleepMilliseconds(1);
    }
}

// Starts the target and returns the first reply byte, the stop reason that
// TrackApplicationAfterStop hands to ReceiveStopReport. After 5000 ms of silence it throws a
// target time-out whose detail number tells the chip: 23 for SH-4A, 24 for SH-4.
uint8_t RunAndWait(uint32_t timeoutDetail)
{
    PushByte(kGoCommand);
    FlushCommands();
    uint8_t byte = 0;
    if (!WaitReplyByte(byte, kRunUntilAsidTimeoutMs))
        throw CError(ERR_TARGET_TIMEOUT, timeoutDetail);
    return byte;
}

// Saves the registers before any is written, then writes the quiet values. The word at 0xFFD80010
// only loses bit 8 (0x01E0 becomes 0x00E0), and the long write carries 0xA5 in its top byte.
void FreezeSh4a()
{
    Saved.bytes[0] = ReadMemoryByteDirect(0xFFD80004);
    Saved.bytes[1] = ReadMemoryByteDirect(0xFFDC0004);
    Saved.words[0] = ReadMemoryWordDirect(0xFFD80010);
    Saved.words[1] = ReadMemoryWordDirect(0xFFD40000);
    Saved.words[2] = ReadMemoryWordDirect(0xFFD40004);
    Saved.longValue = ReadMemoryLongDirect(0xFFCC0004);
    WriteMemoryByteDirect(0xFFD80004, 0);
    WriteMemoryByteDirect(0xFFDC0004, 0);
    WriteMemoryWordDirect(0xFFD80010, static_cast<uint16_t>(Saved.words[0] & 0xFEFF));
    WriteMemoryWordDirect(0xFFD40000, 0);
    WriteMemoryWordDirect(0xFFD40004, 0);
    WriteMemoryLongDirect(0xFFCC0004, 0xA5000000);
    FlushCommands();
}

void RestoreSh4a()
{
    // The timer flag cleared at 0xFFD80010 stays cleared.
    WriteMemoryByteDirect(0xFFD80004, Saved.bytes[0]);
    WriteMemoryByteDirect(0xFFDC0004, Saved.bytes[1]);
    WriteMemoryWordDirect(0xFFD40000, Saved.words[1]);
    WriteMemoryWordDirect(0xFFD40004, Saved.words[2]);
    WriteMemoryLongDirect(0xFFCC0004, Saved.longValue | 0xA5000000);
    FlushCommands();
}

void InvalidateLineSh4a(uint32_t address)
{
    RunCacheWords({0x6142, 0x01E3}, address);
    FlushCommands();
}

void WriteBackLineSh4a(uint32_t address)
{
    RunCacheWords({0x6142, 0x01A3, 0x00AB, 0x01E3}, address);
    FlushCommands();
}

// Programs a break condition on the application's ASID, runs until the target reports, and then
// puts idle values in the same three registers. ASID 5, for example, gives 0x40050001 in the first
// one.
uint8_t RunUntilAsidSh4a(int asid)
{
    WriteMemoryLongDirect(0xFF2000A0, 0x40000001 + (static_cast<uint32_t>(asid) << 16));
    WriteMemoryLongDirect(0xFF2000A4, 0x2001);
    WriteMemoryLongDirect(0xFF2000AC, 0xFFFFFFFF);
    const uint8_t byte = RunAndWait(23);
    WriteMemoryLongDirect(0xFF2000A0, 1);
    WriteMemoryLongDirect(0xFF2000A4, 0x2000);
    WriteMemoryLongDirect(0xFF2000AC, 0);
    FlushCommands();
    return byte;
}

void FreezeSh4()
{
    Saved.bytes[0] = ReadMemoryByteDirect(0xFFD80004);
    Saved.bytes[1] = ReadMemoryByteDirect(0xFE100004);
    Saved.words[0] = ReadMemoryWordDirect(0xFFD00004);
    Saved.longValue = ReadMemoryLongDirect(0xFE080000);
    WriteMemoryByteDirect(0xFFD80004, 0);
    WriteMemoryByteDirect(0xFE100004, 0);
    // Only bits 0 to 3 survive the freeze here, so 0x0123 becomes 0x0003; the next line clears
    // bits 8 to 15 of the long word. RestoreSh4 writes the saved values back unchanged.
    WriteMemoryWordDirect(0xFFD00004, static_cast<uint16_t>(Saved.words[0] & 0x000F));
    WriteMemoryLongDirect(0xFE080000, Saved.longValue & 0xFFFF00FF);
    FlushCommands();
}

void RestoreSh4()
{
    WriteMemoryByteDirect(0xFFD80004, Saved.bytes[0]);
    WriteMemoryByteDirect(0xFE100004, Saved.bytes[1]);
    WriteMemoryWordDirect(0xFFD00004, Saved.words[0]);
    WriteMemoryLongDirect(0xFE080000, Saved.longValue);
    FlushCommands();
}

void InvalidateLineSh4(uint32_t) { }

void WriteBackLineSh4(uint32_t address)
{
    RunCacheWords({0x6142, 0x01A3}, address);
    FlushCommands();
}

uint8_t RunUntilAsidSh4(int asid)
{
    WriteMemoryByteDirect(0xFF000090, static_cast<uint8_t>(asid));
    WriteMemoryByteDirect(0xFF200084, 3);
    WriteMemoryWordDirect(0xFF200088, 20);
    const uint16_t control = ReadMemoryWordDirect(0xFF2000B8);
    WriteMemoryWordDirect(0xFF2000B8, static_cast<uint16_t>((control | 0x0400) & 0xF7FF));
    const uint8_t byte = RunAndWait(24);
    WriteMemoryByteDirect(0xFF200084, 7);
    WriteMemoryWordDirect(0xFF200088, 0);
    FlushCommands();
    return byte;
}

// Row 0 is SH-4A and row 1 is SH-4. The order matters, because UpdateActive takes ChipRow 0 as the
// sign that the cache settings must be put aside.
constexpr LinuxChipHooks kChipHooks[2] = {
    {FreezeSh4a, RestoreSh4a, InvalidateLineSh4a, WriteBackLineSh4a, RunUntilAsidSh4a},
    {FreezeSh4, RestoreSh4, InvalidateLineSh4, WriteBackLineSh4, RunUntilAsidSh4},
};
LinuxChipHooks Chip = kChipHooks[0];
int ChipRow = 0;  // the row of kChipHooks installed

// The cache settings of the CPU definition, kept aside (and cleared) while the SH-4A hooks keep
// target memory coherent with their own cache-line operations: downloads and software breaks
// then do no cache flushes of their own.
struct SKeptCacheSettings {
    bool kept = false;
    SCacheControl settings;
};
SKeptCacheSettings KeptCache;

void TakeCacheSettingsOutOfUse()
{
    // A second take would otherwise save the already cleared settings over the real ones.
    if (KeptCache.kept)
        return;
    KeptCache.settings = GetCacheControl();
    KeptCache.kept = true;
    SetCacheControl(SCacheControl());
}

void PutCacheSettingsBack()
{
    if (!KeptCache.kept)
        return;
    SetCacheControl(KeptCache.settings);
    KeptCache = SKeptCacheSettings();
}

// --- Memory access hook ----------------------------------------------------------------------------------

// The application's address space as the hooked target memory sees it.
class CApplicationAccessHook : public IMemoryAccessHook {
public:
    // An access first asks the filter, which may page the address in, then gets its physical
    // address, and must end with the closing call that puts MMUCR back.
    bool AccessAllowed(uint32_t address) override { return LinuxAddressFilter(address); }
    uint32_t TranslateAddress(uint32_t address) override { return TranslateApplicationAddress(address); }
    void EndTranslatedAccess() override { EndApplicationAccess(); }
};

CApplicationAccessHook applicationAccessHook;

void RemoveHooks() { SetMemoryAccessHook(nullptr); }

// Needs both the task list and the address of main. It installs the hook but does not remove it
// when a condition fails, so callers remove it first.
void UpdateActive()
{
    State.active = State.layout.HasTaskList() && State.mainAddress != 0;
    if (State.active) {
        SetMemoryAccessHook(&applicationAccessHook);
        if (ChipRow == 0)
            TakeCacheSettingsOutOfUse();
    }
}

// The first task of the scan stands for the application; -1 means that the last scan found none.
int ApplicationAsid() { return State.tasks.empty() ? -1 : State.tasks[0].asid; }

bool UnifiedEntryCovers(uint32_t address)
{
    return ApplicationAsid() >= 0 && Snapshot.FindEntry(ApplicationAsid(), address, false) != nullptr;
}

}  // namespace

// --- Wiring ------------------------------------------------------------------------------------------------

namespace {

class CLinuxApplicationAwareness : public ILinuxAwareness {
public:
    // The :: prefix picks the free function; without it these methods would call themselves.
    bool IsLinuxModeEnabled() override { return ::IsLinuxModeEnabled(); }
    void SetLinuxMode(bool enabled) override { ::SetLinuxMode(enabled); }
    bool TakeLinuxModeChanged() override { return ::TakeLinuxModeChanged(); }
    void InitApplicationTracking() override { ::InitApplicationTracking(); }
    void LookUpKernelSymbols(bool loaded) override { ::LookUpKernelSymbols(loaded); }
    bool HasKernelTaskList() override { return ::HasKernelTaskList(); }
    void LookUpApplicationMain(bool loaded) override { ::LookUpApplicationMain(loaded); }
    void ResumeUnlessInApplication() override { ::ResumeUnlessInApplication(); }
    bool IsLinuxApplicationActive() override { return ::IsLinuxApplicationActive(); }
    bool IsApplicationAddress(uint32_t address) override { return ::IsApplicationAddress(address); }
    bool IsInApplicationProcess() override { return ::IsInApplicationProcess(); }
    bool SyncApplicationControl() override { return ::SyncApplicationControl(); }
    void PrepareLinuxRun() override { ::PrepareLinuxRun(); }
    void TrackApplicationAfterStop() override { ::TrackApplicationAfterStop(); }
};

}  // namespace

ILinuxAwareness& LinuxApplicationAwareness()
{
    static CLinuxApplicationAwareness awareness;
    return awareness;
}

// Selects the hooks by CPU identity and leaves the present ones in place for any other value.
// Going from row 0 to row 1 gives the cache settings back first, since that test needs the old
// ChipRow.
void InstallLinuxChipHooks(uint32_t cpuId)
{
    if (cpuId == 0x410600) {
        Chip = kChipHooks[0];
        ChipRow = 0;
        TakeCacheSettingsOutOfUse();
    } else if (cpuId == 0x1400) {
        if (ChipRow == 0)
            PutCacheSettingsBack();
        Chip = kChipHooks[1];
        ChipRow = 1;
    }
}

// --- Settings and state -----------------------------------------------------------------------------------

void SetLinuxMode(bool enabled)
{
    // Tasks and process state are dropped on each call, so with the mode on, control starts out
    // denied until a task scan finds the application and SyncApplicationControl passes that on.
    State.tasks.clear();
    State.inApplication = false;
    State.controlAllowed = false;
    if (enabled != State.setting) {
        State.setting = enabled;
        State.settingChanged = true;
        if (!enabled) {
            State.layout = SKernelLayout();
            State.mainAddress = 0;
            State.active = false;
            RemoveHooks();
            PutCacheSettingsBack();
        }
    }
    // Outside Linux application mode the whole target is the program: always in control, also
    // when the setting was off already.
    if (!State.setting) {
        State.inApplication = true;
        State.controlAllowed = true;
    }
    SetSoftBreakPlanting(State.controlAllowed);
    SetSoftBreakMemoryReady(State.inApplication);
}

bool IsLinuxModeEnabled() { return State.setting; }

bool TakeLinuxModeChanged()
{
    const bool changed = State.settingChanged;
    State.settingChanged = false;
    return changed;
}

bool HasKernelTaskList() { return State.layout.HasTaskList(); }
bool IsLinuxApplicationActive() { return State.active; }
bool CanControlApplication() { return State.controlAllowed; }
bool IsInApplicationProcess() { return State.inApplication; }

// The old layout and hook go before the mode is looked at, so an unload or a failed lookup leaves
// no stale kernel offsets. UpdateActive puts the hook back if the new layout has a task list and
// main is known.
void LookUpKernelSymbols(bool loaded)
{
    State.layout = SKernelLayout();
    RemoveHooks();
    if (!State.setting)
        return;
    if (loaded)
        if (CCompilationUnitList* units = LinuxPrograms().KernelUnits())
            State.layout = ReadKernelLayout(*units);
    UpdateActive();
}

void LookUpApplicationMain(bool loaded)
{
    RemoveHooks();
    if (!State.setting)
        return;
    uint32_t address = 0;
    if (!(loaded && LinuxPrograms().FindApplicationMain(address)))
        address = 0;
    State.mainAddress = address;
    UpdateActive();
}

void InitApplicationTracking()
{
    if (State.setting) {
        State.inApplication = false;
        State.controlAllowed = false;
        InstallLinuxChipHooks(GetCpuIdentity().value);
    } else {
        State.inApplication = true;
        State.controlAllowed = true;
    }
    SetSoftBreakPlanting(State.controlAllowed);
    SetSoftBreakMemoryReady(State.inApplication);
}

bool RunToApplicationMain()
{
    if (State.inApplication || State.mainAddress == 0)
        return false;
    return LinuxPrograms().RunToAddress(State.mainAddress);
}

// Areas are half open: one from 0x00400000 to 0x00402000 holds 0x00401FFF but not 0x00402000. The
// areas of all tasks kept by the scan count, and none do while inApplication is false.
bool IsApplicationAddress(uint32_t address)
{
    if (!State.inApplication)
        return false;
    for (const LinuxTaskRecord& task : State.tasks)
        for (const SVirtualMemoryArea& area : task.areas)
            if (address >= area.start && address < area.end)
                return true;
    return false;
}

bool SyncApplicationControl()
{
    if (State.controlAllowed == State.inApplication)
        return false;
    State.controlAllowed = State.inApplication;
    SetSoftBreakPlanting(State.controlAllowed);
    return true;
}

// With tracking inactive or no application found there is nothing to judge by, so the stop counts
// as accepted. Otherwise both the ASID and the PC must belong to the application, because the same
// virtual address may exist in another process.
bool IsStopInApplication()
{
    if (!State.active || !State.inApplication)
        return true;
    return Snapshot.CurrentAsid() == ApplicationAsid() && IsApplicationAddress(GetStopPc());
}

bool ResumeUnlessInApplication()
{
    if (IsStopInApplication())
        return true;
    // The peripherals must be running again before the target does. The step goes to the resume
    // address that ReadCurrentTask took from the kernel stack, and false tells the caller that
    // this stop was not kept.
    Chip.restore();
    StepToAddress(State.resumeAddress);
    return false;
}

void PrepareLinuxRun()
{
    if (State.active)
        Chip.restore();
}

void TrackApplicationAfterStop()
{
    if (!State.active)
        return;
    Chip.freeze();
    // A translation still open belongs to the time before this stop, and its kept MMUCR value must
    // not be written back later.
    State.mmuControlKept = false;
    ReadTlbSnapshot();
    State.inApplication = ScanLinuxTasks();
    if (!State.tasks.empty() && Snapshot.CurrentAsid() != ApplicationAsid()) {
        if (State.asidRunDepth >= kMaxAsidRuns) {
            // The application does not come back: leave the target where it stopped.
            SetSoftBreakMemoryReady(false);
            return;
        }
        ++State.asidRunDepth;
        // The destructor lowers the depth on a throw as well as on a normal return, so failed runs
        // do not use up the limit of eight.
        struct SDepth {
            ~SDepth() { --State.asidRunDepth; }
        } depth;
        Chip.restore();
        const uint8_t reason = Chip.runUntilAsid(ApplicationAsid());
        ReceiveStopReport(reason);
        ReadCurrentTask();
    } else {
        SetSoftBreakMemoryReady(State.inApplication);
    }
}

// --- Target operations -------------------------------------------------------------------------------------

void ReadTlbSnapshot()
{
    Snapshot.pteh = ReadMemoryLongDirect(TlbSnapshot::kPtehAddress);
    for (uint32_t i = 0; i < TlbSnapshot::kInstructionEntries; ++i) {
        Snapshot.instruction[i].address =
            ReadMemoryLongDirect(TlbSnapshot::kItlbAddressArray + i * TlbSnapshot::kEntryStride);
        Snapshot.instruction[i].data =
            ReadMemoryLongDirect(TlbSnapshot::kItlbDataArray + i * TlbSnapshot::kEntryStride);
    }
    for (uint32_t i = 0; i < TlbSnapshot::kUnifiedEntries; ++i) {
        Snapshot.unified[i].address =
            ReadMemoryLongDirect(TlbSnapshot::kUtlbAddressArray + i * TlbSnapshot::kEntryStride);
        Snapshot.unified[i].data =
            ReadMemoryLongDirect(TlbSnapshot::kUtlbDataArray + i * TlbSnapshot::kEntryStride);
    }
}

const TlbSnapshot& GetTlbSnapshot() { return Snapshot; }

bool ScanLinuxTasks()
{
    const std::string path = LinuxPrograms().ApplicationFileName();
    const std::string fileName = std::filesystem::path(path).filename().string();
    try {
        ScanTaskList(State.layout, DirectTargetMemory(), fileName, State.tasks);
    } catch (const CError&) {
        // A read failure halfway drops the partial list, so the application counts as absent;
        // other exceptions pass through.
        State.tasks.clear();
    }
    return !State.tasks.empty();
}

void ReadCurrentTask()
{
    // A null pointer (the kernel not running yet, its memory not set up) or an unreadable one
    // (unmapped memory reads as all ones) names no current task.
    State.currentTask = LinuxTaskRecord();
    ITargetMemory& memory = DirectTargetMemory();  // the task walk reads without the hooks
    LinuxTaskRecord task;
    if (State.layout.currentTaskPointer == 0)
        return;
    task.taskAddress = ReadMemoryLongDirect(State.layout.currentTaskPointer);
    if (task.taskAddress == 0 || task.taskAddress == 0xFFFFFFFF)
        return;
    task.name = ReadTaskName(State.layout, memory, task.taskAddress);
    ReadTaskMemoryMap(State.layout, memory, task);
    State.resumeAddress = ReadMemoryLongDirect(task.stack + kKernelStackReturnOffset);
    State.currentTask = task;
}

namespace {

// Address translation off (the kept MMUCR value with bit 0 cleared) and the instruction line of
// the virtual address invalidated.
void TranslationOff(uint32_t mmuControl, uint32_t lineAddress)
{
    // Clears bit 0 only, for example 0x00010005 to 0x00010004. The flush sends this write ahead of
    // the cache operation.
    WriteMemoryLongDirect(kMmuControlRegister, mmuControl & ~kAddressTranslationOn);
    FlushCommands();
    Chip.invalidateInstructionLine(lineAddress);
}

// After a stub run that did not report: stop the target and take a late report off the link, so
// that the target can be put back and no stale reply is read as the answer to a later request.
void StopStubRun()
{
    SendCommandByte(kForceStop);
    uint8_t byte = 0;
    // Four more bytes are read only if the first one is a known stop reason; any other byte starts
    // no stop report.
    if (WaitReplyByte(byte, kForceStopWaitMs) && StopCauseFromReason(byte) >= 0) {
        uint8_t rest[4];
        LinkReadPending(rest, 4, kReplyTimeoutMs);
    }
}

}  // namespace

// Brings a page into the TLB by letting the application itself read from it. Four stub words
// replace code in a page that is already mapped, R1 points at the wanted page, and the load misses
// so that the kernel's fault handling maps it; BRK then stops the target. The overwritten words,
// MMUCR, R0, R1 and PC are put back afterwards.
void ForcePageIn(uint32_t pageAddress)
{
    const STlbEntry* first = Snapshot.FindFirstEntryOfAsid(ApplicationAsid());
    if (!first)
        return;  // no page of the application is mapped: nothing to run the stub in
    // An entry address of 0x00400C05 gives 0x00400002, and the four words then fill 0x00400002 to
    // 0x00400009. The physical address uses the same offset in its page.
    const uint32_t stubVirtual = (first->address & 0xFFFFF000) + 2;
    uint32_t stubPhysical = (first->data & 0xFFFFF000) + 2;

    const uint32_t mmuControl = ReadMemoryLongDirect(kMmuControlRegister);
    // The physical address can be used only with translation off, so the original words are read
    // in this state and the stub is written in it too.
    TranslationOff(mmuControl, stubVirtual);
    uint16_t keptWords[4];
    for (uint32_t i = 0; i < 4; ++i)
        keptWords[i] = ReadMemoryWordDirect(stubPhysical + 2 * i);

    bool registersBorrowed = false;
    uint32_t r0 = 0, r1 = 0, pc = 0;
    bool timedOut = false;
    // Whatever happens from here on, the application's words, MMUCR and the registers go back.
    auto putBack = [&]() {
        TranslationOff(mmuControl, stubPhysical);
        for (uint32_t i = 0; i < 4; ++i)
            WriteMemoryWordDirect(stubPhysical + 2 * i, keptWords[i]);
        FlushCommands();
        Chip.writeBackLine(stubPhysical);
        WriteMemoryLongDirect(kMmuControlRegister, mmuControl);
        FlushCommands();
        Chip.invalidateInstructionLine(stubVirtual);
        if (registersBorrowed) {
            WriteBankedGeneralRegister(0, r0);
            WriteBankedGeneralRegister(1, r1);
            WritePc(pc);
            FlushCommands();
        }
    };
    try {
        for (uint32_t i = 0; i < 4; ++i)
            WriteMemoryWordDirect(stubPhysical + 2 * i, kPageInStub[i]);
        FlushCommands();
        // The stub may sit only in the data cache, where instruction fetches would not see it, so
        // the line is written back before translation returns.
        Chip.writeBackLine(stubPhysical);
        WriteMemoryLongDirect(kMmuControlRegister, mmuControl);
        FlushCommands();
        Chip.invalidateInstructionLine(stubVirtual);

        r0 = ReadBankedGeneralRegister(0);
        r1 = ReadBankedGeneralRegister(1);
        pc = ReadPc();
        // Set only after all three reads, so a failed read cannot make putBack write the initial
        // zeros into the registers.
        registersBorrowed = true;
        WriteBankedGeneralRegister(1, pageAddress);
        WritePc(stubVirtual);

        RunBreaks().DisarmStepChannel(0);
        RunBreaks().DisableStepChannel(0);
        PushByte(kGoCommand);
        FlushCommands();
        uint8_t byte = 0;
        if (WaitReplyByte(byte, State.pageInTimeoutMs)) {
            uint8_t rest[4];
            LinkReadPending(rest, 4, kReplyTimeoutMs);
            ReadTlbSnapshot();
            // The stub's page may have moved while the kernel ran.
            if (const STlbEntry* stub = Snapshot.FindEntry(ApplicationAsid(), stubVirtual, true))
                stubPhysical = (stub->data & 0xFFFFF000) + 2;
        } else {
            timedOut = true;
            StopStubRun();
        }
    } catch (...) {
        putBack();
        throw;
    }
    putBack();
    if (timedOut)
        throw CError(ERR_TARGET_TIMEOUT, 20);
}

// --- Memory access hooks ----------------------------------------------------------------------------------

bool LinuxAddressFilter(uint32_t address)
{
    if (!State.active || IsUntranslatedAddress(address))
        return true;
    try {
        if (!IsApplicationAddress(address))
            return false;
        if (!UnifiedEntryCovers(address)) {
            ForcePageIn(address & 0xFFFFF000);
            // Only an address the TLB now maps can be translated.
            if (!UnifiedEntryCovers(address))
                return false;
        }
        return true;
    } catch (const CError&) {
        // A target failure just makes the address unreachable, so one bad page does not end the
        // caller's access with an exception.
        return false;
    } catch (...) {
        // Not a target failure: the address stays out of reach, and the failure is shown.
        PostError(ErrorOfCurrentException());
        return false;
    }
}

uint32_t TranslateApplicationAddress(uint32_t address)
{
    if (IsUntranslatedAddress(address))
        return address;
    const STlbEntry* entry =
        ApplicationAsid() >= 0 ? Snapshot.FindEntry(ApplicationAsid(), address, false) : nullptr;
    if (!entry)
        return address;  // the filter lets no such address through
    const uint32_t physical = TlbPhysicalAddress(*entry, address);
    State.translatedVirtual = address;
    State.translatedPhysical = physical;
    // Only the first translation of an access reads MMUCR. A second read would find bit 0 already
    // cleared, and restoring that value would leave translation off.
    if (!State.mmuControlKept) {
        State.keptMmuControl = ReadMemoryLongDirect(kMmuControlRegister);
        State.mmuControlKept = true;
        TranslationOff(State.keptMmuControl, address);
    }
    return physical;
}

void EndApplicationAccess()
{
    if (!State.mmuControlKept)
        return;
    State.mmuControlKept = false;
    // The write-back uses the physical address and must run while translation is still off; the
    // invalidation below uses the virtual address and comes after MMUCR is restored.
    Chip.writeBackLine(State.translatedPhysical);
    WriteMemoryLongDirect(kMmuControlRegister, State.keptMmuControl);
    FlushCommands();
    Chip.invalidateInstructionLine(State.translatedVirtual);
}

// --- Tests -------------------------------------------------------------------------------------------------

const std::vector<LinuxTaskRecord>& GetLinuxTasks() { return State.tasks; }
const LinuxTaskRecord& GetCurrentLinuxTask() { return State.currentTask; }
uint32_t GetResumeAddress() { return State.resumeAddress; }
const SKernelLayout& GetKernelLayout() { return State.layout; }
void SetKernelLayout(const SKernelLayout& layout)
{
    // UpdateActive only installs, so the hook goes first in case the new layout has no task list.
    RemoveHooks();
    State.layout = layout;
    UpdateActive();
}
void SetPageInTimeout(uint32_t milliseconds) { State.pageInTimeoutMs = milliseconds; }

// Goes back to start-up values, the 8000 ms page-in time-out and the SH-4A hooks included. The
// cache settings are given back separately, because KeptCache lies outside State.
void ResetLinuxApplicationState()
{
    State = SLinuxState();
    Snapshot.Clear();
    PutCacheSettingsBack();
    Chip = kChipHooks[0];
    ChipRow = 0;
    RemoveHooks();
}
