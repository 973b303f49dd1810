/*
 * Writes a listing as consecutive NUL-terminated lines in one growing block and records beside it
 * which lines belong to which code range. The builders first take the end entry out of the code
 * map, then write the text, renumber the map's entries to listing lines and put the end entry back
 * with the final line count. The lookups combine the code map, the source map and addresses parsed
 * back from the text. They reach the text through a cached line cursor, which the builders and
 * Reset invalidate because line offsets change.
 */
#include "views/code/SourceListing.h"

#include "disasm/Disassembler.h"

#include <cstring>

namespace {

// The sum is made in 64 bits so that sizes near 4 GB do not wrap. 1 becomes 0x10000, 0x10001
// becomes 0x20000 and 0 stays 0; larger results stop at 0xFFFF0000, the greatest multiple of the
// step that fits 32 bits.
uint32_t RoundUpToGrowthStep(uint64_t bytes)
{
    const uint64_t step = SourceListing::kGrowthStep;
    const uint64_t rounded = (bytes + step - 1) / step * step;
    return rounded > 0xFFFF0000u ? 0xFFFF0000u : static_cast<uint32_t>(rounded);
}

bool IsEndEntry(const SMixedCodeRange& entry)
{
    return entry.address == 0 && entry.length == 0 && entry.line == entry.endLine;
}

}  // namespace

SourceListing::SourceListing() : disassembler(&GetDisasmState()) { }

// A null state goes back to the process-wide disassembler, so the pointer can be used without a
// check.
void SourceListing::SetDisassembler(DisasmState* state) { disassembler = state ? state : &GetDisasmState(); }

// ---- the code map's end entry ------------------------------------------------------------------

int32_t SourceListing::RangeCount() const
{
    // The end entry is added last, so leaving off one entry leaves the real ranges.
    const int32_t count = codeMap.GetCount();
    return hasEndEntry && count > 0 ? count - 1 : count;
}

void SourceListing::RemoveEndEntry()
{
    // The owner may have refilled the map since the last build (then the end entry is gone), or
    // inserted ranges after a Reset (then {0, 0, 0, 0} sorts before ranges of line 0).
    if (hasEndEntry)
        for (int32_t i = codeMap.GetCount() - 1; i >= 0; --i)
            if (IsEndEntry(codeMap[i])) {
                codeMap.RemoveAt(i);
                break;
            }
    hasEndEntry = false;
}

// The end entry's line is the total line count, one past the last listing line. The previous one
// is taken out first so that rebuilding does not pile them up.
void SourceListing::AppendEndEntry(uint32_t lines)
{
    RemoveEndEntry();
    // Added past the ordered insertion, which drops ranges of length 0.
    codeMap.Add(SMixedCodeRange{lines, lines, 0, 0});
    hasEndEntry = true;
}

// ---- building ----------------------------------------------------------------------------------

void SourceListing::Reset()
{
    ReleaseBlock();
    longestLine = 0;
    sourceLines = 0;
    sourcePartLines = 0;
    usedBytes = 0;
    writeOffset = 0;
    codeMap.Clear();
    codeMap.SetUnitIndex(0);
    codeMap.SetFileNumber(0);
    hasEndEntry = false;
    AppendEndEntry(0);
    sourceMap.Clear();
    statementAddresses.Clear();
    lookupValid = false;
}

void SourceListing::DropRowsWithoutLine()
{
    // A line-table row of line 0 belongs to no source line. Such rows sort first; left in place
    // they would turn into line -1 here, and would stop the mixed build from matching any row.
    int32_t rows = 0;
    while (rows < codeMap.GetCount() && codeMap[rows].line == 0)
        ++rows;
    if (rows > 0)
        codeMap.RemoveAt(0, rows);
}

bool SourceListing::LoadSource(const char* path)
{
    // The end entry has to go before the renumbering below, which takes 1 from the line of
    // whatever the map holds.
    RemoveEndEntry();
    DropRowsWithoutLine();
    lookupValid = false;
    if (!LoadFile(path))
        return false;
    // The rows' 1-based lines become 0-based source lines, which are also the listing lines.
    for (SMixedCodeRange& entry : codeMap)
        --entry.line;
    sourceLines = lineCount;
    sourcePartLines = lineCount;
    // The extra NUL after the last line counts as used, and writeOffset stands on it.
    usedBytes = textEnd + 1;
    writeOffset = textEnd;
    AppendEndEntry(lineCount);
    sourceMap.Clear();
    return true;
}

