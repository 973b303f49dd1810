// The watch rows of the floating-point fixture (tests/fixtures/float) in every frame of its stops,
// against gdb on qemu: make_dumps.sh stopped each program (-O0 and -O2, little- and big-endian)
// under qemu-sh4 with gdb-multiarch and dumped its registers, data and stack, gdb's frames, the
// value of every local and parameter, and the registers and bytes gdb's "set var" writes for each
// floating-point variable kept in registers. Here a plain target holds each stop, the chain is
// unwound, and in every frame each variable opened to its scalars must show gdb's value, or a
// state where gdb has none; each edit made through the watch store must write what gdb wrote.

#include "PlainWatchTree.h"
#include "support/FixtureProgram.h"
#include "support/GdbStopDump.h"
#include "support/PlainTarget.h"

#include "debuginfo/AccessLayer.h"
#include "debuginfo/CallStack.h"
#include "views/watch/core/WatchList.h"
#include "views/watch/core/WatchStore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

// What gdb's "set var" changed: registers by name and target bytes by address.
struct SGdbEdit {
    int frame = 0;
    std::string name;
    std::string text;
    std::map<std::string, uint32_t> registers;
    std::map<uint32_t, uint8_t> bytes;
};

std::vector<std::vector<SGdbEdit>> ReadEdits(const std::string& path)
{
    std::vector<std::vector<SGdbEdit>> stops;
    ForEachDumpLine(path, [&stops](const std::string& kind, std::istringstream& words) {
        if (kind == "stop") {
            stops.emplace_back();
        } else if (kind == "edit") {
            SGdbEdit edit;
            words >> edit.frame >> edit.name >> edit.text;
            std::string change;
            while (words >> change) {
                const size_t equals = change.find('=');
                const uint32_t value =
                    static_cast<uint32_t>(std::stoul(change.substr(equals + 1), nullptr, 16));
                if (change[0] == '@')
                    edit.bytes[static_cast<uint32_t>(std::stoul(change.substr(1, equals - 1), nullptr, 16))] =
                        static_cast<uint8_t>(value);
                else
                    edit.registers[change.substr(0, equals)] = value;
            }
            stops.back().push_back(edit);
        }
    });
    return stops;
}

