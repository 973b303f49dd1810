// The floating-point unit of the simulated SH-4/SH-4A core (and the SH-2A subset): single and
// double precision by FPSCR.PR, pair moves by FPSCR.SZ, the register banks by FPSCR.FR.
//
// Arithmetic runs on the host's IEEE unit under the FPSCR rounding mode; what differs on the SH
// is done here around it:
// - NaNs: a NaN whose quiet bit (bit 22 / bit 51) is set is signalling; any NaN operand gives
//   the default NaN (0x7FBFFFFF / 0x7FF7FFFFFFFFFFFF), a signalling one also raises invalid.
// - Denormals: with DN set a denormal operand counts as zero and a denormal result becomes zero
//   (with underflow and inexact); with DN clear a denormal operand is an FPU error (E), which
//   always stops the core.
// - Every arithmetic instruction replaces the cause field; the flags collect the causes; a cause
//   whose enable bit is set stops the core before the result is written.
// This file is built with -frounding-math -fno-math-errno so that the host honours the mode.

#include "sim/ShCpu.h"

#include <cfenv>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kDefaultNan32 = 0x7FBFFFFFu;
constexpr uint64_t kDefaultNan64 = 0x7FF7FFFFFFFFFFFFull;

inline float F32(uint32_t b)
{
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}
inline uint32_t B32(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}
inline double F64(uint64_t b)
{
    double f;
    std::memcpy(&f, &b, 8);
    return f;
}
inline uint64_t B64(double f)
{
    uint64_t b;
    std::memcpy(&b, &f, 8);
    return b;
}

// The two formats described once: exponent and fraction masks, quiet bit, default NaN.
struct SSingle {
    using Bits = uint32_t;
    using Host = float;
    static constexpr Bits kExp = 0x7F800000u, kFrac = 0x007FFFFFu, kSign = 0x80000000u;
    static constexpr Bits kSignalBit = 0x00400000u, kNan = kDefaultNan32;
    static Host ToHost(Bits b) { return F32(b); }
    static Bits FromHost(Host f) { return B32(f); }
};
struct SDouble {
    using Bits = uint64_t;
    using Host = double;
    static constexpr Bits kExp = 0x7FF0000000000000ull, kFrac = 0x000FFFFFFFFFFFFFull;
    static constexpr Bits kSign = 0x8000000000000000ull;
    static constexpr Bits kSignalBit = 0x0008000000000000ull, kNan = kDefaultNan64;
    static Host ToHost(Bits b) { return F64(b); }
    static Bits FromHost(Host f) { return B64(f); }
};

template <class F> bool IsNan(typename F::Bits b) { return (b & F::kExp) == F::kExp && (b & F::kFrac) != 0; }
template <class F> bool IsSignalling(typename F::Bits b) { return IsNan<F>(b) && (b & F::kSignalBit) != 0; }
template <class F> bool IsDenormal(typename F::Bits b) { return (b & F::kExp) == 0 && (b & F::kFrac) != 0; }

// The host's floating-point environment for one instruction: the FPSCR rounding mode in, the
// IEEE exceptions raised out (as FPSCR exception bits); the caller's environment comes back.
class CHostRounding {
public:
    explicit CHostRounding(uint32_t fpscr)
    {
        std::fegetenv(&m_saved);
        std::fesetround((fpscr & kFpscrRm) == 1 ? FE_TOWARDZERO : FE_TONEAREST);
        std::feclearexcept(FE_ALL_EXCEPT);
    }
    ~CHostRounding() { std::fesetenv(&m_saved); }
    CHostRounding(const CHostRounding&) = delete;
    CHostRounding& operator=(const CHostRounding&) = delete;

