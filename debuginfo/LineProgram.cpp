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
    CMemoryReader header(unit, unit.Take(headerLength), headerLength);
    minimumInstructionLength = header.ReadByte();
    defaultIsStmt = header.ReadByte();
    lineBase = static_cast<int8_t>(header.ReadByte());
    lineRange = header.ReadByte();
    opcodeBase = header.ReadByte();
    if (opcodeBase < 10)
        throw CError(ERR_BAD_DATA);
    standardOpcodeLengths = header.Take(opcodeBase - 1u);
    for (uint32_t i = 0; i < 9; ++i)
        if (standardOpcodeLengths[i] != kDwarf2OpcodeLengths[i])
            throw CError(ERR_BAD_DATA);

    names.directories.assign(1, nullptr);
    for (const char* directory = header.ReadString(); *directory; directory = header.ReadString())
        names.directories.push_back(directory);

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
    if (lineRange == 0)
        throw CError(ERR_BAD_DATA);
    directories = CProgramDirectoryList(arena, names.directories.data(),
                                        static_cast<int32_t>(names.directories.size()));
    fileNames =
        CProgramFileNameList(arena, names.fileNames.data(), static_cast<int32_t>(names.fileNames.size()));

    programLength = unit.GetRemaining();
    program = programLength ? unit.Take(programLength) : nullptr;
}

CLineInformationList::CLineInformationList(const SByteOrderDecoders& decoders, const CSectionData* section)
    : TCStableList<CStatementProgram, 32>(&blockArena)
{
    if (!section || section->IsEmpty())
        return;
    CMemoryReader reader(decoders, section->GetData(), section->GetSize());
    SHeaderNames names;
    while (!reader.AtEnd()) {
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
            const uint32_t adjusted = opcode - opcodeBase;
            AdvanceLine(static_cast<int32_t>(adjusted % lineRange) + header->GetLineBase());
            address += (adjusted / lineRange) * minimumLength;
            basicBlock = 0;
            return true;
        }
        switch (opcode) {
        case 0: {
            const uint32_t length = ReadULEB128();
            if (length == 0)
                throw CError(ERR_BAD_DATA);
            const uint32_t start = position;
            if (!HasBytes(length))
                throw CError(ERR_BAD_DATA);
            const uint8_t subOpcode = ReadByte();
            switch (subOpcode) {
            case 1: position = start + length; return false;
            case 2: address = ReadAddress(); break;
            case 4:
                discriminator = ReadULEB128();
                lineHasDiscriminator = lineHasDiscriminator || discriminator != 0;
                break;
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
        case 8: address += ((255u - opcodeBase) / lineRange) * minimumLength; break;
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

bool CLineStateMachine::FindLineForAddress(uint32_t wantedAddress, uint32_t lowerBound)
{
    uint32_t bestDistance = wantedAddress - lowerBound;
    bool found = false;
    uint32_t bestAddress = 0, bestFile = 0, bestLine = 0;
    position = 0;
    while (!AtEnd()) {
        ResetRegisters();
        while (Step()) {
            const uint32_t distance = wantedAddress - address;
            if (distance <= bestDistance) {
                bestDistance = distance;
                bestAddress = address, bestFile = file, bestLine = line;
                found = true;
            }
        }
    }
    if (!found || bestLine == 0)
        return false;
    address = bestAddress, file = bestFile, line = bestLine;
    return true;
}

bool CLineStateMachine::FindRowCovering(uint32_t wantedAddress, uint32_t lowerBound, SLineRow& row)
{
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
            if (isRow && line == lastLine && file == lastFile && lineHasDiscriminator)
                continue;
            lastLine = line, lastFile = file;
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

void CLineStateMachine::FillCodeMap(CMixedCodeMap& map)
{
    map.Clear();
    const uint32_t wantedFile = map.GetFileNumber();
    position = 0;
    while (!AtEnd()) {
        ResetRegisters();
        bool havePrevious = false;
        SMixedCodeRange previous{};
        for (;;) {
            const bool row = Step();
            // The previous row ends where this row (or the sequence) begins.
            if (havePrevious) {
                previous.length = address - previous.address;
                map.Insert(previous);
                havePrevious = false;
            }
            if (!row)
                break;
            if (file == wantedFile) {
                previous = SMixedCodeRange{line, 0, address, 0};
                havePrevious = true;
            }
        }
    }
}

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
