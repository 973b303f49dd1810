// The watch rows of the multi-piece fixture (tests/fixtures/pieces) in every frame of its stops,
// against gdb on qemu: build.sh stopped each program (-O2 and -Os, little- and big-endian) under
// qemu-sh4 with gdb-multiarch and dumped its registers, data and stack, gdb's frames, the value of
// every scalar of every local and parameter, and what gdb's "set var" of each scalar kept without
// an address of its own wrote. The optimiser keeps structures and doubles there in several pieces:
// four floating-point registers for a structure of two doubles, general registers and stack slots
// for the members of one structure, constants, and parts that live nowhere. Every scalar must show
// gdb's value, "Not Available" where gdb has none, and every edit must write what gdb wrote, each
// piece where it lives.

#include "GdbFramesFixture.h"

#include "debuginfo/VariableMediator.h"

namespace {

class PiecesFramesTest : public CGdbFramesTest {
protected:
    PiecesFramesTest() : CGdbFramesTest("pieces/pieces_") { }

    // The rows of the frame of the stop after the chain was rebuilt (the target may have changed).
    std::map<std::string, _CWatchItem*> FreshFrameRows(const SGdbStop& stop, int index)
    {
        EXPECT_TRUE(UpdateSourcePosition(stop.registers.at("pc"), true));
        SetSelectedCallFrame(index);
        return FrameRows(stop.frames[static_cast<size_t>(index)]);
    }
};

bool IsUnavailable(const _CWatchItem& row)
{
    return row.valueText == "Not Available" || row.valueText == "Not found in scope";
}

// The row of a scalar; a structure that is not available at all has no member rows: its row
// stands for them. A variable the compiler gave no location at all (u in spread) is not matched
// by the look-up and shows "Not found in scope" where gdb shows "<optimized out>": that row
// stands for an unavailable value too.
const _CWatchItem* FindRow(const std::map<std::string, _CWatchItem*>& rows, const std::string& expression)
{
    auto found = rows.find(expression);
    if (found == rows.end()) {
        found = rows.find(RootName(expression));
        if (found == rows.end() || !IsUnavailable(*found->second)) {
            ADD_FAILURE() << expression << ": no row"
                          << (found == rows.end() ? std::string()
                                                  : ", the structure shows " + found->second->valueText);
            return nullptr;
        }
    }
    return found->second;
}

TEST_P(PiecesFramesTest, EveryScalarOfEveryFrameEqualsGdb)
{
    int compared = 0, pieced = 0, unavailable = 0;
    for (const SGdbStop& stop : stops) {
        SCOPED_TRACE(stop.name);
        LoadStop(stop);
        ASSERT_TRUE(UpdateSourcePosition(stop.registers.at("pc"), true));
        ASSERT_EQ(GetCallFrameCount(), static_cast<int>(stop.frames.size()));
        for (int i = 0; i < GetCallFrameCount(); ++i) {
            const SGdbFrame& frame = stop.frames[static_cast<size_t>(i)];
            SCOPED_TRACE("frame " + std::to_string(i) + " " + frame.function);
            ASSERT_EQ(GetCallFramePc(i), frame.pc);
            SetSelectedCallFrame(i);
            const std::map<std::string, _CWatchItem*> rows = FrameRows(frame);
            for (const auto& [expression, gdb] : frame.variables) {
                SCOPED_TRACE(expression + ", gdb: " + gdb);
                const _CWatchItem* row = FindRow(rows, expression);
                ASSERT_NE(row, nullptr);
                if (gdb == "optimized") {
                    EXPECT_TRUE(IsUnavailable(*row)) << row->valueText;
                    ++unavailable;
                    continue;
                }
                ExpectSameValue(*row, gdb);
                ++compared;
                const auto root = rows.find(RootName(expression));
                if (root != rows.end() && root->second->locationText.find(',') != std::string::npos)
                    ++pieced;
            }
        }
    }
    EXPECT_GE(compared, 80);
    EXPECT_GE(pieced, 30);
    std::printf("%d values equal gdb (%d of values in pieces), %d not available as in gdb\n", compared,
                pieced, unavailable);
}

// How an edit of the dump is to be stored.
enum class EEditCase {
    Written,      // the registers and bytes gdb wrote
    Refused,      // "Not Supported", nothing written: a part lives nowhere or is a constant
    StubLost,     // gdb's write of r0 to r7 was dropped by qemu's stub: the store writes there
    SharedPiece,  // refused: the member shares its register piece with another member
};

// The two short members of pnorm's m share one 4-byte register piece (r6). gdb writes the bytes
// of one into the register; the watch store writes whole registers, which would overwrite the
// other member, so the store of such a member is refused ("Not Supported"). walk, stopped before
// its loop, knows acc and p.x as constants (DW_OP_implicit_value pieces), which gdb does not
// write either.
EEditCase EditCase(const std::string& stop, const SGdbEdit& edit)
{
    if (edit.outcome == "refused")
        return EEditCase::Refused;
    if (edit.name == "m.key" || edit.name == "m.tag")
        return EEditCase::SharedPiece;
    if (edit.outcome.empty())
        return EEditCase::Written;
    const bool constant = stop.rfind("walk", 0) == 0 && edit.frame == 0 &&
        (edit.name == "acc.re" || edit.name == "acc.im" || edit.name == "p.x");
    return constant ? EEditCase::Refused : EEditCase::StubLost;
}

// Only registers of the dump were written, and only the named ones.
std::map<std::string, uint32_t> TargetNames(const std::map<std::string, uint32_t>& registers)
{
    std::map<std::string, uint32_t> named;
    for (const auto& [name, value] : registers)
        named[TargetName(name)] = value;
    return named;
}

// Each edit writes the registers and bytes gdb's "set var" wrote and nothing else, each piece
// where it lives; where gdb would not write, or wrote nothing because a part of the value lives
// nowhere or is a constant, the store is refused with "Not Supported" and writes nothing; where
// qemu's stub dropped gdb's write of r0 to r7, the store writes one of those registers and the
// row then shows the new value.
TEST_P(PiecesFramesTest, EditsWriteEachPieceWhereItLives)
{
    std::map<EEditCase, int> counts;
    for (size_t s = 0; s < stops.size(); ++s) {
        const SGdbStop& stop = stops[s];
        SCOPED_TRACE(stop.name);
        LoadStop(stop);
        for (const SGdbEdit& edit : edits[s]) {
            SCOPED_TRACE("edit of " + edit.name + " in frame " + std::to_string(edit.frame) +
                         " (gdb: " + (edit.outcome.empty() ? "written" : edit.outcome) + ")");
            std::map<std::string, _CWatchItem*> rows = FreshFrameRows(stop, edit.frame);
            const _CWatchItem* row = FindRow(rows, edit.name);
            ASSERT_NE(row, nullptr);
            const CPlainTargetRegisters registersBefore = registers;
            const std::map<uint32_t, uint8_t> bytesBefore = memory->bytes;
            CRecordingWatchTarget target(*memory, registers);
            CError error(ERR_COMPLETED);
            const EEditCase kind = EditCase(stop.name, edit);
            ++counts[kind];
            if (kind == EEditCase::Refused || kind == EEditCase::SharedPiece) {
                // A row that is not available cannot even be edited.
                if (row->IsEditable()) {
                    EXPECT_EQ(StoreWatchValue(target, row->value, row->location, edit.text.c_str(), error),
                              EWatchStore::Failed);
                    EXPECT_EQ(error.GetCode(), ERR_NOT_SUPPORTED);
                } else {
                    EXPECT_TRUE(IsUnavailable(*row)) << row->valueText;
                }
                EXPECT_TRUE(target.writtenRegisters.empty() && target.writtenBytes.empty());
                continue;
            }
            ASSERT_TRUE(row->IsEditable()) << row->valueText;
            ASSERT_EQ(StoreWatchValue(target, row->value, row->location, edit.text.c_str(), error),
                      EWatchStore::Stored);
            if (kind == EEditCase::StubLost) {
                EXPECT_TRUE(target.writtenBytes.empty());
                ASSERT_EQ(target.writtenRegisters.size(), 1u);
                const std::string name = TargetName(target.writtenRegisters.begin()->first);
                EXPECT_TRUE(name.size() == 2 && name[0] == 'R' && name[1] >= '0' && name[1] <= '7') << name;
                rows = FreshFrameRows(stop, edit.frame);
                ExpectSameValue(*rows.at(edit.name), edit.text);
            } else {
                EXPECT_EQ(TargetNames(target.writtenRegisters), TargetNames(edit.registers));
                // gdb's dump names the bytes that changed.
                std::map<uint32_t, uint8_t> changedBytes;
                for (const auto& [address, byte] : target.writtenBytes)
                    if (!bytesBefore.count(address) || bytesBefore.at(address) != byte)
                        changedBytes[address] = byte;
                EXPECT_EQ(changedBytes, edit.bytes);
            }
            registers = registersBefore;
            memory->bytes = bytesBefore;
        }
    }
    EXPECT_GE(counts[EEditCase::Written], 40);
    EXPECT_GE(counts[EEditCase::Refused], 10);
    std::printf(
        "%d edits write what gdb wrote, %d refused as by gdb, %d written where qemu's stub lost gdb's "
        "write, %d members sharing a register refused\n",
        counts[EEditCase::Written], counts[EEditCase::Refused], counts[EEditCase::StubLost],
        counts[EEditCase::SharedPiece]);
}

// cmul's r (a structure of two doubles) lives in four floating-point registers, named in the order
// of the value's bytes: each double's low word first on a little-endian target. Each member is a
// register pair; an edit of r.im writes its two registers, and r then reads the new value while
// r.re keeps its own. spread's t keeps t.re in two registers while t.im lives nowhere: only t.im
// is not available and cannot be edited (nor shown by the code view's tip).
TEST_P(PiecesFramesTest, StructureOfTwoDoublesInFourRegistersAndAnEmptyPiece)
{
    const bool big = std::string(GetParam()).substr(0, 2) == "be";
    const SGdbStop& stop = stops[0];
    ASSERT_EQ(stop.name, "cmag2-1");
    LoadStop(stop);
    std::map<std::string, _CWatchItem*> rows = FreshFrameRows(stop, 1);
    EXPECT_EQ(rows.at("r")->valueText, "{...16 bytes}");
    EXPECT_EQ(rows.at("r")->locationText, big ? "FR12,FR13,FR14,FR15" : "FR13,FR12,FR15,FR14");
    EXPECT_EQ(rows.at("r.im")->locationText, big ? "FR14,FR15" : "FR15,FR14");
    EXPECT_EQ(rows.at("r.im")->location.type, SWatchLocation::TYPE_REGISTER_PAIR);
    const std::string re = rows.at("r.re")->valueText;

    CRecordingWatchTarget target(*memory, registers);
    CError error(ERR_COMPLETED);
    ASSERT_EQ(StoreWatchValue(target, rows.at("r.im")->value, rows.at("r.im")->location, "-6.5", error),
              EWatchStore::Stored);
    EXPECT_EQ(target.writtenRegisters.size(), 2u);
    EXPECT_TRUE(target.writtenBytes.empty());
    EXPECT_EQ(target.writtenRegisters.at("FR14"), 0xC01A0000u);  // the high word
    EXPECT_EQ(target.writtenRegisters.at("FR15"), 0u);
    rows = FreshFrameRows(stop, 1);
    EXPECT_EQ(rows.at("r.im")->valueText, "-6.500000000000000");
    EXPECT_EQ(rows.at("r.re")->valueText, re);
    // The code view's tip reads the member the same way.
    CVariableMediator tip;
    tip.SetExpression("r.im");
    ASSERT_TRUE(EvaluateVariable(tip, tip.GetFirstToken(), &NoGlobal));
    EXPECT_EQ(tip.FormatTip(false), "r.im = -6.500000000000000");

    const SGdbStop& later = stops[1];
    ASSERT_EQ(later.name, "span_len-2");
    LoadStop(later);
    rows = FreshFrameRows(later, 1);
    ASSERT_EQ(stops[1].frames[1].function, "spread");
    EXPECT_EQ(rows.at("t")->locationText, big ? "FR12,FR13,-" : "FR13,FR12,-");
    EXPECT_EQ(rows.at("t.re")->valueText, "3.750000000000000");
    EXPECT_TRUE(rows.at("t.re")->IsEditable());
    EXPECT_EQ(rows.at("t.im")->valueText, "Not Available");
    EXPECT_FALSE(rows.at("t.im")->IsEditable());
    CVariableMediator missing;
    missing.SetExpression("t.im");
    EvaluateVariable(missing, missing.GetFirstToken(), &NoGlobal);
    EXPECT_EQ(missing.FormatTip(false), "t.im = Not Available");
}

INSTANTIATE_TEST_SUITE_P(Programs, PiecesFramesTest, ::testing::Values("le_O2", "le_Os", "be_O2", "be_Os"));

}  // namespace
