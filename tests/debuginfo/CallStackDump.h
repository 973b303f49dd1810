#pragma once
// The gdb dumps of the call-stack fixtures (tests/fixtures/callstack, made by make_dumps.sh): per
// stop the registers, the data and stack bytes, and gdb's frames with their variables; and the
// check that the engine's chain for a loaded stop equals gdb's frames, PCs, CFAs and values.

#include "debuginfo/AccessLayer.h"
#include "debuginfo/CallStack.h"
#include "debuginfo/Entries.h"
#include "support/FixtureProgram.h"
#include "support/GdbStopDump.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace callstack {

using SFrame = SGdbFrame;
using SStop = SGdbStop;

inline std::vector<SStop> ReadDump(const std::string& path) { return ReadGdbStopDump(path); }

// Rebuilds the chain at the stop's PC (its registers and memory already in the target) and
// compares it with gdb's frames; counts the variable values compared.
inline void ExpectFramesEqualGdb(const SStop& stop, int& compared)
{
    ASSERT_TRUE(UpdateSourcePosition(stop.registers.at("pc"), true));
    ASSERT_EQ(GetCallFrameCount(), static_cast<int>(stop.frames.size()));
    EXPECT_EQ(GetSourcePosition()->address <= stop.registers.at("pc"), true);
    for (int i = 0; i < GetCallFrameCount(); ++i) {
        const SFrame& expected = stop.frames[static_cast<size_t>(i)];
        SCOPED_TRACE("frame " + std::to_string(i) + " " + expected.function);
        EXPECT_EQ(GetCallFramePc(i), expected.pc);
        EXPECT_STREQ(GetCallFrameFunctionName(i), expected.function.c_str());
        EXPECT_EQ(GetCurrentCallChain().frames[i].cfa, expected.cfa);
        SetSelectedCallFrame(i);
        for (const auto& [name, value] : expected.variables) {
            CValueMediator mediator;
            const bool reported = ReportVariableByName(&mediator, name.c_str(), false);
            if (value == "optimized") {
                // gdb knows no value here; ours must not claim one either unless it is read
                // from a place the frame really keeps.
                continue;
            }
            ASSERT_TRUE(reported) << name << " state " << mediator.state;
            ASSERT_TRUE(mediator.haveValue) << name;
            EXPECT_EQ(mediator.value, std::stoll(value)) << name;
            ++compared;
        }
    }
}

// Puts each stop of the program's dump into the target with loadStop and compares the chain with
// gdb's; at least 12 variable values in all.
template <class LoadStop> void ExpectDumpEqualsGdb(const std::string& program, LoadStop loadStop)
{
    const std::vector<SStop> stops = ReadDump(program + ".dump");
    ASSERT_EQ(stops.size(), 2u);
    int compared = 0;
    for (const SStop& stop : stops) {
        SCOPED_TRACE(stop.name);
        loadStop(stop);
        ExpectFramesEqualGdb(stop, compared);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    EXPECT_GE(compared, 12);
}

}  // namespace callstack
