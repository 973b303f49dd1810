#pragma once
// What Linux application debugging reads of the kernel: where the kernel's task list starts, the
// offsets of the task, memory-map and memory-area members it follows (taken once from the kernel
// image's debug information), the walk over the task list that finds the application's tasks
// with their address-space identifier (ASID) and memory areas (a chain of areas in older kernels,
// a maple tree in newer ones), and the SH-4 TLB snapshot with its entry matching.
//
// Nothing here touches the probe: the task walk reads target memory through the target-memory
// interface that the caller provides (the target side reads without the memory access hooks).

#include "foundation/Error.h"
#include "foundation/TargetMemoryInterface.h"

#include <cstdint>
#include <string>
#include <vector>

class CCompilationUnitList;

// --- Kernel layout ---------------------------------------------------------------------------------

// Where a member lies in its object; absent when the kernel has no such member.
struct SKernelMember {
    bool present = false;
    uint32_t offset = 0;
    uint32_t size = 0;
};

// One node layout of the maple tree in which newer kernels keep a task's memory areas: where the
// pivots (the last index of each slot's range) and the slots lie, and the byte that gives the
// last used slot of a node that is not full.
struct SMapleNodeLayout {
    bool present = false;
    uint32_t parentOffset = 0;  // .parent (a node taken out of the tree points at itself)
    uint32_t pivotOffset = 0;   // .pivot[]
    uint32_t pivotCount = 0;
    uint32_t slotOffset = 0;  // .slot[]
    uint32_t slotCount = 0;
    uint32_t metaEndOffset = 0;  // .meta.end

    bool operator==(const SMapleNodeLayout&) const = default;
};

struct SMapleTreeLayout {
    uint32_t nodeSize = 0;    // sizeof(struct maple_node): nodes are aligned to it
    SMapleNodeLayout range;   // struct maple_range_64 (internal nodes and the maple_leaf_64 leaves)
    SMapleNodeLayout arange;  // struct maple_arange_64 (internal nodes that also keep gaps)
    // The values of enum maple_type that a node pointer carries (-1: not known).
    int leafType = -1;    // maple_leaf_64
    int rangeType = -1;   // maple_range_64
    int arangeType = -1;  // maple_arange_64

    bool IsComplete() const
    {
        return nodeSize != 0 && (nodeSize & (nodeSize - 1)) == 0 && range.present && arange.present &&
            leafType >= 0 && rangeType >= 0 && arangeType >= 0;
    }
};

struct SKernelLayout {
    uint32_t initTaskAddress = 0;     // "init_task" (0: not found)
    uint32_t currentTaskPointer = 0;  // address of the run queue's "curr" (0: not found)
    // struct task_struct
    SKernelMember taskListNext;  // .tasks.next
    SKernelMember taskState;     // .state (older kernels) or .__state
    SKernelMember taskStack;     // .stack
    SKernelMember taskPid;       // .pid
    SKernelMember taskComm;      // .comm (size: the name's byte count)
    SKernelMember taskMm;        // .mm
    // struct mm_struct
    SKernelMember mmContextId;  // .context.id (element 0 when an array)
    SKernelMember mmMmap;       // .mmap (kernels with the area chain)
    SKernelMember mmTreeRoot;   // .mm_mt.ma_root (kernels with the maple tree)
    SKernelMember mmPgd;        // .pgd
    // struct vm_area_struct
    SKernelMember vmStart;  // .vm_start
    SKernelMember vmEnd;    // .vm_end
    SKernelMember vmNext;   // .vm_next (kernels with the area chain)
    // struct maple_node and friends (kernels with the maple tree)
    SMapleTreeLayout mapleTree;

    // Where the kernel keeps a task's memory areas: a chain from .mmap along .vm_next (older
    // kernels), or a maple tree at .mm_mt (6.1 and later). The chain is taken when both are there.
    bool HasAreaChain() const { return mmMmap.present && vmNext.present; }
    bool HasAreaTree() const { return mmTreeRoot.present && mapleTree.IsComplete(); }

    // The task list can be walked: init_task, the list link, the name and the memory map known.
    bool HasTaskList() const
    {
        return initTaskAddress != 0 && taskListNext.present && taskComm.present && taskMm.present;
    }
};

// Reads the layout from the kernel image's units. Kernels name a few things differently over
// the years: the run queues are "per_cpu__runqueues" or "runqueues", the task state ".state" or
// ".__state". Throws nothing; what is not found stays absent (a layout without "init_task" or
// without the current-task pointer has initTaskAddress 0).
SKernelLayout ReadKernelLayout(CCompilationUnitList& units);

// --- Tasks -----------------------------------------------------------------------------------------

