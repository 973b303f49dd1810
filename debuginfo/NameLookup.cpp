// Names typed where an address is asked for: the debug information's functions and global
// variables, with the program file's symbol table as the answer for names no unit holds.

#include "debuginfo/AccessLayer.h"

#include "debuginfo/Entries.h"
#include "debuginfo/ProgramRecord.h"

namespace {

constexpr uint8_t kObjectSymbol = 1;
constexpr uint8_t kFunctionSymbol = 2;

bool FindFunctionAddress(const char* name, SNamedAddress& out)
{
    CEntrySubProgram* function = FindFunctionByName(nullptr, name);
    if (!function)
        return false;
    out.address = function->lowAddress;
    out.entry = function;
    return true;
}

bool FindVariableAddress(const char* name, SNamedAddress& out)
{
    struct SAddressMediator : CObjectMediator {
        void SetLocation(const SDwarfLocation* location) override
        {
            address = location ? location->value : 0;
        }
        uint32_t address = 0;
    } mediator;
    CDebugObject* variable = FindGlobalVariable(&mediator, name);
    if (!variable)
        return false;
    out.address = mediator.address;
    out.entry = variable;
    return true;
}

}  // namespace

const SELFNamedSymbol* FindProgramSymbol(const char* name)
{
    const CCompilationUnitList* units = GetCurrentUnitList();
    return units && units->elfSymbols ? units->elfSymbols->Find(name) : nullptr;
}

bool FindAddressOfName(const char* name, SNamedAddress& out)
{
    out = SNamedAddress{};
    if (!name || !*name || !GetCurrentUnitList())
        return false;
    // The symbol's type tells which entries to look for: a function symbol names no variable,
    // an object symbol no function.
    const SELFNamedSymbol* symbol = FindProgramSymbol(name);
    const bool function = !symbol || symbol->type != kObjectSymbol;
    const bool variable = !symbol || symbol->type != kFunctionSymbol;
    if ((function && FindFunctionAddress(name, out)) || (variable && FindVariableAddress(name, out)))
        return true;
    if (!symbol)
        return false;
    out.address = symbol->value;
    return true;
}

bool FindAddressOfTypedName(const std::string& text, uint32_t& address)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return false;
    const std::string name = text.substr(first, text.find_last_not_of(" \t") + 1 - first);
    SNamedAddress named;
    if (!FindAddressOfName(name.c_str(), named))
        return false;
    address = named.address;
    return true;
}
