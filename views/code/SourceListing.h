#pragma once
// The text model behind the code view. In one SourceTextBuffer it builds one of three listings
// and keeps the maps that tie listing lines to source lines and to code addresses:
// - the source listing: the source file's lines, nothing else;
// - the mixed listing: each source line followed by the disassembly of the code the line table
//   gives for it (further ranges of the same line after a blank separator line; rows beyond the
//   end of the file, or all rows when the file cannot be read, as trailing disassembly);
// - the disassembly listing: the disassembly of a list of code ranges (the code of a compile
//   unit, or a window of target memory), decoding restarted at every statement address.
//
// The code is read from the code view's memory image through the disassembler (the process-wide
// one unless a test gives its own); the line-table rows come from the debug-information engine
// (FillSourceCodeMap, GetUnitCodeRanges, FillStatementAddresses). Every disassembly line begins
// with the instruction's address as 8 uppercase hexadecimal digits, and the model reads
// addresses back from its own text. Listing and source lines are counted from 0 here.
//
// Toolkit-free; used on the user-interface thread only, like the disassembler.

#include "debuginfo/CodeMap.h"
#include "foundation/Containers.h"
#include "views/code/SourceTextBuffer.h"

#include <cstdint>

class CMemoryChunk;
struct DisasmState;

// After each source line that received disassembly: source lines read and listing lines written
// so far. Between two points source and listing lines advance one for one.
struct SMixedSourcePoint {
    int32_t sourceLines;
    int32_t listingLines;
};

class CMixedSourceMap : public TCArrayList<SMixedSourcePoint, 16> { };

// What the model reports about one listing line.
struct SLineInfo {
    int32_t sourceLine = 0;
    uint32_t address = 0;
    bool hasAddress = false;
    bool isDisassemblyLine = false;
    // The line lies after an earlier code range of the same source line (the blank separator).
    bool afterRange = false;
    // The line lies in the source part (above the trailing disassembly of the mixed listing).
    bool inSourcePart = false;
};

struct SCodeSpan {
    uint32_t address = 0;
    uint32_t length = 0;
};

class SourceListing : public SourceTextBuffer {
public:
    static constexpr uint32_t kGrowthStep = 0x10000;
    static constexpr uint32_t kLineHeadroom = 256;

    SourceListing();

    // The disassembler the builders use; the process-wide one by default.
    void SetDisassembler(DisasmState* state);
    DisasmState& Disassembler() { return *disassembler; }

    // --- building (each false only when memory cannot be had; CError 1 from the allocators) -----
    // The source listing. The caller has filled the code map with the file's rows.
    bool LoadSource(const char* path);
    // The mixed listing. Same precondition; the rows' code must be in the disassembler's image.
    bool BuildMixedListing(const char* path);
    // The disassembly listing of the code map's ranges, split at the statement addresses. The
    // caller fills the code map (GetUnitCodeRanges, or one entry per block of a memory image)
    // and the statement addresses.
    bool BuildDisassemblyListing();
    // Empty text, no line, maps cleared (unit and file 0), only the end entry {0, 0, 0, 0}.
    void Reset();

    CMixedCodeMap& GetCodeMap() { return codeMap; }
    const CMixedCodeMap& GetCodeMap() const { return codeMap; }
    const CMixedSourceMap& GetSourceMap() const { return sourceMap; }
    CCodeAddressList& GetStatementAddresses() { return statementAddresses; }
    uint32_t GetSourceLines() const { return sourceLines; }
    uint32_t GetSourcePartLines() const { return sourcePartLines; }

    // --- lookups (0-based listing lines) ------------------------------------------------------------
    uint32_t SourceToListing(uint32_t sourceLine) const;
    uint32_t ListingToSource(uint32_t listingLine) const;
    SLineInfo GetLineInfo(uint32_t listingLine);
    // The first code range; length 0 when the code map holds fewer than 2 entries.
    SCodeSpan GetFirstRange() const;
    // The address of the first code range whose line is at or after the line.
    bool FindAddressAtOrAfter(uint32_t line, uint32_t* address) const;
    // The line of the code range starting nearest at or before the address (the later range on a
    // tie); 0 when no range does. Empty ranges hold no code and are passed over; the length is
    // not checked otherwise.
    uint32_t RangeLineOfAddress(uint32_t address) const;
    // The listing line whose disassembly covers the address, and that line's own address; 0 and
    // address 0 when none does.
    uint32_t ExactLineOfAddress(uint32_t address, uint32_t* lineAddress);
    // Some entry's line equals it (in the source listing: the line has code).
    bool LineStartsRange(uint32_t line) const;
    // Some entry holds it as a disassembly line.
    bool LineInRange(uint32_t line) const;
    // The address of the first entry whose line equals it.
    bool AddressOfSourceLine(uint32_t line, uint32_t* address) const;
    // The address written at the start of a disassembly line.
    bool AddressOfListingLine(uint32_t line, uint32_t* address);
    // The value of the first 8 characters as uppercase hexadecimal digits.
    static uint32_t ParseLineAddress(const char* line);
    // The text of a listing line (an empty text beyond the last line).
    const char* GetLine(uint32_t line);

    // --- the disassembler's set-up, passed through for the code view -------------------------------
    void BuildDecodeTable();
    void SelectFetchByteOrder();
    bool SetFpuMode(uint32_t fpscr);
    void SetCoreCodeImage(int core, CMemoryChunk* image);

private:
    // Entries without the end entry.
    int32_t RangeCount() const;
    void RemoveEndEntry();
    void DropRowsWithoutLine();
    void AppendEndEntry(uint32_t lines);
    // Makes room for one more disassembly line.
    void EnsureLineRoom();
    void WriteDisassemblyLine();
    void WriteBlankLine();
    void DisassembleRange(SMixedCodeRange& entry);
    void DisassembleNextRange(SMixedCodeRange& entry);
    void DisassembleSplitRange(SMixedCodeRange& entry, bool separate);
    void FinishText();
    // The line-address reader's cursor.
    const char* LineText(uint32_t line);

    DisasmState* disassembler;
    uint32_t sourceLines = 0;
    uint32_t sourcePartLines = 0;
    uint32_t usedBytes = 0;
    uint32_t writeOffset = 0;
    int32_t statementCursor = 0;
    CMixedCodeMap codeMap;
    CMixedSourceMap sourceMap;
    CCodeAddressList statementAddresses;
    bool hasEndEntry = false;

    SLineCursor lookupCursor;
    uint32_t lookupLine = 0;
    bool lookupValid = false;
};
