#pragma once
// Helpers shared by the breakpoint tests: the probe link over the simulated probe's byte pipe, the
// requests it logged in a short readable form, and a reset of every breakpoint module.

#include "execution/BreakCommands.h"
#include "execution/BreakTable.h"
#include "execution/HardBreak.h"
#include "execution/SoftBreak.h"
#include "foundation/Error.h"
#include "foundation/LineScanner.h"
#include "probe/CpuDefinition.h"
#include "probe/Link.h"
#include "probe/ProbeCommandBuffer.h"
#include "probe/TargetEndian.h"
#include "probe/Transport.h"
#include "shell/core/ProfileStore.h"
#include "sim/ProbeSimulator.h"
#include "support/SimPipeTransport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

inline void InstallPipeTransport(CProbeSimulator& target) { InstallSimulatorPipeTransport(target); }

// A simulated board with the link open over the pipe; closed again on destruction.
class CSimLink {
public:
    explicit CSimLink(const std::string& board)
    {
        std::string error;
        simulator = CProbeSimulator::Create(board, error);
        if (!simulator)
            throw std::runtime_error(error);
        InstallPipeTransport(*simulator);
        OpenProbeLink(false);
        simulator->ClearRequestLog();
    }
    ~CSimLink()
    {
        CloseProbeLink();
        ResetProbeTransport();
        PipeTransportSimulator() = nullptr;
    }

    // Target memory as it is once the pending requests have gone out.
    uint32_t Read(uint32_t address, unsigned size)
    {
        FlushCommands();
        uint32_t value = 0;
        simulator->WithTarget([&](CSimTarget& t) { value = t.Memory().ReadValue(address, size); });
        return value;
    }
    void Write(uint32_t address, unsigned size, uint32_t value)
    {
        simulator->WithTarget([&](CSimTarget& t) { t.Memory().WriteValue(address, size, value); });
    }

    // The requests logged since the last call, one "<kind> <register>[ value]" per request;
    // addresses found in names are shown by name, others in hex.
    std::vector<std::string> TakeLog(const std::map<uint32_t, std::string>& names = {})
    {
        FlushCommands();
        std::vector<std::string> lines;
        for (const SSimRequest& request : simulator->RequestLog())
            lines.push_back(Describe(request, names));
        simulator->ClearRequestLog();
        return lines;
    }

    static std::string Describe(const SSimRequest& request, const std::map<uint32_t, std::string>& names)
    {
        static const std::map<uint8_t, std::string> kinds = {
            {0x62, "W32"},     {0x63, "W16"},    {0x64, "W8"},     {0x65, "R32"},   {0x66, "R16"},
            {0x67, "R8"},      {0x70, "OR32"},   {0x71, "OR16"},   {0x73, "AND32"}, {0x74, "AND16"},
            {0x7C, "ANDOR32"}, {0x79, "SWAP32"}, {0x7A, "SWAP16"}, {0x50, "CPU0"},  {0x51, "CPU1"},
        };
        const auto kind = kinds.find(request.opcode);
        std::string text = kind != kinds.end() ? kind->second : request.name;
        if (request.HasField("address")) {
            const uint32_t address = request.Field("address");
            const auto name = names.find(address);
            char hex[16];
            std::snprintf(hex, sizeof hex, "%08X", address);
            text += " " + (name != names.end() ? name->second : std::string(hex));
        }
        for (const char* field : {"mask", "value"}) {
            if (request.HasField(field) && !(request.opcode >= 0x65 && request.opcode <= 0x67)) {
                char hex[16];
                std::snprintf(hex, sizeof hex, " %X", request.Field(field));
                text += hex;
            }
        }
        return text;
    }

    std::unique_ptr<CProbeSimulator> simulator;
};

// Every breakpoint module back to its start-up state.
inline void ResetBreakpointModules()
{
    DualCoreMode = EDualCoreMode::SingleCore;
    TargetBigEndian = true;
    ClearBreakTable();
    ClearHardBreakChannels();
    ResetSoftBreakState();
    ProgramBreakSync(0);  // single core: only the flags
    SetBreakStatusCore(0);
}

inline EError CodeOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const CError& error) {
        return error.GetCode();
    }
    return ERR_COMPLETED;
}

inline bool ParseLine(bool (*parser)(CCommandBuffer&), const char* text)
{
    CCommandBuffer line;
    line.SetLine(text);
    return parser(line);
}

// The break channels of the list afresh, in the order given: 'a' a channel of type 0 (any
// condition), 'b' one of type 4 (instruction fetches only), their registers in the control area.
// With a form line, the break form is declared first (clearing the channels clears it too).
inline void DefineBreakChannels(const std::string& kinds, const char* form = nullptr)
{
    ClearHardBreakChannels();
    if (form) {
        ASSERT_TRUE(ParseLine(ParseBreakFormKeyword, form));
    }
    ASSERT_TRUE(ParseLine(ParseBreakTypeKeyword, "0 2 0 4 4 4 5"));
    ASSERT_TRUE(ParseLine(ParseBreakTypeKeyword, "4 2 0 4 4 4 5"));
    for (size_t i = 0; i < kinds.size(); ++i) {
        char line[160];
        const uint32_t base = 0xFF0C0000 + uint32_t(i) * 0x40;
        if (kinds[i] == 'a')
            std::snprintf(line, sizeof line, "0 %u %u %u %u %u %u %u 1 0x100 %u 1", base, base + 4, base + 8,
                          base + 12, base + 16, base + 20, base + 24, base + 28);
        else
            std::snprintf(line, sizeof line, "1 %u %u %u %u %u %u 1 %u 0x100 %u 1", base, base + 8, base + 12,
                          base + 16, base + 20, base + 24, base + 28, base + 32);
        ASSERT_TRUE(ParseLine(ParseBreakUserKeyword, line));
    }
}

// The "BreakInfo" section of the profile, every value as text.
inline std::map<std::string, std::string> BreakInfoValues()
{
    std::map<std::string, std::string> values;
    const SProfileKey root = GetProfile().Snapshot();
    if (const SProfileKey* key = root.FindSubKey(kBreakInfoSection))
        for (const SProfileValue& value : key->values)
            values[value.name] = value.type == PROFILE_TYPE_STRING
                ? GetProfile().GetString(kBreakInfoSection, value.name)
                : std::to_string(GetProfile().GetInt(kBreakInfoSection, value.name, 0));
    return values;
}
