// The kernel side of Linux application debugging: the structure offsets and symbol addresses read
// from the real kernel image, compared with gdb; the task-list walk over a small memory image; and
// the TLB entry matching.

#include "ProgramFixture.h"
#include "support/RequiredTool.h"

#include "debuginfo/LinuxAwareness.h"
#include "support/KernelImage.h"
#include "support/PlainTarget.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

std::string KernelImagePath() { return UnpackedKernelImagePath(); }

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

// A little-endian memory image of a few kernel objects.
class CMemoryImage : public CPlainTargetMemory {
public:
    CMemoryImage() : CPlainTargetMemory(false) { }
    void PutLong(uint32_t address, uint32_t value) { WriteLong(address, value); }
    void PutText(uint32_t address, const std::string& text, uint32_t size)
    {
        for (uint32_t i = 0; i < size; ++i)
            bytes[address + i] = i < text.size() && i + 1 < size ? static_cast<uint8_t>(text[i]) : 0;
    }
    uint8_t Byte(uint32_t address) const { return static_cast<uint8_t>(Decode(address, 1)); }
};

// The maple tree of a 6.1 kernel as gdb shows it (ptype/o struct maple_node, enum maple_type);
// the kernel test checks that the reader finds the same.
SMapleTreeLayout Maple61Tree()
{
    SMapleTreeLayout tree;
    tree.nodeSize = 256;
    tree.range = {true, 0, 4, 31, 128, 32, 252};
    tree.arange = {true, 0, 4, 20, 84, 21, 252};
    tree.leafType = 1;
    tree.rangeType = 2;
    tree.arangeType = 3;
    return tree;
}

// Lays out maple nodes and memory areas the way the kernel keeps a memory map: a node lists
// (last index, entry) ranges, the last ending at the node's own end; a leaf's entries are areas,
// or 0 for the gaps between them; an internal node's entries are its children.
class CMapleBuilder {
public:
    CMapleBuilder(CMemoryImage& memory, const SKernelLayout& layout) : m_memory(memory), m_layout(layout) { }

    using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;

    // The node pointer (its type in bits 3-6, bit 2 set as the kernel does).
    uint32_t Node(int type, const Ranges& ranges, uint32_t max = 0xFFFFFFFF)
    {
        const SMapleTreeLayout& tree = m_layout.mapleTree;
        const SMapleNodeLayout& shape = type == tree.arangeType ? tree.arange : tree.range;
        const uint32_t node = m_nextNode;
        m_nextNode += tree.nodeSize;
        m_memory.PutLong(node + shape.parentOffset, 0x8D000001);
        const uint32_t count = static_cast<uint32_t>(ranges.size());
        // The end marker shares its place with the last slot of a full range node.
        if (type == tree.arangeType || count < shape.slotCount)
            m_memory.bytes[node + shape.metaEndOffset] = static_cast<uint8_t>(count - 1);
        for (uint32_t i = 0; i < count; ++i) {
            m_memory.PutLong(node + shape.slotOffset + 4 * i, ranges[i].second);
            if (i < shape.pivotCount)
                m_memory.PutLong(node + shape.pivotOffset + 4 * i, i + 1 == count ? max : ranges[i].first);
        }
        return node | static_cast<uint32_t>(type) << 3 | 0x4;
    }
    uint32_t Area(uint32_t start, uint32_t end)
    {
        const uint32_t area = m_nextArea;
        m_nextArea += 0x80;
        m_memory.PutLong(area + m_layout.vmStart.offset, start);
        m_memory.PutLong(area + m_layout.vmEnd.offset, end);
        return area;
    }
    // A leaf over [from, max] holding the areas, with gaps between them.
    uint32_t Leaf(uint32_t from, const std::vector<SVirtualMemoryArea>& areas, uint32_t max)
    {
        Ranges ranges;
        for (const SVirtualMemoryArea& area : areas) {
            if (area.start > from)
                ranges.push_back({area.start - 1, 0});
            ranges.push_back({area.end - 1, Area(area.start, area.end)});
            from = area.end;
        }
        if (from - 1 != max)
            ranges.push_back({max, 0});
        return Node(m_layout.mapleTree.leafType, ranges, max);
    }

