// The FPU of the simulated core against qemu's SH-4 user mode: random straight-line sequences
// of integer and FPU instructions run in both, every register compared after every instruction
// (FPSCR, FPUL, both FPU banks, MACH/MACL, T and a scratch pair in memory included).
//
// qemu runs tests/fixtures/sim/fpu/runner-*.elf, which reads machine code from standard input,
// calls it and writes back the log the code leaves: after each instruction of the sequence a
// snapshot sequence pushes every register to the log. The simulated core runs the bare sequence
// (without snapshots) from the state qemu logged after the prelude, and is compared step by step.
//
// Where qemu and the processor differ, the sequence is written so that both give the processor's
// result, or a step's difference is accepted (and the core set to qemu's state) by the rules of
// kDeviations below.

#include "SimTestSupport.h"
#include "sim/SimElf.h"
#include "support/RequiredTool.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>

#include <unistd.h>

namespace {

// ---------------------------------------------------------------------------------------------
// Where qemu 7.2 (-cpu sh7785) is not the processor.
//
// | Instruction            | qemu                                   | simulated core (processor)  |
// |------------------------|----------------------------------------|-----------------------------|
// | FIPR, FTRV             | accepted only with PR = 1              | PR = 0 (1 is illegal); the  |
// |                        |                                        | sequence wraps them in      |
// |                        |                                        | FPCHG for qemu              |
// | FIPR, FTRV with FR = 1 | takes the banks by SR bit 21, not FR   | FPSCR.FR; not generated     |
// | FIPR FVm,FVn           | takes FR(m+i), FR(n+i), writes FR(n+3) | FV by 4; only FV0,FV0 here, |
// |                        | with m, n the 2-bit fields unscaled    | the rest table-tested below |
// | FTRV XMTRX,FVn         | always transforms FV0                  | FVn; only FV0 generated     |
// | FSRRA, FSCA            | illegal instruction                    | SH-4A; table-tested below   |
// | denormal operand, DN=0 | computes IEEE results                  | FPU error (cause E), stops  |
// | denormal operand, DN=1 | computes with the denormal             | operand counts as zero      |
// | denormal result, DN=1  | zero, no cause                         | zero with underflow+inexact |
// | FCMP/EQ with quiet NaN | invalid (V)                            | no invalid (only sNaN)      |
// | ROTL, ROTR             | clear T                                | T = the bit rotated out     |
// | SUBV Rm,Rn             | T wrong for some operands              | T = signed overflow         |
// | DIV1 with Rm = 0       | subtracting zero counts as a borrow    | no borrow (Q, T)            |
// | ADDV Rm,Rn             | writes the sum to Rm                   | Rn; qemu runs ADDV Rn,Rm    |
// ---------------------------------------------------------------------------------------------

constexpr uint32_t kCodeArea = 0x00400060;  // code_area of the runner (checked from its symbols)
constexpr unsigned kEntryWords = 53;

// One logged state: r0-r13, T, MACH, MACL, FPUL, FPSCR, the two FPU banks, the scratch pair.
struct SState {
    uint32_t r[14] = {};
    uint32_t t = 0, mach = 0, macl = 0, fpul = 0, fpscr = 0;
    uint32_t fr[2][16] = {};
    uint32_t scratch[2] = {};
    bool operator==(const SState&) const = default;
};

std::string Describe(const SState& a, const SState& b)
{
    std::ostringstream out;
    char line[96];
    auto field = [&](const char* name, uint32_t x, uint32_t y) {
        if (x != y) {
            std::snprintf(line, sizeof line, "  %s: sim %08X qemu %08X\n", name, x, y);
            out << line;
        }
    };
    for (int i = 0; i < 14; ++i)
        field(("r" + std::to_string(i)).c_str(), a.r[i], b.r[i]);
    field("T", a.t, b.t);
    field("mach", a.mach, b.mach);
    field("macl", a.macl, b.macl);
    field("fpul", a.fpul, b.fpul);
    field("fpscr", a.fpscr, b.fpscr);
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 16; ++i)
            field(((k ? "bank1 fr" : "bank0 fr") + std::to_string(i)).c_str(), a.fr[k][i], b.fr[k][i]);
    field("scratch0", a.scratch[0], b.scratch[0]);
    field("scratch1", a.scratch[1], b.scratch[1]);
    return out.str();
}

// The snapshot pushed after every step; see ParseLog for the order.
std::vector<uint16_t> Snapshot()
{
    std::vector<uint16_t> w;
    w.push_back(0x2E06);  // mov.l r0,@-r14
    w.push_back(0x4E62);  // sts.l fpscr,@-r14
    w.push_back(0x0029);  // movt r0
    w.push_back(0x2E06);
    for (unsigned k = 1; k <= 13; ++k)
        w.push_back(uint16_t(0x2E06 | (k << 4)));
    w.push_back(0x4E02);  // sts.l mach,@-r14
    w.push_back(0x4E12);  // sts.l macl,@-r14
    w.push_back(0x4E52);  // sts.l fpul,@-r14
    w.push_back(0xE000);  // mov #0,r0
    w.push_back(0x406A);  // lds r0,fpscr (bank 0, singles)
    for (unsigned k = 0; k < 16; ++k)
        w.push_back(uint16_t(0xFE0B | (k << 4)));  // fmov.s frk,@-r14
    w.push_back(0xFBFD);                           // frchg
    for (unsigned k = 0; k < 16; ++k)
        w.push_back(uint16_t(0xFE0B | (k << 4)));
    w.push_back(0x60D2);  // mov.l @r13,r0
    w.push_back(0x2E06);
    w.push_back(0x50D1);  // mov.l @(4,r13),r0
    w.push_back(0x2E06);
    w.push_back(0x60E3);  // mov r14,r0
    w.push_back(0x7066);  // add #102,r0
    w.push_back(0x7066);  // add #102,r0: the saved FPSCR
    w.push_back(0x4066);  // lds.l @r0+,fpscr
    w.push_back(0x6002);  // mov.l @r0,r0
    return w;
}

