#include "debuginfo/LinuxAwareness.h"

#include "debuginfo/CompilationUnit.h"
#include "debuginfo/Entries.h"
#include "debuginfo/LocationExpression.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// --- Reading the kernel's types ----------------------------------------------------------------------

SEvaluationContext ContextOf(CCompilationUnitList& units, CCompilationUnit& unit)
{
    SEvaluationContext context;
    context.decoders = units.GetDecoders();
    context.addressSize = unit.addressSize;
    context.producerClass = unit.producerClass;
    return context;
}

// The type behind typedefs, const and volatile.
CDebugObject* StripType(CDebugObject* type)
{
    for (int depth = 0; type && depth < CChainDepth::kLimit; ++depth) {
        if (auto* typeDef = dynamic_cast<CEntryBaseTypeDef*>(type))
            type = typeDef->type.Get();
        else if (auto* qualified = dynamic_cast<CEntryBaseQualifiedType*>(type))
            type = qualified->type.Get();
        else
            return type;
    }
    return nullptr;
}

class CLayoutReader {
public:
    explicit CLayoutReader(CCompilationUnitList& units) : m_units(units) { }

    // A file-scope variable with a static address: its address and type.
    bool FindVariable(const char* name, uint32_t& address, CDebugObject*& type)
    {
        for (int32_t u = 0; u < m_units.GetCount(); ++u) {
            CCompilationUnit& unit = m_units.ParsedUnit(u);
            for (int32_t i = 0; i < unit.variables.GetCount(); ++i) {
                CEntryVariable& variable = unit.variables[i];
                if (!variable.location.present)
                    continue;
                const char* own = variable.GetName();
                if (!own || std::strcmp(own, name) != 0)
                    continue;
                if (!EvaluateStaticAddress(ContextOf(m_units, unit), variable.location, address))
                    continue;
                type = variable.GetDerivedType();
                m_context = ContextOf(m_units, unit);
                return true;
            }
        }
        return false;
    }

    // The aggregate that holds the members of a type: the type itself, or (for a declaration) a
    // complete structure of the same name anywhere in the kernel.
    CEntryAggregateType* Aggregate(CDebugObject* type)
    {
        auto* aggregate = dynamic_cast<CEntryAggregateType*>(StripType(type));
        if (!aggregate)
            return nullptr;
        if (aggregate->GetMemberHolder())
            return aggregate;
        const char* name = aggregate->GetName();
        return name ? StructureByName(name) : nullptr;
    }

    CEntryAggregateType* StructureByName(const std::string& name)
    {
        if (m_structures.empty()) {
            for (int32_t u = 0; u < m_units.GetCount(); ++u) {
                CCompilationUnit& unit = m_units.ParsedUnit(u);
                for (int32_t i = 0; i < unit.structureTypes.GetCount(); ++i) {
                    CEntryStructureType& structure = unit.structureTypes[i];
                    const char* own = structure.GetName();
                    if (own && structure.GetMemberHolder())
                        m_structures.emplace(own, &structure);
                }
            }
        }
        auto found = m_structures.find(name);
        return found == m_structures.end() ? nullptr : found->second;
    }

    // A member of an aggregate by name, looking into unnamed structure and union members (a
    // kernel wraps whole structures into them); its offset and type.
    bool FindMember(CEntryAggregateType* aggregate, const char* name, uint32_t& offset, CDebugObject*& type,
                    int depth = 0)
    {
        CDebugObject* holder = aggregate ? aggregate->GetMemberHolder() : nullptr;
        if (!holder || depth > 8)
            return false;
        for (int32_t i = 0; i < holder->GetChildCount(); ++i) {
            auto* member = dynamic_cast<CEntryMember*>(holder->GetChild(i));
            if (!member)
                continue;
            const uint32_t memberOffset = member->dataMemberLocation.present
                ? EvaluateMemberLocationStatic(m_context, 0, member->dataMemberLocation)
                : 0;
            if (member->name && std::strcmp(member->name, name) == 0) {
                offset = memberOffset;
                type = member->type.Get();  // the member's own type (GetType gives what it refers to)
                return true;
            }
            if (!member->name) {
                auto* inner = dynamic_cast<CEntryAggregateType*>(StripType(member->type.Get()));
                uint32_t innerOffset = 0;
                if (inner && FindMember(inner, name, innerOffset, type, depth + 1)) {
                    offset = memberOffset + innerOffset;
                    return true;
                }
            }
        }
        return false;
    }

