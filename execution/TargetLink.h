#pragma once
// The probe link and the target link: opening the probe link, linking the target (H-UDI start-up
// and debug monitor) with the key code of the on-chip flash, re-linking after a reset, and
// unlinking. User-interface thread, with the worker parked or idle; failures leave as CError.

#include "probe/CpuDefinition.h"

#include <cstdint>

// The value the chip defines as erase-and-unlock: each half 0x00000000FFFFFFFF (32-bit key code
// 0xFFFFFFFF).
constexpr SKeyCode kSpecialKeyCode{0x00000000FFFFFFFFull, 0x00000000FFFFFFFFull};
// A key code as the 16-byte record of GetLinkedKeyCode and SetKeyCode(record): High then Low,
// each most significant byte first.
void KeyCodeToRecord(const SKeyCode& keyCode, uint8_t record[16]);
SKeyCode KeyCodeFromRecord(const uint8_t record[16]);

// Opens the probe link once (CError 27, point 208, when the probe does not resync).
void OpenLink();
bool IsCpuUnsupportedByProbe(const char* cpuName);

void LinkTarget(const SKeyCode& keyCode);
// As LinkTarget; when the flash was erased by a key code mismatch, asks to link with the special
// key code (CError -1 when refused).
void LinkTargetWithKeyCodeRetry(const SKeyCode& keyCode);
void RelinkTarget(const SKeyCode& keyCode);
// Ends the run control, resets the target and closes the target link when the probe is connected.
void UnlinkTarget();

// The external trigger setting kept for the next link (four bytes, least significant first).
void GetExternalTrigger(uint8_t setting[4]);