std::vector<SState> ParseLog(const std::vector<uint8_t>& bytes, bool big)
{
    std::vector<SState> states;
    const size_t entryBytes = kEntryWords * 4;
    if (bytes.size() % entryBytes)
        return states;
    auto word = [&](size_t offset) {
        const uint8_t* p = &bytes[offset];
        return big ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                   : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    };
    // The log grows downwards: the last entry is first in the bytes.
    for (size_t e = bytes.size() / entryBytes; e-- > 0;) {
        const size_t top = (e + 1) * entryBytes;
        auto pushed = [&](unsigned i) { return word(top - 4 * (i + 1)); };
        SState s;
        unsigned i = 0;
        s.r[0] = pushed(i++);
        s.fpscr = pushed(i++);
        s.t = pushed(i++);
        for (unsigned k = 1; k <= 13; ++k)
            s.r[k] = pushed(i++);
        s.mach = pushed(i++);
        s.macl = pushed(i++);
        s.fpul = pushed(i++);
        for (unsigned k = 0; k < 2; ++k)
            for (unsigned j = 0; j < 16; ++j)
                s.fr[k][j] = pushed(i++);
        s.scratch[0] = pushed(i++);
        s.scratch[1] = pushed(i++);
        states.push_back(s);
    }
    return states;
}

enum class EKind { Integer, FpuMove, FpuArith, FpuCompareEq };

// One step of a sequence: the words the simulated core runs, the words qemu runs (the same, or
// the processor's instruction wrapped for qemu), and what the deviation rules need.
struct SStep {
    std::vector<uint16_t> sim, qemu;
    EKind kind = EKind::Integer;
    std::string text;
};

struct SSequence {
    bool big = true;
    std::vector<uint32_t> data;  // the data block r13 points at
    std::vector<SStep> steps;
};

// Values the FPU registers start from: exact small numbers, fractions, extremes, infinities,
// the default NaN and random normal numbers.
uint32_t RandomFloat(std::mt19937& rng)
{
    static const uint32_t kPool[] = {0x00000000, 0x80000000, 0x3F800000, 0xBF800000, 0x40000000, 0x40490FDB,
                                     0x3EAAAAAB, 0x7F7FFFFF, 0xFF7FFFFF, 0x00800000, 0x80800000, 0x7F800000,
                                     0xFF800000, 0x7FBFFFFF, 0x4B000000, 0x4F000000, 0xCF000000, 0x3F000000,
                                     0x41200000, 0x1E3CE508, 0x60AD78EC};
    std::uniform_int_distribution<unsigned> pick(0, 3);
    if (pick(rng) == 0)
        return kPool[rng() % std::size(kPool)];
    // A random normal number of moderate exponent.
    const uint32_t exponent = 127 - 20 + rng() % 41;
    return (rng() & 0x80000000u) | (exponent << 23) | (rng() & 0x7FFFFF);
}

uint32_t RandomDoubleHigh(std::mt19937& rng)
{
    const uint32_t exponent = 1023 - 40 + rng() % 81;
    return (rng() & 0x80000000u) | (exponent << 20) | (rng() & 0xFFFFF);
}

