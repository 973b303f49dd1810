// The debugger against gdb-multiarch on the programs of tests/fixtures/gdbmatch (structures passed
// by value, inlined helpers, loops; -O0, -O2 and -Os; both byte orders), row by row:
//   lines    the line of every line-table address (gdb's "info line *ADDR") and the places of
//            every line (the locations of gdb's "break FILE:LINE", one per inlined copy)
//   steps    the line shown at every stop of a Step Over walk from main to its end (gdb's
//            "next" on qemu-sh4, the simulated probe here)
//   values   every scalar of every local and parameter of every frame at the stops of
//            breakpoints on the programs' functions (gdb on qemu-sh4 dumps registers, data and
//            stack; a plain target holds them here and the watch rows are opened to scalars)
// Each comparison collects its differences by kind. A kind in kKnownKinds may differ (a difference
// found here and not yet mended, or one the debugger keeps; the test prints its count and first
// rows); a row in kKeptDifferences may differ (a single row the debugger keeps, with its reason);
// any other difference fails. Once a mend lands, its kind leaves kKnownKinds and the rows it
// leaves must then be equal or be kept one by one.

#include "ExecutionTestSupport.h"

#include "debuginfo/AccessLayer.h"
#include "debuginfo/CallStack.h"
#include "execution/BackEnd.h"
#include "execution/BreakCommands.h"
#include "sim/SimElf.h"
#include "support/FixtureProgram.h"
#include "support/GdbStopDump.h"
#include "support/PlainTarget.h"
#include "support/QemuGdb.h"
#include "support/RequiredTool.h"
#include "views/watch/PlainWatchTree.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

using namespace execution_test;

