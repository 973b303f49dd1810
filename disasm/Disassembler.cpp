// Front end of the disassembler: per-core tables and images, the reader with
// its two fetch orders, the range bookkeeping, the line frame and the text
// writers every handler uses.
#include "disasm/Disassembler.h"

#include <algorithm>

#include "foundation/MemoryChunk.h"

namespace {

// What the reader points at while no block is selected; never read, because
// the block size is 0 then.
const uint8_t kNoBlock[4] = {0xFF, 0xFF, 0xFF, 0xFF};

// Indexed by one 4-bit value, so the order and the uppercase letters fix how each hex digit of a
// line looks.
const char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

// Settings that match no extended set fall through to Base: core 2 without an FPU is Base even
// when coreEx is set, and core 1 needs dsp.
EDisasmVariant GetDisasmVariant(const SDisasmCpu& cpu)
{
    switch (cpu.core) {
    case 0:
        if (cpu.coreEx != 0)
            return cpu.fpu ? EDisasmVariant::Sh2aFpu : EDisasmVariant::Sh2a;
        break;
    case 1:
        if (cpu.dsp)
            return EDisasmVariant::Dsp;
        break;
    case 2:
        if (cpu.fpu)
            return cpu.coreEx != 0 ? EDisasmVariant::Sh4a : EDisasmVariant::Sh4;
        break;
    default: break;
    }
    return EDisasmVariant::Base;
}

bool IsFpuVariant(EDisasmVariant variant)
{
    return variant == EDisasmVariant::Sh2aFpu || variant == EDisasmVariant::Sh4 ||
        variant == EDisasmVariant::Sh4a;
}

DisasmState::DisasmState()
{
    // A core whose table was never built shows every word as data.
    coreTable[0].fill(&UnknownWordHandler);
    coreTable[1].fill(&UnknownWordHandler);
    currentTable = &coreTable[0];
    currentFpuMode = &coreFpuMode[0];
    blockData = kNoBlock;
}

// An installed source overwrites whatever was set directly; without one the last settings stay in
// force.
void DisasmState::RefreshCpu()
{
    if (cpuSource)
        cpu = cpuSource();
}

// Registering an image for core 0 alone also fills an empty slot 1; a later registration for core
// 1 replaces that entry. Any other core number changes nothing. The reader keeps its current image
// until a core is selected, and the result is the image of core 1 whichever core was passed.
CMemoryChunk* DisasmState::SetCoreCodeImage(int core, CMemoryChunk* image)
{
    if (core == 0 || core == 1) {
        coreImage[core] = image;
        // With one registration both cores read the same image.
        for (CMemoryChunk*& slot : coreImage) {
            if (!slot)
                slot = image;
        }
    }
    return coreImage[1];
}

// Puts the reader at the start of the image's first block, or on an empty block when there is
// none, so that the size test in CanFetchWord refuses each read. Address and range are left alone;
// SetDisasmRange sets those.
void DisasmState::ResetReader()
{
    blockData = kNoBlock;
    blockSize = 0;
    readPosition = 0;
    if (currentImage) {
        if (const SMemoryBlock* block = currentImage->GetFirstBlock()) {
            blockData = block->GetData();
            blockSize = block->GetSize();
        }
    }
}

// Table, mode word and image switch together. BuildDecodeTable and SetFpuMode work through these
// pointers, so the core must be selected before either is called for it.
void DisasmState::SelectDisasmCore(int core)
{
    if (core != 0 && core != 1)
        return;
    currentCore = core;
    currentTable = &coreTable[core];
    currentFpuMode = &coreFpuMode[core];
    currentImage = coreImage[core];
    ResetReader();
}

void DisasmState::SetDisasmImage(CMemoryChunk* image)
{
    currentImage = image;
    ResetReader();
}

void DisasmState::SelectFetchByteOrder()
{
    // The routine is held once for both cores, so selecting another core does not change the byte
    // order.
    RefreshCpu();
    fetchRoutine = cpu.bigEndian ? &DisasmState::FetchWordBigEndian : &DisasmState::FetchWordSwapped;
}

void DisasmState::BuildDecodeTable()
{
    RefreshCpu();
    const EDisasmVariant variant = GetDisasmVariant(cpu);
    DecodeTable& table = *currentTable;
    // Starting from the full default table drops the rows of an earlier build. Patches then go on
    // in order and a later list wins, which is why the FPU and SH-4A lists follow their base
    // lists.
    table = DefaultDecodeTable;
    auto apply = [&table](const auto& list) {
        for (const DecodePatch& patch : list)
            table[patch.row] = patch.handler;
    };
    switch (variant) {
    case EDisasmVariant::Base: break;
    case EDisasmVariant::Sh2a: apply(Sh2aPatchList); break;
    case EDisasmVariant::Sh2aFpu:
        apply(Sh2aPatchList);
        apply(Sh2aFpuPatchList);
        break;
    case EDisasmVariant::Dsp: apply(DspPatchList); break;
    case EDisasmVariant::Sh4: apply(Sh4PatchList); break;
    case EDisasmVariant::Sh4a:
        apply(Sh4PatchList);
        apply(Sh4aPatchList);
        break;
    }
    // Must be stored before the SetFpuMode call below, which reads it to decide whether rows may
    // change.
    coreVariant[currentCore] = variant;
    if (IsFpuVariant(variant)) {
        // Both mode bits differ from 0, so every floating-point row is
        // installed for PR = 0, SZ = 0.
        *currentFpuMode = FPSCR_PR | FPSCR_SZ;
        SetFpuMode(0);
    }
    SelectFetchByteOrder();
}

bool DisasmState::SetFpuMode(uint32_t fpscr)
{
    // Only PR and SZ count: a value that differs in other bits returns false and is not even
    // stored. A true result means the mode bits changed, also for a variant whose rows stay as
    // they are.
    const uint32_t changed = (fpscr ^ *currentFpuMode) & (FPSCR_PR | FPSCR_SZ);
    if (changed == 0)
        return false;
    // Rows change only in a table built for a floating-point variant; any
    // other table keeps showing floating-point words as data, whatever the
    // FPSCR says.
    const EDisasmVariant variant = coreVariant[currentCore];
    if (IsFpuVariant(variant)) {
        const bool pr = (fpscr & FPSCR_PR) != 0;
        const bool sz = (fpscr & FPSCR_SZ) != 0;
        DecodeTable& table = *currentTable;
        // Stops at row FE; row FF does not depend on the mode and keeps the handler the build gave
        // it.
        for (unsigned row = 0; row <= 0xE; ++row)
            table[0xF0 + row] = GetFpuRowHandler(variant, row, pr, sz);
        if (variant == EDisasmVariant::Sh2aFpu)
            table[0x31] = sz ? Row31FmovDHandler : Row31FmovSHandler;
    }
    *currentFpuMode = fpscr;
    return true;
}

uint32_t DisasmState::LocateCodeAddress(uint32_t where)
{
    if (!currentImage)
        return 0;
    for (const SMemoryBlock* block = currentImage->GetFirstBlock(); block;
         block = currentImage->GetNextBlock(block)) {
        // Unsigned subtraction lets one comparison check both ends. With a block at H'1000 of size
        // H'100, H'1010 gives offset H'10 and returns H'F0 bytes left, while H'0FF0 wraps to
        // H'FFFFFFF0 and fails.
        const uint32_t offset = where - block->GetStart();
        if (offset < block->GetSize()) {
            blockData = block->GetData();
            blockSize = block->GetSize();
            readPosition = offset;
            return blockSize - offset;
        }
    }
    // The reader keeps its old position here, so callers must treat 0 as nothing to read.
    return 0;
}

uint32_t DisasmState::SetDisasmRange(uint32_t where, uint32_t length)
{
    address = where;
    bytesUsed = 0;
    const uint32_t left = LocateCodeAddress(where);
    // A range ends with its block at the latest, and fewer than two bytes left makes it empty. The
    // return value is the room in the block, not the clipped length.
    rangeLength = left < 2 ? 0 : std::min(length, left);
    return left;
}

bool DisasmState::CanFetchWord() const
{
    if (rangeLength < bytesUsed + 2)
        return false;
    // The swapped order may read ahead of the position. In a 6-byte block at position 4 it would
    // need bytes 6 and 7, so the fetch is refused although two bytes remain; big-endian order
    // accepts it.
    const uint32_t first = fetchRoutine == &DisasmState::FetchWordSwapped ? (readPosition ^ 2) : readPosition;
    return first + 1 < blockSize;
}

uint16_t DisasmState::FetchWordBigEndian()
{
    const uint32_t p = readPosition;
    readPosition += 2;
    return static_cast<uint16_t>((blockData[p] << 8) | blockData[p + 1]);
}

uint16_t DisasmState::FetchWordSwapped()
{
    // The image holds each aligned 32-bit word of a little-endian target most
    // significant byte first, so the word at p sits at p XOR 2.
    const uint32_t p = readPosition ^ 2;
    readPosition += 2;
    return static_cast<uint16_t>((blockData[p] << 8) | blockData[p + 1]);
}

bool DisasmState::FetchNextOpcode()
{
    if (!CanFetchWord()) {
        // A block whose last 32-bit word is incomplete ends the range there.
        rangeLength = bytesUsed;
        return false;
    }
    // The address stays on this word, because DisassembleLine prints it first and advances it
    // afterwards.
    opcode = FetchWord();
    bytesUsed += 2;
    return true;
}

bool DisasmState::FetchSecondWord()
{
    if (!CanFetchWord()) {
        PadToColumn(DISASM_MNEMONIC_COLUMN);
        WriteDataWordTail();
        return false;
    }
    secondWord = FetchWord();
    bytesUsed += 2;
    // Together with the step in DisassembleLine this moves the address by 4 for a 32-bit
    // instruction. A handler that uses the address after this call sees that of the second word.
    address += 2;
    WriteHexWord(secondWord);
    return true;
}

// Needs a word from FetchNextOpcode and a buffer of DISASM_LINE_SIZE bytes. The result points just
// past the NUL, so the next line can be written there.
char* DisasmState::DisassembleLine(char* buffer)
{
    lineStart = cursor = buffer;
    lineEnd = buffer + DISASM_LINE_SIZE;
    lineLimit = lineEnd - 1;
    WriteHexAddress(address);
    Put(' ');
    // Joins the top and bottom digits of the word: H'3A41 gives row H'31. The handler tells the
    // middle digits apart.
    const unsigned index = ((opcode >> 8) & 0xF0) | (opcode & 0x0F);
    (*currentTable)[index](*this);
    *cursor++ = '\0';
    address += 2;
    return cursor;
}

// Leaves the address as it is, unlike DisassembleLine.
char* DisasmState::WriteNoCodeLine(char* buffer)
{
    lineStart = cursor = buffer;
    lineEnd = buffer + DISASM_LINE_SIZE;
    lineLimit = lineEnd - 1;
    WriteHexAddress(address);
    AppendText(" No Code Binary");
    *cursor++ = '\0';
    return cursor;
}

void DisasmState::WriteHexDigits(uint32_t value, int digits)
{
    // Starts at the highest requested digit, so 5 digits begin at shift 16 and higher bits are
    // dropped; leading zeros are kept.
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        Put(kHexDigits[(value >> shift) & 0xF]);
}

void DisasmState::WriteDecimal(uint32_t value)
{
    // Ten digits hold the largest 32-bit value, 4294967295. They are produced lowest first and
    // written in reverse, and the do loop gives 0 its one digit.
    char scratch[10];
    int count = 0;
    do {
        scratch[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0)
        Put(scratch[--count]);
}

void DisasmState::WriteSignedDecimal(int32_t value)
{
    if (value == 0) {
        Put('0');
        return;
    }
    Put(value < 0 ? '-' : '+');
    // Negating as unsigned avoids overflow for the lowest value, which prints as -2147483648.
    // Positive values carry a plus sign, zero has none.
    const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    WriteDecimal(magnitude);
}

// Expects the code column to be written already. It shows the first word only, which also suits a
// 32-bit form cut off by the end of the range.
void DisasmState::WriteDataWordTail()
{
    WriteMnemonic(".DATA.W");
    AppendText("H'");
    WriteHexWord(opcode);
}

void DisasmState::WriteUnknownWord()
{
    WriteHexWord(opcode);
    PadToColumn(DISASM_MNEMONIC_COLUMN);
    WriteDataWordTail();
}

void DisasmState::WriteDataLongLine()
{
    // Writes the first word as the upper half, so F800 and 1234 show as H'F8001234. Both words
    // must have been fetched.
    WriteMnemonic(".DATA.L");
    AppendText("H'");
    WriteHexWord(opcode);
    WriteHexWord(secondWord);
}

// --- the process-wide disassembler ---------------------------------------

DisasmState& GetDisasmState()
{
    // Built on first use, so callers in other sources do not depend on the order of static
    // initialization.
    static DisasmState state;
    return state;
}

CMemoryChunk* SetCoreCodeImage(int core, CMemoryChunk* image)
{
    return GetDisasmState().SetCoreCodeImage(core, image);
}
void SelectDisasmCore(int core) { GetDisasmState().SelectDisasmCore(core); }
void BuildDecodeTable() { GetDisasmState().BuildDecodeTable(); }
void SelectFetchByteOrder() { GetDisasmState().SelectFetchByteOrder(); }
void SetDisasmImage(CMemoryChunk* image) { GetDisasmState().SetDisasmImage(image); }
bool SetFpuMode(uint32_t fpscr) { return GetDisasmState().SetFpuMode(fpscr); }
uint32_t SetDisasmRange(uint32_t address, uint32_t length)
{
    return GetDisasmState().SetDisasmRange(address, length);
}
bool FetchNextOpcode() { return GetDisasmState().FetchNextOpcode(); }
char* DisassembleLine(char* buffer) { return GetDisasmState().DisassembleLine(buffer); }
char* WriteNoCodeLine(char* buffer) { return GetDisasmState().WriteNoCodeLine(buffer); }
uint32_t GetDisassembledLength() { return GetDisasmState().GetDisassembledLength(); }
// Takes effect at the next table build or byte order choice, and only while no source function is
// installed.
void SetDisasmCpu(const SDisasmCpu& settings) { GetDisasmState().SetDisasmCpu(settings); }
void SetDisasmCpuSource(SDisasmCpu (*source)()) { GetDisasmState().SetDisasmCpuSource(source); }
