#pragma once
// Control of the scripted stand-in for the probe maker's USB driver library. The test program
// links the library and drives it through these calls; the transport loads the same file at run
// time and sees only the FT_* entry points.

#include <cstdint>

extern "C" {

// Forgets every device, failure, call and byte.
void FakeD2xxReset();
// Adds a device to the list with its 32-bit id (vendor high, product low).
void FakeD2xxAddDevice(uint32_t id);
// The named FT_* call fails (status 4) from now on.
void FakeD2xxFailCall(const char* name);
// The calls so far, one per line, with their arguments where they matter.
const char* FakeD2xxCallLog();
// How many device handles are open.
uint32_t FakeD2xxOpenHandles();
// Bytes the open device delivers through FT_GetQueueStatus/FT_Read.
void FakeD2xxQueueReceived(const uint8_t* data, uint32_t count);
// Called with every FT_Write, after its bytes are recorded.
void FakeD2xxSetResponder(void (*responder)(const uint8_t* data, uint32_t count));
// Copies up to maximum written bytes and returns how many were written in all.
uint32_t FakeD2xxWritten(uint8_t* buffer, uint32_t maximum);
}
