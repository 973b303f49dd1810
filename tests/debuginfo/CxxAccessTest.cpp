// The access layer over a C++ program (tests/fixtures/cxx): qualified names of member functions in
// a namespace, member offsets and type texts, static members and labels against gdb-multiarch's
// static answers; and, with the program run on the simulated target to a label in a member
// function, the members named without "this->" and the "this" pointer of the frame.

#include "ProgramFixture.h"
#include "SimulatedStackTarget.h"
#include "support/RequiredTool.h"

#include "debuginfo/AccessLayer.h"
#include "debuginfo/CallStack.h"
#include "debuginfo/Entries.h"
#include "foundation/Error.h"
#include "probe/CpuDefinition.h"
#include "probe/Link.h"
#include "probe/TargetEndian.h"
#include "probe/TargetMemory.h"
#include "probe/TargetRegister.h"
#include "probe/Transport.h"
#include "sim/ProbeSimulator.h"
#include "sim/SimBoard.h"
#include "support/SimPipeTransport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string& ProgramFile()
{
    static const std::string path = std::string(TEVRIN_FIXTURES) + "/cxx/shapes_O0";
    return path;
}

// The answers of one gdb-multiarch run over the program, one per command; empty when gdb is
// missing or failed.
std::vector<std::string> AskGdb(const std::vector<std::string>& commands)
{
    static const std::string separator = "@@@";
    std::string command = "gdb-multiarch -batch -nx";
    for (const std::string& c : commands)
        command += " -ex '" + c + "' -ex 'echo " + separator + "\\n'";
    command += " '" + ProgramFile() + "'";
    std::string output;
    if (!fixture::RunCommand(command, output))
        return {};
    std::vector<std::string> answers(1);
    for (const std::string& line : fixture::Lines(output)) {
        if (line == separator)
            answers.emplace_back();
        else
            answers.back() += (answers.back().empty() ? "" : "\n") + line;
    }
    answers.pop_back();
    if (answers.size() != commands.size())
        return {};
    return answers;
}

// The text after "= " of a print or whatis answer.
std::string ValueOf(const std::string& answer)
{
    const size_t at = answer.find("= ");
    return at == std::string::npos ? std::string() : answer.substr(at + 2);
}

// Collects what a report emits: names, memory addresses and the entries.
class CCollector : public CObjectMediator {
public:
    struct SItem {
        std::string name;
        uint32_t address = 0;
        CDebugObject* object = nullptr;  // valid while its unit is reported only
        std::string typeName;
        // Taken at the report, while the entry is valid: its display name (a function) or its
        // qualified name (a variable), empty when there is none.
        std::string displayName;
        std::string qualifiedName;
    };
    void SetLocation(const SDwarfLocation* location) override
    {
        if (location && location->kind == SDwarfLocation::KIND_MEMORY)
            current.address = location->value;
    }
    void SetObject(CDebugObject* object) override { current.object = object; }
    void SetName(const char* name) override { current.name = name ? name : ""; }
    void SetTypeName(const char* name) override { current.typeName = name ? name : ""; }
    void SetInt8Value(bool isSigned, uint8_t v) override { Take(isSigned ? static_cast<int8_t>(v) : v); }
    void SetInt16Value(bool isSigned, uint16_t v) override { Take(isSigned ? static_cast<int16_t>(v) : v); }
    void SetInt32Value(bool isSigned, uint32_t v) override
    {
        Take(isSigned ? static_cast<int64_t>(static_cast<int32_t>(v)) : v);
    }
    void SetState(int s) override { state = s; }
    void Emit() override
    {
        if (current.object) {
            GetFunctionDisplayName(current.displayName, current.object);
            GetQualifiedName(current.qualifiedName, current.object);
        }
        items.push_back(current);
    }
    void Next() override { current = SItem{}; }

    void Take(int64_t v)
    {
        value = v;
        haveValue = true;
    }

    SItem current;
    std::vector<SItem> items;
    int64_t value = 0;
    bool haveValue = false;
    int state = 0;
};

class CxxAccessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetSharedProgramMode(false);
        SelectProgramSlot(SLOT_CPU0);
        LoadProgramFile(GetNullProgressMonitor(), ProgramFile().c_str());
        ASSERT_TRUE(IsProgramLoaded());
    }
    void TearDown() override { UnloadAllPrograms(); }

    static CDebugObject* CounterType()
    {
        CDebugObject* counter = FindGlobalVariable(nullptr, "counter");
        return counter ? counter->GetType() : nullptr;
    }
};