// Doubles as the bounds check for the writers, which test nothing themselves; kLineHeadroom must
// cover the longest line the disassembler can write. With 0xFF80 bytes used, 0x10080 are wanted,
// so a block of 0x10000 grows to 0x20000.
void SourceListing::EnsureLineRoom()
{
    if (static_cast<uint64_t>(Capacity()) >= static_cast<uint64_t>(usedBytes) + kLineHeadroom)
        return;
    ResizeBlock(RoundUpToGrowthStep(static_cast<uint64_t>(usedBytes) + kLineHeadroom));
}

void SourceListing::WriteDisassemblyLine()
{
    // Growing may move the block, so the line pointer is taken only afterwards.
    EnsureLineRoom();
    char* line = text + writeOffset;
    char* after = disassembler->DisassembleLine(line);
    // The returned pointer stands past the line's NUL, so the count includes it and the next line
    // begins right there.
    const uint32_t bytes = static_cast<uint32_t>(after - line);
    usedBytes += bytes;
    writeOffset += bytes;
    const uint32_t width = LineWidth(line);
    if (width > longestLine)
        longestLine = width;
    ++lineCount;
}

void SourceListing::WriteBlankLine()
{
    EnsureLineRoom();
    text[writeOffset++] = '\0';
    ++usedBytes;
    ++lineCount;
}

// Turns a row of the line table into a range of listing lines: line is the first disassembly line
// and endLine one past the last. The length becomes what the disassembler really went through,
// which may differ from what was asked.
void SourceListing::DisassembleRange(SMixedCodeRange& entry)
{
    entry.line = lineCount;
    disassembler->SetDisasmRange(entry.address, entry.length);
    while (disassembler->FetchNextOpcode())
        WriteDisassemblyLine();
    entry.endLine = lineCount;
    entry.length = disassembler->GetDisassembledLength();
}

void SourceListing::DisassembleNextRange(SMixedCodeRange& entry)
{
    disassembler->SetDisasmRange(entry.address, entry.length);
    // The first opcode is fetched before anything is written, so a range that yields no
    // instruction leaves no stray separator, only an empty line range.
    if (!disassembler->FetchNextOpcode()) {
        entry.line = lineCount;
        entry.endLine = lineCount;
        entry.length = disassembler->GetDisassembledLength();
        return;
    }
    WriteBlankLine();
    // Taken after the blank line, which therefore lies outside the range; GetLineInfo relies on
    // this to recognise separators.
    entry.line = lineCount;
    do
        WriteDisassemblyLine();
    while (disassembler->FetchNextOpcode());
    entry.endLine = lineCount;
    entry.length = disassembler->GetDisassembledLength();
}