// A random sequence with the start modes given. The generator tracks PR, SZ and FR so that every
// instruction is one both qemu and the processor define.
SSequence Generate(std::mt19937& rng, bool big, bool pr, bool sz, unsigned length)
{
    SSequence seq;
    seq.big = big;
    bool fr = (rng() & 1) != 0;
    const bool dn = (rng() % 3) == 0;
    const bool rz = (rng() % 3) == 0;
    // Data block: scratch pair, r0-r12, MACH, MACL, FPUL, T, FPSCR, bank 0, bank 1.
    seq.data.push_back(RandomFloat(rng));
    seq.data.push_back(RandomFloat(rng));
    for (int k = 0; k <= 12; ++k) {
        const unsigned choice = rng() % 4;
        seq.data.push_back(choice == 0 ? rng() % 64 : choice == 1 ? uint32_t(-int(rng() % 64)) : rng());
    }
    seq.data.push_back(rng());
    seq.data.push_back(rng());
    seq.data.push_back(rng() % 2 ? rng() : RandomFloat(rng));
    seq.data.push_back(rng() & 1);
    seq.data.push_back((rz ? 1u : 0u) | (dn ? kFpscrDn : 0) | (pr ? kFpscrPr : 0) | (sz ? kFpscrSz : 0) |
                       (fr ? kFpscrFr : 0));
    for (int bank = 0; bank < 2; ++bank)
        for (int k = 0; k < 16; ++k) {
            // With PR set, the even registers hold the high halves of doubles.
            seq.data.push_back(pr && (k % 2 == 0) && rng() % 3 ? RandomDoubleHigh(rng) : RandomFloat(rng));
        }

    auto reg = [&]() { return unsigned(rng() % 13); };
    auto freg = [&]() { return unsigned(rng() % 16); };
    auto dreg = [&]() { return unsigned(rng() % 8) * 2; };
    auto add = [&](std::vector<uint16_t> words, EKind kind, const char* text) {
        SStep step;
        step.sim = words;
        step.qemu = words;
        step.kind = kind;
        step.text = text;
        seq.steps.push_back(step);
    };
    static const struct {
        uint16_t op;
        const char* text;
    } kTwo[] = {{0x300C, "add"},     {0x300E, "addc"},   {0x300F, "addv"},   {0x3008, "sub"},
                {0x300A, "subc"},    {0x300B, "subv"},   {0x2009, "and"},    {0x200B, "or"},
                {0x200A, "xor"},     {0x2008, "tst"},    {0x3000, "cmp/eq"}, {0x3002, "cmp/hs"},
                {0x3003, "cmp/ge"},  {0x3006, "cmp/hi"}, {0x3007, "cmp/gt"}, {0x200C, "cmp/str"},
                {0x200E, "mulu.w"},  {0x200F, "muls.w"}, {0x0007, "mul.l"},  {0x3005, "dmulu.l"},
                {0x300D, "dmuls.l"}, {0x2007, "div0s"},  {0x3004, "div1"},   {0x6007, "not"},
                {0x600B, "neg"},     {0x600A, "negc"},   {0x6008, "swap.b"}, {0x6009, "swap.w"},
                {0x200D, "xtrct"},   {0x600C, "extu.b"}, {0x600D, "extu.w"}, {0x600E, "exts.b"},
                {0x600F, "exts.w"},  {0x6003, "mov"},    {0x400C, "shad"},   {0x400D, "shld"}};
    static const struct {
        uint16_t op;
        const char* text;
    } kOne[] = {{0x4000, "shll"},     {0x4001, "shlr"},     {0x4020, "shal"},     {0x4021, "shar"},
                {0x4004, "rotl"},     {0x4005, "rotr"},     {0x4024, "rotcl"},    {0x4025, "rotcr"},
                {0x4008, "shll2"},    {0x4009, "shlr2"},    {0x4018, "shll8"},    {0x4019, "shlr8"},
                {0x4028, "shll16"},   {0x4029, "shlr16"},   {0x4010, "dt"},       {0x4011, "cmp/pz"},
                {0x4015, "cmp/pl"},   {0x0029, "movt"},     {0x400A, "lds mach"}, {0x401A, "lds macl"},
                {0x000A, "sts mach"}, {0x001A, "sts macl"}, {0x405A, "lds fpul"}, {0x005A, "sts fpul"},
                {0x006A, "sts fpscr"}};

    for (unsigned i = 0; i < length; ++i) {
        const unsigned group = rng() % 10;
        if (group < 3) {  // integer
            const unsigned pick = rng() % 4;
            if (pick < 2) {
                const auto& e = kTwo[rng() % std::size(kTwo)];
                const unsigned n = reg(), m = reg();
                add({uint16_t(e.op | n << 8 | m << 4)}, EKind::Integer, e.text);
                if (e.op == 0x300F)  // qemu's ADDV writes Rm: swapped operands give the sum in Rn
                    seq.steps.back().qemu = {uint16_t(e.op | m << 8 | n << 4)};
            } else if (pick == 2) {
                const auto& e = kOne[rng() % std::size(kOne)];
                add({uint16_t(e.op | reg() << 8)}, EKind::Integer, e.text);
            } else {
                static const uint16_t kImm[] = {0xE000, 0x7000, 0x8800, 0xC800, 0xC900, 0xCA00,
                                                0xCB00, 0x0008, 0x0018, 0x0028, 0x0019};
                uint16_t op = kImm[rng() % std::size(kImm)];
                if (op == 0xE000 || op == 0x7000)
                    op |= uint16_t(reg() << 8 | (rng() & 0xFF));
                else if (op & 0xF000)
                    op |= uint16_t(rng() & 0xFF);
                add({op}, EKind::Integer, "immediate");
            }
            continue;
        }
        if (group == 3 &&
            rng() % 3 == 0) {  // new modes: mov #hi,r12 ; shll16 r12 ; add #rm,r12 ; lds r12,fpscr
            pr = rng() & 1;
            sz = rng() & 1;
            fr = rng() & 1;
            const bool newDn = (rng() % 3) == 0;
            const uint32_t high = (newDn ? 4u : 0u) | (pr ? 8u : 0u) | (sz ? 16u : 0u) | (fr ? 32u : 0u);
            add({uint16_t(0xEC00 | high), 0x4C28, uint16_t(0x7C00 | (rng() % 3 == 0 ? 1 : 0)), 0x4C6A},
                EKind::Integer, "lds fpscr");
            continue;
        }
        if (group == 4) {  // moves
            const unsigned pick = rng() % 6;
            const unsigned a = sz ? freg() : freg(), b = sz ? freg() : freg();
            if (pick == 0)
                add({uint16_t(0xF00C | a << 8 | b << 4)}, EKind::FpuMove, "fmov");
            else if (pick == 1)
                add({uint16_t(0xF0D8 | a << 8)}, EKind::FpuMove, "fmov @r13");
            else if (pick == 2)
                add({uint16_t(0xFD0A | b << 4)}, EKind::FpuMove, "fmov ,@r13");
            else if (pick == 3)
                add({uint16_t(0xF00D | a << 8)}, EKind::FpuMove, "fsts");
            else if (pick == 4)
                add({uint16_t(0xF01D | a << 8)}, EKind::FpuMove, "flds");
            else
                add({uint16_t((rng() & 1 ? 0xF04D : 0xF05D) | (pr ? dreg() : a) << 8)}, EKind::FpuMove,
                    "fneg/fabs");
            continue;
        }
        if (group == 5 && !pr) {  // mode switches of single precision, FIPR, FTRV
            const unsigned pick = rng() % 4;
            if (pick == 0) {
                fr = !fr;
                add({0xFBFD}, EKind::FpuMove, "frchg");
            } else if (pick == 1) {
                sz = !sz;
                add({0xF3FD}, EKind::FpuMove, "fschg");
            } else if (!fr) {
                const uint16_t op = pick == 2 ? uint16_t(0xF0ED) : uint16_t(0xF1FD);
                SStep step;
                step.sim = {op};
                step.qemu = {0xF7FD, op, 0xF7FD};  // fpchg around: qemu wants PR = 1 here
                step.kind = EKind::FpuArith;
                step.text = pick == 2 ? "fipr" : "ftrv";
                seq.steps.push_back(step);
            }
            continue;
        }
        if (group == 5) {  // FPCHG
            pr = !pr;
            add({0xF7FD}, EKind::FpuMove, "fpchg");
            continue;
        }
        // Arithmetic.
        if (!pr) {
            const unsigned pick = rng() % 14;
            const unsigned n = freg(), m = freg();
            static const char* kText[] = {"fadd", "fsub", "fmul", "fdiv", "fcmp/eq", "fcmp/gt"};
            if (pick < 6)
                add({uint16_t(0xF000 | n << 8 | m << 4 | pick)},
                    pick == 4 ? EKind::FpuCompareEq : EKind::FpuArith, kText[pick]);
            else if (pick == 6)
                add({uint16_t(0xF00E | n << 8 | m << 4)}, EKind::FpuArith, "fmac");
            else if (pick == 7)
                add({uint16_t(0xF06D | n << 8)}, EKind::FpuArith, "fsqrt");
            else if (pick == 8)
                add({uint16_t(0xF02D | n << 8)}, EKind::FpuArith, "float");
            else if (pick == 9)
                add({uint16_t(0xF03D | n << 8)}, EKind::FpuArith, "ftrc");
            else if (pick == 10)
                add({uint16_t((rng() & 1 ? 0xF08D : 0xF09D) | n << 8)}, EKind::FpuMove, "fldi");
            else
                add({uint16_t(0xF000 | n << 8 | m << 4 | (rng() % 4))}, EKind::FpuArith, "fadd..fdiv");
        } else {
            const unsigned pick = rng() % 11;
            const unsigned n = dreg(), m = dreg();
            static const char* kText[] = {"fadd.d", "fsub.d", "fmul.d", "fdiv.d", "fcmp/eq.d", "fcmp/gt.d"};
            if (pick < 6)
                add({uint16_t(0xF000 | n << 8 | m << 4 | pick)},
                    pick == 4 ? EKind::FpuCompareEq : EKind::FpuArith, kText[pick]);
            else if (pick == 6)
                add({uint16_t(0xF06D | n << 8)}, EKind::FpuArith, "fsqrt.d");
            else if (pick == 7)
                add({uint16_t(0xF02D | n << 8)}, EKind::FpuArith, "float.d");
            else if (pick == 8)
                add({uint16_t(0xF03D | n << 8)}, EKind::FpuArith, "ftrc.d");
            else if (pick == 9)
                add({uint16_t(0xF0AD | n << 8)}, EKind::FpuArith, "fcnvsd");
            else
                add({uint16_t(0xF0BD | n << 8)}, EKind::FpuArith, "fcnvds");
        }
    }
    return seq;
}