TEST_F(CxxAccessTest, MemberFunctionsCarryTheirQualifiedNames)
{
    CCollector functions;
    ReportFunctions(&functions);
    std::map<std::string, uint32_t> ours;
    for (const CCollector::SItem& item : functions.items) {
        if (!item.object)
            continue;  // the unit's own line
        ours[item.displayName] = item.address;
    }
    ASSERT_EQ(ours.size(), 3u);
    ASSERT_TRUE(ours.count("geometry::Counter::Advance"));
    ASSERT_TRUE(ours.count("geometry::Counter::Total"));
    ASSERT_TRUE(ours.count("main"));

    // Each is found by its qualified name, at its address.
    for (const auto& [name, address] : ours) {
        CCollector location;
        CEntrySubProgram* function = FindFunctionByName(&location, name.c_str());
        ASSERT_NE(function, nullptr) << name;
        EXPECT_EQ(location.current.address, address) << name;
    }

    std::vector<std::string> commands;
    for (const auto& [name, address] : ours)
        commands.push_back("info symbol " + std::to_string(address));
    const std::vector<std::string> answers = AskGdb(commands);
    if (answers.empty())
        TEVRIN_SKIP_WITHOUT("gdb-multiarch missing");
    size_t i = 0;
    for (const auto& [name, address] : ours) {
        // "geometry::Counter::Advance(int) in section .text": the function starts at its address.
        const std::string& answer = answers[i++];
        EXPECT_EQ(answer.find(" + "), std::string::npos) << answer;
        EXPECT_EQ(answer.substr(0, answer.find_first_of("( ")), name) << answer;
    }
}

TEST_F(CxxAccessTest, ClassLayoutAndTypeTextEqualGdb)
{
    CDebugObject* type = CounterType();
    ASSERT_NE(type, nullptr);
    std::vector<CEntryMember*> members;
    for (int32_t k = 0; k < type->GetChildCount(); ++k) {
        CDebugObject* child = type->GetChild(k);
        if (child->tag != DW_TAG_Member)
            continue;
        auto* member = static_cast<CEntryMember*>(child);
        if (member->dataMemberLocation.present)
            members.push_back(member);
    }
    ASSERT_EQ(members.size(), 4u);  // id, total, flags, history; the static member has no place

    std::vector<std::string> commands = {"whatis counter", "print sizeof(counter)",
                                         "print &geometry::Counter::instances"};
    for (CEntryMember* member : members) {
        commands.push_back("print (unsigned)&((geometry::Counter*)0)->" + std::string(member->name));
        commands.push_back("whatis counter." + std::string(member->name));
    }
    const std::vector<std::string> answers = AskGdb(commands);
    if (answers.empty())
        TEVRIN_SKIP_WITHOUT("gdb-multiarch missing");

    std::string text;
    ASSERT_TRUE(GetTypeText(text, type));
    // A class's type text is its own name; gdb qualifies it with the namespace.
    EXPECT_EQ("geometry::" + text, ValueOf(answers[0]));
    EXPECT_EQ(std::to_string(GetEntrySize(type)), ValueOf(answers[1]));

    for (size_t m = 0; m < members.size(); ++m) {
        CEntryMember* member = members[m];
        SCOPED_TRACE(member->name);
        EXPECT_EQ(std::to_string(EvaluateFrameDataMemberLocation(0, member->dataMemberLocation)),
                  ValueOf(answers[3 + 2 * m]));
        std::string memberText;
        ASSERT_TRUE(GetTypeText(memberText, member));
        // gdb shortens the DWARF name "short int" to "short".
        const std::string theirs = ValueOf(answers[4 + 2 * m]);
        EXPECT_TRUE(memberText == theirs || memberText == theirs + " int") << memberText << " / " << theirs;
        std::string qualified;
        ASSERT_TRUE(GetQualifiedName(qualified, member));
        EXPECT_EQ(qualified, "geometry::Counter::" + std::string(member->name));
    }

    // The static member is defined at file scope through a specification: its address is gdb's.
    const std::string& instances = answers[2];  // "(int *) 0x8c002140 <geometry::Counter::instances>"
    CCollector global;
    ReportGlobalVariables(&global);
    bool found = false;
    for (const CCollector::SItem& item : global.items) {
        if (item.name != "instances")
            continue;
        found = true;
        char address[16];
        std::snprintf(address, sizeof address, "0x%x ", item.address);
        EXPECT_NE(instances.find(address), std::string::npos) << instances;
        EXPECT_EQ(item.qualifiedName, "geometry::Counter::instances");
    }
    EXPECT_TRUE(found) << "instances not reported";
}

