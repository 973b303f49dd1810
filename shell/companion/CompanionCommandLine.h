#pragma once
// The automatic command lines with which the debugger starts its two companion programs, the flash
// writer and the module-file maker:
//
//   -AUTO:<class> <link kind> <image path> SH<cpu> <endian> <JTAG>
//        [KEY1:<32 hex> KEY2:<32 hex>] [CMD:<file>] [SYSCLOCK:<Hz>]
//   -AUTO:<class> 0x<boot> 0x<id1> 0x<id2> 0x<id3> <break> <endian> <JTAG> <two cores> SH<cpu>
//        <monitor image> <program image 1> [SC:<Hz> PM:<n>] [KF:<file>] [CF1:<file>] [CF2:<file>]
//        [MF2:<file>]
//
// A line is kept as its blank-separated fields; the programs are started with the fields as their
// argument vector (no shell reads them), so a field that holds blanks, such as an image path in a
// temporary folder with a blank in its name, reaches the program whole. Joined with single blanks
// the fields are the line itself. The module-file maker joins its arguments again and cuts the line
// at blanks, reading a double-quoted token whole, so its CPU field is written in double quotes when
// the CPU name holds a blank. File names other than the flash writer's image are plain names inside
// the hand-over folder.
//
// Command lines can be read by every local user (/proc/PID/cmdline, ps). The module-file maker is
// ours on both sides, so its key code goes in a file of the private hand-over folder (KF:, 16 hex
// digits) rather than on the line. The flash writer reads its key codes from its line (KEY1:,
// KEY2:) and nowhere else; that line stays as the writer expects it (the README's security notes
// say so).
//
// Toolkit-free; numbers are formatted without the locale.

#include <cstdint>
#include <string>
#include <vector>

struct SCompanionCommand {
    std::string program;  // the program's path
    std::vector<std::string> arguments;
    // The folder the program runs in; empty for the debugger's own. The flash writer runs in the
    // hand-over folder, where the plain file names of its line lie.
    std::string workingFolder;
    // The fields joined with single blanks: the command line as the program reads it.
    std::string Text() const;
};

// A key-code record as two 64-bit halves.
struct SCompanionKeyCode {
    uint64_t high = 0;
    uint64_t low = 0;
};

// The link kinds of the flash-writer line.
constexpr int kFlashWriterLinkUsbLibrary = 2;  // the maker's USB driver library
constexpr int kFlashWriterLinkOther = 3;       // the probe's own USB pipes or TCP

struct SFlashWriterLine {
    std::string windowClass;
    int linkKind = kFlashWriterLinkOther;
    std::string imagePath;  // full path of the S-record image
    std::string cpuName;    // the CPU definition file's name without folder and extension
    bool bigEndian = true;
    uint32_t jtagClockIndex = 0;
    bool withKeyCodes = false;
    SCompanionKeyCode linkedKeyCode;  // KEY1: the record of the last successful target link
    SCompanionKeyCode setupKeyCode;   // KEY2: the System Setup record
    std::string commandFileName;      // CMD:, empty when the command file was not copied
    bool withSystemClock = false;
    uint32_t systemClock = 0;  // Hz
};

struct SModuleMakerLine {
    std::string windowClass;
    uint32_t bootOptions = 0;
    uint32_t cpuIdentity[3] = {0, 0, 0};  // the CPU_ID line's numbers in file order
    uint32_t breakKind = 0;
    bool bigEndian = true;
    uint32_t jtagClockIndex = 0;
    bool twoCores = false;
    std::string cpuName;
    std::string monitorImageName;
    std::string programImageName;  // on the line even when the file could not be written
    bool withClocks = false;       // SC: and PM:
    uint32_t systemClock = 0;
    uint16_t pllMultiplier = 0;
    std::string keyCodeFileName;    // KF:, empty when no key code is handed over
    std::string commandFile1Name;   // CF1:, empty when not copied
    std::string commandFile2Name;   // CF2:, empty when not copied or one core
    std::string programImage2Name;  // MF2:, empty when not written, one core or a shared program
};

std::vector<std::string> BuildFlashWriterArguments(const SFlashWriterLine& line);
std::vector<std::string> BuildModuleMakerArguments(const SModuleMakerLine& line);
