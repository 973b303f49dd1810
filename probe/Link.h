#pragma once
// The link-level requests to the probe: open and close, identification, name, target reset with
// its polls, status and resynchronisation. Opening order: OpenProbeLink, ResyncProbe (false: the
// probe does not answer), ReadProbeName, IdentifyProbe.

#include <cstdint>

// The one-byte answer to the status request 0xFE.
enum EProbeStatus : uint8_t {
    PROBE_STATUS_READY = 0x80,
    PROBE_STATUS_AWAITS_COMPLETION = 0x81,  // ready; the probe awaits the completion byte 0xFF
    PROBE_STATUS_TARGET_TIMEOUT = 0x82,     // the target did not answer in time
    PROBE_STATUS_TARGET_RESET = 0x83,       // the target was reset
};

// 0x80/0x81: nothing. 0x82: CError 22 (detail 13). 0x83: purge, the target-reset hook, CError 21.
// Any other byte means the link is out of step: purge, CError 30.
void CheckProbeStatus(uint8_t status);

// Installs the target-reset hook (SendResetPattern when useResetHook, else none), drops anything
// pending, opens the transport (automatic selection on the first open) and makes room for at
// least 512 bytes of requests. Errors of the open pass to the caller.
void OpenProbeLink(bool useResetHook);
// Nothing when the transport is not open; otherwise frees the command buffer and closes it.
void CloseProbeLink();

// Asks for "LK" and the firmware version (CError 30 without "LK", 31 below version 2.0.0.0).
void IdentifyProbe();
// The firmware version as four 4-bit digits, one per byte, most significant first (the About
// dialog shows it with " Linkage Monitor\t:%d.%d.%d.%d"); 0 before identification.
uint32_t GetProbeFirmwareVersion();

// Reads the probe's 16-byte name: the length up to the first NUL, or 16 with the name made empty
// when the probe sends no NUL.
uint32_t ReadProbeName();
const uint8_t* GetProbeName();
constexpr uint32_t kProbeNameSize = 16;

// Resets the target through the probe: 0xE1, the short reset poll, 0xE0.
void ProbeResetTarget();
// 0x15, then polls 0x16 until a non-zero byte; after 100 ms of zero answers it stops without
// error and keeps the time it waited (GetResetPollTime).
void ProbeResetAndPoll();
// 0x14, then polls 0x16 until a zero byte, for at most 3000 ms.
void ProbeResetAndPollLong();
// Milliseconds after which the last short reset poll gave up, 0 when the probe answered.
uint32_t GetResetPollTime();

// 0xFE, one status byte (1000 ms), CheckProbeStatus.
void QueryProbeStatus();
// 0xFE, then polls for the status byte, calling idle (may be null) before every poll, until the
// time runs out (CError 29), or until the transport reports a lost link (its receive error); the
// byte goes to CheckProbeStatus.
void WaitProbeStatus(uint32_t timeoutMs, void (*idle)());
// 0xFE and a poll of at most 500 ms for the status byte; no error is raised (a lost link is false
// at once).
bool TryProbeStatus(uint8_t& status);
// Brings the probe back in step after an aborted exchange; false when it does not answer.
bool ResyncProbe();
// The target-reset hook: the nine bytes FE 55 55 55 AA AA AA AA 29 in one write, unchecked.
void SendResetPattern();

using TargetResetHook = void (*)();
TargetResetHook GetTargetResetHook();
