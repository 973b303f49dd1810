// The resolve steps of the entries that take something from their compilation unit once it is
// read: the unit's base address under a lexical block's range list, the unit's address size as a
// pointer's size when the entry gives none. Apart from Entries.cpp, whose reading steps see only
// the unit's header through the attribute reader.

#include "debuginfo/CompilationUnit.h"
#include "debuginfo/Entries.h"

#include <utility>

void CEntryBaseLexicalBlock::Resolve(CCompilationUnit& unit)
{
    if (highAddress < lowAddress)
        std::swap(lowAddress, highAddress);
    // Range lists hold offsets from the unit's base address.
    const uint32_t base = unit.compileUnit.lowAddress;
    for (SAddressRange& range : ranges) {
        range.begin += base;
        range.end += base;
    }
}

void CEntryBasePointerType::Resolve(CCompilationUnit& unit)
{
    if (byteSize == 0)
        byteSize = unit.addressSize;
}

void CEntryBasePointerToMemberType::Resolve(CCompilationUnit& unit)
{
    if (byteSize == 0)
        byteSize = unit.addressSize;
}
