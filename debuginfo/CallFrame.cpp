/*
 * Reads the call frame entries of a .debug_frame or .eh_frame section and interprets their
 * instructions for one address. Building a list takes two passes over the section: the first reads
 * the common entries (CIEs) and records where they lie, the second reads the frame descriptions
 * (FDEs) and ties each to its CIE. Run steps through an instruction block, calling one handler per
 * opcode byte from a 256-entry table chosen by producer class; the handlers move the reader's
 * location or pass rules to a frame operator. A lookup finds the FDE of an address, runs its CIE's
 * initial instructions, then the FDE's own up to that address.
 */
#include "debuginfo/CallFrame.h"

#include <algorithm>
#include <cstdint>

namespace {

using R = CFrameInstructionReader;

// Every offset a rule receives is computed in 64 bits; one that does not fit a signed 32-bit
// offset cannot describe an SH frame and refuses the program.
int32_t CheckedOffset(int64_t value)
{
    if (value < INT32_MIN || value > INT32_MAX)
        throw CError(ERR_BAD_DATA);
    return static_cast<int32_t>(value);
}
// The product is formed in 64 bits before the range check, so it cannot wrap into a plausible
// offset: operand 2 with factor -4 gives -8.
int32_t Factored(R& r, int64_t value) { return CheckedOffset(value * r.dataAlignmentFactor); }
// An unsigned operand, as a byte offset or factored.
int32_t UnsignedOffset(R& r) { return CheckedOffset(static_cast<int64_t>(r.ReadULEB128())); }
int32_t UnsignedFactored(R& r) { return Factored(r, static_cast<int64_t>(r.ReadULEB128())); }
// A signed operand, as a byte offset or factored. Operands wider than 32 bits are out of range.
int32_t SignedOffset(R& r) { return CheckedOffset(r.ReadSLEB128_64()); }
int32_t SignedFactored(R& r) { return Factored(r, SignedOffset(r)); }

void Nothing(R&, uint8_t) { }
void SetLocation(R& r, uint8_t) { r.location = r.ReadAddress(); }
// Advance deltas are counted in code alignment units, as the producers write them.
void AdvanceLoc1(R& r, uint8_t) { r.location += r.ReadByte() * r.codeAlignmentFactor; }
void AdvanceLoc2(R& r, uint8_t) { r.location += r.ReadUInt16() * r.codeAlignmentFactor; }
void AdvanceLoc4(R& r, uint8_t) { r.location += r.ReadUInt32() * r.codeAlignmentFactor; }
void OffsetExtended(R& r, uint8_t)
{
    // The register is read in a statement of its own because both reads consume bytes from the
    // same stream and C++ does not fix the order in which call arguments are evaluated. The other
    // handlers with two operands do the same.
    const uint32_t reg = r.ReadULEB128();
    r.frameOperator.Offset(reg, UnsignedFactored(r));
}
void OffsetExtendedSigned(R& r, uint8_t)
{
    const uint32_t reg = r.ReadULEB128();
    r.frameOperator.Offset(reg, SignedFactored(r));
}
void RestoreExtended(R& r, uint8_t) { r.frameOperator.Restore(r.ReadULEB128()); }
void UndefinedRule(R& r, uint8_t) { r.frameOperator.Undefined(r.ReadULEB128()); }
void SameValueRule(R& r, uint8_t) { r.frameOperator.SameValue(r.ReadULEB128()); }
void RegisterRule(R& r, uint8_t)
{
    const uint32_t reg = r.ReadULEB128();
    r.frameOperator.Register(reg, r.ReadULEB128());
}
void RememberState(R& r, uint8_t) { r.frameOperator.RememberState(); }
void RestoreState(R& r, uint8_t) { r.frameOperator.RestoreState(); }
void DefCfa(R& r, uint8_t)
{
    const uint32_t reg = r.ReadULEB128();
    r.frameOperator.DefCfa(reg, UnsignedOffset(r));
}
void DefCfaFactored(R& r, uint8_t)
{
    // For the Hitachi producer class the CFA offset is a signed count of data alignment units,
    // where DefCfa takes an unsigned byte offset.
    const uint32_t reg = r.ReadULEB128();
    r.frameOperator.DefCfa(reg, SignedFactored(r));
}
void DefCfaRegister(R& r, uint8_t) { r.frameOperator.DefCfaRegister(r.ReadULEB128()); }
void DefCfaOffset(R& r, uint8_t) { r.frameOperator.DefCfaOffset(UnsignedOffset(r)); }
void DefCfaOffsetFactored(R& r, uint8_t) { r.frameOperator.DefCfaOffset(SignedFactored(r)); }
void NotSupported(R&, uint8_t) { throw CError(ERR_NOT_SUPPORTED); }
void BadInstruction(R&, uint8_t) { throw CError(ERR_BAD_DATA); }
void DefCfaSigned(R& r, uint8_t)
{
    const uint32_t reg = r.ReadULEB128();
    r.frameOperator.DefCfa(reg, SignedOffset(r));
}
void DefCfaOffsetSigned(R& r, uint8_t) { r.frameOperator.DefCfaOffset(SignedOffset(r)); }
void ArgsSize(R& r, uint8_t) { r.frameOperator.ArgsSize(r.ReadULEB128()); }
// The low six bits of the opcode byte are the delta: 0x43 with a code alignment factor of 2 moves
// the location by 6.
void AdvanceLoc(R& r, uint8_t b) { r.location += (b & 0x3Fu) * r.codeAlignmentFactor; }
// The register sits in the low six bits and the offset follows as an operand: 0x8E followed by 1,
// with a data alignment factor of -4, gives register 14 the offset -4.
void OffsetRule(R& r, uint8_t b) { r.frameOperator.Offset(b & 0x3Fu, UnsignedFactored(r)); }
void OffsetRuleSigned(R& r, uint8_t b) { r.frameOperator.Offset(b & 0x3Fu, SignedFactored(r)); }
void RestoreRule(R& r, uint8_t b) { r.frameOperator.Restore(b & 0x3Fu); }

// Fills the ranges selected by the top two bits first, then the single opcodes below 0x40. Opcodes
// below 0x40 that get no handler of their own keep BadInstruction, so no slot is left null and Run
// can call through the table without a check.
CfaDispatchTable BuildTable(bool hitachi)
{
    CfaDispatchTable table{};
    for (int b = 0; b < 256; ++b) {
        CfaHandler handler = BadInstruction;
        if (b >= 0x40 && b <= 0x7F)
            handler = b == 0x40 ? Nothing : AdvanceLoc;
        else if (b >= 0x80 && b <= 0xBF)
            handler = hitachi ? OffsetRuleSigned : OffsetRule;
        else if (b >= 0xC0)
            handler = RestoreRule;
        table.handlers[b] = handler;
    }
    CfaHandler* h = table.handlers;
    h[0x00] = Nothing;
    h[0x01] = SetLocation;
    h[0x02] = AdvanceLoc1;
    h[0x03] = AdvanceLoc2;
    h[0x04] = AdvanceLoc4;
    h[0x05] = hitachi ? OffsetExtendedSigned : OffsetExtended;
    h[0x06] = RestoreExtended;
    h[0x07] = UndefinedRule;
    h[0x08] = SameValueRule;
    h[0x09] = RegisterRule;
    h[0x0A] = RememberState;
    h[0x0B] = RestoreState;
    h[0x0C] = hitachi ? DefCfaFactored : DefCfa;
    h[0x0D] = DefCfaRegister;
    h[0x0E] = hitachi ? DefCfaOffsetFactored : DefCfaOffset;
    // These two opcodes carry DWARF expressions. They fail with ERR_NOT_SUPPORTED rather than
    // ERR_BAD_DATA, which keeps them distinct from unknown opcodes.
    h[0x0F] = NotSupported;
    h[0x10] = NotSupported;
    h[0x11] = OffsetExtendedSigned;
    h[0x12] = DefCfaSigned;
    h[0x13] = DefCfaOffsetSigned;
    h[0x2E] = ArgsSize;
    return table;
}

// Both tables live as long as the program, because each frame list keeps a pointer to one of them.
const CfaDispatchTable defaultDispatch = BuildTable(false);
const CfaDispatchTable hitachiDispatch = BuildTable(true);

// The identifier value that marks a CIE differs by section; an entry with any other value is taken
// as an FDE.
constexpr uint32_t kDebugFrameCie = 0xFFFFFFFFu;
constexpr uint32_t kEhFrameCie = 0;

}  // namespace

