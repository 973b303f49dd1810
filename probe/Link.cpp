/*
 * Sends the probe its short link requests and turns the answers into a return value, a stored
 * result or a CError. Replies carry no length or checksum, so each answer has to be read before
 * the next request goes out, or later reads fall out of step. Status bytes from QueryProbeStatus
 * and WaitProbeStatus pass through CheckProbeStatus, which may run the hook chosen in
 * OpenProbeLink. TryProbeStatus and ResyncProbe judge the byte themselves, because they have to
 * work while the link is out of step. Firmware version, name and poll time stay in file variables
 * for the getters.
 */
#include "probe/Link.h"

#include "foundation/Error.h"
#include "foundation/Thread.h"
#include "probe/Opcodes.h"
#include "probe/ProbeCommandBuffer.h"
#include "probe/Transport.h"

#include <cstring>

namespace {

constexpr uint32_t kShortResetPollMs = 100;
constexpr uint32_t kLongResetPollMs = 3000;
constexpr uint32_t kTryStatusMs = 500;
constexpr uint16_t kMinimumFirmwareVersion = 0x2000;

uint32_t probeFirmwareVersion = 0;
// Holds a NUL somewhere in its 16 bytes, because ReadProbeName empties a name that fills all of
// them.
uint8_t probeName[kProbeNameSize] = {};
uint32_t resetPollTime = 0;
TargetResetHook targetResetHook = nullptr;

}  // namespace

void CheckProbeStatus(uint8_t status)
{
    switch (status) {
    case PROBE_STATUS_READY:
    case PROBE_STATUS_AWAITS_COMPLETION: return;
    case PROBE_STATUS_TARGET_TIMEOUT: throw CError(ERR_TARGET_TIMEOUT, 13);
    case PROBE_STATUS_TARGET_RESET:
        ProbeTransport.Purge();
        // The hook runs before the throw, so its pattern has been written by the time a caller
        // catches ERR_TARGET_RESET.
        if (targetResetHook)
            targetResetHook();
        throw CError(ERR_TARGET_RESET);
    default: ProbeTransport.Purge(); throw CError(ERR_LINK_ERROR);
    }
}

void OpenProbeLink(bool useResetHook)
{
    targetResetHook = useResetHook ? SendResetPattern : nullptr;
    // Nothing from an earlier connection is ever sent on this one.
    DiscardPendingCommands();
    ProbeTransport.Open();
    ReserveCommandSpace(kMinimumCommandSpace);
}

void CloseProbeLink()
{
    if (!ProbeTransport.IsOpen())
        return;
    ReleaseCommandBuffer();
    ProbeTransport.Close();
}

void IdentifyProbe()
{
    // Cleared first, so a failed exchange does not leave the version of an earlier probe behind.
    probeFirmwareVersion = 0;
    SendCommandByte(PROBE_IDENTIFY);
    const uint8_t* reply = ReceiveReply(4);
    if (reply[0] != 'L' || reply[1] != 'K')
        throw CError(ERR_LINK_ERROR);
    const uint8_t high = reply[2];
    const uint8_t low = reply[3];
    // Spreads four hex digits over four bytes: reply bytes 0x21 0x03 become 0x02010003, shown as
    // 2.1.0.3.
    probeFirmwareVersion = static_cast<uint32_t>(high >> 4) << 24 | static_cast<uint32_t>(high & 15) << 16 |
        static_cast<uint32_t>(low >> 4) << 8 | (low & 15u);
    // Compares the packed form, so 0x1F 0xFF is refused and 0x20 0x00 accepted. The version is
    // already stored, so it can still be shown after this error.
    if ((high << 8 | low) < kMinimumFirmwareVersion)
        throw CError(ERR_LINK_VERSION);
}

uint32_t GetProbeFirmwareVersion() { return probeFirmwareVersion; }

uint32_t ReadProbeName()
{
    std::memset(probeName, 0, sizeof probeName);
    SendCommandByte(PROBE_NAME);
    const uint8_t* reply = ReceiveReply(kProbeNameSize);
    std::memcpy(probeName, reply, sizeof probeName);
    for (uint32_t i = 0; i < kProbeNameSize; ++i) {
        if (probeName[i] == 0)
            return i;
    }
    std::memset(probeName, 0, sizeof probeName);
    return kProbeNameSize;
}

