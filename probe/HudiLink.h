#pragma once
// Taking the target CPU's H-UDI debug interface and starting the debug monitor in it.
//
// The probe's H-UDI engine is driven by one-byte requests (0x20 to 0x3A, with 0xCA/0xCB/0xCC as
// group brackets). Before the debugger can read memory or run the target the link is checked and
// clocked (InitializeHudiLink), the monitor image is read from the CPU folder (LoadMonitorProgram)
// and started (StartMonitor): the CPU's identity is checked, the CPU is reset, the monitor is
// uploaded with its address range (and, depending on the CPU, the flash key code, the system clock
// and a checksum), the monitor's break acknowledgement is awaited and the monitor identifies
// itself. The sequences that differ between CPUs are chosen by the ASE_BOOT word of the CPU
// definition (SAseBootOptions) through four tables.
//
// Orders used by the connection:
//   first link:              InitializeHudiLink, LoadMonitorProgram, StartMonitor (LinkTarget);
//   again after a reset:     ProbeResetTarget, LoadMonitorProgram, SendLinkStartSequence, a wait
//                            until 100 ms have passed since the reset, StartMonitor (RelinkTarget).
//
// Every request not written whole raises CError 15; replies are read with a 1000 ms limit (5000 ms
// for the key-code status), a missing reply is the transport's time-out error. The caller owns the
// probe link; nothing here locks.

#include "foundation/MemoryChunk.h"
#include "probe/CpuDefinition.h"

#include <cstdint>

class CProgramChunk;

// The words the monitor answers during its start (4 bytes, big-endian).
struct SHudiStatus {
    enum : uint32_t {
        Ready = 6,
        NotChecked = 0x1006,  // clock check: not checked; mode check: the second mode
        AlternativeMode = 0x3006,
        ReadySecondForm = 0x4006,  // mode check
        ClockOutOfRange = 0xC3,
        KeyCodeMismatch = 0xC5,
        FlashNotErased = 0xC9,
    };
};

// H-UDI requests of the link start-up.
enum EHudiOpcode : uint8_t {
    HUDI_LINK_CHECK = 0x20,    // after 0xE1; reply b8, 0 when no target answers
    HUDI_CLOCK_SELECT = 0x22,  // b8 JTAG clock index
    HUDI_CLOCK_END = 0x24,
    HUDI_CLOSE_LINK = 0x25,  // b8 0xFF
    HUDI_LINK_START_2 = 0x26,
    HUDI_LINK_START_1 = 0x27,
    HUDI_CLOCK_BEGIN = 0x28,
    HUDI_RESET_NOTICE = 0x29,
    HUDI_LINK_START_3 = 0x2B,
    HUDI_SELECT_CODE = 0x2C,       // b8 code
    HUDI_EXCHANGE = 0x2D,          // prefix of a monitor exchange
    HUDI_SELECT_CODE_2 = 0x2E,     // b8 code
    HUDI_VALUE_32 = 0x30,          // l32
    HUDI_VALUE_16 = 0x31,          // w16
    HUDI_IDENTITY_SELECT = 0x32,   // b8 0
    HUDI_READ_IDENTITY_32 = 0x33,  // b8 0xCC; reply 4 bytes (also: 0x2D 0x33 asks for a word)
    HUDI_READ_IDENTITY_16 = 0x34,  // b8 0xCC; reply 2 bytes
    HUDI_EXCHANGE_BYTE = 0x36,     // after 0x2D: reply one byte
    HUDI_BREAK_ACK = 0x37,         // l32 0; reply "BRK" b8 (after 0x2D: precedes the range word)
    HUDI_BREAK_HANDSHAKE = 0x38,   // "B" "K"; reply "BR"
    HUDI_MONITOR_UPLOAD = 0x3A,    // l32 word count, then the image in a write of its own
    HUDI_DUAL_MONITOR_START = 0x52,
    HUDI_MONITOR_START_1 = 0xCD,
    HUDI_MONITOR_START_2 = 0xCF,
};

// --- The link -----------------------------------------------------------------------------------

