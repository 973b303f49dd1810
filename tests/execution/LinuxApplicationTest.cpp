// Linux application debugging against the simulated SH-4 with its MMU: the kernel image's
// structure offsets (read through the program readers) lay out a task list, memory maps and page
// tables in the target's memory; the tests then find the application's tasks, ASID and memory
// areas, translate application addresses through the TLB, bring a page in with the load stub,
// and check that nothing of the target is left changed, also when the stub does not stop.

#include "support/RequiredTool.h"
#include "tests/debuginfo/ProgramFixture.h"

#include "debuginfo/LinuxAwareness.h"
#include "execution/LinuxApplication.h"
#include "execution/RunControl.h"
#include "probe/CpuDefinition.h"
#include "probe/Link.h"
#include "probe/TargetMemory.h"
#include "probe/TargetRegister.h"
#include "probe/Transport.h"
#include "sim/ProbeSimulator.h"
#include "support/KernelImage.h"
#include "support/SimPipeTransport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

CProbeSimulator* Simulator = nullptr;

void InstallPipeTransport(CProbeSimulator& target)
{
    Simulator = &target;
    InstallSimulatorPipeTransport(target);
}

std::string KernelImagePath() { return UnpackedKernelImagePath(); }

fixture::SLoadedProgram* Kernel()
{
    static std::unique_ptr<fixture::SLoadedProgram> kernel;
    static bool tried = false;
    if (!tried) {
        tried = true;
        const std::string path = KernelImagePath();
        if (!path.empty()) {
            kernel = std::make_unique<fixture::SLoadedProgram>();
            kernel->Load(path);
        }
    }
    return kernel.get();
}

std::string ApplicationPath = "/home/user/app_long_name_for_test";

// --- The target's memory ------------------------------------------------------------------------

constexpr uint32_t kApplicationAsid = 0x35;
constexpr uint32_t kOtherAsid = 0x20;
constexpr uint32_t kTaskInit = 0x8C600000, kTaskApp = 0x8C601000, kTaskOther = 0x8C602000;
constexpr uint32_t kMmApp = 0x8C610000, kMmOther = 0x8C611000;
constexpr uint32_t kAreaCode = 0x8C612000, kAreaStack = 0x8C612100;
constexpr uint32_t kPageDirectory = 0x8C620000, kPageTable = 0x8C621000;
constexpr uint32_t kKernelStackOther = 0x8C630000;
constexpr uint32_t kCodePage = 0x00400000, kCodeFrame = 0x0C700000;
constexpr uint32_t kDataPage = 0x00401000, kDataFrame = 0x0C701000;
constexpr uint32_t kMain = 0x00400100;
constexpr uint32_t kPteFlags = 0x100 | 0x10 | 0x8 | 0x4 | 0x60;  // V, 4 KiB, cached, dirty, user rw
// An older kernel keeps the memory areas in a chain: these offsets stand for its members.
constexpr uint32_t kMmapOffset = 0x1C0, kVmNextOffset = 68;

class LinuxApplicationSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixture::SLoadedProgram* kernel = Kernel();
        if (!kernel)
            TEVRIN_SKIP_WITHOUT("the kernel image of ../shared/data is not available");
        std::string error;
        simulator = CProbeSimulator::Create("sh4-big", error);
        ASSERT_TRUE(simulator) << error;
        SetCpuDirectory(TEVRIN_SOURCE_DIR "/cpu/");
        LoadCpuDefinition("4Big");
        InstallPipeTransport(*simulator);
        OpenProbeLink(false);
        ResetRunControlState();
        SetRunBreaks(nullptr);
        SetRunNotices(nullptr);
        InitRunControl();
        ResetLinuxApplicationState();
        SetLinuxAwareness(&LinuxApplicationAwareness());

        static fixture::SLoadedProgram* loaded = kernel;
        struct CPrograms : ILinuxPrograms {
            CCompilationUnitList* KernelUnits() override { return loaded->units.get(); }
            bool FindApplicationMain(uint32_t& address) override
            {
                address = kMain;
                return true;
            }
            std::string ApplicationFileName() override { return ApplicationPath; }
        };
        static CPrograms programs;
        SetLinuxPrograms(&programs);
        ApplicationPath = "/home/user/app_long_name_for_test";

        SetLinuxMode(true);
        LookUpKernelSymbols(true);
        layout = GetKernelLayout();
        ASSERT_TRUE(layout.HasTaskList());
        layout.mmMmap = {true, kMmapOffset, 4};
        layout.vmNext = {true, kVmNextOffset, 4};
        SetKernelLayout(layout);
        LookUpApplicationMain(true);
        ASSERT_TRUE(IsLinuxApplicationActive());
        LayOutTarget();
        SetPageInTimeout(8000);
    }

    void TearDown() override
    {
        ResetLinuxApplicationState();
        SetLinuxPrograms(nullptr);
        SetLinuxAwareness(nullptr);
        if (simulator) {
            CloseProbeLink();
            ResetProbeTransport();
        }
        Simulator = nullptr;
    }

    void Poke(uint32_t address, uint32_t value)
    {
        simulator->WithTarget([&](CSimTarget& target) { target.Memory().WriteValue(address, 4, value); });
    }
    uint32_t Peek(uint32_t address, unsigned size = 4)
    {
        uint32_t value = 0;
        simulator->WithTarget([&](CSimTarget& target) { value = target.Memory().ReadValue(address, size); });
        return value;
    }
    void PokeName(uint32_t task, const std::string& name)
    {
        simulator->WithTarget([&](CSimTarget& target) {
            std::vector<uint8_t> bytes(layout.taskComm.size, 0);
            std::copy_n(name.begin(), std::min<size_t>(name.size(), bytes.size() - 1), bytes.begin());
            target.Memory().Load(task + layout.taskComm.offset, bytes.data(), bytes.size());
        });
    }
    void WithMmu(const std::function<void(CSimMmu&)>& action)
    {
        simulator->WithTarget([&](CSimTarget& target) { action(target.Memory().Mmu()); });
    }

    // init_task -> "init" -> the application (its name cut to the kernel's 15 characters) ->
    // "other" -> init_task; the application with two memory areas; its code page in the TLB,
    // its data page only in the page table.
    void LayOutTarget()
    {
        const uint32_t link = layout.taskListNext.offset;
        const uint32_t order[] = {layout.initTaskAddress, kTaskInit, kTaskApp, kTaskOther,
                                  layout.initTaskAddress};
        for (int i = 0; i < 4; ++i)
            Poke(order[i] + link, order[i + 1] + link);
        PokeName(kTaskInit, "init");
        PokeName(kTaskApp, "app_long_name_for_test");
        PokeName(kTaskOther, "other");
        Poke(kTaskApp + layout.taskMm.offset, kMmApp);
        Poke(kTaskOther + layout.taskMm.offset, kMmOther);
        Poke(kTaskApp + layout.taskPid.offset, 77);
        Poke(kTaskOther + layout.taskStack.offset, kKernelStackOther);
        Poke(kKernelStackOther + 8160, 0x00400222);
        Poke(kMmApp + layout.mmContextId.offset, 0x100 | kApplicationAsid);
        Poke(kMmOther + layout.mmContextId.offset, kOtherAsid);
        Poke(kMmApp + kMmapOffset, kAreaCode);
        Poke(kAreaCode + layout.vmStart.offset, 0x00400000);
        Poke(kAreaCode + layout.vmEnd.offset, 0x00410000);
        Poke(kAreaCode + kVmNextOffset, kAreaStack);
        Poke(kAreaStack + layout.vmStart.offset, 0x7FF00000);
        Poke(kAreaStack + layout.vmEnd.offset, 0x7FF20000);
        Poke(kAreaStack + kVmNextOffset, 0);
        Poke(layout.currentTaskPointer, kTaskOther);

        // Page table of the application: its data page is there but not yet in the TLB.
        Poke(kPageDirectory + (kDataPage >> 22) * 4, kPageTable);
        Poke(kPageTable + ((kDataPage >> 12) & 0x3FF) * 4, kDataFrame | kPteFlags);
        Poke(0x8C000000 | kCodeFrame, 0x11111111);
        Poke((0x8C000000 | kCodeFrame) + 0x10, 0x12345678);
        Poke(0x8C000000 | kDataFrame, 0xDA7A0000);
        WithMmu([](CSimMmu& mmu) {
            mmu.Enable(true);
            mmu.Pteh() = kApplicationAsid;
            mmu.Ttb() = kPageDirectory;
            mmu.Mmucr() = CSimMmu::kMmucrAt;
            mmu.Utlb(0).address = kCodePage | kApplicationAsid;
            mmu.Utlb(0).data = kCodeFrame | (kPteFlags & ~CSimMmu::kValid);
            mmu.Utlb(0).valid = true;
            // A stale entry of the application's ASID: never used.
            mmu.Utlb(1).address = kDataPage | kApplicationAsid;
            mmu.Utlb(1).data = 0x0C7FF000 | 0x10;
            mmu.Utlb(1).valid = false;
        });
        simulator->WithTarget([](CSimTarget& target) {
            target.Core(0).Regs().sr = 0x000000F0;  // stopped in the application: user mode, bank 0
            target.Core(0).R(0) = 0xAAAA0000;
            target.Core(0).R(1) = 0xBBBB1111;
            target.Core(0).Regs().pc = 0x8C000400;
        });
    }

    struct SObservedState {
        std::vector<uint32_t> codeWords;
        uint32_t mmucr = 0;
        uint32_t r0 = 0, r1 = 0, pc = 0;
        bool operator==(const SObservedState&) const = default;
    };
    SObservedState Observe()
    {
        SObservedState state;
        simulator->WithTarget([&](CSimTarget& target) {
            for (uint32_t i = 0; i < 4; ++i)
                state.codeWords.push_back(target.Memory().ReadValue((0x8C000000 | kCodeFrame) + i * 4, 4));
            state.mmucr = target.Memory().Mmu().Mmucr();
            state.r0 = target.Core(0).R(0);
            state.r1 = target.Core(0).R(1);
            state.pc = target.Core(0).Regs().pc;
        });
        return state;
    }

    bool UtlbCovers(uint32_t address)
    {
        uint32_t physical = 0;
        bool covered = false;
        WithMmu([&](CSimMmu& mmu) { covered = mmu.Translate(address, physical); });
        return covered;
    }

    std::unique_ptr<CProbeSimulator> simulator;
    SKernelLayout layout;
};

