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

// The two short members of pnorm's m share one 4-byte register piece (r6). gdb writes the bytes
// of one into the register; the watch store writes whole registers, which would overwrite the
// other member, so the store of such a member is refused ("Not Supported").
bool SharesRegisterPiece(const std::string& expression)
{
    return expression == "m.key" || expression == "m.tag";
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

// Each edit writes the registers and bytes gdb's "set var" wrote and nothing else; where gdb would
// not write, or wrote nothing because a part of the value lives nowhere, the store is refused with
// "Not Supported" and writes nothing; where qemu's stub lost gdb's write of r0 to r7, the store
// must still change the value the row shows to the new one.
TEST_P(PiecesFramesTest, EditsWriteEachPieceWhereItLives)
{
    int written = 0, refused = 0, lost = 0, shared = 0;
    for (size_t s = 0; s < stops.size(); ++s) {
        const SGdbStop& stop = stops[s];
        SCOPED_TRACE(stop.name);
        LoadStop(stop);
        for (const SGdbEdit& edit : edits[s]) {
            SCOPED_TRACE("edit of " + edit.name + " in frame " + std::to_string(edit.frame) +
                         " (gdb: " + (edit.outcome.empty() ? "written" : edit.outcome) + ")");
            std::map<std::string, _CWatchItem*> rows = FreshFrameRows(stop, edit.frame);
            ASSERT_NE(FindRow(rows, edit.name), nullptr);
            const _CWatchItem& row = *FindRow(rows, edit.name);
            const CPlainTargetRegisters registersBefore = registers;
            const std::map<uint32_t, uint8_t> bytesBefore = memory->bytes;
            CRecordingWatchTarget target(*memory, registers);
            CError error(ERR_COMPLETED);
            if (edit.outcome == "refused") {
                if (row.IsEditable()) {
                    EXPECT_EQ(StoreWatchValue(target, row.value, row.location, edit.text.c_str(), error),
                              EWatchStore::Failed);
                    EXPECT_EQ(error.GetCode(), ERR_NOT_SUPPORTED);
                } else {
                    EXPECT_TRUE(IsUnavailable(row)) << row.valueText;
                }
                EXPECT_TRUE(target.writtenRegisters.empty() && target.writtenBytes.empty());
                ++refused;
                continue;
            }
            ASSERT_TRUE(row.IsEditable()) << row.valueText;
            if (SharesRegisterPiece(edit.name)) {
                EXPECT_EQ(StoreWatchValue(target, row.value, row.location, edit.text.c_str(), error),
                          EWatchStore::Failed);
                EXPECT_EQ(error.GetCode(), ERR_NOT_SUPPORTED);
                EXPECT_TRUE(target.writtenRegisters.empty() && target.writtenBytes.empty());
                ++shared;
                continue;
            }
            ASSERT_EQ(StoreWatchValue(target, row.value, row.location, edit.text.c_str(), error),
                      EWatchStore::Stored);
            if (edit.outcome == "lost") {
                EXPECT_TRUE(target.writtenBytes.empty());
                EXPECT_EQ(target.writtenRegisters.size(), 1u);
                rows = FreshFrameRows(stop, edit.frame);
                ExpectSameValue(*rows.at(edit.name), edit.text);
                ++lost;
            } else {
                std::map<std::string, uint32_t> changedRegisters;
                for (const auto& [name, value] : target.writtenRegisters)
                    changedRegisters[TargetName(name)] = value;
                std::map<std::string, uint32_t> gdbRegisters;
                for (const auto& [name, value] : edit.registers)
                    gdbRegisters[TargetName(name)] = value;
                EXPECT_EQ(changedRegisters, gdbRegisters);
                // gdb's dump names the bytes that changed.
                std::map<uint32_t, uint8_t> changedBytes;
                for (const auto& [address, byte] : target.writtenBytes)
                    if (!bytesBefore.count(address) || bytesBefore.at(address) != byte)
                        changedBytes[address] = byte;
                EXPECT_EQ(changedBytes, edit.bytes);
                ++written;
            }
            registers = registersBefore;
            memory->bytes = bytesBefore;
        }
    }
    EXPECT_GE(written, 40);
    EXPECT_GE(refused, 10);
    std::printf("%d edits write what gdb wrote, %d refused as by gdb, %d lost by qemu's stub, %d members "
                "sharing a register refused\n",
                written, refused, lost, shared);
}

INSTANTIATE_TEST_SUITE_P(Programs, PiecesFramesTest, ::testing::Values("le_O2", "le_Os", "be_O2", "be_Os"));

}  // namespace