const CfaDispatchTable& SelectCfaDispatch(ProducerClass producerClass)
{
    return producerClass == PRODUCER_HITACHI ? hitachiDispatch : defaultDispatch;
}

CDebugFrameList::CDebugFrameList(CELFFileReader& reader, uint8_t addressSize, ProducerClass producerClass,
                                 const CSectionHeader* header, bool ehFrame)
    : decoders(*reader.GetDecoders()),
      addressSize(addressSize),
      producerClass(producerClass),
      ehFrame(ehFrame),
      dispatch(&SelectCfaDispatch(producerClass))
{
    if (header)
        section.Load(reader, *header);
    // The section address matters only for .eh_frame, whose begin addresses are relative. Without
    // a header nothing is loaded and 0 is passed.
    Build(header ? header->address : 0);
}

CDebugFrameList::CDebugFrameList(const SByteOrderDecoders& decoders, const uint8_t* bytes, uint32_t size,
                                 uint32_t sectionAddress, uint8_t addressSize, ProducerClass producerClass,
                                 bool ehFrame)
    : decoders(decoders),
      addressSize(addressSize),
      producerClass(producerClass),
      ehFrame(ehFrame),
      dispatch(&SelectCfaDispatch(producerClass))
{
    if (size > 0)
        section.Assign(bytes, size);
    Build(sectionAddress);
}

