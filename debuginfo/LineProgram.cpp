/*
 * Splits .debug_line into one parsed header and byte program per unit, then runs those programs to
 * map addresses to lines and back. The opcode lengths and the programs are read in place, so the
 * section's bytes must outlive the list and the machines made from it. Step decodes opcodes up to
 * the next row, and the searches share one pattern around it: position to 0, registers reset for
 * each sequence, Step until it returns false, and again until the bytes run out. They all move the
 * same position and registers, so a result left in the registers lasts only until the next call.
 */
#include "debuginfo/LineProgram.h"

#include "debuginfo/CodeMap.h"

namespace {

// The operand counts of the DWARF 2 standard opcodes 1 to 9.
constexpr uint8_t kDwarf2OpcodeLengths[9] = {0, 1, 1, 1, 1, 0, 0, 0, 1};

}  // namespace

CStatementProgram::CStatementProgram(uint32_t offset, CMemoryReader& unit, CBlockArena& arena,
                                     SHeaderNames& names)
    : offset(offset)
{
    version = unit.ReadUInt16();
    const uint32_t headerLength = unit.ReadUInt32();
    // The header gets its own window, and taking it moves unit to the first program byte. Header
    // bytes left unread after the file names are thereby skipped.
    CMemoryReader header(unit, unit.Take(headerLength), headerLength);
    minimumInstructionLength = header.ReadByte();
    defaultIsStmt = header.ReadByte();
    lineBase = static_cast<int8_t>(header.ReadByte());
    lineRange = header.ReadByte();
    opcodeBase = header.ReadByte();
    // At least nine standard opcodes must be declared, or the comparison below would read past the
    // length table. A larger base is accepted, and Step skips the extra opcodes by their counts.
    if (opcodeBase < 10)
        throw CError(ERR_BAD_DATA);
    standardOpcodeLengths = header.Take(opcodeBase - 1u);
    for (uint32_t i = 0; i < 9; ++i)
        if (standardOpcodeLengths[i] != kDwarf2OpcodeLengths[i])
            throw CError(ERR_BAD_DATA);

    // Slot 0 holds a null directory for file entries that give directory index 0, so the header's
    // own directories count from 1. The assign also drops what the previous header left in the
    // shared vectors.
    names.directories.assign(1, nullptr);
    for (const char* directory = header.ReadString(); *directory; directory = header.ReadString())
        names.directories.push_back(directory);

    // File numbers count from 1 as well, so the file register can index this list directly; slot 0
    // is an empty placeholder.
    names.fileNames.assign(1, CProgramFileName{});
    for (const char* name = header.ReadString(); *name; name = header.ReadString()) {
        const uint32_t directory = header.ReadULEB128();
        if (directory >= names.directories.size())
            throw CError(ERR_BAD_DATA);
        names.fileNames.push_back(CProgramFileName{names.directories[directory], name});
        const uint32_t modificationTime = header.ReadULEB128();
        const uint32_t length = header.ReadULEB128();
        if (modificationTime != 0 || length != 0)
            throw CError(ERR_NOT_SUPPORTED);
    }
    // Step divides by the line range for special opcodes and for opcode 8.
    if (lineRange == 0)
        throw CError(ERR_BAD_DATA);
    directories = CProgramDirectoryList(arena, names.directories.data(),
                                        static_cast<int32_t>(names.directories.size()));
    fileNames =
        CProgramFileNameList(arena, names.fileNames.data(), static_cast<int32_t>(names.fileNames.size()));

    programLength = unit.GetRemaining();
    program = programLength ? unit.Take(programLength) : nullptr;
}

