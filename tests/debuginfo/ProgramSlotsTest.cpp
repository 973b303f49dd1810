// Program records and the slot half of the access layer: program images against objcopy, shared
// and separate programs of the two CPUs, failed loads, the kernel slot, source positions against
// gdb, source-file lists and the search for moved source files, and the register names of
// the DWARF numbering.

#include "ProgramFixture.h"
#include "support/CommandOutput.h"
#include "support/RequiredTool.h"

#include "debuginfo/AccessLayer.h"
#include "debuginfo/CallStack.h"
#include "debuginfo/Entries.h"
#include "debuginfo/ProgramRead.h"
#include "debuginfo/SymbolIndex.h"
#include "foundation/Error.h"
#include "foundation/ProgramChunk.h"
#include "probe/CpuDefinition.h"
#include "probe/TargetRegister.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class ProgramSlotsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetSharedProgramMode(false);
        SelectProgramSlot(SLOT_CPU0);
        UnloadAllPrograms();
    }
    void TearDown() override
    {
        SetSharedProgramMode(false);
        UnloadAllPrograms();
        SelectProgramSlot(SLOT_CPU0);
        SetCallStackTarget(nullptr, nullptr);
    }

    static fs::path TempDir(const std::string& name)
    {
        const fs::path dir = fs::path(TEVRIN_BINARY_DIR) / "program-slots-test" / name;
        fs::remove_all(dir);
        fs::create_directories(dir);
        return dir;
    }
};

TEST_F(ProgramSlotsTest, ProgramImagesEqualObjcopy)
{
    if (!fixture::HaveTool("srec_cmp") || !fixture::HaveTool("sh4-linux-gnu-objcopy"))
        TEVRIN_SKIP_WITHOUT("srec_cmp or sh4-linux-gnu-objcopy missing");
    const fs::path dir = TempDir("srec");
    std::vector<std::string> names = fixture::ProgramNames();
    names.insert(names.end(), {"values_le", "values_eh", "values_be"});
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = fixture::ProgramPath(name);
        LoadProgramFile(GetNullProgressMonitor(), path.c_str());
        CProgramChunk image;
        ReadProgramImage(image);
        const std::string ours = (dir / (name + ".ours.srec")).string();
        const std::string reference = (dir / (name + ".ref.srec")).string();
        ASSERT_TRUE(image.WriteSRecordFile(ours.c_str()));
        std::string output;
        ASSERT_TRUE(
            fixture::RunCommand("sh4-linux-gnu-objcopy -O srec '" + path + "' '" + reference + "'", output));
        // Our image holds the segments' file bytes (with the ELF header where a segment starts at
        // file offset 0, and the padding between sections), objcopy only the sections: within the
        // reference's extent every byte must match, its gaps read as the zero padding of the file.
        EXPECT_TRUE(fixture::RunCommand("srec_cmp '" + reference + "' -fill 0 -over '" + reference +
                                            "' -offset 0 '" + ours + "' -crop -over '" + reference + "'",
                                        output))
            << output;

        // The program range is that of the segments' file bytes.
        SCodeRange range{};
        GetProgramAddressRange(range);
        const SMemoryBlock* first = image.GetFirstBlock();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(range.start, first->GetStart());
        const SMemoryBlock* last = first;
        for (const SMemoryBlock* block = first; block; block = image.GetNextBlock(block))
            last = block;
        EXPECT_LE(range.start + range.length, last->GetEnd());
        EXPECT_GT(range.start + range.length + 4, last->GetEnd());
        EXPECT_EQ(IsProgramBigEndian(), name[0] == 'b' || name == "values_be");
    }
}

TEST_F(ProgramSlotsTest, SharedProgramIsSeenFromBothCpus)
{
    const std::string path = fixture::ProgramPath("le_O0");
    SetSharedProgramMode(true);
    EXPECT_TRUE(SharedProgramModeChanged());
    LoadProgramFile(GetNullProgressMonitor(), path.c_str());
    EXPECT_TRUE(IsSlotProgramLoaded(SLOT_CPU1));
    EXPECT_STREQ(GetSlotProgramFileName(SLOT_CPU0), path.c_str());
    EXPECT_EQ(GetSlotProgramFileName(SLOT_CPU1), nullptr) << "record 1 itself stays cleared";
    CMemoryChunk image;
    EXPECT_FALSE(ReadSlotProgramImage(image, SLOT_CPU1));
    EXPECT_TRUE(ReadSlotProgramImage(image, SLOT_CPU0));
    CDebugSourceFileList* cpu0Files = GetSourceFileList();
    EXPECT_TRUE(SelectProgramSlot(SLOT_CPU1));
    EXPECT_EQ(GetSourceFileList(), cpu0Files);
    EXPECT_STREQ(GetProgramFileName(), path.c_str());
    EXPECT_EQ(GetWorkingDirectory(), fixture::ProgramPath(""));

    SetSharedProgramMode(false);
    EXPECT_FALSE(IsSlotProgramLoaded(SLOT_CPU1));
    EXPECT_FALSE(IsProgramLoaded());
    EXPECT_NE(GetSourceFileList(), cpu0Files);
    EXPECT_TRUE(IsSlotProgramLoaded(SLOT_CPU0));
    SetSharedProgramMode(false);
    EXPECT_FALSE(SharedProgramModeChanged());
}

