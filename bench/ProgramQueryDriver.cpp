// One program load and one set of questions per run, for side-by-side runs against another
// debugger under /usr/bin/time (see program_load_vs_gdb.sh). The program goes into the kernel slot,
// or with -p first into CPU0's program slot, as the window reads it.
//
//   program_query_driver load PROGRAM              the load alone
//   program_query_driver answers PROGRAM [LINE_FUNCTION SCOPE_FUNCTION]
//                                                  the line of one function and the variables of
//                                                  another (default start_kernel and schedule)
//   program_query_driver frame PROGRAM PC          what the innermost frame at PC needs without a
//                                                  target: function, scope, line, frame rules
//   program_query_driver symbols PROGRAM           every function and global variable, as the
//                                                  symbol views list them (one walk: the
//                                                  program's symbol index, as the window builds it)
//   program_query_driver first PROGRAM [FUNCTION GLOBAL PC]
//                                                  the first answers a user asks: the line of a
//                                                  function, a global's type and address, the
//                                                  function at an address (default start_kernel,
//                                                  init_task, 8 bytes into schedule)
//   program_query_driver missing PROGRAM NAME      a global variable that no unit defines
//   program_query_driver function PROGRAM NAME     a function by name as the debug information
//                                                  has it (none for a name only the symbol table
//                                                  holds)
//   program_query_driver name PROGRAM NAME         the address of a name typed where an address is
//                                                  asked for (a function, a global variable or a
//                                                  symbol of the symbol table)
//
// The answers go to standard output so that a run can be checked; failures print the error code
// and exit with 1.

#include "debuginfo/AccessLayer.h"
#include "debuginfo/Entries.h"
#include "debuginfo/SymbolIndex.h"
#include "foundation/Error.h"
#include "foundation/Progress.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void PrintLine(const char* functionName)
{
    CEntrySubProgram* function = FindFunctionByName(nullptr, functionName);
    if (!function) {
        std::printf("%s: no such function\n", functionName);
        return;
    }
    SSourcePosition position;
    position.address = function->lowAddress;
    if (!FindSourcePosition(position)) {
        std::printf("%s: no line\n", functionName);
        return;
    }
    const CFileName* file = GetSourceFile(position);
    std::printf("%s: line %d of \"%s\" at 0x%08x\n", functionName, position.line,
                file ? file->path.c_str() : "", position.address);
}

void PrintVariables(const char* functionName)
{
    CEntrySubProgram* function = FindFunctionByName(nullptr, functionName);
    if (!function) {
        std::printf("%s: no such function\n", functionName);
        return;
    }
    std::printf("%s:", functionName);
    for (int32_t i = 0; i < function->GetChildCount(); ++i) {
        CDebugObject* child = function->GetChild(i);
        if (child->tag != DW_TAG_Variable && child->tag != DW_TAG_FormalParameter)
            continue;
        const char* name = GetEntryName(child);
        std::printf(" %s", name ? name : "?");
    }
    std::printf("\n");
}

void PrintFrame(uint32_t pc)
{
    _CCallFunction frame;
    if (!LocateFrameFunction(frame, pc)) {
        std::printf("0x%08x: no function\n", pc);
        return;
    }
    std::string name;
    GetFunctionDisplayName(name, frame.function);
    SSourcePosition position;
    position.address = pc;
    const bool haveLine = FindSourcePosition(position);
    int rules = 0;
    if (CDebugFrameList* frames = GetCurrentFrameList())
        if (const CFrameDescriptionEntry* fde = frames->FindFrameDescription(pc)) {
            CStubFrameOperator stub;
            frames->RunInitialInstructions(stub, *fde);
            frames->RunFrameInstructions(stub, *fde, pc);
            rules = 1;
        }
    int variables = 0;
    for (CDebugObject* scope = frame.scope; scope; scope = scope->parent) {
        for (int32_t i = 0; i < scope->GetChildCount(); ++i)
            variables += scope->GetChild(i)->tag == DW_TAG_Variable ||
                scope->GetChild(i)->tag == DW_TAG_FormalParameter;
        if (scope == frame.function)
            break;
    }
    std::printf("0x%08x: %s line %d, %d variables in scope, frame rules %s\n", pc, name.c_str(),
                haveLine ? position.line : 0, variables, rules ? "found" : "missing");
}