void CDebugFrameList::Build(uint32_t sectionAddress)
{
    CPositionList positions;
    // Room for every FDE at once: a program of thousands of functions would move the list each
    // time it grew by a step.
    const int32_t descriptions = ReadCommonEntries(positions);
    if (descriptions > 0)
        SetCapacity(descriptions);
    ReadDescriptionEntries(positions, sectionAddress);
}

// First pass: reads every CIE, records its section offset and returns the number of other entries.
// Since all CIEs are known before the second pass, an FDE may refer to one that lies after it.
int32_t CDebugFrameList::ReadCommonEntries(CPositionList& positions)
{
    int32_t descriptions = 0;
    CMemoryReader reader(decoders, section.GetData(), section.GetSize());
    reader.SelectAddressReader(addressSize);
    const uint32_t marker = ehFrame ? kEhFrameCie : kDebugFrameCie;
    while (reader.GetPosition() < section.GetSize()) {
        const uint32_t lengthAt = reader.GetPosition();
        const uint32_t length = reader.ReadUInt32();
        // A zero length ends the entries (the terminator that linkers put at the end of
        // .eh_frame).
        if (length == 0)
            break;
        const uint32_t start = reader.GetPosition();
        const uint32_t identifier = reader.ReadUInt32();
        // The length counts the bytes after the length field, so it includes the four of the
        // identifier. Testing for less than 4 first keeps length - 4 from wrapping.
        if (length < 4 || reader.GetRemaining() < length - 4)
            throw CError(ERR_BAD_DATA);
        if (identifier == marker) {
            // The count before the add is the index the new CIE will get, so this must come before
            // ReadCommonEntry.
            positions.Add(SPositionInfo{lengthAt, cies.GetCount()});
            ReadCommonEntry(reader, start, length);
        } else {
            ++descriptions;
        }
        // Goes to the end given by the length, not to where parsing stopped, which passes over FDE
        // bodies and CIE instructions alike.
        reader.SetPosition(start + length);
    }
    return descriptions;
}

