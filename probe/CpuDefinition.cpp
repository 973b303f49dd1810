/*
 * Reads CPU definition files into one module-wide settings object and answers questions about it.
 * A reader passes each keyword line, by its index, to a handler from one of two tables: the full
 * table takes in the whole file, the quick one only what a preview needs. Handlers write straight
 * into the shared settings, so a read that fails midway leaves the values already stored. The CPU
 * folder must be set before files are looked up, and the monitor file can be chosen only after the
 * byte orders have been read. Lines of the trace and break keywords go to handlers plugged in from
 * outside or are kept as text.
 */
#include "probe/CpuDefinition.h"

#include "foundation/Error.h"
#include "foundation/Path.h"
#include "probe/TargetRegister.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// Shared by the handlers, setters and getters here without a lock. The getters that return
// references or C strings point into it, so their contents change with the next read.
SCpuSettings Settings;

// Lines of the plugged-in keywords while they have no handler.
std::vector<std::string> KeptLines[CPU_KEYWORD_COUNT];
// Null means that the lines of the keyword are kept. Neither LoadCpuDefinition nor
// ResetCpuSettings clears these entries or the hook below.
CpuKeywordHandler PluggedHandlers[CPU_KEYWORD_COUNT];
void (*ClearHook)() = nullptr;

constexpr uint32_t kDefaultSystemClock = 10000000;

// The keywords whose readers belong to the break channels, the software break and the trace.
bool IsPluggableKeyword(uint32_t keyword)
{
    // The range test needs the BRK_ keywords to stay next to each other in the index order, from
    // BRK_FORM to BRK_SOFT.
    return keyword == CPU_KEYWORD_TRACE ||
        (keyword >= CPU_KEYWORD_BRK_FORM && keyword <= CPU_KEYWORD_BRK_SOFT);
}

// --- Value words ---------------------------------------------------------------------------------

const SKeywordValue TrueFalseTable[] = {{4, "TRUE", 1}, {5, "FALSE", 0}};
// The order of entries matters because the first one is the fallback: an unknown byte order counts
// as BIG, and an unknown word in the table above as TRUE.
const SKeywordValue ByteOrderTable[] = {{3, "BIG", 0}, {6, "LITTLE", 1}, {4, "BOTH", 2}};

// The next token looked up in a value table: length first, then the bytes exactly. A token that
// matches no entry takes the first entry's value. False when the line has no further token.
template <size_t N> bool GetValueWord(CCommandBuffer& line, const SKeywordValue (&table)[N], uint8_t& value)
{
    if (!line.NextToken())
        return false;
    value = table[0].value;
    for (const SKeywordValue& entry : table) {
        // The whole token must match: "LITTLEX" has 7 characters, equals no entry and so ends as
        // BIG, not LITTLE.
        if (entry.length == line.tokenLength && CompareBytes(entry.text, line.GetToken(), entry.length)) {
            value = entry.value;
            break;
        }
    }
    return true;
}

// --- Keyword handlers (one per keyword, in table order) ------------------------------------------

bool ReadCpuName(CCommandBuffer& line)
{
    if (!line.NextToken())
        return false;
    Settings.displayName.assign(line.GetToken(), line.tokenLength);
    return true;
}

bool ReadCore(CCommandBuffer& line)
{
    uint32_t value = 0;
    // Only 0, 1 and 2 are accepted; a refused line leaves the stored core type as it was.
    if (!line.GetDecimal(value) || value >= 3)
        return false;
    Settings.coreType = value;
    return true;
}

bool ReadCpuId(CCommandBuffer& line)
{
    // The three numbers are gathered in a local first, so an incomplete line does not leave a
    // half-changed identity.
    SCpuIdentity identity;
    if (!line.GetHex(identity.value) || !line.GetHex(identity.mask) || !line.GetHex(identity.flags))
        return false;
    Settings.identity = identity;
    return true;
}

