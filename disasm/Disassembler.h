// SuperH disassembler: turns instruction words held in a sparse memory image
// into fixed-column text lines for the code views.
//
// The state lives in a `DisasmState` object. The application uses one
// process-wide instance through the free functions at the end of this header
// (always from the user-interface thread); tests build their own instances.
#pragma once

#include <array>
#include <cstdint>

class CMemoryChunk;

// The CPU settings the disassembler depends on, as read from the CPU
// definition: CORE, CORE_EX (only zero or non-zero matters), FPU, DSP and the
// target byte order.
struct SDisasmCpu {
    unsigned core = 0;
    unsigned coreEx = 0;
    bool fpu = false;
    bool dsp = false;
    bool bigEndian = true;
};

// The instruction set a CPU definition selects.
enum class EDisasmVariant : uint8_t {
    Base,     // any CORE without its extension: SH-3 without FPU, plus SETRC Rn
    Sh2a,     // CORE 0 with CORE_EX
    Sh2aFpu,  // CORE 0 with CORE_EX and FPU
    Dsp,      // CORE 1 with DSP
    Sh4,      // CORE 2 with FPU
    Sh4a,     // CORE 2 with FPU and CORE_EX
};

EDisasmVariant GetDisasmVariant(const SDisasmCpu& cpu);
bool IsFpuVariant(EDisasmVariant variant);

// FPSCR bits that select the floating-point decode rows.
constexpr uint32_t FPSCR_PR = 0x80000;
constexpr uint32_t FPSCR_SZ = 0x100000;

struct DisasmState;

// A decode handler writes everything of a line that follows the address
// column: the code column, the mnemonic and the operands.
using DecodeHandler = void (*)(DisasmState&);

// 256 handlers indexed by (bits 15-12 of the first word) * 16 + (bits 3-0).
using DecodeTable = std::array<DecodeHandler, 256>;

struct DecodePatch {
    uint32_t row;
    DecodeHandler handler;
};

// Line columns shared by every handler.
constexpr int DISASM_CODE_COLUMN = 9;
constexpr int DISASM_MNEMONIC_COLUMN = 23;
constexpr int DISASM_OPERAND_COLUMN = 33;
constexpr int DISASM_LINE_SIZE = 256;

struct DisasmState {
    DisasmState();

    // --- operations (same meaning as the free functions below) ---------------
    CMemoryChunk* SetCoreCodeImage(int core, CMemoryChunk* image);
    void SelectDisasmCore(int core);
    void BuildDecodeTable();
    void SelectFetchByteOrder();
    void SetDisasmImage(CMemoryChunk* image);
    bool SetFpuMode(uint32_t fpscr);
    uint32_t SetDisasmRange(uint32_t address, uint32_t length);
    bool FetchNextOpcode();
    char* DisassembleLine(char* buffer);
    char* WriteNoCodeLine(char* buffer);
    uint32_t GetDisassembledLength() const { return bytesUsed; }

    // The CPU settings: either set directly, or pulled from a source function
    // each time a table is built or the byte order is chosen.
    void SetDisasmCpu(const SDisasmCpu& settings) { cpu = settings; }
    void SetDisasmCpuSource(SDisasmCpu (*source)()) { cpuSource = source; }
    EDisasmVariant GetCurrentVariant() const { return coreVariant[currentCore]; }
    uint32_t GetCurrentFpuMode() const { return *currentFpuMode; }

    // --- reader ---------------------------------------------------------------
    uint32_t LocateCodeAddress(uint32_t address);
    // True when one more instruction word can be read: at least two bytes of
    // the range are left and the fetch stays inside the current block.
    bool CanFetchWord() const;
    uint16_t FetchWord() { return (this->*fetchRoutine)(); }
    uint16_t FetchWordBigEndian();
    uint16_t FetchWordSwapped();
    // Reads the second word of a 32-bit form after the first word's code
    // column: writes its four digits and returns true, or, at the end of the
    // range, finishes the line as ".DATA.W" of the first word and returns false.
    bool FetchSecondWord();