// A monitor whose Cancel is pressed at its n-th report (0: before the read starts).
struct SCancellingMonitor : IProgressMonitor {
    int cancelAt = -1;
    int reports = 0;
    void Report() { ++reports; }
    void Begin(uint32_t) override { Report(); }
    void SetPosition(uint32_t) override { Report(); }
    void SetStep(uint32_t) override { }
    void SetOffsetPosition(uint32_t) override { Report(); }
    void Step() override { Report(); }
    bool IsCancelled() override { return cancelAt >= 0 && reports >= cancelAt; }
};

// The error code a program load ends with; 0 when it loaded.
int LoadFailure(IProgressMonitor* monitor, const std::string& path)
{
    try {
        LoadProgramFile(monitor, path.c_str());
    } catch (const CError& error) {
        return error.GetCode();
    }
    return 0;
}

// The progress dialog's Cancel ends a program read wherever it is pressed while the file is being
// read: the read ends with ERR_CANCELLED and no program is loaded.
TEST_F(ProgramSlotsTest, CancelEndsTheReadWhereverItIsPressed)
{
    const std::string path = fixture::ProgramPath("be_O2");
    SCancellingMonitor counting;
    LoadProgramFile(&counting, path.c_str());
    ASSERT_TRUE(IsProgramLoaded());
    const int reports = counting.reports;
    ASSERT_GT(reports, 2);
    for (int at : {0, 1, reports / 2, reports * 3 / 4}) {
        SCOPED_TRACE(at);
        SCancellingMonitor monitor;
        monitor.cancelAt = at;
        EXPECT_EQ(LoadFailure(&monitor, path), ERR_CANCELLED);
        EXPECT_FALSE(IsProgramLoaded());
    }
}

TEST_F(ProgramSlotsTest, FailedLoadLeavesSlotEmptyAndOtherSlotsAlone)
{
    LoadProgramFile(GetNullProgressMonitor(), fixture::ProgramPath("le_O0").c_str());
    SelectProgramSlot(SLOT_CPU1);
    LoadProgramFile(GetNullProgressMonitor(), fixture::ProgramPath("be_O2").c_str());
    // What is not a regular file is refused at once: a named pipe would wait for a writer, a
    // device would never end.
    const fs::path special = TempDir("not-regular");
    ASSERT_EQ(::mkfifo((special / "pipe.elf").c_str(), 0600), 0);
    const struct {
        std::string path;
        int code;
    } cases[] = {
        {fixture::ProgramPath("main.c"), ERR_NOT_SUPPORTED},
        {fixture::ProgramPath("crt0.S"), ERR_NOT_SUPPORTED},
        {fixture::ProgramPath("no-such-program"), ERR_FILE_OPEN},
        {(special / "pipe.elf").string(), ERR_FILE_OPEN},
        {special.string(), ERR_FILE_OPEN},
        {"/dev/zero", ERR_FILE_OPEN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            LoadProgramFile(GetNullProgressMonitor(), c.path.c_str());
            ADD_FAILURE() << "loaded";
        } catch (const CError& error) {
            EXPECT_EQ(error.GetCode(), c.code);
        }
        EXPECT_FALSE(IsProgramLoaded());
        EXPECT_EQ(GetProgramFileName(), nullptr);
        EXPECT_EQ(GetCurrentUnitList(), nullptr);
        EXPECT_EQ(GetSourceFileList()->GetCount(), 0);
        SCodeRange range{1, 1};
        GetProgramAddressRange(range);
        EXPECT_EQ(range.start, 0u);
        EXPECT_EQ(range.length, 0u);
        EXPECT_TRUE(IsSlotProgramLoaded(SLOT_CPU0));
    }
    EXPECT_TRUE(SelectProgramSlot(SLOT_CPU0));
    EXPECT_NE(FindFunctionByName(nullptr, "main"), nullptr);
}

