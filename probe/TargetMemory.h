#pragma once
// Target memory over the probe link: the direct and the hooked implementation of the target-memory
// interface, the memory access hook through which Linux application debugging redirects accesses,
// the single-unit reads and writes (byte, 16-bit word, 32-bit long, 64-bit quad, float and double)
// that the rest of the debugger calls by name, each a thin wrapper over one routine of the direct
// or the hooked memory, and the reply helpers that take fixed-length answers off the link.
//
// Every view, the run control, the breakpoint code and the command-file interpreter read and
// write the target through these operations; the call-stack engine through the interface, which
// the back end's start-up wiring gives it. The caller owns the probe link
// (the worker thread while it runs a job, or the user-interface thread after parking the worker);
// there are no locks.
//
// Reads send at once: pending requests go out with the read's own in one transport write, then the
// reply is read (1000 ms). Writes only append their request; the batch goes out with the next
// flush, the next read, or at once with the ...AndFlush forms. With a hook installed every write is
// sent at once, bracketed by the translation.
//
// 64-bit values travel as two 32-bit big-endian halves in the target's word order
// (TargetBigEndian): the high half first on a big-endian target, the low half first otherwise.

#include "foundation/TargetMemoryInterface.h"
#include "probe/ProbeCommandBuffer.h"

#include <cstdint>

// --- Memory access hooks ------------------------------------------------------------------------

// What Linux application debugging puts between the debugger and target memory. Installed while
// that mode is active; no hook otherwise.
class IMemoryAccessHook {
public:
    virtual ~IMemoryAccessHook() = default;
    // True when the address may be accessed now (it may prepare the target first, for example load
    // an address translation).
    virtual bool AccessAllowed(uint32_t address) = 0;
    // The address to put into a write request.
    virtual uint32_t TranslateAddress(uint32_t address) { return address; }
    // Called after a translated write has been sent; undoes what TranslateAddress changed.
    virtual void EndTranslatedAccess() { }
};

// --- The target memory over the probe link --------------------------------------------------------

// Every request as it is, without the hooks (used by the hooks themselves and the task-list walk).
class CDirectTargetMemory : public ITargetMemory {
public:
    uint64_t Read(uint32_t address, uint32_t size) override;
    void Write(uint32_t address, uint32_t size, uint64_t value) override;
    void ReadBlock(void* buffer, uint32_t address, uint32_t count, uint32_t unitSize,
                   uint32_t timeoutMs) override;
    void WriteBlock(const void* buffer, uint32_t address, uint32_t count, uint32_t unitSize,
                    uint32_t timeoutMs) override;
    void Flush() override;
    bool IsBigEndian() const override;
};

// Through the installed hook; exactly the direct requests while none is installed. With a hook a
// refused address reads as all ones and sends nothing, reads are never translated (the hook has
// made the address accessible), and a write is sent at once, bracketed by the translation.
class CHookedTargetMemory : public CDirectTargetMemory {
public:
    uint64_t Read(uint32_t address, uint32_t size) override;
    void Write(uint32_t address, uint32_t size, uint64_t value) override;
    void ReadBlock(void* buffer, uint32_t address, uint32_t count, uint32_t unitSize,
                   uint32_t timeoutMs) override;
    void WriteBlock(const void* buffer, uint32_t address, uint32_t count, uint32_t unitSize,
                    uint32_t timeoutMs) override;

    void SetHook(IMemoryAccessHook* installed) { hook = installed; }
    IMemoryAccessHook* GetHook() const { return hook; }

private:
    IMemoryAccessHook* hook = nullptr;
};

// The two instances every user of the probe link shares.
CDirectTargetMemory& DirectTargetMemory();
CHookedTargetMemory& HookedTargetMemory();

// Installs the hook into the hooked memory; null removes it.
void SetMemoryAccessHook(IMemoryAccessHook* hook);
inline bool MemoryAccessHooksInstalled() { return HookedTargetMemory().GetHook() != nullptr; }

// The hook steps shared by every hooked write-type request (single writes, bit commands, verified
// and block writes). Without a hook they do nothing and the address stays as it is.
// True when the hook refuses the address (the access is then dropped).
bool IsAccessRefused(uint32_t address);
// The translated address (the address itself without a hook).
uint32_t TranslateHookedAddress(uint32_t address);
// Calls the hook's end of a translated access.
void EndHookedAccess();

// Sends one write-type request: without a hook it is only appended by append(address); with one
// the hook is asked (refused: nothing happens), the pending batch is flushed, the address is
// translated, the request appended and flushed at once, and the end hook is called.
template <class AppendRequest> void SendWriteRequest(uint32_t address, AppendRequest append)
{
    if (!MemoryAccessHooksInstalled()) {
        append(address);
        return;
    }
    if (IsAccessRefused(address))
        return;
    FlushCommands();  // what was pending goes out before the translation changes the target
    append(TranslateHookedAddress(address));
    FlushCommands();
    EndHookedAccess();
}

// --- Reply helpers --------------------------------------------------------------------------------
// ReceiveByte, ReceiveWord and ReceiveLong are declared with the command buffer.

