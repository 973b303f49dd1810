// The DSP unit of the simulated SH-DSP core: the single data transfers (MOVS), the double data
// transfers (MOVX/MOVY, alone as a 16-bit instruction or beside an operation in a 32-bit one)
// and the parallel operations.
//
// The model of the operations:
// - A0 and A1 are 40 bits: eight guard bits (A0G, A1G) above the 32-bit register. Arithmetic is
//   done on 40 bits, every source sign-extended; a result for X0, X1, Y0, Y1, M0 or M1 keeps its
//   low 32 bits, one for A0 or A1 all 40.
// - Arithmetic results out of the 32-bit signed range are an overflow (V); with SR.S set they
//   saturate to 0x7FFFFFFF or 0x80000000 (sign-extended into the guard bits).
// - The logical operations, PSHL, PINC/PDEC work on the upper word (bits 31-16) and clear the
//   lower word.
// - An operation without condition updates DSR from the full (40-bit) result, whatever the
//   destination: N the sign, Z zero, V overflow, GT greater than zero, and DC the bit CS selects
//   (0 carry or borrow out of bit 39, 1 N, 2 Z, 3 V, 4 GT, 5 greater or equal).
//   DCT and DCF run the operation only when DC is 1 or 0, and then leave DSR alone. PMULS, PCLR's
//   partner multiply, PLDS and PSTS do not change DSR.
// - Transfers and the operation read the registers as they were before the instruction; the
//   operation's result is written after the loads.

#include "sim/ShCpu.h"

namespace {

inline int64_t SignExtend40(uint64_t v) { return static_cast<int64_t>(v << 24) >> 24; }
inline uint32_t SignExtend8Bits(uint32_t v)
{
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v)));
}

}  // namespace

EShStop CShCpu::ExecuteDsp(uint16_t op, uint32_t pc)
{
    if ((op & 0xFC00) == 0xF000) {  // double data transfer alone
        uint32_t loads[4];
        DspTransferX(op, loads);
        return m_pendingFault;
    }
    if ((op & 0xFC00) == 0xF800) {  // 32-bit: transfers and a parallel operation
        uint32_t low = 0;
        if (!Fetch(pc + 2, low))
            return m_pendingFault;
        m_dspTransferWords = 1;
        return ExecuteDspParallel((static_cast<uint32_t>(op) << 16) | low);
    }
    // Single data transfers MOVS.W / MOVS.L: 111101 As(2) Ds(4) mode(2) kind(2).
    if ((op & 0xFC00) != 0xF400)
        return EShStop::Illegal;
    static const unsigned kAddressRegister[4] = {4, 5, 2, 3};
    uint32_t& as = R(kAddressRegister[(op >> 8) & 3]);
    const unsigned ds = (op >> 4) & 15;
    const unsigned mode = (op >> 2) & 3;  // 0 @-As, 1 @As, 2 @As+, 3 @As+R8
    const unsigned kind = op & 3;         // 0 load word, 1 store word, 2 load long, 3 store long
    uint8_t* guard = nullptr;
    uint32_t* reg = nullptr;
    switch (ds) {
    case 0x5: reg = &m_regs.a1; break;
    case 0x7: reg = &m_regs.a0; break;
    case 0x8: reg = &m_regs.x0; break;
    case 0x9: reg = &m_regs.x1; break;
    case 0xA: reg = &m_regs.y0; break;
    case 0xB: reg = &m_regs.y1; break;
    case 0xC: reg = &m_regs.m0; break;
    case 0xD: guard = &m_regs.a1g; break;
    case 0xE: reg = &m_regs.m1; break;
    case 0xF: guard = &m_regs.a0g; break;
    default: return EShStop::Illegal;
    }
    const bool isLong = kind >= 2;
    const uint32_t size = isLong ? 4 : 2;
    uint32_t address = as;
    if (mode == 0)
        address -= size;
    uint32_t v = 0;
    if (kind == 0 || kind == 2) {
        if (!(isLong ? Rd32(address, v) : Rd16(address, v)))
            return EShStop::None;
        // A0 and A1 keep their guard bits: the debugger writes them apart through these moves.
        if (guard)
            *guard = static_cast<uint8_t>(v);
        else
            *reg = isLong ? v : (v << 16);
    } else {
        const uint32_t value = guard ? SignExtend8Bits(*guard) : (isLong ? *reg : (*reg >> 16));
        if (!(isLong ? Wr32(address, value) : Wr16(address, value)))
            return EShStop::None;
    }
    if (mode == 0)
        as = address;
    else if (mode == 2)
        as += size;
    else if (mode == 3)
        as += R(8);
    return EShStop::None;
}