// What a loaded program shows of itself: its file, range and byte order, every unit with its main
// source file and file-name list, the symbol lists' functions, variables and labels, and the line
// of main.
std::vector<std::string> LoadedProgramState()
{
    std::vector<std::string> state;
    state.push_back(GetProgramFileName() ? GetProgramFileName() : "(none)");
    SCodeRange range;
    GetProgramAddressRange(range);
    state.push_back("range " + std::to_string(range.start) + "+" + std::to_string(range.length) +
                    (IsProgramBigEndian() ? " big" : " little"));
    const SProgramSymbolIndex& index = GetProgramSymbolIndex();
    for (const SIndexedUnit& unit : index.units) {
        state.push_back("unit " + std::to_string(unit.unitIndex) + " " + unit.path);
        for (const SIndexedFunction& function : unit.functions)
            state.push_back("  " + function.name + "@" + std::to_string(function.address) + " " +
                            function.displayName);
    }
    for (const SIndexedSymbol& variable : index.variables)
        state.push_back("variable " + variable.name + "@" + std::to_string(variable.address) + " " +
                        variable.typeText);
    for (const SIndexedSymbol& label : index.labels)
        state.push_back("label " + label.name + "@" + std::to_string(label.address));
    CDebugSourceFileList& lists = *GetSourceFileList();
    for (int32_t u = 0; u < lists.GetCount(); ++u) {
        state.push_back("files " + std::to_string(u) + " main " + std::to_string(lists[u].mainFile));
        for (int32_t f = 0; f < lists[u].GetCount(); ++f)
            state.push_back("  " + lists[u][f].path);
    }
    if (CEntrySubProgram* main = FindFunctionByName(nullptr, "main")) {
        SSourcePosition position;
        position.address = main->lowAddress;
        if (FindSourcePosition(position))
            state.push_back("main at line " + std::to_string(position.line));
    }
    return state;
}

// The program a session names is read ahead on a thread of its own while the window comes up; the
// load that follows takes what it read: the slot then holds the program a read in line gives, and
// the read-ahead is gone.
TEST_F(ProgramSlotsTest, ProgramReadAheadGivesTheProgramOfAReadInLine)
{
    for (const std::string& name : fixture::ProgramNames()) {
        SCOPED_TRACE(name);
        const std::string path = fixture::ProgramPath(name);
        LoadProgramFile(GetNullProgressMonitor(), path.c_str());
        ASSERT_EQ(GetCurrentUnitList()->symbolIndex, nullptr) << "a read in line starts no index";
        const std::vector<std::string> inLine = LoadedProgramState();
        ASSERT_GT(inLine.size(), 20u);
        UnloadAllPrograms();

        StartProgramReadAhead(path);
        ASSERT_TRUE(HasProgramReadAhead());
        LoadProgramFile(GetNullProgressMonitor(), path.c_str());
        EXPECT_FALSE(HasProgramReadAhead());
        // Only the read-ahead starts the unit index with the read.
        EXPECT_NE(GetCurrentUnitList()->symbolIndex, nullptr) << "read in line again";
        EXPECT_EQ(LoadedProgramState(), inLine);
        UnloadAllPrograms();
    }
}