    static uint32_t Raised()
    {
        const int e = std::fetestexcept(FE_ALL_EXCEPT);
        uint32_t r = 0;
        if (e & FE_INEXACT)
            r |= kFpuInexact;
        if (e & FE_UNDERFLOW)
            r |= kFpuUnderflow;
        if (e & FE_OVERFLOW)
            r |= kFpuOverflow;
        if (e & FE_DIVBYZERO)
            r |= kFpuDivideByZero;
        if (e & FE_INVALID)
            r |= kFpuInvalid;
        return r;
    }

private:
    std::fenv_t m_saved;
};

// One arithmetic operation of a format: operands are checked for NaNs and denormals, the host
// computes, the result is brought back to the SH's NaN and denormal rules. raised collects the
// exception bits.
template <class F> class CArith {
public:
    using Bits = typename F::Bits;
    using Host = typename F::Host;
    // An intermediate operation (the sums inside FIPR and FTRV) takes denormals without error.
    CArith(uint32_t fpscr, uint32_t& raised, bool intermediate = false)
        : m_dn((fpscr & kFpscrDn) != 0),
          m_intermediate(intermediate),
          m_raised(raised),
          m_round(fpscr)
    {
    }

    template <class Op> Bits Run(std::initializer_list<Bits> operands, Op op)
    {
        Host in[3] = {};
        bool nan = false;
        size_t i = 0;
        for (Bits b : operands) {
            if (IsNan<F>(b)) {
                nan = true;
                if (IsSignalling<F>(b))
                    m_raised |= kFpuInvalid;
            }
            in[i++] = F::ToHost(Operand(b));
        }
        if (nan)
            return F::kNan;
        if (m_raised & kFpuError)
            return F::kNan;
        std::feclearexcept(FE_ALL_EXCEPT);
        const Host result = op(in[0], in[1], in[2]);
        return Result(F::FromHost(result));
    }

    // A denormal operand: zero with DN, else the FPU error.
    Bits Operand(Bits b)
    {
        if (!IsDenormal<F>(b))
            return b;
        if (m_dn)
            return b & F::kSign;
        if (!m_intermediate)
            m_raised |= kFpuError;
        return b;
    }

    Bits Result(Bits r)
    {
        m_raised |= CHostRounding::Raised();
        if (IsNan<F>(r))
            return F::kNan;
        if (m_dn && IsDenormal<F>(r)) {
            m_raised |= kFpuUnderflow | kFpuInexact;
            return r & F::kSign;
        }
        return r;
    }

private:
    bool m_dn;
    bool m_intermediate;
    uint32_t& m_raised;
    CHostRounding m_round;
};

using CArith32 = CArith<SSingle>;
using CArith64 = CArith<SDouble>;

// FCMP: 0 unordered, 1 less, 2 equal, 3 greater. A signalling NaN raises invalid; a quiet one
// raises it only for the ordered comparison (FCMP/GT).
template <class F>
int Compare(typename F::Bits a, typename F::Bits b, bool ordered, uint32_t fpscr, uint32_t& raised)
{
    if (IsNan<F>(a) || IsNan<F>(b)) {
        if (ordered || IsSignalling<F>(a) || IsSignalling<F>(b))
            raised |= kFpuInvalid;
        return 0;
    }
    if (fpscr & kFpscrDn) {
        if (IsDenormal<F>(a))
            a &= F::kSign;
        if (IsDenormal<F>(b))
            b &= F::kSign;
    }
    const auto x = F::ToHost(a), y = F::ToHost(b);
    return x == y ? 2 : (x > y ? 3 : 1);
}

// FTRC: towards zero, saturating; NaN and values out of range raise invalid.
template <class F> uint32_t Truncate(typename F::Bits b, uint32_t fpscr, uint32_t& raised)
{
    if (IsNan<F>(b)) {
        raised |= kFpuInvalid;
        return 0x7FFFFFFFu;
    }
    if ((fpscr & kFpscrDn) && IsDenormal<F>(b))
        b &= F::kSign;
    const double x = static_cast<double>(F::ToHost(b));
    const double t = std::trunc(x);
    if (t >= 2147483648.0) {
        raised |= kFpuInvalid;
        return 0x7FFFFFFFu;
    }
    if (t < -2147483648.0) {
        raised |= kFpuInvalid;
        return 0x80000000u;
    }
    if (t != x)
        raised |= kFpuInexact;
    return static_cast<uint32_t>(static_cast<int32_t>(t));
}

