/*
 * Interprets SuperH machine code for one simulated core, one instruction per step. Step fetches
 * the opcode over the bus, Execute decodes it by its top four bits, and operands go through the Rd
 * and Wr helpers, which check alignment and report completed accesses to the optional watcher. A
 * failed access does not come back as Execute's result: it is left in m_pendingFault, which Step
 * clears beforehand and tests afterwards. Step alone moves the PC, runs the delay slot as part of
 * its branch and puts the registers back after a fault, so Execute may change registers before it
 * knows that the instruction completes.
 */
#include "sim/ShCpu.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Uses the low byte and ignores the rest, so callers may pass a whole register: 0x80 becomes
// 0xFFFFFF80 and 0x1234 becomes 0x34.
inline uint32_t SignExtend8(uint32_t v)
{
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v)));
}
// For the 12-bit displacement of BRA and BSR: 0x7FF stays 2047, 0x800 becomes 0xFFFFF800 (-2048).
inline uint32_t SignExtend12(uint32_t v) { return (v & 0x800) ? (v | 0xFFFFF000u) : (v & 0xFFFu); }
inline uint32_t SignExtend16(uint32_t v)
{
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v)));
}

}  // namespace

// Matches without regard to case and needs the whole name. On false, family keeps the value it
// had.
bool ParseShFamily(const std::string& text, EShFamily& family)
{
    std::string lower(text);
    // The lambda takes unsigned char because tolower is undefined for negative values other than
    // EOF, which a plain char can hold.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const struct {
        const char* name;
        EShFamily family;
    } kNames[] = {
        {"sh2", EShFamily::SH2}, {"sh2a", EShFamily::SH2A}, {"sh3", EShFamily::SH3},
        {"sh4", EShFamily::SH4}, {"sh4a", EShFamily::SH4A}, {"shdsp", EShFamily::SHDSP},
    };
    for (const auto& entry : kNames) {
        if (lower == entry.name) {
            family = entry.family;
            return true;
        }
    }
    return false;
}

// Gives back the spellings ParseShFamily accepts, so a name survives the round trip; a value
// outside the enumeration gives "?".
const char* ShFamilyName(EShFamily family)
{
    switch (family) {
    case EShFamily::SH2: return "sh2";
    case EShFamily::SH2A: return "sh2a";
    case EShFamily::SH3: return "sh3";
    case EShFamily::SH4: return "sh4";
    case EShFamily::SH4A: return "sh4a";
    case EShFamily::SHDSP: return "shdsp";
    }
    return "?";
}

CShCpu::CShCpu(EShFamily family, ISimBus& bus) : m_family(family), m_bus(bus) { Reset(); }

// Besides choosing the register bank, the answer decides the SR value at reset and whether RTE
// returns through SSR and SPC or through the stack.
bool CShCpu::HasBankedRegisters() const
{
    return m_family == EShFamily::SH3 || m_family == EShFamily::SH4 || m_family == EShFamily::SH4A;
}

// Sets SR, VBR and FPSCR and drops a pending fault. The PC, the general registers and the
// instruction count are not touched here, so a caller that wants a defined start must set the PC
// itself.
void CShCpu::Reset()
{
    m_regs.sr = HasBankedRegisters() ? 0x700000F0u : 0x000000F0u;
    m_regs.vbr = 0;
    m_regs.fpscr = 0x00040001;
    m_pendingFault = EShStop::None;
}

// Returns a reference into the bank that SR selects at the moment of the call. A reference taken
// before SetSr goes on naming the old bank's register, so code that changes SR must call R again
// if it wants the new one. R8-R15 have no second bank.
uint32_t& CShCpu::R(unsigned n)
{
    n &= 15;
    if (n >= 8)
        return m_regs.high[n - 8];
    // Bank 1 needs both bits: with MD clear, RB has no effect and R0-R7 come from bank 0.
    const bool bank1 = HasBankedRegisters() && (m_regs.sr & kSrMd) && (m_regs.sr & kSrRb);
    return m_regs.bank[bank1 ? 1 : 0][n];
}

// The mirror image of R for R0-R7: it reaches the bank that is not current, so its selection
// condition must stay the same as the one in R.
uint32_t& CShCpu::RBank(unsigned n)
{
    const bool bank1 = HasBankedRegisters() && (m_regs.sr & kSrMd) && (m_regs.sr & kSrRb);
    return m_regs.bank[bank1 ? 0 : 1][n & 7];
}

// Drops the bits that the family does not implement: 0xFFFFFFFF leaves 0x000003F3 on SH2. Loads of
// a whole SR value in Execute go through here, and on banked families the call can switch R0-R7 at
// once.
void CShCpu::SetSr(uint32_t value)
{
    uint32_t mask;
    switch (m_family) {
    case EShFamily::SH2: mask = 0x000003F3u; break;
    case EShFamily::SH2A: mask = 0x000063F3u; break;
    case EShFamily::SHDSP: mask = 0x0FFF1FF3u; break;
    default: mask = 0x700083F3u; break;
    }
    m_regs.sr = value & mask;
}

// Kept apart from Rd16 so that the watcher is not told of instruction fetches; data watchpoints
// would otherwise see the code being run. PC-relative loads use Rd16 and Rd32 and are reported.
bool CShCpu::Fetch(uint32_t a, uint32_t& v)
{
    if (a & 1) {
        m_pendingFault = EShStop::AddressError;
        return false;
    }
    uint16_t w;
    if (!m_bus.Read16(a, w)) {
        m_pendingFault = EShStop::BusError;
        return false;
    }
    v = w;
    return true;
}

// Like the wider reads, returns false with the cause in m_pendingFault, and the caller must then
// leave its destination alone. The value is zero-extended; sign extension is up to the caller, so
// the watcher sees the raw byte.
bool CShCpu::Rd8(uint32_t a, uint32_t& v)
{
    uint8_t b;
    if (!m_bus.Read8(a, b)) {
        m_pendingFault = EShStop::BusError;
        return false;
    }
    v = b;
    if (m_watch)
        m_watch->OnAccess(a, 1, v, false);
    return true;
}