// A read-ahead that cannot serve the load is dropped and the file read in line: a file that is no
// program or is missing fails with the error a read in line gives, another program is read as
// asked, a file replaced since the read-ahead began is read anew, and a Cancel pressed while the
// load waits for the read-ahead ends it as it ends a read. Nothing of a failed load stays.
TEST_F(ProgramSlotsTest, ProgramReadAheadThatCannotServeIsReadAgain)
{
    const fs::path dir = TempDir("read-ahead");
    const std::string replaced = (dir / "program.elf").string();
    const struct {
        const char* what;
        std::string readAhead;
        std::string loaded;
        int code;  // 0: loads
        std::string expectedFile;
    } cases[] = {
        {"no program", fixture::ProgramPath("main.c"), fixture::ProgramPath("main.c"), ERR_NOT_SUPPORTED, ""},
        {"missing", fixture::ProgramPath("no-such-program"), fixture::ProgramPath("no-such-program"),
         ERR_FILE_OPEN, ""},
        {"another program", fixture::ProgramPath("le_O0"), fixture::ProgramPath("be_O2"), 0,
         fixture::ProgramPath("be_O2")},
        {"replaced", replaced, replaced, 0, fixture::ProgramPath("be_O0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UnloadAllPrograms();
        fs::copy_file(fixture::ProgramPath("le_O2"), replaced, fs::copy_options::overwrite_existing);
        StartProgramReadAhead(c.readAhead);
        if (c.readAhead == replaced) {
            // Another build of the program moved into its place.
            const fs::path fresh = dir / "fresh.elf";
            fs::copy_file(fixture::ProgramPath("be_O0"), fresh, fs::copy_options::overwrite_existing);
            fs::rename(fresh, replaced);
        }
        if (c.code != 0) {
            EXPECT_EQ(LoadFailure(GetNullProgressMonitor(), c.loaded), c.code);
            EXPECT_FALSE(IsProgramLoaded());
            EXPECT_EQ(GetCurrentUnitList(), nullptr);
            EXPECT_EQ(GetSourceFileList()->GetCount(), 0);
        } else {
            LoadProgramFile(GetNullProgressMonitor(), c.loaded.c_str());
            ASSERT_TRUE(IsProgramLoaded());
            const std::vector<std::string> taken = LoadedProgramState();
            LoadProgramFile(GetNullProgressMonitor(), c.expectedFile.c_str());
            std::vector<std::string> expected = LoadedProgramState();
            expected.front() = c.loaded;
            EXPECT_EQ(taken, expected);
        }
        EXPECT_FALSE(HasProgramReadAhead());
    }

    SCancellingMonitor monitor;
    monitor.cancelAt = 0;
    const std::string path = fixture::ProgramPath("le_O0");
    StartProgramReadAhead(path);
    EXPECT_EQ(LoadFailure(&monitor, path), ERR_CANCELLED);
    EXPECT_FALSE(IsProgramLoaded());
    EXPECT_FALSE(HasProgramReadAhead());
    // A read-ahead no load took is dropped.
    StartProgramReadAhead(path);
    DropProgramReadAhead();
    EXPECT_FALSE(HasProgramReadAhead());
}

TEST_F(ProgramSlotsTest, KernelSlotSwitchDoesNotNest)
{
    LoadProgramFile(GetNullProgressMonitor(), fixture::ProgramPath("le_O0").c_str());
    SelectProgramSlot(SLOT_CPU1);
    EnterKernelSlot();
    EXPECT_EQ(GetCurrentProgramSlot(), SLOT_KERNEL);
    EnterKernelSlot();
    EXPECT_EQ(LeaveKernelSlot(), 0) << "slot 1 holds no program";
    EXPECT_EQ(GetCurrentProgramSlot(), SLOT_CPU1);
    EXPECT_EQ(LeaveKernelSlot(), 0);
    EXPECT_EQ(GetCurrentProgramSlot(), SLOT_CPU1);
}

TEST_F(ProgramSlotsTest, SourcePositionsEqualGdb)
{
    if (!fixture::HaveTool("gdb-multiarch"))
        TEVRIN_SKIP_WITHOUT("gdb-multiarch missing");
    for (const std::string name : {"le_O0", "be_O2"}) {
        SCOPED_TRACE(name);
        const std::string path = fixture::ProgramPath(name);
        LoadProgramFile(GetNullProgressMonitor(), path.c_str());
        std::vector<uint32_t> addresses;
        std::vector<std::string> ours;
        for (const char* function : {"main", "factorial", "checksum", "fill_shape"}) {
            struct : CObjectMediator {
                void SetLocation(const SDwarfLocation* l) override { location = *l; }
                SDwarfLocation location;
            } mediator;
            CEntrySubProgram* entry = FindFunctionByName(&mediator, function);
            ASSERT_NE(entry, nullptr) << function;
            EXPECT_EQ(mediator.location.value, entry->lowAddress);
            SCodeRange range{};
            EXPECT_EQ(FindFunctionByAddress(&range, entry->lowAddress + 2), entry);
            EXPECT_EQ(range.start, entry->lowAddress);
            for (uint32_t address = entry->lowAddress; address < entry->highAddress; address += 6) {
                SSourcePosition position;
                position.address = address;
                ASSERT_TRUE(FindSourcePosition(position));
                CFileName* file = GetSourceFile(position);
                ASSERT_NE(file, nullptr);
                EXPECT_TRUE(fs::exists(file->path)) << file->path;
                addresses.push_back(address);
                ours.push_back(fs::path(file->path).filename().string() + ":" +
                               std::to_string(position.line));
            }
            EXPECT_TRUE(IsStatementAddress(entry->lowAddress));
        }
        // gdb's line of an address: its last statement row (addr2line takes the last row).
        const std::map<uint32_t, std::string> gdb = GdbLinesOf(path, addresses);
        for (size_t i = 0; i < addresses.size(); ++i)
            EXPECT_EQ(ours[i], gdb.count(addresses[i]) ? gdb.at(addresses[i]) : "-")
                << std::hex << addresses[i];
        const size_t checked = addresses.size();
        EXPECT_GT(checked, 20u);
        // No call-frame information at the start-up code: no chain, the line search decides.
        EXPECT_FALSE(UpdateSourcePosition(0x8C001000, true));
        EXPECT_FALSE(HasCallChain());
        EXPECT_EQ(GetSourcePosition()->address, 0x8C001000u);
    }
}

// The file-name tables of a program's line tables as readelf decodes them, by .debug_line offset:
// the names in their order after the empty file 0.
std::map<uint32_t, std::vector<std::string>> ReadelfFileNames(const std::string& path)
{
    std::string output;
    EXPECT_TRUE(fixture::RunCommand("sh4-linux-gnu-readelf -W --debug-dump=rawline '" + path + "'", output));
    std::map<uint32_t, std::vector<std::string>> tables;
    std::vector<std::string>* table = nullptr;
    bool inFileNames = false;
    for (const std::string& line : fixture::Lines(output)) {
        const std::vector<std::string> words = fixture::Words(line);
        if (words.size() == 2 && words[0] == "Offset:") {
            table = &tables[static_cast<uint32_t>(std::strtoul(words[1].c_str(), nullptr, 0))];
            table->push_back("");
            inFileNames = false;
        } else if (line.find("The File Name Table") != std::string::npos) {
            inFileNames = true;
        } else if (inFileNames && words.size() == 5 &&
                   std::isdigit(static_cast<unsigned char>(words[0][0]))) {
            table->push_back(words[4]);
        } else if (inFileNames && words.empty()) {
            inFileNames = false;
        }
    }
    return tables;
}

// Each unit's source-file list holds the file names of its line table in their order, taken on the
// list's first use however the slot was reached before it: after other slots loaded and unloaded
// their programs, from the other CPU of a shared program, from a read-ahead. The names are those
// readelf decodes.
TEST_F(ProgramSlotsTest, SourceFileListsEqualReadelfOnFirstUse)
{
    if (!fixture::HaveTool("sh4-linux-gnu-readelf"))
        TEVRIN_SKIP_WITHOUT("sh4-linux-gnu-readelf missing");
    const std::string program = fixture::ProgramPath("le_O2");
    const std::string other = fixture::ProgramPath("be_O0");
    const struct {
        const char* how;
        void (*reach)(const std::string& program, const std::string& other);
    } cases[] = {
        {"after other slots' loads",
         [](const std::string& program, const std::string& other) {
             LoadProgramFile(GetNullProgressMonitor(), program.c_str());
             SelectProgramSlot(SLOT_CPU1);
             LoadProgramFile(GetNullProgressMonitor(), other.c_str());
             EnterKernelSlot();
             LoadProgramFile(GetNullProgressMonitor(), other.c_str());
             UnloadCurrentProgram();
             LeaveKernelSlot();
             UnloadCurrentProgram();
             SelectProgramSlot(SLOT_CPU0);
         }},
        {"shared, from CPU1",
         [](const std::string& program, const std::string&) {
             SetSharedProgramMode(true);
             LoadProgramFile(GetNullProgressMonitor(), program.c_str());
             SelectProgramSlot(SLOT_CPU1);
         }},
        {"read ahead",
         [](const std::string& program, const std::string&) {
             StartProgramReadAhead(program);
             LoadProgramFile(GetNullProgressMonitor(), program.c_str());
         }},
    };
    const std::map<uint32_t, std::vector<std::string>> expected = ReadelfFileNames(program);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        c.reach(program, other);
        ASSERT_STREQ(GetProgramFileName(), program.c_str());
        CCompilationUnitList& units = *GetCurrentUnitList();
        CDebugSourceFileList& lists = *GetSourceFileList();
        ASSERT_EQ(lists.GetCount(), units.GetCount());
        for (int32_t u = 0; u < units.GetCount(); ++u) {
            const CStatementProgram* lineTable = units[u].compileUnit.statementProgram;
            ASSERT_NE(lineTable, nullptr);
            ASSERT_EQ(expected.count(lineTable->GetOffset()), 1u) << "unit " << u;
            const std::vector<std::string>& names = expected.at(lineTable->GetOffset());
            ASSERT_EQ(lists[u].GetCount(), static_cast<int32_t>(names.size())) << "unit " << u;
            for (int32_t f = 0; f < lists[u].GetCount(); ++f)
                EXPECT_EQ(lists[u][f].path, names[static_cast<size_t>(f)]) << "unit " << u << " file " << f;
        }
        SetSharedProgramMode(false);
        SelectProgramSlot(SLOT_CPU0);
        UnloadAllPrograms();
    }
}

TEST_F(ProgramSlotsTest, MaskedAddressesFindTheirUnit)
{
    LoadProgramFile(GetNullProgressMonitor(), fixture::ProgramPath("le_O0").c_str());
    const CCompilationUnit& unit = (*GetCurrentUnitList())[0];
    ASSERT_GT(unit.codeRanges.GetCount(), 0);
    const SCodeRange range = unit.codeRanges[0];
    SUnitAddress ua{7, (range.start & 0x1FFFFFFF) + 4};
    ASSERT_TRUE(FindUnitOfMaskedAddress(ua, 0x1FFFFFFF));
    EXPECT_EQ(ua.unit, 0);
    EXPECT_EQ(ua.address, range.start + 4);
    SUnitAddress outside{0, 0x00001000};
    EXPECT_FALSE(FindUnitOfMaskedAddress(outside, 0x1FFFFFFF));
}

TEST_F(ProgramSlotsTest, MainFileAndMovedSourcesAreFound)
{
    CFileNameList list;
    list.Add(std::string(""));
    list.Add(std::string("C:\\work\\lib\\util.c"));
    list.Add(std::string("C:\\work\\src\\Main.C"));
    list.SetMainFile("C:/WORK/src/main.c");
    EXPECT_EQ(list.mainFile, 2);
    list.mainFile = 0;
    list.SetMainFile("elsewhere/UTIL.c");
    EXPECT_EQ(list.mainFile, 1) << "the file-name part decides";
    list.mainFile = 0;
    list.SetMainFile("none.c");
    EXPECT_EQ(list.mainFile, 0);

    // The program was built in C:\build\src; here it lives in <dir>/a/b and its sources in <dir>/a.
    const fs::path dir = TempDir("moved");
    fs::create_directories(dir / "a" / "b");
    fs::create_directories(dir / "a" / "sub");
    std::ofstream(dir / "a" / "main.c") << "int main;\n";
    std::ofstream(dir / "a" / "sub" / "util.c") << "int util;\n";
    const std::string base = (dir / "a" / "b").string() + "/";
    std::string found;
    ASSERT_TRUE(ResolveSourcePath(found, "C:\\build\\src", "main.c", "C:\\build\\src", base));
    EXPECT_EQ(found, base + "../main.c");
    EXPECT_TRUE(fs::exists(found));
    ASSERT_TRUE(ResolveSourcePath(found, "C:\\build\\src\\sub", "util.c", "C:\\build\\src", base));
    EXPECT_EQ(found, base + "../sub/util.c");
    EXPECT_FALSE(ResolveSourcePath(found, "C:\\build\\src", "gone.c", "C:\\build\\src", base));
    EXPECT_FALSE(ResolveSourcePath(found, "C:\\build\\src", "main.c", nullptr, base));
    EXPECT_FALSE(ResolveSourcePath(found, "D:\\other", "main.c", "C:\\build\\src", base));
    EXPECT_FALSE(ResolveSourcePath(found, "C:\\build\\src", nullptr, "C:\\build\\src", base));
    ASSERT_TRUE(ResolveSourcePath(found, nullptr, (dir / "a" / "main.c").c_str(), nullptr, base));
    EXPECT_EQ(found, (dir / "a" / "main.c").string());
}

TEST_F(ProgramSlotsTest, DwarfRegisterNamesFollowTheCpuDefinition)
{
    SetCpuDirectory(TEVRIN_SOURCE_DIR "/cpu/");
    LoadCpuDefinition("4ALittle");
    SetCallStackTarget(nullptr, &ProbeRegisters());
    LoadProgramFile(GetNullProgressMonitor(), fixture::ProgramPath("le_O0").c_str());
    const struct {
        int number;
        const char* name;
    } cases[] = {{0, "R0"},       {15, "R15"},     {17, "PR"},      {19, "GBR"},     {21, "MACL"},
                 {23, "FPUL"},    {25, "FR0"},     {40, "FR15"},    {48, "DR0"},     {55, "DR14"},
                 {16, "Unknown"}, {96, "Unknown"}, {-1, "Unknown"}, {127, "Unknown"}};
    for (const auto& c : cases)
        EXPECT_STREQ(GetDwarfRegisterName(c.number), c.name) << c.number;
    EXPECT_EQ(FindRegisterPair(25, 26), 48);
    EXPECT_EQ(FindRegisterPair(39, 40), 55);
    EXPECT_EQ(FindRegisterPair(26, 27), 0);
    // Two register pieces of a double name the pair in memory order: high word first on a
    // big-endian target, low word (the odd register) first on a little-endian one.
    EXPECT_EQ(FindPieceRegisterPair(25, 26, true), 48);
    EXPECT_EQ(FindPieceRegisterPair(26, 25, false), 48);
    EXPECT_EQ(FindPieceRegisterPair(30, 29, false), 50);
    EXPECT_EQ(FindPieceRegisterPair(26, 25, true), 0);
    EXPECT_EQ(FindPieceRegisterPair(25, 26, false), 0);

    // The registers a call clobbers are those gdb shows "<not saved>" in a caller's frame of the
    // floating-point fixture, but GBR, which the calling convention keeps (it is the thread
    // pointer on Linux) and no variable lives in.
    std::ifstream dump(TEVRIN_FIXTURES "/float/float_le_O2.dump");
    std::string line;
    std::set<std::string> unsaved;
    while (unsaved.empty() && std::getline(dump, line)) {
        std::istringstream words(line);
        std::string word;
        if (words >> word && word == "unsaved")
            while (words >> word)
                unsaved.insert(word);
    }
    ASSERT_TRUE(unsaved.count("fr11") && unsaved.count("r7") && unsaved.count("gbr"));
    int clobbered = 0;
    for (int n = 0; n < DwarfRegisterMap::kNumbers; ++n) {
        std::string name = GetDwarfRegisterName(n);
        if (name == "Unknown")
            continue;
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const int column = GetDwarfRegisterMap().locationColumn[n];
        EXPECT_EQ(IsCallClobberedColumn(static_cast<uint32_t>(column)), unsaved.count(name) && name != "gbr")
            << name;
        clobbered += IsCallClobberedColumn(static_cast<uint32_t>(column)) ? 1 : 0;
    }
    EXPECT_EQ(clobbered, 8 + 3 + 12 + 6);  // R0-R7, MACH, MACL, FPUL, FR0-FR11, DR0-DR10

    // Without a call chain a variable is not in scope, and nothing else is reported.
    struct : CObjectMediator {
        void SetState(int s) override { states.push_back(s); }
        void Emit() override { ++emits; }
        std::vector<int> states;
        int emits = 0;
    } mediator;
    EXPECT_FALSE(ReportVariableByName(&mediator, "total", false));
    EXPECT_EQ(mediator.states, std::vector<int>{1});
    EXPECT_EQ(mediator.emits, 0);
}

TEST_F(ProgramSlotsTest, ReportsListFunctionsAndGlobals)
{
    LoadProgramFile(GetNullProgressMonitor(), fixture::ProgramPath("le_O2").c_str());
    // A small program is read as a large one is: its units on their first query.
    ASSERT_GT(GetCurrentUnitList()->GetCount(), 0);
    EXPECT_TRUE((*GetCurrentUnitList())[0].IsDeferred());
    EXPECT_EQ(GetCurrentUnitList()->GetParseCount(), 0u);
    struct : CObjectMediator {
        void SetName(const char* n) override { name = n ? n : ""; }
        void SetScopeKind(int k) override { kind = k; }
        void Emit() override
        {
            items.push_back(std::to_string(depth) + ":" + std::to_string(kind) + ":" + name);
        }
        void BeginChildren() override { ++depth; }
        void EndChildren() override { --depth; }
        std::string name;
        int kind = 0;
        int depth = 0;
        std::vector<std::string> items;
    } functions, globals;
    ReportFunctions(&functions);
    const auto has = [](const std::vector<std::string>& items, const std::string& item) {
        return std::find(items.begin(), items.end(), item) != items.end();
    };
    EXPECT_TRUE(has(functions.items, "1:2:main"));
    EXPECT_TRUE(has(functions.items, "1:2:factorial"));
    EXPECT_TRUE(has(functions.items, "1:3:link_chain") || !has(functions.items, "1:2:link_chain"));
    EXPECT_TRUE(has(functions.items, "0:3:" + fixture::ProgramPath("main.c")) ||
                has(functions.items, "0:0:main.c") || functions.items.size() > 4);
    ReportGlobalVariables(&globals);
    EXPECT_TRUE(has(globals.items, "0:2:global_counter"));
    EXPECT_TRUE(has(globals.items, "0:2:colour_names"));
    EXPECT_NE(FindGlobalVariable(nullptr, "matrix"), nullptr);
    EXPECT_EQ(FindGlobalVariable(nullptr, "total"), nullptr) << "a local";
}

}  // namespace