void CDebugFrameList::ReadCommonEntry(CMemoryReader& reader, uint32_t start, uint32_t length)
{
    CCommonInformationEntry& cie = *cies.Add();
    cie.version = reader.ReadByte();
    cie.augmentation = reader.ReadString();
    cie.codeAlignmentFactor = reader.ReadULEB128();
    cie.dataAlignmentFactor = reader.ReadSLEB128();
    cie.returnAddressRegister = reader.ReadByte();
    const uint32_t end = start + length;
    if (ehFrame && cie.augmentation[0] == 'z') {
        cie.augmentationDataLength = reader.ReadULEB128();
        // The position is compared with the end first, as the unsigned subtraction would wrap if
        // the reads above had run past the entry.
        if (reader.GetPosition() > end || end - reader.GetPosition() < cie.augmentationDataLength)
            throw CError(ERR_BAD_DATA);
        cie.augmentationData = reader.Take(cie.augmentationDataLength);
    }
    if (reader.GetPosition() > end)
        throw CError(ERR_BAD_DATA);
    // Only an augmentation starting with zR and a single data byte of 0x1B is accepted in
    // .eh_frame. ReadDescriptionEntries relies on this: it treats begin as relative to its own
    // field without looking at the encoding again. The order of the tests matters too, as the data
    // byte is read only once the length is known to be 1.
    if (ehFrame &&
        (cie.augmentation[0] != 'z' || cie.augmentation[1] != 'R' || cie.augmentationDataLength != 1 ||
         cie.augmentationData[0] != 0x1B))
        throw CError(ERR_NOT_SUPPORTED);
    cie.initialInstructionsLength = end - reader.GetPosition();
    cie.initialInstructions =
        cie.initialInstructionsLength ? reader.GetData() + reader.GetPosition() : nullptr;
    // A trial run over the whole block, so that an unknown or unsupported opcode throws while the
    // list is built and not during a later lookup.
    CStubFrameOperator stub;
    Run(stub, cie, cie.initialInstructions, cie.initialInstructionsLength, 0, nullptr);
}

void CDebugFrameList::ReadDescriptionEntries(const CPositionList& positions, uint32_t sectionAddress)
{
    CMemoryReader reader(decoders, section.GetData(), section.GetSize());
    reader.SelectAddressReader(addressSize);
    const uint32_t marker = ehFrame ? kEhFrameCie : kDebugFrameCie;
    while (reader.GetPosition() < section.GetSize()) {
        const uint32_t length = reader.ReadUInt32();
        if (length == 0)
            break;
        const uint32_t start = reader.GetPosition();
        const uint32_t identifier = reader.ReadUInt32();
        if (length < 4 || reader.GetRemaining() < length - 4)
            throw CError(ERR_BAD_DATA);
        const uint32_t end = start + length;
        if (identifier == marker) {
            reader.SetPosition(end);
            continue;
        }
        // The CIE: by its section offset, or in .eh_frame by the distance back from the
        // identifier field.
        const uint32_t cieOffset = ehFrame ? start - identifier : identifier;
        // The positions were taken in section order: their offsets ascend.
        const SPositionInfo* position =
            std::lower_bound(positions.begin(), positions.end(), cieOffset,
                             [](const SPositionInfo& p, uint32_t offset) { return p.offset < offset; });
        // lower_bound returns the first CIE at or after the offset, so only an exact match is the
        // one named.
        if (position == positions.end() || position->offset != cieOffset)
            throw CError(ERR_BAD_DATA);
        // The pointer is kept in the FDE; no CIE is added after the first pass.
        const CCommonInformationEntry* cie = &cies[position->index];
        CFrameDescriptionEntry& fde = *Add();
        fde.cie = cie;
        if (ehFrame) {
            // The field's position is taken before ReadAddress moves the reader. With the section
            // at 0x1000, the field at 0x1C and a stored 0xFFFFF0E4, the 32-bit sum wraps to 0x100.
            const uint32_t beginAt = reader.GetPosition();
            fde.begin = beginAt + reader.ReadAddress() + sectionAddress;
        } else {
            fde.begin = reader.ReadAddress();
        }
        // The second value is the size of the range, not an address, so it is never relative; end
        // is exclusive.
        fde.end = fde.begin + reader.ReadAddress();
        if (ehFrame && cie->augmentation[0] == 'z') {
            fde.augmentationDataLength = reader.ReadULEB128();
            if (reader.GetPosition() > end || end - reader.GetPosition() < fde.augmentationDataLength)
                throw CError(ERR_BAD_DATA);
            fde.augmentationData = reader.Take(fde.augmentationDataLength);
        }
        if (reader.GetPosition() > end)
            throw CError(ERR_BAD_DATA);
        fde.instructionsLength = end - reader.GetPosition();
        fde.instructions = fde.instructionsLength ? reader.GetData() + reader.GetPosition() : nullptr;
        CStubFrameOperator stub;
        Run(stub, *cie, fde.instructions, fde.instructionsLength, 0, nullptr);
        reader.SetPosition(end);
    }
}

