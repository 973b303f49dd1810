// The debug entries of the fixture programs against the tools: the function of every code
// address (addr2line), the values, sizes, bit fields and enumerator names of the initialised
// globals (gdb on the same file), and the scope and variable searches.

#include "ValueImage.h"
#include "support/RequiredTool.h"

#include "debuginfo/Entries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

// The extra names all begin with "values", the prefix by which GlobalValuesEqualGdb decides
// whether to demand a minimum of enumerators and bit fields.
std::vector<std::string> AllPrograms()
{
    std::vector<std::string> names = fixture::ProgramNames();
    for (const char* extra : {"values_le", "values_eh", "values_be"})
        names.push_back(extra);
    return names;
}

// Loads the program without asking for any tool; each test checks for the one it needs, so a
// missing gdb does not affect the addr2line comparison.
class EntryOracle : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        path = fixture::ProgramPath(GetParam());
        program.Load(path);
    }

    std::string path;
    fixture::SLoadedProgram program;
};

TEST_P(EntryOracle, FunctionOfEveryAddressEqualsAddr2line)
{
    if (!fixture::HaveTool("sh4-linux-gnu-addr2line"))
        TEVRIN_SKIP_WITHOUT("sh4-linux-gnu-addr2line is not installed");
    const CSectionHeader& text = program.sections->FindSection(SHT_PROGBITS_TYPE, ".text");
    // With -i addr2line lists the inlined functions from the innermost outwards; the function
    // that holds the code is the last of them.
    std::string command = "sh4-linux-gnu-addr2line -a -f -i -e " + path;
    std::vector<uint32_t> addresses;
    // SH-4 instructions are two bytes long, so this step reaches each address where one can start.
    // All addresses go into a single command, which saves a process for each.
    for (uint32_t a = text.address; a < text.address + text.size; a += 2) {
        addresses.push_back(a);
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, " 0x%x", a);
        command += buffer;
    }
    std::string output;
    ASSERT_TRUE(fixture::RunCommand(command, output));
    std::vector<std::pair<std::string, std::string>> outermost;  // per address: function, place
    for (const std::string& line : fixture::Lines(output)) {
        // With -a the tool echoes each address on a line of its own, followed by pairs of lines:
        // function, then place. When both strings are empty or both are filled, the next line is a
        // function name and starts a new pair over the old one; otherwise it is the place. The
        // last pair therefore remains, which is the outermost function.
        if (line.rfind("0x", 0) == 0)
            outermost.emplace_back();
        else if (!outermost.empty() && outermost.back().first.empty() == outermost.back().second.empty())
            outermost.back().first = line, outermost.back().second.clear();
        else if (!outermost.empty())
            outermost.back().second = line;
    }
    // Results and addresses are matched by position from here on, so a missing or extra address
    // line would shift all that follow.
    ASSERT_EQ(outermost.size(), addresses.size());
    // Alignment padding after a function's end belongs to no function's [low, high), although
    // the line table gives it to the function before it: such addresses are left out, taken from
    // readelf's dump of the functions.
    std::vector<std::pair<uint32_t, uint32_t>> functionRanges;
    ASSERT_TRUE(fixture::RunCommand("sh4-linux-gnu-readelf --debug-dump=info " + path, output));
    bool inFunction = false;
    for (const std::string& line : fixture::Lines(output)) {
        // Each debug entry opens with an "Abbrev Number" line, and the attribute lines after it
        // belong to that entry until the next such line. This is how bounds of blocks and other
        // entries are kept out.
        if (line.find("Abbrev Number") != std::string::npos)
            inFunction = line.find("DW_TAG_subprogram") != std::string::npos;
        const std::vector<std::string> words = fixture::Words(line);
        if (!inFunction || words.size() < 3)
            continue;
        // An attribute row splits into offset, attribute name, colon and value, so the value is
        // words[3]. The low bound opens a range that ends at 0 and thus contains nothing until the
        // high bound, taken as an address, fills it in.
        if (words[1] == "DW_AT_low_pc")
            functionRanges.emplace_back(std::stoul(words[3], nullptr, 16), 0);
        else if (words[1] == "DW_AT_high_pc" && !functionRanges.empty())
            functionRanges.back().second = static_cast<uint32_t>(std::stoul(words[3], nullptr, 16));
    }
    auto inSomeFunction = [&](uint32_t a) {
        for (const auto& [low, high] : functionRanges)
            if (a >= low && a < high)
                return true;
        return false;
    };
    int compared = 0;
    for (size_t i = 0; i < addresses.size(); ++i) {
        const auto& [expected, where] = outermost[i];
        // Code without debugging entries (the start-up code): addr2line takes the symbol table.
        if (where.rfind("??", 0) == 0 || where.find("crt0.S") != std::string::npos ||
            !inSomeFunction(addresses[i]))
            continue;
        SAddressQuery query;
        query.address = addresses[i];
        // The result is read only after a successful search, and the cast relies on FindFunction
        // leaving a subprogram entry there.
        const bool found = program.units->GetRoot().FindFunction(&query);
        const char* name = found ? static_cast<CEntrySubProgram*>(query.result)->GetName() : nullptr;
        EXPECT_EQ(name ? name : "??", expected) << std::hex << addresses[i];
        ++compared;
    }
    // Keeps the test from passing when the filters above have dropped nearly every address.
    EXPECT_GT(compared, 20);
}

