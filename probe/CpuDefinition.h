#pragma once
// The CPU definition: the module-level CPU settings read from a CPU definition file ("Initial
// File") in the CPU folder, the two readers of that file (the full read, which needs every keyword,
// and the quick read with which the System Setup previews a CPU), the choice of the monitor image
// and the getters and setters through which the rest of the system reads and overrides the
// settings.
//
// A CPU definition file is a text file of keyword lines: the first token names the keyword (any
// letter case), the rest of the line is its value. Blank lines and lines beginning "//" are skipped;
// a '/' where a token would begin makes the rest of the line a comment. Number words are read
// leniently (characters that are no digits are skipped). The value words TRUE/FALSE and
// BIG/LITTLE/BOTH are compared exactly, letter case included; a word that matches none of them
// takes the first one (TRUE, BIG).
//
// No locks: the settings are written by the readers and setters and read by everyone else without
// synchronisation, on the thread that owns the probe link or while it is parked.

#include "foundation/LineScanner.h"
#include "probe/TargetEndian.h"

#include <cstdint>
#include <string>
#include <vector>

// The keywords of a CPU definition file, in table order (the index the handlers switch on).
enum ECpuKeyword : uint32_t {
    CPU_KEYWORD_CPU,
    CPU_KEYWORD_CORE,
    CPU_KEYWORD_CPU_ID,
    CPU_KEYWORD_CORE_EX,
    CPU_KEYWORD_FPU,
    CPU_KEYWORD_DSP,
    CPU_KEYWORD_REG_LIST,
    CPU_KEYWORD_REG_LIST2,
    CPU_KEYWORD_REG_FIELD,
    CPU_KEYWORD_CPU_ENDIAN,
    CPU_KEYWORD_CPU_BOOT,
    CPU_KEYWORD_ASE_ENDIAN,
    CPU_KEYWORD_ASE_MON_B,
    CPU_KEYWORD_ASE_MON_L,
    CPU_KEYWORD_ASE_BOOT,
    CPU_KEYWORD_ASE_BREAK,
    CPU_KEYWORD_ASE_RUN,
    CPU_KEYWORD_BIG_ENDIAN,
    CPU_KEYWORD_JTAG_CLOCK,
    CPU_KEYWORD_SYS_CLOCK,
    CPU_KEYWORD_PLL_MULT,
    CPU_KEYWORD_RUN_WAIT,
    CPU_KEYWORD_CACHE,
    CPU_KEYWORD_TRACE,
    CPU_KEYWORD_BRK_FORM,
    CPU_KEYWORD_BRK_TYPE,
    CPU_KEYWORD_BRK_STEP,
    CPU_KEYWORD_BRK_USER,
    CPU_KEYWORD_BRK_SOFT,
    CPU_KEYWORD_COUNT
};

extern const SKeyword CpuKeywordTable[CPU_KEYWORD_COUNT];

// The byte orders a CPU (CPU_ENDIAN) or its probe-side monitor (ASE_ENDIAN) can run in.
enum ECpuByteOrders : uint32_t {
    CPU_BYTE_ORDERS_BIG = 0,
    CPU_BYTE_ORDERS_LITTLE = 1,
    CPU_BYTE_ORDERS_BOTH = 2,
};

// CPU_ID: the expected identity, the mask applied to the identity read from the CPU before the
// comparison, and the flags (bit 0: send the identity-select request first; bit 1: the identity
// register is 32 bits, else 16).
struct SCpuIdentity {
    uint32_t value = 0;
    uint32_t mask = 0;
    uint32_t flags = 0;
};

// CACHE A B C D: the cache control register A, the region bits B that give an uncached alias of an
// address when ORed into its low 29 bits, the instruction-flush bits D and the flush mask C | D.
// Cache handling is active when the flush mask is not 0.
struct SCacheControl {
    uint32_t controlAddress = 0;
    uint32_t uncachedRegionBits = 0;
    uint32_t flushMask = 0;
    uint32_t instructionFlushBits = 0;
    bool active = false;
};

// The key code of the target's on-chip flash as the user entered it: two 64-bit halves, High then
// Low. 32, 64 or 128 bits of it are used, as the ASE_BOOT options say.
struct SKeyCode {
    uint64_t high = 0;
    uint64_t low = 0;
};