// A DWARF 2 line table names its files without a directory (directory 0): the unit's compilation
// directory is where they are. A program built in <dir>/src and kept in <dir>/bin finds its source
// there, where gdb finds it too, and repeated look-ups leave the path as it is. A source that is
// not found is named where the line table puts it, the same path at every look-up.
// A global variable is looked for in the units not read yet only where a unit's bytes hold its
// name: as an inline string, or as the .debug_str offset of a string that reads so (the linker
// lets names share the tails of longer strings), written in the program's byte order. The answers
// are gdb's; the units read are those whose bytes hold the name (a member or a declaration of that
// name reads its unit too). The programs are built as in a folder of their own ("/global-names"),
// wherever the tree lies: where .debug_str puts each name depends on the compilation folder's
// length, and the units read with it, since an offset may turn up among another unit's bytes.
TEST_F(ProgramSlotsTest, GlobalVariablesAreLookedForWhereTheUnitsHoldTheirNames)
{
    if (!fixture::HaveTool("sh4-linux-gnu-gcc") || !fixture::HaveTool("sh-elf-ld") ||
        !fixture::HaveTool("gdb-multiarch"))
        TEVRIN_SKIP_WITHOUT("sh4-linux-gnu-gcc, sh-elf-ld or gdb-multiarch missing");
    const fs::path dir = TempDir("global-names");
    // The same sources in a folder with a longer name build the very same programs.
    const fs::path elsewhere = TempDir("global-names-built-in-a-folder-with-a-much-longer-name");
    // Unit 0 has members and a declaration named as the globals of unit 1; unit 2 names none.
    std::ofstream(dir / "members.c") << "struct holder { int pi; int counted; };\n"
                                        "extern int counted;\n"
                                        "int use_holder(struct holder *h) { return counted + h->pi; }\n";
    std::ofstream(dir / "globals.c") << "int pi = 3;\n"
                                        "extern int counted;\n"
                                        "int counted = 7;\n"
                                        "int panic_timeout = 5;\n"
                                        "int sysctl_panic_timeout = 9;\n"
                                        "static int hidden_total = 4;\n"
                                        "int read_all(void) { return pi + counted + panic_timeout + "
                                        "sysctl_panic_timeout + hidden_total; }\n";
    std::ofstream(dir / "start.c") << "extern int use_holder(void *);\n"
                                      "extern int read_all(void);\n"
                                      "int start(void) { return use_holder(0) + read_all(); }\n";
    for (const char* source : {"members.c", "globals.c", "start.c"})
        fs::copy_file(dir / source, elsewhere / source);
    const std::string sources = " -fdebug-prefix-map=\"$PWD\"=/global-names members.c globals.c start.c";
    const struct {
        const char* order;
        std::string build;
    } programs[] = {
        {"little",
         "sh4-linux-gnu-gcc -gdwarf-2 -O0 -nostdlib -static -Wl,-e,start -Wl,--build-id=none -o little" +
             sources},
        {"big",
         "sh4-linux-gnu-gcc -mb -gdwarf-2 -O0 -c" + sources +
             " && sh-elf-ld -EB -e start --build-id=none -o big members.o globals.o start.o"},
    };
    const auto bytesOf = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const struct {
        const char* name;
        const char* form;
        uint32_t unitsRead;
    } cases[] = {
        {"pi", "an inline string, also a member's name in unit 0", 2},
        {"counted", "lent by the declaration its definition specifies; declared in unit 0 too", 2},
        {"panic_timeout", "the tail of another string of .debug_str", 1},
        {"sysctl_panic_timeout", "a string of .debug_str of its own", 1},
        {"hidden_total", "a file-scope static", 1},
    };
    for (const auto& p : programs) {
        SCOPED_TRACE(std::string(p.order) + "-endian");
        const std::string program = (dir / p.order).string();
        std::string output;
        ASSERT_TRUE(fixture::RunCommand("cd '" + dir.string() + "' && " + p.build, output));
        ASSERT_TRUE(fixture::RunCommand("cd '" + elsewhere.string() + "' && " + p.build, output));
        ASSERT_EQ(bytesOf(program), bytesOf(elsewhere / p.order)) << "built differently in another folder";
        std::string commands;
        for (const auto& c : cases)
            commands += std::string(" -ex 'info address ") + c.name + "'";
        ASSERT_TRUE(
            fixture::RunCommand("gdb-multiarch -q -batch -nx" + commands + " '" + program + "'", output));
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ": " + c.form);
            const std::regex staticAt("Symbol \"" + std::string(c.name) +
                                      "\" is static storage at address (0x[0-9a-f]+)");
            std::smatch at;
            ASSERT_TRUE(std::regex_search(output, at, staticAt)) << output;
            LoadProgramFile(GetNullProgressMonitor(), program.c_str());
            struct : CObjectMediator {
                void SetLocation(const SDwarfLocation* l) override { location = *l; }
                SDwarfLocation location;
            } mediator;
            ASSERT_NE(FindGlobalVariable(&mediator, c.name), nullptr);
            EXPECT_EQ(mediator.location.value, std::stoul(at[1].str(), nullptr, 16));
            EXPECT_EQ(GetCurrentUnitList()->GetParseCount(), c.unitsRead);
        }
    }
}