bool CShCpu::Rd16(uint32_t a, uint32_t& v)
{
    // Alignment is tested before the bus is touched, so an odd address is an address error even
    // where no memory is mapped.
    if (a & 1) {
        m_pendingFault = EShStop::AddressError;
        return false;
    }
    uint16_t w;
    if (!m_bus.Read16(a, w)) {
        m_pendingFault = EShStop::BusError;
        return false;
    }
    v = w;
    if (m_watch)
        m_watch->OnAccess(a, 2, v, false);
    return true;
}

bool CShCpu::Rd32(uint32_t a, uint32_t& v)
{
    if (a & 3) {
        m_pendingFault = EShStop::AddressError;
        return false;
    }
    if (!m_bus.Read32(a, v)) {
        m_pendingFault = EShStop::BusError;
        return false;
    }
    if (m_watch)
        m_watch->OnAccess(a, 4, v, false);
    return true;
}

// The watcher hears of a write after the bus has accepted it, with the value cut to the access
// width: storing 0x1234 as a byte is reported as 0x34.
bool CShCpu::Wr8(uint32_t a, uint32_t v)
{
    if (!m_bus.Write8(a, static_cast<uint8_t>(v))) {
        m_pendingFault = EShStop::BusError;
        return false;
    }
    if (m_watch)
        m_watch->OnAccess(a, 1, v & 0xFF, true);
    return true;
}

bool CShCpu::Wr16(uint32_t a, uint32_t v)
{
    if (a & 1) {
        m_pendingFault = EShStop::AddressError;
        return false;
    }
    if (!m_bus.Write16(a, static_cast<uint16_t>(v))) {
        m_pendingFault = EShStop::BusError;
        return false;
    }
    if (m_watch)
        m_watch->OnAccess(a, 2, v & 0xFFFF, true);
    return true;
}

bool CShCpu::Wr32(uint32_t a, uint32_t v)
{
    if (a & 3) {
        m_pendingFault = EShStop::AddressError;
        return false;
    }
    if (!m_bus.Write32(a, v)) {
        m_pendingFault = EShStop::BusError;
        return false;
    }
    if (m_watch)
        m_watch->OnAccess(a, 4, v, true);
    return true;
}

// Runs one instruction, or a taken delayed branch together with its slot, which cannot be
// separated. On a stop the PC stays on the instruction, or on the branch when the slot caused it,
// while m_stopAddress names the instruction at fault.
EShStop CShCpu::Step()
{
    const uint32_t pc = m_regs.pc;
    uint32_t op;
    m_pendingFault = EShStop::None;
    m_lastBranched = false;
    if (!Fetch(pc, op)) {
        m_stopAddress = pc;
        return m_pendingFault;
    }
    // Registers are saved so that a faulting instruction leaves the core as it was.
    const SShRegisters before = m_regs;
    bool branched = false, delayed = false;
    uint32_t target = 0;
    // Cleared each time so that an ordinary instruction advances the PC by 2; a count of 1 left
    // here by the instruction makes it 4.
    m_dspTransferWords = 0;
    EShStop stop = Execute(static_cast<uint16_t>(op), pc, false, branched, target, delayed);
    // Load and store cases return None even when the access failed, so this test turns the
    // recorded fault into the result. An explicit stop from Execute takes precedence.
    if (stop == EShStop::None && m_pendingFault != EShStop::None)
        stop = m_pendingFault;
    // Trap, Sleep and Break are not faults and need no rollback. For the others the register copy
    // undoes half-done work, such as the first post-increment of a MAC whose second read failed.
    // Memory already written is not restored.
    if (stop != EShStop::None) {
        if (stop == EShStop::FpuException) {
            // The instruction is not completed, but FPSCR keeps the cause that stopped it.
            const uint32_t fpscr = m_regs.fpscr;
            m_regs = before;
            m_regs.fpscr = fpscr;
        } else if (stop != EShStop::Trap && stop != EShStop::Sleep && stop != EShStop::Break) {
            m_regs = before;
        }
        // The PC is left on the stopping instruction, so whoever resumes after a trap, sleep or
        // break must move it on, or the same instruction stops again.
        m_regs.pc = pc;
        m_stopAddress = pc;
        return stop;
    }
    ++m_instructionCount;
    // Set by taken delayed branches only. An untaken BT/S or BF/S leaves it false, and the
    // instruction behind it then runs as an ordinary one in the next Step.
    if (delayed) {
        const uint32_t slotPc = pc + 2;
        uint32_t slotOp;
        if (!Fetch(slotPc, slotOp)) {
            m_stopAddress = slotPc;
            return m_pendingFault;
        }
        bool slotBranched = false, slotDelayed = false;
        uint32_t slotTarget = 0;
        // Passing true for inSlot makes the branches, RTE and TRAPA answer SlotIllegal. The slot
        // sees what the branch has already changed, for example the new PR after BSR or the new SR
        // after RTE.
        stop = Execute(static_cast<uint16_t>(slotOp), slotPc, true, slotBranched, slotTarget, slotDelayed);
        if (stop == EShStop::None && m_pendingFault != EShStop::None)
            stop = m_pendingFault;
        // Goes back to the state before the branch, whatever the reason for the stop, so a later
        // Step repeats branch and slot as a pair. Restarting at the slot alone would lose the
        // branch target.
        if (stop != EShStop::None) {
            const uint32_t fpscr = m_regs.fpscr;
            m_regs = before;
            if (stop == EShStop::FpuException)
                m_regs.fpscr = fpscr;
            m_regs.pc = pc;
            m_stopAddress = slotPc;
            return stop;
        }
        ++m_instructionCount;
        // The target was worked out before the slot ran, so a slot that changes the jump register
        // or PR does not redirect this branch.
        m_regs.pc = target;
        m_lastBranched = true;
    } else if (branched) {
        m_regs.pc = target;
        m_lastBranched = true;
    } else {
        m_regs.pc = pc + 2 + 2 * m_dspTransferWords;
    }
    if (m_lastBranched) {
        // The source is the branch itself, not its slot. Both fields keep the last taken branch
        // until another is taken.
        m_lastBranchSource = pc;
        m_lastBranchTarget = m_regs.pc;
    }
    return EShStop::None;
}

