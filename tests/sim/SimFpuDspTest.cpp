// Cases worked by hand from the instruction descriptions, for what qemu cannot check: the SH-4A
// FSRRA and FSCA, FIPR and FTRV on every vector, FPU exceptions and the FPU-disable stop, the
// SH-2A subset, and the SH-DSP unit (which qemu does not model).

#include "SimTestSupport.h"

namespace {

// A core of a family over 64 KiB of big-endian RAM with the instruction words at 0x1000.
struct SRig {
    explicit SRig(EShFamily family)
    {
        board.name = "rig";
        board.family = family;
        board.bigEndian = true;
        board.regions.push_back({0, 0x10000, false, "ram"});
        target = std::make_unique<CSimTarget>(board);
    }
    CShCpu& Core() { return target->Core(0); }
    SShRegisters& Regs() { return Core().Regs(); }
    EShStop Run(const std::vector<uint16_t>& words)
    {
        for (size_t i = 0; i < words.size(); ++i)
            target->Memory().WriteValue(uint32_t(0x1000 + 2 * i), 2, words[i]);
        Regs().pc = 0x1000;
        return Core().RunRange(0x1000, uint32_t(0x1000 + 2 * words.size()), 1000);
    }

    SSimBoard board;
    std::unique_ptr<CSimTarget> target;
};

constexpr uint32_t kCauseI = kFpuInexact << kFpscrCauseShift;
constexpr uint32_t kCauseZ = kFpuDivideByZero << kFpscrCauseShift;
constexpr uint32_t kCauseV = kFpuInvalid << kFpscrCauseShift;
constexpr uint32_t kCauseE = kFpuError << kFpscrCauseShift;

}  // namespace

TEST(SimFpuHand, ReciprocalSquareRootAndSineCosine)
{
    // FSRRA FR2: 1/sqrt, always inexact for a finite positive operand; zero divides by zero,
    // a negative number is invalid, infinity gives zero exactly.
    const struct {
        uint32_t in, out, cause;
    } kFsrra[] = {
        {0x40800000, 0x3F000000, kCauseI},  // 4 -> 0.5
        {0x3E800000, 0x40000000, kCauseI},  // 0.25 -> 2
        {0x40000000, 0x3F3504F3, kCauseI},  // 2 -> 0.70710677
        {0x00000000, 0x7F800000, kCauseZ},  // +0 -> +inf
        {0xBF800000, 0x7FBFFFFF, kCauseV},  // -1 -> the default NaN
        {0x7F800000, 0x00000000, 0},        // +inf -> +0
    };
    for (const auto& c : kFsrra) {
        SRig rig(EShFamily::SH4A);
        rig.Regs().fpscr = 0;
        rig.Core().FR(2) = c.in;
        ASSERT_EQ(rig.Run({0xF27D}), EShStop::None);
        EXPECT_EQ(rig.Core().FR(2), c.out) << std::hex << c.in;
        EXPECT_EQ(rig.Regs().fpscr & kFpscrCauseMask, c.cause) << std::hex << c.in;
    }

    // FSCA FPUL,DR4: the low 16 bits of FPUL are a fraction of a full turn.
    const struct {
        uint32_t angle, sine, cosine;
    } kFsca[] = {
        {0x0000, 0x00000000, 0x3F800000},
        {0x4000, 0x3F800000, 0x00000000},
        {0x8000, 0x00000000, 0xBF800000},
        {0xC000, 0xBF800000, 0x00000000},
        {0x2000, 0x3F3504F3, 0x3F3504F3},
        {0x12000, 0x3F3504F3, 0x3F3504F3},  // 45 degrees, upper bits ignored
    };
    for (const auto& c : kFsca) {
        SRig rig(EShFamily::SH4A);
        rig.Regs().fpscr = 0;
        rig.Regs().fpul = c.angle;
        ASSERT_EQ(rig.Run({0xF4FD}), EShStop::None);
        EXPECT_EQ(rig.Core().FR(4), c.sine) << std::hex << c.angle;
        EXPECT_EQ(rig.Core().FR(5), c.cosine) << std::hex << c.angle;
    }
    // Both are SH-4A instructions.
    SRig sh4(EShFamily::SH4);
    sh4.Regs().fpscr = 0;
    EXPECT_EQ(sh4.Run({0xF27D}), EShStop::Illegal);
}

