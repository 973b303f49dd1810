#pragma once
// Helpers shared by the program-file tests: the fixture programs, running the binutils oracles,
// and loading a program through every reader in the order the program loader uses.

#include "debuginfo/AttributeReader.h"
#include "debuginfo/CallFrame.h"
#include "debuginfo/CompilationUnit.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/Entries.h"
#include "debuginfo/SymbolScan.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace fixture {

inline const std::vector<std::string>& ProgramNames()
{
    static const std::vector<std::string> names = {"le_O0",        "le_O2", "le_O0_strict",
                                                   "le_O2_strict", "be_O0", "be_O2"};
    return names;
}

inline std::string ProgramPath(const std::string& name)
{
    return std::string(TEVRIN_FIXTURES) + "/sh/" + name;
}

// The standard output of a command, and whether it ran with exit status 0.
inline bool RunCommand(const std::string& command, std::string& output)
{
    output.clear();
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return false;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    return pclose(pipe) == 0;
}

inline bool HaveTool(const std::string& tool)
{
    std::string output;
    return RunCommand("command -v " + tool, output);
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

inline std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Everything the program loader reads from one file, in its order.
struct SLoadedProgram {
    std::unique_ptr<CELFFileReader> reader;
    std::unique_ptr<CELFHeader> header;
    std::unique_ptr<CProgramHeaderList> segments;
    std::unique_ptr<CSectionHeaderList> sections;
    std::unique_ptr<CELFSymbolList> symbols;
    std::unique_ptr<CAbbreviationList> abbreviations;
    std::unique_ptr<CCompilationUnitList> units;
    std::unique_ptr<CDebugFrameList> frames;
    CAddressRangeList executable;

    // Every unit read at load by default, so that a test can look into each unit's entry lists; the
    // program loader's own reading (on first query) is asked for by name.
    void Load(std::unique_ptr<CELFFileReader> file, EUnitReading reading = UNITS_AT_LOAD)
    {
        reader = std::move(file);
        header = std::make_unique<CELFHeader>(*reader);
        segments = std::make_unique<CProgramHeaderList>(*reader, *header);
        sections = std::make_unique<CSectionHeaderList>(*reader, *header);
        symbols = std::make_unique<CELFSymbolList>(*reader, *sections);
        abbreviations = std::make_unique<CAbbreviationList>(*reader, *sections);
        units = std::make_unique<CCompilationUnitList>(*reader, *sections, *abbreviations, reading);
        sections->CollectExecutableRanges(executable);
        units->BuildCodeRanges(executable);
    }

    void Load(const std::string& path, EUnitReading reading = UNITS_AT_LOAD)
    {
        Load(std::make_unique<CELFFileReader>(GetNullProgressMonitor(), path.c_str()), reading);
    }

    // The call-frame information as the program loader reads it after the units: .debug_frame,
    // else .eh_frame, with the first unit's address size and producer.
    void LoadFrames()
    {
        const CSectionHeader* section = sections->FindSectionOrNull(SHT_PROGBITS_TYPE, ".debug_frame");
        const bool ehFrame =
            !section && (section = sections->FindSectionOrNull(SHT_PROGBITS_TYPE, ".eh_frame"));
        const bool haveUnit = units->GetCount() > 0;
        frames = std::make_unique<CDebugFrameList>(*reader, haveUnit ? (*units)[0].addressSize : 4,
                                                   haveUnit ? (*units)[0].producerClass : PRODUCER_OTHER,
                                                   section, ehFrame);
    }
};

}  // namespace fixture

namespace fixture {

inline std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (FILE* file = fopen(path.c_str(), "rb")) {
        uint8_t buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        fclose(file);
    }
    return bytes;
}

// A reader over bytes in memory; the bytes must outlive it.
inline std::unique_ptr<CELFFileReader> ReaderOver(std::vector<uint8_t>& bytes)
{
    static uint8_t empty = 0;
    FILE* stream = fmemopen(bytes.empty() ? &empty : bytes.data(), bytes.size(), "rb");
    return std::make_unique<CELFFileReader>(GetNullProgressMonitor(), stream);
}

// Runs the whole load over the bytes; returns the CError code, 0 on success.
inline int LoadCode(std::vector<uint8_t>& bytes, EUnitReading reading = UNITS_AT_LOAD)
{
    try {
        SLoadedProgram program;
        program.Load(ReaderOver(bytes), reading);
        return 0;
    } catch (const CError& error) {
        return error.GetCode();
    }
}

// Every entry below an entry: names, types and sizes as the views ask for them.
inline void WalkEntries(CDebugObject* entry, int depth = 0)
{
    if (depth > 64)
        return;
    for (int32_t i = 0; i < entry->GetChildCount(); ++i) {
        CDebugObject* child = entry->GetChild(i);
        GetEntryName(child);
        if (CDebugObject* type = child->GetType())
            type->GetSize();
        WalkEntries(child, depth + 1);
    }
}

// The same bytes with every unit read on its first query: each unit scanned for the symbol lists
// (the scan ends a unit it cannot read without a code), then each read from the last to the first
// (references lead into units not read yet), walked, and given back; then a name query through the
// root. A unit that cannot be read is passed over; returns the CError code of the load, 0 on
// success.
inline int LoadOnDemandAndWalkCode(std::vector<uint8_t>& bytes)
{
    try {
        SLoadedProgram program;
        program.Load(ReaderOver(bytes), UNITS_ON_FIRST_QUERY);
        CCompilationUnitList& units = *program.units;
        CSymbolScanCache cache;
        SUnitSymbols symbols;
        for (int32_t u = 0; u < units.GetCount(); ++u)
            ScanUnitSymbols(units, u, symbols, cache);
        for (int32_t u = units.GetCount() - 1; u >= 0; --u) {
            CUnitVisit visit(units, u);
            if (visit.unit.EnsureParsed())
                WalkEntries(&visit.unit.compileUnit);
        }
        SNameQuery query;
        query.tag = DW_TAG_SubProgram;
        query.name = "main";
        units.GetRoot().FindByName(&query);
        return 0;
    } catch (const CError& error) {
        return error.GetCode();
    }
}

// Runs the whole load over the bytes, frames included, then every line program of every unit as
// the source views do; returns the CError code, 0 on success. The units are then read on first
// query too (LoadOnDemandAndWalkCode); a code other than 8 or 9 from that is returned instead.
inline int LoadAndWalkCode(std::vector<uint8_t>& bytes)
{
    const int onDemand = LoadOnDemandAndWalkCode(bytes);
    if (onDemand != 0 && onDemand != ERR_BAD_DATA && onDemand != ERR_NOT_SUPPORTED)
        return onDemand;
    try {
        SLoadedProgram program;
        program.Load(ReaderOver(bytes));
        program.LoadFrames();
        CCompilationUnitList& units = *program.units;
        for (int32_t u = 0; u < units.GetCount(); ++u) {
            CCompilationUnit& unit = units[u];
            CMemoryReader decoders(units.GetDecoders(), nullptr, 0);
            CLineStateMachine machine(decoders, unit.addressSize, *unit.compileUnit.statementProgram);
            machine.FindLineForAddress(0xFFFFFFFF, 0);
        }
        return 0;
    } catch (const CError& error) {
        return error.GetCode();
    }
}

}  // namespace fixture