// The code qemu runs: prelude (data block, registers from it), a snapshot, then every step with
// its snapshot, and the return with the log's start in r0.
std::vector<uint16_t> QemuCode(const SSequence& seq, uint32_t& dataAddress)
{
    std::vector<uint16_t> w;
    w.push_back(0xC701);  // mova @(4,pc),r0: the data block at +8
    const size_t dataWords = seq.data.size() * 2;
    w.push_back(uint16_t(0xA000 | (dataWords + 1)));  // bra over the block
    w.push_back(0x0009);
    w.push_back(0x0009);
    dataAddress = kCodeArea + 8;
    for (uint32_t value : seq.data) {
        if (seq.big) {
            w.push_back(uint16_t(value >> 16));
            w.push_back(uint16_t(value));
        } else {
            w.push_back(uint16_t(value));
            w.push_back(uint16_t(value >> 16));
        }
    }
    w.push_back(0x6D03);       // mov r0,r13
    w.push_back(0xE100);       // mov #0,r1
    w.push_back(0x416A);       // lds r1,fpscr
    w.push_back(0x61D3);       // mov r13,r1
    w.push_back(0x7100 | 80);  // add #80,r1: bank 0
    for (unsigned k = 0; k < 16; ++k)
        w.push_back(uint16_t(0xF019 | k << 8));  // fmov.s @r1+,frk
    w.push_back(0xFBFD);
    for (unsigned k = 0; k < 16; ++k)
        w.push_back(uint16_t(0xF019 | k << 8));
    w.push_back(0x61D3);       // mov r13,r1
    w.push_back(0x7100 | 60);  // add #60,r1
    w.push_back(0x4106);       // lds.l @r1+,mach
    w.push_back(0x4116);       // lds.l @r1+,macl
    w.push_back(0x4156);       // lds.l @r1+,fpul
    w.push_back(0x6216);       // mov.l @r1+,r2
    w.push_back(0x4201);       // shlr r2: T
    w.push_back(0x4166);       // lds.l @r1+,fpscr
    for (unsigned k = 0; k <= 12; ++k)
        w.push_back(uint16_t(0x50D0 | k << 8 | (2 + k)));  // mov.l @(8+4k,r13),rk
    const std::vector<uint16_t> snapshot = Snapshot();
    w.insert(w.end(), snapshot.begin(), snapshot.end());
    for (const SStep& step : seq.steps) {
        w.insert(w.end(), step.qemu.begin(), step.qemu.end());
        w.insert(w.end(), snapshot.begin(), snapshot.end());
    }
    w.push_back(0x60E3);  // mov r14,r0
    w.push_back(0x000B);  // rts
    w.push_back(0x0009);
    return w;
}