// SBlockArenaHolder is the first base, so the arena exists before the list base receives its
// address and is destroyed after it.
CLineInformationList::CLineInformationList(const SByteOrderDecoders& decoders, const CSectionData* section)
    : TCStableList<CStatementProgram, 32>(&blockArena)
{
    if (!section || section->IsEmpty())
        return;
    CMemoryReader reader(decoders, section->GetData(), section->GetSize());
    SHeaderNames names;
    while (!reader.AtEnd()) {
        // The offset is that of the length word, taken before it is read, because FindProgram
        // looks for that value. A unit at 0 with length 0x40 puts the next one at 0x44.
        const uint32_t offset = reader.GetPosition();
        const uint32_t length = reader.ReadUInt32();
        CMemoryReader unit(reader, reader.Take(length), length);
        Add(offset, unit, blockArena, names);
    }
}

CStatementProgram* CLineInformationList::FindProgram(uint32_t offset)
{
    // Programs are read in section order, so their offsets ascend.
    const int32_t index = FindIndexByOffset(*this, offset);
    return index < 0 ? nullptr : GetAt(index);
}

CLineStateMachine::CLineStateMachine(const CMemoryReader& decodersOf, uint32_t addressSize,
                                     const CStatementProgram& program)
    : CMemoryReader(decodersOf, program.GetProgram(), program.GetProgramLength()),
      header(&program)
{
    SelectAddressReader(addressSize);
    ResetRegisters();
}

void CLineStateMachine::ResetRegisters()
{
    address = 0;
    file = 1;
    line = 1;
    column = 0;
    isStmt = header->GetDefaultIsStmt();
    basicBlock = 0;
    discriminator = 0;
    lineHasDiscriminator = false;
}

void CLineStateMachine::Restart()
{
    position = 0;
    ResetRegisters();
}

void CLineStateMachine::AdvanceLine(int32_t delta)
{
    line += static_cast<uint32_t>(delta);
    if (delta != 0)
        lineHasDiscriminator = discriminator != 0;
}

bool CLineStateMachine::Step()
{
    discriminator = 0;  // each row has its own
    const uint8_t opcodeBase = header->GetOpcodeBase();
    const uint32_t minimumLength = header->GetMinimumInstructionLength();
    const uint8_t lineRange = header->GetLineRange();
    for (;;) {
        if (AtEnd())
            return false;
        const uint8_t opcode = ReadByte();
        if (opcode >= opcodeBase) {
            // A special opcode moves line and address together and emits a row. With opcode base
            // 13, line base -5, line range 14 and minimum length 1, opcode 75 gives 62: the line
            // moves by 62 % 14 - 5 = 1 and the address by 62 / 14 = 4.
            const uint32_t adjusted = opcode - opcodeBase;
            AdvanceLine(static_cast<int32_t>(adjusted % lineRange) + header->GetLineBase());
            address += (adjusted / lineRange) * minimumLength;
            basicBlock = 0;
            return true;
        }
        switch (opcode) {
        case 0: {
            // The length counts the sub-opcode byte and its operands, so 0 cannot be valid.
            const uint32_t length = ReadULEB128();
            if (length == 0)
                throw CError(ERR_BAD_DATA);
            const uint32_t start = position;
            if (!HasBytes(length))
                throw CError(ERR_BAD_DATA);
            const uint8_t subOpcode = ReadByte();
            switch (subOpcode) {
            // The position moves past the operation before returning, so the caller's next Step
            // begins the following sequence. The registers are not reset here; the searches do
            // that themselves.
            case 1: position = start + length; return false;
            case 2: address = ReadAddress(); break;
            case 4:
                discriminator = ReadULEB128();
                lineHasDiscriminator = lineHasDiscriminator || discriminator != 0;
                break;
            // A file defined inside the program is read and dropped; it is not added to the
            // header's file names.
            case 3:
                ReadString();
                ReadULEB128();
                ReadULEB128();
                ReadULEB128();
                break;
            default: break;
            }
            // The length covers the whole operation: continuing from it keeps the program in step
            // whatever the operands held.
            position = start + length;
            break;
        }
        case 1: basicBlock = 0; return true;
        case 2: address += ReadULEB128() * minimumLength; break;
        case 3: AdvanceLine(ReadSLEB128()); break;
        case 4: file = ReadULEB128(); break;
        case 5: column = ReadULEB128(); break;
        case 6: isStmt = !isStmt; break;
        case 7: basicBlock = 1; break;
        // Advances the address as special opcode 255 would, without touching the line or emitting
        // a row: base 13 and range 14 give 242 / 14 = 17 minimum lengths.
        case 8: address += ((255u - opcodeBase) / lineRange) * minimumLength; break;
        // This operand is a plain byte count, not scaled by the minimum instruction length.
        case 9: address += ReadUInt16(); break;
        default:
            // A later standard opcode: its operands are skipped by the count the header gives,
            // so that the following opcodes are read in step.
            for (uint32_t i = header->GetStandardOpcodeLength(opcode); i > 0; --i)
                ReadULEB128();
            break;
        }
    }
}