TEST_F(LinuxApplicationSim, FindsTheApplicationsTaskAsidAndMemoryAreas)
{
    TrackApplicationAfterStop();
    ASSERT_TRUE(IsInApplicationProcess());
    const std::vector<LinuxTaskRecord>& tasks = GetLinuxTasks();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].taskAddress, kTaskApp);
    EXPECT_EQ(tasks[0].name, "app_long_name_f");
    EXPECT_EQ(tasks[0].asid, static_cast<int>(kApplicationAsid));
    EXPECT_EQ(tasks[0].pid, 77u);
    ASSERT_EQ(tasks[0].areas.size(), 2u);
    EXPECT_EQ(tasks[0].areas[0].start, 0x00400000u);
    EXPECT_EQ(tasks[0].areas[0].end, 0x00410000u);
    EXPECT_EQ(tasks[0].areas[1].start, 0x7FF00000u);
    EXPECT_TRUE(IsApplicationAddress(0x7FF1FFFC));
    EXPECT_FALSE(IsApplicationAddress(0x7FF20000));
    EXPECT_EQ(GetTlbSnapshot().CurrentAsid(), static_cast<int>(kApplicationAsid));

    // P1 passes the filter and the translation unchanged; application addresses translate.
    EXPECT_TRUE(LinuxAddressFilter(0x8C001000));
    EXPECT_EQ(TranslateApplicationAddress(0x8C001000), 0x8C001000u);
    EXPECT_TRUE(LinuxAddressFilter(0x00400010));
    EXPECT_EQ(TranslateApplicationAddress(0x00400010), kCodeFrame | 0x10);
    EndApplicationAccess();
    EXPECT_FALSE(LinuxAddressFilter(0x00500000)) << "outside every memory area";
}