bool ToolOnPath(const char* tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Fixture(const std::string& name) { return std::string(TEVRIN_FIXTURES) + "/sim/fpu/" + name; }

// Runs a program under qemu with the given standard input; its standard output.
bool RunQemu(bool big, const std::string& program, const std::vector<uint8_t>& input,
             std::vector<uint8_t>& output, std::string& error)
{
    char inName[] = "/tmp/tevrin-fpu-in-XXXXXX";
    char outName[] = "/tmp/tevrin-fpu-out-XXXXXX";
    const int inFd = mkstemp(inName), outFd = mkstemp(outName);
    if (inFd < 0 || outFd < 0) {
        error = "no temporary file";
        return false;
    }
    close(outFd);
    if (!input.empty() && write(inFd, input.data(), input.size()) != ssize_t(input.size())) {
        error = "write";
        close(inFd);
        return false;
    }
    close(inFd);
    const std::string command = std::string(big ? "qemu-sh4eb" : "qemu-sh4") + " -cpu sh7785 " + program +
        " <" + inName + " >" + outName + " 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream file(outName, std::ios::binary);
    output.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    std::remove(inName);
    std::remove(outName);
    if (status != 0) {
        error = "qemu failed: " + std::string(output.begin(), output.end()).substr(0, 400);
        return false;
    }
    return true;
}

// A simulated SH-4A core over the runner's memory.
struct SOracleRig {
    explicit SOracleRig(bool big)
    {
        board.name = "fpu-oracle";
        board.family = EShFamily::SH4A;
        board.bigEndian = big;
        board.regions.push_back({0x00400000, 0x00400000, false, "ram"});
        target = std::make_unique<CSimTarget>(board);
    }
    CShCpu& Core() { return target->Core(0); }
    SState State()
    {
        SShRegisters& r = Core().Regs();
        SState s;
        for (unsigned k = 0; k < 14; ++k)
            s.r[k] = Core().R(k);
        s.t = r.sr & kSrT;
        s.mach = r.mach;
        s.macl = r.macl;
        s.fpul = r.fpul;
        s.fpscr = r.fpscr;
        std::memcpy(s.fr, r.fr, sizeof s.fr);
        s.scratch[0] = target->Memory().ReadValue(s.r[13], 4);
        s.scratch[1] = target->Memory().ReadValue(s.r[13] + 4, 4);
        return s;
    }
    void SetState(const SState& s)
    {
        SShRegisters& r = Core().Regs();
        for (unsigned k = 0; k < 14; ++k)
            Core().R(k) = s.r[k];
        r.sr = (r.sr & ~kSrT) | (s.t & 1);
        r.mach = s.mach;
        r.macl = s.macl;
        r.fpul = s.fpul;
        r.fpscr = s.fpscr;
        std::memcpy(r.fr, s.fr, sizeof r.fr);
        target->Memory().WriteValue(s.r[13], 4, s.scratch[0]);
        target->Memory().WriteValue(s.r[13] + 4, 4, s.scratch[1]);
    }

    SSimBoard board;
    std::unique_ptr<CSimTarget> target;
};

bool IsDenormal32(uint32_t v) { return (v & 0x7F800000u) == 0 && (v & 0x7FFFFF) != 0; }
bool IsNan32(uint32_t v) { return (v & 0x7F800000u) == 0x7F800000u && (v & 0x7FFFFF) != 0; }
// Whether an operand of the FPU instruction op is denormal in state s.
bool OperandDenormal(uint16_t op, const SState& s)
{
    const unsigned bank = (s.fpscr & kFpscrFr) ? 1 : 0;
    const bool pr = (s.fpscr & kFpscrPr) != 0;
    const unsigned n = (op >> 8) & 15, m = (op >> 4) & 15;
    auto single = [&](unsigned r) { return IsDenormal32(s.fr[bank][r]); };
    auto pair = [&](unsigned r) {
        const uint32_t high = s.fr[bank][r & 14], low = s.fr[bank][(r & 14) + 1];
        return (high & 0x7FF00000u) == 0 && ((high & 0xFFFFF) || low);
    };
    auto either = [&](unsigned r) { return pr ? pair(r) : single(r); };
    switch (op & 15) {
    case 0x0:
    case 0x1:
    case 0x2:
    case 0x3:
    case 0x4:
    case 0x5: return either(n) || either(m);
    case 0xE: return single(0) || single(m) || single(n);
    case 0xD:
        switch (m) {
        case 0x3:
        case 0x6: return either(n);
        case 0xA: return IsDenormal32(s.fpul);
        case 0xB: return pair(n);
        case 0xE: return single(0) || single(1) || single(2) || single(3);
        case 0xF:
            for (unsigned i = 0; i < 16; ++i)
                if (IsDenormal32(s.fr[bank ^ 1][i]) || (i < 4 && single(i)))
                    return true;
            return false;
        }
    }
    return false;
}

// The deviation rules: true when the difference of this step is one the table above lists.
const char* AcceptedDeviation(const SStep& step, const SState& before, const SState& sim, const SState& qemu,
                              EShStop stop)
{
    const uint32_t causeFlagsUI = (0x3u << kFpscrCauseShift) | (0x3u << kFpscrFlagShift);
    if (step.kind == EKind::FpuArith || step.kind == EKind::FpuCompareEq) {
        const bool denormalOperand = OperandDenormal(step.sim[0], before);
        if (stop == EShStop::FpuException && (sim.fpscr >> kFpscrCauseShift) & kFpuError && denormalOperand)
            return "denormal operand, DN=0";
        if ((before.fpscr & kFpscrDn) && stop == EShStop::None && denormalOperand)
            return "denormal operand, DN=1";
        if ((before.fpscr & kFpscrDn) && stop == EShStop::None) {
            SState a = sim, b = qemu;
            a.fpscr &= ~causeFlagsUI;
            b.fpscr &= ~causeFlagsUI;
            if (a == b)
                return "denormal result flushed, DN=1";
        }
    }
    if ((step.text == "rotl" || step.text == "rotr") && stop == EShStop::None) {
        SState a = sim;
        a.t = qemu.t;
        if (a == qemu && qemu.t == 0)
            return "ROTL/ROTR clear T";
    }
    if (step.text == "div1" && stop == EShStop::None && before.r[(step.sim[0] >> 4) & 15] == 0) {
        SState a = sim;
        a.t = qemu.t;
        if (a == qemu)
            return "DIV1 by zero";
    }
    if (step.text == "subv" && stop == EShStop::None) {
        // T is overflow: the operands' signs differ and the result's sign is the subtrahend's.
        const unsigned n = (step.sim[0] >> 8) & 15, m = (step.sim[0] >> 4) & 15;
        const int64_t exact = int64_t(int32_t(before.r[n])) - int32_t(before.r[m]);
        SState a = sim;
        a.t = qemu.t;
        if (a == qemu && sim.t == (exact > INT32_MAX || exact < INT32_MIN ? 1u : 0u))
            return "SUBV's T";
    }
    if (step.kind == EKind::FpuCompareEq && stop == EShStop::None) {
        const unsigned bank = (before.fpscr & kFpscrFr) ? 1 : 0;
        auto isNan = [&](unsigned r) {
            if (!(before.fpscr & kFpscrPr))
                return IsNan32(before.fr[bank][r]);
            const uint32_t high = before.fr[bank][r], low = before.fr[bank][r + 1];
            return (high & 0x7FF00000u) == 0x7FF00000u && ((high & 0xFFFFF) || low);
        };
        const bool nan = isNan((step.sim[0] >> 8) & 15) || isNan((step.sim[0] >> 4) & 15);
        SState a = sim, b = qemu;
        const uint32_t v = (kFpuInvalid << kFpscrCauseShift) | (kFpuInvalid << kFpscrFlagShift);
        a.fpscr &= ~v;
        b.fpscr &= ~v;
        if (nan && a == b)
            return "FCMP/EQ with quiet NaN";
    }
    return nullptr;
}

struct SRunSummary {
    unsigned steps = 0, sequences = 0;
    std::map<std::string, unsigned> deviations;
};

// Runs one sequence in both and compares; false (with failures reported) on a difference.
void RunSequence(const SSequence& seq, const std::string& runner, SRunSummary& summary)
{
    uint32_t dataAddress = 0;
    const std::vector<uint16_t> words = QemuCode(seq, dataAddress);
    std::vector<uint8_t> input;
    for (uint16_t w : words) {
        if (seq.big) {
            input.push_back(uint8_t(w >> 8));
            input.push_back(uint8_t(w));
        } else {
            input.push_back(uint8_t(w));
            input.push_back(uint8_t(w >> 8));
        }
    }
    std::vector<uint8_t> output;
    std::string error;
    ASSERT_TRUE(RunQemu(seq.big, runner, input, output, error)) << error;
    const std::vector<SState> log = ParseLog(output, seq.big);
    ASSERT_EQ(log.size(), seq.steps.size() + 1) << "log of " << output.size() << " bytes";
    ASSERT_EQ(log[0].r[13], dataAddress);

    SOracleRig rig(seq.big);
    // The data block where qemu had it (the scratch pair is its start), the bare steps elsewhere.
    for (size_t i = 0; i < seq.data.size(); ++i)
        rig.target->Memory().WriteValue(dataAddress + uint32_t(4 * i), 4, seq.data[i]);
    rig.SetState(log[0]);
    const uint32_t simCode = 0x00700000;
    uint32_t at = simCode;
    for (const SStep& step : seq.steps)
        for (uint16_t w : step.sim) {
            rig.target->Memory().WriteValue(at, 2, w);
            at += 2;
        }
    rig.Core().Regs().pc = simCode;
    for (size_t i = 0; i < seq.steps.size(); ++i) {
        const SStep& step = seq.steps[i];
        const SState before = rig.State();
        const uint32_t end = rig.Core().Regs().pc + uint32_t(2 * step.sim.size());
        EShStop stop = EShStop::None;
        while (stop == EShStop::None && rig.Core().Regs().pc < end)
            stop = rig.Core().Step();
        const SState sim = rig.State();
        const SState& qemu = log[i + 1];
        ++summary.steps;
        if (stop == EShStop::None && sim == qemu)
            continue;
        if (const char* rule = AcceptedDeviation(step, before, sim, qemu, stop)) {
            ++summary.deviations[rule];
            rig.SetState(qemu);
            if (std::strcmp(rule, "DIV1 by zero") == 0) {
                // qemu's Q follows its T: Q = M xor not T.
                uint32_t& sr = rig.Core().Regs().sr;
                const bool q = ((sr & kSrM) != 0) != (qemu.t == 0);
                sr = q ? (sr | kSrQ) : (sr & ~kSrQ);
            }
            rig.Core().Regs().pc = end;
            continue;
        }
        char pcText[64];
        std::snprintf(pcText, sizeof pcText, "%04X", step.sim[0]);
        FAIL() << "step " << i << " (" << step.text << ", " << pcText << ", stop " << int(stop) << ", "
               << (seq.big ? "big" : "little") << "-endian, FPSCR before " << std::hex << before.fpscr
               << ")\n"
               << Describe(sim, qemu) << "changed by qemu:\n"
               << Describe(before, qemu);
    }
    ++summary.sequences;
}

}  // namespace