    // A member path such as "tasks.next" from an aggregate type. An array member stands for its
    // element 0 when more follows or when elementZero is set.
    SKernelMember Member(CDebugObject* type, const char* path, bool elementZero = false,
                         uint32_t* elementSize = nullptr)
    {
        SKernelMember result;
        CEntryAggregateType* aggregate = Aggregate(type);
        uint32_t total = 0;
        CDebugObject* memberType = nullptr;
        std::string rest = path;
        while (!rest.empty()) {
            const size_t dot = rest.find('.');
            const std::string name = rest.substr(0, dot);
            rest = dot == std::string::npos ? "" : rest.substr(dot + 1);
            uint32_t offset = 0;
            if (!FindMember(aggregate, name.c_str(), offset, memberType))
                return result;
            total += offset;
            CDebugObject* stripped = StripType(memberType);
            if ((elementZero || !rest.empty()) && dynamic_cast<CEntryArrayType*>(stripped)) {
                memberType = static_cast<CEntryArrayType*>(stripped)->type.Get();
                stripped = StripType(memberType);
            }
            if (!rest.empty())
                aggregate = Aggregate(stripped);
        }
        result.present = true;
        result.offset = total;
        CDebugObject* stripped = StripType(memberType);
        result.size = stripped ? stripped->GetSize() : 0;
        if (elementSize) {
            auto* array = dynamic_cast<CEntryArrayType*>(stripped);
            CDebugObject* element = array ? StripType(array->type.Get()) : nullptr;
            *elementSize = element ? element->GetSize() : 0;
        }
        return result;
    }

    // The layout of one kind of maple node: the structure of a member of struct maple_node
    // ("mr64", "ma64"). Pivots and slots must be 32-bit words, the end marker one byte.
    SMapleNodeLayout MapleNode(CEntryAggregateType* node, const char* member)
    {
        SMapleNodeLayout result;
        uint32_t base = 0;
        CDebugObject* type = nullptr;
        if (!FindMember(node, member, base, type))
            return result;
        uint32_t pivotSize = 0, slotSize = 0;
        const SKernelMember parent = Member(type, "parent");
        const SKernelMember pivots = Member(type, "pivot", false, &pivotSize);
        const SKernelMember slots = Member(type, "slot", false, &slotSize);
        const SKernelMember metaEnd = Member(type, "meta.end");
        if (!parent.present || !pivots.present || !slots.present || !metaEnd.present || pivotSize != 4 ||
            slotSize != 4 || metaEnd.size != 1 || pivots.size < 4 || slots.size <= pivots.size / 4 * 4)
            return result;
        result.present = true;
        result.parentOffset = base + parent.offset;
        result.pivotOffset = base + pivots.offset;
        result.pivotCount = pivots.size / 4;
        result.slotOffset = base + slots.offset;
        result.slotCount = slots.size / 4;
        result.metaEndOffset = base + metaEnd.offset;
        return result;
    }

    // The value of an enumerator of a named enumeration anywhere in the kernel; -1 when absent.
    int EnumeratorValue(const char* enumeration, const char* name)
    {
        for (int32_t u = 0; u < m_units.GetCount(); ++u) {
            CCompilationUnit& unit = m_units.ParsedUnit(u);
            for (int32_t i = 0; i < unit.enumerationTypes.GetCount(); ++i) {
                CEntryEnumerationType& type = unit.enumerationTypes[i];
                if (!type.name || std::strcmp(type.name, enumeration) != 0)
                    continue;
                for (int32_t c = 0; c < type.GetChildCount(); ++c) {
                    auto* enumerator = dynamic_cast<CEntryEnumerator*>(type.GetChild(c));
                    if (enumerator && enumerator->name && std::strcmp(enumerator->name, name) == 0)
                        return enumerator->constValue;
                }
            }
        }
        return -1;
    }

    // The aggregate a pointer member of an aggregate points at.
    CDebugObject* PointeeOf(CDebugObject* type, const char* member)
    {
        uint32_t offset = 0;
        CDebugObject* memberType = nullptr;
        if (!FindMember(Aggregate(type), member, offset, memberType))
            return nullptr;
        auto* pointer = dynamic_cast<CEntryPointerType*>(StripType(memberType));
        return pointer ? pointer->type.Get() : nullptr;
    }

private:
    CCompilationUnitList& m_units;
    SEvaluationContext m_context;
    std::map<std::string, CEntryAggregateType*> m_structures;
};

}  // namespace

