#pragma once
// Branch trace: after every stop the debugger shows the last branches the target took, as pairs
// (branch source, branch destination). Where and how a chip records them differs: trace RAM behind
// memory-mapped registers, a register FIFO, or entries the probe collects itself and returns on
// request. Each way is a TraceDriver, a row of ten operations; the CPU definition's TRACE keyword
// chooses the row and its argument, the execution control calls the operations at fixed points
// (attach, start before a run, stop and read after a stop, around a target reset).
//
// Every operation runs on the thread that holds the probe link. Pointers and counts read from the
// target are bounded by the record buffer's capacity before they index anything.

#include "foundation/LineScanner.h"

#include <cstdint>

struct STraceRecord {
    uint32_t source;
    uint32_t destination;
};
static_assert(sizeof(STraceRecord) == 8);

struct TraceDriver {
    bool (*init)(uint32_t n);
    void (*free)();
    void (*attach)();
    void (*detach)();
    void (*beforeReset)();
    void (*afterReset)();
    void (*start)();
    void (*stop)();
    uint32_t (*read)();
    const STraceRecord* (*records)();
};
constexpr int kTraceDriverCount = 12;
extern const TraceDriver TraceDriverTable[kTraceDriverCount];

// The raw read area holds 4096 bytes per block: the trace-RAM drivers can read at most 1024
// entries. Larger rings are refused by the TRACE keyword.
constexpr uint32_t kTraceRawBlockBytes = 4096;
constexpr uint32_t kTraceMaximumCapacity = kTraceRawBlockBytes / 4;

// The TRACE keyword of the CPU definition: "TRACE row n". Plugged into the reader by
// InstallTraceCpuKeyword (start-up).
bool ReadTraceKeyword(CCommandBuffer& line);
void InstallTraceCpuKeyword();

void AttachTraceDriver();
void DetachTraceDriver();
bool IsTraceDriverAttached();
void TraceBeforeReset();
void TraceAfterReset();
void StartTrace();
void StopTrace();
uint32_t ReadTrace();
uint32_t GetTraceRecordCount();
const STraceRecord* GetTraceRecords();
uint32_t GetTraceCapacity();
uint32_t GetTraceAddressMask();
void SelectTraceCore(int core);
int GetSelectedTraceRow();

// Frees the buffers and puts row 0 back (tests).
void ResetBranchTrace();