const uint8_t* GetProbeName() { return probeName; }

void ProbeResetTarget()
{
    // Only queued here; the flush inside ProbeResetAndPoll sends it ahead of the short wait byte.
    PushByte(PROBE_RESET_PHASE_BEGIN);
    ProbeResetAndPoll();
    // Also sent when the poll gave up, since that is a normal return.
    PushByte(PROBE_RESET_PHASE_END);
    FlushCommands();
}

void ProbeResetAndPoll()
{
    PushByte(PROBE_RESET_SHORT_WAIT);
    FlushCommands();
    resetPollTime = 0;
    const CStopwatch stopwatch;
    for (;;) {
        SendCommandByte(PROBE_RESET_POLL);
        if (ReceiveByte() != 0) {
            resetPollTime = 0;
            return;
        }
        SleepMilliseconds(1);
        // Updated after each zero answer, so on giving up it holds the last measured time, 100 ms
        // or more.
        resetPollTime = stopwatch.GetElapsed();
        if (resetPollTime >= kShortResetPollMs)
            return;
    }
}

void ProbeResetAndPollLong()
{
    PushByte(PROBE_RESET_LONG_WAIT);
    FlushCommands();
    const CTimeout timeout(kLongResetPollMs);
    for (;;) {
        SendCommandByte(PROBE_RESET_POLL);
        // Zero ends this poll, the reverse of the short one. Expiry returns in the same way and
        // resetPollTime is left alone.
        if (ReceiveByte() == 0)
            return;
        SleepMilliseconds(1);
        if (timeout.IsExpired())
            return;
    }
}

uint32_t GetResetPollTime() { return resetPollTime; }

void QueryProbeStatus()
{
    SendCommandByte(PROBE_STATUS);
    CheckProbeStatus(ReceiveByte());
}

void WaitProbeStatus(uint32_t timeoutMs, void (*idle)())
{
    // Asked once only; repeating the request in the loop would leave extra status bytes in the
    // stream.
    SendCommandByte(PROBE_STATUS);
    const CTimeout timeout(timeoutMs);
    while (!timeout.IsExpired()) {
        if (idle)
            idle();
        uint8_t status = 0;
        if (ProbeTransport.ReadAvailable(&status, 1) == 1) {
            CheckProbeStatus(status);
            return;
        }
        // Waits in slices, so that idle keeps running and the time-out is checked between them.
        ProbeTransport.WaitReadable(kLinkWaitSliceMs);
    }
    throw CError(ERR_LINK_TIMEOUT);
}

bool TryProbeStatus(uint8_t& status)
{
    const uint8_t request = PROBE_STATUS;
    if (ProbeTransport.Write(&request, 1) != 1)
        return false;
    const CTimeout timeout(kTryStatusMs);
    try {
        while (!timeout.IsExpired()) {
            if (ProbeTransport.ReadAvailable(&status, 1) == 1)
                return true;
            ProbeTransport.WaitReadable(kLinkWaitSliceMs);
        }
    } catch (const CError&) {
        // A link that has gone does not answer: no status, without waiting out the time.
    }
    return false;
}

bool ResyncProbe()
{
    // Drops leftover reply bytes, which would otherwise be taken for the status byte.
    ProbeTransport.Purge();
    const uint8_t closeGroup = PROBE_CLOSE_GROUP;
    ProbeTransport.Write(&closeGroup, 1);
    uint8_t status = 0;
    if (!TryProbeStatus(status))
        return false;
    if (status == PROBE_STATUS_READY)
        return true;
    if (status == PROBE_STATUS_AWAITS_COMPLETION) {
        SendCommandByte(PROBE_COMPLETION);
        return true;
    }
    // Reached for every other status, 0x82 and 0x83 included, without the hook or an error from
    // CheckProbeStatus. Any one byte in reply then counts as success.
    ProbeTransport.Write(kProbeResyncPattern, sizeof kProbeResyncPattern);
    try {
        ReceiveByte();
        return true;
    } catch (const CError&) {
        return false;
    }
}

void SendResetPattern() { ProbeTransport.Write(kProbeResetPattern, sizeof kProbeResetPattern); }

TargetResetHook GetTargetResetHook() { return targetResetHook; }