bool SourceListing::BuildMixedListing(const char* path)
{
    RemoveEndEntry();
    DropRowsWithoutLine();
    lookupValid = false;
    SourceLineReader reader;
    const uint32_t size = reader.Open(path);
    // A block that is already large enough is used again. The 2 extra bytes are for the NUL of a
    // last line and the NUL that ends the text.
    if (!ownedBlock || Capacity() < static_cast<uint64_t>(size) + 2) {
        uint32_t bytes = RoundUpToGrowthStep(static_cast<uint64_t>(size) + 2);
        if (bytes < kGrowthStep)
            bytes = kGrowthStep;
        AllocateBlock(bytes);
    }
    // The whole file is counted before it is read. EnsureLineRoom then keeps space for the source
    // lines still to come, which ReadLine writes without a check, however much disassembly is put
    // between them.
    usedBytes = size + 2;
    writeOffset = 0;
    lineCount = 0;
    longestLine = 0;
    sourceMap.Clear();
    if (sourceMap.GetCapacity() == 0)
        sourceMap.SetCapacity(16);
    // The starting point makes the lookups find a point at or before the first line.
    sourceMap.Add(SMixedSourcePoint{0, 0});

    const int32_t entryCount = codeMap.GetCount();
    int32_t current = 0;
    uint32_t sourceLine = 0;
    for (;;) {
        char* line = text + writeOffset;
        char* after = reader.ReadLine(line);
        if (after == line)
            break;
        writeOffset = static_cast<uint32_t>(after - text);
        const uint32_t width = LineWidth(line);
        if (width > longestLine)
            longestLine = width;
        ++lineCount;
        ++sourceLine;
        // The rows still carry 1-based source lines, and sourceLine has just been raised to the
        // 1-based number of this line. The rows must be sorted by line, since current moves on
        // only at a match.
        if (current < entryCount && codeMap[current].line == sourceLine) {
            DisassembleRange(codeMap[current++]);
            while (current < entryCount && codeMap[current].line == sourceLine)
                DisassembleNextRange(codeMap[current++]);
            sourceMap.Add(
                SMixedSourcePoint{static_cast<int32_t>(sourceLine), static_cast<int32_t>(lineCount)});
        }
    }
    // The file ended with a line end, so an empty last line follows. Its NUL is already within the
    // size + 2 counted above.
    if (reader.GetPendingPartner() != 0) {
        text[writeOffset++] = '\0';
        ++lineCount;
        ++sourceLine;
    }
    // Fixed before the trailing disassembly, which must not count as source.
    sourceLines = sourceLine;
    sourcePartLines = lineCount;

    // Rows beyond the last source line, or all rows of a file that could not be read.
    if (current < entryCount) {
        DisassembleRange(codeMap[current++]);
        while (current < entryCount)
            DisassembleNextRange(codeMap[current++]);
    }
    FinishText();
    // Closes the last step, so that trailing disassembly lies between two points like any other.
    sourceMap.Add(SMixedSourcePoint{static_cast<int32_t>(sourceLine), static_cast<int32_t>(lineCount)});
    AppendEndEntry(lineCount);
    return true;
}

// Decodes one range in pieces that begin at statement addresses. A range at 0x1000 of length 0x20
// with statements at 0x1000, 0x1008 and 0x1014 is asked for as 8, 12 and 12 bytes. The statement
// cursor runs on from range to range and never back, so ranges and statement addresses must both
// ascend.
void SourceListing::DisassembleSplitRange(SMixedCodeRange& entry, bool separate)
{
    const uint32_t start = entry.address;
    const int32_t statements = statementAddresses.GetCount();
    // A statement at the range's own start needs no split, hence the <=.
    while (statementCursor < statements && statementAddresses[statementCursor] <= start)
        ++statementCursor;

    uint32_t at = start;
    uint32_t left = entry.length;
    bool firstPiece = true;
    entry.line = lineCount;
    auto piece = [&](uint32_t length) {
        disassembler->SetDisasmRange(at, length);
        bool have = disassembler->FetchNextOpcode();
        // Only the first piece may be set apart by a blank line; the later ones continue the same
        // range.
        if (firstPiece && separate && have) {
            WriteBlankLine();
            entry.line = lineCount;
        }
        firstPiece = false;
        while (have) {
            WriteDisassemblyLine();
            have = disassembler->FetchNextOpcode();
        }
        // The next piece starts where decoding really stopped, not where the requested length
        // ended.
        const uint32_t consumed = disassembler->GetDisassembledLength();
        at += consumed;
        left -= consumed;
    };
    while (statementCursor < statements && statementAddresses[statementCursor] - at < left) {
        piece(statementAddresses[statementCursor] - at);
        ++statementCursor;
    }
    if (left != 0)
        piece(left);
    entry.endLine = lineCount;
    entry.length = at - start;
}

bool SourceListing::BuildDisassemblyListing()
{
    RemoveEndEntry();
    lookupValid = false;
    if (!ownedBlock || Capacity() < kGrowthStep)
        ResizeBlock(kGrowthStep);
    // Only the NUL that ends the text is counted so far.
    usedBytes = 1;
    writeOffset = 0;
    lineCount = 0;
    longestLine = 0;
    statementCursor = 0;
    const int32_t entryCount = codeMap.GetCount();
    for (int32_t i = 0; i < entryCount; ++i)
        DisassembleSplitRange(codeMap[i], i > 0);
    FinishText();
    AppendEndEntry(lineCount);
    sourceLines = 0;
    sourcePartLines = 0;
    sourceMap.Clear();
    return true;
}