// Records the leaves and aggregates a value report produces, each with the C expression that
// names it, without following pointers.
class CLeafRecorder : public CObjectMediator {
public:
    // The value holds raw bits without sign extension, and the width is in bits. For an aggregate
    // the value is its size in bytes and the width is 0.
    struct SLeaf {
        std::string path;
        char kind = 0;  // 's' signed, 'u' unsigned, 'f' float, 'd' double, 'p' pointer, 'a' aggregate
        uint64_t value = 0;
        uint32_t width = 0;
        std::vector<std::string> texts;
        int state = 0;
    };

    // Takes only the item's own name; Emit later turns it into a full C expression.
    void SetName(const char* name) override { current.path = name ? name : ""; }
    void SetPointerValue(uint32_t v) override { Set('p', v, 32); }
    void SetInt8Value(bool s, uint8_t v) override { Set(s ? 's' : 'u', v, 8); }
    void SetInt16Value(bool s, uint16_t v) override { Set(s ? 's' : 'u', v, 16); }
    void SetInt32Value(bool s, uint32_t v) override { Set(s ? 's' : 'u', v, 32); }
    void SetInt64Value(bool s, uint64_t v) override { Set(s ? 's' : 'u', v, 64); }
    void SetFloatValue(uint32_t v) override { Set('f', v, 32); }
    void SetDoubleValue(uint64_t v) override { Set('d', v, 64); }
    void SetValueText(const char* text) override { current.texts.push_back(text); }
    void SetByteSize(uint32_t size) override { Set('a', size, 0); }
    void SetState(int state) override { current.state = state; }
    // Joins the item's name to that of its parent: "x" inside "point" becomes "point.x", while the
    // element "[2]" of "table" becomes "table[2]" without a dot. Top-level names have an empty
    // prefix and stay as they are.
    void Emit() override
    {
        const std::string& prefix = prefixes.back();
        std::string full = current.path;
        if (!prefix.empty())
            full = current.path.rfind("[", 0) == 0 ? prefix + current.path : prefix + "." + current.path;
        current.path = full;
        // Kept apart from current because Next clears current, while EnterChildren may still need
        // the path as the prefix for the children.
        lastEmitted = full;
        leaves.push_back(current);
    }
    void Next() override { current = SLeaf(); }
    // A false result means that no prefix was pushed, so EndChildren must follow only a true one
    // or the stack loses its parent's entry. A context without a type counts as tag 0 and is
    // entered.
    bool EnterChildren(const SExpansionContext* context) override
    {
        const int tag = context->type ? context->type->tag : 0;
        if (tag == DW_TAG_PointerType || tag == DW_TAG_ReferenceType || tag == DW_TAG_PointerToMemberType)
            return false;
        prefixes.push_back(lastEmitted);
        current = SLeaf();
        return true;
    }
    void EndChildren() override { prefixes.pop_back(); }