SKernelLayout ReadKernelLayout(CCompilationUnitList& units)
{
    SKernelLayout layout;
    try {
        CLayoutReader reader(units);
        uint32_t initTask = 0;
        CDebugObject* taskType = nullptr;
        if (!reader.FindVariable("init_task", initTask, taskType) || !reader.Aggregate(taskType))
            return layout;

        layout.taskListNext = reader.Member(taskType, "tasks.next");
        layout.taskState = reader.Member(taskType, "state");
        if (!layout.taskState.present)
            layout.taskState = reader.Member(taskType, "__state");
        layout.taskStack = reader.Member(taskType, "stack");
        layout.taskPid = reader.Member(taskType, "pid");
        layout.taskComm = reader.Member(taskType, "comm");
        layout.taskMm = reader.Member(taskType, "mm");

        if (CDebugObject* mmType = reader.PointeeOf(taskType, "mm")) {
            layout.mmContextId = reader.Member(mmType, "context.id", true);
            layout.mmMmap = reader.Member(mmType, "mmap");
            layout.mmTreeRoot = reader.Member(mmType, "mm_mt.ma_root");
            layout.mmPgd = reader.Member(mmType, "pgd");
        }
        CEntryAggregateType* area = reader.StructureByName("vm_area_struct");
        if (area) {
            layout.vmStart = reader.Member(area, "vm_start");
            layout.vmEnd = reader.Member(area, "vm_end");
            layout.vmNext = reader.Member(area, "vm_next");
        }
        if (layout.mmTreeRoot.present) {
            if (CEntryAggregateType* node = reader.StructureByName("maple_node")) {
                SMapleTreeLayout& tree = layout.mapleTree;
                tree.nodeSize = node->GetSize();
                tree.range = reader.MapleNode(node, "mr64");
                tree.arange = reader.MapleNode(node, "ma64");
                tree.leafType = reader.EnumeratorValue("maple_type", "maple_leaf_64");
                tree.rangeType = reader.EnumeratorValue("maple_type", "maple_range_64");
                tree.arangeType = reader.EnumeratorValue("maple_type", "maple_arange_64");
            }
        }

        // The current task of the (only) run queue.
        uint32_t runQueues = 0;
        CDebugObject* runQueueType = nullptr;
        if (reader.FindVariable("per_cpu__runqueues", runQueues, runQueueType) ||
            reader.FindVariable("runqueues", runQueues, runQueueType)) {
            const SKernelMember current = reader.Member(runQueueType, "curr");
            if (current.present)
                layout.currentTaskPointer = runQueues + current.offset;
        }
        // Without the current task the kernel cannot be followed: the task list is not used.
        if (layout.currentTaskPointer != 0)
            layout.initTaskAddress = initTask;
    } catch (const CError&) {
        return SKernelLayout();
    }
    return layout;
}

// --- Tasks ------------------------------------------------------------------------------------------------

bool TaskNameMatches(const std::string& fileName, const std::string& taskName, uint32_t nameSize)
{
    if (nameSize == 0)
        return false;
    return fileName.compare(0, nameSize - 1, taskName, 0, nameSize - 1) == 0 &&
        std::min<size_t>(fileName.size(), nameSize - 1) == std::min<size_t>(taskName.size(), nameSize - 1);
}

std::string ReadTaskName(const SKernelLayout& layout, ITargetMemory& memory, uint32_t taskAddress)
{
    std::vector<uint8_t> bytes(layout.taskComm.size + 1, 0);
    memory.ReadBlock(bytes.data(), taskAddress + layout.taskComm.offset, layout.taskComm.size, 1,
                     kTaskNameTimeoutMs);
    return std::string(reinterpret_cast<const char*>(bytes.data()));
}

namespace {

uint32_t ReadMember(ITargetMemory& memory, uint32_t object, const SKernelMember& member)
{
    return member.present ? memory.ReadLong(object + member.offset) : 0;
}

}  // namespace

void ReadTaskMemoryMap(const SKernelLayout& layout, ITargetMemory& memory, LinuxTaskRecord& task)
{
    task.state = ReadMember(memory, task.taskAddress, layout.taskState);
    task.stack = ReadMember(memory, task.taskAddress, layout.taskStack);
    task.pid = ReadMember(memory, task.taskAddress, layout.taskPid);
    task.areas.clear();
    task.asid = 0;
    const uint32_t mm = ReadMember(memory, task.taskAddress, layout.taskMm);
    if (mm == 0)
        return;
    task.asid = static_cast<int>(ReadMember(memory, mm, layout.mmContextId) & 0xFF);
    if (!layout.HasAreaChain()) {
        if (layout.HasAreaTree())
            ReadMapleTreeAreas(layout, memory, memory.ReadLong(mm + layout.mmTreeRoot.offset), task.areas);
        return;
    }
    uint32_t area = memory.ReadLong(mm + layout.mmMmap.offset);
    while (area != 0 && static_cast<int>(task.areas.size()) < kMaxMemoryAreas) {
        SVirtualMemoryArea entry;
        entry.start = ReadMember(memory, area, layout.vmStart);
        entry.end = ReadMember(memory, area, layout.vmEnd);
        task.areas.push_back(entry);
        area = memory.ReadLong(area + layout.vmNext.offset);
    }
}