TEST(SimFpuHand, InnerProductAndTransformOnEveryVector)
{
    const uint32_t one = 0x3F800000, two = 0x40000000, three = 0x40400000, four = 0x40800000;
    // FIPR FV4,FV8: (1,2,3,4).(1,2,3,4) = 30 into FR11; then FIPR FV8,FV12 with FV12 = (2,2,2,2)
    // into FR15.
    SRig rig(EShFamily::SH4);
    auto& c = rig.Core();
    rig.Regs().fpscr = 0;
    const uint32_t v[4] = {one, two, three, four};
    for (int i = 0; i < 4; ++i) {
        c.FR(4 + i) = v[i];
        c.FR(8 + i) = v[i];
        c.FR(12 + i) = two;
    }
    ASSERT_EQ(rig.Run({0xF9ED, 0xFEED}), EShStop::None);  // fipr fv4,fv8 ; fipr fv8,fv12
    EXPECT_EQ(c.FR(11), 0x41F00000u);                     // 30
    EXPECT_EQ(c.FR(15), 0x42900000u);                     // FV8 is now (1,2,3,30): (1+2+3+30) x 2 = 72
    // FTRV XMTRX,FV8 with XMTRX = 2 x identity doubles FV8; FV0-FV4 stay.
    SRig t(EShFamily::SH4);
    auto& d = t.Core();
    t.Regs().fpscr = 0;
    for (int i = 0; i < 16; ++i)
        d.XF(i) = (i % 5 == 0) ? two : 0;
    for (int i = 0; i < 4; ++i) {
        d.FR(8 + i) = v[i];
        d.FR(i) = v[i];
    }
    ASSERT_EQ(t.Run({0xF9FD}), EShStop::None);
    EXPECT_EQ(d.FR(8), two);
    EXPECT_EQ(d.FR(9), four);
    EXPECT_EQ(d.FR(10), 0x40C00000u);  // 6
    EXPECT_EQ(d.FR(11), 0x41000000u);  // 8
    EXPECT_EQ(d.FR(0), one);
    // With PR set both are illegal.
    SRig pr(EShFamily::SH4);
    pr.Regs().fpscr = kFpscrPr;
    EXPECT_EQ(pr.Run({0xF9ED}), EShStop::Illegal);
}