    static uint32_t Root(uint32_t node) { return node | 0x2; }

private:
    CMemoryImage& m_memory;
    const SKernelLayout& m_layout;
    uint32_t m_nextNode = 0x8D100000;
    uint32_t m_nextArea = 0x8D800000;
};

// The memory map of a small process: code, data and heap, the dynamic loader, the stack.
const std::vector<SVirtualMemoryArea> kProcessAreas = {
    {0x00400000, 0x00401000}, {0x00410000, 0x00411000}, {0x00411000, 0x00432000},
    {0x29560000, 0x29575000}, {0x7BEF0000, 0x7BF11000},
};

// Two leaves under an internal node with gaps, as the kernel builds a memory map's tree.
uint32_t LayProcessTree(CMapleBuilder& builder, const SKernelLayout& layout)
{
    const std::vector<SVirtualMemoryArea> low(kProcessAreas.begin(), kProcessAreas.begin() + 3);
    const std::vector<SVirtualMemoryArea> high(kProcessAreas.begin() + 3, kProcessAreas.end());
    const uint32_t left = builder.Leaf(0, low, 0x00431FFF);
    const uint32_t right = builder.Leaf(0x00432000, high, 0xFFFFFFFF);
    return CMapleBuilder::Root(
        builder.Node(layout.mapleTree.arangeType, {{0x00431FFF, left}, {0xFFFFFFFF, right}}));
}

void ExpectAreas(const std::vector<SVirtualMemoryArea>& found,
                 const std::vector<SVirtualMemoryArea>& expected)
{
    ASSERT_EQ(found.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(found[i].start, expected[i].start) << i;
        EXPECT_EQ(found[i].end, expected[i].end) << i;
    }
}

TEST(LinuxAwareness, KernelLayoutMatchesGdb)
{
    const std::string path = KernelImagePath();
    if (path.empty())
        TEVRIN_SKIP_WITHOUT("the kernel image of ../shared/data is not available");
    if (!fixture::HaveTool("gdb-multiarch"))
        TEVRIN_SKIP_WITHOUT("gdb-multiarch is not installed");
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
    EXPECT_FALSE(layout.HasAreaChain());
    EXPECT_TRUE(layout.HasAreaTree());
    EXPECT_TRUE(layout.HasTaskList());

    // The maple tree's node layouts and type values.
    const SMapleTreeLayout& tree = layout.mapleTree;
    const SRow treeRows[] = {
        {"sizeof(struct maple_node)", tree.nodeSize, true},
        {"&((struct maple_node*)0)->mr64.parent", tree.range.parentOffset, tree.range.present},
        {"&((struct maple_node*)0)->mr64.pivot", tree.range.pivotOffset, tree.range.present},
        {"sizeof(((struct maple_node*)0)->mr64.pivot) / sizeof(long)", tree.range.pivotCount,
         tree.range.present},
        {"&((struct maple_node*)0)->mr64.slot", tree.range.slotOffset, tree.range.present},
        {"sizeof(((struct maple_node*)0)->mr64.slot) / sizeof(void*)", tree.range.slotCount,
         tree.range.present},
        {"&((struct maple_node*)0)->mr64.meta.end", tree.range.metaEndOffset, tree.range.present},
        {"&((struct maple_node*)0)->ma64.parent", tree.arange.parentOffset, tree.arange.present},
        {"&((struct maple_node*)0)->ma64.pivot", tree.arange.pivotOffset, tree.arange.present},
        {"sizeof(((struct maple_node*)0)->ma64.pivot) / sizeof(long)", tree.arange.pivotCount,
         tree.arange.present},
        {"&((struct maple_node*)0)->ma64.slot", tree.arange.slotOffset, tree.arange.present},
        {"sizeof(((struct maple_node*)0)->ma64.slot) / sizeof(void*)", tree.arange.slotCount,
         tree.arange.present},
        {"&((struct maple_node*)0)->ma64.meta.end", tree.arange.metaEndOffset, tree.arange.present},
        {"maple_leaf_64", static_cast<uint32_t>(tree.leafType), tree.leafType >= 0},
        {"maple_range_64", static_cast<uint32_t>(tree.rangeType), tree.rangeType >= 0},
        {"maple_arange_64", static_cast<uint32_t>(tree.arangeType), tree.arangeType >= 0},
    };
    expressions.clear();
    for (const SRow& row : treeRows)
        expressions.push_back(row.expression);
    const std::vector<uint32_t> expectedTree = GdbValues(path, expressions);
    ASSERT_EQ(expectedTree.size(), std::size(treeRows));
    for (size_t i = 0; i < std::size(treeRows); ++i) {
        EXPECT_TRUE(treeRows[i].present) << treeRows[i].expression;
        EXPECT_EQ(treeRows[i].actual, expectedTree[i]) << treeRows[i].expression;
    }
    // The layout the kernel-free tests below use is this kernel's.
    const SMapleTreeLayout fixed = Maple61Tree();
    EXPECT_TRUE(fixed.range == tree.range);
    EXPECT_TRUE(fixed.arange == tree.arange);
    EXPECT_EQ(fixed.nodeSize, tree.nodeSize);
    EXPECT_EQ(fixed.leafType, tree.leafType);
    EXPECT_EQ(fixed.rangeType, tree.rangeType);
    EXPECT_EQ(fixed.arangeType, tree.arangeType);

    // A task of this kernel with its memory map in a maple tree, laid out with the offsets read.
    CMemoryImage memory;
    const uint32_t task = 0x8C700000, mm = 0x8C710000;
    memory.PutLong(layout.initTaskAddress + layout.taskListNext.offset, task + layout.taskListNext.offset);
    memory.PutLong(task + layout.taskListNext.offset, layout.initTaskAddress + layout.taskListNext.offset);
    memory.PutText(task + layout.taskComm.offset, "busybox", layout.taskComm.size);
    memory.PutLong(task + layout.taskMm.offset, mm);
    memory.PutLong(mm + layout.mmContextId.offset, 0x200 | 0x42);
    CMapleBuilder builder(memory, layout);
    memory.PutLong(mm + layout.mmTreeRoot.offset, LayProcessTree(builder, layout));
    std::vector<LinuxTaskRecord> found;
    ScanTaskList(layout, memory, "busybox", found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].asid, 0x42);
    ExpectAreas(found[0].areas, kProcessAreas);
}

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
    memory.PutLong(0x5000 + 0x28, 0);  // a kernel thread of the same name: no memory map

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