    std::vector<SLeaf> leaves;

private:
    void Set(char kind, uint64_t value, uint32_t width)
    {
        current.kind = kind;
        current.value = value;
        current.width = width;
    }

    SLeaf current;
    // Starts with one empty prefix so that back() is valid before any aggregate has been entered.
    std::vector<std::string> prefixes{""};
    std::string lastEmitted;
};

// Flipping the sign bit and then subtracting it extends the sign: with width 8, 0xFE becomes 0x7E
// and then -2, while 0x05 becomes 0x85 and then 5. The width must be at least 1, and the early
// return keeps the shift count within 64 bits.
int64_t SignExtend(uint64_t value, uint32_t width)
{
    if (width >= 64)
        return static_cast<int64_t>(value);
    const uint64_t sign = uint64_t{1} << (width - 1);
    value &= (sign << 1) - 1;
    return static_cast<int64_t>((value ^ sign) - sign);
}

// The file-scope variables with a static address inside a section with contents.
std::vector<CEntryVariable*> InitialisedGlobals(fixture::SLoadedProgram& program,
                                                fixture::CImageValueAccess& image)
{
    std::vector<CEntryVariable*> result;
    CCompilationUnitList& units = *program.units;
    for (int32_t u = 0; u < units.GetCount(); ++u) {
        for (int32_t i = 0; i < units[u].variables.GetCount(); ++i) {
            CEntryVariable& variable = units[u].variables[i];
            uint32_t address = 0;
            uint8_t probe = 0;
            // The order of these tests matters: the address is set only once the location has been
            // evaluated, and the one-byte read then tells whether the image has contents there.
            // The parent test leaves out variables declared inside functions.
            if (!variable.parent || variable.parent->tag != DW_TAG_CompileUnit || !variable.GetName() ||
                !variable.location.present ||
                !EvaluateStaticAddress(image.Context(), variable.location, address) ||
                !image.Read(address, 1, &probe))
                continue;
            result.push_back(&variable);
        }
    }
    return result;
}