namespace {

// How a maple tree marks its pointers: the root pointer holds a node when its low two bits are 2
// (else it is the tree's only entry); a node pointer carries the node's type in bits 3-6 above the
// node's address, which is aligned to the node size; a leaf entry whose low two bits are 2 is one
// of the tree's own markers, not an area.
constexpr uint32_t kMapleTagMask = 0x3;
constexpr uint32_t kMapleNodeTag = 0x2;
constexpr uint32_t kMapleSmallestNode = 4096;
constexpr uint32_t kMapleTypeShift = 3;
constexpr uint32_t kMapleTypeMask = 0xF;

class CMapleTreeWalk {
public:
    CMapleTreeWalk(const SKernelLayout& layout, ITargetMemory& memory, std::vector<SVirtualMemoryArea>& areas)
        : m_layout(layout),
          m_tree(layout.mapleTree),
          m_memory(memory),
          m_areas(areas)
    {
    }

    // Visits a node and everything below it; false once a bound is reached (the walk ends).
    bool Node(uint32_t encoded, uint32_t max, int depth)
    {
        if (depth >= kMaxMapleTreeDepth || m_nodes >= kMaxMapleTreeNodes)
            return false;
        ++m_nodes;
        const uint32_t node = encoded & ~(m_tree.nodeSize - 1);
        const int type = static_cast<int>((encoded >> kMapleTypeShift) & kMapleTypeMask);
        if (node == 0)
            return true;
        const bool leaf = type == m_tree.leafType;
        const bool gaps = type == m_tree.arangeType;
        if (!leaf && !gaps && type != m_tree.rangeType)
            return true;  // a dense node or garbage: no areas of a memory map
        const SMapleNodeLayout& shape = gaps ? m_tree.arange : m_tree.range;
        // A node that the kernel has just replaced points at itself; its copy is in the tree.
        if (m_memory.ReadLong(node + shape.parentOffset) == node)
            return true;

        const uint32_t end = LastSlot(shape, gaps, node, max);
        for (uint32_t slot = 0; slot <= end; ++slot) {
            const uint32_t entry = m_memory.ReadLong(node + shape.slotOffset + 4 * slot);
            if (entry == 0)
                continue;
            if (leaf) {
                if ((entry & kMapleTagMask) == kMapleNodeTag)
                    continue;
                if (!Area(entry))
                    return false;
                continue;
            }
            // A child's range ends at its pivot; the last slot's at the node's own end.
            uint32_t childMax = max;
            if (slot < shape.pivotCount) {
                const uint32_t pivot = m_memory.ReadLong(node + shape.pivotOffset + 4 * slot);
                if (pivot != 0)
                    childMax = pivot;
            }
            if (!Node(entry, childMax, depth + 1))
                return false;
        }
        return true;
    }

    // One area; false when the list is full.
    bool Area(uint32_t area)
    {
        if (static_cast<int>(m_areas.size()) >= kMaxMemoryAreas)
            return false;
        SVirtualMemoryArea entry;
        entry.start = ReadMember(m_memory, area, m_layout.vmStart);
        entry.end = ReadMember(m_memory, area, m_layout.vmEnd);
        m_areas.push_back(entry);
        return true;
    }

private:
    // The last slot in use: the end marker when the node is not full (its last pivot is 0; nodes
    // with gaps always keep the marker); else the last pivot tells whether the last slot is used.
    uint32_t LastSlot(const SMapleNodeLayout& shape, bool gaps, uint32_t node, uint32_t max)
    {
        if (!gaps) {
            const uint32_t lastPivot =
                m_memory.ReadLong(node + shape.pivotOffset + 4 * (shape.pivotCount - 1));
            if (lastPivot != 0)
                return lastPivot == max ? shape.pivotCount - 1 : shape.pivotCount;
        }
        uint8_t end = 0;
        m_memory.ReadBlock(&end, node + shape.metaEndOffset, 1, 1, kTaskNameTimeoutMs);
        return std::min<uint32_t>(end, shape.slotCount - 1);
    }