// The register names of the dump as the target's register model spells them.
std::string TargetName(const std::string& gdbName)
{
    std::string name;
    for (char c : gdbName)
        name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// The variable an expression of the dump starts with.
std::string RootName(const std::string& expression)
{
    return expression.substr(0, expression.find_first_of(".["));
}

// The watch store's target: the plain registers and memory, every write recorded.
class CRecordingWatchTarget : public IWatchTarget {
public:
    CRecordingWatchTarget(CPlainTargetMemory& memory, CPlainTargetRegisters& registers)
        : memory(memory),
          registers(registers)
    {
    }
    uint8_t ReadMemoryByte(uint32_t address) override
    {
        return static_cast<uint8_t>(memory.Read(address, 1));
    }
    uint16_t ReadMemoryWord(uint32_t address) override
    {
        return static_cast<uint16_t>(memory.Read(address, 2));
    }
    uint32_t ReadMemoryLong(uint32_t address) override
    {
        return static_cast<uint32_t>(memory.Read(address, 4));
    }
    uint64_t ReadMemoryQuad(uint32_t address) override { return memory.Read(address, 8); }
    void WriteMemoryByte(uint32_t address, uint8_t value) override { Write(address, 1, value); }
    void WriteMemoryWord(uint32_t address, uint16_t value) override { Write(address, 2, value); }
    void WriteMemoryLong(uint32_t address, uint32_t value) override { Write(address, 4, value); }
    void WriteMemoryFloat(uint32_t address, uint32_t bits) override { Write(address, 4, bits); }
    void WriteMemoryDouble(uint32_t address, uint64_t bits) override { Write(address, 8, bits); }
    void WriteMemoryQuad(uint32_t address, uint64_t value) override { Write(address, 8, value); }
    uint32_t ReadRegister(uint32_t index) override { return registers.values.at(index); }
    void WriteRegister(uint32_t index, uint32_t value) override
    {
        registers.values.at(index) = value;
        writtenRegisters[registers.names.at(index)] = value;
    }
    uint64_t ReadRegister64(uint32_t) override { throw CError(ERR_NOT_SUPPORTED); }
    void WriteRegister64(uint32_t, uint32_t, uint32_t) override { throw CError(ERR_NOT_SUPPORTED); }
    void NotifyRegisterWritten(bool, int) override { }
    void NotifyMemoryWritten(uint32_t, uint32_t) override { }

    std::map<std::string, uint32_t> writtenRegisters;
    std::map<uint32_t, uint8_t> writtenBytes;

private:
    void Write(uint32_t address, uint32_t size, uint64_t value)
    {
        memory.Write(address, size, value);
        for (uint32_t i = 0; i < size; ++i)
            writtenBytes[address + i] = memory.bytes[address + i];
    }

    CPlainTargetMemory& memory;
    CPlainTargetRegisters& registers;
};

bool NoGlobal(const std::string&, uint32_t*) { return false; }

class FloatFramesTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        program = std::string(TEVRIN_FIXTURES) + "/float/float_" + GetParam();
        stops = ReadGdbStopDump(program + ".dump");
        edits = ReadEdits(program + ".dump");
        ASSERT_GE(stops.size(), 5u);
        ASSERT_EQ(edits.size(), stops.size());
        memory = std::make_unique<CPlainTargetMemory>(std::string(GetParam()).substr(0, 2) == "be");
        // The registers of the dump, under the names of the target's register model.
        for (const auto& [name, value] : stops[0].registers)
            registers.Set(TargetName(name), value);
        SetCallStackTarget(memory.get(), &registers);
        InstallTargetValueAccess();
        LoadFixtureProgram(program, *memory);
    }
    void TearDown() override
    {
        tree.Clear();
        UnloadAllPrograms();
        SetCallStackTarget(nullptr, nullptr);
    }

    void LoadStop(const SGdbStop& stop)
    {
        for (const auto& [address, bytes] : stop.memory)
            memory->Load(address, bytes.data(), bytes.size());
        for (const auto& [name, value] : stop.registers)
            registers.Set(TargetName(name), value);
    }

    // Opens the row and every row below it.
    void ExpandAll(HWatchItem item)
    {
        if (!tree.HasButton(item) || tree.GetItemData(item)->name == "*" ||
            tree.GetItemData(item)->value.GetKind() == DebugValue::KIND_POINTER)
            return;
        tree.Expand(item);
        for (HWatchItem child : tree.Children(item))
            ExpandAll(child);
    }
    void Collect(HWatchItem item, const std::string& expression, std::map<std::string, _CWatchItem*>& out)
    {
        out[expression] = tree.GetItemData(item);
        for (HWatchItem child : tree.Children(item))
            Collect(child, ChildExpression(expression, tree.GetItemData(child)->name), out);
    }

    // The rows of the selected frame's variables, opened to their scalars, by C expression.
    std::map<std::string, _CWatchItem*> FrameRows(const SGdbFrame& frame)
    {
        tree.Clear();
        std::map<std::string, _CWatchItem*> rows;
        std::set<std::string> roots;
        for (const auto& [expression, value] : frame.variables)
            roots.insert(RootName(expression));
        for (const std::string& root : roots) {
            HWatchItem item = EvaluateWatch(tree, nullptr, root.c_str(), false, &NoGlobal);
            ExpandAll(item);
            Collect(item, root, rows);
        }
        return rows;
    }

    std::string program;
    std::vector<SGdbStop> stops;
    std::vector<std::vector<SGdbEdit>> edits;
    std::unique_ptr<CPlainTargetMemory> memory;
    CPlainTargetRegisters registers;
    CPlainWatchTree tree;
};

// The row's value equals gdb's text: numbers compared in the value's own precision (gdb prints
// the shortest text that reads back to the same value, the row eight or sixteen digits).
void ExpectSameValue(const _CWatchItem& row, const std::string& gdb)
{
    ASSERT_EQ(row.value.GetState(), DebugValue::STATE_VALID) << row.valueText;
    const uint64_t bits = row.value.GetValue();
    switch (row.value.GetKind()) {
    case DebugValue::KIND_FLOAT:
        if (row.value.GetSizeCode() == 2) {
            float shown;
            const auto low = static_cast<uint32_t>(bits);
            std::memcpy(&shown, &low, sizeof shown);
            EXPECT_EQ(shown, std::strtof(gdb.c_str(), nullptr));
        } else {
            double shown;
            std::memcpy(&shown, &bits, sizeof shown);
            EXPECT_EQ(shown, std::strtod(gdb.c_str(), nullptr));
        }
        break;
    case DebugValue::KIND_POINTER: EXPECT_EQ(bits, std::stoull(gdb, nullptr, 16)); break;
    default: EXPECT_EQ(row.valueText.substr(0, row.valueText.find(' ')), gdb); break;
    }
}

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
