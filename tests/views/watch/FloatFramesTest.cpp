// The watch rows of the floating-point fixture (tests/fixtures/float) in every frame of its stops,
// against gdb on qemu: make_dumps.sh stopped each program (-O0 and -O2, little- and big-endian)
// under qemu-sh4 with gdb-multiarch and dumped its registers, data and stack, gdb's frames, the
// value of every local and parameter, and the registers and bytes gdb's "set var" writes for each
// floating-point variable kept in registers. Here a plain target holds each stop, the chain is
// unwound, and in every frame each variable opened to its scalars must show gdb's value, or a
// state where gdb has none; each edit made through the watch store must write what gdb wrote.

#include "GdbFramesFixture.h"

namespace {

class FloatFramesTest : public CGdbFramesTest {
protected:
    FloatFramesTest() : CGdbFramesTest("float/float_") { }
};

TEST_P(FloatFramesTest, EveryVariableOfEveryFrameEqualsGdbAndEditsWriteWhatGdbWrites)
{
    int compared = 0, outer = 0, unavailable = 0, edited = 0;
    for (size_t s = 0; s < stops.size(); ++s) {
        const SGdbStop& stop = stops[s];
        SCOPED_TRACE(stop.name);
        LoadStop(stop);
        ASSERT_TRUE(UpdateSourcePosition(stop.registers.at("pc"), true));
        ASSERT_EQ(GetCallFrameCount(), static_cast<int>(stop.frames.size()));
        for (int i = 0; i < GetCallFrameCount(); ++i) {
            const SGdbFrame& frame = stop.frames[static_cast<size_t>(i)];
            SCOPED_TRACE("frame " + std::to_string(i) + " " + frame.function);
            EXPECT_EQ(GetCallFramePc(i), frame.pc);
            EXPECT_STREQ(GetCallFrameFunctionName(i), frame.function.c_str());
            if (frame.cfa != 0) {  // 0: gdb could not tell the outermost frame's address
                EXPECT_EQ(GetCurrentCallChain().frames[i].cfa, frame.cfa);
            }
            SetSelectedCallFrame(i);
            const std::map<std::string, _CWatchItem*> rows = FrameRows(frame);
            for (const auto& [expression, gdb] : frame.variables) {
                SCOPED_TRACE(expression + ", gdb: " + gdb);
                const auto found = rows.find(expression);
                ASSERT_NE(found, rows.end());
                const _CWatchItem& row = *found->second;
                if (gdb == "optimized") {
                    // gdb knows no value here: the row shows that the value is not available.
                    EXPECT_EQ(row.valueText, "Not Available");
                    ++unavailable;
                    continue;
                }
                ExpectSameValue(row, gdb);
                ++compared;
                outer += i > 0 ? 1 : 0;
            }
        }

        // Each edit writes the registers and bytes gdb's "set var" wrote, and nothing else.
        for (const SGdbEdit& edit : edits[s]) {
            SCOPED_TRACE("edit of " + edit.name + " in frame " + std::to_string(edit.frame));
            SetSelectedCallFrame(edit.frame);
            tree.Clear();
            HWatchItem item = EvaluateWatch(tree, nullptr, edit.name.c_str(), false, &NoGlobal);
            const _CWatchItem& row = *tree.GetItemData(item);
            ASSERT_TRUE(row.IsEditable()) << row.valueText;
            const CPlainTargetRegisters registersBefore = registers;
            const std::map<uint32_t, uint8_t> bytesBefore = memory->bytes;
            CRecordingWatchTarget target(*memory, registers);
            CError error(ERR_COMPLETED);
            ASSERT_EQ(StoreWatchValue(target, row.value, row.location, edit.text.c_str(), error),
                      EWatchStore::Stored);
            std::map<std::string, uint32_t> changedRegisters;
            for (const auto& [name, value] : target.writtenRegisters)
                changedRegisters[TargetName(name)] = value;
            std::map<std::string, uint32_t> gdbRegisters;
            for (const auto& [name, value] : edit.registers)
                gdbRegisters[TargetName(name)] = value;
            EXPECT_EQ(changedRegisters, gdbRegisters);
            EXPECT_EQ(target.writtenBytes, edit.bytes);
            registers = registersBefore;
            memory->bytes = bytesBefore;
            ++edited;
        }
    }
    EXPECT_GE(compared, 60);
    EXPECT_GE(outer, 30);
    std::printf("%d values equal gdb (%d in outer frames), %d not available as in gdb, %d edits\n", compared,
                outer, unavailable, edited);
}

INSTANTIATE_TEST_SUITE_P(Programs, FloatFramesTest, ::testing::Values("le_O0", "le_O2", "be_O0", "be_O2"));

using OptimisedFloatFrames = FloatFramesTest;

// The optimiser's clone of mean() knows its length as a constant: the row shows it, names no
// place, and an edit is refused as a store with nowhere to go. A double in a register pair shows
// the pair; a caller's float in a register the call clobbered is not available.
TEST_P(OptimisedFloatFrames, ConstantParameterClobberedRegisterAndRegisterPairRows)
{
    const SGdbStop& stop = stops[0];
    ASSERT_EQ(stop.frames[0].function, "mean");
    LoadStop(stop);
    ASSERT_TRUE(UpdateSourcePosition(stop.registers.at("pc"), true));
    HWatchItem item = EvaluateWatch(tree, nullptr, "len", false, &NoGlobal);
    const _CWatchItem& len = *tree.GetItemData(item);
    EXPECT_EQ(len.valueText, "4");
    EXPECT_EQ(len.locationText, "");
    EXPECT_EQ(len.typeText, "int");
    CRecordingWatchTarget target(*memory, registers);
    CError error(ERR_COMPLETED);
    EXPECT_EQ(StoreWatchValue(target, len.value, len.location, "5", error), EWatchStore::Failed);
    EXPECT_EQ(error.GetCode(), ERR_NOT_SUPPORTED);
    EXPECT_TRUE(target.writtenRegisters.empty() && target.writtenBytes.empty());

    const _CWatchItem& m = *tree.GetItemData(EvaluateWatch(tree, nullptr, "m", false, &NoGlobal));
    EXPECT_EQ(m.valueText, "0.5937500000000000");
    EXPECT_EQ(m.location.type, SWatchLocation::TYPE_REGISTER_PAIR);

    SetSelectedCallFrame(1);
    const _CWatchItem& f = *tree.GetItemData(EvaluateWatch(tree, nullptr, "f", false, &NoGlobal));
    EXPECT_EQ(f.valueText, "Not Available");
    EXPECT_FALSE(f.IsEditable());
}

INSTANTIATE_TEST_SUITE_P(Programs, OptimisedFloatFrames, ::testing::Values("le_O2", "be_O2"));

}  // namespace
