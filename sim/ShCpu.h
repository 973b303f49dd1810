#pragma once
// The simulated SuperH core: its register file and an instruction interpreter for the integer
// instruction set of SH-1/SH-2/SH-3/SH-4 (with delay slots), the SH-4/SH-4A floating-point unit
// (sim/ShFpu.cpp; the SH-2A board runs its subset) and the SH-DSP unit (sim/ShDsp.cpp). The core reaches
// memory only through ISimBus, so the same interpreter runs on the simulated board and in the tests.

#include <cstdint>
#include <string>

// Memory as the core sees it. Values are in the core's byte order; the bus decides what an
// address means. A false result is an address the bus cannot serve (the core stops with
// EShStop::BusError).
class ISimBus {
public:
    virtual ~ISimBus() = default;
    virtual bool Read8(uint32_t address, uint8_t& value) = 0;
    virtual bool Read16(uint32_t address, uint16_t& value) = 0;
    virtual bool Read32(uint32_t address, uint32_t& value) = 0;
    virtual bool Write8(uint32_t address, uint8_t value) = 0;
    virtual bool Write16(uint32_t address, uint16_t value) = 0;
    virtual bool Write32(uint32_t address, uint32_t value) = 0;
    // The core's byte order, which decides how a 64-bit FPU pair lies in memory.
    virtual bool BigEndian() const { return true; }
};

// Sees every operand access the core makes (instruction fetches excluded); the simulated break
// controller watches data accesses through it.
class IShAccessWatch {
public:
    virtual ~IShAccessWatch() = default;
    virtual void OnAccess(uint32_t address, unsigned size, uint32_t value, bool write) = 0;
};

// Instruction-set family of a core. The interpreter accepts the union of the families' integer
// instructions; the family only decides what the encodings shared by the FPU and the DSP mean and
// the reset values.
enum class EShFamily { SH2, SH2A, SH3, SH4, SH4A, SHDSP };

// Why Step() did not simply complete an instruction.
enum class EShStop {
    None,          // instruction executed
    Trap,          // TRAPA executed (PC at the TRAPA, trapNumber set)
    Sleep,         // SLEEP executed
    Illegal,       // no instruction of this core
    SlotIllegal,   // branch in a delay slot
    BusError,      // memory access the bus refused
    AddressError,  // misaligned access
    Break,         // the debug break instruction (BRK / 0x003B)
    FpuDisabled,   // FPU instruction while SR.FD is set
    FpuException,  // FPU exception: an enabled cause, or FPU error (E); FPSCR holds the cause
};

// SR bits the interpreter uses.
constexpr uint32_t kSrT = 1u << 0;
constexpr uint32_t kSrS = 1u << 1;
constexpr uint32_t kSrQ = 1u << 8;
constexpr uint32_t kSrM = 1u << 9;
constexpr uint32_t kSrDsp = 1u << 12;
constexpr uint32_t kSrFd = 1u << 15;
constexpr uint32_t kSrBl = 1u << 28;
constexpr uint32_t kSrRb = 1u << 29;
constexpr uint32_t kSrMd = 1u << 30;

// FPSCR fields: rounding mode (0 nearest, 1 towards zero), flags, enables and causes with the
// exception bits in the order I U O Z V (E, FPU error, only as a cause), then DN, PR, SZ, FR.
constexpr uint32_t kFpscrRm = 3u;
constexpr unsigned kFpscrFlagShift = 2;
constexpr unsigned kFpscrEnableShift = 7;
constexpr unsigned kFpscrCauseShift = 12;
constexpr uint32_t kFpscrCauseMask = 0x3Fu << kFpscrCauseShift;
constexpr uint32_t kFpuInexact = 1u << 0;
constexpr uint32_t kFpuUnderflow = 1u << 1;
constexpr uint32_t kFpuOverflow = 1u << 2;
constexpr uint32_t kFpuDivideByZero = 1u << 3;
constexpr uint32_t kFpuInvalid = 1u << 4;
constexpr uint32_t kFpuError = 1u << 5;
constexpr uint32_t kFpscrDn = 1u << 18;
constexpr uint32_t kFpscrPr = 1u << 19;
constexpr uint32_t kFpscrSz = 1u << 20;
constexpr uint32_t kFpscrFr = 1u << 21;
constexpr uint32_t kFpscrMask = 0x003FFFFFu;

// DSR bits of the DSP unit: DC, N, Z, V, the condition select CS (bits 6-4) that says which
// condition DC copies, and GT.
constexpr uint32_t kDsrDc = 1u << 0;
constexpr uint32_t kDsrN = 1u << 1;
constexpr uint32_t kDsrZ = 1u << 2;
constexpr uint32_t kDsrV = 1u << 3;
constexpr unsigned kDsrCsShift = 4;
constexpr uint32_t kDsrGt = 1u << 7;