void SourceListing::FinishText()
{
    // This NUL belongs to no line. Its offset, textEnd, is where line walking stops and what
    // LineText gives for a line out of range.
    text[writeOffset] = '\0';
    textEnd = writeOffset;
}

// ---- lookups -----------------------------------------------------------------------------------

uint32_t SourceListing::SourceToListing(uint32_t sourceLine) const
{
    const int32_t points = sourceMap.GetCount();
    if (sourceLine == 0)
        return 0;
    if (points == 0)
        return sourceLine;
    int32_t kept = -1;
    for (int32_t i = 0; i < points && static_cast<uint32_t>(sourceMap[i].sourceLines) <= sourceLine; ++i)
        kept = i;
    if (kept < 0)
        return sourceLine;
    // At or past the closing point there is no step to count in, so the last listing line is
    // given.
    if (kept == points - 1)
        return lineCount > 0 ? lineCount - 1 : 0;
    return sourceLine - sourceMap[kept].sourceLines + sourceMap[kept].listingLines;
}

uint32_t SourceListing::ListingToSource(uint32_t listingLine) const
{
    const int32_t points = sourceMap.GetCount();
    if (points == 0)
        return listingLine;
    int32_t kept = -1;
    for (int32_t i = 0; i < points; ++i) {
        const SMixedSourcePoint& point = sourceMap[i];
        if (static_cast<uint32_t>(point.listingLines) > listingLine) {
            if (kept < 0)
                return listingLine;
            const SMixedSourcePoint& before = sourceMap[kept];
            const uint32_t inStep = before.sourceLines + (listingLine - before.listingLines);
            // When the file could not be read, the closing point has 0 source lines and the
            // subtraction would wrap.
            const uint32_t lastBefore = point.sourceLines > 0 ? point.sourceLines - 1 : 0;
            return inStep < lastBefore ? inStep : lastBefore;
        }
        kept = i;
    }
    return lineCount > 0 ? lineCount - 1 : 0;
}

SLineInfo SourceListing::GetLineInfo(uint32_t listingLine)
{
    SLineInfo info;
    info.sourceLine = static_cast<int32_t>(ListingToSource(listingLine));
    uint32_t pointLines = 0;
    for (const SMixedSourcePoint& point : sourceMap) {
        if (static_cast<uint32_t>(point.listingLines) > listingLine)
            break;
        pointLines = point.listingLines;
    }
    const int32_t count = RangeCount();
    int32_t passed = 0;
    for (int32_t i = codeMap.FindFirstFrom(pointLines); i < count; ++i) {
        const SMixedCodeRange& entry = codeMap[i];
        if (entry.line > listingLine) {
            info.address = entry.address;
            info.hasAddress = true;
            break;
        }
        if (listingLine < entry.endLine) {
            // The range knows only its start address, so the line's own address is read from its
            // text.
            info.address = ParseLineAddress(LineText(listingLine));
            info.hasAddress = true;
            info.isDisassemblyLine = true;
            break;
        }
        ++passed;
    }
    info.afterRange = passed > 0;
    info.inSourcePart = listingLine < sourcePartLines;
    return info;
}

SCodeSpan SourceListing::GetFirstRange() const
{
    if (codeMap.GetCount() < 2)
        return SCodeSpan{codeMap.GetCount() > 0 ? codeMap[0].address : 0, 0};
    return SCodeSpan{codeMap[0].address, codeMap[0].length};
}

bool SourceListing::FindAddressAtOrAfter(uint32_t line, uint32_t* address) const
{
    const int32_t i = codeMap.FindFirstFrom(line);
    // The end entry has a line too, but a hit on it means that no code follows.
    if (i >= RangeCount())
        return false;
    *address = codeMap[i].address;
    return true;
}

