#pragma once
// A simulated board: what the probe finds behind the H-UDI connector. Described by a small text
// file of the simulator's own (sim/README.md gives the format); the boards of sim/boards/ are
// built into the program, so a board can be named without a path.

#include "sim/ShCpu.h"

#include <cstdint>
#include <string>
#include <vector>

struct SSimRegion {
    uint32_t base = 0;
    uint32_t size = 0;
    bool rom = false;  // ignores writes from the target and the probe
    std::string name;
};

// One channel of the on-chip break controller, described as a CPU definition describes it: the
// channel type (0-14) and the register addresses and bit masks of its channel line. Fields a type
// does not have stay 0.
struct SSimBreakChannel {
    unsigned type = 0;
    bool step = false;  // a step channel (stops report "step"), else a user channel
    uint32_t address = 0, asid = 0, mask = 0, data = 0, dataMask = 0, condition = 0;
    uint32_t control = 0, controlBits = 0, control2 = 0;
    uint32_t enable = 0, enableBits = 0;
    uint32_t stepBits = 0, status = 0, hitMask = 0;
    uint32_t coreEnable = 0, coreMask = 0;
};

// Reads the fields of a channel line that follow the channel type; false when one is missing,
// not a number, or left over.
bool ParseSimBreakChannel(unsigned type, const std::vector<uint32_t>& fields, SSimBreakChannel& channel);

// A free-running timer channel of the on-chip peripherals: while the start bit is set in the start
// register, the counter counts once per instruction round in which a core runs. A count-down
// channel (the TMU's) goes from 0 to the constant register's value and sets the flag in the
// control register (underflow); a count-up channel (the CMT's) goes from the constant register's
// value (compare match) to 0, sets the flag, and wraps at the top of its width.
struct SSimTimer {
    bool countUp = false;
    uint32_t start = 0;      // start register
    unsigned startSize = 1;  // its size in bytes (1, 2 or 4)
    uint32_t startMask = 0;  // the channel's start bit
    uint32_t counter = 0;
    unsigned counterSize = 4;
    uint32_t constant = 0;  // the reload (down) or compare (up) value, of the counter's size
    uint32_t control = 0;   // 0: no flag is set
    unsigned controlSize = 2;
    uint32_t flagMask = 0;
};

struct SSimBoard {
    std::string name;
    std::string description;
    EShFamily family = EShFamily::SH4;
    int cores = 1;
    bool bigEndian = true;
    bool fpu = false;
    bool dsp = false;

    // CPU identity register as the H-UDI identity reads return it (0x33: 32 bits, 0x34: the low
    // 16 bits).
    uint32_t cpuId = 0;

    // Debug monitor start: which start variant the probe's H-UDI engine follows, how it checks
    // the range word, and what the monitor reports.
    int monitorStart = 4;
    int rangeVariant = 0;
    bool checkRange = false;
    uint32_t monitorBase = 0;
    int keyBits = 0;           // 0 no key code, else 32, 64 or 128
    uint8_t keyCode[16] = {};  // High half then Low half, most significant byte first
    bool clockCheck = true;    // false: the clock check answers "not checked" (0x1006)
    uint32_t clockMin = 0;     // accepted clock values (PLL x Hz / 10000)
    uint32_t clockMax = 0xFFFFFFFF;
    uint32_t modeStatus = 6;     // answer of the mode check of start variant 2
    uint32_t handshakeCore = 1;  // k of the dual-core break handshake
    uint16_t monitorVersion = 0x1020;

    // The probe itself.
    std::string probeName = "TEVRIN-SIM";
    uint16_t probeVersion = 0x2100;

    // Memory.
    std::vector<SSimRegion> regions;
    uint32_t addressMask = 0xFFFFFFFF;  // mask applied below 0xE0000000 (P0-P3 alias one space)
    uint32_t monitorWork = 0xFE800000;  // private work area of the simulated monitor (4 KiB)
    uint32_t resetPc = 0;
    uint32_t resetSp = 0;

    // Execution: the soft-break instruction and the amount a single-core stop report adds to its
    // address; the break controller's user channels and step channels (one per core, in order).
    uint16_t softBreak = 0x003B;
    uint32_t softBreakAdjust = 0;
    std::vector<SSimBreakChannel> userChannels;
    std::vector<SSimBreakChannel> stepChannels;

    // Peripherals whose registers change while the cores run.
    std::vector<SSimTimer> timers;
};

// Reads a board description. Returns false and a message naming the line on a bad line.
bool ParseSimBoard(const std::string& text, SSimBoard& board, std::string& error);
// Loads a board by built-in name or by file path.
bool LoadSimBoard(const std::string& nameOrPath, SSimBoard& board, std::string& error);
// The built-in boards, name and file text.
struct SBuiltInBoard {
    const char* name;
    const char* text;
};
const std::vector<SBuiltInBoard>& BuiltInSimBoards();
// The board the program uses when none is named.
const char* DefaultSimBoardName();