// Steps while the PC lies in [begin, end) and returns None once it leaves, or at once with zero
// steps if it starts outside. The count includes the step that stopped, and a delayed branch with
// its slot counts as one.
EShStop CShCpu::RunRange(uint32_t begin, uint32_t end, uint64_t stepLimit, uint64_t* stepsDone)
{
    uint64_t steps = 0;
    EShStop stop = EShStop::None;
    while (m_regs.pc >= begin && m_regs.pc < end) {
        // Running out of steps is reported as Illegal, the same value a bad opcode gives. The test
        // comes before the step, so code that leaves the range on its last permitted step still
        // ends with None.
        if (steps >= stepLimit) {
            stop = EShStop::Illegal;
            break;
        }
        stop = Step();
        ++steps;
        if (stop != EShStop::None)
            break;
    }
    if (stepsDone)
        *stepsDone = steps;
    return stop;
}

// One bit of a non-restoring division, to be repeated after DIV0U or DIV0S has set M, Q and T.
// After DIV0U, Rn=5 and Rm=3 give 10-3=7 with no borrow, so Q=0 and T=1. Rn=1 gives 2-3, which
// borrows: Q=1, T=0, and the next step adds Rm instead of subtracting it.
EShStop CShCpu::Div1(unsigned m, unsigned n)
{
    uint32_t& rn = R(n);
    // Copied before Rn is shifted, so that the divisor is still the old value when both operands
    // are the same register.
    const uint32_t rm = R(m);
    const bool oldQ = (m_regs.sr & kSrQ) != 0;
    const bool mBit = (m_regs.sr & kSrM) != 0;
    // The top bit has to be saved here because the shift on the next line pushes it out; together
    // with Rn it forms the 33-bit partial remainder.
    bool q = (rn & 0x80000000u) != 0;
    rn = (rn << 1) | (T() ? 1u : 0u);
    // Taken after the shift: the wrap-around tests below compare the result with the value the
    // addition or subtraction started from.
    const uint32_t before = rn;
    bool carry;
    if (oldQ == mBit) {
        rn -= rm;
        carry = rn > before;
    } else {
        rn += rm;
        carry = rn < before;
    }
    // The new Q is the old top bit of Rn combined with the carry or borrow of the step, inverted
    // when M says the divisor is negative.
    q = q != carry;
    if (mBit)
        q = !q;
    m_regs.sr = q ? (m_regs.sr | kSrQ) : (m_regs.sr & ~kSrQ);
    SetT(q == mBit);
    return EShStop::None;
}

