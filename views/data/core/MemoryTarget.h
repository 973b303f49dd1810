#pragma once
// What the memory panes and dialogs do to the target through the probe link: the dump reader
// (5000 ms per read), the write of one edited value with its read-back, and the two executors of
// the Memory Fill / Memory Set dialog. A pane that uses the link from the user-interface thread
// parks the worker for it (CLinkGuard); when the read or write fails the link is not given back:
// the worker stays parked until the next release or job, as the panes' rule is.

#include "views/data/core/MemoryDump.h"

#include <cstdint>

constexpr uint32_t kMemoryReadTimeoutMs = 5000;
// Fills at least this many bytes apart (end - start) go to the worker as a job with progress.
constexpr uint32_t kDirectFillLimit = 0x10000;

// Reads through the target-memory primitive of the type's element kind. The caller owns the link.
class CProbeDumpReader : public IMemoryDumpReader {
public:
    void Read(MemoryDisplayType type, void* wire, uint32_t address, uint32_t count) override;
};

// Writes the value (the element's bits) with read-back; the value read back. The caller owns the
// link. Throws CError.
uint64_t WriteVerifyMemoryValue(MemoryDisplayType type, uint32_t address, uint64_t bits);

// Fill: writes the value into every element from start to end (the last element's address);
// ranges of kDirectFillLimit bytes and more run as the worker's fill job under the progress
// dialog. Set: one element. Both tell every pane of the written range; link and target errors are
// reported through ReportError (and nothing is told). sizeIndex: 0 = 1 byte, 1 = 2, 2 = 4, 3 = 8.
void FillTargetMemory(uint32_t start, uint32_t end, uint64_t value, int sizeIndex);
void SetTargetMemory(uint32_t address, uint64_t value, int sizeIndex);