    const SKernelLayout& m_layout;
    const SMapleTreeLayout& m_tree;
    ITargetMemory& m_memory;
    std::vector<SVirtualMemoryArea>& m_areas;
    int m_nodes = 0;
};

}  // namespace

void ReadMapleTreeAreas(const SKernelLayout& layout, ITargetMemory& memory, uint32_t root,
                        std::vector<SVirtualMemoryArea>& areas)
{
    if (!layout.HasAreaTree() || root == 0)
        return;
    CMapleTreeWalk walk(layout, memory, areas);
    // A memory map's tree always keeps its areas in nodes: a root that is not a node (an entry
    // kept in the root, or memory not yet set up) holds no areas.
    if ((root & kMapleTagMask) == kMapleNodeTag && root > kMapleSmallestNode)
        walk.Node(root, 0xFFFFFFFF, 0);
}

void ScanTaskList(const SKernelLayout& layout, ITargetMemory& memory, const std::string& fileName,
                  std::vector<LinuxTaskRecord>& tasks, int limit)
{
    tasks.clear();
    if (!layout.HasTaskList())
        return;
    const uint32_t linkOffset = layout.taskListNext.offset;
    const uint32_t first = memory.ReadLong(layout.initTaskAddress + linkOffset);
    if (first == 0 || first == 0xFFFFFFFF)
        return;
    uint32_t task = first - linkOffset;
    for (int steps = 0; task != layout.initTaskAddress && steps < kMaxTaskListSteps; ++steps) {
        const uint32_t next = memory.ReadLong(task + linkOffset);
        const std::string name = ReadTaskName(layout, memory, task);
        if (TaskNameMatches(fileName, name, layout.taskComm.size)) {
            LinuxTaskRecord record;
            record.taskAddress = task;
            record.name = name;
            tasks.push_back(record);
            if (static_cast<int>(tasks.size()) >= limit)
                break;
        }
        if (next == 0 || next == 0xFFFFFFFF)
            break;
        task = next - linkOffset;
    }
    for (LinuxTaskRecord& record : tasks)
        ReadTaskMemoryMap(layout, memory, record);
}

// --- TLB snapshot ---------------------------------------------------------------------------------------

namespace {

constexpr uint32_t kPageSizes[4] = {0x400, 0x1000, 0x10000, 0x100000};
constexpr uint32_t kValidBit = 0x100;

int PageSizeIndex(uint32_t data) { return static_cast<int>(((data >> 7) & 1) * 2 + ((data >> 4) & 1)); }

}  // namespace

void TlbSnapshot::Clear()
{
    pteh = 0;
    for (STlbEntry& entry : instruction)
        entry = STlbEntry();
    for (STlbEntry& entry : unified)
        entry = STlbEntry();
}

uint32_t TlbPageSize(uint32_t dataWord) { return kPageSizes[PageSizeIndex(dataWord)]; }
uint32_t TlbPageMask(uint32_t dataWord) { return ~(TlbPageSize(dataWord) - 1); }

bool TlbEntryMatches(const STlbEntry& entry, int asid, uint32_t address)
{
    // A stale entry must not redirect an access: only valid entries count.
    if ((entry.data & kValidBit) == 0)
        return false;
    if (static_cast<int>(entry.address & 0xFF) != asid)
        return false;
    const uint32_t base = entry.address & TlbPageMask(entry.data);
    return address >= base && address - base < TlbPageSize(entry.data);
}

uint32_t TlbPhysicalAddress(const STlbEntry& entry, uint32_t address)
{
    // The page frame above the page size, the offset inside the page below it (for 4 KiB pages
    // the frame bits from 12 up and the low 12 address bits).
    const uint32_t mask = TlbPageMask(entry.data);
    return (entry.data & mask) | (address & ~mask);
}

const STlbEntry* TlbSnapshot::FindEntry(int asid, uint32_t address, bool instructionFirst) const
{
    if (instructionFirst)
        for (const STlbEntry& entry : instruction)
            if (TlbEntryMatches(entry, asid, address))
                return &entry;
    for (const STlbEntry& entry : unified)
        if (TlbEntryMatches(entry, asid, address))
            return &entry;
    return nullptr;
}

const STlbEntry* TlbSnapshot::FindFirstEntryOfAsid(int asid) const
{
    for (const STlbEntry& entry : instruction)
        if ((entry.data & kValidBit) && static_cast<int>(entry.address & 0xFF) == asid)
            return &entry;
    for (const STlbEntry& entry : unified)
        if ((entry.data & kValidBit) && static_cast<int>(entry.address & 0xFF) == asid)
            return &entry;
    return nullptr;
}
