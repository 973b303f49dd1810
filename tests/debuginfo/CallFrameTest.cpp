// Call-frame information: the rules at every instruction address of the fixture programs against
// readelf's interpretation, the handler forms, and the structural checks of the section readers.

#include "ProgramFixture.h"
#include "support/RequiredTool.h"

#include "debuginfo/CallFrame.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

// Keeps the whole rule row the way readelf prints it: the CFA as "rN+off" and each register as
// "u" (undefined), "s" (same value), "c+off"/"c-off" (saved at CFA + offset) or "rN".
class CRowOperator : public CFrameOperator {
public:
    // A register without an entry in rules has no rule, which Rule() reports as "u".
    struct SRow {
        uint32_t cfaRegister = 0;
        int32_t cfaOffset = 0;
        std::map<uint32_t, std::string> rules;
    };

    void Offset(uint32_t reg, int32_t offset) override
    {
        // to_string brings its own minus sign, so only zero and positive offsets need the plus: -8
        // becomes "c-8" and 0 becomes "c+0".
        row.rules[reg] = offset < 0 ? "c" + std::to_string(offset) : "c+" + std::to_string(offset);
    }
    // Returns a register to the rule saved in initial. If there was none, the entry is erased, so
    // that the row is again as it was before the frame's own instructions touched that register.
    void Restore(uint32_t reg) override
    {
        auto it = initial.rules.find(reg);
        if (it == initial.rules.end())
            row.rules.erase(reg);
        else
            row.rules[reg] = it->second;
    }
    void Undefined(uint32_t reg) override { row.rules[reg] = "u"; }
    void SameValue(uint32_t reg) override { row.rules[reg] = "s"; }
    void Register(uint32_t reg, uint32_t reg2) override { row.rules[reg] = "r" + std::to_string(reg2); }
    // Saves the CFA along with the register rules, so the matching restore brings both back.
    void RememberState() override { stack.push_back(row); }
    void RestoreState() override
    {
        // A restore without a remembered state leaves the row as it is.
        if (!stack.empty()) {
            row = stack.back();
            stack.pop_back();
        }
    }
    void DefCfa(uint32_t reg, int32_t offset) override { row.cfaRegister = reg, row.cfaOffset = offset; }
    void DefCfaRegister(uint32_t reg) override { row.cfaRegister = reg; }
    void DefCfaOffset(int32_t offset) override { row.cfaOffset = offset; }
    void ArgsSize(uint32_t) override { }
    void Spare() override { }
    // The row reached here is what Restore goes back to; before this call initial has no rules.
    void EndInitialInstructions() override { initial = row; }

    std::string Cfa() const
    {
        return "r" + std::to_string(row.cfaRegister) + "+" + std::to_string(row.cfaOffset);
    }
    // A missing entry and an explicit undefined rule give the same text, since readelf's table
    // prints "u" for a column without a rule.
    std::string Rule(uint32_t reg) const
    {
        auto it = row.rules.find(reg);
        return it == row.rules.end() ? "u" : it->second;
    }

    SRow row, initial;
    std::vector<SRow> stack;
};

// The common fixtures plus three builds of the values program; "values_eh" is the one the oracle
// test expects to be read from .eh_frame.
std::vector<std::string> FramePrograms()
{
    std::vector<std::string> names = fixture::ProgramNames();
    for (const char* extra : {"values_le", "values_eh", "values_be"})
        names.push_back(extra);
    return names;
}

// Prefers .debug_frame and falls back to .eh_frame, reporting the choice through eh when the
// caller asks. Address size and producer class come from the first compilation unit, so the
// program must have at least one.
std::unique_ptr<CDebugFrameList> LoadFrames(fixture::SLoadedProgram& program, bool* eh = nullptr)
{
    const CSectionHeader* section = program.sections->FindSectionOrNull(SHT_PROGBITS_TYPE, ".debug_frame");
    const bool ehFrame = !section;
    if (!section)
        section = program.sections->FindSectionOrNull(SHT_PROGBITS_TYPE, ".eh_frame");
    if (eh)
        *eh = ehFrame;
    const CCompilationUnit& first = (*program.units)[0];
    return std::make_unique<CDebugFrameList>(*program.reader, first.addressSize, first.producerClass, section,
                                             ehFrame);
}

class FrameOracle : public ::testing::TestWithParam<std::string> { };