bool ReadCoreEx(CCommandBuffer& line)
{
    uint32_t value = 0;
    line.GetDecimal(value);
    Settings.extendedCore = value;
    // This reads the stored core type, so the CORE line has to be handled before CORE_EX. With
    // value 2, core type 0 gives SharedChannels and core type 1 gives SplitChannels; values 0 and
    // 1 give SingleCore.
    DualCoreMode = value < 2     ? EDualCoreMode::SingleCore
        : Settings.coreType == 0 ? EDualCoreMode::SharedChannels
                                 : EDualCoreMode::SplitChannels;
    return true;
}

bool ReadFpu(CCommandBuffer& line)
{
    uint8_t value = 0;
    if (!GetValueWord(line, TrueFalseTable, value))
        return false;
    Settings.fpu = value != 0;
    return true;
}

bool ReadDsp(CCommandBuffer& line)
{
    uint8_t value = 0;
    if (!GetValueWord(line, TrueFalseTable, value))
        return false;
    Settings.dsp = value != 0;
    return true;
}

bool ReadCpuEndian(CCommandBuffer& line)
{
    uint8_t value = 0;
    if (!GetValueWord(line, ByteOrderTable, value))
        return false;
    Settings.cpuByteOrders = value;
    return true;
}

bool ReadCpuBoot(CCommandBuffer& line)
{
    uint32_t value = 0;
    if (!line.GetDecimal(value) || value >= 3)
        return false;
    Settings.bootVariant = value;
    return true;
}

bool ReadAseEndian(CCommandBuffer& line)
{
    uint8_t value = 0;
    if (!GetValueWord(line, ByteOrderTable, value))
        return false;
    // Says which monitors exist, not which one runs; SelectMonitorFile combines it with the
    // target's byte order.
    Settings.monitorByteOrders = value;
    return true;
}

bool ReadBigEndianMonitor(CCommandBuffer& line)
{
    if (!line.NextToken())
        return false;
    Settings.bigEndianMonitorFile.assign(line.GetToken(), line.tokenLength);
    return true;
}

bool ReadLittleEndianMonitor(CCommandBuffer& line)
{
    if (!line.NextToken())
        return false;
    Settings.littleEndianMonitorFile.assign(line.GetToken(), line.tokenLength);
    return true;
}

bool ReadAseBoot(CCommandBuffer& line)
{
    uint32_t value = 0;
    if (!line.GetHex(value))
        return false;
    Settings.aseBoot = value;
    return true;
}

bool ReadAseBreak(CCommandBuffer& line)
{
    uint32_t value = 0;
    if (!line.GetDecimal(value))
        return false;
    // An out-of-range number is replaced here, not refused as in ReadCore: 5 is kept, 6 and above
    // become 1.
    Settings.breakVariant = value >= 6 ? 1 : value;
    return true;
}

bool ReadAseRun(CCommandBuffer& line)
{
    uint32_t value = 0;
    // The result is not checked, so a line is refused only for a value above 3.
    line.GetDecimal(value);
    if (value > 3)
        return false;
    Settings.runVariant = value;
    return true;
}

bool ReadBigEndian(CCommandBuffer& line)
{
    uint8_t value = 0;
    if (!GetValueWord(line, TrueFalseTable, value))
        return false;
    // Written to the global flag rather than to the settings; loading reads it afterwards to pick
    // the monitor file.
    TargetBigEndian = value != 0;
    return true;
}

bool ReadJtagClock(CCommandBuffer& line)
{
    uint32_t value = 0;
    if (!line.GetDecimal(value))
        return false;
    // Indexes 0 to 3 are kept; a larger one falls back to 0 and the line still counts as valid.
    Settings.jtagClockIndex = value >= 4 ? 0 : value;
    return true;
}