namespace {

struct SMatchCase {
    const char* program;  // structs, inlined or loops
    bool bigEndian;
    const char* level;  // O0, O2, Os
};

std::string CaseName(const SMatchCase& c)
{
    return std::string(c.program) + (c.bigEndian ? "_be_" : "_le_") + c.level;
}

std::string CaseParamName(const ::testing::TestParamInfo<SMatchCase>& info) { return CaseName(info.param); }

std::string ProgramPath(const SMatchCase& c)
{
    return std::string(TEVRIN_FIXTURES) + "/gdbmatch/" + CaseName(c);
}

std::string SourceName(const SMatchCase& c) { return std::string(c.program) + ".c"; }

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// ---- Kinds of difference ----

enum class EKind {
    LineOfAddress,     // the line of a line-table address
    AddressOfLine,     // a line's address is not gdb's (or one of them has none)
    InlinedCopies,     // a line with code in several inlined copies has fewer addresses than gdb's
    OpeningLine,       // gdb moves a breakpoint on a function's opening line past the prologue
    StepLine,          // the line shown at a step's stop
    StepStop,          // the address a step stopped at
    FrameChain,        // the frames of a stop (count or function)
    ValueNotInScope,   // a variable gdb shows is not found in the frame's scope
    ValueUnavailable,  // no value where gdb shows one
    ValueDiffers,      // a value unlike gdb's
    ValueWhereNone,    // a value where gdb has none (optimized out)
};

const char* KindName(EKind kind)
{
    switch (kind) {
    case EKind::LineOfAddress: return "line-of-address";
    case EKind::AddressOfLine: return "address-of-line";
    case EKind::InlinedCopies: return "inlined-copies";
    case EKind::OpeningLine: return "opening-line";
    case EKind::StepLine: return "step-line";
    case EKind::StepStop: return "step-stop";
    case EKind::FrameChain: return "frame-chain";
    case EKind::ValueNotInScope: return "value-not-in-scope";
    case EKind::ValueUnavailable: return "value-unavailable";
    case EKind::ValueDiffers: return "value-differs";
    case EKind::ValueWhereNone: return "value-where-none";
    }
    return "?";
}

// The kinds that may differ, each with its reason: those found here that no mend takes on yet
// (once one lands, its kind leaves this table and every row of the kind must then equal gdb's or
// be kept one by one), and those the debugger keeps.
enum class EKnown { Open, Kept };
struct SKnownKind {
    EKnown state;
    const char* reason;
};
const std::map<EKind, SKnownKind> kKnownKinds = {
    {EKind::OpeningLine,
     {EKnown::Kept,
      "a breakpoint on a function's opening line goes to the function's entry, where gdb "
      "moves it past the prologue onto the first line of the body"}},
};

// Single rows the debugger keeps apart from gdb, by case, kind and row text, with the reason.
struct SKeptDifference {
    const char* caseName;
    EKind kind;
    const char* row;
    const char* reason;
};
const std::vector<SKeptDifference> kKeptDifferences = {};

struct SDifference {
    EKind kind;
    std::string row;
};

// Fails on every difference that is neither of a known kind nor kept; prints the count of each
// kind with its first rows (every row with TEVRIN_GDB_MATCH_ROWS set).
void ReportDifferences(const std::string& caseName, const std::vector<SDifference>& differences, int compared)
{
    std::map<EKind, std::vector<std::string>> byKind;
    for (const SDifference& difference : differences) {
        bool kept = false;
        for (const SKeptDifference& k : kKeptDifferences)
            kept = kept || (caseName == k.caseName && k.kind == difference.kind && difference.row == k.row);
        if (!kept)
            byKind[difference.kind].push_back(difference.row);
    }
    static const char* const kStateNames[] = {" (open)", " (kept)"};
    const size_t shown = std::getenv("TEVRIN_GDB_MATCH_ROWS") ? SIZE_MAX : 3;
    std::ostringstream summary;
    summary << caseName << ": " << compared << " rows compared";
    for (const auto& [kind, rows] : byKind) {
        const auto known = kKnownKinds.find(kind);
        summary << "\n  " << rows.size() << " " << KindName(kind)
                << (known == kKnownKinds.end() ? "" : kStateNames[static_cast<int>(known->second.state)]);
        for (size_t i = 0; i < rows.size() && i < shown; ++i)
            summary << "\n    " << rows[i];
        if (known == kKnownKinds.end()) {
            std::ostringstream all;
            for (const std::string& row : rows)
                all << "\n  " << row;
            ADD_FAILURE() << caseName << ": " << rows.size() << " " << KindName(kind)
                          << " differences:" << all.str();
        }
    }
    std::printf("%s\n", summary.str().c_str());
}

// ---- Lines of addresses and addresses of lines ----

// gdb's answers from one batch run over the program file: per line-table address of the source
// file its line (0: none), per line of the table its breakpoint locations (address and line).
struct SGdbLines {
    std::map<uint32_t, int> lineOfAddress;
    std::map<int, std::vector<std::pair<uint32_t, int>>> locationsOfLine;
};

SGdbLines GdbLines(const std::string& program, const std::string& source, const std::string& folder)
{
    const std::string script = folder + "/lines.py";
    std::ofstream(script) << "SOURCE = \"" << source << "\"\n"
                          << R"py(
import gdb, re
gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("set breakpoint pending off")
table = gdb.execute("maint info line-table " + SOURCE, to_string=True)
addresses, lines = set(), set()
for m in re.finditer(r"^\d+\s+(\d+)\s+(0x[0-9a-f]+)", table, re.M):
    addresses.add(int(m.group(2), 16))
    lines.add(int(m.group(1)))
for address in sorted(addresses):
    text = gdb.execute("info line *0x%x" % address, to_string=True)
    m = re.search(r"Line (\d+) of", text)
    print("@addr %x %s" % (address, m.group(1) if m else "0"))
for line in sorted(lines):
    places = []
    try:
        bp = gdb.Breakpoint("%s:%d" % (SOURCE, line), internal=True)
        places = ["%x:%d" % (loc.address, loc.source[1]) for loc in bp.locations]
        bp.delete()
    except gdb.error:
        pass
    print("@line %d %s" % (line, " ".join(places)))
)py";
    const std::string out = CommandOutput("gdb-multiarch -q -batch -nx -x " + script + " " + program);
    SGdbLines gdb;
    const std::regex addressRow(R"(@addr ([0-9a-f]+) (\d+))");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), addressRow); it != std::sregex_iterator();
         ++it)
        gdb.lineOfAddress[static_cast<uint32_t>(std::stoul((*it)[1].str(), nullptr, 16))] =
            std::stoi((*it)[2].str());
    const std::regex lineRow(R"(@line (\d+)([^\n]*))");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), lineRow); it != std::sregex_iterator();
         ++it) {
        auto& places = gdb.locationsOfLine[std::stoi((*it)[1].str())];
        std::istringstream words((*it)[2].str());
        for (std::string place; words >> place;) {
            const size_t colon = place.find(':');
            places.emplace_back(static_cast<uint32_t>(std::stoul(place.substr(0, colon), nullptr, 16)),
                                std::stoi(place.substr(colon + 1)));
        }
    }
    if (gdb.lineOfAddress.empty())
        ADD_FAILURE() << out;
    return gdb;
}