// FSCA's sine and cosine of FPUL's low 16 bits (a full turn is 0x10000): the quarter turns are
// exact, the rest rounded from the double result.
void SineCosine(uint32_t angle, uint32_t& sine, uint32_t& cosine)
{
    angle &= 0xFFFF;
    const unsigned quarter = angle >> 14;
    const uint32_t rest = angle & 0x3FFF;
    double s = 1.0, c = 0.0;
    if (rest != 0) {
        const double x = static_cast<double>(rest) * (2.0 * M_PI / 65536.0);
        s = std::sin(x);
        c = std::cos(x);
    } else {
        s = 0.0;
        c = 1.0;
    }
    double sv, cv;
    switch (quarter) {
    case 0:
        sv = s;
        cv = c;
        break;
    case 1:
        sv = c;
        cv = -s;
        break;
    case 2:
        sv = -s;
        cv = -c;
        break;
    default:
        sv = -c;
        cv = s;
        break;
    }
    // Zeros are positive.
    sine = B32(static_cast<float>(sv) + 0.0f);
    cosine = B32(static_cast<float>(cv) + 0.0f);
}

}  // namespace

bool CShCpu::FpuFinish(uint32_t raised)
{
    uint32_t& fpscr = m_regs.fpscr;
    fpscr = (fpscr & ~kFpscrCauseMask) | (raised << kFpscrCauseShift);
    fpscr |= (raised & 0x1F) << kFpscrFlagShift;
    const uint32_t enabled = (fpscr >> kFpscrEnableShift) & 0x1F;
    return (raised & kFpuError) == 0 && (raised & enabled) == 0;
}

uint64_t CShCpu::Pair(unsigned n)
{
    const uint32_t high = (n & 1) ? XF(n & 14) : FR(n & 14);
    const uint32_t low = (n & 1) ? XF((n & 14) + 1) : FR((n & 14) + 1);
    return (static_cast<uint64_t>(high) << 32) | low;
}

void CShCpu::SetPair(unsigned n, uint64_t value)
{
    uint32_t& high = (n & 1) ? XF(n & 14) : FR(n & 14);
    uint32_t& low = (n & 1) ? XF((n & 14) + 1) : FR((n & 14) + 1);
    high = static_cast<uint32_t>(value >> 32);
    low = static_cast<uint32_t>(value);
}

// A pair in memory is one 64-bit value in the core's byte order: on a little-endian core the
// odd register of the pair is at the lower address.
bool CShCpu::LoadPair(uint32_t address, unsigned n)
{
    uint32_t first = 0, second = 0;
    if (address & 7) {
        m_pendingFault = EShStop::AddressError;
        return false;
    }
    if (!Rd32(address, first) || !Rd32(address + 4, second))
        return false;
    const bool big = BigEndianCore();
    SetPair(n,
            big ? (static_cast<uint64_t>(first) << 32) | second
                : (static_cast<uint64_t>(second) << 32) | first);
    return true;
}

bool CShCpu::StorePair(uint32_t address, unsigned n)
{
    if (address & 7) {
        m_pendingFault = EShStop::AddressError;
        return false;
    }
    const uint64_t value = Pair(n);
    const uint32_t high = static_cast<uint32_t>(value >> 32), low = static_cast<uint32_t>(value);
    const bool big = BigEndianCore();
    return Wr32(address, big ? high : low) && Wr32(address + 4, big ? low : high);
}