SKernelLayout TreeLayout()
{
    SKernelLayout layout = SmallLayout();
    layout.mmMmap = SKernelMember();
    layout.vmNext = SKernelMember();
    layout.mmTreeRoot = {true, 0, 4};
    layout.vmStart = {true, 0, 4};
    layout.vmEnd = {true, 4, 4};
    layout.mapleTree = Maple61Tree();
    return layout;
}

TEST(LinuxAwareness, MapleTreeGivesTheAreasInAddressOrder)
{
    const SKernelLayout layout = TreeLayout();
    ASSERT_TRUE(layout.HasAreaTree());
    ASSERT_FALSE(layout.HasAreaChain());
    std::vector<SVirtualMemoryArea> areas;

    // Through the task's memory map.
    {
        CMemoryImage memory;
        CMapleBuilder builder(memory, layout);
        memory.PutLong(0x4000 + layout.taskMm.offset, 0x6000);
        memory.PutLong(0x6000 + layout.mmContextId.offset, 0x35);
        memory.PutLong(0x6000 + layout.mmTreeRoot.offset, LayProcessTree(builder, layout));
        LinuxTaskRecord task;
        task.taskAddress = 0x4000;
        ReadTaskMemoryMap(layout, memory, task);
        EXPECT_EQ(task.asid, 0x35);
        ExpectAreas(task.areas, kProcessAreas);

        // A kernel that has both keeps its areas in the chain.
        SKernelLayout both = layout;
        both.mmMmap = {true, 0x04, 4};
        both.vmNext = {true, 8, 4};
        memory.PutLong(0x6000 + 0x04, 0x7000);
        memory.PutLong(0x7000, 0x10000);
        memory.PutLong(0x7004, 0x11000);
        ReadTaskMemoryMap(both, memory, task);
        ExpectAreas(task.areas, {{0x10000, 0x11000}});
    }

    // A leaf as the root; one full of 32 areas (its last slot has no pivot); one of 31 whose last
    // pivot is the node's end, so that its 32nd slot is not in use (here: a stale area).
    for (const uint32_t count : {32u, 31u, 2u}) {
        CMemoryImage memory;
        CMapleBuilder builder(memory, layout);
        CMapleBuilder::Ranges ranges;
        std::vector<SVirtualMemoryArea> expected;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t start = 0x00400000 + 0x1000 * i;
            const uint32_t last = i + 1 == count ? 0xFFFFFFFF : start + 0xFFF;
            ranges.push_back({last, builder.Area(start, start + 0x1000)});
            expected.push_back({start, start + 0x1000});
        }
        const uint32_t leaf = builder.Node(layout.mapleTree.leafType, ranges);
        if (count == 31)
            memory.PutLong((leaf & ~0xFFu) + 128 + 4 * 31, builder.Area(0x70000000, 0x70001000));
        areas.clear();
        ReadMapleTreeAreas(layout, memory, CMapleBuilder::Root(leaf), areas);
        ExpectAreas(areas, expected);
    }

    // An empty tree, and roots that are no node: an entry kept in the root itself, a node mark on
    // a null or low address, all-ones memory. None of them holds areas.
    {
        CMemoryImage memory;
        CMapleBuilder builder(memory, layout);
        for (const uint32_t root : {0u, builder.Area(0x1000, 0x2000), 0x2u, 0x0FF2u, 0xFFFFFFFFu}) {
            areas.clear();
            ReadMapleTreeAreas(layout, memory, root, areas);
            EXPECT_TRUE(areas.empty()) << std::hex << root;
        }
    }
}