TEST_F(CxxAccessTest, LabelsEqualGdbScopes)
{
    CCollector labels;
    ReportLabels(&labels);
    std::map<std::string, uint32_t> ours;
    for (const CCollector::SItem& item : labels.items)
        ours[item.name] = item.address;
    ASSERT_EQ(ours.size(), 2u);

    const std::vector<std::string> answers =
        AskGdb({"info scope geometry::Counter::Advance", "info scope main"});
    if (answers.empty())
        TEVRIN_SKIP_WITHOUT("gdb-multiarch missing");
    // "Symbol done is a label at address 0x8c00108c, length 4."
    std::map<std::string, uint32_t> theirs;
    for (const std::string& answer : answers) {
        for (const std::string& line : fixture::Lines(answer)) {
            const std::vector<std::string> words = fixture::Words(line);
            if (words.size() >= 8 && words[0] == "Symbol" && words[4] == "label")
                theirs[words[1]] = static_cast<uint32_t>(std::stoul(words[7], nullptr, 16));
        }
    }
    EXPECT_EQ(ours, theirs);
}

// The program run on the simulated target from its entry to the label in Counter::Advance: the
// members it stored are read through "this" without being qualified.
class CxxThisTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenSimulatedStackTarget(target));
        SetSharedProgramMode(false);
        SelectProgramSlot(SLOT_CPU0);
        LoadProgramFile(GetNullProgressMonitor(), ProgramFile().c_str());
        ASSERT_TRUE(IsProgramLoaded());
        SelectTargetByteOrder();
    }
    void TearDown() override { CloseSimulatedStackTarget(); }

    std::unique_ptr<CProbeSimulator> target;
};

TEST_F(CxxThisTest, MembersAreFoundThroughThis)
{
    CCollector labels;
    ReportLabels(&labels);
    uint32_t stop = 0;
    for (const CCollector::SItem& item : labels.items)
        if (item.name == "done")
            stop = item.address;
    ASSERT_NE(stop, 0u);
    CCollector counter;
    ASSERT_NE(FindGlobalVariable(&counter, "counter"), nullptr);

    CMemoryChunk image;
    ReadProgramImage(image);
    bool reached = false;
    target->WithTarget([&](CSimTarget& t) {
        for (const SMemoryBlock* block = image.GetFirstBlock(); block; block = image.GetNextBlock(block))
            t.Memory().Load(block->GetStart(), block->GetData(), block->GetSize());
        CShCpu& core = t.Core(0);
        core.Regs().sr = 0x400000F0;
        core.Regs().pc = 0x88001000;  // _start
        for (int n = 0; n < 10000 && core.Regs().pc != stop; ++n)
            if (core.Step() != EShStop::None)
                break;
        reached = core.Regs().pc == stop;
    });
    ASSERT_TRUE(reached) << "the program did not reach the label";
    RestoreRegisterBankOrder();
    ASSERT_TRUE(UpdateSourcePosition(stop, true));
    ASSERT_GE(GetCallFrameCount(), 2);
    EXPECT_STREQ(GetCallFrameFunctionName(0), "Advance");
    std::string function;
    GetFunctionDisplayName(function, GetCurrentCallChain().frames[0].function);
    EXPECT_EQ(function, "geometry::Counter::Advance");
    EXPECT_STREQ(GetCallFrameFunctionName(1), "main");
    SetSelectedCallFrame(0);

    uint32_t self = 0;
    ASSERT_TRUE(ReadThisPointer(&self));
    EXPECT_EQ(self, counter.current.address);

    // main stored id 7 and total 30; Advance(12) added the step and the id and set the flags.
    const std::vector<std::pair<const char*, int64_t>> expected = {
        {"total", 49}, {"id", 7}, {"flags", 5}, {"step", 12}};
    for (const auto& [name, value] : expected) {
        CCollector mediator;
        ASSERT_TRUE(ReportVariableByName(&mediator, name, false)) << name << " state " << mediator.state;
        ASSERT_TRUE(mediator.haveValue) << name;
        EXPECT_EQ(mediator.value, value) << name;
    }

    // In main, which has no "this", a member name finds nothing.
    SetSelectedCallFrame(1);
    uint32_t none = 0;
    EXPECT_FALSE(ReadThisPointer(&none));
    CCollector outside;
    EXPECT_FALSE(ReportVariableByName(&outside, "total", false));
}

}  // namespace