// Turns readelf's interpreted tables into one SFde per entry, then replays our instructions from
// the start for each address in the entry and compares the CFA and the printed register columns.
TEST_P(FrameOracle, RulesAtEveryAddressEqualReadelf)
{
    if (!fixture::HaveTool("sh4-linux-gnu-readelf"))
        TEVRIN_SKIP_WITHOUT("sh4-linux-gnu-readelf is not installed");
    const std::string path = fixture::ProgramPath(GetParam());
    fixture::SLoadedProgram program;
    program.Load(path);
    bool eh = false;
    std::unique_ptr<CDebugFrameList> frames = LoadFrames(program, &eh);
    EXPECT_EQ(eh, GetParam() == "values_eh");

    std::string output;
    ASSERT_TRUE(fixture::RunCommand("sh4-linux-gnu-readelf --debug-dump=frames-interp " + path, output));
    struct SRow {
        uint32_t location;
        std::string cfa;
        std::map<uint32_t, std::string> rules;
    };
    // Columns are kept per entry, because readelf prints a table heading with only the registers
    // that the entry uses.
    struct SFde {
        uint32_t begin, end;
        std::vector<uint32_t> columns;
        std::vector<SRow> rows;
    };
    std::vector<SFde> fdes;
    bool inFde = false;
    for (const std::string& line : fixture::Lines(output)) {
        const std::vector<std::string> words = fixture::Words(line);
        // The heading of an FDE carries its kind as the fourth word and the address range as the
        // last. A CIE heading has another word there, so its table is not collected.
        if (words.size() >= 5 && words[3] == "FDE") {
            const std::string range = words.back().substr(3);  // pc=BEGIN..END
            const size_t dots = range.find("..");
            fdes.push_back({static_cast<uint32_t>(std::stoul(range.substr(0, dots), nullptr, 16)),
                            static_cast<uint32_t>(std::stoul(range.substr(dots + 2), nullptr, 16)),
                            {},
                            {}});
            inFde = true;
        } else if (inFde && !words.empty() && words[0] == "LOC") {
            // The first two headings are LOC and CFA, so registers start at index 2. "r8" is
            // stored as 8, while "ra" is the return address column, number 17 here.
            for (size_t i = 2; i < words.size(); ++i)
                fdes.back().columns.push_back(
                    words[i] == "ra" ? 17u : static_cast<uint32_t>(std::stoul(words[i].substr(1))));
        } else if (inFde && words.size() >= 2 && words[0].size() == 8) {
            // A table row is known by its first word, a location of eight hex digits; it is tested
            // after the heading forms, so these are never parsed as rows.
            SRow row{static_cast<uint32_t>(std::stoul(words[0], nullptr, 16)), "r" + words[1].substr(1), {}};
            for (size_t i = 2; i < words.size() && i - 2 < fdes.back().columns.size(); ++i)
                row.rules[fdes.back().columns[i - 2]] = words[i];
            fdes.back().rows.push_back(row);
        } else if (words.empty()) {
            // A blank line ends the table; without this the rows of a following CIE would be added
            // to the last FDE.
            inFde = false;
        }
    }
    // The counts must agree first, since the loop below only visits the entries that readelf
    // listed.
    ASSERT_EQ(static_cast<size_t>(frames->GetCount()), fdes.size());
    int compared = 0;
    for (const SFde& expected : fdes) {
        const CFrameDescriptionEntry* fde = frames->FindFrameDescription(expected.begin);
        ASSERT_NE(fde, nullptr) << std::hex << expected.begin;
        EXPECT_EQ(fde->begin, expected.begin);
        EXPECT_EQ(fde->end, expected.end);
        EXPECT_EQ(frames->GetReturnAddressRegister(*fde), 17u);
        // An FDE without instructions keeps the rules of its CIE, which readelf does not repeat:
        // every CIE of the fixtures defines the CFA as r15+0 and nothing else.
        const SRow cieRow{expected.begin, "r15+0", {}};
        // SH instructions are two bytes long, and the end address is no longer part of the entry.
        for (uint32_t address = expected.begin; address < expected.end; address += 2) {
            const SRow* row = expected.rows.empty() ? &cieRow : nullptr;
            // Rows come in ascending order, so the last one at or below the address is in force:
            // with rows at 0x1000 and 0x1006, address 0x1004 uses the first. If no row qualifies,
            // the pointer stays null and the assertion below stops the test.
            for (const SRow& candidate : expected.rows)
                if (candidate.location <= address)
                    row = &candidate;
            ASSERT_NE(row, nullptr);
            // A new operator for each address, because the run starts again at the first
            // instruction and must not inherit rules from the previous address.
            CRowOperator rules;
            // The CIE's instructions have to run first: the FDE's own ones change the rules that
            // these set up.
            frames->RunInitialInstructions(rules, *fde);
            frames->RunFrameInstructions(rules, *fde, address);
            SCOPED_TRACE(::testing::Message() << std::hex << "address 0x" << address);
            // readelf writes the CFA register as "r15"; the offset in decimal.
            EXPECT_EQ(rules.Cfa(), row->cfa);
            for (const auto& [reg, rule] : row->rules)
                EXPECT_EQ(rules.Rule(reg), rule) << "register " << reg;
            ++compared;
        }
    }
    // Keeps the test from passing when the parser recognised no tables or nearly none.
    EXPECT_GT(compared, 100);
    // Address 0 lies in none of the entries, so the lookup must answer null and not the nearest
    // entry.
    EXPECT_EQ(frames->FindFrameDescription(0), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FrameOracle, ::testing::ValuesIn(FramePrograms()));

TEST(FrameOracle, LongFunctionNeedsTheTwoByteAdvance)
{
    // The epilogue of long_function lies more than 255 code units behind its last rule change.
    std::string output;
    if (!fixture::RunCommand("sh4-linux-gnu-readelf --debug-dump=frames " + fixture::ProgramPath("values_le"),
                             output))
        TEVRIN_SKIP_WITHOUT("sh4-linux-gnu-readelf is not installed");
    // Makes sure the fixture really contains the two-byte form, so that the comparison with
    // readelf above exercises it for values_le.
    EXPECT_NE(output.find("DW_CFA_advance_loc2"), std::string::npos);
}

// A .debug_frame image: one CIE (CAF 2, DAF -4, RA 17, initial instructions given), then one FDE
// at 0x1000 of length 0x100 with the given instructions; little-endian.
std::vector<uint8_t> DebugFrame(const std::vector<uint8_t>& initial, const std::vector<uint8_t>& instructions)
{
    std::vector<uint8_t> bytes;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // The first four bytes mark the entry as a CIE in .debug_frame. 0x7C is the data factor as a
    // signed LEB128 byte: 124 - 128 = -4.
    std::vector<uint8_t> cie = {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 2, 0x7C, 17};
    cie.insert(cie.end(), initial.begin(), initial.end());
    // The length field counts the bytes after itself, so it is written from the finished CIE body.
    put32(static_cast<uint32_t>(cie.size()));
    bytes.insert(bytes.end(), cie.begin(), cie.end());
    // The 12 stands for the three words that follow: CIE offset, start address and range.
    put32(static_cast<uint32_t>(12 + instructions.size()));
    // Offset 0 names the CIE, which opens the section.
    put32(0);
    put32(0x1000);
    put32(0x100);
    bytes.insert(bytes.end(), instructions.begin(), instructions.end());
    return bytes;
}

// Keeps the offset rules in the order they arrive, so a test can count how far a run got as well
// as check values.
struct SRecorded : CStubFrameOperator {
    std::vector<std::pair<uint32_t, int32_t>> offsets;
    void Offset(uint32_t reg, int32_t offset) override { offsets.emplace_back(reg, offset); }
};

// Gives the first address at which the run gets as far as an offset rule, or 0 if none does below
// 0x1400. The instructions must therefore end with such a rule: after an advance of 6 bytes the
// run stops short of it up to 0x1005 and reaches it at 0x1006.
uint32_t LocationAfter(ProducerClass producer, const std::vector<uint8_t>& instructions)
{
    // Runs up to the last address: the location the advances reach shows as the first address
    // at which a following offset rule no longer applies.
    const std::vector<uint8_t> bytes = DebugFrame({}, instructions);
    CDebugFrameList frames(LittleEndianDecoders(), bytes.data(), static_cast<uint32_t>(bytes.size()), 0, 4,
                           producer, false);
    // The search goes on past the FDE's end at 0x1100, because the longest advance tested leads to
    // 0x1282.
    for (uint32_t a = 0x1000; a < 0x1400; ++a) {
        SRecorded recorded;
        frames.RunFrameInstructions(recorded, frames[0], a);
        if (!recorded.offsets.empty())
            return a;
    }
    return 0;
}

TEST(CallFrameInstructions, AdvancesAreFactoredInBothForms)
{
    // 0x43 advances 3 x CAF; advance_loc1 5 advances 5 x CAF in both forms; then offset r5.
    for (ProducerClass producer : {PRODUCER_GNU, PRODUCER_HITACHI}) {
        // The top two bits of 0x43 select the advance and the low six hold 3, so 3 x 2 = 6 bytes.
        // 0x85 is likewise an offset rule for register 5, with 0x02 as its operand.
        EXPECT_EQ(LocationAfter(producer, {0x43, 0x85, 0x02}), 0x1006u);
        EXPECT_EQ(LocationAfter(producer, {0x02, 0x05, 0x85, 0x02}), 0x100Au);
        // Opcode 0x03 takes a two-byte operand, little-endian here: 0x41, 0x01 is 0x0141 = 321
        // units, or 642 bytes.
        EXPECT_EQ(LocationAfter(producer, {0x03, 0x41, 0x01, 0x85, 0x02}), 0x1000u + 321 * 2);
    }
}

TEST(CallFrameInstructions, OffsetsByForm)
{
    struct Row {
        ProducerClass producer;
        std::vector<uint8_t> instructions;
        int32_t offset;
    };
    // The operand is multiplied by the data factor -4. 0x02 gives -8 either way, but 0x7E tells
    // the forms apart: unsigned it is 126 and gives -504, signed it is -2 and gives 8.
    const Row rows[] = {
        {PRODUCER_GNU, {0x85, 0x02}, -8},      {PRODUCER_HITACHI, {0x85, 0x02}, -8},
        {PRODUCER_GNU, {0x85, 0x7E}, -504},    {PRODUCER_HITACHI, {0x85, 0x7E}, 8},
        {PRODUCER_GNU, {0x11, 0x05, 0x7E}, 8},  // offset_extended_sf is signed in both forms
    };
    for (const Row& row : rows) {
        const std::vector<uint8_t> bytes = DebugFrame({}, row.instructions);
        CDebugFrameList frames(LittleEndianDecoders(), bytes.data(), static_cast<uint32_t>(bytes.size()), 0,
                               4, row.producer, false);
        SRecorded recorded;
        // Without an advance in the instructions the rule already holds at the FDE's first
        // address.
        frames.RunFrameInstructions(recorded, frames[0], 0x1000);
        ASSERT_EQ(recorded.offsets.size(), 1u);
        EXPECT_EQ(recorded.offsets[0], std::make_pair(5u, row.offset));
    }
}

TEST(CallFrameInstructions, RunStopsAfterTheAdvancePastTheAddress)
{
    // offset r1; advance 2; offset r2; advance 2; offset r3.
    const std::vector<uint8_t> bytes = DebugFrame({}, {0x81, 0x01, 0x41, 0x82, 0x01, 0x41, 0x83, 0x01});
    CDebugFrameList frames(LittleEndianDecoders(), bytes.data(), static_cast<uint32_t>(bytes.size()), 0, 4,
                           PRODUCER_GNU, false);
    // An advance that lands exactly on the address does not stop the run, so 0x1002 sees two
    // rules; 0x1001 lies before that location and still sees one.
    for (const auto& [address, count] :
         std::vector<std::pair<uint32_t, size_t>>{{0x1000, 1}, {0x1001, 1}, {0x1002, 2}, {0x1004, 3}}) {
        SRecorded recorded;
        frames.RunFrameInstructions(recorded, frames[0], address);
        EXPECT_EQ(recorded.offsets.size(), count) << std::hex << address;
    }
}

TEST(CallFrameSections, StructuralFaultsFailTheLoad)
{
    // Gives 0 when the list loads and the error code when the constructor throws. Nothing is run
    // afterwards, so a fault has to be found while loading.
    auto code = [](std::vector<uint8_t> bytes, bool eh = false) {
        try {
            CDebugFrameList frames(LittleEndianDecoders(), bytes.data(), static_cast<uint32_t>(bytes.size()),
                                   0x2000, 4, PRODUCER_GNU, eh);
            return 0;
        } catch (const CError& error) {
            return static_cast<int>(error.GetCode());
        }
    };
    // The sound case: CFA defined as r15+0 and one advance. It shows that the failures below come
    // from what each of them changes.
    EXPECT_EQ(code(DebugFrame({0x0C, 0x0F, 0x00}, {0x41})), 0);
    EXPECT_EQ(code(DebugFrame({0x14, 0x01, 0x02}, {})), ERR_BAD_DATA) << "val_offset in a CIE";
    EXPECT_EQ(code(DebugFrame({}, {0x0F, 0x00})), ERR_NOT_SUPPORTED) << "def_cfa_expression in an FDE";
    // The two-byte advance has only one operand byte left before the entry ends.
    EXPECT_EQ(code(DebugFrame({}, {0x03, 0x01})), ERR_BAD_DATA) << "operand past the end";
    std::vector<uint8_t> unknownCie = DebugFrame({}, {});
    // The CIE takes 13 bytes and the FDE's length 4 more, so index 17 is the low byte of the CIE
    // offset. 0x40 lies beyond the 29 bytes of the image.
    unknownCie[13 + 4] = 0x40;  // the FDE's CIE offset names no CIE
    EXPECT_EQ(code(unknownCie), ERR_BAD_DATA);
    std::vector<uint8_t> shortEntry = DebugFrame({}, {});
    // The FDE still declares 12 bytes, but only 10 remain.
    shortEntry.resize(shortEntry.size() - 2);
    EXPECT_EQ(code(shortEntry), ERR_BAD_DATA);
    // A zero length ends the entries.
    std::vector<uint8_t> terminated = DebugFrame({}, {});
    terminated.insert(terminated.end(), {0, 0, 0, 0});
    EXPECT_EQ(code(terminated), 0);
    // .eh_frame needs "zR" with encoding 0x1B; a .debug_frame CIE is not examined.
    const std::vector<uint8_t> ehCie = {16,  0, 0, 0,    0,  0, 0,    0, 1, 'z',
                                        'R', 0, 2, 0x7C, 17, 1, 0x1B, 0, 0, 0};
    EXPECT_EQ(code(ehCie, true), 0);
    std::vector<uint8_t> ehOther = ehCie;
    // Index 16 is the pointer encoding. 0x1B means a signed four-byte value relative to its own
    // position; 0x03 means an unsigned four-byte absolute one, which the load must refuse.
    ehOther[16] = 0x03;
    EXPECT_EQ(code(ehOther, true), ERR_NOT_SUPPORTED);
}

TEST(CallFrameSections, EhFrameAddressesArePcRelative)
{
    std::vector<uint8_t> bytes = {16, 0, 0, 0, 0, 0, 0, 0, 1, 'z', 'R', 0, 2, 0x7C, 17, 1, 0x1B, 0, 0, 0};
    // FDE at 20: length 16, CIE pointer 24 (back to 0), begin -0x1014 relative, range 0x10, aug 0.
    const std::vector<uint8_t> fde = {16,   0,    0,    0, 24, 0, 0, 0, 0xEC, 0xEF,
                                      0xFF, 0xFF, 0x10, 0, 0,  0, 0, 0, 0,    0};
    bytes.insert(bytes.end(), fde.begin(), fde.end());
    CDebugFrameList frames(LittleEndianDecoders(), bytes.data(), static_cast<uint32_t>(bytes.size()), 0x2000,
                           4, PRODUCER_GNU, true);
    ASSERT_EQ(frames.GetCount(), 1);
    // The start field lies 8 bytes into the FDE, at section offset 28, and is relative to its own
    // address: 0x201C - 0x1014 = 0x1008.
    EXPECT_EQ(frames[0].begin, 0x2000u + 28 - 0x1014);
    // The range is a plain length and is not made relative, so the entry ends at 0x1018.
    EXPECT_EQ(frames[0].end, frames[0].begin + 0x10);
}

TEST(CallFrameSections, NoSectionGivesNoEntries)
{
    // A null pointer with length 0 stands for a program without frame information; the list must
    // be empty and lookups must answer null.
    CDebugFrameList frames(LittleEndianDecoders(), nullptr, 0, 0, 4, PRODUCER_GNU, true);
    EXPECT_EQ(frames.GetCount(), 0);
    EXPECT_EQ(frames.FindFrameDescription(0x8C001000), nullptr);
}

TEST(CallFrameSections, EachListKeepsItsProducersHandlers)
{
    // Building a list for the other producer family does not change how the first one runs.
    const std::vector<uint8_t> bytes = DebugFrame({}, {0x85, 0x7E});
    CDebugFrameList gnu(LittleEndianDecoders(), bytes.data(), static_cast<uint32_t>(bytes.size()), 0, 4,
                        PRODUCER_GNU, false);
    // Built after the first list and still alive while that one runs, so handlers shared between
    // the lists would show up in the result.
    CDebugFrameList hitachi(LittleEndianDecoders(), bytes.data(), static_cast<uint32_t>(bytes.size()), 0, 4,
                            PRODUCER_HITACHI, false);
    SRecorded recorded;
    gnu.RunFrameInstructions(recorded, gnu[0], 0x1000);
    ASSERT_EQ(recorded.offsets.size(), 1u);
    // The unsigned reading, 126 x -4; the other producer's signed reading would give 8.
    EXPECT_EQ(recorded.offsets[0].second, -504);
}

}  // namespace
