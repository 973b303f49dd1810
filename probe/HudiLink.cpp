/*
 * Takes the probe from an idle link to a running debug monitor in the target CPU. Requests are
 * queued byte by byte and leave at a flush; a reply is read only after the flush that asked for
 * it. LinkTarget and RelinkTarget load the monitor image and hand it to StartMonitor, which picks
 * a start sequence by variant; that sequence in turn picks the identity check, reset and range
 * packing from the other tables. Failures travel as CError, often with a point number naming the
 * failed step. The state kept here is the monitor version, while the command queue is shared with
 * the rest of the probe code.
 */
#include "probe/HudiLink.h"

#include "foundation/Error.h"
#include "foundation/ProgramChunk.h"
#include "foundation/Thread.h"
#include "probe/Link.h"
#include "probe/Opcodes.h"
#include "probe/ProbeCommandBuffer.h"
#include "probe/TargetFill.h"

#include <cstring>
#include <string>

namespace {

// Set only after the identification reply has passed its checks, and cleared just before the
// identify request, so a failed identification leaves 0.
uint32_t monitorVersion = 0;

// The CPU whose start leaves a bus setting the monitor needs cleared: bit 3 of this register.
constexpr uint32_t kBusQuirkCpuIdentity = 0x201D00;
constexpr uint32_t kBusQuirkRegister = 0xFFFC1400;
constexpr uint32_t kBusQuirkBits = 8;

// The time-out the probe gets for the group of a checking monitor's start.
constexpr uint16_t kCheckedStartGroupTimeoutMs = 5000;
// How long the monitor has to acknowledge its break (single and dual core).
constexpr uint32_t kBreakAckTimeoutMs = 1000;

// The H-UDI codes selected with 0x2C.
constexpr uint8_t kCodeLoadRange = 0x05;
constexpr uint8_t kCodeIdentity = 0x06;
constexpr uint8_t kCodeReset = 0x07;
constexpr uint8_t kCodeMonitor = 0x08;

// The first byte ends up highest: 00 00 10 06 gives 0x1006. At most four bytes fit; with more, the
// earliest would be shifted out.
uint32_t LoadBigEndian(const uint8_t* bytes, uint32_t count)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// Does not flush by itself: the request for the word must already have been sent, or the wait is
// for an answer nobody asked for.
uint32_t ReceiveStatusWord(uint32_t timeoutMs = kReplyTimeoutMs)
{
    return LoadBigEndian(ReceiveReply(4, timeoutMs), 4);
}

// Only queues the two bytes. Sequences rely on this to send several codes in one write, and flush
// explicitly where a code has to leave earlier.
void PushCode(uint8_t code)
{
    PushByte(HUDI_SELECT_CODE);
    PushByte(code);
}

void PushCode2(uint8_t code)
{
    PushByte(HUDI_SELECT_CODE_2);
    PushByte(code);
}

void PushExchangeWord(uint32_t value)
{
    PushByte(HUDI_EXCHANGE);
    PushByte(HUDI_VALUE_32);
    PushLong(value);
}

void PushExchangeWord16(uint16_t value)
{
    PushByte(HUDI_EXCHANGE);
    PushByte(HUDI_VALUE_16);
    PushWord(value);
}

// 0x2D 0x33: the monitor's next word.
void PushWordRequest()
{
    PushByte(HUDI_EXCHANGE);
    PushByte(HUDI_READ_IDENTITY_32);
}

// One full round trip. The flush has to stand between request and receive.
uint32_t ExchangeWord()
{
    PushWordRequest();
    FlushCommands();
    return ReceiveStatusWord();
}

// Unused table slots lead here instead of holding null, so calling through any slot of those
// tables either runs a sequence or raises a CError.
[[noreturn]] void RefuseVariant() { throw CError(ERR_INITIAL_FILE_PARAMETER); }

// --- Identity check entries ---------------------------------------------------------------------------

void IdentityCheck0()
{
    // The opening bracket and the code stay queued until CheckCpuId flushes its first identity
    // read behind them. The same holds for the other identity checks.
    PushByte(PROBE_OPEN_GROUP);
    PushCode(0x0C);
    CheckCpuId();
}

void IdentityCheck1()
{
    PushByte(PROBE_OPEN_GROUP);
    PushCode(0x01);
    CheckCpuId();
}

void IdentityCheck2()
{
    PushByte(PROBE_OPEN_GROUP);
    PushCode(kCodeIdentity);
    CheckCpuId();
}

void IdentityCheck4()
{
    PushByte(PROBE_OPEN_GROUP);
    PushCode(kCodeIdentity);
    PushCode(kCodeIdentity);
    CheckCpuId();
}

void IdentityCheck5()
{
    PushByte(PROBE_OPEN_GROUP);
    PushCode2(0x08);
    PushCode2(0x17);
    PushByte(HUDI_VALUE_16);
    PushWord(0x0001);
    PushCode(kCodeIdentity);
    // The extra code has to come before CheckCpuId, which flushes and starts reading replies.
    if (SAseBootOptions::HasLinkOption16())
        PushCode2(0x22);
    CheckCpuId();
}

void NoSequence() { RefuseVariant(); }

// --- Reset entries ------------------------------------------------------------------------------------

// 0xE1, the long reset with its polls (which sends everything pending first), 0xE0 left pending.
void LongReset()
{
    PushByte(PROBE_RESET_PHASE_BEGIN);
    ProbeResetAndPollLong();
    PushByte(PROBE_RESET_PHASE_END);
}

void PushLinkStart()
{
    PushByte(HUDI_LINK_START_1);
    PushByte(HUDI_LINK_START_2);
    PushByte(HUDI_LINK_START_3);
}

void Reset0()
{
    // Only the first link start byte precedes the reset; the other two follow it. Nothing is
    // flushed after the reset, so the closing codes go out with whatever the monitor start sends
    // next.
    PushByte(HUDI_LINK_START_1);
    LongReset();
    PushByte(HUDI_LINK_START_2);
    PushByte(HUDI_LINK_START_3);
    PushCode(kCodeReset);
    PushCode(kCodeIdentity);
}

void Reset1()
{
    PushCode(kCodeReset);
    // Sends the reset code in a write before the link start byte, which then leaves together with
    // the opening of the long reset.
    FlushCommands();
    PushByte(HUDI_LINK_START_1);
    LongReset();
    PushByte(HUDI_LINK_START_2);
    PushByte(HUDI_LINK_START_3);
}

void Reset3()
{
    // Flushes what the caller has queued, such as a group opening, before the three start bytes,
    // so the order on the link is kept.
    SendLinkStartSequence();
    PushCode(kCodeReset);
    FlushCommands();
    LongReset();
}

void Reset4()
{
    PushLinkStart();
    PushCode(kCodeReset);
    PushCode(kCodeReset);
    LongReset();
}

void Reset5()
{
    PushLinkStart();
    PushCode2(0x08);
    PushCode2(0x17);
    PushByte(HUDI_VALUE_16);
    PushWord(0x0001);
    FlushCommands();
    PushCode(kCodeReset);
    FlushCommands();
    LongReset();
}

// --- Range words ---------------------------------------------------------------------------------------

uint32_t RangeEnd(uint32_t start, uint32_t size) { return start + size; }

// Packs the low halves of the start and of the last long's address. Start 0xFF402000 with size
// 0x1000 gives 0x20002FFC; the upper address halves are lost.
uint32_t RangeStartAndEnd(uint32_t start, uint32_t size)
{
    return start << 16 | ((start + size - 4) & 0xFFFF);
}

// The end is in the upper half here and points at the last 16-bit word: start 0xFF402000 with size
// 0x1000 gives 0x2FFE2000.
uint32_t RangeEndLessTwoAndStart(uint32_t start, uint32_t size)
{
    return (start + size - 2) << 16 | (start & 0xFFFF);
}

// As the variant above, but with the last long's address: the same range gives 0x2FFC2000.
uint32_t RangeEndLessFourAndStart(uint32_t start, uint32_t size)
{
    return (start + size - 4) << 16 | (start & 0xFFFF);
}

// --- Monitor start entries ------------------------------------------------------------------------------

uint32_t RangeWordOf(const SMemoryBlock& monitor)
{
    return RangeWordTable[SAseBootOptions::GetRangeWordVariant()](monitor.GetStart(), monitor.GetSize());
}

// Shares its index with ResetOfCpu, so a CPU's identity check and reset always come from the same
// access variant.
void IdentityCheckOfCpu() { CpuIdCheckTable[SAseBootOptions::GetAccessVariant()](); }

void ResetOfCpu() { ResetSequenceTable[SAseBootOptions::GetAccessVariant()](); }

// 0x3A with the word count, then the image in one write of its own. The count the transport took
// is checked, so that a cut-off monitor is reported here rather than as a silent monitor later.
void UploadMonitor(const SMemoryBlock& monitor)
{
    // Only whole words are sent: 4098 bytes would become 1024 words, or 4096 bytes. The checksum
    // in MonitorStart2 covers every byte of the block, so an image for it needs a size divisible
    // by four.
    const uint32_t words = monitor.GetSize() / 4;
    PushByte(HUDI_MONITOR_UPLOAD);
    PushLong(words);
    // The word count must leave the queue before the image, which goes through LinkWrite and not
    // through the queue.
    FlushCommands();
    const uint32_t count = words * 4;
    if (count != 0 && LinkWrite(monitor.GetData(), count) < count)
        throw CError(ERR_LINK_TRANSMIT);
}

// A monitor that may take the flash key code with its range.
void MonitorStart0(const SMemoryBlock& monitor, const SKeyCode& keyCode)
{
    IdentityCheckOfCpu();
    PushByte(PROBE_OPEN_GROUP);
    ResetOfCpu();
    PushCode(kCodeMonitor);
    PushByte(HUDI_EXCHANGE);
    // The exchange prefix queued above serves both branches. Without a key the range word follows
    // it directly; with a key the low 32 key bits come first, and the range needs a second prefix
    // and the 0x37 form.
    if (!SAseBootOptions::HasKeyCode()) {
        PushByte(HUDI_VALUE_32);
        PushLong(RangeWordOf(monitor));
        PushByte(PROBE_CLOSE_GROUP);
        FlushCommands();
    } else {
        PushByte(HUDI_VALUE_32);
        PushLong(static_cast<uint32_t>(keyCode.low));
        PushByte(HUDI_EXCHANGE);
        PushByte(HUDI_BREAK_ACK);
        PushLong(RangeWordOf(monitor));
        PushByte(PROBE_CLOSE_GROUP);
        FlushCommands();
        // The key must be accepted before the upload; a refusal throws here and no image is sent.
        ReceiveKeyCodeStatus();
    }
    PushByte(PROBE_OPEN_GROUP);
    UploadMonitor(monitor);
    PushByte(PROBE_CLOSE_GROUP);
    FlushCommands();
}

void MonitorStart1(const SMemoryBlock& monitor, const SKeyCode&)
{
    IdentityCheckOfCpu();
    ResetOfCpu();
    // Here the range and the image come before the monitor code, the reverse of MonitorStart0.
    PushCode(kCodeLoadRange);
    PushByte(HUDI_VALUE_32);
    PushLong(RangeWordOf(monitor));
    UploadMonitor(monitor);
    PushCode(kCodeMonitor);
    FlushCommands();
    // The sequence opens no group after the identity check, so this closes the one opened there.
    SendCommandByte(PROBE_CLOSE_GROUP);
}

// A monitor that checks the operating mode, the system clock, the flash key code and its own image.
void MonitorStart2(const SMemoryBlock& monitor, const SKeyCode& keyCode)
{
    IdentityCheckOfCpu();
    PushByte(PROBE_OPEN_GROUP_TIMEOUT);
    PushWord(kCheckedStartGroupTimeoutMs);
    ResetOfCpu();
    PushCode(kCodeMonitor);
    FlushCommands();

    // The operating mode, told by the identity's second byte.
    PushByte(HUDI_VALUE_32);
    // For identity 0x201D00 this sends 0x1D.
    PushLong((GetCpuIdentity().value >> 8) & 0xFF);
    PushWordRequest();
    FlushCommands();
    uint64_t low = keyCode.low;
    if (!ReceiveModeStatus())
        low = 0x00000000FFFFFFFFull;  // the other mode takes the erased key

    PushExchangeWord(MonitorClockValue(GetPllMultiplier(), GetSystemClock()));
    PushWordRequest();
    FlushCommands();
    // The result is ignored on purpose of the flow: "not checked" continues like "ready", and only
    // an error status stops the start by throwing.
    ReceiveClockCheckStatus();

    // Key words go out highest first, and the lowest word is shared by all cases below: four words
    // for a double key, two for a long one, one otherwise. A long key 0x1122334455667788 is sent
    // as 0x11223344, then 0x55667788.
    if (SAseBootOptions::HasDoubleKeyCode()) {
        PushExchangeWord(static_cast<uint32_t>(keyCode.high >> 32));
        PushExchangeWord(static_cast<uint32_t>(keyCode.high));
        PushExchangeWord(static_cast<uint32_t>(low >> 32));
    } else if (SAseBootOptions::HasLongKeyCode()) {
        PushExchangeWord(static_cast<uint32_t>(low >> 32));
    }
    PushExchangeWord(static_cast<uint32_t>(low));
    PushWordRequest();
    PushByte(PROBE_CLOSE_GROUP);
    FlushCommands();
    ReceiveKeyCodeStatus();

    PushByte(PROBE_OPEN_GROUP);
    PushExchangeWord(monitor.GetSize());
    PushWordRequest();
    FlushCommands();
    // The monitor answers the announced size with a status word, which must be good before the
    // image follows.
    ReceiveClockStatus();

    // A plain byte sum modulo 2^32, so FF FF 01 adds up to 0x1FF. The monitor's word after the
    // upload must equal it.
    uint32_t sum = 0;
    const uint8_t* data = monitor.GetData();
    for (uint32_t i = 0; i < monitor.GetSize(); ++i)
        sum += data[i];
    UploadMonitor(monitor);

    PushWordRequest();
    PushByte(PROBE_CLOSE_GROUP);
    FlushCommands();
    if (ReceiveStatusWord() != sum)
        throw CError(ERR_TARGET_ERROR, 18);
}

void MonitorStart3(const SMemoryBlock& monitor, const SKeyCode&)
{
    IdentityCheckOfCpu();
    PushByte(PROBE_OPEN_GROUP);
    ResetOfCpu();
    PushCode(kCodeLoadRange);
    PushByte(HUDI_VALUE_32);
    PushLong(RangeWordOf(monitor));
    UploadMonitor(monitor);
    PushCode(kCodeMonitor);
    // The identity code after the monitor code is what sets this sequence apart from
    // MonitorStart4.
    PushCode(kCodeIdentity);
    PushByte(PROBE_CLOSE_GROUP);
    FlushCommands();
}

void MonitorStart4(const SMemoryBlock& monitor, const SKeyCode&)
{
    IdentityCheckOfCpu();
    PushByte(PROBE_OPEN_GROUP);
    ResetOfCpu();
    PushCode(kCodeLoadRange);
    PushByte(HUDI_VALUE_32);
    PushLong(RangeWordOf(monitor));
    UploadMonitor(monitor);
    PushCode(kCodeMonitor);
    PushByte(PROBE_CLOSE_GROUP);
    FlushCommands();
}

void NoMonitorStart(const SMemoryBlock&, const SKeyCode&) { RefuseVariant(); }

// --- Dual-core break handshake -------------------------------------------------------------------

// 0x38 "B" "K" until the monitor answers "BR"; CError 27 (point) once the shared time is over.
void BreakHandshakeLoop(const CTimeout& timeout, uint32_t point)
{
    // The reply is looked at before the clock, so at least one attempt is made and a good answer
    // counts even if it comes late. The caller's timeout is not restarted: a second loop gets only
    // the time the first one left.
    for (;;) {
        PushByte(HUDI_BREAK_HANDSHAKE);
        PushByte('B');
        PushByte('K');
        FlushCommands();
        const uint8_t* reply = ReceiveReply(2);
        if (reply[0] == 'B' && reply[1] == 'R')
            return;
        if (timeout.IsExpired())
            throw CError(ERR_TARGET_ERROR, point);
    }
}

// 0x2D 0x31 0x000C, then 0x2D 0x36 and its byte; 0 fails with the point.
void AnnounceCoreHandshake(uint32_t point)
{
    PushExchangeWord16(0x000C);
    FlushCommands();
    PushByte(HUDI_EXCHANGE);
    PushByte(HUDI_EXCHANGE_BYTE);
    FlushCommands();
    // Zero is a refusal from the monitor, unlike a missing byte, which ends in the transport's own
    // error.
    if (ReceiveByte() == 0)
        throw CError(ERR_TARGET_ERROR, point);
}

}  // namespace

