#pragma once
// The statement programs of .debug_line: one header (directories, file names, opcode parameters)
// and one byte program per compilation unit, and the line-number state machine that runs a
// program to map addresses to source lines and back. No row table is stored: every search runs
// the program again from its first byte.

#include "debuginfo/ElfReader.h"
#include "debuginfo/MemoryReader.h"
#include "debuginfo/StableList.h"

#include <cstdint>
#include <vector>

class CMixedCodeMap;
class CCodeAddressList;

// The line-table row that covers an address, as a source-level step sees it: the row's file, line
// and start address, where the next row of its sequence begins, and whether it is a statement.
struct SLineRow {
    int unit = 0;
    uint32_t file = 0;
    uint32_t line = 0;
    uint32_t address = 0;
    uint32_t end = 0;
    bool statement = false;
};

struct CProgramFileName {
    const char* directory = nullptr;
    const char* name = nullptr;
};

class CProgramDirectoryList : public TCArenaArray<const char*> {
    using TCArenaArray<const char*>::TCArenaArray;
};
class CProgramFileNameList : public TCArenaArray<CProgramFileName> {
    using TCArenaArray<CProgramFileName>::TCArenaArray;
};

// The directories and file names of a header while it is read, before they go into the arena at
// their count (kept from header to header, so that their room is reused).
struct SHeaderNames {
    std::vector<const char*> directories;
    std::vector<CProgramFileName> fileNames;
};

class CStatementProgram {
public:
    // Reads one header from the window of its unit (the bytes after the unit length); its
    // directories and file names go into the arena, read through names.
    CStatementProgram(uint32_t offset, CMemoryReader& unit, CBlockArena& arena, SHeaderNames& names);

    uint32_t GetOffset() const { return offset; }
    uint16_t GetVersion() const { return version; }
    uint8_t GetMinimumInstructionLength() const { return minimumInstructionLength; }
    uint8_t GetDefaultIsStmt() const { return defaultIsStmt; }
    int8_t GetLineBase() const { return lineBase; }
    uint8_t GetLineRange() const { return lineRange; }
    uint8_t GetOpcodeBase() const { return opcodeBase; }
    // Operand count of a standard opcode from 1 to opcode base - 1.
    uint8_t GetStandardOpcodeLength(uint32_t opcode) const { return standardOpcodeLengths[opcode - 1]; }
    const CProgramDirectoryList& GetDirectories() const { return directories; }
    const CProgramFileNameList& GetFileNames() const { return fileNames; }
    const uint8_t* GetProgram() const { return program; }
    uint32_t GetProgramLength() const { return programLength; }

private:
    uint32_t offset;
    uint16_t version = 0;
    uint8_t minimumInstructionLength = 0;
    uint8_t defaultIsStmt = 0;
    int8_t lineBase = 0;
    uint8_t lineRange = 0;
    uint8_t opcodeBase = 0;
    const uint8_t* standardOpcodeLengths = nullptr;  // opcode base - 1 bytes in the section
    CProgramDirectoryList directories;
    CProgramFileNameList fileNames;
    const uint8_t* program = nullptr;
    uint32_t programLength = 0;
};

// Every statement program of a program: the headers and their directory and file-name lists live
// in the list's arena (a large program has a thousand headers naming a hundred files each).
class CLineInformationList : private SBlockArenaHolder, public TCStableList<CStatementProgram, 32> {
public:
    // Reads every statement program of the section (the section stays owned by the caller).
    CLineInformationList(const SByteOrderDecoders& decoders, const CSectionData* section);

    // The program whose unit starts at this .debug_line offset, null when none.
    CStatementProgram* FindProgram(uint32_t offset);
};

class CLineStateMachine : public CMemoryReader {
public:
    CLineStateMachine(const CMemoryReader& decodersOf, uint32_t addressSize,
                      const CStatementProgram& program);

    // Runs the program to the next row: true with the registers holding it, false at the end of
    // a sequence (the address then holds the sequence's end) or of the program bytes.
    bool Step();

    bool FindAddressForLine(uint32_t wantedFile, uint32_t wantedLine);
    // The line of an address as FindRowCovering finds its row: the registers get the row's address,
    // file and line. Among rows at one address a statement row goes before the rows after it.
    bool FindLineForAddress(uint32_t wantedAddress, uint32_t lowerBound);
    bool FindAddress(uint32_t wantedAddress);
    // The row covering the address (file, line, start, end and statement flag into row; the
    // unit is left as it is): of the rows at the greatest row address not above it and not below
    // lowerBound, the last statement row, or the last row when none is a statement. A row that
    // repeats the line of the row before it while that line has a discriminator is part of that
    // row. False when no row covers the address or it belongs to line 0.
    bool FindRowCovering(uint32_t wantedAddress, uint32_t lowerBound, SLineRow& row);
    // The code ranges of the map's file: each address's code up to the next row address goes to
    // the row FindRowCovering would give there (a statement row before the rows after it), and
    // every other statement row at that address gets an empty range (its line has a statement there
    // though the code belongs to another row). Rows a sequence ends on are left out.
    void FillCodeMap(CMixedCodeMap& map);
    // The addresses of the statement rows of a line, in program order, as a line table reader that
    // keeps only positions of code sees them: rows of line 0, rows that repeat their line with a
    // discriminator, rows a sequence ends on, and rows that a statement row of another file at the
    // same address follows are left out.
    void CollectLineStatements(uint32_t wantedFile, uint32_t wantedLine, std::vector<uint32_t>& addresses);
    void CollectStatementAddresses(CCodeAddressList& list);

    // Back to the first byte with the registers at their initial values.
    void Restart();

    uint32_t address = 0;
    uint32_t file = 1;
    uint32_t line = 1;
    uint32_t column = 0;
    uint8_t isStmt = 0;
    uint8_t basicBlock = 0;
    // The discriminator of the row being built, and whether the current line has had one that is
    // not 0 since the line last changed (rows of such a line repeated at later addresses are one
    // statement's basic blocks, not new positions of the line).
    uint32_t discriminator = 0;
    bool lineHasDiscriminator = false;

private:
    void ResetRegisters();
    void AdvanceLine(int32_t delta);

    const CStatementProgram* header;
};