void PrintGlobal(const char* name)
{
    struct SLocation : CObjectMediator {
        void SetLocation(const SDwarfLocation* location) override
        {
            address = location ? location->value : 0;
        }
        uint32_t address = 0;
    } location;
    CDebugObject* variable = FindGlobalVariable(&location, name);
    if (!variable) {
        std::printf("%s: no such global\n", name);
        return;
    }
    std::string type;
    GetTypeText(type, GetEntryType(variable));
    std::printf("%s: type %s at 0x%08x\n", name, type.c_str(), location.address);
}

void PrintFunctionAt(uint32_t address)
{
    SCodeRange range{};
    CEntrySubProgram* function = FindFunctionByAddress(&range, address);
    std::string name;
    if (function)
        GetFunctionDisplayName(name, function);
    if (name.empty() && function && function->GetName())
        name = function->GetName();
    std::printf("0x%08x: %s\n", address, function ? name.c_str() : "no function");
}

// The seconds since a start, for the answers that print the time they took apart from the load.
double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void PrintFunction(const char* name)
{
    const auto start = std::chrono::steady_clock::now();
    CEntrySubProgram* function = FindFunctionByName(nullptr, name);
    const double seconds = SecondsSince(start);
    if (!function) {
        std::printf("%s: no such function (%.3f s)\n", name, seconds);
        return;
    }
    std::printf("%s: function at 0x%08x (%.3f s)\n", name, function->lowAddress, seconds);
}

void PrintNameAddress(const char* name)
{
    const auto start = std::chrono::steady_clock::now();
    SNamedAddress named;
    const bool found = FindAddressOfName(name, named);
    const double seconds = SecondsSince(start);
    if (!found) {
        std::printf("%s: no such name (%.3f s)\n", name, seconds);
        return;
    }
    std::printf("%s: at 0x%08x%s (%.3f s)\n", name, named.address, named.entry ? "" : " (symbol table)",
                seconds);
}

struct SCountingMediator : CObjectMediator {
    void Emit() override { ++items; }
    long items = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s load|answers|frame|symbols PROGRAM [arguments]\n", argv[0]);
        return 2;
    }
    bool programSlot = false;
    if (std::strcmp(argv[1], "-p") == 0) {
        programSlot = true;
        ++argv, --argc;
        if (argc < 3)
            return 2;
    }
    const std::string mode = argv[1];
    try {
        if (!programSlot)
            EnterKernelSlot();
        LoadProgramFile(GetNullProgressMonitor(), argv[2]);
        if (mode == "answers") {
            PrintLine(argc > 3 ? argv[3] : "start_kernel");
            PrintVariables(argc > 4 ? argv[4] : "schedule");
        } else if (mode == "frame") {
            if (argc < 4) {
                std::fprintf(stderr, "frame needs a PC\n");
                return 2;
            }
            PrintFrame(static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 0)));
        } else if (mode == "symbols" && programSlot) {
            const SProgramSymbolIndex& index = GetProgramSymbolIndex();
            size_t functions = 0;
            for (const SIndexedUnit& unit : index.units)
                functions += unit.functions.size();
            std::printf("%zu units, %zu functions, %zu global variables, %zu labels\n", index.units.size(),
                        functions, index.variables.size(), index.labels.size());
        } else if (mode == "symbols") {
            SCountingMediator functions, variables;
            ReportFunctions(&functions);
            ReportGlobalVariables(&variables);
            std::printf("%ld function items, %ld global variables\n", functions.items, variables.items);
        } else if (mode == "first") {
            PrintLine(argc > 3 ? argv[3] : "start_kernel");
            PrintGlobal(argc > 4 ? argv[4] : "init_task");
            uint32_t pc = argc > 5 ? static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 0)) : 0;
            if (!pc)
                if (CEntrySubProgram* schedule = FindFunctionByName(nullptr, "schedule"))
                    pc = schedule->lowAddress + 8;
            PrintFunctionAt(pc);
        } else if (mode == "missing") {
            PrintGlobal(argc > 3 ? argv[3] : "no_such_global_anywhere");
        } else if (mode == "function") {
            PrintFunction(argc > 3 ? argv[3] : "sys_getresuid16");
        } else if (mode == "name") {
            PrintNameAddress(argc > 3 ? argv[3] : "sys_getresuid16");
        } else if (mode != "load") {
            std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
            return 2;
        }
    } catch (const CError& error) {
        std::printf("error %d\n", error.GetCode());
        return 1;
    }
    // The process ends with the program still loaded, as the debugger's would: the system takes
    // the memory back, so the unload is not part of what is measured.
    std::fflush(stdout);
    std::_Exit(0);
}