TEST(SimFpuHand, ExceptionsStopTheCoreBeforeTheResultIsWritten)
{
    // FSQRT FR1 of -1 with the invalid enable; FDIV FR1,FR2 by zero with the divide enable; FADD
    // of a denormal with DN clear (FPU error, not maskable). The core stops at the instruction with
    // the cause (and flag) in FPSCR and the destination untouched.
    const struct {
        uint16_t op;
        uint32_t enables, fr1, fr2, cause;
    } kCases[] = {
        {0xF16D, kFpuInvalid, 0xBF800000, 0, kCauseV},
        {0xF213, kFpuDivideByZero, 0x00000000, 0x3F800000, kCauseZ},
        {0xF210, 0, 0x00000001, 0x3F800000, kCauseE},
    };
    for (const auto& k : kCases) {
        SRig rig(EShFamily::SH4);
        rig.Regs().fpscr = k.enables << kFpscrEnableShift;
        rig.Core().FR(1) = k.fr1;
        rig.Core().FR(2) = k.fr2;
        EXPECT_EQ(rig.Run({0x0009, k.op}), EShStop::FpuException) << std::hex << k.op;
        EXPECT_EQ(rig.Regs().pc, 0x1002u);
        EXPECT_EQ(rig.Core().StopAddress(), 0x1002u);
        EXPECT_EQ(rig.Regs().fpscr & kFpscrCauseMask, k.cause) << std::hex << k.op;
        EXPECT_EQ(rig.Core().FR(1), k.fr1);
        EXPECT_EQ(rig.Core().FR(2), k.fr2);
    }
    // Without the enable the same division gives infinity and only records the cause and flag.
    SRig quiet(EShFamily::SH4);
    quiet.Regs().fpscr = 0;
    quiet.Core().FR(1) = 0;
    quiet.Core().FR(2) = 0x3F800000;
    ASSERT_EQ(quiet.Run({0xF213}), EShStop::None);
    EXPECT_EQ(quiet.Core().FR(2), 0x7F800000u);
    EXPECT_EQ(quiet.Regs().fpscr, kCauseZ | (kFpuDivideByZero << kFpscrFlagShift));
    // With DN set the denormal counts as zero: 1 + 0 = 1, exactly.
    SRig dn(EShFamily::SH4);
    dn.Regs().fpscr = kFpscrDn;
    dn.Core().FR(1) = 1;
    dn.Core().FR(2) = 0x3F800000;
    ASSERT_EQ(dn.Run({0xF210}), EShStop::None);
    EXPECT_EQ(dn.Core().FR(2), 0x3F800000u);
    EXPECT_EQ(dn.Regs().fpscr & kFpscrCauseMask, 0u);
    // SR.FD refuses every FPU instruction.
    SRig fd(EShFamily::SH4);
    fd.Regs().sr |= kSrFd;
    EXPECT_EQ(fd.Run({0xF210}), EShStop::FpuDisabled);
}

TEST(SimFpuHand, Sh2aRunsTheSubset)
{
    SRig rig(EShFamily::SH2A);
    auto& c = rig.Core();
    rig.Regs().fpscr = 0;
    c.FR(1) = 0x3F800000;
    c.FR(2) = 0x40000000;
    ASSERT_EQ(rig.Run({0xF210, 0xF12D}), EShStop::None);  // fadd fr1,fr2 ; float fpul,fr1
    EXPECT_EQ(c.FR(2), 0x40400000u);
    for (uint16_t op :
         {uint16_t(0xFBFD), uint16_t(0xF0ED), uint16_t(0xF1FD), uint16_t(0xF27D), uint16_t(0xF4FD)}) {
        SRig other(EShFamily::SH2A);
        other.Regs().fpscr = 0;
        EXPECT_EQ(other.Run({op}), EShStop::Illegal) << std::hex << op;  // frchg fipr ftrv fsrra fsca
    }
    // Single moves reach every register; no second bank: an XD pair move is illegal.
    SRig single(EShFamily::SH2A);
    single.Regs().fpscr = 0;
    single.Core().FR(1) = 0x12345678;
    single.target->Memory().WriteValue(0x2000, 4, 0x9ABCDEF0);
    single.Core().R(4) = 0x2000;
    ASSERT_EQ(single.Run({0xF31C, 0xF548}), EShStop::None);  // fmov fr1,fr3 ; fmov.s @r4,fr5
    EXPECT_EQ(single.Core().FR(3), 0x12345678u);
    EXPECT_EQ(single.Core().FR(5), 0x9ABCDEF0u);
    SRig pair(EShFamily::SH2A);
    pair.Regs().fpscr = kFpscrSz;
    EXPECT_EQ(pair.Run({0xF21C}), EShStop::Illegal);  // fmov xd0,dr2
}

namespace {

// One DSP case: registers before, the instruction, registers and DSR after.
struct SDspCase {
    const char* text;
    std::vector<uint16_t> words;
    uint32_t x0, x1, y0, y1, a0, a1;
    uint8_t a0g;
    uint32_t dsrBefore;
    bool saturate;
    // Expected: the destination (by name), its guard bits where it has them, and DSR.
    char dest;  // 'a' A0, 'b' A1, 'x' X0, 'm' M1
    uint32_t value;
    uint8_t guard;
    uint32_t dsr;
};

constexpr uint32_t Cs(unsigned cs) { return cs << kDsrCsShift; }

}  // namespace