TEST(SimFpuOracle, RandomSequencesMatchQemuInBothByteOrdersAndAllModes)
{
    if (!ToolOnPath("qemu-sh4") || !ToolOnPath("qemu-sh4eb"))
        TEVRIN_SKIP_WITHOUT("qemu-sh4 and qemu-sh4eb (package qemu-user) are needed");
    for (const char* name : {"runner-le.elf", "runner-be.elf"}) {
        SSimElfImage image;
        std::string error;
        ASSERT_TRUE(ReadSimElf(Fixture(name), image, error)) << error;
        ASSERT_EQ(image.symbols["code_area"], kCodeArea) << name;
    }
    SRunSummary summary;
    std::mt19937 rng(20261217);
    for (int round = 0; round < 6; ++round) {
        for (int mode = 0; mode < 8; ++mode) {
            const bool big = mode & 1, pr = mode & 2, sz = mode & 4;
            SCOPED_TRACE("round " + std::to_string(round) + " big " + std::to_string(big) + " PR " +
                         std::to_string(pr) + " SZ " + std::to_string(sz));
            const SSequence seq = Generate(rng, big, pr, sz, 120);
            RunSequence(seq, Fixture(big ? "runner-be.elf" : "runner-le.elf"), summary);
            if (HasFatalFailure() || HasFailure())
                return;
        }
    }
    std::printf("%u sequences, %u steps compared\n", summary.sequences, summary.steps);
    for (const auto& [rule, count] : summary.deviations)
        std::printf("  accepted deviation \"%s\": %u steps\n", rule.c_str(), count);
    EXPECT_EQ(summary.sequences, 48u);
}