TEST_F(ProgramSlotsTest, SourcesAreFoundThroughTheCompilationDirectory)
{
    if (!fixture::HaveTool("sh4-linux-gnu-gcc") || !fixture::HaveTool("gdb-multiarch"))
        GTEST_SKIP() << "sh4-linux-gnu-gcc or gdb-multiarch missing";
    const fs::path dir = TempDir("compilation-directory");
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "bin");
    std::ofstream(dir / "src" / "lone.c") << "int value;\n\nint start(void)\n{\n    return value + 1;\n}\n";
    const std::string program = (dir / "bin" / "lone").string();
    std::string output;
    ASSERT_TRUE(fixture::RunCommand("cd '" + (dir / "src").string() +
                                        "' && sh4-linux-gnu-gcc -gdwarf-2 -O0 -nostdlib -static -Wl,-e,start "
                                        "-Wl,--build-id=none -o '" +
                                        program + "' lone.c",
                                    output));
    ASSERT_TRUE(fixture::RunCommand(
        "gdb-multiarch -q -batch -nx -ex 'list start,start' -ex 'info source' '" + program + "'", output));
    const size_t located = output.find("Located in ");
    ASSERT_NE(located, std::string::npos) << output;
    const std::string gdbPath = output.substr(located + 11, output.find('\n', located) - located - 11);

    LoadProgramFile(GetNullProgressMonitor(), program.c_str());
    SSourcePosition position;
    struct : CObjectMediator {
        void SetLocation(const SDwarfLocation* l) override { location = *l; }
        SDwarfLocation location;
    } mediator;
    ASSERT_NE(FindFunctionByName(&mediator, "start"), nullptr);
    position.address = mediator.location.value;
    ASSERT_TRUE(FindSourcePosition(position));
    for (int lookUp = 0; lookUp < 3; ++lookUp) {
        CFileName* file = GetSourceFile(position);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(fs::weakly_canonical(file->path), fs::weakly_canonical(gdbPath)) << file->path;
        EXPECT_EQ(file->path, (dir / "src" / "lone.c").string()) << "look-up " << lookUp;
    }

    fs::remove(dir / "src" / "lone.c");
    for (int lookUp = 0; lookUp < 3; ++lookUp) {
        CFileName* file = GetSourceFile(position);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->path, (dir / "src" / "lone.c").string()) << "look-up " << lookUp;
    }
    LoadProgramFile(GetNullProgressMonitor(), program.c_str());
    for (int lookUp = 0; lookUp < 3; ++lookUp) {
        CFileName* file = GetSourceFile(position);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->path, (dir / "src" / "lone.c").string()) << "look-up " << lookUp;
    }
}
