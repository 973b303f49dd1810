// Register requests: probe-numbered registers, monitor registers run as one instruction, uploaded
// FPU and DSP sequences, register read lists with and without exchanged banks, and the fill
// routines that the monitor runs.

#include "SimTestSupport.h"

namespace {

const uint16_t kFgWords[] = {0xE1EF, 0x6119, 0x036A, 0x6233, 0x2219, 0x426A};
const uint16_t kDspWords[] = {0xE110, 0x4118, 0x0302, 0x6233, 0x221B, 0x420E};

// An uploaded FPU (FG, or FX with the bank change) or DSP sequence around one move instruction.
CRequest& Sequence(CRequest& r, uint8_t opcode, const char* group, uint16_t code)
{
    const bool fx = std::string(group) == "FX", dsp = std::string(group) == "DSP";
    r.B(opcode).B(fx ? 9 : 8);
    for (uint16_t w : dsp ? kDspWords : kFgWords)
        r.W(w);
    if (fx)
        r.W(0xFBFD);
    r.W(code).W(dsp ? 0x430E : 0x436A);
    return r;
}

Bytes ReadList(uint8_t opcode, std::initializer_list<std::pair<uint8_t, std::vector<uint16_t>>> sections)
{
    Bytes body;
    for (const auto& section : sections) {
        body.push_back(section.first);
        body.push_back(static_cast<uint8_t>(section.second.size()));
        for (uint16_t w : section.second) {
            body.push_back(uint8_t(w >> 8));
            body.push_back(uint8_t(w));
        }
    }
    body.push_back(0x00);
    return CRequest().B(opcode).W(static_cast<uint16_t>(body.size())).Raw(body);
}

std::vector<uint16_t> Codes(uint16_t first, unsigned count, uint16_t step)
{
    std::vector<uint16_t> codes;
    for (unsigned i = 0; i < count; ++i)
        codes.push_back(static_cast<uint16_t>(first + i * step));
    return codes;
}

}  // namespace