// --- Tables ---------------------------------------------------------------------------------------------

const HudiSequence CpuIdCheckTable[8] = {
    IdentityCheck0, IdentityCheck1, IdentityCheck2, IdentityCheck2,
    IdentityCheck4, IdentityCheck5, NoSequence,     NoSequence,
};

// Indexed like CpuIdCheckTable, and the two must be kept in step. Variants 1 and 2 share a reset
// although their identity checks differ.
const HudiSequence ResetSequenceTable[8] = {
    Reset0, Reset1, Reset1, Reset3, Reset4, Reset5, NoSequence, NoSequence,
};

const MonitorStartSequence MonitorStartTable[8] = {
    MonitorStart0, MonitorStart1,  MonitorStart2,  MonitorStart3,
    MonitorStart4, NoMonitorStart, NoMonitorStart, NoMonitorStart,
};

const RangeWordPacker RangeWordTable[4] = {
    RangeEnd,
    RangeStartAndEnd,
    RangeEndLessTwoAndStart,
    RangeEndLessFourAndStart,
};

// With multiplier 32 and 200000000 Hz the product 6400000000 no longer fits 32 bits, hence the
// 64-bit step; the result is 640000.
uint32_t MonitorClockValue(uint16_t pllMultiplier, uint32_t systemClockHz)
{
    return static_cast<uint32_t>(uint64_t(pllMultiplier) * systemClockHz / 10000);
}