TEST_F(LinuxApplicationSim, ReadsAndWritesApplicationMemoryThroughTheHooks)
{
    TrackApplicationAfterStop();
    ASSERT_TRUE(IsInApplicationProcess());
    EXPECT_EQ(ReadMemoryLong(0x00400010), 0x12345678u);
    WriteMemoryLongAndFlush(0x00400020, 0xCAFEF00D);
    EXPECT_EQ(Peek((0x8C000000 | kCodeFrame) + 0x20), 0xCAFEF00Du);
    uint32_t mmucr = 0;
    WithMmu([&](CSimMmu& mmu) { mmucr = mmu.Mmucr(); });
    EXPECT_EQ(mmucr & CSimMmu::kMmucrAt, CSimMmu::kMmucrAt) << "translation is on again after the write";
    // A kernel address is written as it is.
    WriteMemoryLongAndFlush(0x8C640000, 0x01020304);
    EXPECT_EQ(Peek(0x8C640000), 0x01020304u);
}

TEST_F(LinuxApplicationSim, OutsideTheApplicationItsAddressesAreRefused)
{
    ApplicationPath = "/home/user/not_running";
    TrackApplicationAfterStop();
    EXPECT_FALSE(IsInApplicationProcess());
    EXPECT_FALSE(LinuxAddressFilter(0x00400000));
    EXPECT_EQ(ReadMemoryLong(0x00400010), 0xFFFFFFFFu);
    EXPECT_TRUE(LinuxAddressFilter(0x8C001000));
}

TEST_F(LinuxApplicationSim, PageInLoadsTheTlbEntryAndLeavesTheTargetAsItWas)
{
    TrackApplicationAfterStop();
    ASSERT_TRUE(IsInApplicationProcess());
    ASSERT_FALSE(UtlbCovers(kDataPage + 4));
    const SObservedState before = Observe();

    EXPECT_TRUE(LinuxAddressFilter(kDataPage + 4));
    EXPECT_TRUE(UtlbCovers(kDataPage + 4));
    EXPECT_EQ(TranslateApplicationAddress(kDataPage + 4), kDataFrame | 4);
    EndApplicationAccess();
    EXPECT_EQ(Observe(), before);
    EXPECT_EQ(ReadMemoryLong(kDataPage), 0xDA7A0000u);
}

TEST_F(LinuxApplicationSim, PageInThatDoesNotStopRestoresEverythingAndReportsTheTimeOut)
{
    TrackApplicationAfterStop();
    ASSERT_TRUE(IsInApplicationProcess());
    const SObservedState before = Observe();
    simulator->InjectFault("A4+ withhold");
    SetPageInTimeout(150);

    try {
        ForcePageIn(kDataPage);
        FAIL() << "no time-out";
    } catch (const CError& error) {
        EXPECT_EQ(error.GetCode(), ERR_TARGET_TIMEOUT);
        EXPECT_EQ(error.GetDetail(), 20u);
    }
    EXPECT_EQ(Observe(), before);
    // Inside the filter the time-out refuses the access.
    EXPECT_FALSE(LinuxAddressFilter(kDataPage + 8));
    EXPECT_EQ(Observe(), before);
}

TEST_F(LinuxApplicationSim, StopInAnotherProcessRunsUntilTheApplicationsAsid)
{
    WithMmu([](CSimMmu& mmu) { mmu.Pteh() = kOtherAsid; });
    // The target stops at once on a break at its PC.
    Poke(0x8C000400, 0x003B003B);
    simulator->ClearRequestLog();
    TrackApplicationAfterStop();
    size_t runs = 0;
    for (const SSimRequest& request : simulator->RequestLog())
        runs += request.opcode == 0xA4;
    EXPECT_GE(runs, 1u);
    EXPECT_LE(runs, 8u) << "the runs until the ASID are bounded";
    EXPECT_EQ(GetCurrentLinuxTask().taskAddress, kTaskOther);
    EXPECT_EQ(GetCurrentLinuxTask().name, "other");
    EXPECT_EQ(GetCurrentLinuxTask().asid, static_cast<int>(kOtherAsid));
    EXPECT_EQ(GetResumeAddress(), 0x00400222u);
    EXPECT_FALSE(IsStopInApplication());
}