// 0xE1 0x20 and the link check reply. No target (0): the reset notice 0x29 when the CPU wants it,
// then CError 20. Otherwise the JTAG clock selection (0x28 0x22 index 0x24, with 0x2E 0x22 for
// CPUs with link option 16) and the link start 0x27, 0x26, 0x2B, each in a write of its own.
void InitializeHudiLink();
// Flushes what is pending, then 0x27, 0x26 and 0x2B, each in a write of its own.
void SendLinkStartSequence();
// Forgets the monitor version and sends 0x25 0xFF.
void CloseTargetLink();
// The single byte 0x50 + core (0 or 1).
void SelectProbeCore(uint32_t core);

// --- The monitor --------------------------------------------------------------------------------

// Reads the chosen monitor image of the CPU folder into image as one block (gaps 0xFF), in the
// monitor's byte order (words reversed for a little-endian monitor). CError 32 when the file cannot
// be read.
void LoadMonitorProgram(CProgramChunk& image);
// Starts the monitor of image's first block (CError 34 when the image is empty): the start
// sequence of the CPU, the break acknowledgement (single core) or the break handshake and 0x52
// (two cores), then the monitor identification. On failure nothing of the start stays pending.
void StartMonitor(CMemoryChunk& image, const SKeyCode& keyCode);
// The monitor version as four 4-bit digits, one per byte (0x01000200 for 1.0.2.0); 0 while no
// monitor has identified itself since the last close.
uint32_t GetMonitorVersion();

// The first link: InitializeHudiLink, LoadMonitorProgram, StartMonitor with the setup's key code.
void LinkTarget(CProgramChunk& image);
// The link again after a target reset: ProbeResetTarget, LoadMonitorProgram,
// SendLinkStartSequence, the wait of RelinkWaitTime, StartMonitor.
void RelinkTarget(CProgramChunk& image);
// The monitor must not be started before 100 ms have passed since the reset; the reset poll's own
// time counts as passed. Never negative: 0 when that time is already over.
uint32_t RelinkWaitTime(uint32_t elapsedSinceResetMs, uint32_t resetPollMs);
constexpr uint32_t kRelinkSettleMs = 100;

// --- Steps of the start, each raising the CError of its check --------------------------------------

// The CPU identity of the definition: 0x32 0x00 first when its flags say so, then up to three
// reads (32 or 16 bits); CError 27 (13) when none matches under the mask.
void CheckCpuId();

// 6 or 0x4006: true; 0x3006 or 0x1006: false; else CError 27 (15).
bool ReceiveModeStatus();
// 6: true; 0x1006 (not checked): false; 0xC3: CError 25; else CError 27 (16).
bool ReceiveClockCheckStatus();
// 6: returns; 0xC3: CError 25; else CError 27 (17).
void ReceiveClockStatus();
// Within 5000 ms. 6: returns; 0xC5: CError 23 for a 64-bit key code CPU, else 24; 0xC9: CError 26;
// else CError 27 (14).
void ReceiveKeyCodeStatus();
constexpr uint32_t kKeyCodeStatusTimeoutMs = 5000;

// Polls 0x37 l32 0 until the reply begins "BRK"; CError 27 (20) after 1000 ms.
void WaitBreakAck();
// The break handshake of a dual-core monitor; CError 27 with the failed point (30-37).
void RequestBreakHandshake();

// --- The variant tables ---------------------------------------------------------------------------
// Entries that have no sequence raise CError 39.

using HudiSequence = void (*)();
using MonitorStartSequence = void (*)(const SMemoryBlock& monitor, const SKeyCode& keyCode);
using RangeWordPacker = uint32_t (*)(uint32_t start, uint32_t size);

// By the access variant (ASE_BOOT bits 0-2): the requests that precede the identity check, then
// CheckCpuId. Entries 6 and 7 have none.
extern const HudiSequence CpuIdCheckTable[8];
// By the access variant: the reset of the CPU. Entries 6 and 7 have none.
extern const HudiSequence ResetSequenceTable[8];
// By the monitor start variant (ASE_BOOT bits 4-6): identity check, reset, upload and start of the
// monitor. Entries 5 to 7 have none.
extern const MonitorStartSequence MonitorStartTable[8];
// By the range-word variant (ASE_BOOT bits 8-9): the monitor's address range packed into one word,
// end = start + size (modulo 2^32).
extern const RangeWordPacker RangeWordTable[4];

// The clock value the monitor checks: PLL multiplier x system clock in Hz / 10000, the product
// taken in 64 bits and the quotient kept to its low 32 bits.
uint32_t MonitorClockValue(uint16_t pllMultiplier, uint32_t systemClockHz);
