/*
 * Turns a line-based text description of a simulated board into an SSimBoard. LoadSimBoard finds
 * the text, first among the built-in boards and then in a file, resets the board and hands both to
 * ParseSimBoard. That takes one keyword and its arguments per line, converts the arguments with
 * the small token parsers and writes the result straight into the board. The first bad line ends
 * the parse with its number in the error string, so after a failure the board may be partly filled
 * and should not be used.
 */
#include "sim/SimBoard.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// The whole token must be one number that fits 32 bits; value is written only on success. Base 0
// lets the prefix choose the radix, so 0x10 gives 16, 010 gives 8 and 10 gives 10.
bool ParseNumber(const std::string& token, uint32_t& value)
{
    // strtoull consumes nothing from an empty token and leaves end on the terminator, so without
    // this test it would pass as 0.
    if (token.empty())
        return false;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(token.c_str(), &end, 0);
    // Trailing characters such as the k in 64k leave end short of the terminator. A number too big
    // even for strtoull comes back as its maximum, which the range test also rejects.
    if (*end != '\0' || parsed > 0xFFFFFFFFull)
        return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

// Only these lower-case spellings count; anything else fails and leaves value as it was.
bool ParseBool(const std::string& token, bool& value)
{
    if (token == "yes" || token == "true" || token == "1") {
        value = true;
        return true;
    }
    if (token == "no" || token == "false" || token == "0") {
        value = false;
        return true;
    }
    return false;
}

// Reads digit pairs in written order, so 0x12AB gives the bytes 0x12, 0xAB. An odd digit count or
// a bare 0x fails. On a bad digit, bytes keeps the pairs read before it, so callers must look at
// the result first.
bool ParseHexBytes(const std::string& token, std::vector<uint8_t>& bytes)
{
    std::string digits = token;
    if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0)
        digits = digits.substr(2);
    if (digits.empty() || digits.size() % 2 != 0)
        return false;
    bytes.clear();
    for (size_t i = 0; i < digits.size(); i += 2) {
        // Both characters are checked before stoul sees them, because stoul throws when it finds
        // no digit and would silently stop at a bad second one. The cast keeps isxdigit defined
        // for negative char values.
        if (!std::isxdigit(static_cast<unsigned char>(digits[i])) ||
            !std::isxdigit(static_cast<unsigned char>(digits[i + 1])))
            return false;
        bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return true;
}

}  // namespace

// Fills a channel from a flat list of register values whose order and length depend on the type.
// Types 3, 4, 5, 9 and 10 have no asid and put enable and enableBits ahead of control; the others
// carry asid, control and controlBits. That makes 11 fields for most types, 12 for type 2 with
// control2, and 13 for types 9 and 10 with the core fields.
bool ParseSimBreakChannel(unsigned type, const std::vector<uint32_t>& fields, SSimBreakChannel& channel)
{
    channel = SSimBreakChannel();
    channel.type = type;
    const bool enableKind = type == 3 || type == 4 || type == 5 || type == 9 || type == 10;
    size_t next = 0;
    // Hands out the fields in order and fails once they run out. The order of the take calls below
    // is therefore the text format itself: moving one changes the meaning of existing board lines.
    auto take = [&](uint32_t& value) {
        if (next >= fields.size())
            return false;
        value = fields[next++];
        return true;
    };
    if (type > 14 || !take(channel.address))
        return false;
    if (!enableKind && !take(channel.asid))
        return false;
    if (!take(channel.mask) || !take(channel.data) || !take(channel.dataMask) || !take(channel.condition))
        return false;
    if (!enableKind) {
        if (!take(channel.control) || !take(channel.controlBits))
            return false;
        if (type == 2 && !take(channel.control2))
            return false;
    } else if (!take(channel.enable) || !take(channel.enableBits) || !take(channel.control)) {
        return false;
    }
    if (!take(channel.stepBits) || !take(channel.status) || !take(channel.hitMask))
        return false;
    if ((type == 9 || type == 10) &&
        (!take(channel.coreEnable) || !take(channel.coreMask) || channel.coreMask > 0xFFFF))
        return false;
    // Surplus fields are an error too, so a line written for another channel type is caught when
    // its length differs.
    return next == fields.size();
}