// A current-task pointer that names no task (the kernel's memory not set up yet, or unmapped):
// no current task, no memory areas, nothing invented.
TEST_F(LinuxApplicationSim, ANullOrUnreadableCurrentTaskPointerNamesNoTask)
{
    for (const uint32_t pointer : {0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(pointer);
        Poke(layout.currentTaskPointer, kTaskOther);
        ReadCurrentTask();
        ASSERT_EQ(GetCurrentLinuxTask().taskAddress, kTaskOther);
        Poke(layout.currentTaskPointer, pointer);
        ReadCurrentTask();
        EXPECT_EQ(GetCurrentLinuxTask().taskAddress, 0u);
        EXPECT_TRUE(GetCurrentLinuxTask().name.empty());
        EXPECT_TRUE(GetCurrentLinuxTask().areas.empty());
        EXPECT_EQ(GetCurrentLinuxTask().asid, 0);
    }
}

TEST_F(LinuxApplicationSim, FindsTheAreasOfATaskInTheKernelsMapleTree)
{
    // This kernel's own layout: the memory areas are in the maple tree at .mm_mt.
    SKernelLayout treeLayout = layout;
    treeLayout.mmMmap = SKernelMember();
    treeLayout.vmNext = SKernelMember();
    ASSERT_TRUE(treeLayout.HasAreaTree());
    SetKernelLayout(treeLayout);
    ASSERT_TRUE(IsLinuxApplicationActive());

    // One leaf as the root: the gap below the code, the code, the gap up to the stack, the
    // stack, the gap above it; the leaf's pivots end each range, its end marker names the last.
    const SMapleTreeLayout& tree = treeLayout.mapleTree;
    const uint32_t leaf = 0x8C650000;
    const std::pair<uint32_t, uint32_t> ranges[] = {
        {0x003FFFFF, 0}, {0x0040FFFF, kAreaCode}, {0x7FEFFFFF, 0}, {0x7FF1FFFF, kAreaStack}, {0xFFFFFFFF, 0}};
    Poke(leaf + tree.range.parentOffset, kMmApp | 1);
    for (uint32_t i = 0; i < std::size(ranges); ++i) {
        Poke(leaf + tree.range.pivotOffset + 4 * i, ranges[i].first);
        Poke(leaf + tree.range.slotOffset + 4 * i, ranges[i].second);
    }
    simulator->WithTarget([&](CSimTarget& target) {
        target.Memory().WriteValue(leaf + tree.range.metaEndOffset, 1, std::size(ranges) - 1);
    });
    Poke(kMmApp + treeLayout.mmTreeRoot.offset, leaf | static_cast<uint32_t>(tree.leafType) << 3 | 0x4 | 0x2);
    Poke(kMmApp + kMmapOffset, 0);  // nothing in the place of an older kernel's chain

    TrackApplicationAfterStop();
    ASSERT_TRUE(IsInApplicationProcess());
    ASSERT_EQ(GetLinuxTasks().size(), 1u);
    const std::vector<SVirtualMemoryArea>& areas = GetLinuxTasks()[0].areas;
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas[0].start, 0x00400000u);
    EXPECT_EQ(areas[0].end, 0x00410000u);
    EXPECT_EQ(areas[1].start, 0x7FF00000u);
    EXPECT_EQ(areas[1].end, 0x7FF20000u);
    EXPECT_EQ(ReadMemoryLong(0x00400010), 0x12345678u);
    EXPECT_FALSE(LinuxAddressFilter(0x00500000));
}