// --- The link ---------------------------------------------------------------------------------------

void InitializeHudiLink()
{
    PushByte(PROBE_RESET_PHASE_BEGIN);
    PushByte(HUDI_LINK_CHECK);
    FlushCommands();
    // The reply decides whether anything more is sent: with no target, neither the clock selection
    // nor the link start goes out.
    if (ReceiveByte() == 0) {
        if (SAseBootOptions::UsesResetNotice())
            SendCommandByte(HUDI_RESET_NOTICE);
        throw CError(ERR_TARGET_RESET_ASK);
    }
    PushByte(HUDI_CLOCK_BEGIN);
    PushByte(HUDI_CLOCK_SELECT);
    PushByte(static_cast<uint8_t>(GetJtagClockIndex()));
    PushByte(HUDI_CLOCK_END);
    if (SAseBootOptions::HasLinkOption16())
        PushCode2(0x22);
    FlushCommands();
    SendCommandByte(HUDI_LINK_START_1);
    SendCommandByte(HUDI_LINK_START_2);
    SendCommandByte(HUDI_LINK_START_3);
}

void SendLinkStartSequence()
{
    // Queued requests must reach the probe ahead of the start bytes, which are sent one by one.
    FlushCommands();
    SendCommandByte(HUDI_LINK_START_1);
    SendCommandByte(HUDI_LINK_START_2);
    SendCommandByte(HUDI_LINK_START_3);
}