TEST(LinuxAwareness, CorruptMapleTreesEndTheWalk)
{
    const SKernelLayout layout = TreeLayout();
    std::vector<SVirtualMemoryArea> areas;
    const uint32_t arange = static_cast<uint32_t>(layout.mapleTree.arangeType);

    // A node whose two children are the node itself: the walk is bounded in depth and nodes.
    {
        CMemoryImage memory;
        const uint32_t node = 0x8D100000;
        const uint32_t self = node | arange << 3;
        memory.PutLong(node + 4, 0x7FFFFFFF);
        memory.PutLong(node + 8, 0xFFFFFFFF);
        memory.PutLong(node + 84, self);
        memory.PutLong(node + 88, self);
        memory.bytes[node + 252] = 1;
        ReadMapleTreeAreas(layout, memory, CMapleBuilder::Root(self), areas);
        EXPECT_TRUE(areas.empty());
        EXPECT_LE(memory.reads, 8 * kMaxMapleTreeNodes);
    }

    // Beside a good leaf: a node taken out of the tree (its parent is itself), a node of a type
    // that a memory map does not use, a null node and an end marker beyond the slots.
    {
        CMemoryImage memory;
        CMapleBuilder builder(memory, layout);
        const uint32_t good = builder.Leaf(0, {{0x00400000, 0x00401000}}, 0x0FFFFFFF);
        const uint32_t dead = builder.Leaf(0x10000000, {{0x10000000, 0x10001000}}, 0x1FFFFFFF);
        memory.PutLong(dead & ~0xFFu, dead & ~0xFFu);
        const uint32_t dense = (builder.Leaf(0x20000000, {{0x20000000, 0x20001000}}, 0x2FFFFFFF) & ~0x78u);
        const uint32_t root = builder.Node(static_cast<int>(arange),
                                           {{0x0FFFFFFF, good},
                                            {0x1FFFFFFF, dead},
                                            {0x2FFFFFFF, dense},
                                            {0x3FFFFFFF, 0x4 | arange << 3},
                                            {0xFFFFFFFF, 0}});
        areas.clear();
        ReadMapleTreeAreas(layout, memory, CMapleBuilder::Root(root), areas);
        ExpectAreas(areas, {{0x00400000, 0x00401000}});

        memory.bytes[(root & ~0xFFu) + 252] = 0xFF;
        areas.clear();
        ReadMapleTreeAreas(layout, memory, CMapleBuilder::Root(root), areas);
        ExpectAreas(areas, {{0x00400000, 0x00401000}});
    }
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