// The cache settings of the CPU definition are out of use while the SH-4A hooks look after the
// caches: from when Linux application mode becomes active with those hooks, or they are
// installed, until the setting is switched off or the SH-4 hooks replace them.
TEST(LinuxApplication, CacheSettingsAreKeptAsideWhileTheSh4aHooksKeepMemoryCoherent)
{
    ResetLinuxApplicationState();
    const SCacheControl fromFile{0xFF00001C, 0xA0000000, 0x808, 0x800, true};
    SetCacheControl(fromFile);
    auto expectFromFile = [](const char* when) {
        EXPECT_TRUE(GetCacheControl().active) << when;
        EXPECT_EQ(GetCacheControl().controlAddress, 0xFF00001Cu) << when;
        EXPECT_EQ(GetCacheControl().uncachedRegionBits, 0xA0000000u) << when;
        EXPECT_EQ(GetCacheControl().flushMask, 0x808u) << when;
        EXPECT_EQ(GetCacheControl().instructionFlushBits, 0x800u) << when;
    };
    auto expectCleared = [](const char* when) {
        EXPECT_FALSE(GetCacheControl().active) << when;
        EXPECT_EQ(GetCacheControl().controlAddress, 0u) << when;
        EXPECT_EQ(GetCacheControl().flushMask, 0u) << when;
    };

    struct CPrograms : ILinuxPrograms {
        bool FindApplicationMain(uint32_t& address) override
        {
            address = kMain;
            return true;
        }
    };
    static CPrograms programs;
    SetLinuxPrograms(&programs);
    SKernelLayout kernel;
    kernel.initTaskAddress = 0x8C600000;
    kernel.currentTaskPointer = 0x8C600800;
    kernel.taskListNext = {true, 0x20, 4};
    kernel.taskComm = {true, 0x30, 16};
    kernel.taskMm = {true, 0x28, 4};

    SetLinuxMode(true);
    LookUpApplicationMain(true);
    expectFromFile("the mode is not active yet");
    SetKernelLayout(kernel);
    ASSERT_TRUE(IsLinuxApplicationActive());
    expectCleared("active with the SH-4A hooks");

    InstallLinuxChipHooks(0x1400);
    expectFromFile("the SH-4 hooks replaced them");
    InstallLinuxChipHooks(0x1400);
    expectFromFile("the SH-4 hooks again");
    SetKernelLayout(kernel);
    expectFromFile("active with the SH-4 hooks");

    InstallLinuxChipHooks(0x410600);
    expectCleared("the SH-4A hooks installed");
    InstallLinuxChipHooks(0x410600);  // nothing is kept aside twice: the file's settings stay kept
    InstallLinuxChipHooks(0x123456);
    expectCleared("another CPU keeps the hooks");
    SetLinuxMode(false);
    expectFromFile("the setting switched off");
    SetLinuxMode(false);
    expectFromFile("the setting off again");

    // A reset of the mode puts kept settings back as well.
    SetLinuxMode(true);
    LookUpApplicationMain(true);
    SetKernelLayout(kernel);
    expectCleared("active again");
    ResetLinuxApplicationState();
    expectFromFile("after the reset");

    SetLinuxPrograms(nullptr);
    SetCacheControl(SCacheControl());
}

TEST(LinuxApplication, SettingOffAllowsControlAndInstallsNoHooks)
{
    ResetLinuxApplicationState();
    SetLinuxMode(false);  // start-up with the setting off
    EXPECT_FALSE(TakeLinuxModeChanged());
    EXPECT_TRUE(CanControlApplication());
    EXPECT_TRUE(IsInApplicationProcess());
    SetLinuxMode(true);
    EXPECT_TRUE(TakeLinuxModeChanged());
    EXPECT_FALSE(CanControlApplication());
    EXPECT_FALSE(TakeLinuxModeChanged());
    SetLinuxMode(false);
    EXPECT_TRUE(CanControlApplication());
    EXPECT_TRUE(IsInApplicationProcess());
    EXPECT_FALSE(IsLinuxApplicationActive());
    EXPECT_FALSE(MemoryAccessHooksInstalled());
    EXPECT_TRUE(LinuxAddressFilter(0x00400000));
    EXPECT_FALSE(RunToApplicationMain());
}

}  // namespace
