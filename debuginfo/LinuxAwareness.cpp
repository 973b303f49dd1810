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
    explicit CLayoutReader(CCompilationUnitList& units) : m_units(units) {}

    // A file-scope variable with a static address: its address and type.
    bool FindVariable(const char* name, uint32_t& address, CDebugObject*& type)
    {
        for (int32_t u = 0; u < m_units.GetCount(); ++u) {
            CCompilationUnit& unit = m_units[u];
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
                CCompilationUnit& unit = m_units[u];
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
    bool FindMember(CEntryAggregateType* aggregate, const char* name, uint32_t& offset, CDebugObject*& type, int depth = 0)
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
    SKernelMember Member(CDebugObject* type, const char* path, bool elementZero = false)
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
        return result;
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

std::string ReadTaskName(const SKernelLayout& layout, IKernelMemory& memory, uint32_t taskAddress)
{
    std::vector<uint8_t> bytes(layout.taskComm.size + 1, 0);
    memory.ReadBytes(bytes.data(), taskAddress + layout.taskComm.offset, layout.taskComm.size);
    return std::string(reinterpret_cast<const char*>(bytes.data()));
}

namespace {

uint32_t ReadMember(IKernelMemory& memory, uint32_t object, const SKernelMember& member)
{
    return member.present ? memory.ReadLong(object + member.offset) : 0;
}

}  // namespace

void ReadTaskMemoryMap(const SKernelLayout& layout, IKernelMemory& memory, LinuxTaskRecord& task)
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
    if (!layout.mmMmap.present || !layout.vmNext.present)
        return;
    uint32_t area = memory.ReadLong(mm + layout.mmMmap.offset);
    while (area != 0 && static_cast<int>(task.areas.size()) < kMaxMemoryAreas) {
        SVirtualMemoryArea entry;
        entry.start = ReadMember(memory, area, layout.vmStart);
        entry.end = ReadMember(memory, area, layout.vmEnd);
        task.areas.push_back(entry);
        area = memory.ReadLong(area + layout.vmNext.offset);
    }
}

void ScanTaskList(const SKernelLayout& layout, IKernelMemory& memory, const std::string& fileName,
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