// The line the window shows for an address (0: none).
int OurLineOfAddress(uint32_t address)
{
    SSourcePosition position;
    position.address = address;
    return FindSourcePosition(position) ? position.line : 0;
}

// The places a breakpoint on the line of the position's file goes to: one per function or inlined
// copy holding statement rows of the line.
std::vector<uint32_t> OurAddressesOfLine(SSourcePosition position, int line)
{
    position.line = line;
    CCodeAddressList places;
    if (!FindLinePlaces(position, places))
        return {};
    return {places.begin(), places.end()};
}

bool IsFunctionEntry(uint32_t address)
{
    SCodeRange range{};
    return FindFunctionByAddress(&range, address) && range.start == address;
}

class GdbMatch : public ::testing::TestWithParam<SMatchCase> {
protected:
    void SetUp() override
    {
        if (!HaveTool("gdb-multiarch"))
            TEVRIN_SKIP_WITHOUT("gdb-multiarch is not installed");
        folder = std::string(TEVRIN_BINARY_DIR) + "/gdb-match/" + CaseName(GetParam());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        UnloadAllPrograms();
        SetCallStackTarget(nullptr, nullptr);
    }
    std::string folder;
};

TEST_P(GdbMatch, LinesOfAddressesAndAddressesOfLines)
{
    const SMatchCase& c = GetParam();
    const SGdbLines gdb = GdbLines(ProgramPath(c), SourceName(c), folder);
    CMemoryChunk image;
    LoadFixtureProgram(ProgramPath(c), image);

    std::vector<SDifference> differences;
    int compared = 0;
    for (const auto& [address, line] : gdb.lineOfAddress) {
        const int ours = OurLineOfAddress(address);
        if (ours != line)
            differences.push_back(
                {EKind::LineOfAddress,
                 Hex(address) + ": line " + std::to_string(ours) + ", gdb " + std::to_string(line)});
        ++compared;
    }

    // A position in the source file, whose lines' places are asked for.
    SSourcePosition position;
    position.address = gdb.lineOfAddress.begin()->first;
    ASSERT_TRUE(FindSourcePosition(position));
    for (const auto& [line, places] : gdb.locationsOfLine) {
        std::set<uint32_t> theirs;
        for (const auto& [address, placeLine] : places)
            if (placeLine == line)  // gdb put it on this line, not a later one
                theirs.insert(address);
        const std::vector<uint32_t> oursList = OurAddressesOfLine(position, line);
        const std::set<uint32_t> ours(oursList.begin(), oursList.end());
        ++compared;
        if (ours == theirs)
            continue;
        std::string row = "line " + std::to_string(line) + ":";
        for (uint32_t address : ours)
            row += " " + Hex(address);
        row += ", gdb";
        for (uint32_t address : theirs)
            row += " " + Hex(address);
        const bool oneOfCopies = theirs.size() > 1 && ours.size() < theirs.size() &&
            std::includes(theirs.begin(), theirs.end(), ours.begin(), ours.end()) && !ours.empty();
        // gdb put the breakpoint on a later line: ours is a function's entry.
        const bool openingLine =
            theirs.empty() && !places.empty() && ours.size() == 1 && IsFunctionEntry(*ours.begin());
        differences.push_back({oneOfCopies       ? EKind::InlinedCopies
                                   : openingLine ? EKind::OpeningLine
                                                 : EKind::AddressOfLine,
                               row});
    }
    ReportDifferences(CaseName(c), differences, compared);
}