namespace {

// qemu's state before each instruction of a program, from its "-d cpu" log in single steps: the
// PC, SR, PR, FPSCR and FPUL it prints.
// qemu 7.2 logs the first lines to the log file and prints the general registers to standard
// output, one dump per instruction in the same order.
struct SQemuStep {
    uint32_t pc = 0, sr = 0, pr = 0, fpscr = 0, fpul = 0;
    uint32_t r[16] = {};
    bool hasRegisters = false;
};

std::vector<SQemuStep> ReadCpuLog(const std::string& logPath, std::string registers)
{
    std::vector<SQemuStep> steps;
    std::ifstream file(logPath);
    std::string line;
    while (std::getline(file, line)) {
        SQemuStep s;
        if (std::sscanf(line.c_str(), "pc=0x%x sr=0x%x pr=0x%x fpscr=0x%x", &s.pc, &s.sr, &s.pr, &s.fpscr) ==
            4) {
            steps.push_back(s);
        } else if (!steps.empty()) {
            const size_t at = line.find("fpul=0x");
            if (at != std::string::npos)
                steps.back().fpul = uint32_t(std::strtoul(line.c_str() + at + 7, nullptr, 16));
        }
    }
    // Every "r0=" starts the next instruction's dump.
    size_t step = 0, at = 0;
    while ((at = registers.find("r0=0x", at)) != std::string::npos && step < steps.size()) {
        const size_t next = registers.find("r0=0x", at + 1);
        bool complete = true;
        for (unsigned k = 0; k < 16 && complete; ++k) {
            const std::string key = "r" + std::to_string(k) + "=0x";
            const size_t p = registers.find(key, at);
            complete = p != std::string::npos && p < next;
            if (complete)
                steps[step].r[k] = uint32_t(std::strtoul(registers.c_str() + p + key.size(), nullptr, 16));
        }
        steps[step].hasRegisters = complete;
        ++step;
        ++at;
    }
    // The last dumps can stay in qemu's buffer when the program exits.
    if (step + 64 < steps.size())
        return {};
    return steps;
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace

// The float/double program compiled at -O0 and -O2 in both byte orders runs to its end on the
// simulated SH-4 and leaves qemu's results; on the way, PC, R0-R15, SR's T/S/Q/M, PR, FPSCR and
// FPUL equal qemu's before every instruction (qemu's log has no FPU registers: the results hold
// the values computed in them).
TEST(SimFpuOracle, CompiledFloatProgramsMatchQemuStepByStep)
{
    if (!ToolOnPath("qemu-sh4") || !ToolOnPath("qemu-sh4eb"))
        TEVRIN_SKIP_WITHOUT("qemu-sh4 and qemu-sh4eb (package qemu-user) are needed");
    for (const char* name :
         {"floats-le-O0.elf", "floats-le-O2.elf", "floats-be-O0.elf", "floats-be-O2.elf"}) {
        SCOPED_TRACE(name);
        SSimElfImage image;
        std::string error;
        ASSERT_TRUE(ReadSimElf(Fixture(name), image, error)) << error;
        const bool big = image.bigEndian;

        // qemu: the results on standard output of a plain run, the states from a logged one.
        const std::string stem = "/tmp/tevrin-fpu-" + std::to_string(getpid());
        const std::string qemu = std::string(big ? "qemu-sh4eb" : "qemu-sh4") + " -cpu sh7785 ";
        ASSERT_EQ(std::system((qemu + Fixture(name) + " >" + stem + ".bin").c_str()), 0);
        ASSERT_EQ(std::system((qemu + "-singlestep -d cpu,nochain -D " + stem + ".log " + Fixture(name) +
                               " >" + stem + ".txt")
                                  .c_str()),
                  0);
        const std::vector<uint8_t> expected = ReadBytes(stem + ".bin");
        const std::vector<uint8_t> text = ReadBytes(stem + ".txt");
        // The program's own output lands somewhere in the dumps: taken out before they are read.
        std::string dumps(text.begin(), text.end());
        if (const size_t blob = dumps.find(std::string(expected.begin(), expected.end()));
            !expected.empty() && blob != std::string::npos)
            dumps.erase(blob, expected.size());
        const std::vector<SQemuStep> log = ReadCpuLog(stem + ".log", dumps);
        for (const char* suffix : {".bin", ".log", ".txt"})
            std::remove((stem + suffix).c_str());
        ASSERT_EQ(expected.size(), 128u);
        ASSERT_GT(log.size(), 1000u);

        SSimBoard board;
        board.name = "floats";
        board.family = EShFamily::SH4;
        board.bigEndian = big;
        board.regions.push_back({0x08000000, 0x08000000, false, "ram"});
        CSimTarget target(board);
        ASSERT_TRUE(LoadSimElf(image, target.Memory()));
        CShCpu& core = target.Core(0);
        SShRegisters& r = core.Regs();
        // The start as qemu's user mode leaves it.
        r.pc = image.entry;
        r.sr = (r.sr & ~0x303u) | (log[0].sr & 0x303u);
        r.pr = log[0].pr;
        r.fpscr = log[0].fpscr;
        r.fpul = log[0].fpul;
        for (unsigned k = 0; k < 16; ++k)
            core.R(k) = log[0].r[k];

        size_t compared = 0;
        uint32_t lastPc = 0;
        EShStop stop = EShStop::None;
        for (size_t i = 0; i < log.size(); ++i) {
            const SQemuStep& q = log[i];
            if (q.pc != r.pc && q.pc == lastPc + 2)
                continue;  // the delay slot, run with its branch
            ASSERT_EQ(r.pc, q.pc) << "instruction " << i;
            ASSERT_EQ(r.sr & 0x303u, q.sr & 0x303u) << "SR at " << std::hex << q.pc;
            ASSERT_EQ(r.pr, q.pr) << "PR at " << std::hex << q.pc;
            ASSERT_EQ(r.fpscr, q.fpscr) << "FPSCR at " << std::hex << q.pc;
            ASSERT_EQ(r.fpul, q.fpul) << "FPUL at " << std::hex << q.pc;
            for (unsigned k = 0; k < 16 && q.hasRegisters; ++k)
                ASSERT_EQ(core.R(k), q.r[k]) << "R" << k << " at " << std::hex << q.pc;
            ++compared;
            lastPc = r.pc;
            stop = core.Step();
            if (stop != EShStop::None)
                break;
        }
        ASSERT_EQ(stop, EShStop::Trap) << "stopped at " << std::hex << core.StopAddress();
        EXPECT_EQ(core.TrapNumber(), 0x13u);
        EXPECT_GT(compared, 1000u);
        const uint32_t results = image.symbols.at("floats_results");
        EXPECT_EQ(target.Memory().Dump(results, expected.size()), expected);
        EXPECT_EQ(target.Memory().ReadValue(results + 24 * 4, 4), 0x600DF00Du);
    }
}