bool ReadSystemClock(CCommandBuffer& line)
{
    uint32_t value = 0;
    line.GetDecimal(value);
    // Zero stands for no given clock, so the settings hold 10000000 after a line with 0.
    Settings.systemClock = value == 0 ? kDefaultSystemClock : value;
    return true;
}

bool ReadPllMultiplier(CCommandBuffer& line)
{
    uint32_t value = 1;
    line.GetDecimal(value);
    // Only the low 16 bits are kept, so 65537 would be stored as 1. The starting value 1 stands
    // where GetDecimal leaves it alone.
    Settings.pllMultiplier = static_cast<uint16_t>(value);
    return true;
}

bool ReadRunWait(CCommandBuffer& line)
{
    uint32_t value = 10;
    line.GetDecimal(value);
    Settings.runWait = static_cast<uint16_t>(value);
    return true;
}

bool ReadCache(CCommandBuffer& line)
{
    uint32_t control = 0, region = 0, dataFlush = 0, instructionFlush = 0;
    if (!line.GetNumber(control) || !line.GetNumber(region) || !line.GetNumber(dataFlush) ||
        !line.GetNumber(instructionFlush))
        return false;
    const uint32_t flushMask = dataFlush | instructionFlush;
    // Flush bits need a control address to be written to, so they are refused without one. Four
    // zeros are accepted and describe a CPU whose cache control is not active.
    if (flushMask != 0 && control == 0)
        return false;
    Settings.cache.controlAddress = control;
    Settings.cache.uncachedRegionBits = region;
    // The instruction bits are stored on their own as well as in the mask: data bits 1 and
    // instruction bits 8 give a mask of 9 and instruction bits 8.
    Settings.cache.instructionFlushBits = instructionFlush;
    Settings.cache.flushMask = flushMask;
    Settings.cache.active = flushMask != 0;
    return true;
}

// A keyword the quick read passes over.
bool SkipLine(CCommandBuffer&) { return true; }

// The full read of a plugged-in keyword: its handler, or the line kept as it stands.
template <uint32_t Keyword> bool ReadPluggedKeyword(CCommandBuffer& line)
{
    // The handler is looked up for each line, so one plugged in later does not see lines already
    // kept; its owner gets those from GetKeptCpuKeywordLines.
    if (CpuKeywordHandler handler = PluggedHandlers[Keyword])
        return handler(line);
    // The words of the line up to a comment, with the separators between them as written.
    const uint32_t start = line.tokenStart + line.tokenLength;
    // An end of 0 means no word was found yet, which works because words after the keyword cannot
    // end at offset 0. For "TRACE 1,2", first becomes 6 and end 9, so "1,2" is kept.
    uint32_t first = 0, end = 0;
    while (line.NextToken()) {
        if (end == 0)
            first = line.tokenStart;
        end = line.tokenStart + line.tokenLength;
    }
    // A keyword without words is kept as an empty string, so the number of kept lines still equals
    // the number of lines read.
    if (end == 0)
        first = end = start;
    KeptLines[Keyword].emplace_back(line.text + first, end - first);
    return true;
}

using KeywordHandlerTable = CpuKeywordHandler[CPU_KEYWORD_COUNT];

// Indexed by keyword, so the order must match CpuKeywordTable. The size is fixed by the type: an
// entry left out would shift the later ones and leave a null handler at the end without a compile
// error.
const KeywordHandlerTable FullReadHandlers = {
    ReadCpuName,
    ReadCore,
    ReadCpuId,
    ReadCoreEx,
    ReadFpu,
    ReadDsp,
    ReadRegisterListLine,
    ReadRegisterList64Line,
    ReadRegisterFieldLine,
    ReadCpuEndian,
    ReadCpuBoot,
    ReadAseEndian,
    ReadBigEndianMonitor,
    ReadLittleEndianMonitor,
    ReadAseBoot,
    ReadAseBreak,
    ReadAseRun,
    ReadBigEndian,
    ReadJtagClock,
    ReadSystemClock,
    ReadPllMultiplier,
    ReadRunWait,
    ReadCache,
    ReadPluggedKeyword<CPU_KEYWORD_TRACE>,
    ReadPluggedKeyword<CPU_KEYWORD_BRK_FORM>,
    ReadPluggedKeyword<CPU_KEYWORD_BRK_TYPE>,
    ReadPluggedKeyword<CPU_KEYWORD_BRK_STEP>,
    ReadPluggedKeyword<CPU_KEYWORD_BRK_USER>,
    ReadPluggedKeyword<CPU_KEYWORD_BRK_SOFT>,
};