TEST_P(EntryOracle, GlobalValuesEqualGdb)
{
    if (!fixture::HaveTool("gdb-multiarch"))
        TEVRIN_SKIP_WITHOUT("gdb-multiarch is not installed");
    fixture::CImageValueAccess image(program, path);
    CLeafRecorder recorder;
    for (CEntryVariable* variable : InitialisedGlobals(program, image)) {
        uint32_t address = 0;
        ASSERT_TRUE(EvaluateStaticAddress(image.Context(), variable->location, address));
        SDwarfLocation location;
        location.SetMemory(address);
        SValueContext context(&recorder, &location);
        // ReportValue is called on the type, which does not know the variable, so the name has to
        // be set first; it becomes the root of each path recorded below it.
        recorder.SetName(variable->GetName());
        ASSERT_NE(variable->GetType(), nullptr) << variable->GetName();
        variable->GetType()->ReportValue(&context);
    }
    ASSERT_GT(recorder.leaves.size(), 5u);

    // One gdb run prints every leaf and the size of every aggregate.
    struct SCheck {
        // Points into recorder.leaves, so no value may be recorded once the checks are being
        // built: a growing vector would leave these pointers dangling.
        const CLeafRecorder::SLeaf* leaf;
        std::string command;
    };
    std::vector<SCheck> checks;
    for (const CLeafRecorder::SLeaf& leaf : recorder.leaves) {
        switch (leaf.kind) {
        case 'a': checks.push_back({&leaf, "print sizeof(" + leaf.path + ")"}); break;
        case 's': checks.push_back({&leaf, "print/d " + leaf.path}); break;
        case 'u': checks.push_back({&leaf, "print/u " + leaf.path}); break;
        case 'p': checks.push_back({&leaf, "print/x " + leaf.path}); break;
        case 'f':
        case 'd': checks.push_back({&leaf, "print " + leaf.path}); break;
        default: break;
        }
        // A leaf with a text gets a second check, so an enumerator is compared once as a number
        // and once by its name.
        if (!leaf.texts.empty())
            checks.push_back({&leaf, "print " + leaf.path});
    }
    const std::string script = std::string(TEVRIN_BINARY_DIR) + "/entries_" + GetParam() + ".gdb";
    {
        FILE* file = fopen(script.c_str(), "w");
        ASSERT_NE(file, nullptr);
        for (const SCheck& check : checks)
            fprintf(file, "%s\n", check.command.c_str());
        // The file has to be closed before gdb starts, or part of the script could still sit in
        // the buffer.
        fclose(file);
    }
    std::string output;
    // -nx skips gdb's start-up files, whose settings could change how values print. The result of
    // the run is not tested here; the count of values below shows whether a command went
    // unanswered.
    fixture::RunCommand("gdb-multiarch -nx -batch -x " + script + " " + path, output);
    std::vector<std::string> values;
    for (const std::string& line : fixture::Lines(output)) {
        const size_t equals = line.find(" = ");
        // gdb numbers its answers, so "$3 = 42" yields "42". Lines without that form, such as
        // error messages, add no value.
        if (line.rfind("$", 0) == 0 && equals != std::string::npos)
            values.push_back(line.substr(equals + 3));
    }
    ASSERT_EQ(values.size(), checks.size()) << output;
    int enumNames = 0, bitFields = 0;
    for (size_t i = 0; i < checks.size(); ++i) {
        const CLeafRecorder::SLeaf& leaf = *checks[i].leaf;
        const std::string& value = values[i];
        // The sizeof and floating-point commands begin with "print " too, so the command alone
        // can't mark a name check; the leaf must have a text as well.
        const bool nameCheck = checks[i].command.rfind("print ", 0) == 0 && !leaf.texts.empty();
        SCOPED_TRACE(checks[i].command + " -> " + value);
        if (nameCheck) {
            EXPECT_EQ(leaf.texts.front(), value);
            ++enumNames;
            continue;
        }
        switch (leaf.kind) {
        case 'a': EXPECT_EQ(std::to_string(leaf.value), value); break;
        // The recorder keeps the raw bits, so an 8-bit 0xFE has to become -2 before it can equal
        // what print/d shows.
        case 's': EXPECT_EQ(std::to_string(SignExtend(leaf.value, leaf.width)), value); break;
        case 'u': EXPECT_EQ(std::to_string(leaf.value), value); break;
        case 'p': {
            char buffer[16];
            // print/x writes lower-case digits without leading zeros, and this format does the
            // same.
            std::snprintf(buffer, sizeof buffer, "0x%x", static_cast<uint32_t>(leaf.value));
            EXPECT_EQ(buffer, value);
            break;
        }
        case 'f': {
            float f;
            const uint32_t bits = static_cast<uint32_t>(leaf.value);
            std::memcpy(&f, &bits, sizeof f);
            // gdb prints a rounded decimal, so the tolerance grows with the value: 2e-6 for 2.0,
            // and 0 for zero, which must match exactly.
            EXPECT_NEAR(f, std::strtod(value.c_str(), nullptr), std::fabs(f) * 1e-6);
            break;
        }
        case 'd': {
            double d;
            std::memcpy(&d, &leaf.value, sizeof d);
            EXPECT_NEAR(d, std::strtod(value.c_str(), nullptr), std::fabs(d) * 1e-15);
            break;
        }
        default: break;
        }
        // Bit fields are recognised by path alone, so renaming bits or packed in the fixture
        // sources would lower this count. Name checks have already left through continue and are
        // not counted.
        if (leaf.path.find("bits.") != std::string::npos || leaf.path.rfind("packed.", 0) == 0)
            ++bitFields;
    }
    // These minimums show that enumerators and bit fields were really compared; the other programs
    // need not contain any.
    if (GetParam().rfind("values", 0) == 0) {
        EXPECT_GE(enumNames, 4);
        EXPECT_GE(bitFields, 8);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EntryOracle, ::testing::ValuesIn(AllPrograms()));

}  // namespace
