// The kernel side of Linux application debugging: the structure offsets and symbol addresses read
// from the real kernel image, compared with gdb; the task-list walk over a small memory image; and
// the TLB entry matching.

#include "ProgramFixture.h"

#include "debuginfo/LinuxAwareness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

std::string KernelImagePath()
{
    const std::filesystem::path packed = std::filesystem::path(TEVRIN_SOURCE_DIR) / "../shared/data/sh4-vmlinux-6.1.xz";
    if (!std::filesystem::exists(packed))
        return "";
    const std::filesystem::path unpacked = std::filesystem::path(TEVRIN_BINARY_DIR) / "sh4-vmlinux-6.1";
    if (!std::filesystem::exists(unpacked)) {
        const std::filesystem::path partial = unpacked.string() + ".partial";
        std::string output;
        if (!fixture::RunCommand("xz -dc '" + packed.string() + "' > '" + partial.string() + "'", output))
            return "";
        std::filesystem::rename(partial, unpacked);
    }
    return unpacked.string();
}

// gdb's answers for a list of expressions, in order.
std::vector<uint32_t> GdbValues(const std::string& path, const std::vector<std::string>& expressions)
{
    std::string command = "gdb-multiarch -nx -batch";
    for (const std::string& expression : expressions)
        command += " -ex 'print/x (unsigned long)(" + expression + ")'";
    std::string output;
    fixture::RunCommand(command + " '" + path + "'", output);
    std::vector<uint32_t> values;
    for (const std::string& line : fixture::Lines(output)) {
        const size_t at = line.find("= 0x");
        if (at != std::string::npos)
            values.push_back(static_cast<uint32_t>(std::stoul(line.substr(at + 2), nullptr, 16)));
    }
    return values;
}

TEST(LinuxAwareness, KernelLayoutMatchesGdb)
{
    const std::string path = KernelImagePath();
    if (path.empty())
        GTEST_SKIP() << "the kernel image of ../shared/data is not available";
    if (!fixture::HaveTool("gdb-multiarch"))
        GTEST_SKIP() << "gdb-multiarch is not installed";
    fixture::SLoadedProgram kernel;
    kernel.Load(path);
    const SKernelLayout layout = ReadKernelLayout(*kernel.units);

    struct SRow {
        const char* expression;
        uint32_t actual;
        bool present;
    };
    const SRow rows[] = {
        {"&init_task", layout.initTaskAddress, true},
        {"&runqueues.curr", layout.currentTaskPointer, true},
        {"&((struct task_struct*)0)->tasks.next", layout.taskListNext.offset, layout.taskListNext.present},
        {"&((struct task_struct*)0)->__state", layout.taskState.offset, layout.taskState.present},
        {"&((struct task_struct*)0)->stack", layout.taskStack.offset, layout.taskStack.present},
        {"&((struct task_struct*)0)->pid", layout.taskPid.offset, layout.taskPid.present},
        {"&((struct task_struct*)0)->comm", layout.taskComm.offset, layout.taskComm.present},
        {"sizeof(((struct task_struct*)0)->comm)", layout.taskComm.size, layout.taskComm.present},
        {"&((struct task_struct*)0)->mm", layout.taskMm.offset, layout.taskMm.present},
        {"&((struct mm_struct*)0)->context.id[0]", layout.mmContextId.offset, layout.mmContextId.present},
        {"&((struct mm_struct*)0)->mm_mt.ma_root", layout.mmTreeRoot.offset, layout.mmTreeRoot.present},
        {"&((struct mm_struct*)0)->pgd", layout.mmPgd.offset, layout.mmPgd.present},
        {"&((struct vm_area_struct*)0)->vm_start", layout.vmStart.offset, layout.vmStart.present},
        {"&((struct vm_area_struct*)0)->vm_end", layout.vmEnd.offset, layout.vmEnd.present},
    };
    std::vector<std::string> expressions;
    for (const SRow& row : rows)
        expressions.push_back(row.expression);
    const std::vector<uint32_t> expected = GdbValues(path, expressions);
    ASSERT_EQ(expected.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_TRUE(rows[i].present) << rows[i].expression;
        EXPECT_EQ(rows[i].actual, expected[i]) << rows[i].expression;
    }
    // This kernel keeps the memory areas in a maple tree, not in a chain.
    EXPECT_FALSE(layout.mmMmap.present);
    EXPECT_FALSE(layout.vmNext.present);
    EXPECT_TRUE(layout.HasTaskList());
}

