#pragma once
// The watch rows of a fixture program at the stops gdb dumped on qemu (make_dumps.sh or build.sh
// beside the program): the dump's registers and memory loaded into a plain target, the chain
// unwound, each variable of a frame opened to its scalars by C expression; the edits gdb's
// "set var" made, and a watch-store target that records every write.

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

// What gdb's "set var" changed: registers by name and target bytes by address.
struct SGdbEdit {
    int frame = 0;
    std::string name;
    std::string text;
    std::map<std::string, uint32_t> registers;
    std::map<uint32_t, uint8_t> bytes;
    // "refused": gdb would not write the value, or wrote nothing to a part that lives nowhere;
    // "unchanged": the target did not change (gdb wrote nothing to a constant, or qemu's stub
    // dropped its write of r0 to r7); empty: the registers and bytes are what gdb wrote.
    std::string outcome;
};

inline std::vector<std::vector<SGdbEdit>> ReadEdits(const std::string& path)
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
                if (change == "refused" || change == "unchanged") {
                    edit.outcome = change;
                    continue;
                }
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
inline std::string TargetName(const std::string& gdbName)
{
    std::string name;
    for (char c : gdbName)
        name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// The variable an expression of the dump starts with.
inline std::string RootName(const std::string& expression)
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

inline bool NoGlobal(const std::string&, uint32_t*) { return false; }

// The fixture over one program of a fixture directory (its name without the byte-order and
// optimisation suffix given by the parameter, as "le_O2").
class CGdbFramesTest : public ::testing::TestWithParam<const char*> {
protected:
    explicit CGdbFramesTest(const char* programStem) : stem(programStem) { }

    void SetUp() override
    {
        program = std::string(TEVRIN_FIXTURES) + "/" + stem + GetParam();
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

    const char* stem;
    std::string program;
    std::vector<SGdbStop> stops;
    std::vector<std::vector<SGdbEdit>> edits;
    std::unique_ptr<CPlainTargetMemory> memory;
    CPlainTargetRegisters registers;
    CPlainWatchTree tree;
};

// The row's value equals gdb's text: numbers compared in the value's own precision (gdb prints
// the shortest text that reads back to the same value, the row eight or sixteen digits).
inline void ExpectSameValue(const _CWatchItem& row, const std::string& gdb)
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