// Must follow the same order as the table above. Skipped keywords keep the values of an earlier
// full read, and a preview adds neither registers nor kept lines; the other keywords do overwrite
// the settings.
const KeywordHandlerTable QuickReadHandlers = {
    SkipLine,  // CPU
    ReadCore,        ReadCpuId,         ReadCoreEx,    ReadFpu,       ReadDsp,
    SkipLine,  // REG_LIST
    SkipLine,  // REG_LIST2
    SkipLine,  // REG_FIELD
    ReadCpuEndian,   ReadCpuBoot,       ReadAseEndian,
    SkipLine,  // ASE_MON_B
    SkipLine,  // ASE_MON_L
    ReadAseBoot,     ReadAseBreak,      ReadAseRun,    ReadBigEndian, ReadJtagClock,
    ReadSystemClock, ReadPllMultiplier, ReadRunWait,
    SkipLine,  // CACHE
    SkipLine,  // TRACE
    SkipLine,  // BRK_FORM
    SkipLine,  // BRK_TYPE
    SkipLine,  // BRK_STEP
    SkipLine,  // BRK_USER
    SkipLine,  // BRK_SOFT
};

// The full read: every keyword must occur at least once; a keyword that occurs twice is handled
// twice.
class _CInitialFileReader : public CCommandFileReader {
public:
    _CInitialFileReader() : CCommandFileReader(CpuKeywordTable, CPU_KEYWORD_COUNT) { }

    void Read(const char* path)
    {
        bool seenKeywords[CPU_KEYWORD_COUNT] = {};
        // OnKeyword marks its entries through this pointer, which is valid only while Read runs. A
        // full read must therefore start with Read, not with ReadFile directly.
        seen = seenKeywords;
        ReadFile(path);
        for (bool wasSeen : seenKeywords)
            if (!wasSeen)
                throw CError(ERR_INITIAL_FILE_FORMAT);
    }

    bool OnKeyword(uint32_t index) override
    {
        seen[index] = true;
        return FullReadHandlers[index](*this);
    }

private:
    bool* seen = nullptr;
};

// The quick read: the keywords the System Setup needs to preview a CPU; the others are passed over
// and nothing checks that every keyword occurs.
class _CTemporaryReader : public _CInitialFileReader {
public:
    // Does not touch the seen marks, so this reader is started with ReadFile; Read would find
    // every keyword missing and throw.
    bool OnKeyword(uint32_t index) override { return QuickReadHandlers[index](*this); }
};

// The path of a CPU definition file; CError 33 when the name is refused.
std::string CpuDefinitionPath(const char* name)
{
    std::string path;
    // The lookup fails only for a name that is not plain. A file that does not exist still gives a
    // path, and the reader has to deal with it.
    if (!name || !FindCpuFolderFile(path, name, GetCpuFileExtension()))
        throw CError(ERR_INITIAL_FILE_READ);
    return path;
}

bool IsPlainFileName(const std::string& name)
{
    // Separators and ".." are refused so that a name cannot lead out of the CPU folder. The test
    // is coarse: "a..b" is refused too.
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
        name.find("..") == std::string::npos;
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    // Letter case only: "4Big" and "TBig" are different names.
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    // The size test comes first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() &&
        std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return upper(x) == upper(y); });
}

}  // namespace