// A little-endian memory image of a few kernel objects.
class CMemoryImage : public IKernelMemory {
public:
    uint32_t ReadLong(uint32_t address) override
    {
        ++reads;
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(Byte(address + i)) << (8 * i);
        return value;
    }
    void ReadBytes(uint8_t* buffer, uint32_t address, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
            buffer[i] = Byte(address + i);
    }
    void PutLong(uint32_t address, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[address + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    void PutText(uint32_t address, const std::string& text, uint32_t size)
    {
        for (uint32_t i = 0; i < size; ++i)
            bytes[address + i] = i < text.size() && i + 1 < size ? static_cast<uint8_t>(text[i]) : 0;
    }
    uint8_t Byte(uint32_t address) const
    {
        auto found = bytes.find(address);
        return found == bytes.end() ? 0 : found->second;
    }
    std::map<uint32_t, uint8_t> bytes;
    int reads = 0;
};

SKernelLayout SmallLayout()
{
    SKernelLayout layout;
    layout.initTaskAddress = 0x1000;
    layout.currentTaskPointer = 0x2000;
    layout.taskState = {true, 0, 4};
    layout.taskStack = {true, 4, 4};
    layout.taskListNext = {true, 0x20, 4};
    layout.taskMm = {true, 0x28, 4};
    layout.taskPid = {true, 0x2C, 4};
    layout.taskComm = {true, 0x30, 16};
    layout.mmContextId = {true, 0x10, 4};
    layout.mmMmap = {true, 0x04, 4};
    layout.vmStart = {true, 0, 4};
    layout.vmEnd = {true, 4, 4};
    layout.vmNext = {true, 8, 4};
    return layout;
}

TEST(LinuxAwareness, TaskWalkFindsTheApplicationsTasksAndAreas)
{
    const SKernelLayout layout = SmallLayout();
    CMemoryImage memory;
    const uint32_t tasks[] = {0x1000, 0x3000, 0x4000, 0x5000, 0x1000};
    for (int i = 0; i < 4; ++i)
        memory.PutLong(tasks[i] + 0x20, tasks[i + 1] + 0x20);
    memory.PutText(0x3000 + 0x30, "sh", 16);
    memory.PutText(0x4000 + 0x30, "a_program_name_longer_than_15", 16);
    memory.PutText(0x5000 + 0x30, "a_program_name_longer_than_15", 16);
    memory.PutLong(0x4000 + 0x28, 0x6000);  // mm
    memory.PutLong(0x6000 + 0x10, 0x1234);  // context.id: ASID 0x34
    memory.PutLong(0x6000 + 0x04, 0x7000);  // first area
    memory.PutLong(0x7000, 0x00400000);
    memory.PutLong(0x7004, 0x00402000);
    memory.PutLong(0x7008, 0x7100);
    memory.PutLong(0x7100, 0x7FFF0000);
    memory.PutLong(0x7104, 0x80000000);
    memory.PutLong(0x5000 + 0x28, 0);       // a kernel thread of the same name: no memory map

    std::vector<LinuxTaskRecord> found;
    ScanTaskList(layout, memory, "a_program_name_longer_than_15", found);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].taskAddress, 0x4000u);
    EXPECT_EQ(found[0].name, "a_program_name_");
    EXPECT_EQ(found[0].asid, 0x34);
    ASSERT_EQ(found[0].areas.size(), 2u);
    EXPECT_EQ(found[0].areas[1].start, 0x7FFF0000u);
    EXPECT_EQ(found[0].areas[1].end, 0x80000000u);
    EXPECT_EQ(found[1].taskAddress, 0x5000u);
    EXPECT_TRUE(found[1].areas.empty());