// Runs a block of instructions from the given location, to its end when stopAbove is null. An
// empty block may have null instructions, since the loop is then not entered.
void CDebugFrameList::Run(CFrameOperator& frameOperator, const CCommonInformationEntry& cie,
                          const uint8_t* instructions, uint32_t length, uint32_t location,
                          const uint32_t* stopAbove) const
{
    // Holds no bytes; it only hands the byte order and address size to the instruction reader.
    CMemoryReader decodersOf(decoders, nullptr, 0);
    decodersOf.SelectAddressReader(addressSize);
    CFrameInstructionReader reader(decodersOf, instructions, length, frameOperator, cie.codeAlignmentFactor,
                                   cie.dataAlignmentFactor, location);
    while (reader.GetPosition() < length) {
        const uint8_t instruction = reader.ReadByte();
        dispatch->handlers[instruction](reader, instruction);
        // Stops once the location has passed the address, so rules set exactly at it still apply.
        // From 0x100, an advance of 2 ends the run for address 0x101 but not for 0x102.
        if (stopAbove && reader.location > *stopAbove)
            break;
    }
}

// Linear search in which the first matching FDE wins; null when none covers the address. One
// unsigned comparison tests both bounds: for the range 0x100 to 0x140, address 0x13F gives 0x3F
// and matches, while 0xFF wraps to a huge value and fails. An empty range matches nothing.
const CFrameDescriptionEntry* CDebugFrameList::FindFrameDescription(uint32_t address) const
{
    for (const CFrameDescriptionEntry& fde : *this)
        if (address - fde.begin < fde.end - fde.begin)
            return &fde;
    return nullptr;
}

void CDebugFrameList::RunInitialInstructions(CFrameOperator& frameOperator,
                                             const CFrameDescriptionEntry& fde) const
{
    Run(frameOperator, *fde.cie, fde.cie->initialInstructions, fde.cie->initialInstructionsLength, 0,
        nullptr);
    // Tells the operator that the CIE's rules are complete, so this has to happen before
    // RunFrameInstructions applies the FDE's changes to them.
    frameOperator.EndInitialInstructions();
}

void CDebugFrameList::RunFrameInstructions(CFrameOperator& frameOperator, const CFrameDescriptionEntry& fde,
                                           uint32_t address) const
{
    Run(frameOperator, *fde.cie, fde.instructions, fde.instructionsLength, fde.begin, &address);
}
