#pragma once
// The target of the call-stack tests that read through the probe link: the little-endian SH-4A
// board simulated, its sample CPU read, the link open over the simulator's pipe, and the call-stack
// engine reading memory and registers through the link.

#include "debuginfo/AccessLayer.h"
#include "debuginfo/CallStack.h"
#include "probe/CpuDefinition.h"
#include "probe/Link.h"
#include "probe/TargetMemory.h"
#include "probe/TargetRegister.h"
#include "probe/Transport.h"
#include "sim/ProbeSimulator.h"
#include "sim/SimBoard.h"
#include "support/SimPipeTransport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// From SetUp (under ASSERT_NO_FATAL_FAILURE).
inline void OpenSimulatedStackTarget(std::unique_ptr<CProbeSimulator>& target)
{
    SSimBoard board;
    std::string error;
    ASSERT_TRUE(LoadSimBoard("sh4a-little", board, error)) << error;
    target = std::make_unique<CProbeSimulator>(board);
    SetCpuDirectory(TEVRIN_SOURCE_DIR "/cpu/");
    LoadCpuDefinition("4ALittle");
    InstallSimulatorPipeTransport(*target);
    OpenProbeLink(false);
    SetCallStackTarget(&HookedTargetMemory(), &ProbeRegisters());
}

// From TearDown: the programs unloaded, the engine's target dropped, the link closed.
inline void CloseSimulatedStackTarget()
{
    UnloadAllPrograms();
    SetCallStackTarget(nullptr, nullptr);
    CloseProbeLink();
    ResetProbeTransport();
}