EShStop CShCpu::ExecuteFpu(uint16_t op, uint32_t /*pc*/)
{
    const bool sh4a = m_family == EShFamily::SH4A;
    const bool sh2a = m_family == EShFamily::SH2A;
    if (!sh2a && (m_regs.sr & kSrFd))
        return EShStop::FpuDisabled;
    const unsigned n = (op >> 8) & 15;
    const unsigned m = (op >> 4) & 15;
    uint32_t& fpscr = m_regs.fpscr;
    const bool pairs = (fpscr & kFpscrSz) != 0;
    const bool dbl = (fpscr & kFpscrPr) != 0;
    uint32_t v = 0;
    uint32_t raised = 0;
    // Ends an arithmetic instruction; the result is written by commit only when no enabled cause
    // stops the core.
    auto finish = [&](auto commit) {
        if (!FpuFinish(raised))
            return EShStop::FpuException;
        commit();
        return EShStop::None;
    };
    // Pair moves name XD registers with odd numbers; the SH-2A has no second bank.
    auto pairOk = [&](unsigned r) { return !(pairs && sh2a && (r & 1)); };
    auto load = [&](uint32_t address, unsigned r) {
        if (pairs)
            return LoadPair(address, r);
        if (Rd32(address, v)) {
            FR(r) = v;
            return true;
        }
        return false;
    };
    auto store = [&](uint32_t address, unsigned r) {
        if (pairs)
            return StorePair(address, r);
        return Wr32(address, FR(r));
    };
    const uint32_t size = pairs ? 8 : 4;

    switch (op & 0x0F) {
    case 0x0:
    case 0x1:
    case 0x2:
    case 0x3: {  // FADD FSUB FMUL FDIV
        const unsigned kind = op & 3;
        if (dbl) {
            if ((n | m) & 1)
                return EShStop::Illegal;
            const uint64_t r =
                CArith64(fpscr, raised).Run({Pair(n), Pair(m)}, [kind](double a, double b, double) {
                    switch (kind) {
                    case 0: return a + b;
                    case 1: return a - b;
                    case 2: return a * b;
                    default: return a / b;
                    }
                });
            return finish([&] { SetPair(n, r); });
        }
        const uint32_t r = CArith32(fpscr, raised).Run({FR(n), FR(m)}, [kind](float a, float b, float) {
            switch (kind) {
            case 0: return a + b;
            case 1: return a - b;
            case 2: return a * b;
            default: return a / b;
            }
        });
        return finish([&] { FR(n) = r; });
    }
    case 0x4:
    case 0x5: {  // FCMP/EQ FCMP/GT
        const bool gt = (op & 0x0F) == 0x5;
        int relation;
        if (dbl) {
            if ((n | m) & 1)
                return EShStop::Illegal;
            relation = Compare<SDouble>(Pair(n), Pair(m), gt, fpscr, raised);
        } else {
            relation = Compare<SSingle>(FR(n), FR(m), gt, fpscr, raised);
        }
        return finish([&] { SetT(relation == (gt ? 3 : 2)); });
    }
    case 0x6:  // FMOV @(R0,Rm),FRn
        if (!pairOk(n))
            return EShStop::Illegal;
        load(R(0) + R(m), n);
        return EShStop::None;
    case 0x7:  // FMOV FRm,@(R0,Rn)
        if (!pairOk(m))
            return EShStop::Illegal;
        store(R(0) + R(n), m);
        return EShStop::None;
    case 0x8:  // FMOV @Rm,FRn
        if (!pairOk(n))
            return EShStop::Illegal;
        load(R(m), n);
        return EShStop::None;
    case 0x9: {  // FMOV @Rm+,FRn
        if (!pairOk(n))
            return EShStop::Illegal;
        const uint32_t address = R(m);
        if (load(address, n))
            R(m) = address + size;
        return EShStop::None;
    }
    case 0xA:  // FMOV FRm,@Rn
        if (!pairOk(m))
            return EShStop::Illegal;
        store(R(n), m);
        return EShStop::None;
    case 0xB:  // FMOV FRm,@-Rn
        if (!pairOk(m))
            return EShStop::Illegal;
        if (store(R(n) - size, m))
            R(n) -= size;
        return EShStop::None;
    case 0xC:  // FMOV FRm,FRn
        if (pairs) {
            if (!pairOk(n) || !pairOk(m))
                return EShStop::Illegal;
            SetPair(n, Pair(m));
        } else {
            FR(n) = FR(m);
        }
        return EShStop::None;
    case 0xE: {  // FMAC FR0,FRm,FRn
        if (dbl)
            return EShStop::Illegal;
        const uint32_t r = CArith32(fpscr, raised).Run({FR(0), FR(m), FR(n)}, [](float a, float b, float c) {
            return std::fma(a, b, c);
        });
        return finish([&] { FR(n) = r; });
    }
    case 0xD: break;
    default: return EShStop::Illegal;
    }

    switch (m) {
    case 0x0: FR(n) = m_regs.fpul; return EShStop::None;  // FSTS FPUL,FRn
    case 0x1: m_regs.fpul = FR(n); return EShStop::None;  // FLDS FRm,FPUL
    case 0x2: {                                           // FLOAT FPUL,FRn / DRn
        const int32_t i = static_cast<int32_t>(m_regs.fpul);
        if (dbl) {
            if (n & 1)
                return EShStop::Illegal;
            const uint64_t r = CArith64(fpscr, raised).Run({}, [i](double, double, double) {
                return static_cast<double>(i);
            });
            return finish([&] { SetPair(n, r); });
        }
        const uint32_t r =
            CArith32(fpscr, raised).Run({}, [i](float, float, float) { return static_cast<float>(i); });
        return finish([&] { FR(n) = r; });
    }
    case 0x3: {  // FTRC FRm / DRm,FPUL
        if (dbl && (n & 1))
            return EShStop::Illegal;
        const uint32_t r =
            dbl ? Truncate<SDouble>(Pair(n), fpscr, raised) : Truncate<SSingle>(FR(n), fpscr, raised);
        return finish([&] { m_regs.fpul = r; });
    }
    case 0x4:  // FNEG: the sign bit of FRn, which is DRn's with PR set and n even; the
               //       compiler also negates single values this way in double mode
        FR(n) ^= 0x80000000u;
        return EShStop::None;
    case 0x5:  // FABS
        FR(n) &= 0x7FFFFFFFu;
        return EShStop::None;
    case 0x6: {  // FSQRT
        if (dbl) {
            if (n & 1)
                return EShStop::Illegal;
            const uint64_t r =
                CArith64(fpscr, raised).Run({Pair(n)}, [](double a, double, double) { return std::sqrt(a); });
            return finish([&] { SetPair(n, r); });
        }
        const uint32_t r =
            CArith32(fpscr, raised).Run({FR(n)}, [](float a, float, float) { return std::sqrt(a); });
        return finish([&] { FR(n) = r; });
    }
    case 0x7: {  // FSRRA FRn: 1 / sqrt(FRn), always inexact for a finite positive operand
        if (!sh4a || dbl)
            return EShStop::Illegal;
        const uint32_t x = FR(n);
        uint32_t r = CArith32(fpscr, raised).Run({x}, [](float a, float, float) {
            if (a == 0.0f)
                return 1.0f / a;
            return static_cast<float>(1.0 / std::sqrt(static_cast<double>(a)));
        });
        if (raised == 0 && (x & 0x7F800000u) != 0x7F800000u)
            raised |= kFpuInexact;
        return finish([&] { FR(n) = r; });
    }
    case 0x8:
    case 0x9:  // FLDI0 FLDI1
        if (dbl)
            return EShStop::Illegal;
        FR(n) = m == 0x8 ? 0 : 0x3F800000u;
        return EShStop::None;
    case 0xA: {  // FCNVSD FPUL,DRn
        if (!dbl || (n & 1))
            return EShStop::Illegal;
        const uint32_t in = m_regs.fpul;
        uint64_t r;
        {
            CArith64 arith(fpscr, raised);
            if (IsNan<SSingle>(in)) {
                if (IsSignalling<SSingle>(in))
                    raised |= kFpuInvalid;
                r = kDefaultNan64;
            } else {
                const uint32_t operand = CArith32(fpscr, raised).Operand(in);
                r = arith.Result(B64(static_cast<double>(F32(operand))));
            }
        }
        return finish([&] { SetPair(n, r); });
    }
    case 0xB: {  // FCNVDS DRm,FPUL
        if (!dbl || (n & 1))
            return EShStop::Illegal;
        const uint64_t in = Pair(n);
        uint32_t r;
        if (IsNan<SDouble>(in)) {
            if (IsSignalling<SDouble>(in))
                raised |= kFpuInvalid;
            r = kDefaultNan32;
        } else {
            const uint64_t operand = CArith64(fpscr, raised).Operand(in);
            CArith32 arith(fpscr, raised);
            std::feclearexcept(FE_ALL_EXCEPT);
            r = arith.Result(B32(static_cast<float>(F64(operand))));
        }
        return finish([&] { m_regs.fpul = r; });
    }
    case 0xE: {  // FIPR FVm,FVn: the sum of the four products, added in order from zero
        if (sh2a || dbl)
            return EShStop::Illegal;
        const unsigned fvn = n & 12, fvm = (n & 3) << 2;
        uint32_t sum = 0;
        for (unsigned i = 0; i < 4; ++i) {
            const uint32_t a = FR(fvm + i), b = FR(fvn + i);
            const uint32_t p =
                CArith32(fpscr, raised).Run({a, b}, [](float x, float y, float) { return x * y; });
            sum = CArith32(fpscr, raised, true).Run({sum, p}, [](float x, float y, float) { return x + y; });
        }
        return finish([&] { FR(fvn + 3) = sum; });
    }
    case 0xF: break;
    default: return EShStop::Illegal;
    }

    if ((n & 1) == 0) {  // FSCA FPUL,DRn
        if (!sh4a || dbl)
            return EShStop::Illegal;
        uint32_t sine, cosine;
        SineCosine(m_regs.fpul, sine, cosine);
        FR(n) = sine;
        FR(n + 1) = cosine;
        return EShStop::None;
    }
    if ((n & 3) == 1) {  // FTRV XMTRX,FVn: XF row-major by columns times the vector
        if (sh2a || dbl)
            return EShStop::Illegal;
        const unsigned fvn = n & 12;
        uint32_t out[4];
        for (unsigned i = 0; i < 4; ++i) {
            uint32_t sum = 0;
            for (unsigned j = 0; j < 4; ++j) {
                const uint32_t a = XF(4 * j + i), b = FR(fvn + j);
                const uint32_t p =
                    CArith32(fpscr, raised).Run({a, b}, [](float x, float y, float) { return x * y; });
                sum = CArith32(fpscr, raised, true).Run({sum, p}, [](float x, float y, float) {
                    return x + y;
                });
            }
            out[i] = sum;
        }
        return finish([&] {
            for (unsigned i = 0; i < 4; ++i)
                FR(fvn + i) = out[i];
        });
    }
    switch (n) {
    case 0x3:  // FSCHG
        if (dbl && !sh4a)
            return EShStop::Illegal;
        fpscr ^= kFpscrSz;
        return EShStop::None;
    case 0x7:  // FPCHG
        if (!sh4a)
            return EShStop::Illegal;
        fpscr ^= kFpscrPr;
        return EShStop::None;
    case 0xB:  // FRCHG
        if (sh2a || dbl)
            return EShStop::Illegal;
        fpscr ^= kFpscrFr;
        return EShStop::None;
    }
    return EShStop::Illegal;
}
