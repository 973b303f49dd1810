/*
 * Takes the probe and target from closed to linked and back, recording progress in the target
 * state bits. LinkTarget opens the link, identifies the probe, starts the monitor and shares its
 * last steps with RelinkTarget, which resets the target over a link that is already open. Errors
 * leave as CError, and LinkTargetWithKeyCodeRetry turns one of them into a second attempt. Key
 * codes pass between a pair of integers and a 16-byte record.
 */
#include "execution/TargetLink.h"

#include "execution/Neighbours.h"
#include "execution/RunControl.h"
#include "execution/TargetState.h"
#include "foundation/ProgramChunk.h"
#include "foundation/Thread.h"
#include "probe/HudiLink.h"
#include "probe/Link.h"
#include "probe/Transport.h"
#include "shell/core/FrameFacade.h"

#include <strings.h>

namespace {

constexpr uint32_t kResyncFailedPoint = 208;
constexpr uint32_t kMsgLinkageConnected = 2020;
constexpr uint32_t kMsgTargetLinked = 2022;
constexpr uint32_t kMsgTrySpecialKeyCode = 2114;

// True only if all the given bits are set, not just some of them.
bool Has(uint32_t bits) { return (GetTargetState() & bits) == bits; }

void SendKeptExternalTrigger()
{
    uint8_t setting[4];
    GetExternalTrigger(setting);
    SendExternalTriggerSetting(setting);
}

// The steps after the monitor started, shared by the first link and the re-link.
void FinishTargetLink(const SKeyCode& keyCode)
{
    uint8_t record[16];
    KeyCodeToRecord(keyCode, record);
    SetLinkedKeyCode(record);
    SendDualCoreMode();
    ApplyResetStart();
    InitRunControl();
    LinuxAwareness().InitApplicationTracking();
    // Set last, so that a step above that throws does not mark the target as linked and halted.
    SetTargetStateBits(TS_LINKED_AND_HALTED);
}

}  // namespace

// High half first, most significant byte first: a high half of 0x0102030405060708 fills record[0]
// to record[7] with 1 to 8.
void KeyCodeToRecord(const SKeyCode& keyCode, uint8_t record[16])
{
    for (int i = 0; i < 8; ++i) {
        record[i] = static_cast<uint8_t>(keyCode.high >> (56 - 8 * i));
        record[8 + i] = static_cast<uint8_t>(keyCode.low >> (56 - 8 * i));
    }
}

SKeyCode KeyCodeFromRecord(const uint8_t record[16])
{
    SKeyCode keyCode;
    for (int i = 0; i < 8; ++i) {
        keyCode.high = (keyCode.high << 8) | record[i];
        keyCode.low = (keyCode.low << 8) | record[8 + i];
    }
    return keyCode;
}

void OpenLink()
{
    // Makes the call harmless on a link that is already open, as in the retry with the special key
    // code.
    if (Has(TS_LINK_OPEN))
        return;
    OpenProbeLink(SAseBootOptions::UsesResetNotice());
    SetTargetStateBits(TS_LINK_OPEN);
    if (!ResyncProbe())
        throw CError(ERR_TARGET_ERROR, kResyncFailedPoint);
    ReadProbeName();
}

bool IsCpuUnsupportedByProbe(const char* cpuName)
{
    return GetTransportKind() == ETransportKind::UsbDll && cpuName && strcasecmp(cpuName, "7786") == 0;
}

void LinkTarget(const SKeyCode& keyCode)
{
    ClearTargetStateForLink(TS_LINK_CLEAR);
    OpenLink();
    if (IsCpuUnsupportedByProbe(GetCpuDisplayName()))
        throw CError(ERR_CPU_NOT_SUPPORTED);
    IdentifyProbe();
    SendKeptExternalTrigger();
    SetTargetStateBits(TS_LINKAGE_CONNECTED);
    LogMessage(kMsgLinkageConnected);
    ShowLinkType(static_cast<int>(GetTransportKind()));
    // Until the setup has been read, linking ends here, with the probe connected but no monitor
    // started.
    if (!Has(TS_SETUP_READ))
        return;
    InitializeHudiLink();
    CProgramChunk image;
    LoadMonitorProgram(image);
    StartMonitor(image, keyCode);
    FinishTargetLink(keyCode);
    LogMessage(kMsgTargetLinked);
}

void LinkTargetWithKeyCodeRetry(const SKeyCode& keyCode)
{
    try {
        LinkTarget(keyCode);
    } catch (const CError& error) {
        if (error.GetCode() != ERR_KEY_CODE_ERASED)
            throw;
        // The flash was erased by the mismatch: only the special key code can link now.
        if (!AskYesNo(kMsgTrySpecialKeyCode))
            throw CError(ERR_CANCELLED);
        // Starts again from the beginning; an error from this second attempt goes straight to the
        // caller.
        LinkTarget(kSpecialKeyCode);
    }
}

void RelinkTarget(const SKeyCode& keyCode)
{
    ClearTargetStateForLink(TS_RELINK_CLEAR);
    // If run control could not be ended, the target is not reset and no monitor is loaded.
    if (!EndRunControl())
        return;
    ProbeResetTarget();
    // Started right after the reset, so the time spent loading the monitor counts in the wait
    // worked out below.
    const CStopwatch sinceReset;
    CProgramChunk image;
    LoadMonitorProgram(image);
    SendLinkStartSequence();
    const uint32_t wait = RelinkWaitTime(sinceReset.GetElapsed(), GetResetPollTime());
    if (wait != 0)
        SleepMilliseconds(wait);
    StartMonitor(image, keyCode);
    FinishTargetLink(keyCode);
}

void UnlinkTarget()
{
    if (Has(TS_LINKAGE_CONNECTED)) {
        // The result is not checked: unlinking goes on even if the probe does not answer.
        ResyncProbe();
        if (Has(TS_TARGET_LINKED))
            EndRunControlQueued();
        ProbeResetTarget();
        CloseTargetLink();
    }
    ClearTargetStateBits(TS_TARGET_LINKED);
}

void GetExternalTrigger(uint8_t setting[4])
{
    const uint32_t kept = GetExternalTriggerSetting();
    // Lowest byte first, so a kept value of 0x04030201 gives 1, 2, 3, 4.
    for (int i = 0; i < 4; ++i)
        setting[i] = static_cast<uint8_t>(kept >> (8 * i));
}
