#pragma once
// Request bytes of the probe wire protocol that the link layer and its users share. Every request
// is one opcode byte and its fields, multi-byte fields big-endian, with no length or checksum.

#include <cstdint>

enum EProbeOpcode : uint8_t {
    PROBE_RESET_LONG_WAIT = 0x14,   // reset, long wait phase (then 0x16 polls)
    PROBE_RESET_SHORT_WAIT = 0x15,  // reset, short wait phase (then 0x16 polls)
    PROBE_RESET_POLL = 0x16,        // reply b8
    PROBE_HUDI_LINK_CHECK = 0x20,
    PROBE_SELECT_CORE = 0x50,         // + core number
    PROBE_MONITOR_IDENTIFY = 0x60,    // reply "T" "G" 0x10 0x20
    PROBE_IDENTIFY = 0xC0,            // reply "L" "K" w16 version
    PROBE_OPEN_GROUP_TIMEOUT = 0xCA,  // w16 milliseconds
    PROBE_OPEN_GROUP = 0xCB,
    PROBE_CLOSE_GROUP = 0xCC,  // alone: resynchronisation request, reply status b8
    PROBE_RESET_PHASE_END = 0xE0,
    PROBE_RESET_PHASE_BEGIN = 0xE1,  // also precedes the H-UDI link check
    PROBE_NAME = 0xF0,               // reply 16 bytes
    PROBE_STATUS = 0xFE,             // reply b8 EProbeStatus
    PROBE_COMPLETION = 0xFF,         // after status 0x81
};

// The resynchronisation pattern (reply b8) and the target-reset pattern (no reply).
inline constexpr uint8_t kProbeResyncPattern[7] = {0x55, 0x55, 0x55, 0xAA, 0xAA, 0xAA, 0xAA};
inline constexpr uint8_t kProbeResetPattern[9] = {0xFE, 0x55, 0x55, 0x55, 0xAA, 0xAA, 0xAA, 0xAA, 0x29};