// The settings of the CPU definition in use. Read them through the getters below.
struct SCpuSettings {
    std::string directory;                             // the CPU folder
    std::string fileName;                              // the last fully read file (no folder, no extension)
    std::string nameInUse;                             // the file name the current setup was built from
    std::string displayName;                           // CPU
    uint32_t coreType = 0;                             // CORE, 0-2
    SCpuIdentity identity;                             // CPU_ID
    uint32_t extendedCore = 0;                         // CORE_EX as written
    bool fpu = false;                                  // FPU
    bool dsp = false;                                  // DSP
    uint32_t cpuByteOrders = CPU_BYTE_ORDERS_BIG;      // CPU_ENDIAN
    uint32_t bootVariant = 0;                          // CPU_BOOT, 0-2
    uint32_t monitorByteOrders = CPU_BYTE_ORDERS_BIG;  // ASE_ENDIAN
    std::string bigEndianMonitorFile;                  // ASE_MON_B
    std::string littleEndianMonitorFile;               // ASE_MON_L
    std::string chosenMonitorFile;                     // SelectMonitorFile
    bool monitorBigEndian = true;                      // SelectMonitorFile
    uint32_t aseBoot = 0;                              // ASE_BOOT, see SAseBootOptions
    uint32_t breakVariant = 0;                         // ASE_BREAK, 0-5
    uint32_t runVariant = 0;                           // ASE_RUN, 0-3
    uint32_t jtagClockIndex = 0;                       // JTAG_CLOCK, then SetJtagClockIndex; 0-3
    uint32_t systemClock = 10000000;                   // SYS_CLOCK in Hz, then SetSystemClock
    uint16_t pllMultiplier = 1;                        // PLL_MULT
    uint16_t runWait = 10;                             // RUN_WAIT
    SCacheControl cache;                               // CACHE
    SKeyCode keyCode;                                  // SetKeyCode
};

// The settings of the CPU definition in use, read directly by the code that needs several at once.
const SCpuSettings& GetCpuSettings();

// One core, or two and how they share the hard break channels: two cores when CORE_EX is 2 or
// more, sharing the channels when CORE is 0, else splitting them. The value is the word
// SendDualCoreMode gives the probe.
enum class EDualCoreMode : uint32_t {
    SingleCore = 0,
    SharedChannels = 1,  // every channel serves either core or both
    SplitChannels = 2,   // the first half of the channels is CPU0's, the second CPU1's
};
// Written by the CORE_EX line.
extern EDualCoreMode DualCoreMode;

// The ASE_BOOT word, with one test per field.
struct SAseBootOptions {
    static uint32_t GetWord();
    // Bits 0-2: the CPU-identity and reset sequences of the link start-up.
    static uint32_t GetAccessVariant();
    // Bits 4-6: the monitor start sequence.
    static uint32_t GetMonitorStartVariant();
    // Bits 8-9: how the monitor's address range is packed into one word.
    static uint32_t GetRangeWordVariant();
    // Bit 12: the on-chip flash takes a key code.
    static bool HasKeyCode();
    // Bit 13: the CPU needs the system clock.
    static bool HasSystemClock();
    // Bit 16: the link start-up sends the two extra H-UDI bytes 0x2E 0x22.
    static bool HasLinkOption16();
    // Bit 17: the link is opened with the target-reset notice installed.
    static bool UsesResetNotice();
    // Bit 20: the key code is 64 bits (else 32).
    static bool HasLongKeyCode();
    // Bit 21: the key code is 128 bits.
    static bool HasDoubleKeyCode();
};

// --- The CPU folder and the files in it ------------------------------------------------------------

void SetCpuDirectory(const std::string& path);
const char* GetCpuDirectory();
// The name of the last fully read CPU definition file, without folder and extension; empty before
// the first.
const char* GetCpuFileName();
// The CPU keyword's text.
const char* GetCpuDisplayName();
// ".cpu"
const char* GetCpuFileExtension();
// The monitor image file that SelectMonitorFile chose.
const char* GetMonitorFileName();

// Finds a file in the CPU folder by a plain name (the extension included in name, or given apart).
// Names come from settings, session and CPU definition files, so a name holding a path separator or
// ".." is refused (false), as is an empty name. When no file has exactly that name, one whose name
// differs only in letter case is taken. On success path holds the file's path (it may still not
// exist: the caller's open reports that).
bool FindCpuFolderFile(std::string& path, const std::string& name, const char* extension = "");
// The path of the chosen monitor image; false when its name is refused (see FindCpuFolderFile).
bool GetMonitorFilePath(std::string& path);

