#pragma once
// Helpers shared by the link start-up and download tests: byte vectors, a CPU definition built from
// the complete sample with some lines replaced, and the link over the simulated probe's byte pipe.

#include "CpuModelTestSupport.h"

#include "foundation/Error.h"
#include "probe/Transport.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline Bytes Be32(uint32_t value)
{
    return {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

inline CError ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const CError& error) {
        return error;
    }
    return CError(ERR_COMPLETED);
}

// Writes the complete test CPU definition with the given lines in place of those of the same
// keyword and reads it quickly (the settings the link start-up uses are all read by the quick
// read).
inline void UseCpuDefinition(CCpuFolder& folder, std::initializer_list<std::string> replacements)
{
    std::vector<std::string> lines = CompleteCpuDefinition();
    for (const std::string& replacement : replacements) {
        const std::string keyword = replacement.substr(0, replacement.find(' ') + 1);
        auto line = std::find_if(lines.begin(), lines.end(),
                                 [&](const std::string& l) { return l.rfind(keyword, 0) == 0; });
        if (line != lines.end())
            *line = replacement;
        else
            lines.push_back(replacement);
    }
    folder.Write("linkup.cpu", lines);
    PeekCpuDefinitionNoCheck("linkup");
}