struct SVirtualMemoryArea {
    uint32_t start = 0;
    uint32_t end = 0;
};

struct LinuxTaskRecord {
    uint32_t taskAddress = 0;
    uint32_t state = 0;
    uint32_t stack = 0;
    uint32_t pid = 0;
    std::string name;
    int asid = 0;
    std::vector<SVirtualMemoryArea> areas;
};

constexpr int kLinuxTaskTableSize = 256;

// The time-out of the walk's byte reads (task names, maple node ends).
constexpr uint32_t kTaskNameTimeoutMs = 5000;

// Bounds on the walks, so that a corrupt or changing list cannot hold the debugger for ever.
constexpr int kMaxTaskListSteps = 32768;
constexpr int kMaxMemoryAreas = 65536;
// A maple tree is at most this deep (the kernel's own limit) and its walk visits at most this many
// nodes.
constexpr int kMaxMapleTreeDepth = 31;
constexpr int kMaxMapleTreeNodes = 16384;

// Walks the task list from init_task and appends every task whose name equals the application's
// file name in the name's length less one characters (the kernel keeps the first 15), up to
// limit tasks; then reads each one's memory map. Errors of the reader propagate (CError).
void ScanTaskList(const SKernelLayout& layout, ITargetMemory& memory, const std::string& fileName,
                  std::vector<LinuxTaskRecord>& tasks, int limit = kLinuxTaskTableSize);
// State, stack, pid, ASID and memory areas of a task whose address is set. The areas come in
// address order from the maple tree; a tree that is deeper or larger than the bounds above, or a
// node of an unknown type, gives the areas found so far.
void ReadTaskMemoryMap(const SKernelLayout& layout, ITargetMemory& memory, LinuxTaskRecord& task);
// The memory areas of a maple tree whose root pointer (.mm_mt.ma_root) is given.
void ReadMapleTreeAreas(const SKernelLayout& layout, ITargetMemory& memory, uint32_t root,
                        std::vector<SVirtualMemoryArea>& areas);
// The task's name.
std::string ReadTaskName(const SKernelLayout& layout, ITargetMemory& memory, uint32_t taskAddress);
// Whether a task name is the application's (the first size - 1 characters, case-sensitive).
bool TaskNameMatches(const std::string& fileName, const std::string& taskName, uint32_t nameSize);

// --- TLB snapshot --------------------------------------------------------------------------------------

struct STlbEntry {
    uint32_t address = 0;  // address-array word: VPN, D, V, ASID
    uint32_t data = 0;     // data-array word: PPN, V, SZ1, PR, SZ0, C, D, SH, WT
};

struct TlbSnapshot {
    static constexpr int kInstructionEntries = 4;
    static constexpr int kUnifiedEntries = 64;
    static constexpr uint32_t kPtehAddress = 0xFF000000;
    static constexpr uint32_t kItlbAddressArray = 0xF2000000;
    static constexpr uint32_t kItlbDataArray = 0xF3000000;
    static constexpr uint32_t kUtlbAddressArray = 0xF6000000;
    static constexpr uint32_t kUtlbDataArray = 0xF7000000;
    static constexpr uint32_t kEntryStride = 256;

    TlbSnapshot() { Clear(); }
    void Clear();
    int CurrentAsid() const { return static_cast<int>(pteh & 0xFF); }

    // The first valid entry of the ASID that covers the address: instruction TLB first (when
    // asked), then the unified TLB; null when none does.
    const STlbEntry* FindEntry(int asid, uint32_t address, bool instructionFirst) const;
    // The first valid entry of the ASID at all (instruction TLB first).
    const STlbEntry* FindFirstEntryOfAsid(int asid) const;

    uint32_t pteh = 0;
    STlbEntry instruction[kInstructionEntries];
    STlbEntry unified[kUnifiedEntries];
};

// Page size and base mask of an entry by its SZ1 and SZ0 bits.
uint32_t TlbPageSize(uint32_t dataWord);
uint32_t TlbPageMask(uint32_t dataWord);
// Whether the entry is valid, of the ASID and covers the address.
bool TlbEntryMatches(const STlbEntry& entry, int asid, uint32_t address);
// The physical address of a virtual address through the entry that covers it.
uint32_t TlbPhysicalAddress(const STlbEntry& entry, uint32_t address);

// Addresses that the MMU never translates: P1, P2 (0x80000000-0xBFFFFFFF) and P4 with the
// control area (0xE0000000-0xFFFFFFFF). Everything else is an application virtual address.
inline bool IsUntranslatedAddress(uint32_t address)
{
    return (address >= 0x80000000u && address < 0xC0000000u) || address >= 0xE0000000u;
}