void CloseTargetLink()
{
    // Cleared before the write, so the version is forgotten even if sending fails.
    monitorVersion = 0;
    PushByte(HUDI_CLOSE_LINK);
    PushByte(0xFF);
    FlushCommands();
}

// The core must be 0 or 1. Nothing checks it here, and 2 would already produce 0x52, the dual
// monitor start request.
void SelectProbeCore(uint32_t core) { SendCommandByte(static_cast<uint8_t>(PROBE_SELECT_CORE + core)); }

// --- The monitor --------------------------------------------------------------------------------------

void LoadMonitorProgram(CProgramChunk& image)
{
    std::string path;
    // A reused image is emptied first, so that the words of the last load are not turned twice.
    image.Clear();
    // A path that cannot be determined and a file that cannot be read end in the same error.
    if (!GetMonitorFilePath(path) || !image.ReadBinaryImage(path.c_str()))
        throw CError(ERR_INITIAL_FILE_NOT_FOUND);
    // Filling the gaps makes the image one block, which StartMonitor depends on because it uploads
    // the first block only.
    if (!image.FillGaps())
        throw CError(ERR_MEMORY_EMPTY);
    if (!IsMonitorBigEndian())
        image.SwapWordBytes();
}

void StartMonitor(CMemoryChunk& image, const SKeyCode& keyCode)
{
    // Checked before anything is queued, so an empty image leaves the command queue untouched.
    const SMemoryBlock* monitor = image.GetFirstBlock();
    if (!monitor)
        throw CError(ERR_INITIAL_FILE_FORMAT);
    try {
        // These two bytes are not flushed here; they lead the first write of the chosen sequence.
        PushByte(HUDI_MONITOR_START_1);
        PushByte(HUDI_MONITOR_START_2);
        MonitorStartTable[SAseBootOptions::GetMonitorStartVariant()](*monitor, keyCode);

        if (DualCoreMode == EDualCoreMode::SingleCore) {
            // The monitor must acknowledge its break before memory is touched; the bus register
            // fix below is made only on this single-core path.
            WaitBreakAck();
            if (GetCpuIdentity().value == kBusQuirkCpuIdentity)
                OrMemoryLongAndFlush(kBusQuirkRegister, kBusQuirkBits);
        } else {
            RequestBreakHandshake();
            SendCommandByte(HUDI_DUAL_MONITOR_START);
        }

        monitorVersion = 0;
        SendCommandByte(PROBE_MONITOR_IDENTIFY);
        const uint8_t* reply = ReceiveReply(4);
        // The reply is "TG" followed by two version bytes, each holding two 4-bit digits.
        if (reply[0] != 'T' || reply[1] != 'G')
            throw CError(ERR_TARGET_ERROR, 38);
        if (reply[2] != 0x10 || reply[3] != 0x20)
            throw CError(ERR_MONITOR_VERSION);
        // Spreads the digits to one per byte: 0x10 gives 1 and 0, 0x20 gives 2 and 0, together
        // 0x01000200.
        monitorVersion = uint32_t(reply[2] >> 4) << 24 | uint32_t(reply[2] & 0xF) << 16 |
            uint32_t(reply[3] >> 4) << 8 | uint32_t(reply[3] & 0xF);
    } catch (...) {
        // A half-built start must not ride out with the next request.
        DiscardPendingCommands();
        // The original error goes on to the caller once the queue has been emptied.
        throw;
    }
}

