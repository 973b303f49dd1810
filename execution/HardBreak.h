#pragma once
// The hardware break channels of the target's break controller: the BRK_FORM, BRK_TYPE, BRK_USER
// and BRK_STEP lines of the CPU definition, the list of user channels and the step channels, the
// free-channel searches, programming and releasing a channel's condition, enabling and disabling
// the channels around runs and steps, and the break-synchronisation registers of dual-core targets.
//
// Which breakpoint sits on which channel is the breakpoint table's business. Every operation runs
// on the thread that owns the probe link; no locks. Writes go to the probe command buffer and are
// flushed where an operation says so (a short write raises CError 15).

#include "execution/BreakStatus.h"
#include "execution/BreakTypes.h"
#include "foundation/LineScanner.h"

#include <cstdint>

// --- CPU definition keywords ----------------------------------------------------------------------
// Each returns false when the line is bad, which fails the CPU definition read.
bool ParseBreakFormKeyword(CCommandBuffer& line);
bool ParseBreakTypeKeyword(CCommandBuffer& line);
bool ParseBreakUserKeyword(CCommandBuffer& line);
bool ParseBreakStepKeyword(CCommandBuffer& line);
// Empties the support types and the channels and restarts the BRK_STEP line count.
void ClearHardBreakChannels();

// --- The lists ------------------------------------------------------------------------------------
const SBreakForm& GetBreakForm();
uint32_t GetSupportTypeCount();
int GetBreakChannelCount();
_CUserBreak& GetBreakChannel(int index);
// The step channel of the core (CPU1: dual-core targets only).
_CUserBreak& GetStepChannel(int core);

// --- Channel operations ---------------------------------------------------------------------------
// The channels a core may use: all of them, except on a dual-core target with split channels
// (first half CPU0, second half CPU1, an odd last channel never used).
void GetCoreChannelRange(int core, int& first, int& end);
int FindFreeBreakChannel(int core);
int FindChannelForCondition(int core, const CTargetBreakHard::SParam& condition);
bool CanChannelHold(int index, const CTargetBreakHard::SParam& condition);
void AssignChannelCondition(int index, const CTargetBreakHard::SParam& condition);
void AssignChannelConditionAndFlush(int index, const CTargetBreakHard::SParam& condition);
void AssignChannelDisabled(int index, const CTargetBreakHard::SParam& condition);
void ReleaseChannel(int index);
void FlushBreakChannels();
// The first used channel whose status reports a hit, or the channel count.
int FindHitChannel();
uint32_t IsBreakChannelAtPcCpu0(uint32_t address);
uint32_t IsBreakChannelAtPcCpu1(uint32_t address);
uint32_t IsBreakChannelAtPcBoth(uint32_t address);
void EnableUsedBreakChannels();
void DisableUsedBreakChannels();
void ReapplyChangedBreakChannels();
void SuspendCpu0Channels();
void SuspendCpu1Channels();
void SuspendAllChannels();
void ResumeCpu0Channels();
void ResumeCpu1Channels();
void ResumeAllChannels();
// The default condition for the core (an instruction-access read break on any size); the core
// matters on a dual-core target with split channels only.
CTargetBreakHard::SParam& InitHardBreakCondition(CTargetBreakHard::SParam& condition, int core);
// 1 for mask 2 (CPU1 only), 0 for every other mask.
int CoreNumberFromMask(uint8_t mask);

// --- Step channels --------------------------------------------------------------------------------
// Each acts on the step channel of the core (CPU0 unless told).
void InitStepChannels();
void SetStepChannelAddress(uint32_t address, int core = 0);
void DisableStepChannel(int core = 0);
void SetStepChannelAnyAddress(int core = 0);
void DisarmStepChannel(int core = 0);

// --- Break synchronisation and hit status ---------------------------------------------------------
// Bit 0: CPU0 syncs with CPU1, bit 1: CPU1 syncs with CPU0. The flags are kept on every target;
// the registers exist on dual-core targets only and are written there.
void ProgramBreakSync(uint32_t bits);
void SetBreakStatusCore(int core);
constexpr uint32_t kBreakStatusRegisterCpu0 = 0xFFFC08F0;
constexpr uint32_t kBreakStatusRegisterCpu1 = 0xFFFC08F4;