    // A file name that only shares a prefix with the task name is not the application.
    ScanTaskList(layout, memory, "s", found);
    EXPECT_TRUE(found.empty());
    ScanTaskList(layout, memory, "sh", found);
    EXPECT_EQ(found.size(), 1u);

    // A list that loops without coming back to init_task ends after a bounded walk.
    memory.PutLong(0x4000 + 0x20, 0x3000 + 0x20);
    memory.reads = 0;
    ScanTaskList(layout, memory, "nothing", found);
    EXPECT_TRUE(found.empty());
    EXPECT_LE(memory.reads, 2 * kMaxTaskListSteps + 2);

    // An empty list.
    memory.PutLong(0x1000 + 0x20, 0);
    ScanTaskList(layout, memory, "sh", found);
    EXPECT_TRUE(found.empty());
}

TEST(LinuxAwareness, TlbEntriesMatchValidEntriesOfTheAsidInTheirPage)
{
    constexpr uint32_t kValid = 0x100;
    struct SRow {
        uint32_t addressWord, dataWord;
        int asid;
        uint32_t address;
        bool matches;
        uint32_t physical;
    };
    const SRow rows[] = {
        // 1 KiB, 4 KiB, 64 KiB and 1 MiB pages (SZ1 bit 7, SZ0 bit 4).
        {0x00400435, 0x0C700000 | kValid, 0x35, 0x00400410, true, 0x0C700010},
        {0x00400435, 0x0C700000 | kValid, 0x35, 0x00400800, false, 0},
        {0x00401035, 0x0C701000 | kValid | 0x10, 0x35, 0x00401FFC, true, 0x0C701FFC},
        {0x00410035, 0x0C710000 | kValid | 0x80, 0x35, 0x0041FFF0, true, 0x0C71FFF0},
        {0x00500035, 0x0C800000 | kValid | 0x90, 0x35, 0x005FF000, true, 0x0C8FF000},
        {0x00512335, 0x0C800000 | kValid | 0x90, 0x35, 0x00500000, true, 0x0C800000},
        // Another ASID, an invalid entry.
        {0x00401035, 0x0C701000 | kValid | 0x10, 0x36, 0x00401000, false, 0},
        {0x00401035, 0x0C701000 | 0x10, 0x35, 0x00401000, false, 0},
    };
    for (const SRow& row : rows) {
        const STlbEntry entry{row.addressWord, row.dataWord};
        EXPECT_EQ(TlbEntryMatches(entry, row.asid, row.address), row.matches) << std::hex << row.address;
        if (row.matches) {
            EXPECT_EQ(TlbPhysicalAddress(entry, row.address), row.physical) << std::hex << row.address;
        }
    }

    TlbSnapshot snapshot;
    snapshot.unified[5] = {0x00401035, 0x0C701000 | kValid | 0x10};
    snapshot.instruction[2] = {0x00400035, 0x0C700000 | kValid | 0x10};
    EXPECT_EQ(snapshot.FindFirstEntryOfAsid(0x35), &snapshot.instruction[2]);
    EXPECT_EQ(snapshot.FindEntry(0x35, 0x00400004, false), nullptr);
    EXPECT_EQ(snapshot.FindEntry(0x35, 0x00400004, true), &snapshot.instruction[2]);
    EXPECT_EQ(snapshot.FindEntry(0x35, 0x00401004, false), &snapshot.unified[5]);

    EXPECT_TRUE(IsUntranslatedAddress(0x8C001000));
    EXPECT_TRUE(IsUntranslatedAddress(0xA0000000));
    EXPECT_TRUE(IsUntranslatedAddress(0xFF000010));
    EXPECT_FALSE(IsUntranslatedAddress(0x00400000));
    EXPECT_FALSE(IsUntranslatedAddress(0xC0000000));
    EXPECT_FALSE(IsUntranslatedAddress(0x7FFFFFFF));
}

}  // namespace