uint32_t GetMonitorVersion() { return monitorVersion; }

void LinkTarget(CProgramChunk& image)
{
    InitializeHudiLink();
    LoadMonitorProgram(image);
    StartMonitor(image, GetKeyCode());
}

// The sum is taken in 64 bits so that large times cannot wrap round to a small one. 30 ms elapsed
// plus 45 ms of polling leaves 25 ms to wait; a sum of 100 or more leaves 0.
uint32_t RelinkWaitTime(uint32_t elapsedSinceResetMs, uint32_t resetPollMs)
{
    const uint64_t passed = uint64_t(elapsedSinceResetMs) + resetPollMs;
    return passed >= kRelinkSettleMs ? 0 : kRelinkSettleMs - static_cast<uint32_t>(passed);
}

void RelinkTarget(CProgramChunk& image)
{
    ProbeResetTarget();
    // Starts only after the reset call has returned, which is why the poll time is added
    // separately. Loading the image and restarting the link use up part of the settling time.
    const CStopwatch sinceReset;
    LoadMonitorProgram(image);
    SendLinkStartSequence();
    const uint32_t wait = RelinkWaitTime(sinceReset.GetElapsed(), GetResetPollTime());
    if (wait)
        SleepMilliseconds(wait);
    StartMonitor(image, GetKeyCode());
}