// The X and Y word transfers of bits 9-0: a load fills the upper word of X0/X1 or Y0/Y1 and
// clears the lower one, a store writes the upper word of A0 or A1. result gets X0, X1, Y0, Y1
// as the loads leave them.
void CShCpu::DspTransferX(unsigned bits, uint32_t* result)
{
    result[0] = m_regs.x0;
    result[1] = m_regs.x1;
    result[2] = m_regs.y0;
    result[3] = m_regs.y1;
    uint32_t v = 0;
    // X: bit 9 Ax (R4/R5), bit 7 register, bit 5 store, bits 3-2 addressing.
    if (const unsigned mode = (bits >> 2) & 3; mode != 0) {
        uint32_t& ax = R((bits & 0x200) ? 5 : 4);
        const bool second = (bits & 0x80) != 0;
        if (bits & 0x20) {
            const uint32_t value = (second ? m_regs.a1 : m_regs.a0) >> 16;
            if (!Wr16(ax, value))
                return;
        } else {
            if (!Rd16(ax, v))
                return;
            result[second ? 1 : 0] = v << 16;
        }
        if (mode == 2)
            ax += 2;
        else if (mode == 3)
            ax += R(8);
    }
    // Y: bit 8 Ay (R6/R7), bit 6 register, bit 4 store, bits 1-0 addressing.
    if (const unsigned mode = bits & 3; mode != 0) {
        uint32_t& ay = R((bits & 0x100) ? 7 : 6);
        const bool second = (bits & 0x40) != 0;
        if (bits & 0x10) {
            const uint32_t value = (second ? m_regs.a1 : m_regs.a0) >> 16;
            if (!Wr16(ay, value))
                return;
        } else {
            if (!Rd16(ay, v))
                return;
            result[second ? 3 : 2] = v << 16;
        }
        if (mode == 2)
            ay += 2;
        else if (mode == 3)
            ay += R(9);
    }
    m_regs.x0 = result[0];
    m_regs.x1 = result[1];
    m_regs.y0 = result[2];
    m_regs.y1 = result[3];
}