TEST(SimDspHand, ParallelOperationsFlagsSaturationAndGuardBits)
{
    const uint32_t GT = kDsrGt, N = kDsrN, Z = kDsrZ, V = kDsrV, DC = kDsrDc;
    const SDspCase kCases[] = {
        // PADD X0,Y0,A0: 1.0 + 2.0 in the upper word.
        {"padd",
         {0xF800, 0xB107},
         0x00010000,
         0,
         0x00020000,
         0,
         0,
         0,
         0,
         Cs(0),
         false,
         'a',
         0x00030000,
         0x00,
         GT},
        // Past 32 bits: the guard bits take it, V, and DC copies V (CS 3).
        {"padd overflow",
         {0xF800, 0xB107},
         0x7FFFFFFF,
         0,
         1,
         0,
         0,
         0,
         0,
         Cs(3),
         false,
         'a',
         0x80000000,
         0x00,
         Cs(3) | V | GT | DC},
        // The same with saturation: the largest positive value; no carry out of bit 39 (CS 0).
        {"padd saturated",
         {0xF800, 0xB107},
         0x7FFFFFFF,
         0,
         1,
         0,
         0,
         0,
         0,
         Cs(0),
         true,
         'a',
         0x7FFFFFFF,
         0x00,
         V | GT},
        // PSUB X0,Y0,A0: 1 - 2 is negative, sign-extended into the guard bits, with a borrow.
        {"psub",
         {0xF800, 0xA107},
         0x00010000,
         0,
         0x00020000,
         0,
         0,
         0,
         0,
         Cs(0),
         false,
         'a',
         0xFFFF0000,
         0xFF,
         N | DC},
        // PSUB X0,Y0,X0: below -2^31 into a 32-bit register keeps the low bits; flags of the
        // full result (negative, overflow).
        {"psub to X0",
         {0xF800, 0xA108},
         0x80000000,
         0,
         1,
         0,
         0,
         0,
         0,
         Cs(1),
         false,
         'x',
         0x7FFFFFFF,
         0,
         Cs(1) | N | V | DC},
        // DCT PADD with DC clear: nothing happens.
        {"dct padd, DC 0", {0xF800, 0xB207}, 1, 0, 2, 0, 0x55, 0, 0x12, Cs(2), false, 'a', 0x55, 0x12, Cs(2)},
        // DCF PADD with DC clear: runs, DSR unchanged.
        {"dcf padd, DC 0", {0xF800, 0xB307}, 1, 0, 2, 0, 0x55, 0, 0x12, Cs(2), false, 'a', 3, 0x00, Cs(2)},
        // PADDC with DC set (the carry in): 1 + 2 + 1; DC becomes the carry out.
        {"paddc", {0xF800, 0xB007}, 1, 0, 2, 0, 0, 0, 0, Cs(0) | DC, false, 'a', 4, 0x00, GT},
        // PCMP X0,Y0 equal: Z, and DC copies Z (CS 2).
        {"pcmp",
         {0xF800, 0x8400},
         0x1234,
         0,
         0x1234,
         0,
         0x77,
         0,
         0,
         Cs(2),
         false,
         'a',
         0x77,
         0x00,
         Cs(2) | Z | DC},
        // PAND X0,Y0,A0: the upper words, lower word cleared, guard bits kept.
        {"pand",
         {0xF800, 0x9507},
         0xFF001234,
         0,
         0x0FF05678,
         0,
         0xFFFF,
         0,
         0x12,
         Cs(0),
         false,
         'a',
         0x0F000000,
         0x12,
         GT},
        // PXOR of equal words: zero.
        {"pxor",
         {0xF800, 0xA507},
         0xABCD0001,
         0,
         0xABCD0002,
         0,
         0xFFFF,
         0,
         0,
         Cs(2),
         false,
         'a',
         0,
         0x00,
         Cs(2) | Z | DC},
        // PSHA #-3,A0: -256 >> 3 = -32; the last bit out (bit 2) was 0.
        {"psha #-3",
         {0xF800, 0x17D7},
         0,
         0,
         0,
         0,
         0xFFFFFF00,
         0,
         0xFF,
         Cs(0),
         false,
         'a',
         0xFFFFFFE0,
         0xFF,
         N},
        // PSHA #8,A0: 2^24 << 8 = 2^32, into the guard bits, V.
        {"psha #8",
         {0xF800, 0x1087},
         0,
         0,
         0,
         0,
         0x01000000,
         0,
         0,
         Cs(3),
         false,
         'a',
         0x00000000,
         0x01,
         Cs(3) | V | GT | DC},
        // ... and saturated.
        {"psha #8 saturated",
         {0xF800, 0x1087},
         0,
         0,
         0,
         0,
         0x01000000,
         0,
         0,
         Cs(0),
         true,
         'a',
         0x7FFFFFFF,
         0x00,
         V | GT},
        // PSHL #4,A0: the upper word 0x1234 becomes 0x2340, its bit 12 the carry.
        {"pshl #4",
         {0xF800, 0x0047},
         0,
         0,
         0,
         0,
         0x12345678,
         0,
         0,
         Cs(0),
         false,
         'a',
         0x23400000,
         0x00,
         GT | DC},
        // PMULS X0,Y0,A1: 0.5 x 0.5 = 0.25; DSR unchanged.
        {"pmuls",
         {0xF800, 0x400C},
         0x40000000,
         0,
         0x40000000,
         0,
         0,
         0,
         0,
         Cs(2) | Z,
         false,
         'b',
         0x20000000,
         0x00,
         Cs(2) | Z},
        // -1.0 x -1.0 leaves the range: +1.0 in 40 bits, or the largest value with saturation.
        {"pmuls -1 x -1",
         {0xF800, 0x400C},
         0x80000000,
         0,
         0x80000000,
         0,
         0,
         0,
         0,
         0,
         false,
         'b',
         0x80000000,
         0x00,
         0},
        {"pmuls -1 x -1 saturated",
         {0xF800, 0x400C},
         0x80000000,
         0,
         0x80000000,
         0,
         0,
         0,
         0,
         0,
         true,
         'b',
         0x7FFFFFFF,
         0x00,
         0},
        // PADD X0,Y0,A0 PMULS X1,Y1,M1: both at once.
        {"padd pmuls",
         {0xF800, 0x7506},
         0x00010000,
         0x20000000,
         0x00020000,
         0x40000000,
         0,
         0,
         0,
         0,
         false,
         'm',
         0x10000000,
         0,
         GT},
        // PABS X0,A0 of -1.0; PNEG X0,A0 of 1.0; PCOPY Y0,A0; PCLR A0.
        {"pabs", {0xF800, 0x8807}, 0xFFFF0000, 0, 0, 0, 0, 0, 0, 0, false, 'a', 0x00010000, 0x00, GT},
        {"pneg", {0xF800, 0xC907}, 0x00010000, 0, 0, 0, 0, 0, 0, Cs(0), false, 'a', 0xFFFF0000, 0xFF, N | DC},
        {"pcopy", {0xF800, 0xF907}, 0, 0, 0x87654321, 0, 0, 0, 0, 0, false, 'a', 0x87654321, 0xFF, N},
        {"pclr", {0xF800, 0x8D07}, 0, 0, 0, 0, 0x1234, 0, 0x7F, Cs(2), false, 'a', 0, 0x00, Cs(2) | Z | DC},
        // PINC X0,A0 and PDEC Y0,A0 work on the upper word and clear the lower one.
        {"pinc", {0xF800, 0x9907}, 0x0001FFFF, 0, 0, 0, 0, 0, 0, 0, false, 'a', 0x00020000, 0x00, GT},
        {"pdec", {0xF800, 0xA907}, 0, 0, 0x00010005, 0, 0, 0, 0, Cs(2), false, 'a', 0, 0x00, Cs(2) | Z | DC},
        // PRND X0,A0: adds half of the lower word's range, clears the lower word.
        {"prnd", {0xF800, 0x9807}, 0x00018000, 0, 0, 0, 0, 0, 0, 0, false, 'a', 0x00020000, 0x00, GT},
    };
    for (const SDspCase& k : kCases) {
        SCOPED_TRACE(k.text);
        SRig rig(EShFamily::SHDSP);
        SShRegisters& r = rig.Regs();
        r.x0 = k.x0;
        r.x1 = k.x1;
        r.y0 = k.y0;
        r.y1 = k.y1;
        r.a0 = k.a0;
        r.a1 = k.a1;
        r.a0g = k.a0g;
        r.m1 = 0xDEAD;
        r.dsr = k.dsrBefore;
        r.sr = k.saturate ? (r.sr | kSrS) : (r.sr & ~kSrS);
        ASSERT_EQ(rig.Run(k.words), EShStop::None);
        EXPECT_EQ(r.pc, 0x1000u + 2 * k.words.size());
        switch (k.dest) {
        case 'a':
            EXPECT_EQ(r.a0, k.value);
            EXPECT_EQ(r.a0g, k.guard);
            break;
        case 'b':
            EXPECT_EQ(r.a1, k.value);
            EXPECT_EQ(r.a1g, k.guard);
            break;
        case 'x': EXPECT_EQ(r.x0, k.value); break;
        case 'm': EXPECT_EQ(r.m1, k.value); break;
        }
        EXPECT_EQ(r.dsr, k.dsr);
    }
}