// --- Checks and statuses ---------------------------------------------------------------------------

void CheckCpuId()
{
    const SCpuIdentity& identity = GetCpuIdentity();
    // Bit 1 of the flags chooses the 32-bit read, bit 0 the selection request, which is sent once
    // ahead of the first read and not repeated on retries.
    const bool wide = (identity.flags & 2) != 0;
    if (identity.flags & 1) {
        PushByte(HUDI_IDENTITY_SELECT);
        PushByte(0x00);
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        PushByte(wide ? HUDI_READ_IDENTITY_32 : HUDI_READ_IDENTITY_16);
        PushByte(0xCC);
        FlushCommands();
        const uint32_t count = wide ? 4 : 2;
        const uint32_t value = LoadBigEndian(ReceiveReply(count), count);
        // Only the reply is masked, so the expected value must have no bits outside the mask. With
        // mask 0xFFFFFF00 and value 0x201D00, a reply of 0x201D05 matches.
        if ((value & identity.mask) == identity.value)
            return;
    }
    throw CError(ERR_TARGET_ERROR, 13);
}

// False is a valid answer, not a failure: MonitorStart2 then replaces the low key half with all
// ones in its lower 32 bits.
bool ReceiveModeStatus()
{
    switch (ReceiveStatusWord()) {
    case SHudiStatus::Ready:
    case SHudiStatus::ReadySecondForm: return true;
    case SHudiStatus::AlternativeMode:
    case SHudiStatus::NotChecked: return false;
    default: throw CError(ERR_TARGET_ERROR, 15);
    }
}