uint32_t SourceListing::RangeLineOfAddress(uint32_t address) const
{
    const int32_t count = RangeCount();
    int32_t best = -1;
    uint32_t bestDistance = 0;
    // The map is ordered by line and not by address, so the ranges are all looked at. For ranges
    // at 0x1000 and 0x1040, address 0x1048 chooses the second at distance 8.
    for (int32_t i = 0; i < count; ++i) {
        const SMixedCodeRange& entry = codeMap[i];
        if (entry.address > address || entry.length == 0)
            continue;
        const uint32_t distance = address - entry.address;
        if (best < 0 || distance <= bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best < 0 ? 0 : codeMap[best].line;
}

uint32_t SourceListing::ExactLineOfAddress(uint32_t address, uint32_t* lineAddress)
{
    const int32_t count = RangeCount();
    for (int32_t i = 0; i < count; ++i) {
        const SMixedCodeRange entry = codeMap[i];
        // The unsigned difference tests both ends at once: an address below the range wraps to a
        // large value and fails as well.
        if (address - entry.address >= entry.length || entry.endLine <= entry.line)
            continue;
        // Instructions take at least 2 bytes: the line cannot lie further down than this.
        uint32_t line = entry.line + (address - entry.address) / 2;
        if (line > entry.endLine - 1)
            line = entry.endLine - 1;
        if (line >= lineCount)
            break;
        for (;;) {
            const uint32_t here = ParseLineAddress(LineText(line));
            if (here <= address) {
                if (lineAddress)
                    *lineAddress = here;
                return line;
            }
            if (line == entry.line)
                break;
            --line;
        }
    }
    if (lineAddress)
        *lineAddress = 0;
    return 0;
}

bool SourceListing::LineStartsRange(uint32_t line) const
{
    const int32_t i = codeMap.FindFirstFrom(line);
    return i < RangeCount() && codeMap[i].line == line;
}

bool SourceListing::LineInRange(uint32_t line) const
{
    const int32_t count = RangeCount();
    for (int32_t i = codeMap.FindFirstEndingAfter(line); i < count; ++i) {
        const SMixedCodeRange& entry = codeMap[i];
        if (entry.line > line)
            break;
        if (line < entry.endLine)
            return true;
    }
    return false;
}

bool SourceListing::AddressOfSourceLine(uint32_t line, uint32_t* address) const
{
    const int32_t i = codeMap.FindFirstFrom(line);
    if (i >= RangeCount() || codeMap[i].line != line)
        return false;
    *address = codeMap[i].address;
    return true;
}

bool SourceListing::AddressOfListingLine(uint32_t line, uint32_t* address)
{
    // This check must come first, since source text can look like an address: a line starting with
    // FACE would be read as 0xFACE.
    if (!LineInRange(line))
        return false;
    *address = ParseLineAddress(LineText(line));
    return true;
}

// Stops at the first character that is no uppercase digit, the NUL included, so a short line is
// not read past its end.
uint32_t SourceListing::ParseLineAddress(const char* line)
{
    uint32_t value = 0;
    for (int i = 0; i < 8; ++i) {
        const char ch = line[i];
        uint32_t digit;
        if (ch >= '0' && ch <= '9')
            digit = static_cast<uint32_t>(ch - '0');
        else if (ch >= 'A' && ch <= 'F')
            digit = static_cast<uint32_t>(ch - 'A' + 10);
        else
            break;
        value = value << 4 | digit;
    }
    return value;
}

// Remembers the last line asked for, so that neighbouring lines cost only a short walk. The
// pointer leads into the block and goes stale when the listing is rebuilt or grows.
const char* SourceListing::LineText(uint32_t line)
{
    if (line >= lineCount)
        return text + textEnd;
    if (!lookupValid) {
        // lookupCursor and lookupLine must name the same line, because MoveCursor counts its steps
        // from that number.
        FirstLine(lookupCursor);
        lookupLine = 0;
        lookupValid = true;
    }
    MoveCursor(lookupCursor, lookupLine, line);
    lookupLine = line;
    return text + lookupCursor.start;
}

const char* SourceListing::GetLine(uint32_t line) { return LineText(line); }

// ---- the disassembler's set-up -----------------------------------------------------------------

void SourceListing::BuildDecodeTable() { disassembler->BuildDecodeTable(); }

void SourceListing::SelectFetchByteOrder() { disassembler->SelectFetchByteOrder(); }

bool SourceListing::SetFpuMode(uint32_t fpscr) { return disassembler->SetFpuMode(fpscr); }

void SourceListing::SetCoreCodeImage(int core, CMemoryChunk* image)
{
    disassembler->SetCoreCodeImage(core, image);
}
