#pragma once
// The module file (".mvd"): everything the probe's own tools need to set up and program a target
// without the debugger. A header with the CPU's link settings, the probe's monitor image, the
// set-up command file and the S-record program image of core 1, and for a two-core CPU the command
// file and program image of core 2. Every number is unsigned and big-endian; nothing lies between
// the parts, and there is no padding or checksum.
//
// The writer runs on the module-file maker's worker thread. It reads only the settings it is given
// (fixed before the run) and reports progress and its result through an interface, so it needs no
// user interface and the dialog learns of it only through copies of plain numbers.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

// What one run packs: the header fields and the full paths of the inputs.
struct SModuleSettings {
    uint32_t bootOptions = 0;       // the CPU definition's ASE_BOOT word
    uint32_t cpuId[3] = {0, 0, 0};  // the CPU_ID line's three numbers, in file order
    uint32_t breakKind = 0;         // ASE_BREAK
    uint32_t byteOrder = 0;         // 1 big endian, 0 little endian
    uint32_t jtagClock = 0;         // index 0 to 3
    uint32_t systemClock = 0;       // Hz; 0 when not given
    uint32_t pllMultiplier = 0;     // 0 when not given
    uint32_t keyCodePresent = 0;
    uint64_t keyCode = 0;
    int twoCores = 0;
    int commandFile1Present = 0;
    int commandFile2Present = 0;
    int programImage2Present = 0;
    std::string cpuText;  // as given on the command line (UTF-8)
    std::string monitorImagePath;
    std::string commandFile1Path;
    std::string programImage1Path;
    std::string commandFile2Path;
    std::string programImage2Path;
};

// Why a run failed; the dialog shows a message per code.
enum EModuleMakeFailure : int {
    kModuleMakeMonitorImage = 1,  // the monitor image cannot be opened or is not a sound block image
    kModuleMakeCommandFile = 2,   // a command file marked present cannot be opened
    kModuleMakeProgramImage = 3,  // a program image cannot be opened, is malformed or not terminated
    kModuleMakeOutputFile = 4,    // the output cannot be created or written, or the run was stopped
};

// Where a run reports. Called on the worker thread.
class IModuleMakeReport {
public:
    virtual ~IModuleMakeReport() = default;
    // Progress 0 to 100: 0-40 monitor image, 40-50 command file, 50-100 program image (on a
    // two-core run the second command file and program image go through 40-100 again).
    virtual void OnMakeProgress(int percent) = 0;
    // Success, or the failure code (EModuleMakeFailure).
    virtual void OnMakeDone(bool success, int failureCode) = 0;
};

// The largest monitor image accepted (gaps included): a monitor is a few kilobytes, and a far gap
// between two records would otherwise fill gigabytes with 0xFF.
constexpr uint32_t kMaxMonitorImageBytes = 16u * 1024 * 1024;
// A program block is closed before it would grow beyond this many bytes.
constexpr uint32_t kMaxProgramBlockBytes = 102400;

// An output path the maker writes to: a full path (the maker runs in the debugger's working
// folder, so a relative name would land there) whose file name is not blank.
bool IsUsableOutputPath(const std::string& path);

// Writes the whole module file to outputPath and reports progress and the result. The file is
// written beside the path and renamed over it when whole (readable by the owner only, unless it
// replaces a file whose mode it takes); on a failure the partial file is deleted and a previous
// file at the path stays as it was. A path IsUsableOutputPath refuses is failure 4. The stop
// request, when given and raised, ends the run early as failure 4 without leaving a file. True on
// success.
bool MakeModuleFile(const SModuleSettings& settings, const std::string& outputPath, IModuleMakeReport& report,
                    const std::atomic<bool>* stopRequest = nullptr);

// The header bytes (length word included) for the settings.
std::string BuildModuleFileHeader(const SModuleSettings& settings);