// Applies each line on top of what board already holds: a repeated setting overwrites the earlier
// one, while regions, channels and timers are appended. The caller therefore has to pass a fresh
// board.
bool ParseSimBoard(const std::string& text, SSimBoard& board, std::string& error)
{
    std::istringstream input(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(input, line)) {
        // Counted before blank and comment lines are skipped, so the number in an error matches
        // the line in an editor.
        ++lineNumber;
        // A # starts a comment anywhere in the line, even inside a description.
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string keyword;
        if (!(words >> keyword))
            continue;
        std::vector<std::string> args;
        for (std::string word; words >> word;)
            args.push_back(word);
        auto fail = [&](const char* what) {
            error = "line " + std::to_string(lineNumber) + ": " + what + " (" + keyword + ")";
            return false;
        };
        // A missing argument and a malformed one fail alike, and value stays unchanged in both
        // cases.
        auto number = [&](size_t index, uint32_t& value) {
            return index < args.size() && ParseNumber(args[index], value);
        };
        uint32_t a = 0, b = 0;
        bool flag = false;
        if (keyword == "board") {
            if (args.size() != 1)
                return fail("one name expected");
            board.name = args[0];
        } else if (keyword == "description") {
            std::string joined;
            // The words were split at whitespace, so a run of blanks in the text becomes a single
            // space here.
            for (const auto& word : args)
                joined += (joined.empty() ? "" : " ") + word;
            board.description = joined;
        } else if (keyword == "core") {
            if (args.size() != 1 || !ParseShFamily(args[0], board.family))
                return fail("core family expected");
        } else if (keyword == "cores") {
            if (!number(0, a) || (a != 1 && a != 2))
                return fail("1 or 2 expected");
            board.cores = static_cast<int>(a);
        } else if (keyword == "endian") {
            if (args.size() != 1 || (args[0] != "big" && args[0] != "little"))
                return fail("big or little expected");
            board.bigEndian = args[0] == "big";
        } else if (keyword == "fpu" || keyword == "dsp" || keyword == "clock-check" ||
                   keyword == "check-range") {
            if (args.size() != 1 || !ParseBool(args[0], flag))
                return fail("yes or no expected");
            if (keyword == "fpu")
                board.fpu = flag;
            else if (keyword == "dsp")
                board.dsp = flag;
            else if (keyword == "clock-check")
                board.clockCheck = flag;
            else
                board.checkRange = flag;
        } else if (keyword == "cpu-id") {
            if (!number(0, board.cpuId))
                return fail("identity value expected");
        } else if (keyword == "monitor-start") {
            if (!number(0, a) || a > 4)
                return fail("start variant 0-4 expected");
            board.monitorStart = static_cast<int>(a);
        } else if (keyword == "range-word") {
            if (!number(0, a) || a > 3)
                return fail("range-word variant 0-3 expected");
            board.rangeVariant = static_cast<int>(a);
        } else if (keyword == "monitor-base") {
            if (!number(0, board.monitorBase))
                return fail("address expected");
        } else if (keyword == "key-code") {
            std::vector<uint8_t> bytes;
            if (args.size() != 1 || !ParseHexBytes(args[0], bytes) ||
                (bytes.size() != 4 && bytes.size() != 8 && bytes.size() != 16))
                return fail("4, 8 or 16 hex bytes expected");
            board.keyBits = static_cast<int>(bytes.size() * 8);
            // Stored like the host's key-code record: High 64 bits, then Low 64 bits.
            for (auto& byte : board.keyCode)
                byte = 0;
            // The key is right-aligned in the 16 bytes: a 4-byte key lands in bytes 12 to 15 and
            // an 8-byte key fills the low half. The bytes in front stay zero from the loop above.
            std::copy(bytes.begin(), bytes.end(), board.keyCode + 16 - bytes.size());
        } else if (keyword == "clock-range") {
            if (!number(0, a) || !number(1, b) || a > b)
                return fail("minimum and maximum expected");
            board.clockMin = a;
            board.clockMax = b;
        } else if (keyword == "mode-status") {
            if (!number(0, board.modeStatus))
                return fail("status word expected");
        } else if (keyword == "handshake-core") {
            if (!number(0, a) || a > 255)
                return fail("byte expected");
            board.handshakeCore = a;
        } else if (keyword == "monitor-version") {
            if (!number(0, a) || a > 0xFFFF)
                return fail("16-bit version expected");
            board.monitorVersion = static_cast<uint16_t>(a);
        } else if (keyword == "probe-name") {
            if (args.size() != 1 || args[0].size() > 16)
                return fail("name of at most 16 characters expected");
            board.probeName = args[0];
        } else if (keyword == "probe-version") {
            if (!number(0, a) || a > 0xFFFF)
                return fail("16-bit version expected");
            board.probeVersion = static_cast<uint16_t>(a);
        } else if (keyword == "ram" || keyword == "rom") {
            SSimRegion region;
            // The end is computed in 64 bits because a region may reach the very top of the
            // address space: base 0xFF000000 with size 0x01000000 ends at 0x100000000, which would
            // wrap to 0 in 32 bits.
            if (!number(0, region.base) || !number(1, region.size) || region.size == 0 ||
                region.size > 0x10000000u ||
                static_cast<uint64_t>(region.base) + region.size > 0x100000000ull)
                return fail("base and size (at most 256 MiB) expected");
            region.rom = keyword == "rom";
            region.name = args.size() > 2 ? args[2] : keyword;
            for (const SSimRegion& other : board.regions) {
                // Both ranges exclude their end, so a region that starts exactly where another
                // stops is accepted. ROM and RAM share one list and may not overlap each other
                // either.
                if (region.base < other.base + static_cast<uint64_t>(other.size) &&
                    other.base < region.base + static_cast<uint64_t>(region.size))
                    return fail("region overlaps another");
            }
            board.regions.push_back(region);
        } else if (keyword == "address-mask") {
            if (!number(0, board.addressMask))
                return fail("mask expected");
        } else if (keyword == "monitor-work") {
            // The low 12 bits must be zero: 0x1000 passes, 0x1800 does not.
            if (!number(0, board.monitorWork) || (board.monitorWork & 0xFFF))
                return fail("4 KiB aligned address expected");
        } else if (keyword == "reset-pc") {
            if (!number(0, board.resetPc))
                return fail("address expected");
        } else if (keyword == "reset-sp") {
            if (!number(0, board.resetSp))
                return fail("address expected");
        } else if (keyword == "soft-break") {
            if (!number(0, a) || a > 0xFFFF || args.size() > 2 || (args.size() == 2 && !number(1, b)))
                return fail("break instruction and optional PC adjustment expected");
            board.softBreak = static_cast<uint16_t>(a);
            board.softBreakAdjust = args.size() == 2 ? b : 0;
        } else if (keyword == "brk-user" || keyword == "brk-step") {
            // The first argument is the channel type; the fields begin at the second one.
            std::vector<uint32_t> fields;
            for (size_t i = 1; i < args.size(); ++i) {
                if (!number(i, a))
                    return fail("numbers expected");
                fields.push_back(a);
            }
            SSimBreakChannel channel;
            if (!number(0, a) || !ParseSimBreakChannel(a, fields, channel))
                return fail("channel type 0-14 and the registers of its channel line expected");
            channel.step = keyword == "brk-step";
            if (channel.step && board.stepChannels.size() >= 2)
                return fail("at most one step channel per core");
            (channel.step ? board.stepChannels : board.userChannels).push_back(channel);
        } else if (keyword == "timer") {
            // timer up|down START SIZE MASK COUNTER SIZE CONSTANT CONTROL SIZE FLAG
            SSimTimer timer;
            // Sizes are read as 32-bit numbers first and copied to the timer only after the check
            // below has limited them to 1, 2 or 4.
            uint32_t sizes[3] = {};
            const bool kind = !args.empty() && (args[0] == "up" || args[0] == "down");
            if (!kind || args.size() != 10 || !number(1, timer.start) || !number(2, sizes[0]) ||
                !number(3, timer.startMask) || !number(4, timer.counter) || !number(5, sizes[1]) ||
                !number(6, timer.constant) || !number(7, timer.control) || !number(8, sizes[2]) ||
                !number(9, timer.flagMask))
                return fail("up or down, then start register, size, bit; counter, size; constant; control, "
                            "size, flag");
            for (uint32_t size : sizes)
                if (size != 1 && size != 2 && size != 4)
                    return fail("register sizes are 1, 2 or 4 bytes");
            timer.countUp = args[0] == "up";
            timer.startSize = sizes[0];
            timer.counterSize = sizes[1];
            timer.controlSize = sizes[2];
            board.timers.push_back(timer);
        } else {
            return fail("unknown keyword");
        }
    }
    // The name is the only setting the parser insists on, and it can stand on any line, so it is
    // checked after the last one.
    if (board.name.empty()) {
        error = "the board has no name";
        return false;
    }
    return true;
}

// A built-in name wins over a file of the same name; a path such as ./name still reaches the file.
// If no file opens, board is left untouched.
bool LoadSimBoard(const std::string& nameOrPath, SSimBoard& board, std::string& error)
{
    for (const SBuiltInBoard& builtIn : BuiltInSimBoards()) {
        if (nameOrPath == builtIn.name) {
            board = SSimBoard();
            return ParseSimBoard(builtIn.text, board, error);
        }
    }
    std::ifstream file(nameOrPath);
    if (!file) {
        error = "no built-in board and no readable file named " + nameOrPath;
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    // Clears what an earlier load left behind; otherwise its regions would remain and the new ones
    // could be refused as overlapping.
    board = SSimBoard();
    if (!ParseSimBoard(text.str(), board, error)) {
        // Puts the path in front of the line number, since only a file needs to be located by the
        // user.
        error = nameOrPath + ": " + error;
        return false;
    }
    return true;
}

const char* DefaultSimBoardName() { return "sh4-big"; }