// ---- Values of every frame ----

// gdb's dump at every stop of breakpoints on the program's functions other than main: registers,
// data and stack, and per frame the scalars of its variables (an inlined call's frame lends its
// variables to the frame it is inlined in, which gdb also lists; the inner name wins).
std::vector<SGdbStop> GdbValueStops(const SMatchCase& c, const std::string& folder)
{
    std::string script = kGdbConnectScript;
    script += R"py(
import re, struct
REGISTERS = (["r%d" % n for n in range(16)] + ["pc", "pr", "sr", "gbr", "mach", "macl", "fpul", "fpscr"] +
             ["fr%d" % n for n in range(16)])

def raw_registers(frame):
    values = {}
    for register in REGISTERS:
        value = frame.read_register(register)
        if register.startswith("fr"):
            values[register] = struct.unpack("<I", struct.pack("<f", float(value)))[0]
        else:
            values[register] = int(value) & 0xFFFFFFFF
    return values

def scalar_text(value):
    code = value.type.strip_typedefs().code
    if code == gdb.TYPE_CODE_PTR:
        return "0x%08x" % (int(value) & 0xFFFFFFFF)
    if code == gdb.TYPE_CODE_FLT:
        return str(value)
    return "%d" % int(value)

def flatten(expression, value, lines):
    # A structure or array opens to its members before asking whether it is optimized out, which
    # gdb answers yes for a value that is only partly so (a piece of no location).
    try:
        kind = value.type.strip_typedefs()
        if kind.code not in (gdb.TYPE_CODE_STRUCT, gdb.TYPE_CODE_ARRAY) and value.is_optimized_out:
            lines.append((expression, "optimized"))
            return
        if kind.code == gdb.TYPE_CODE_STRUCT:
            for field in kind.fields():
                flatten(expression + "." + field.name, value[field.name], lines)
        elif kind.code == gdb.TYPE_CODE_ARRAY:
            low, high = kind.range()
            for i in range(low, high + 1):
                flatten("%s[%d]" % (expression, i), value[i], lines)
        else:
            lines.append((expression, scalar_text(value)))
    except gdb.error:
        lines.append((expression, "optimized"))

def frame_variables(frame, seen):
    block = frame.block()
    lines = []
    while block is not None:
        for symbol in block:
            if not (symbol.is_argument or symbol.is_variable) or symbol.name in seen:
                continue
            seen.add(symbol.name)
            flatten(symbol.name, frame.read_var(symbol, block), lines)
        if block.function is not None:
            break
        block = block.superblock
    return lines

def dump_stop(name):
    frame = gdb.newest_frame()
    print("stop %s" % name)
    for register, value in raw_registers(frame).items():
        print("reg %s 0x%08x" % (register, value))
    begin = int(gdb.parse_and_eval("(unsigned)&__data_begin"))
    end = int(gdb.parse_and_eval("(unsigned)&__stack_top"))
    memory = bytes(gdb.selected_inferior().read_memory(begin, end - begin))
    for offset in range(0, len(memory), 32):
        print("mem 0x%08x %s" % (begin + offset, memory[offset:offset + 32].hex()))
    index = 0
    seen = set()
    lines = []
    while frame is not None:
        lines += frame_variables(frame, seen)
        if frame.type() != gdb.INLINE_FRAME:
            name = frame.function().name if frame.function() else frame.name()
            print("frame %d 0x%08x 0x0 %s" % (index, frame.pc(), name))
            for expression, text in lines:
                print("var %d %s %s" % (index, expression, text))
            index += 1
            seen = set()
            lines = []
        frame = frame.older()
    print("end")

for f in FUNCTIONS:
    gdb.execute("break %s" % f, to_string=True)
stops = 0
while stops < 12:
    try:
        gdb.execute("continue", to_string=True)
    except gdb.error:
        break
    if not gdb.selected_inferior().pid or not gdb.selected_inferior().threads():
        break
    stops += 1
    dump_stop("%s-%d" % (gdb.newest_frame().name(), stops))
)py";
    const std::map<std::string, std::string> functions = {
        {"structs", "['pair_sum', 'pair_swap', 'mixed_weigh', 'point_mid', 'span_end']"},
        {"inlined", "['level', 'levels', 'mix', 'scale']"},
        {"loops", "['fill', 'find', 'digits', 'collatz']"},
    };
    const std::string out = RunGdbOnQemu(ProgramPath(c), c.bigEndian,
                                         "FUNCTIONS = " + functions.at(c.program) + "\n" + script, folder);
    const std::string dump = folder + "/values.dump";
    std::ofstream(dump) << out;
    return ReadGdbStopDump(dump);
}