// --- Reading a CPU definition ------------------------------------------------------------------------

// Empties the register model and everything the later keywords built (break channels and the
// like), then reads the file fully and chooses the monitor for the target byte order (CError 39
// when none fits). CError 33 when the file cannot be opened (or its name is refused), 34 for a bad
// or missing line. On success the file name becomes the name read.
void LoadCpuDefinition(const char* name);
// The same without emptying anything first.
void ReadCpuDefinitionFull(const char* name);
// Quick read (the keywords of lists, names, cache, trace and breaks are skipped), then the monitor
// choice (CError 39 when none fits). The file name is not changed.
void PeekCpuDefinition(const char* name);
// The quick read only.
void PeekCpuDefinitionNoCheck(const char* name);

// Chooses the monitor image for a target of that byte order; false when the CPU cannot run in it.
// A CPU that runs in both byte orders may be served by a monitor of the other byte order.
bool SelectMonitorFile(bool bigEndian);
// SelectMonitorFile, then TargetBigEndian takes the value; CError 39, TargetBigEndian unchanged,
// when no monitor fits.
void SetTargetEndian(bool bigEndian);

// The user's setup values, applied over those of the file after a full read.
void SetJtagClockIndex(uint32_t index);
void SetSystemClock(uint32_t hertz);
void SetKeyCode(const SKeyCode& keyCode);
void SetKeyCode(const uint8_t record[16]);  // High then Low, each most significant byte first
// Replaces the cache-control settings of the CACHE line. Linux application mode keeps them aside
// and clears them while its own hooks keep target memory coherent, then puts them back.
void SetCacheControl(const SCacheControl& cache);

// False when the current setup was built from the file last read (names compared ignoring case);
// otherwise that file becomes the one in use and the result is true, also on the first call.
bool IsCpuDefinitionChanged();

// --- Getters -------------------------------------------------------------------------------------------

uint32_t GetCpuCoreType();
const SCpuIdentity& GetCpuIdentity();
uint32_t GetExtendedCore();
bool HasFpu();
bool HasDsp();
uint32_t GetCpuByteOrders();
uint32_t GetCpuBootVariant();
uint32_t GetMonitorByteOrders();
bool IsMonitorBigEndian();
uint32_t GetBreakVariant();
uint32_t GetRunVariant();
uint32_t GetJtagClockIndex();
uint32_t GetSystemClock();
uint16_t GetPllMultiplier();
uint16_t GetRunWait();
const SCacheControl& GetCacheControl();
const SKeyCode& GetKeyCode();

// The names under which the user interface reads the current setup.
inline const SCpuSettings& CpuDefinitionFile = GetCpuSettings();
inline uint32_t JtagClockIndex() { return GetJtagClockIndex(); }
inline uint32_t SystemClockHz() { return GetSystemClock(); }
inline uint32_t CpuEndianKind() { return GetCpuByteOrders(); }
inline const SKeyCode& SetupKeyCode() { return GetKeyCode(); }

// --- Keywords whose meaning belongs to the run control ---------------------------------------------
//
// BRK_FORM, BRK_TYPE, BRK_STEP, BRK_USER, BRK_SOFT and TRACE describe break channels, the software
// break and the branch trace. Their readers live with those; they plug in here. A keyword without a
// handler is accepted by the full read and its lines kept (the text after the keyword), so that a
// handler installed later can still be given them.

// Reads the rest of a keyword line from the scanner; true when the line is good.
using CpuKeywordHandler = bool (*)(CCommandBuffer& line);
// Installs the full read's handler of one of the keywords above (null: keep the lines again).
// Other keywords are refused (false).
bool SetCpuKeywordHandler(uint32_t keyword, CpuKeywordHandler handler);
// Called by LoadCpuDefinition before the read, after the register model is emptied, so that the
// lists the plugged-in keywords build start empty (null: none).
void SetCpuDefinitionClearHook(void (*clear)());
// The kept lines of a keyword without handler since the last LoadCpuDefinition, in file order.
const std::vector<std::string>& GetKeptCpuKeywordLines(uint32_t keyword);

// Puts every setting back to its start-up value (the CPU folder stays). For tests.
void ResetCpuSettings();