// Stops at the first matching row in program order, statement or not, which need not have the
// lowest address. The address register then holds the answer.
bool CLineStateMachine::FindAddressForLine(uint32_t wantedFile, uint32_t wantedLine)
{
    position = 0;
    while (!AtEnd()) {
        ResetRegisters();
        while (Step())
            if (file == wantedFile && line == wantedLine)
                return true;
    }
    return false;
}

// Only address, file and line are set to the found row. The position and the other registers stay
// where the full run ended, so call Restart before stepping again.
bool CLineStateMachine::FindLineForAddress(uint32_t wantedAddress, uint32_t lowerBound)
{
    SLineRow row;
    if (!FindRowCovering(wantedAddress, lowerBound, row))
        return false;
    address = row.address, file = row.file, line = row.line;
    return true;
}

bool CLineStateMachine::FindRowCovering(uint32_t wantedAddress, uint32_t lowerBound, SLineRow& row)
{
    // Unsigned distances test both bounds with one comparison. For wanted 0x1010 and lower bound
    // 0x1000 the limit is 0x10: a row at 0x1014 wraps to 0xFFFFFFFC and one at 0xFF0 gives 0x20,
    // so both are rejected. The lower bound must not exceed the wanted address, or the limit
    // itself wraps.
    uint32_t bestDistance = wantedAddress - lowerBound;
    bool found = false;
    SLineRow best;
    position = 0;
    while (!AtEnd()) {
        ResetRegisters();
        // The candidate of this sequence; its end is the first greater row address after it.
        bool inSequence = false;
        bool endOpen = false;
        SLineRow candidate;
        uint32_t candidateDistance = 0;
        uint32_t lastLine = 0, lastFile = 0;
        for (;;) {
            const bool isRow = Step();
            // Skipped before the end is closed, so the candidate's range runs on across the
            // repeated row.
            if (isRow && line == lastLine && file == lastFile && lineHasDiscriminator)
                continue;
            lastLine = line, lastFile = file;
            // Must come before the distance test, since the row that closes the range usually lies
            // above the wanted address and is rejected there. With rows at 0x1000, 0x1004 and
            // 0x100A and 0x1006 wanted, the candidate 0x1004 ends at 0x100A.
            if (endOpen && (address != candidate.address || !isRow)) {
                candidate.end = address;
                endOpen = false;
            }
            if (!isRow)
                break;
            const uint32_t distance = wantedAddress - address;
            if (distance > bestDistance)
                continue;
            if (inSequence && address == candidate.address && candidate.statement && !isStmt)
                continue;  // a statement row at this address goes before the rows after it
            candidate = {0, file, line, address, address, isStmt != 0};
            candidateDistance = distance;
            inSequence = endOpen = true;
        }
        // At equal distance the later sequence wins.
        if (inSequence && candidateDistance <= bestDistance) {
            bestDistance = candidateDistance;
            best = candidate;
            found = true;
        }
    }
    if (!found || best.line == 0)
        return false;
    best.unit = row.unit;
    row = best;
    return true;
}

bool CLineStateMachine::FindAddress(uint32_t wantedAddress)
{
    position = 0;
    while (!AtEnd()) {
        ResetRegisters();
        while (Step())
            if (address == wantedAddress)
                return true;
    }
    return false;
}

