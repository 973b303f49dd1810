#pragma once
// What the break channel types read of the break controller's lists: a channel's support type,
// the break-synchronisation flags and the core and register of the hit status. The hardware break
// channels (HardBreak.cpp) keep these; the types only read them.

#include <cstdint>

struct SSupportType;

const SSupportType& GetSupportType(uint32_t index);
// Bit 0: CPU0 syncs with CPU1, bit 1: CPU1 syncs with CPU0.
uint32_t GetBreakSyncBits();
int GetBreakStatusCore();
uint32_t GetBreakStatusRegister();