// The register names of the dump as the target's register model spells them.
std::string TargetName(const std::string& gdbName)
{
    std::string name;
    for (char ch : gdbName)
        name += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return name;
}

std::string RootName(const std::string& expression)
{
    return expression.substr(0, expression.find_first_of(".["));
}

bool NoGlobal(const std::string&, uint32_t*) { return false; }

class CFrameRows {
public:
    // The rows of the selected frame's variables, opened to their scalars, by C expression.
    std::map<std::string, _CWatchItem*> Rows(const SGdbFrame& frame)
    {
        tree.Clear();
        std::map<std::string, _CWatchItem*> rows;
        std::set<std::string> roots;
        for (const auto& [expression, value] : frame.variables)
            roots.insert(RootName(expression));
        for (const std::string& root : roots) {
            HWatchItem item = EvaluateWatch(tree, nullptr, root.c_str(), false, &NoGlobal);
            ExpandAll(item);
            Collect(item, root, rows);
        }
        return rows;
    }
    void Clear() { tree.Clear(); }

private:
    void ExpandAll(HWatchItem item)
    {
        if (!tree.HasButton(item) || tree.GetItemData(item)->name == "*" ||
            tree.GetItemData(item)->value.GetKind() == DebugValue::KIND_POINTER)
            return;
        tree.Expand(item);
        for (HWatchItem child : tree.Children(item))
            ExpandAll(child);
    }
    void Collect(HWatchItem item, const std::string& expression, std::map<std::string, _CWatchItem*>& out)
    {
        out[expression] = tree.GetItemData(item);
        for (HWatchItem child : tree.Children(item))
            Collect(child, ChildExpression(expression, tree.GetItemData(child)->name), out);
    }
    CPlainWatchTree tree;
};

// The row's value as gdb prints it: numbers in the value's own precision, pointers in hex,
// integers in decimal.
bool SameValue(const _CWatchItem& row, const std::string& gdb)
{
    const uint64_t bits = row.value.GetValue();
    switch (row.value.GetKind()) {
    case DebugValue::KIND_FLOAT:
        if (row.value.GetSizeCode() == 2) {
            float shown;
            const auto low = static_cast<uint32_t>(bits);
            std::memcpy(&shown, &low, sizeof shown);
            return shown == std::strtof(gdb.c_str(), nullptr);
        } else {
            double shown;
            std::memcpy(&shown, &bits, sizeof shown);
            return shown == std::strtod(gdb.c_str(), nullptr);
        }
    case DebugValue::KIND_POINTER: return bits == std::stoull(gdb, nullptr, 16);
    default: return row.valueText.substr(0, row.valueText.find(' ')) == gdb;
    }
}