bool ReceiveClockCheckStatus()
{
    switch (ReceiveStatusWord()) {
    case SHudiStatus::Ready: return true;
    case SHudiStatus::NotChecked: return false;
    case SHudiStatus::ClockOutOfRange: throw CError(ERR_SYSTEM_CLOCK_RANGE);
    default: throw CError(ERR_TARGET_ERROR, 16);
    }
}

// Stricter than ReceiveClockCheckStatus: "not checked" is no success here and falls to the default
// error.
void ReceiveClockStatus()
{
    switch (ReceiveStatusWord()) {
    case SHudiStatus::Ready: return;
    case SHudiStatus::ClockOutOfRange: throw CError(ERR_SYSTEM_CLOCK_RANGE);
    default: throw CError(ERR_TARGET_ERROR, 17);
    }
}

void ReceiveKeyCodeStatus()
{
    switch (ReceiveStatusWord(kKeyCodeStatusTimeoutMs)) {
    case SHudiStatus::Ready: return;
    case SHudiStatus::KeyCodeMismatch:
        // The same mismatch status is reported differently by key length: as a wrong key for long
        // keys, otherwise as a key area that should be erased.
        throw CError(SAseBootOptions::HasLongKeyCode() ? ERR_KEY_CODE_MISMATCH : ERR_KEY_CODE_ERASED);
    case SHudiStatus::FlashNotErased: throw CError(ERR_FLASH_ERASE);
    default: throw CError(ERR_TARGET_ERROR, 14);
    }
}

void WaitBreakAck()
{
    // The limit is tested between polls only, so a reply awaited when it runs out may stretch the
    // total beyond it.
    const CTimeout timeout(kBreakAckTimeoutMs);
    while (!timeout.IsExpired()) {
        PushByte(HUDI_BREAK_ACK);
        PushLong(0);
        FlushCommands();
        const uint8_t* reply = ReceiveReply(4);
        // Three bytes are compared; the fourth may hold anything.
        if (std::memcmp(reply, "BRK", 3) == 0)
            return;
    }
    throw CError(ERR_TARGET_ERROR, 20);
}

void RequestBreakHandshake()
{
    // One time limit covers both handshakes, not one each.
    const CTimeout timeout(kBreakAckTimeoutMs);
    BreakHandshakeLoop(timeout, 30);
    const uint32_t first = ExchangeWord();
    // The upper three bytes are a fixed mark and the lowest is the number of the core that
    // answered: 0x42540901 means core 1.
    if ((first >> 8) != 0x425409)
        throw CError(ERR_TARGET_ERROR, 31);
    const uint8_t core = static_cast<uint8_t>(first);
    ExchangeWord();  // not checked

    // Either core may answer first. The second handshake must then come from the other one, so
    // after core 1 the word for core 0 is expected, and after core 0 the word for core 1.
    if (core != 0) {
        AnnounceCoreHandshake(32);
        BreakHandshakeLoop(timeout, 33);
        if (ExchangeWord() != 0x42540900)
            throw CError(ERR_TARGET_ERROR, 34);
        ExchangeWord();
    } else {
        AnnounceCoreHandshake(35);
        BreakHandshakeLoop(timeout, 36);
        if (ExchangeWord() != 0x42540901)
            throw CError(ERR_TARGET_ERROR, 37);
        ExchangeWord();
        // Sent only when core 0 answered first, and no reply to it is read here.
        PushExchangeWord16(0x000D);
        FlushCommands();
    }
}