TEST(SimDspHand, DataTransfersAloneAndBesideAnOperation)
{
    SRig rig(EShFamily::SHDSP);
    SShRegisters& r = rig.Regs();
    auto& memory = rig.target->Memory();
    memory.WriteValue(0x2000, 2, 0x1234);
    memory.WriteValue(0x3000, 2, 0xABCD);
    rig.Core().R(4) = 0x2000;
    rig.Core().R(6) = 0x3000;
    // MOVX.W @R4+,X0 MOVY.W @R6+,Y1: upper words loaded, lower cleared, both pointers step.
    r.x0 = 0xFFFF;
    r.y1 = 0xFFFF;
    ASSERT_EQ(rig.Run({0xF04A}), EShStop::None);
    EXPECT_EQ(r.x0, 0x12340000u);
    EXPECT_EQ(r.y1, 0xABCD0000u);
    EXPECT_EQ(rig.Core().R(4), 0x2002u);
    EXPECT_EQ(rig.Core().R(6), 0x3002u);

    // MOVX.W A1,@R5 with MOVY.W A0,@R7+R9: the upper words of the accumulators.
    SRig store(EShFamily::SHDSP);
    store.Regs().a1 = 0x55660000;
    store.Regs().a0 = 0x77880000;
    store.Core().R(5) = 0x2100;
    store.Core().R(7) = 0x2200;
    store.Core().R(9) = 0x10;
    ASSERT_EQ(store.Run({0xF3B7}), EShStop::None);
    EXPECT_EQ(store.target->Memory().ReadValue(0x2100, 2), 0x5566u);
    EXPECT_EQ(store.target->Memory().ReadValue(0x2200, 2), 0x7788u);
    EXPECT_EQ(store.Core().R(7), 0x2210u);

    // PADD X0,Y0,A0 beside MOVX.W @R4,X0: the addition sees X0 as it was before the load.
    SRig both(EShFamily::SHDSP);
    both.target->Memory().WriteValue(0x2000, 2, 0x0100);
    both.Core().R(4) = 0x2000;
    both.Regs().x0 = 0x00010000;
    both.Regs().y0 = 0x00020000;
    ASSERT_EQ(both.Run({0xF804, 0xB107}), EShStop::None);
    EXPECT_EQ(both.Regs().a0, 0x00030000u);
    EXPECT_EQ(both.Regs().x0, 0x01000000u);

    // A 32-bit instruction cannot sit in a delay slot.
    SRig slot(EShFamily::SHDSP);
    EXPECT_EQ(slot.Run({0xA001, 0xF800, 0xB107}), EShStop::SlotIllegal);
}