    // --- text writers (all write at the cursor and advance it) ----------------
    void Put(char c)
    {
        if (cursor < lineLimit)
            *cursor++ = c;
    }
    void WriteHexDigits(uint32_t value, int digits);
    void WriteHexAddress(uint32_t value) { WriteHexDigits(value, 8); }
    void WriteHexWord(uint32_t value) { WriteHexDigits(value & 0xFFFF, 4); }
    void WriteImmediateByte(uint32_t value)
    {
        AppendText("H'");
        WriteHexDigits(value & 0xFF, 2);
    }
    void WriteHex20(uint32_t value) { WriteHexDigits(value & 0xFFFFF, 5); }
    void WriteSignedDecimal(int32_t value);
    void WriteDecimal(uint32_t value);
    void WriteMnemonic(const char* text)
    {
        AppendText(text);
        PadToColumn(DISASM_OPERAND_COLUMN);
    }
    void AppendText(const char* text)
    {
        while (*text)
            Put(*text++);
    }
    void PadToPosition(const char* position)
    {
        while (cursor < position && cursor < lineLimit)
            *cursor++ = ' ';
    }
    void PadToColumn(int column) { PadToPosition(lineStart + column); }
    int GetColumn() const { return static_cast<int>(cursor - lineStart); }
    void WriteDataWordTail();
    void WriteUnknownWord();
    void WriteDataLongLine();

    // --- state ----------------------------------------------------------------
    SDisasmCpu cpu;
    SDisasmCpu (*cpuSource)() = nullptr;

    CMemoryChunk* coreImage[2] = {nullptr, nullptr};
    DecodeTable coreTable[2];
    uint32_t coreFpuMode[2] = {0, 0};
    EDisasmVariant coreVariant[2] = {EDisasmVariant::Base, EDisasmVariant::Base};

    int currentCore = 0;
    DecodeTable* currentTable;
    uint32_t* currentFpuMode;
    CMemoryChunk* currentImage = nullptr;

    const uint8_t* blockData;
    uint32_t blockSize = 0;
    uint32_t readPosition = 0;
    uint16_t (DisasmState::*fetchRoutine)() = &DisasmState::FetchWordBigEndian;

    uint32_t address = 0;
    uint32_t rangeLength = 0;
    uint32_t bytesUsed = 0;

    uint16_t opcode = 0;
    uint16_t secondWord = 0;

    char* lineStart = nullptr;
    char* cursor = nullptr;
    char* lineEnd = nullptr;
    char* lineLimit = nullptr;  // last byte before the line end, kept for the NUL

private:
    void ResetReader();
    void RefreshCpu();
};

// The handler table. The handler sources define these; the table builder above only composes
// them, so the front end never includes the handlers' own declarations.
//
// The table every build starts from, and the patch lists of the variants.
extern const DecodeTable DefaultDecodeTable;
extern const DecodePatch Sh2aPatchList[30];
extern const DecodePatch DspPatchList[40];

// Rows that the SH-2A-with-FPU, SH-4 and SH-4A builds set over the default
// and SH-2A rows.
extern const DecodePatch Sh2aFpuPatchList[4];
extern const DecodePatch Sh4PatchList[5];
extern const DecodePatch Sh4aPatchList[5];

// Row 31 of the SH-2A builds: without FPU, with FPU in FMOV.S (SZ = 0) and in
// FMOV.D (SZ = 1) mode.
extern const DecodeHandler Row31NoFpuHandler;
extern const DecodeHandler Row31FmovSHandler;
extern const DecodeHandler Row31FmovDHandler;

// The floating-point row handler for rows F0-FE of an FPU variant in a mode.
DecodeHandler GetFpuRowHandler(EDisasmVariant variant, unsigned row, bool pr, bool sz);

// What a word without an instruction shows: a data line.
void UnknownWordHandler(DisasmState& state);

// --- the process-wide disassembler ---------------------------------------
DisasmState& GetDisasmState();

CMemoryChunk* SetCoreCodeImage(int core, CMemoryChunk* image);
void SelectDisasmCore(int core);
void BuildDecodeTable();
void SelectFetchByteOrder();
void SetDisasmImage(CMemoryChunk* image);
bool SetFpuMode(uint32_t fpscr);
uint32_t SetDisasmRange(uint32_t address, uint32_t length);
bool FetchNextOpcode();
char* DisassembleLine(char* buffer);
char* WriteNoCodeLine(char* buffer);
uint32_t GetDisassembledLength();

// The CPU settings used by `BuildDecodeTable` and `SelectFetchByteOrder`:
// either a fixed record, or a source function that reads the current CPU
// definition (core type, CORE_EX, FPU, DSP, target byte order) and is asked
// each time a table is built or the byte order is chosen. The disassembler
// cannot see the CPU definition itself; the layer above both installs the
// source at start-up.
void SetDisasmCpu(const SDisasmCpu& settings);
void SetDisasmCpuSource(SDisasmCpu (*source)());