// The position of a word is its keyword index, shared with both handler tables, so a new keyword
// has to go into all three at the same place. The number is the length of the word, such as 9 for
// "REG_LIST2".
const SKeyword CpuKeywordTable[CPU_KEYWORD_COUNT] = {
    {3, "CPU"},       {4, "CORE"},        {6, "CPU_ID"},      {7, "CORE_EX"},     {3, "FPU"},
    {3, "DSP"},       {8, "REG_LIST"},    {9, "REG_LIST2"},   {9, "REG_FIELD"},   {10, "CPU_ENDIAN"},
    {8, "CPU_BOOT"},  {10, "ASE_ENDIAN"}, {9, "ASE_MON_B"},   {9, "ASE_MON_L"},   {8, "ASE_BOOT"},
    {9, "ASE_BREAK"}, {7, "ASE_RUN"},     {10, "BIG_ENDIAN"}, {10, "JTAG_CLOCK"}, {9, "SYS_CLOCK"},
    {8, "PLL_MULT"},  {8, "RUN_WAIT"},    {5, "CACHE"},       {5, "TRACE"},       {8, "BRK_FORM"},
    {8, "BRK_TYPE"},  {8, "BRK_STEP"},    {8, "BRK_USER"},    {8, "BRK_SOFT"},
};

// Set by the CORE_EX line, in quick reads too, and put back to SingleCore by ResetCpuSettings.
EDualCoreMode DualCoreMode = EDualCoreMode::SingleCore;

const SCpuSettings& GetCpuSettings() { return Settings; }

// The accessors below cut fields out of this one word. For 0x13125 the access variant is 5, the
// monitor start variant 2 and the range word variant 1; bits 12, 13 and 16 are set, so HasKeyCode,
// HasSystemClock and HasLinkOption16 are true and the others false.
uint32_t SAseBootOptions::GetWord() { return Settings.aseBoot; }
uint32_t SAseBootOptions::GetAccessVariant() { return Settings.aseBoot & 7; }
uint32_t SAseBootOptions::GetMonitorStartVariant() { return (Settings.aseBoot >> 4) & 7; }
uint32_t SAseBootOptions::GetRangeWordVariant() { return (Settings.aseBoot >> 8) & 3; }
bool SAseBootOptions::HasKeyCode() { return (Settings.aseBoot >> 12) & 1; }
bool SAseBootOptions::HasSystemClock() { return (Settings.aseBoot >> 13) & 1; }
bool SAseBootOptions::HasLinkOption16() { return (Settings.aseBoot >> 16) & 1; }
bool SAseBootOptions::UsesResetNotice() { return (Settings.aseBoot >> 17) & 1; }
bool SAseBootOptions::HasLongKeyCode() { return (Settings.aseBoot >> 20) & 1; }
bool SAseBootOptions::HasDoubleKeyCode() { return (Settings.aseBoot >> 21) & 1; }

void SetCpuDirectory(const std::string& path) { Settings.directory = path; }

const char* GetCpuDirectory() { return Settings.directory.c_str(); }
const char* GetCpuFileName() { return Settings.fileName.c_str(); }
const char* GetCpuDisplayName() { return Settings.displayName.c_str(); }
const char* GetCpuFileExtension() { return ".cpu"; }
const char* GetMonitorFileName() { return Settings.chosenMonitorFile.c_str(); }

