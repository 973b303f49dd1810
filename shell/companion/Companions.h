#pragma once
// The debugger's side of its companion programs: what the hand-over needs to know of the setup in
// use, writing the hand-over files and building the command line of each program, and acting on
// the flash writer's reports by giving up the probe and taking it back. The Qt side (choosing the
// flash writer, starting the programs, the report socket on the event loop) is shell/Companion*.
//
// User-interface thread. Toolkit-free: boxes go through shell/core's message box.

#include "platform/LocalMessages.h"
#include "shell/companion/CompanionCommandLine.h"

#include <cstdint>
#include <string>

class CMemoryChunk;

// The setup in use, as the two command lines and the hand-over files take it.
struct SCompanionSetup {
    std::string windowClass = "TevrinFrameClass";
    bool usbLibraryLink = false;  // the installed probe transport is the maker's USB library
    std::string cpuName;          // the CPU definition file's name without folder and extension
    bool bigEndian = true;
    uint32_t jtagClockIndex = 0;
    uint32_t systemClock = 0;         // Hz
    bool takesKeyCode = false;        // ASE_BOOT: the on-chip flash takes a key code
    bool needsSystemClock = false;    // ASE_BOOT: the CPU needs the system clock
    SCompanionKeyCode linkedKeyCode;  // the record of the last successful target link
    SCompanionKeyCode setupKeyCode;   // the System Setup record
    uint32_t bootOptions = 0;
    uint32_t cpuIdentity[3] = {0, 0, 0};
    uint32_t breakKind = 0;
    uint16_t pllMultiplier = 0;
    bool twoCores = false;
    bool sharedProgram = false;
    int currentCore = 0;
    std::string commandFile[2];  // each context's command file, empty for none
    bool commandFileBeforeDownload[2] = {false, false};
    std::string monitorFilePath;  // the monitor image in the CPU folder; empty when refused
};

// The setup of the back end now.
SCompanionSetup ReadCompanionSetup();

// Where the program images come from. The default reads the loaded programs; a read failure is a
// CError.
class ICompanionImages {
public:
    virtual ~ICompanionImages() = default;
    // The flash writer's image: both cores' programs on a two-core CPU (the shared one alone in
    // shared-program mode), else the current core's.
    virtual void ReadFlashWriterImage(CMemoryChunk& image, bool twoCores);
    // The program of a slot (0 CPU0, 1 CPU1); false when the slot has none.
    virtual bool ReadSlotImage(CMemoryChunk& image, int slot);
};
ICompanionImages& LoadedProgramImages();

// Writes the flash writer's hand-over files into the folder (ending in '/') and builds its command.
// False when the image could not be read or written: the failure was shown and nothing may start.
bool PrepareFlashWriter(const SCompanionSetup& setup, const std::string& folder, const std::string& program,
                        ICompanionImages& images, SCompanionCommand& command);
// The same for the module-file maker. Only a folder that cannot be had stops it; a missing program
// or a file that could not be written or copied is left out as the line says.
bool PrepareModuleMaker(const SCompanionSetup& setup, const std::string& folder, const std::string& program,
                        ICompanionImages& images, SCompanionCommand& command);

// The user's hand-over folder; empty after "File Write Error" was shown when it cannot be had.
std::string TakeHandOverFolder();

// Acts on one message that reached the main windows' class: the flash writer's "Start" releases
// the target and closes the probe link; "Stop", "End" and "Error" open both again with the System
// Setup key code and, when the current core is stopped, re-program the breakpoints and refresh the
// views. The module-file maker's reports are read and left alone. The answer for the sender, given
// once the debugger has acted: kLocalAnswerDone for a report acted on or read, kLocalAnswerIgnored
// for any other message.
uint32_t HandleCompanionReport(const SLocalMessage& message);
// The module-file maker's last report ("Start", "End", "Stop" or "Error"); empty before the first.
const std::string& GetModuleMakerStatus();
// How many reports of the module-file maker arrived since the program started.
uint64_t GetModuleMakerReportCount();