// 4 bytes within 1000 ms, the big-endian bits taken as a float.
float ReceiveFloat();
// 8 bytes within 1000 ms: two big-endian longs in the target's word order.
uint64_t ReceiveQuad();
// 4 bytes through the transport's ReadPending (1000 ms), decoded big-endian.
uint32_t ReceivePendingLong();
// Takes at most one reply byte without waiting; false when none has arrived (a lost link raises
// the transport's receive error).
bool PollReplyByte(uint8_t& value);
// The value of 8 bytes, most significant first.
uint64_t LoadBigEndian64(const uint8_t* bytes);
uint32_t LoadBigEndian32(const uint8_t* bytes);
// The first byte.
inline uint8_t DecodeByte(const uint8_t* bytes) { return bytes[0]; }
// Combines two longs read in wire order (first, second) into the 64-bit value by the target's
// word order.
uint64_t CombineWireLongs(uint32_t first, uint32_t second);

// The run control takes a stop report (reason byte, then the 4-byte report) after the probe
// announced a stop; it registers its receiver here, so that the memory layer needs no knowledge of
// it.
using StopReportReceiver = void (*)(uint8_t reason);
void SetStopReportReceiver(StopReportReceiver receiver);
// Forwards to the registered receiver; nothing when none is registered.
void ReceiveStopReport(uint8_t reason);

// --- Single-unit reads -------------------------------------------------------------------------------
// Through the hooked memory: a refused address reads as all ones and sends nothing.

uint8_t ReadMemoryByte(uint32_t address);
uint16_t ReadMemoryWord(uint32_t address);
uint32_t ReadMemoryLong(uint32_t address);
// 0xCB, a block read of two longs, 0xCC.
uint64_t ReadMemoryQuad(uint32_t address);

// The same requests through the direct memory.
uint8_t ReadMemoryByteDirect(uint32_t address);
uint16_t ReadMemoryWordDirect(uint32_t address);
uint32_t ReadMemoryLongDirect(uint32_t address);
// Opens a group that the probe runs under the time-out (0xCA and 16 bits of milliseconds; longer
// time-outs are sent as the longest the field holds rather than cut to their low bits).
void PushTimedGroupOpen(uint32_t timeoutMs);
// count bytes into buffer, in a group that carries the time-out, without the hooks.
void ReadMemoryBytesDirect(uint8_t* buffer, uint32_t address, uint32_t count, uint32_t timeoutMs);

// --- Single-unit writes ------------------------------------------------------------------------------
// Through the hooked memory.

void WriteMemoryByte(uint32_t address, uint8_t value);
void WriteMemoryWord(uint32_t address, uint16_t value);
void WriteMemoryLong(uint32_t address, uint32_t value);
void WriteMemoryFloat(uint32_t address, float value);
// 0xCB, a block write of two longs in the target's word order, 0xCC.
void WriteMemoryDouble(uint32_t address, double value);
void WriteMemoryQuad(uint32_t address, uint64_t value);

// The same, then FlushCommands (CError 15 on a short write).
void WriteMemoryByteAndFlush(uint32_t address, uint8_t value);
void WriteMemoryWordAndFlush(uint32_t address, uint16_t value);
void WriteMemoryLongAndFlush(uint32_t address, uint32_t value);
void WriteMemoryFloatAndFlush(uint32_t address, float value);
void WriteMemoryDoubleAndFlush(uint32_t address, double value);
void WriteMemoryQuadAndFlush(uint32_t address, uint64_t value);
// The forms the user interface calls: a float given by its bits, a quad by its halves.
void WriteMemoryFloatAndFlush(uint32_t address, uint32_t floatBits);
void WriteMemoryQuadAndFlush(uint32_t address, uint32_t low, uint32_t high);

// Through the direct memory: append the request without sending it.
void WriteMemoryByteDirect(uint32_t address, uint8_t value);
void WriteMemoryWordDirect(uint32_t address, uint16_t value);
void WriteMemoryLongDirect(uint32_t address, uint32_t value);

// --- Request opcodes ------------------------------------------------------------------------------

enum EMemoryOpcode : uint8_t {
    PROBE_WRITE_LONG = 0x62,
    PROBE_WRITE_WORD = 0x63,
    PROBE_WRITE_BYTE = 0x64,
    PROBE_READ_LONG = 0x65,
    PROBE_READ_WORD = 0x66,
    PROBE_READ_BYTE = 0x67,
    PROBE_OR_LONG = 0x70,
    PROBE_OR_WORD = 0x71,
    PROBE_AND_LONG = 0x73,
    PROBE_AND_WORD = 0x74,
    PROBE_VERIFY_LONG = 0x76,
    PROBE_VERIFY_WORD = 0x77,
    PROBE_VERIFY_BYTE = 0x78,
    PROBE_AND_OR_LONG = 0x7C,
    PROBE_BLOCK_WRITE_LONGS = 0x80,
    PROBE_BLOCK_WRITE_WORDS = 0x81,
    PROBE_BLOCK_WRITE_BYTES = 0x82,
    PROBE_BLOCK_READ_LONGS = 0x83,
    PROBE_BLOCK_READ_WORDS = 0x84,
    PROBE_BLOCK_READ_BYTES = 0x85,
    PROBE_RUN_CODE_WITH_PARAMETER = 0x9B,
};