bool FindCpuFolderFile(std::string& path, const std::string& name, const char* extension)
{
    const std::string fileName = name + (extension ? extension : "");
    // Both forms are tested: an empty name would pass once ".cpu" is added, and "a." becomes
    // "a..cpu" only with the extension.
    if (!IsPlainFileName(name) || !IsPlainFileName(fileName))
        return false;
    JoinPath(path, Settings.directory.c_str(), fileName.c_str());
    std::error_code error;
    // An exact match wins over one that differs in letter case. The error_code forms keep a
    // missing or unreadable folder from throwing; the search below then simply ends.
    if (std::filesystem::exists(path, error))
        return true;
    // Names in settings and session files were written on a file system that ignores letter case.
    const std::string folder = Settings.directory.empty() ? std::string(".") : Settings.directory;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string candidate = entry->path().filename().string();
        if (EqualNoCase(candidate, fileName)) {
            JoinPath(path, Settings.directory.c_str(), candidate.c_str());
            return true;
        }
    }
    // Nothing matched, yet the path with the name as given is returned, so true means an
    // acceptable name and not an existing file.
    return true;
}

// False while no monitor file has been chosen, because an empty name is not a plain one.
bool GetMonitorFilePath(std::string& path) { return FindCpuFolderFile(path, Settings.chosenMonitorFile); }

void ReadCpuDefinitionFull(const char* name)
{
    const std::string path = CpuDefinitionPath(name);
    _CInitialFileReader reader;
    reader.Read(path.c_str());
    // Stored only after the whole read succeeded, so after an exception the file name is still
    // that of the earlier definition.
    Settings.fileName = name;
}

void LoadCpuDefinition(const char* name)
{
    // Kept lines are only ever appended, so old ones must go before the read or two definitions
    // would mix. The hook gives the owners of plugged-in keywords the same chance. The settings
    // are not reset, so values that no keyword sets, such as the key code, carry over.
    ClearRegisterModel();
    for (std::vector<std::string>& lines : KeptLines)
        lines.clear();
    if (ClearHook)
        ClearHook();
    ReadCpuDefinitionFull(name);
    // Done after the read because the byte orders, the file names and BIG_ENDIAN may stand on any
    // lines of the file.
    if (!SelectMonitorFile(TargetBigEndian))
        throw CError(ERR_INITIAL_FILE_PARAMETER);
}

void PeekCpuDefinitionNoCheck(const char* name)
{
    // The file name in the settings is left alone, so a preview does not affect
    // IsCpuDefinitionChanged.
    const std::string path = CpuDefinitionPath(name);
    _CTemporaryReader reader;
    reader.ReadFile(path.c_str());
}

void PeekCpuDefinition(const char* name)
{
    PeekCpuDefinitionNoCheck(name);
    // The byte orders tested here come from the previewed file, but the monitor file names are
    // those of an earlier full read, as the quick read skips them.
    if (!SelectMonitorFile(TargetBigEndian))
        throw CError(ERR_INITIAL_FILE_PARAMETER);
}

// Refuses a target byte order the CPU lacks, before anything is changed. Otherwise the monitor
// follows the target where it can: a big-endian target with a LITTLE monitor gets the
// little-endian file, and a BOTH monitor takes the target's order.
bool SelectMonitorFile(bool bigEndian)
{
    const uint32_t cpu = Settings.cpuByteOrders;
    const uint32_t monitor = Settings.monitorByteOrders;
    if (bigEndian) {
        if (cpu == CPU_BYTE_ORDERS_LITTLE)
            return false;
        Settings.monitorBigEndian = monitor != CPU_BYTE_ORDERS_LITTLE;
    } else {
        if (cpu == CPU_BYTE_ORDERS_BIG)
            return false;
        Settings.monitorBigEndian = monitor == CPU_BYTE_ORDERS_BIG;
    }
    Settings.chosenMonitorFile =
        Settings.monitorBigEndian ? Settings.bigEndianMonitorFile : Settings.littleEndianMonitorFile;
    return true;
}

void SetTargetEndian(bool bigEndian)
{
    // Selecting first means that a refused byte order throws while TargetBigEndian still has its
    // old value.
    if (!SelectMonitorFile(bigEndian))
        throw CError(ERR_INITIAL_FILE_PARAMETER);
    TargetBigEndian = bigEndian;
}

