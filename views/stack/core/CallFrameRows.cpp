/*
 * Formats the stop position, looks up a frame's caller stack and holds the small rules of the call
 * stack pane. The functions keep no state of their own: the first two read the current core and
 * its call chain, while the rest decide from their arguments alone. A value that cannot be given
 * comes back as an empty string, 0 or no value.
 */
#include "views/stack/core/CallFrameRows.h"

#include "debuginfo/AccessLayer.h"
#include "debuginfo/CallStack.h"
#include "execution/RunControl.h"
#include "execution/TargetState.h"
#include "foundation/Path.h"
#include "res/StringTable.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint32_t kStringLineOffset = 2232;  // "%s Line %d (+0x%X)"
}  // namespace

std::string FormatStopPosition()
{
    if (!HasCurrentCoreProgram())
        return {};
    const SSourcePosition* position = GetSourcePosition();
    if (!position || position->file == 0)
        return {};
    const CFileName* file = GetSourceFile(*position);
    if (!file)
        return {};
    // The arguments below are passed as file name, line and offset, so the resource text must keep
    // its placeholders in that order.
    const std::string format = LoadResourceString(kStringLineOffset);
    // A stop at 0x1008 in a line row that starts at 0x1000 gives the offset 8.
    const uint32_t offset = GetStopPc() - position->address;
    const int length =
        std::snprintf(nullptr, 0, format.c_str(), FindFileName(file->path.c_str()), position->line, offset);
    if (length <= 0)
        return {};
    // The first snprintf only measured the text. The extra character is room for the terminator,
    // which the resize below takes off again.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format.c_str(), FindFileName(file->path.c_str()), position->line,
                  offset);
    text.resize(static_cast<size_t>(length));
    return text;
}

uint32_t GetCallFrameCallerStack(int frame)
{
    const CallChainRecord& chain = GetCurrentCallChain();
    // Callers may pass a selected frame that lies outside the chain, so the index is checked here.
    if (frame < 0 || frame >= chain.frames.GetCount())
        return 0;
    return chain.frames[frame].cfa;
}

SFrameColours CallFrameColours(int frame)
{
    if (frame == 0)
        return {{0, 32, 255}, {255, 208, 0}};
    return {{208, 0, 255}, {32, 255, 0}};
}

bool StepOutRunsToReturnAddress(int rowCount, uint32_t returnAddress)
{
    return rowCount > 1 && returnAddress != 0;
}

bool IsReturnOffered(int selectedFrame, bool stoppedWithProgram)
{
    return selectedFrame > 0 && stoppedWithProgram;
}

bool IsDisplayLevelsOffered(int frameCount, bool stoppedWithProgram)
{
    return frameCount != 0 && stoppedWithProgram;
}

std::optional<int> ParseCallLevels(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::nullopt;
    const size_t last = text.find_last_not_of(" \t");
    const std::string number = text.substr(first, last - first + 1);
    // strtol would skip a leading line break by itself; this test rejects it, along with letters
    // and inner blanks.
    if (number.find_first_not_of("+-0123456789") != std::string::npos)
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(number.c_str(), &end, 10);
    // "5-3" passes the character test, but strtol stops at the minus sign, so it is refused here.
    // A number too large for long sets errno. " +12 " gives 12, while 0 and 65 fail the range test
    // below.
    if (errno != 0 || end == number.c_str() || *end != '\0')
        return std::nullopt;
    if (value < kMinimumCallLevels || value > kMaximumCallLevels)
        return std::nullopt;
    return static_cast<int>(value);
}
