// The kernel image of the shared data folder in the kernel slot: the line of start_kernel and the
// variables of schedule, against gdb.

#include "ProgramFixture.h"
#include "support/RequiredTool.h"

#include "debuginfo/AccessLayer.h"
#include "debuginfo/Entries.h"
#include "support/KernelImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

namespace {

std::string KernelPath() { return UnpackedKernelImagePath(); }

void CollectVariables(CDebugObject* scope, std::set<std::string>& names)
{
    for (int32_t i = 0; i < scope->GetChildCount(); ++i) {
        CDebugObject* child = scope->GetChild(i);
        if (child->tag == DW_TAG_FormalParameter || child->tag == DW_TAG_Variable) {
            if (const char* name = GetEntryName(child))
                names.insert(name);
        }
    }
}

TEST(KernelAccess, StartKernelLineAndScheduleVariablesEqualGdb)
{
    const std::string path = KernelPath();
    if (path.empty())
        TEVRIN_SKIP_WITHOUT("the kernel image of ../shared/data is not available");
    if (!fixture::HaveTool("gdb-multiarch"))
        TEVRIN_SKIP_WITHOUT("gdb-multiarch missing");
    std::string gdb;
    ASSERT_TRUE(fixture::RunCommand(
        "gdb-multiarch -q -batch -nx -ex 'info line start_kernel' -ex 'info scope schedule' '" + path + "'",
        gdb));

    EnterKernelSlot();
    LoadProgramFile(GetNullProgressMonitor(), path.c_str());
    EXPECT_STREQ(GetKernelFileName(), path.c_str());

    std::smatch line;
    ASSERT_TRUE(std::regex_search(
        gdb, line, std::regex("Line ([0-9]+) of \"([^\"]+)\"\\s+starts at address (0x[0-9a-f]+)")));
    CEntrySubProgram* startKernel = FindFunctionByName(nullptr, "start_kernel");
    ASSERT_NE(startKernel, nullptr);
    EXPECT_EQ(startKernel->lowAddress, std::stoul(line[3].str(), nullptr, 16));
    SSourcePosition position;
    position.address = startKernel->lowAddress;
    ASSERT_TRUE(FindSourcePosition(position));
    // Three rows start at this address: 918, 919 (a statement row) and 918 again (not a statement
    // row). The line program gives the last row at an address; gdb takes the statement row.
    const int gdbLine = std::stoi(line[1].str());
    // (readelf --debug-dump=decodedline shows the three rows.)
    EXPECT_EQ(gdbLine, 919);
    EXPECT_EQ(position.line, 918);
    EXPECT_EQ(position.address, startKernel->lowAddress);
    const CFileName* file = GetSourceFile(position);
    ASSERT_NE(file, nullptr);
    EXPECT_NE(file->path.find(line[2].str()), std::string::npos) << file->path;

    CEntrySubProgram* schedule = FindFunctionByName(nullptr, "schedule");
    ASSERT_NE(schedule, nullptr);
    std::set<std::string> ours, theirs;
    CollectVariables(schedule, ours);
    const std::regex symbol("Symbol ([A-Za-z_0-9]+) is");
    for (std::sregex_iterator it(gdb.begin(), gdb.end(), symbol), end; it != end; ++it)
        theirs.insert((*it)[1].str());
    EXPECT_FALSE(theirs.empty());
    EXPECT_EQ(ours, theirs);
    for (const std::string& name : ours) {
        SVariableQuery query;
        query.name = name.c_str();
        ASSERT_TRUE(schedule->FindVariable(&query)) << name;
        EXPECT_EQ(query.found->parent, schedule);
    }
    UnloadAllPrograms();
    LeaveKernelSlot();
}

int32_t UnitsRead(CCompilationUnitList& units)
{
    int32_t read = 0;
    for (int32_t u = 0; u < units.GetCount(); ++u)
        read += units[u].IsParsed();
    return read;
}

struct SItemCounter : CObjectMediator {
    void SetName(const char* name) override { named += name && *name; }
    void Emit() override { ++items; }
    long items = 0;
    long named = 0;
};

// The kernel's units are read on their first query: a load reads none, the two answers read the
// units of their functions, and neither a listing of every function and global nor a name that
// no unit defines keeps the units it read.
TEST(KernelAccess, UnitsAreReadOnQueryAndListingsGiveThemBack)
{
    const std::string path = KernelPath();
    if (path.empty())
        TEVRIN_SKIP_WITHOUT("the kernel image of ../shared/data is not available");
    EnterKernelSlot();
    LoadProgramFile(GetNullProgressMonitor(), path.c_str());
    CCompilationUnitList& units = *GetSlotUnitList(SLOT_KERNEL);
    EXPECT_EQ(UnitsRead(units), 0);

    CEntrySubProgram* startKernel = FindFunctionByName(nullptr, "start_kernel");
    CEntrySubProgram* schedule = FindFunctionByName(nullptr, "schedule");
    ASSERT_NE(startKernel, nullptr);
    ASSERT_NE(schedule, nullptr);
    EXPECT_LE(UnitsRead(units), 2);
    EXPECT_GT(schedule->GetChildCount(), 0);

    SItemCounter functions, globals;
    ReportFunctions(&functions);
    ReportGlobalVariables(&globals);
    EXPECT_GT(functions.items, 10000);
    EXPECT_GT(globals.items, 10000);
    EXPECT_EQ(globals.named, globals.items);
    EXPECT_EQ(FindFunctionByName(nullptr, "no_such_function_anywhere"), nullptr);
    EXPECT_LE(UnitsRead(units), 2);
    // What was answered before stays answered.
    EXPECT_EQ(FindFunctionByName(nullptr, "schedule"), schedule);
    EXPECT_EQ(GetEntryName(schedule), std::string("schedule"));
    UnloadAllPrograms();
    LeaveKernelSlot();
}

}  // namespace