// Stored as given; the fallbacks of ReadJtagClock and ReadSystemClock apply only to values read
// from a file.
void SetJtagClockIndex(uint32_t index) { Settings.jtagClockIndex = index; }
void SetSystemClock(uint32_t hertz) { Settings.systemClock = hertz; }
void SetKeyCode(const SKeyCode& keyCode) { Settings.keyCode = keyCode; }

void SetKeyCode(const uint8_t record[16])
{
    SKeyCode keyCode;
    for (int i = 0; i < 8; ++i) {
        // Bytes 0 to 7 build the high half and bytes 8 to 15 the low half, each with its first
        // byte most significant: 0x12 followed by 0x34 becomes 0x1234 after two rounds.
        keyCode.high = (keyCode.high << 8) | record[i];
        keyCode.low = (keyCode.low << 8) | record[8 + i];
    }
    Settings.keyCode = keyCode;
}

bool IsCpuDefinitionChanged()
{
    // Asking also records the name, so a second call for the same file returns false. Letter case
    // does not count as a change, and while no name is recorded the answer is true.
    if (!Settings.nameInUse.empty() && EqualNoCase(Settings.nameInUse, Settings.fileName))
        return false;
    Settings.nameInUse = Settings.fileName;
    return true;
}

uint32_t GetCpuCoreType() { return Settings.coreType; }
const SCpuIdentity& GetCpuIdentity() { return Settings.identity; }
uint32_t GetExtendedCore() { return Settings.extendedCore; }
bool HasFpu() { return Settings.fpu; }
bool HasDsp() { return Settings.dsp; }
uint32_t GetCpuByteOrders() { return Settings.cpuByteOrders; }
uint32_t GetCpuBootVariant() { return Settings.bootVariant; }
uint32_t GetMonitorByteOrders() { return Settings.monitorByteOrders; }
bool IsMonitorBigEndian() { return Settings.monitorBigEndian; }
uint32_t GetBreakVariant() { return Settings.breakVariant; }
uint32_t GetRunVariant() { return Settings.runVariant; }
uint32_t GetJtagClockIndex() { return Settings.jtagClockIndex; }
uint32_t GetSystemClock() { return Settings.systemClock; }
uint16_t GetPllMultiplier() { return Settings.pllMultiplier; }
uint16_t GetRunWait() { return Settings.runWait; }
const SCacheControl& GetCacheControl() { return Settings.cache; }
// Replaces the whole record, including the active flag that ReadCache derives from the flush bits,
// so the caller has to supply matching values.
void SetCacheControl(const SCacheControl& cache) { Settings.cache = cache; }
const SKeyCode& GetKeyCode() { return Settings.keyCode; }

bool SetCpuKeywordHandler(uint32_t keyword, CpuKeywordHandler handler)
{
    if (keyword >= CPU_KEYWORD_COUNT || !IsPluggableKeyword(keyword))
        return false;
    // A null handler is allowed and makes later full reads keep the lines again.
    PluggedHandlers[keyword] = handler;
    return true;
}

void SetCpuDefinitionClearHook(void (*clear)()) { ClearHook = clear; }

const std::vector<std::string>& GetKeptCpuKeywordLines(uint32_t keyword)
{
    // The static empty list gives an out-of-range keyword a valid reference to return. For the
    // others the caller sees the live list, which loading and resetting empty.
    static const std::vector<std::string> none;
    return keyword < CPU_KEYWORD_COUNT ? KeptLines[keyword] : none;
}

void ResetCpuSettings()
{
    // The folder is the one setting that survives. The recorded name in use is cleared as well, so
    // the next IsCpuDefinitionChanged returns true; plugged-in handlers, the clear hook and the
    // register model are not touched.
    const std::string directory = Settings.directory;
    Settings = SCpuSettings();
    Settings.directory = directory;
    DualCoreMode = EDualCoreMode::SingleCore;
    TargetBigEndian = true;
    for (std::vector<std::string>& lines : KeptLines)
        lines.clear();
}