struct SShRegisters {
    uint32_t bank[2][8] = {};  // R0-R7 of bank 0 and bank 1; SR.RB selects the one in use
    uint32_t high[8] = {};     // R8-R15
    uint32_t sr = 0, gbr = 0, vbr = 0, tbr = 0, ssr = 0, spc = 0, sgr = 0, dbr = 0;
    uint32_t mach = 0, macl = 0, pr = 0, pc = 0;
    uint32_t fpscr = 0x00040001, fpul = 0;
    uint32_t fr[2][16] = {};  // FPU banks: fr[FPSCR.FR][n] is FRn, the other bank is XFn
    // DSP unit
    uint32_t rs = 0, re = 0, mod = 0, dsr = 0;
    uint32_t a0 = 0, a1 = 0, m0 = 0, m1 = 0, x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    uint8_t a0g = 0, a1g = 0;
};

class CShCpu {
public:
    CShCpu(EShFamily family, ISimBus& bus);

    EShFamily Family() const { return m_family; }
    bool HasBankedRegisters() const;  // SH-3 and SH-4 families
    bool IsDspFamily() const { return m_family == EShFamily::SHDSP; }

    // Power-on reset values of SR, VBR, FPSCR (PC and R15 are the board's concern).
    void Reset();

    SShRegisters& Regs() { return m_regs; }
    const SShRegisters& Regs() const { return m_regs; }

    // General register n (0-15) of the bank in use, and R0-R7 of the bank not in use.
    uint32_t& R(unsigned n);
    uint32_t& RBank(unsigned n);
    uint32_t& FR(unsigned n) { return m_regs.fr[(m_regs.fpscr & kFpscrFr) ? 1 : 0][n & 15]; }
    uint32_t& XF(unsigned n) { return m_regs.fr[(m_regs.fpscr & kFpscrFr) ? 0 : 1][n & 15]; }

    // Executes one instruction (and its delay slot, for a delayed branch).
    EShStop Step();
    // Runs until the PC leaves [begin, end), a stop other than None, or the step limit.
    // Returns the stop; EShStop::None when the PC left the range.
    EShStop RunRange(uint32_t begin, uint32_t end, uint64_t stepLimit, uint64_t* stepsDone = nullptr);

    // Operand accesses are reported to watch (null: none) until it is replaced.
    void SetAccessWatch(IShAccessWatch* watch) { m_watch = watch; }
    // Whether the last Step() changed the flow (a taken branch, jump, call or return), and from
    // where to where; the delay slot of a delayed branch belongs to the branch.
    bool LastStepBranched() const { return m_lastBranched; }
    uint32_t LastBranchSource() const { return m_lastBranchSource; }
    uint32_t LastBranchTarget() const { return m_lastBranchTarget; }

    uint32_t TrapNumber() const { return m_trapNumber; }
    uint32_t StopAddress() const { return m_stopAddress; }
    uint64_t InstructionCount() const { return m_instructionCount; }

private:
    EShStop Execute(uint16_t op, uint32_t pc, bool inSlot, bool& branched, uint32_t& target, bool& delayed);
    EShStop ExecuteFpu(uint16_t op, uint32_t pc);
    EShStop ExecuteDsp(uint16_t op, uint32_t pc);
    EShStop ExecuteDspParallel(uint32_t op);
    void DspTransferX(unsigned bits, uint32_t* result);
    // Ends an FPU arithmetic instruction: cause and flags from the exception bits raised; false
    // (the core stops with EShStop::FpuException) when a raised cause is enabled or is E.
    bool FpuFinish(uint32_t raised);
    // DR/XD pair n (even: DRn, odd: XDn-1) as 64 bits, and the 64-bit order of a pair in memory.
    uint64_t Pair(unsigned n);
    void SetPair(unsigned n, uint64_t value);
    bool LoadPair(uint32_t address, unsigned n);
    bool StorePair(uint32_t address, unsigned n);
    EShStop Div1(unsigned m, unsigned n);

    bool Fetch(uint32_t a, uint32_t& v);
    bool Rd8(uint32_t a, uint32_t& v);
    bool Rd16(uint32_t a, uint32_t& v);
    bool Rd32(uint32_t a, uint32_t& v);
    bool Wr8(uint32_t a, uint32_t v);
    bool Wr16(uint32_t a, uint32_t v);
    bool Wr32(uint32_t a, uint32_t v);
    void SetSr(uint32_t value);
    bool BigEndianCore() const { return m_bus.BigEndian(); }
    bool T() const { return (m_regs.sr & kSrT) != 0; }
    void SetT(bool t) { m_regs.sr = t ? (m_regs.sr | kSrT) : (m_regs.sr & ~kSrT); }

    EShFamily m_family;
    ISimBus& m_bus;
    SShRegisters m_regs;
    EShStop m_pendingFault = EShStop::None;
    uint32_t m_trapNumber = 0;
    uint32_t m_stopAddress = 0;
    uint64_t m_instructionCount = 0;
    uint32_t m_dspTransferWords = 0;  // 1 when the instruction executed was a 32-bit DSP one
    IShAccessWatch* m_watch = nullptr;
    bool m_lastBranched = false;
    uint32_t m_lastBranchSource = 0;
    uint32_t m_lastBranchTarget = 0;
};

// Parses "sh2", "sh2a", "sh3", "sh4", "sh4a", "shdsp" (case-insensitive); false for anything else.
bool ParseShFamily(const std::string& text, EShFamily& family);
const char* ShFamilyName(EShFamily family);