EShStop CShCpu::ExecuteDspParallel(uint32_t op)
{
    SShRegisters& r = m_regs;
    const SShRegisters before = r;
    // Sources as they were before the transfers.
    auto value40 = [&](unsigned code) -> int64_t {
        switch (code) {
        case 0x5: return SignExtend40((static_cast<uint64_t>(before.a1g) << 32) | before.a1);
        case 0x7: return SignExtend40((static_cast<uint64_t>(before.a0g) << 32) | before.a0);
        case 0x8: return static_cast<int32_t>(before.x0);
        case 0x9: return static_cast<int32_t>(before.x1);
        case 0xA: return static_cast<int32_t>(before.y0);
        case 0xB: return static_cast<int32_t>(before.y1);
        case 0xC: return static_cast<int32_t>(before.m0);
        case 0xE: return static_cast<int32_t>(before.m1);
        }
        return 0;
    };
    static const unsigned kSx[4] = {0x8, 0x9, 0x7, 0x5};  // X0 X1 A0 A1
    static const unsigned kSy[4] = {0xA, 0xB, 0xC, 0xE};  // Y0 Y1 M0 M1
    auto write = [&](unsigned code, int64_t v) {
        const uint32_t low = static_cast<uint32_t>(v);
        switch (code) {
        case 0x5:
            r.a1 = low;
            r.a1g = static_cast<uint8_t>(static_cast<uint64_t>(v) >> 32);
            return true;
        case 0x7:
            r.a0 = low;
            r.a0g = static_cast<uint8_t>(static_cast<uint64_t>(v) >> 32);
            return true;
        case 0x8: r.x0 = low; return true;
        case 0x9: r.x1 = low; return true;
        case 0xA: r.y0 = low; return true;
        case 0xB: r.y1 = low; return true;
        case 0xC: r.m0 = low; return true;
        case 0xE: r.m1 = low; return true;
        }
        return false;
    };
    const bool saturate = (r.sr & kSrS) != 0;
    const bool dc = (r.dsr & kDsrDc) != 0;

    // The transfers first (their loads land now; the operation reads `before`).
    uint32_t loads[4];
    DspTransferX((op >> 16) & 0x3FF, loads);
    if (m_pendingFault != EShStop::None)
        return m_pendingFault;

    const unsigned low = op & 0xFFFF;
    const unsigned sx = kSx[(low >> 6) & 3], sy = kSy[(low >> 4) & 3];
    const unsigned dz = low & 15;

    // PMULS Se,Sf,Dg: the signed product of the upper words, one bit left (fixed point).
    auto multiply = [&](unsigned se, unsigned sf, unsigned dg) {
        static const unsigned kSe[4] = {0x8, 0x9, 0xA, 0x5};  // X0 X1 Y0 A1
        static const unsigned kSf[4] = {0xA, 0xB, 0x8, 0x5};  // Y0 Y1 X0 A1
        static const unsigned kDg[4] = {0xC, 0xE, 0x7, 0x5};  // M0 M1 A0 A1
        const int32_t a = static_cast<int16_t>(static_cast<uint32_t>(value40(kSe[se])) >> 16);
        const int32_t b = static_cast<int16_t>(static_cast<uint32_t>(value40(kSf[sf])) >> 16);
        int64_t p = static_cast<int64_t>(a) * b * 2;  // only -1.0 x -1.0 leaves the 32-bit range
        if (p > INT32_MAX && saturate)
            p = INT32_MAX;
        write(kDg[dg], p);
    };

    // DSR after an operation with result v (40 bits), carry c, overflow o.
    auto flags = [&](int64_t v, bool carry, bool overflow, bool negative, bool zero) {
        const bool gt = !negative && !zero;
        bool sel = false;
        switch ((r.dsr >> kDsrCsShift) & 7) {
        case 0: sel = carry; break;
        case 1: sel = negative; break;
        case 2: sel = zero; break;
        case 3: sel = overflow; break;
        case 4: sel = gt; break;
        case 5: sel = !negative; break;
        }
        (void)v;
        r.dsr = (r.dsr & ~(kDsrDc | kDsrN | kDsrZ | kDsrV | kDsrGt)) | (sel ? kDsrDc : 0) |
            (negative ? kDsrN : 0) | (zero ? kDsrZ : 0) | (overflow ? kDsrV : 0) | (gt ? kDsrGt : 0);
    };
    // An arithmetic result: overflow, saturation, then the destination and DSR.
    auto arithmetic = [&](unsigned dest, int64_t v, bool carry, bool update) {
        v = SignExtend40(static_cast<uint64_t>(v));
        const bool overflow = v > INT32_MAX || v < INT32_MIN;
        if (overflow && saturate)
            v = v > 0 ? INT32_MAX : INT32_MIN;
        if (!write(dest, v))
            return false;
        if (update)
            flags(v, carry, overflow, v < 0, v == 0);
        return true;
    };
    // An upper-word result (logical operations, PSHL): lower word cleared, guard bits kept.
    auto upper = [&](unsigned dest, uint32_t word, bool carry, bool update) {
        const uint32_t v = (word & 0xFFFF) << 16;
        switch (dest) {
        case 0x5: r.a1 = v; break;
        case 0x7: r.a0 = v; break;
        default:
            if (!write(dest, static_cast<int32_t>(v)))
                return false;
        }
        if (update)
            flags(v, carry, false, (v & 0x80000000u) != 0, v == 0);
        return true;
    };
    const uint64_t mask40 = 0xFFFFFFFFFFull;

    const unsigned top = low >> 12;
    if (top <= 1) {  // PSHL #imm,Dz / PSHA #imm,Dz (imm 7 bits, signed)
        const int shift =
            static_cast<int>(static_cast<int8_t>(static_cast<uint8_t>(((low >> 4) & 0x7F) << 1)) >> 1);
        const int64_t d = value40(dz);
        if (top == 0) {
            if (shift < -16 || shift > 16)
                return EShStop::Illegal;
            const uint32_t word = static_cast<uint32_t>(d) >> 16;
            const uint32_t shifted = shift >= 0 ? word << shift : word >> -shift;
            const bool carry =
                shift > 0 ? ((word << (shift - 1)) & 0x8000) != 0 : shift < 0 && ((word >> (-shift - 1)) & 1);
            return upper(dz, shifted, carry, true) ? EShStop::None : EShStop::Illegal;
        }
        if (shift < -32 || shift > 32)
            return EShStop::Illegal;
        const uint64_t u = static_cast<uint64_t>(d) & mask40;
        const int64_t shifted = shift >= 0 ? static_cast<int64_t>(u << shift) : d >> -shift;
        const bool carry =
            shift > 0 ? ((u << (shift - 1)) >> 39) & 1 : shift < 0 && ((d >> (-shift - 1)) & 1);
        return arithmetic(dz, shifted, carry, true) ? EShStop::None : EShStop::Illegal;
    }
    if (top == 4) {  // PMULS Se,Sf,Dg
        if (low & 0x0F3)
            return EShStop::Illegal;
        multiply((low >> 10) & 3, (low >> 8) & 3, (low >> 2) & 3);
        return EShStop::None;
    }
    if (top == 6 || top == 7) {                               // PSUB / PADD Sx,Sy,Du and PMULS Se,Sf,Dg
        static const unsigned kDu[4] = {0x8, 0xA, 0x7, 0x5};  // X0 Y0 A0 A1
        const int64_t a = value40(sx), b = value40(sy);
        const int64_t sum = top == 7 ? a + b : a - b;
        const uint64_t ua = static_cast<uint64_t>(a) & mask40, ub = static_cast<uint64_t>(b) & mask40;
        const bool carry = top == 7 ? (((ua + ub) >> 40) & 1) != 0 : ua < ub;
        multiply((low >> 10) & 3, (low >> 8) & 3, (low >> 2) & 3);
        arithmetic(kDu[low & 3], sum, carry, true);
        return EShStop::None;
    }
    if (top < 8)
        return EShStop::Illegal;

    const unsigned code = low >> 8;
    const unsigned condition = code & 3;  // 0 for the operations without condition
    const unsigned base = code & ~3u;
    bool update = true;
    if (condition == 2 || condition == 3) {
        update = false;
        if (dc != (condition == 2))
            return EShStop::None;  // condition false: nothing happens
    }
    const int64_t a = value40(sx), b = value40(sy);
    const uint64_t ua = static_cast<uint64_t>(a) & mask40, ub = static_cast<uint64_t>(b) & mask40;
    auto add = [&](int64_t x, int64_t y, uint64_t ux, uint64_t uy, bool carryIn) {
        return arithmetic(dz, x + y + (carryIn ? 1 : 0), ((ux + uy + (carryIn ? 1 : 0)) >> 40) & 1, update);
    };
    auto sub = [&](int64_t x, int64_t y, uint64_t ux, uint64_t uy, bool borrowIn) {
        return arithmetic(dz, x - y - (borrowIn ? 1 : 0), ux < uy + (borrowIn ? 1 : 0), update);
    };
    auto fail = [](bool ok) { return ok ? EShStop::None : EShStop::Illegal; };
    const uint32_t xw = static_cast<uint32_t>(a) >> 16, yw = static_cast<uint32_t>(b) >> 16;

    if (condition == 0) {
        switch (code) {
        case 0xB0: return fail(add(a, b, ua, ub, dc));  // PADDC
        case 0xA0: return fail(sub(a, b, ua, ub, dc));  // PSUBC
        case 0x84: {                                    // PCMP Sx,Sy
            const int64_t v = SignExtend40(static_cast<uint64_t>(a - b));
            flags(v, ua<ub, v> INT32_MAX || v < INT32_MIN, v < 0, v == 0);
            return EShStop::None;
        }
        case 0x88:
        case 0xA8: {  // PABS Sx / Sy
            const int64_t s = code == 0x88 ? a : b;
            return fail(arithmetic(dz, s < 0 ? -s : s, false, true));
        }
        case 0x98:
        case 0xB8: {  // PRND Sx / Sy
            const int64_t s = code == 0x98 ? a : b;
            return fail(arithmetic(dz, (s + 0x8000) & ~int64_t(0xFFFF), false, true));
        }
        }
        return EShStop::Illegal;
    }
    switch (base) {
    case 0xB0: return fail(add(a, b, ua, ub, false));           // PADD Sx,Sy,Dz
    case 0xA0: return fail(sub(a, b, ua, ub, false));           // PSUB Sx,Sy,Dz
    case 0x84: return fail(sub(b, a, ub, ua, false));           // PSUB Sy,Sx,Dz
    case 0x94: return fail(upper(dz, xw & yw, false, update));  // PAND
    case 0xB4: return fail(upper(dz, xw | yw, false, update));  // POR
    case 0xA4: return fail(upper(dz, xw ^ yw, false, update));  // PXOR
    case 0x98:
    case 0xB8: {  // PINC Sx / Sy
        const int64_t s = (base == 0x98 ? a : b) & ~int64_t(0xFFFF);
        return fail(arithmetic(dz, s + 0x10000, false, update));
    }
    case 0x88:
    case 0xA8: {  // PDEC Sx / Sy
        const int64_t s = (base == 0x88 ? a : b) & ~int64_t(0xFFFF);
        return fail(arithmetic(dz, s - 0x10000, false, update));
    }
    case 0xC8:
    case 0xE8:  // PNEG Sx / Sy
        return fail(sub(0, base == 0xC8 ? a : b, 0, base == 0xC8 ? ua : ub, false));
    case 0xD8:
    case 0xF8:  // PCOPY Sx / Sy
        return fail(arithmetic(dz, base == 0xD8 ? a : b, false, update));
    case 0x8C:  // PCLR Dz
        return fail(arithmetic(dz, 0, false, update));
    case 0x90: {  // PSHA Sx,Sy,Dz
        const int shift = static_cast<int>(
            static_cast<int8_t>(static_cast<uint8_t>((static_cast<uint32_t>(b) >> 16) << 1)) >> 1);
        if (shift < -32 || shift > 32)
            return EShStop::Illegal;
        const int64_t shifted = shift >= 0 ? static_cast<int64_t>(ua << shift) : a >> -shift;
        const bool carry =
            shift > 0 ? ((ua << (shift - 1)) >> 39) & 1 : shift < 0 && ((a >> (-shift - 1)) & 1);
        return fail(arithmetic(dz, shifted, carry, update));
    }
    case 0x80: {  // PSHL Sx,Sy,Dz
        const int shift = static_cast<int>(
            static_cast<int8_t>(static_cast<uint8_t>(((static_cast<uint32_t>(b) >> 16) & 0x3F) << 2)) >> 2);
        if (shift < -16 || shift > 16)
            return EShStop::Illegal;
        const uint32_t shifted = shift >= 0 ? xw << shift : xw >> -shift;
        const bool carry =
            shift > 0 ? ((xw << (shift - 1)) & 0x8000) != 0 : shift < 0 && ((xw >> (-shift - 1)) & 1);
        return fail(upper(dz, shifted, carry, update));
    }
    case 0xCC: return fail(arithmetic(dz, static_cast<int32_t>(before.mach), false, false));  // PSTS MACH,Dz
    case 0xDC: return fail(arithmetic(dz, static_cast<int32_t>(before.macl), false, false));  // PSTS MACL,Dz
    case 0xEC: r.mach = static_cast<uint32_t>(value40(dz)); return EShStop::None;             // PLDS Dz,MACH
    case 0xFC: r.macl = static_cast<uint32_t>(value40(dz)); return EShStop::None;             // PLDS Dz,MACL
    }
    return EShStop::Illegal;
}