TEST_P(GdbMatch, ValuesOfEveryFrame)
{
    const std::string missing = MissingQemuGdbTool();
    if (!missing.empty())
        TEVRIN_SKIP_WITHOUT(missing + " is not installed");
    const SMatchCase& c = GetParam();
    const std::vector<SGdbStop> stops = GdbValueStops(c, folder);
    ASSERT_GE(stops.size(), 3u);

    CPlainTargetMemory memory(c.bigEndian);
    CPlainTargetRegisters registers;
    for (const auto& [name, value] : stops[0].registers)
        registers.Set(TargetName(name), value);
    SetCallStackTarget(&memory, &registers);
    InstallTargetValueAccess();
    LoadFixtureProgram(ProgramPath(c), memory);

    std::vector<SDifference> differences;
    int compared = 0;
    CFrameRows rows;
    for (const SGdbStop& stop : stops) {
        for (const auto& [address, bytes] : stop.memory)
            memory.Load(address, bytes.data(), bytes.size());
        for (const auto& [name, value] : stop.registers)
            registers.Set(TargetName(name), value);
        const uint32_t pc = stop.registers.at("pc");
        UpdateSourcePosition(pc, true);
        const std::string where = stop.name + " " + Hex(pc);
        const int frames = std::min(GetCallFrameCount(), static_cast<int>(stop.frames.size()));
        if (GetCallFrameCount() != static_cast<int>(stop.frames.size()))
            differences.push_back({EKind::FrameChain,
                                   where + ": " + std::to_string(GetCallFrameCount()) + " frames, gdb " +
                                       std::to_string(stop.frames.size())});
        for (int i = 0; i < frames; ++i) {
            const SGdbFrame& frame = stop.frames[static_cast<size_t>(i)];
            const char* function = GetCallFrameFunctionName(i);
            if (!function || frame.function != function) {
                differences.push_back({EKind::FrameChain,
                                       where + " frame " + std::to_string(i) + ": " +
                                           (function ? function : "?") + ", gdb " + frame.function});
                break;
            }
            SetSelectedCallFrame(i);
            const std::map<std::string, _CWatchItem*> shown = rows.Rows(frame);
            for (const auto& [expression, gdb] : frame.variables) {
                const std::string row = where + " " + frame.function + " " + expression;
                const auto found = shown.find(expression);
                const bool valid =
                    found != shown.end() && found->second->value.GetState() == DebugValue::STATE_VALID;
                ++compared;
                if (gdb == "optimized") {
                    if (valid)
                        differences.push_back(
                            {EKind::ValueWhereNone,
                             row + " = " + found->second->valueText + ", gdb <optimized out>"});
                } else if (found != shown.end() &&
                           found->second->value.GetState() == DebugValue::STATE_NOT_IN_SCOPE) {
                    differences.push_back({EKind::ValueNotInScope, row + ", gdb " + gdb});
                } else if (!valid) {
                    differences.push_back(
                        {EKind::ValueUnavailable,
                         row + " = " + (found == shown.end() ? "(no row)" : found->second->valueText) +
                             ", gdb " + gdb});
                } else if (!SameValue(*found->second, gdb)) {
                    differences.push_back(
                        {EKind::ValueDiffers, row + " = " + found->second->valueText + ", gdb " + gdb});
                }
            }
        }
        SetSelectedCallFrame(0);
    }
    rows.Clear();
    EXPECT_GE(compared, 10);
    ReportDifferences(CaseName(c), differences, compared);
}

// ---- Step Over from main to its end ----

class GdbMatchSteps : public CExecutionTest, public ::testing::WithParamInterface<SMatchCase> {
protected:
    void SetUp() override
    {
        CExecutionTest::SetUp();
        folder = std::string(TEVRIN_BINARY_DIR) + "/gdb-match/" + CaseName(GetParam()) + "-steps";
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        if (IsTargetControlStarted())
            TerminateBackEnd();
        UnloadAllPrograms();
        CExecutionTest::TearDown();
    }