// Carries out one opcode without moving the PC. Branches report through target with either
// branched (jump at once) or delayed (run the slot first), and pc is the address of this very
// opcode, also in a slot. A return of None is not yet success: the caller must look at
// m_pendingFault too.
EShStop CShCpu::Execute(uint16_t op, uint32_t pc, bool inSlot, bool& branched, uint32_t& target,
                        bool& delayed)
{
    const unsigned n = (op >> 8) & 15;
    const unsigned m = (op >> 4) & 15;
    const uint32_t imm8 = op & 0xFF;
    const uint32_t disp4 = op & 0x0F;
    uint32_t v = 0, w = 0;
    auto branchCheck = [&]() { return inSlot ? EShStop::SlotIllegal : EShStop::None; };

    switch (op >> 12) {
    case 0x0: {
        switch (op & 0x0F) {
        case 0x2:
            // With bit 7 set, bits 6-4 name a register of the other bank rather than a control
            // register.
            if (m & 8) {
                R(n) = RBank(m & 7);
                return EShStop::None;
            }
            switch (m) {
            case 0: R(n) = m_regs.sr; return EShStop::None;
            case 1: R(n) = m_regs.gbr; return EShStop::None;
            case 2: R(n) = m_regs.vbr; return EShStop::None;
            case 3: R(n) = m_regs.ssr; return EShStop::None;
            case 4: R(n) = m_regs.spc; return EShStop::None;
            case 5:
                if (IsDspFamily()) {
                    R(n) = m_regs.mod;
                    return EShStop::None;
                }
                break;
            case 6:
                if (IsDspFamily()) {
                    R(n) = m_regs.rs;
                    return EShStop::None;
                }
                break;
            case 7:
                if (IsDspFamily()) {
                    R(n) = m_regs.re;
                    return EShStop::None;
                }
                break;
            }
            return EShStop::Illegal;
        case 0x3:
            switch (m) {
            case 0x0:  // BSRF Rn
                if (inSlot)
                    return EShStop::SlotIllegal;
                // The return address skips the slot: a call at 0x1000 returns to 0x1004, because
                // the instruction at 0x1002 has already run with the call.
                m_regs.pr = pc + 4;
                target = pc + 4 + R(n);
                delayed = true;
                return EShStop::None;
            case 0x2:  // BRAF Rn
                if (inSlot)
                    return EShStop::SlotIllegal;
                target = pc + 4 + R(n);
                delayed = true;
                return EShStop::None;
            case 0x6:  // MOVLI.L @Rm,R0 (no other bus master: the link always holds)
                if (!Rd32(R(n), v))
                    return EShStop::None;
                R(0) = v;
                return EShStop::None;
            case 0x7:  // MOVCO.L R0,@Rn
                if (!Wr32(R(n), R(0)))
                    return EShStop::None;
                SetT(true);
                return EShStop::None;
            case 0x8:
            case 0x9:
            case 0xA:
            case 0xB:
            case 0xD:
            case 0xE:  // cache and prefetch hints
                return EShStop::None;
            case 0xC:  // MOVCA.L R0,@Rn
                Wr32(R(n), R(0));
                return EShStop::None;
            }
            return EShStop::Illegal;
        case 0x4: Wr8(R(0) + R(n), R(m)); return EShStop::None;
        case 0x5: Wr16(R(0) + R(n), R(m)); return EShStop::None;
        case 0x6: Wr32(R(0) + R(n), R(m)); return EShStop::None;
        // The low 32 bits of a product are the same for signed and unsigned operands, so one
        // unsigned multiplication serves both.
        case 0x7: m_regs.macl = R(n) * R(m); return EShStop::None;
        case 0x8:
            if (n != 0)
                return EShStop::Illegal;
            switch (m) {
            case 0: SetT(false); return EShStop::None;                    // CLRT
            case 1: SetT(true); return EShStop::None;                     // SETT
            case 2: m_regs.mach = m_regs.macl = 0; return EShStop::None;  // CLRMAC
            case 3: return EShStop::None;                                 // LDTLB
            case 4: m_regs.sr &= ~kSrS; return EShStop::None;             // CLRS
            case 5: m_regs.sr |= kSrS; return EShStop::None;              // SETS
            }
            return EShStop::Illegal;
        case 0x9:
            switch (m) {
            case 0:
                if (n == 0)
                    return EShStop::None;
                break;  // NOP
            case 1:     // DIV0U
                if (n == 0) {
                    m_regs.sr &= ~(kSrM | kSrQ | kSrT);
                    return EShStop::None;
                }
                break;
            case 2: R(n) = T() ? 1 : 0; return EShStop::None;  // MOVT
            }
            return EShStop::Illegal;
        case 0xA:
            switch (m) {
            case 0x0: R(n) = m_regs.mach; return EShStop::None;
            case 0x1: R(n) = m_regs.macl; return EShStop::None;
            case 0x2: R(n) = m_regs.pr; return EShStop::None;
            case 0x3: R(n) = m_regs.sgr; return EShStop::None;
            case 0x5: R(n) = m_regs.fpul; return EShStop::None;
            // DSR and FPSCR share this encoding; the family decides which register is meant. The
            // push and load tables further down make the same choice.
            case 0x6: R(n) = IsDspFamily() ? m_regs.dsr : m_regs.fpscr; return EShStop::None;
            case 0x7:
                if (IsDspFamily()) {
                    R(n) = m_regs.a0;
                    return EShStop::None;
                }
                break;
            case 0x8:
                if (IsDspFamily()) {
                    R(n) = m_regs.x0;
                    return EShStop::None;
                }
                break;
            case 0x9:
                if (IsDspFamily()) {
                    R(n) = m_regs.x1;
                    return EShStop::None;
                }
                break;
            case 0xA:
                if (IsDspFamily()) {
                    R(n) = m_regs.y0;
                    return EShStop::None;
                }
                break;
            case 0xB:
                if (IsDspFamily()) {
                    R(n) = m_regs.y1;
                    return EShStop::None;
                }
                break;
            case 0xF: R(n) = m_regs.dbr; return EShStop::None;
            }
            return EShStop::Illegal;
        case 0xB:
            if (n != 0)
                return EShStop::Illegal;
            switch (m) {
            case 0:  // RTS
                if (inSlot)
                    return EShStop::SlotIllegal;
                target = m_regs.pr;
                delayed = true;
                return EShStop::None;
            case 1: return EShStop::Sleep;
            case 0xA: return EShStop::None;  // SYNCO: memory accesses here complete at once
            case 2:                          // RTE
                if (inSlot)
                    return EShStop::SlotIllegal;
                if (HasBankedRegisters()) {
                    target = m_regs.spc;
                    delayed = true;
                    // SR changes before Step runs the slot, so the slot instruction already works
                    // with the restored register bank.
                    SetSr(m_regs.ssr);
                } else {
                    // Without SSR and SPC the return state is on the stack, PC at R15 and SR at
                    // R15+4. R15 moves by 8 once both reads have succeeded.
                    if (!Rd32(R(15), v) || !Rd32(R(15) + 4, w))
                        return EShStop::None;
                    R(15) += 8;
                    target = v;
                    delayed = true;
                    SetSr(w);
                }
                return EShStop::None;
            case 3: return EShStop::Break;
            }
            return EShStop::Illegal;
        case 0xC:
            if (Rd8(R(0) + R(m), v))
                R(n) = SignExtend8(v);
            return EShStop::None;
        case 0xD:
            if (Rd16(R(0) + R(m), v))
                R(n) = SignExtend16(v);
            return EShStop::None;
        case 0xE:
            if (Rd32(R(0) + R(m), v))
                R(n) = v;
            return EShStop::None;
        case 0xF: {  // MAC.L @Rm+,@Rn+
            if (!Rd32(R(n), v))
                return EShStop::None;
            // Advancing before the second read matters when both operands are one register: with
            // R1=0x1000 the factors come from 0x1000 and 0x1004, and R1 ends at 0x1008.
            R(n) += 4;
            if (!Rd32(R(m), w))
                return EShStop::None;
            R(m) += 4;
            const int64_t product = static_cast<int64_t>(static_cast<int32_t>(v)) * static_cast<int32_t>(w);
            int64_t mac = static_cast<int64_t>((static_cast<uint64_t>(m_regs.mach) << 32) | m_regs.macl);
            mac += product;
            // With S set the sum is held to the signed 48-bit range: adding 1 to
            // 0x00007FFFFFFFFFFF leaves it unchanged, so MACH reads 0x00007FFF and MACL
            // 0xFFFFFFFF.
            if (m_regs.sr & kSrS) {
                const int64_t top = 0x00007FFFFFFFFFFFLL, bottom = -0x0000800000000000LL;
                mac = std::clamp(mac, bottom, top);
            }
            m_regs.mach = static_cast<uint32_t>(static_cast<uint64_t>(mac) >> 32);
            m_regs.macl = static_cast<uint32_t>(mac);
            return EShStop::None;
        }
        }
        return EShStop::Illegal;
    }
    case 0x1: Wr32(R(n) + disp4 * 4, R(m)); return EShStop::None;
    case 0x2:
        switch (op & 0x0F) {
        case 0x0: Wr8(R(n), R(m)); return EShStop::None;
        case 0x1: Wr16(R(n), R(m)); return EShStop::None;
        case 0x2: Wr32(R(n), R(m)); return EShStop::None;
        case 0x4:
            // Pre-decrement stores write first and lower Rn on success. When Rn is also the
            // source, the value stored is therefore the one before the decrement.
            if (Wr8(R(n) - 1, R(m)))
                R(n) -= 1;
            return EShStop::None;
        case 0x5:
            if (Wr16(R(n) - 2, R(m)))
                R(n) -= 2;
            return EShStop::None;
        case 0x6:
            if (Wr32(R(n) - 4, R(m)))
                R(n) -= 4;
            return EShStop::None;
        // Starts a signed division: Q takes the dividend's sign, M the divisor's, and T says
        // whether they differ. Div1 reads all three.
        case 0x7: {  // DIV0S
            const bool q = (R(n) & 0x80000000u) != 0, mm = (R(m) & 0x80000000u) != 0;
            m_regs.sr = (m_regs.sr & ~(kSrQ | kSrM)) | (q ? kSrQ : 0) | (mm ? kSrM : 0);
            SetT(q != mm);
            return EShStop::None;
        }
        case 0x8: SetT((R(n) & R(m)) == 0); return EShStop::None;
        case 0x9: R(n) &= R(m); return EShStop::None;
        case 0xA: R(n) ^= R(m); return EShStop::None;
        case 0xB: R(n) |= R(m); return EShStop::None;
        case 0xC: {  // CMP/STR
            // A byte that is equal in both registers becomes zero in the XOR. 0x11223344 and
            // 0xAA22BBCC share the byte 0x22, so T is set.
            const uint32_t x = R(n) ^ R(m);
            SetT((x & 0xFF000000u) == 0 || (x & 0x00FF0000u) == 0 || (x & 0x0000FF00u) == 0 ||
                 (x & 0xFFu) == 0);
            return EShStop::None;
        }
        // Takes the middle 32 bits of the pair Rm:Rn: Rm=0x33334444 and Rn=0x11112222 give
        // 0x44441111.
        case 0xD: R(n) = (R(n) >> 16) | (R(m) << 16); return EShStop::None;
        case 0xE: m_regs.macl = (R(n) & 0xFFFF) * (R(m) & 0xFFFF); return EShStop::None;
        case 0xF:
            m_regs.macl = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(R(n))) *
                                                static_cast<int32_t>(static_cast<int16_t>(R(m))));
            return EShStop::None;
        }
        return EShStop::Illegal;
    case 0x3: {
        uint32_t& rn = R(n);
        // A copy, not a reference, so that writing rn does not disturb the second operand when n
        // equals m.
        const uint32_t rm = R(m);
        switch (op & 0x0F) {
        case 0x0: SetT(rn == rm); return EShStop::None;
        case 0x2: SetT(rn >= rm); return EShStop::None;
        case 0x3: SetT(static_cast<int32_t>(rn) >= static_cast<int32_t>(rm)); return EShStop::None;
        case 0x4: return Div1(m, n);
        case 0x5: {
            const uint64_t r = static_cast<uint64_t>(rn) * rm;
            m_regs.mach = static_cast<uint32_t>(r >> 32);
            m_regs.macl = static_cast<uint32_t>(r);
            return EShStop::None;
        }
        case 0x6: SetT(rn > rm); return EShStop::None;
        case 0x7: SetT(static_cast<int32_t>(rn) > static_cast<int32_t>(rm)); return EShStop::None;
        case 0x8: rn -= rm; return EShStop::None;
        case 0xA: {
            // In 64 bits a borrow fills the upper half with ones, which the T test picks up. 0 - 0
            // with T=1 gives 0xFFFFFFFF and leaves T set for the next higher word.
            const uint64_t r = static_cast<uint64_t>(rn) - rm - (T() ? 1 : 0);
            rn = static_cast<uint32_t>(r);
            SetT((r >> 32) != 0);
            return EShStop::None;
        }
        case 0xB: {
            const int64_t r = static_cast<int64_t>(static_cast<int32_t>(rn)) - static_cast<int32_t>(rm);
            rn = static_cast<uint32_t>(r);
            // The 64-bit result is exact, so overflow is simply a value that does not fit:
            // 0x80000000 - 1 stores 0x7FFFFFFF and sets T.
            SetT(r > INT32_MAX || r < INT32_MIN);
            return EShStop::None;
        }
        case 0xC: rn += rm; return EShStop::None;
        case 0xD: {
            const int64_t r = static_cast<int64_t>(static_cast<int32_t>(rn)) * static_cast<int32_t>(rm);
            m_regs.mach = static_cast<uint32_t>(static_cast<uint64_t>(r) >> 32);
            m_regs.macl = static_cast<uint32_t>(r);
            return EShStop::None;
        }
        case 0xE: {
            // The carry out is bit 32 of the sum: 0xFFFFFFFF + 0 with T=1 stores 0 and sets T
            // again.
            const uint64_t r = static_cast<uint64_t>(rn) + rm + (T() ? 1 : 0);
            rn = static_cast<uint32_t>(r);
            SetT((r >> 32) != 0);
            return EShStop::None;
        }
        case 0xF: {
            const int64_t r = static_cast<int64_t>(static_cast<int32_t>(rn)) + static_cast<int32_t>(rm);
            rn = static_cast<uint32_t>(r);
            SetT(r > INT32_MAX || r < INT32_MIN);
            return EShStop::None;
        }
        }
        return EShStop::Illegal;
    }
    case 0x4: {
        uint32_t& rn = R(n);
        const unsigned low = op & 0xFF;
        // The register forms that name a second register in bits 7-4.
        switch (op & 0x0F) {
        case 0xC: {  // SHAD
            const int32_t s = static_cast<int32_t>(R(m));
            // A negative count shifts right by 32 minus its low five bits: for -4, ~s & 31 is 3,
            // plus 1 makes 4. If those five bits are zero, as for -32, the distance would be 32,
            // which C++ does not define for a 32-bit value, so that case fills the register with
            // the sign directly.
            if (s >= 0)
                rn <<= (s & 31);
            else if ((s & 31) == 0)
                rn = (static_cast<int32_t>(rn) < 0) ? 0xFFFFFFFFu : 0;
            else
                rn = static_cast<uint32_t>(static_cast<int32_t>(rn) >> ((~s & 31) + 1));
            return EShStop::None;
        }
        case 0xD: {  // SHLD
            const int32_t s = static_cast<int32_t>(R(m));
            // The same counts as in SHAD, but zeros come in from the left, so a negative count
            // with five zero low bits clears the register.
            if (s >= 0)
                rn <<= (s & 31);
            else if ((s & 31) == 0)
                rn = 0;
            else
                rn >>= ((~s & 31) + 1);
            return EShStop::None;
        }
        case 0xF: {  // MAC.W @Rm+,@Rn+
            if (!Rd16(R(n), v))
                return EShStop::None;
            R(n) += 2;
            if (!Rd16(R(m), w))
                return EShStop::None;
            R(m) += 2;
            const int64_t product = static_cast<int64_t>(static_cast<int16_t>(v)) * static_cast<int16_t>(w);
            // With S set, MACL alone is the accumulator and stops at the 32-bit limits: 0x7FFFFFFF
            // plus a product of 1 stays as it is and sets bit 0 of MACH. That bit is not cleared
            // here, so it still shows an overflow after a long run of steps. With S clear, MACH
            // and MACL form one 64-bit sum.
            if (m_regs.sr & kSrS) {
                int64_t sum = static_cast<int64_t>(static_cast<int32_t>(m_regs.macl)) + product;
                if (sum > INT32_MAX) {
                    sum = INT32_MAX;
                    m_regs.mach |= 1;
                } else if (sum < INT32_MIN) {
                    sum = INT32_MIN;
                    m_regs.mach |= 1;
                }
                m_regs.macl = static_cast<uint32_t>(sum);
            } else {
                int64_t mac = static_cast<int64_t>((static_cast<uint64_t>(m_regs.mach) << 32) | m_regs.macl);
                mac += product;
                m_regs.mach = static_cast<uint32_t>(static_cast<uint64_t>(mac) >> 32);
                m_regs.macl = static_cast<uint32_t>(mac);
            }
            return EShStop::None;
        }
        }
        // The mask 0x8F ignores bits 6-4, which hold the banked register's number: 0xA7 pops into
        // R2 of the other bank. The tables below hold no code that these three patterns match, so
        // the order of the tests hides nothing.
        if ((low & 0x8F) == 0x87) {  // LDC.L @Rm+,Rn_BANK
            if (Rd32(rn, v)) {
                RBank((low >> 4) & 7) = v;
                rn += 4;
            }
            return EShStop::None;
        }
        if ((low & 0x8F) == 0x83) {  // STC.L Rm_BANK,@-Rn
            if (Wr32(rn - 4, RBank((low >> 4) & 7)))
                rn -= 4;
            return EShStop::None;
        }
        if ((low & 0x8F) == 0x8E) {  // LDC Rm,Rn_BANK
            RBank((low >> 4) & 7) = rn;
            return EShStop::None;
        }
        // Pushes and pops of the system and control registers.
        struct SControl {
            unsigned code;
            uint32_t* reg;
            bool dspOnly;
        };
        // The tables hold pointers into this core's own registers and depend on its family, so
        // they are built per call and cannot simply be made static.
        const SControl stores[] = {
            {0x02, &m_regs.mach, false},
            {0x12, &m_regs.macl, false},
            {0x22, &m_regs.pr, false},
            {0x03, &m_regs.sr, false},
            {0x13, &m_regs.gbr, false},
            {0x23, &m_regs.vbr, false},
            {0x32, &m_regs.sgr, false},
            {0x33, &m_regs.ssr, false},
            {0x43, &m_regs.spc, false},
            {0x52, &m_regs.fpul, false},
            {0x62, IsDspFamily() ? &m_regs.dsr : &m_regs.fpscr, false},
            {0xF2, &m_regs.dbr, false},
            {0x53, &m_regs.mod, true},
            {0x63, &m_regs.rs, true},
            {0x73, &m_regs.re, true},
            {0x72, &m_regs.a0, true},
            {0x82, &m_regs.x0, true},
            {0x92, &m_regs.x1, true},
            {0xA2, &m_regs.y0, true},
            {0xB2, &m_regs.y1, true},
        };
        for (const SControl& c : stores) {
            if (c.code == low && (!c.dspOnly || IsDspFamily())) {
                if (Wr32(rn - 4, *c.reg))
                    rn -= 4;
                return EShStop::None;
            }
        }
        // Each row covers two forms of a load: popCode reads the value from memory and advances
        // the address register, moveCode copies it from the register. SR is marked because it must
        // pass through SetSr and its mask.
        struct SLoad {
            unsigned popCode, moveCode;
            uint32_t* reg;
            bool isSr, dspOnly;
        };
        const SLoad loads[] = {
            {0x06, 0x0A, &m_regs.mach, false, false},
            {0x16, 0x1A, &m_regs.macl, false, false},
            {0x26, 0x2A, &m_regs.pr, false, false},
            {0x07, 0x0E, &m_regs.sr, true, false},
            {0x17, 0x1E, &m_regs.gbr, false, false},
            {0x27, 0x2E, &m_regs.vbr, false, false},
            {0x36, 0x3A, &m_regs.sgr, false, false},
            {0x37, 0x3E, &m_regs.ssr, false, false},
            {0x47, 0x4E, &m_regs.spc, false, false},
            {0x56, 0x5A, &m_regs.fpul, false, false},
            {0x66, 0x6A, IsDspFamily() ? &m_regs.dsr : &m_regs.fpscr, false, false},
            {0xF6, 0xFA, &m_regs.dbr, false, false},
            {0x57, 0x5E, &m_regs.mod, false, true},
            {0x67, 0x6E, &m_regs.rs, false, true},
            {0x77, 0x7E, &m_regs.re, false, true},
            {0x76, 0x7A, &m_regs.a0, false, true},
            {0x86, 0x8A, &m_regs.x0, false, true},
            {0x96, 0x9A, &m_regs.x1, false, true},
            {0xA6, 0xAA, &m_regs.y0, false, true},
            {0xB6, 0xBA, &m_regs.y1, false, true},
        };
        for (const SLoad& l : loads) {
            if (l.dspOnly && !IsDspFamily())
                continue;
            if (l.popCode == low) {
                if (Rd32(rn, v)) {
                    // rn is a reference fixed before SR is loaded, so the increment lands in the
                    // register that held the address even if the new SR switches banks.
                    rn += 4;
                    if (l.isSr)
                        SetSr(v);
                    else
                        *l.reg = v;
                    // A load could set bits outside the mask, so FPSCR is trimmed after the write.
                    // On the DSP family the row points to DSR, and this test does not apply.
                    if (l.reg == &m_regs.fpscr)
                        m_regs.fpscr &= kFpscrMask;
                }
                return EShStop::None;
            }
            if (l.moveCode == low) {
                if (l.isSr)
                    SetSr(rn);
                else
                    *l.reg = rn;
                if (l.reg == &m_regs.fpscr)
                    m_regs.fpscr &= kFpscrMask;
                return EShStop::None;
            }
        }
        if (low == 0x4A && m_family == EShFamily::SH2A) {
            m_regs.tbr = rn;
            return EShStop::None;
        }
        switch (low) {
        case 0x00:
            // T receives the bit that is about to leave, so it must be set before the shift. The
            // other one-bit shifts and rotates keep this order.
            SetT(rn & 0x80000000u);
            rn <<= 1;
            return EShStop::None;  // SHLL
        case 0x01:
            SetT(rn & 1);
            rn >>= 1;
            return EShStop::None;  // SHLR
        case 0x04:
            SetT(rn & 0x80000000u);
            // The top bit goes to T and also comes back in at the bottom: 0x80000001 becomes
            // 0x00000003 with T=1.
            rn = (rn << 1) | (rn >> 31);
            return EShStop::None;  // ROTL
        case 0x05:
            SetT(rn & 1);
            rn = (rn >> 1) | (rn << 31);
            return EShStop::None;  // ROTR
        case 0x08: rn <<= 2; return EShStop::None;
        case 0x09: rn >>= 2; return EShStop::None;
        case 0x0B:  // JSR
            if (inSlot)
                return EShStop::SlotIllegal;
            m_regs.pr = pc + 4;
            // Copied now, so the slot may reuse the register that held the address.
            target = rn;
            delayed = true;
            return EShStop::None;
        case 0x10:
            // Counts down and wraps: 1 becomes 0 and sets T, while 0 becomes 0xFFFFFFFF and clears
            // it.
            rn -= 1;
            SetT(rn == 0);
            return EShStop::None;                                              // DT
        case 0x11: SetT(static_cast<int32_t>(rn) >= 0); return EShStop::None;  // CMP/PZ
        case 0x15: SetT(static_cast<int32_t>(rn) > 0); return EShStop::None;   // CMP/PL
        case 0x18: rn <<= 8; return EShStop::None;
        case 0x19: rn >>= 8; return EShStop::None;
        case 0x1B:  // TAS.B
            // T reports the byte as it was before bit 7 is set: 0x00 gives T=1 and 0x80 is written
            // back. The watcher sees a read and a write.
            if (Rd8(rn, v)) {
                SetT(v == 0);
                Wr8(rn, v | 0x80);
            }
            return EShStop::None;
        case 0x20:
            SetT(rn & 0x80000000u);
            rn <<= 1;
            return EShStop::None;  // SHAL
        case 0x21:
            SetT(rn & 1);
            rn = static_cast<uint32_t>(static_cast<int32_t>(rn) >> 1);
            return EShStop::None;
        case 0x24: {  // ROTCL
            // The old T has to be kept, because SetT overwrites it before it is shifted in:
            // 0x80000000 with T=1 becomes 1, with T=1 again.
            const bool t = T();
            SetT(rn & 0x80000000u);
            rn = (rn << 1) | (t ? 1 : 0);
            return EShStop::None;
        }
        case 0x25: {  // ROTCR
            const bool t = T();
            SetT(rn & 1);
            rn = (rn >> 1) | (t ? 0x80000000u : 0);
            return EShStop::None;
        }
        case 0x28: rn <<= 16; return EShStop::None;
        case 0x29: rn >>= 16; return EShStop::None;
        case 0x2B:  // JMP
            if (inSlot)
                return EShStop::SlotIllegal;
            target = rn;
            delayed = true;
            return EShStop::None;
        }
        return EShStop::Illegal;
    }
    case 0x5:
        if (Rd32(R(m) + disp4 * 4, v))
            R(n) = v;
        return EShStop::None;
    case 0x6: {
        const uint32_t rm = R(m);
        switch (op & 0x0F) {
        case 0x0:
            if (Rd8(rm, v))
                R(n) = SignExtend8(v);
            return EShStop::None;
        case 0x1:
            if (Rd16(rm, v))
                R(n) = SignExtend16(v);
            return EShStop::None;
        case 0x2:
            if (Rd32(rm, v))
                R(n) = v;
            return EShStop::None;
        case 0x3: R(n) = rm; return EShStop::None;
        case 0x4:
            if (Rd8(rm, v)) {
                // When source and destination are the same register the loaded value wins, so the
                // increment is left out. The 16- and 32-bit forms follow the same rule.
                if (n != m)
                    R(m) += 1;
                R(n) = SignExtend8(v);
            }
            return EShStop::None;
        case 0x5:
            if (Rd16(rm, v)) {
                if (n != m)
                    R(m) += 2;
                R(n) = SignExtend16(v);
            }
            return EShStop::None;
        case 0x6:
            if (Rd32(rm, v)) {
                if (n != m)
                    R(m) += 4;
                R(n) = v;
            }
            return EShStop::None;
        case 0x7: R(n) = ~rm; return EShStop::None;
        // Swaps the two low bytes and keeps the upper half: 0x11223344 becomes 0x11224433.
        case 0x8: R(n) = (rm & 0xFFFF0000u) | ((rm & 0xFF) << 8) | ((rm >> 8) & 0xFF); return EShStop::None;
        case 0x9: R(n) = (rm >> 16) | (rm << 16); return EShStop::None;
        case 0xA: {  // NEGC
            const uint64_t r = 0ull - rm - (T() ? 1 : 0);
            R(n) = static_cast<uint32_t>(r);
            // A borrow arises unless both Rm and T are zero. Negating the 64-bit value 1 shows the
            // chain: the low word gives 0xFFFFFFFF with T=1, then the high word 0 gives 0xFFFFFFFF
            // too. rm is the copy made above, since R(n) may be the same register and has been
            // overwritten.
            SetT(rm != 0 || T());
            return EShStop::None;
        }
        case 0xB: R(n) = 0u - rm; return EShStop::None;
        case 0xC: R(n) = rm & 0xFF; return EShStop::None;
        case 0xD: R(n) = rm & 0xFFFF; return EShStop::None;
        case 0xE: R(n) = SignExtend8(rm); return EShStop::None;
        case 0xF: R(n) = SignExtend16(rm); return EShStop::None;
        }
        return EShStop::Illegal;
    }
    case 0x7: R(n) += SignExtend8(imm8); return EShStop::None;
    case 0x8:
        // In this group bits 11-8 select the operation, not a register. The address register is in
        // bits 7-4, the data register is always R0, and the displacement is scaled by the access
        // size.
        switch (n) {
        case 0x0: Wr8(R(m) + disp4, R(0)); return EShStop::None;
        case 0x1: Wr16(R(m) + disp4 * 2, R(0)); return EShStop::None;
        case 0x4:
            if (Rd8(R(m) + disp4, v))
                R(0) = SignExtend8(v);
            return EShStop::None;
        case 0x5:
            if (Rd16(R(m) + disp4 * 2, v))
                R(0) = SignExtend16(v);
            return EShStop::None;
        // The immediate is sign-extended, so 0xFF matches R0=0xFFFFFFFF and not 0x000000FF.
        case 0x8: SetT(R(0) == SignExtend8(imm8)); return EShStop::None;
        case 0x9:  // BT
        case 0xB:  // BF
            if (inSlot)
                return EShStop::SlotIllegal;
            // One test serves both: BT (0x9) is taken with T set, BF (0xB) with T clear. They have
            // no slot, so branched is set and Step jumps at once.
            if (T() == (n == 0x9)) {
                branched = true;
                // The displacement counts 16-bit words from pc+4: 0xFE is -2, so at 0x1000 the
                // target is 0x1004 - 4 = 0x1000, a branch to itself.
                target = pc + 4 + (SignExtend8(imm8) << 1);
            }
            return EShStop::None;
        case 0xD:  // BT/S
        case 0xF:  // BF/S
            if (inSlot)
                return EShStop::SlotIllegal;
            if (T() == (n == 0xD)) {
                delayed = true;
                target = pc + 4 + (SignExtend8(imm8) << 1);
            }
            return EShStop::None;
        }
        return EShStop::Illegal;
    case 0x9:
        // The base is pc+4 without rounding, as word data needs only an even address: a
        // displacement of 3 at 0x1000 reads 0x100A.
        if (Rd16(pc + 4 + imm8 * 2, v))
            R(n) = SignExtend16(v);
        return EShStop::None;
    case 0xA:  // BRA
        if (auto s = branchCheck(); s != EShStop::None)
            return s;
        // Twelve bits, doubled, reach from -4096 to +4094 bytes around pc+4.
        target = pc + 4 + (SignExtend12(op & 0xFFF) << 1);
        delayed = true;
        return EShStop::None;
    case 0xB:  // BSR
        if (auto s = branchCheck(); s != EShStop::None)
            return s;
        m_regs.pr = pc + 4;
        target = pc + 4 + (SignExtend12(op & 0xFFF) << 1);
        delayed = true;
        return EShStop::None;
    case 0xC: {
        const uint32_t gbr = m_regs.gbr;
        switch (n) {
        case 0x0: Wr8(gbr + imm8, R(0)); return EShStop::None;
        case 0x1: Wr16(gbr + imm8 * 2, R(0)); return EShStop::None;
        case 0x2: Wr32(gbr + imm8 * 4, R(0)); return EShStop::None;
        case 0x3:
            if (inSlot)
                return EShStop::SlotIllegal;
            // The number is left for the caller. No exception entry happens here: SR, the PC and
            // the stack stay as they are, and Step reports Trap.
            m_trapNumber = imm8;
            return EShStop::Trap;
        case 0x4:
            if (Rd8(gbr + imm8, v))
                R(0) = SignExtend8(v);
            return EShStop::None;
        case 0x5:
            if (Rd16(gbr + imm8 * 2, v))
                R(0) = SignExtend16(v);
            return EShStop::None;
        case 0x6:
            if (Rd32(gbr + imm8 * 4, v))
                R(0) = v;
            return EShStop::None;
        // The base is rounded down to a multiple of 4 before the displacement is added: at 0x1002
        // with a displacement of 1 it is 0x1004, giving 0x1008. No memory is read.
        case 0x7: R(0) = ((pc + 4) & ~3u) + imm8 * 4; return EShStop::None;  // MOVA
        case 0x8: SetT((R(0) & imm8) == 0); return EShStop::None;
        // The logical immediates are zero-extended, unlike those of ADD, MOV and CMP/EQ, so this
        // AND also clears bits 31-8 of R0.
        case 0x9: R(0) &= imm8; return EShStop::None;
        case 0xA: R(0) ^= imm8; return EShStop::None;
        case 0xB: R(0) |= imm8; return EShStop::None;
        case 0xC:
            if (Rd8(gbr + R(0), v))
                SetT((v & imm8) == 0);
            return EShStop::None;
        // The byte forms read, change and write back at GBR+R0, and skip the write if the read
        // failed.
        case 0xD:
            if (Rd8(gbr + R(0), v))
                Wr8(gbr + R(0), v & imm8);
            return EShStop::None;
        case 0xE:
            if (Rd8(gbr + R(0), v))
                Wr8(gbr + R(0), v ^ imm8);
            return EShStop::None;
        case 0xF:
            if (Rd8(gbr + R(0), v))
                Wr8(gbr + R(0), v | imm8);
            return EShStop::None;
        }
        return EShStop::Illegal;
    }
    case 0xD:
        // Uses the same rounded base as MOVA, so the address is a multiple of 4 and this load
        // cannot raise an address error.
        if (Rd32(((pc + 4) & ~3u) + imm8 * 4, v))
            R(n) = v;
        return EShStop::None;
    case 0xE: R(n) = SignExtend8(imm8); return EShStop::None;
    case 0xF:
        // The top group means DSP instructions on one family and floating point on the others, so
        // the family has to be tested before the opcode is decoded further.
        if (IsDspFamily()) {
            if (inSlot && (op & 0xFC00) == 0xF800)
                return EShStop::SlotIllegal;  // a 32-bit instruction cannot sit in a slot
            return ExecuteDsp(op, pc);
        }
        // These two families have no floating point here; SH2A, SH4 and SH4A go on to ExecuteFpu.
        if (m_family == EShFamily::SH3 || m_family == EShFamily::SH2)
            return EShStop::Illegal;
        return ExecuteFpu(op, pc);
    }
    return EShStop::Illegal;
}