namespace {

// The rows of one sequence at one address while the code map is filled: the row the code there
// belongs to (the last statement row, or the last row when none is a statement) and the lines of
// the other statement rows of the map's file.
struct SAddressRows {
    uint32_t address = 0;
    bool any = false;
    uint32_t file = 0, line = 0;
    bool statement = false;
    std::vector<uint32_t> otherStatementLines;

    void Add(uint32_t rowFile, uint32_t rowLine, bool rowStatement, uint32_t wantedFile)
    {
        if (any && statement && !rowStatement)
            return;  // the statement row keeps the code
        if (any && statement && file == wantedFile)
            otherStatementLines.push_back(line);
        any = true;
        file = rowFile, line = rowLine, statement = rowStatement;
    }

    // Puts the rows into the map: the code up to next goes to the row that keeps it, and each other
    // statement line gets an empty range at the address. Rows a sequence ends on hold no code and
    // are left out.
    void Flush(CMixedCodeMap& map, uint32_t wantedFile, uint32_t next)
    {
        if (next != address) {
            if (file == wantedFile)
                map.Insert(SMixedCodeRange{line, 0, address, next - address});
            // A line that already received the real range above gets no empty one as well.
            for (uint32_t other : otherStatementLines)
                if (other != line || file != wantedFile)
                    map.InsertEmpty(other, address);
        }
        any = false;
        otherStatementLines.clear();
    }
};

}  // namespace

void CLineStateMachine::FillCodeMap(CMixedCodeMap& map)
{
    map.Clear();
    const uint32_t wantedFile = map.GetFileNumber();
    SAddressRows rows;
    position = 0;
    while (!AtEnd()) {
        ResetRegisters();
        for (;;) {
            const bool isRow = Step();
            // Flushed before the new row is added, because its address is where the collected
            // rows' code ends. At the end of a sequence the address register supplies that limit.
            if (rows.any && (!isRow || address != rows.address))
                rows.Flush(map, wantedFile, address);
            if (!isRow)
                break;
            rows.address = address;
            rows.Add(file, line, isStmt != 0, wantedFile);
        }
    }
}

void CLineStateMachine::CollectLineStatements(uint32_t wantedFile, uint32_t wantedLine,
                                              std::vector<uint32_t>& addresses)
{
    addresses.clear();
    position = 0;
    while (!AtEnd()) {
        ResetRegisters();
        // Keeps dropAt from removing an equal address that an earlier sequence contributed.
        const size_t sequenceStart = addresses.size();
        bool haveLast = false;
        uint32_t lastFile = 0, lastLine = 0, lastAddress = 0;
        auto dropAt = [&](uint32_t at) {
            while (addresses.size() > sequenceStart && addresses.back() == at)
                addresses.pop_back();
        };
        for (;;) {
            if (!Step()) {
                dropAt(address);  // rows the sequence ends on hold no code
                break;
            }
            // Skipped rows leave the last-row values alone, so the next row is compared with the
            // last one that counted.
            if (line == 0 || (haveLast && line == lastLine && file == lastFile && lineHasDiscriminator))
                continue;
            // The file changes without the address moving. If file 1 has a statement at 0x2000 and
            // file 2 follows with one there, 0x2000 is dropped from file 1's results; a
            // non-statement row of file 2 changes nothing.
            if (haveLast && file != lastFile && address == lastAddress) {
                if (!isStmt)
                    continue;
                if (lastFile == wantedFile)
                    dropAt(
                        address);  // a statement of another file at the address ends this file's rows there
            }
            haveLast = true;
            lastFile = file, lastLine = line, lastAddress = address;
            if (isStmt && file == wantedFile && line == wantedLine)
                addresses.push_back(address);
        }
    }
}

// Inserts the address of each row whatever its isStmt value; sequence ends are not inserted, as
// Step returns false for them.
void CLineStateMachine::CollectStatementAddresses(CCodeAddressList& list)
{
    list.Clear();
    position = 0;
    while (!AtEnd()) {
        ResetRegisters();
        while (Step())
            list.Insert(address);
    }
}