    // Our stops: from a breakpoint at the first of gdb's stops, one Step Over after another until
    // the count is reached or the step stops at the last.
    std::vector<uint32_t> OurStops(const std::string& program, uint32_t start, uint32_t last, size_t count)
    {
        const SMatchCase& c = GetParam();
        EXPECT_NO_FATAL_FAILURE(
            StartBackEndLinked(c.bigEndian ? "sh4-big" : "sh4a-little", c.bigEndian ? "4Big" : "4ALittle"));
        SetDownloadFlag(true);
        EXPECT_TRUE(ReadProgramJob(program.c_str()));
        SSimElfImage elf;
        std::string error;
        EXPECT_TRUE(ReadSimElf(program, elf, error)) << error;
        simulator->WithTarget([&](CSimTarget& target) { target.Core(0).Regs().sr = 0x700000F0; });
        WritePcAsAPane(elf.entry);
        SetCodeStepMode(false);
        AddBreakAtAddress(start);
        std::vector<uint32_t> stops;
        RunTarget();
        if (!ServeUntil(*frame, [] { return !IsAnyCoreRunning(); }))
            return stops;
        DeleteAllBreaks();
        stops.push_back(GetStopPc());
        while (stops.size() < count && stops.back() != last) {
            StepOver();
            if (!ServeUntil(*frame, [] { return !IsAnyCoreRunning(); })) {
                ADD_FAILURE() << "a step did not end after " << Hex(stops.back());
                BreakTarget();
                ServeUntil(*frame, [] { return !IsAnyCoreRunning(); });
                break;
            }
            stops.push_back(GetStopPc());
        }
        return stops;
    }

    std::string folder;
};

TEST_P(GdbMatchSteps, LineAtEveryStopOfAStepOverWalk)
{
    const std::string missing = MissingQemuGdbTool();
    if (!missing.empty())
        TEVRIN_SKIP_WITHOUT(missing + " is not installed");
    const SMatchCase& c = GetParam();
    const std::vector<SGdbLineStop> gdb =
        GdbLineSteps(ProgramPath(c), c.bigEndian, "main", "next", 400, folder);
    ASSERT_GE(gdb.size(), 3u);
    const std::vector<uint32_t> ours = OurStops(ProgramPath(c), gdb.front().pc, gdb.back().pc, gdb.size());

    std::vector<SDifference> differences;
    int compared = 0;
    for (size_t i = 0; i < gdb.size(); ++i) {
        if (i >= ours.size() || ours[i] != gdb[i].pc) {
            // The walks part here: later stops cannot be paired.
            differences.push_back({EKind::StepStop,
                                   "stop " + std::to_string(i) + ": " +
                                       (i < ours.size() ? Hex(ours[i]) : std::string("none")) + ", gdb " +
                                       Hex(gdb[i].pc)});
            break;
        }
        // The line shown: gdb's for the stop outside the line table is 0.
        const int line = OurLineOfAddress(ours[i]);
        ++compared;
        if (line != gdb[i].line)
            differences.push_back({EKind::StepLine,
                                   "stop " + std::to_string(i) + " " + Hex(ours[i]) + ": line " +
                                       std::to_string(line) + ", gdb " + std::to_string(gdb[i].line)});
    }
    ReportDifferences(CaseName(c), differences, compared);
}

std::vector<SMatchCase> MatchCases()
{
    std::vector<SMatchCase> cases;
    for (const char* program : {"structs", "inlined", "loops"})
        for (const bool bigEndian : {false, true})
            for (const char* level : {"O0", "O2", "Os"})
                cases.push_back({program, bigEndian, level});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Programs, GdbMatch, ::testing::ValuesIn(MatchCases()), CaseParamName);
INSTANTIATE_TEST_SUITE_P(Programs, GdbMatchSteps, ::testing::ValuesIn(MatchCases()), CaseParamName);

}  // namespace