TEST(SimRegisters, ProbeNumberedRegisters)
{
    CPipeProbe probe("sh4-big");
    // number, register as the core holds it
    const struct {
        unsigned number;
        uint32_t SShRegisters::*field;
    } direct[] = {
        {0x09, &SShRegisters::gbr}, {0x0A, &SShRegisters::vbr},  {0x0B, &SShRegisters::pc},
        {0x0C, &SShRegisters::pr},  {0x0D, &SShRegisters::mach}, {0x0E, &SShRegisters::macl},
    };
    uint32_t value = 0x10000000;
    for (const auto& d : direct) {
        probe.Send(CRequest().B(0x90).W(uint16_t(d.number << 8 | 0x05)).L(++value));
        EXPECT_EQ(probe.Registers().*d.field, value) << d.number;
        EXPECT_EQ(BigEndian32(probe.Exchange(CRequest().B(0x91).W(uint16_t(d.number << 8 | 0x06)), 4)),
                  value);
    }
    // R0-R7 are the bank the program used when it stopped: bank 1 after the reset (SR.RB set),
    // bank 0 at a stop with RB clear.
    probe.Send(CRequest().B(0x90).W(0x0305).L(0x33).B(0x90).W(0x1605).L(0xF15));
    EXPECT_EQ(probe.Registers().bank[1][3], 0x33u);
    EXPECT_EQ(probe.Registers().bank[0][3], 0u);
    EXPECT_EQ(probe.Registers().high[7], 0xF15u);
    EXPECT_EQ(probe.Log().back().Field("register"), 0x16u);
    probe.sim->WithTarget([](CSimTarget& target) { target.Core(0).Regs().sr = 0x400000F0; });
    probe.Send(CRequest().B(0x90).W(0x0305).L(0x30));
    EXPECT_EQ(probe.Registers().bank[0][3], 0x30u);
    EXPECT_EQ(probe.Registers().bank[1][3], 0x33u);
    EXPECT_EQ(BigEndian32(probe.Exchange(CRequest().B(0x91).W(0x0306), 4)), 0x30u);

    // A code whose low byte is not the write (05) or read (06) form is refused.
    EXPECT_EQ(probe.Exchange(CRequest().B(0x91).W(0x0B05), 4), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(probe.Log().back().note, "bad register code");
}

TEST(SimRegisters, MonitorInstructionsReachBankedAndControlRegisters)
{
    // The monitor runs in the bank of the stop, so Rn_BANK is the other one: bank 0 after the
    // reset (SR.RB set), bank 1 at a stop in bank 0.
    for (const unsigned stopBank : {1u, 0u}) {
        SCOPED_TRACE(stopBank);
        CPipeProbe probe("sh4-big");
        if (stopBank == 0)
            probe.sim->WithTarget([](CSimTarget& target) { target.Core(0).Regs().sr = 0x400000F0; });
        // Rn_BANK: LDC.L @R4+,Rn_BANK writes, STC.L Rn_BANK,@-R5 reads.
        for (unsigned n = 0; n < 8; ++n)
            probe.Send(CRequest().B(0x98).W(uint16_t(0x4487 + 16 * n)).L(0xB0 + n));
        for (unsigned n = 0; n < 8; ++n) {
            EXPECT_EQ(probe.Registers().bank[1 - stopBank][n], 0xB0 + n);
            EXPECT_EQ(BigEndian32(probe.Exchange(CRequest().B(0x99).W(uint16_t(0x4583 + 16 * n)), 4)),
                      0xB0 + n);
        }
        const struct {
            uint16_t write, read;
            uint32_t SShRegisters::*field;
        } control[] = {
            {0x4437, 0x4533, &SShRegisters::ssr},  {0x4447, 0x4543, &SShRegisters::spc},
            {0x44F6, 0x45F2, &SShRegisters::dbr},  {0x4436, 0x4532, &SShRegisters::sgr},
            {0x4456, 0x4552, &SShRegisters::fpul}, {0x4466, 0x4562, &SShRegisters::fpscr},
        };
        for (const auto& c : control) {
            probe.Send(CRequest().B(0x98).W(c.write).L(0x00080000 | c.write));
            EXPECT_EQ(probe.Registers().*c.field, 0x00080000u | c.write) << std::hex << c.write;
            EXPECT_EQ(BigEndian32(probe.Exchange(CRequest().B(0x99).W(c.read), 4)), 0x00080000u | c.write);
        }
        // The monitor's scratch use of R4 and R5 does not reach the program's registers.
        EXPECT_EQ(probe.Registers().bank[stopBank][4], 0u);
        EXPECT_EQ(probe.Registers().bank[stopBank][5], 0u);
    }
}

TEST(SimRegisters, SrWithRegisterBankChangeSwapsWhatTheNamesReach)
{
    // The host reaches the bank the program will use: after SR.RB changes it reads "R0" with
    // STC.L R0_BANK and "R0_BANK" as probe register 0, which stays the bank of the stop.
    for (const unsigned stopBank : {1u, 0u}) {
        SCOPED_TRACE(stopBank);
        CPipeProbe probe("sh4-big");
        if (stopBank == 0)
            probe.sim->WithTarget([](CSimTarget& target) { target.Core(0).Regs().sr = 0x400000F0; });
        probe.Send(CRequest().B(0x90).W(0x0005).L(0xC0C0C000));  // R0 of the stop's bank
        probe.Send(CRequest().B(0x98).W(0x4487).L(0xBABABA00));  // R0 of the other bank
        EXPECT_EQ(probe.Registers().bank[stopBank][0], 0xC0C0C000u);
        EXPECT_EQ(probe.Registers().bank[1 - stopBank][0], 0xBABABA00u);
        const uint32_t sr = BigEndian32(probe.Exchange(CRequest().B(0x91).W(0x0806), 4));
        probe.Send(CRequest().B(0x90).W(0x0805).L(sr ^ 0x20000000));
        EXPECT_EQ(probe.Registers().sr & 0x20000000u, stopBank ? 0u : 0x20000000u);
        EXPECT_EQ(BigEndian32(probe.Exchange(CRequest().B(0x99).W(0x4583), 4)), 0xBABABA00u);
        EXPECT_EQ(BigEndian32(probe.Exchange(CRequest().B(0x91).W(0x0006), 4)), 0xC0C0C000u);
    }
}

TEST(SimRegisters, FloatingPointSequencesWriteAndReadDoubleRegisters)
{
    CPipeProbe probe("sh4-big");
    // FPSCR with SZ set: the sequence clears it around the move and restores it.
    probe.Send(CRequest().B(0x98).W(0x4466).L(0x00140001));
    // Writing DR2 = 0x3FF00000'00000000 (1.0): one group with the high half to FR2, low to FR3.
    CRequest write;
    write.B(0xCB);
    Sequence(write, 0x9B, "FG", 0xF248).L(0x3FF00000);
    Sequence(write, 0x9B, "FG", 0xF348).L(0x00000000);
    write.B(0xCC);
    probe.Send(write);
    EXPECT_EQ(probe.Registers().fr[0][2], 0x3FF00000u);
    EXPECT_EQ(probe.Registers().fr[0][3], 0u);
    EXPECT_EQ(probe.Registers().fpscr, 0x00140001u);

    CRequest read;
    read.B(0xCB);
    Sequence(read, 0x9C, "FG", 0xF42A);
    Sequence(read, 0x9C, "FG", 0xF43A);
    read.B(0xCC);
    const Bytes reply = probe.Exchange(read, 8);
    EXPECT_EQ(BigEndian32(reply, 0), 0x3FF00000u);
    EXPECT_EQ(BigEndian32(reply, 4), 0u);

    // XD registers: the FX form changes the bank for the move only.
    CRequest xf;
    Sequence(xf, 0x9B, "FX", 0xF548).L(0x40490FDB);
    probe.Send(xf);
    EXPECT_EQ(probe.Registers().fr[1][5], 0x40490FDBu);
    EXPECT_EQ(probe.Registers().fr[0][5], 0u);
    CRequest xfRead;
    Sequence(xfRead, 0x9C, "FX", 0xF45A);
    EXPECT_EQ(BigEndian32(probe.Exchange(xfRead, 4)), 0x40490FDBu);
    EXPECT_EQ(probe.Registers().fpscr, 0x00140001u);
    // The program's general registers are untouched by the monitor's sequences.
    for (uint32_t r : probe.Registers().bank[0])
        EXPECT_EQ(r, 0u);
}

TEST(SimRegisters, DspSequencesAndDspControlRegisters)
{
    CPipeProbe probe("shdsp");
    const struct {
        uint16_t write, read;
        uint32_t SShRegisters::*field;
    } dsp[] = {
        {0xF476, 0xF477, &SShRegisters::a0}, {0xF456, 0xF457, &SShRegisters::a1},
        {0xF4C6, 0xF4C7, &SShRegisters::m0}, {0xF4E6, 0xF4E7, &SShRegisters::m1},
        {0xF486, 0xF487, &SShRegisters::x0}, {0xF496, 0xF497, &SShRegisters::x1},
        {0xF4A6, 0xF4A7, &SShRegisters::y0}, {0xF4B6, 0xF4B7, &SShRegisters::y1},
    };
    for (const auto& d : dsp) {
        CRequest write;
        Sequence(write, 0x9B, "DSP", d.write).L(0x12340000u | d.write);
        probe.Send(write);
        EXPECT_EQ(probe.Registers().*d.field, 0x12340000u | d.write) << std::hex << d.write;
        CRequest read;
        Sequence(read, 0x9C, "DSP", d.read);
        EXPECT_EQ(BigEndian32(probe.Exchange(read, 4)), 0x12340000u | d.write);
    }
    CRequest guard;
    Sequence(guard, 0x9B, "DSP", 0xF4F6).L(0x000000F5);
    probe.Send(guard);
    EXPECT_EQ(probe.Registers().a0g, 0xF5u);
    CRequest guardRead;
    Sequence(guardRead, 0x9C, "DSP", 0xF4F7);
    EXPECT_EQ(BigEndian32(probe.Exchange(guardRead, 4)), 0xFFFFFFF5u);  // the guard bits read sign-extended
    // The DSP bit that the sequence sets is gone again afterwards.
    EXPECT_EQ(probe.Registers().sr & 0x1000u, 0u);

    const struct {
        uint16_t write, read;
        uint32_t SShRegisters::*field;
    } control[] = {
        {0x4467, 0x4563, &SShRegisters::rs},
        {0x4477, 0x4573, &SShRegisters::re},
        {0x4457, 0x4553, &SShRegisters::mod},
        {0x4466, 0x4562, &SShRegisters::dsr},
    };
    for (const auto& c : control) {
        probe.Send(CRequest().B(0x98).W(c.write).L(0xA5000000u | c.write));
        EXPECT_EQ(probe.Registers().*c.field, 0xA5000000u | c.write);
        EXPECT_EQ(BigEndian32(probe.Exchange(CRequest().B(0x99).W(c.read), 4)), 0xA5000000u | c.write);
    }
}

TEST(SimRegisters, ReadListsWithAndWithoutExchangedBanks)
{
    CPipeProbe probe("sh4-big");
    for (unsigned i = 0; i < 8; ++i)
        probe.Send(CRequest().B(0x90).W(uint16_t(i << 8 | 5)).L(0x100 + i));
    for (unsigned i = 0; i < 8; ++i)
        probe.Send(CRequest().B(0x98).W(uint16_t(0x4487 + 16 * i)).L(0x200 + i));
    for (unsigned i = 0; i < 8; ++i)
        probe.Send(CRequest().B(0x90).W(uint16_t((0x0F + i) << 8 | 5)).L(0x108 + i));
    probe.Send(CRequest().B(0x90).W(0x0B05).L(0x0C001000));
    probe.Send(CRequest().B(0x98).W(0x4456).L(0xF0F0));  // FPUL

    // GS SH2 GB FS FG and DR: the list as the register model builds it.
    std::vector<uint16_t> sh2 = Codes(0x0F06, 8, 0x100);
    for (uint16_t n : {0x0B, 0x08, 0x09, 0x0A, 0x0D, 0x0E, 0x0C})
        sh2.push_back(uint16_t(n << 8 | 6));
    const std::vector<uint16_t> fgPre = {0xE1EF, 0x6119, 0x026A, 0x2422, 0x2219, 0x426A};
    const std::vector<uint16_t> drCodes = {0xF40A, 0xF41A, 0xF42A, 0xF43A};
    probe.Send(ReadList(0xB0,
                        {{0x01, Codes(0x0006, 8, 0x100)},
                         {0x01, sh2},
                         {0x03, Codes(0x4583, 8, 16)},
                         {0x03, {0x4552, 0x4562}},
                         {0x06, fgPre},
                         {0x03, Codes(0xF40A, 16, 16)},
                         {0x05, {0x4466}},
                         {0x06, fgPre},
                         {0x03, drCodes},
                         {0x05, {0x4466}}}));
    probe.Send(ReadList(0xB2,
                        {{0x03, Codes(0x4583, 8, 16)},
                         {0x01, sh2},
                         {0x01, Codes(0x0006, 8, 0x100)},
                         {0x03, {0x4552, 0x4562}}}));
    const size_t count = 8 + 15 + 8 + 2 + 16 + 4;
    const Bytes all = probe.Exchange({0xB1}, 4 * count);
    ASSERT_EQ(all.size(), 4 * count);
    EXPECT_EQ(BigEndian32(all, 0), 0x100u);
    EXPECT_EQ(BigEndian32(all, 4 * 7), 0x107u);
    EXPECT_EQ(BigEndian32(all, 4 * 8), 0x108u);        // R8
    EXPECT_EQ(BigEndian32(all, 4 * 16), 0x0C001000u);  // PC
    EXPECT_EQ(BigEndian32(all, 4 * 17), 0x700000F0u);  // SR
    EXPECT_EQ(BigEndian32(all, 4 * 23), 0x200u);       // R0_BANK
    EXPECT_EQ(BigEndian32(all, 4 * 31), 0xF0F0u);      // FPUL
    EXPECT_EQ(BigEndian32(all, 4 * 32), 0x00040001u);  // FPSCR, restored by the 0x05 section
    EXPECT_EQ(probe.Registers().fpscr, 0x00040001u);
    const Bytes swapped = probe.Exchange({0xB3}, 4 * (8 + 15 + 8 + 2));
    EXPECT_EQ(BigEndian32(swapped, 0), 0x200u);
    EXPECT_EQ(BigEndian32(swapped, 4 * 23), 0x100u);
    EXPECT_EQ(probe.Log().back().name, "read all registers, banks exchanged");
}

TEST(SimRegisters, ReadListOfGsAndSh2HasTheDocumentedBytes)
{
    CPipeProbe probe("sh4-big");
    std::vector<uint16_t> sh2 = Codes(0x0F06, 8, 0x100);
    for (uint16_t n : {0x0B, 0x08, 0x09, 0x0A, 0x0D, 0x0E, 0x0C})
        sh2.push_back(uint16_t(n << 8 | 6));
    const Bytes list = ReadList(0xB0, {{0x01, Codes(0x0006, 8, 0x100)}, {0x01, sh2}});
    ASSERT_EQ(list.size(), 3u + 2 + 16 + 2 + 30 + 1);
    EXPECT_EQ(list[1] << 8 | list[2], 51);
    probe.Send(list);
    EXPECT_EQ(probe.Exchange({0xB1}, 23 * 4).size(), 23u * 4);
    EXPECT_EQ(probe.Log()[0].Field("length"), 51u);
}

namespace {

struct SFillCase {
    const char* board;
    std::vector<uint16_t> words;
    uint32_t lastAddress;
    uint32_t start;
    unsigned unit;
    uint64_t value;
    unsigned count;
};

}  // namespace

TEST(SimRegisters, FillRoutinesRunByTheMonitor)
{
    const SFillCase cases[] = {
        // bytes, big-endian monitor (the documented example)
        {"sh4-big",
         {0xD101, 0xE25A, 0xA003, 0x6342, 0x0C00, 0x0000, 0x7101, 0x2120, 0x3310, 0x8BFB},
         0x0C00000F,
         0x0C000000,
         1,
         0x5A,
         16},
        // longs, little-endian monitor: low halves first
        {"sh4a-little",
         {0xD101, 0xD202, 0xA005, 0x6342, 0x0000, 0x0800, 0x3344, 0x1122, 0x7104, 0x2122, 0x3310, 0x8BFB},
         0x0800000C,
         0x08000000,
         4,
         0x11223344,
         4},
        // words, big-endian monitor
        {"sh4-big",
         {0xD101, 0x9203, 0xA004, 0x6342, 0x0C00, 0x0100, 0xBEEF, 0x7102, 0x2121, 0x3310, 0x8BFB},
         0x0C000106,
         0x0C000100,
         2,
         0xBEEF,
         4},
        // quads, big-endian monitor on a big-endian target: high long first
        {"sh4-big",
         {0xD102, 0xD203, 0xD303, 0xA008, 0x6542, 0x0009, 0x0C00, 0x0200, 0x0102, 0x0304, 0x0506, 0x0708,
          0x7108, 0x1120, 0x1131, 0x3510, 0x8BFA},
         0x0C000218,
         0x0C000200,
         8,
         0x0102030405060708ull,
         4},
    };
    for (const SFillCase& c : cases) {
        CPipeProbe probe(c.board);
        CRequest request;
        request.B(0xCB).B(0x9B).B(static_cast<uint8_t>(c.words.size()));
        for (uint16_t w : c.words)
            request.W(w);
        request.L(c.lastAddress).B(0xCC);
        probe.Send(request);
        EXPECT_EQ(probe.Log()[1].note, "") << c.board << " unit " << c.unit;
        for (unsigned i = 0; i < c.count; ++i) {
            const uint32_t at = c.start + i * c.unit;
            if (c.unit == 8) {
                EXPECT_EQ(probe.MemoryValue(at, 4), uint32_t(c.value >> 32)) << i;
                EXPECT_EQ(probe.MemoryValue(at + 4, 4), uint32_t(c.value)) << i;
            } else {
                EXPECT_EQ(probe.MemoryValue(at, c.unit), uint32_t(c.value)) << c.unit << " " << i;
            }
        }
        EXPECT_EQ(probe.MemoryValue(c.start + c.count * c.unit, 1), 0u) << "one past the end";
        for (unsigned r = 1; r < 6; ++r)
            EXPECT_EQ(probe.Registers().bank[0][r], 0u);
    }
}
