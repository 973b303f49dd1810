// Type texts, name matching and the scope and variable searches of the debug entries, the typed
// debug value and its formats, and the location-expression machine.

#include "ValueImage.h"
#include "support/DecimalCommaLocale.h"
#include "support/RequiredTool.h"

#include "debuginfo/DebugValue.h"
#include "debuginfo/Entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>

namespace {

// Small type trees built by hand: the literal type texts.
struct STypes {
    CEntryBaseType integer{false};
    CEntryBaseType character{false};
    CEntryConstType constInt{false};
    CEntryPointerType pointerToConstInt{false};
    CEntryPointerType pointerToInt{false};
    CEntryConstType constPointerToInt{false};
    CEntryArrayType matrix{false};
    CEntrySubRangeType rows{false}, columns{false};
    CEntryArrayType triple{false};
    CEntrySubRangeType three{false};
    CEntryPointerType pointerToTriple{false};
    CEntrySubroutineType function{false};
    CEntryFormalParameter first{false}, second{false};
    CEntryPointerType pointerToFunction{false};
    CEntryStructureType unnamed{false};
    CEntryArrayType open{false};
    CEntrySubRangeType unbounded{false};

    // The links are addresses of sibling members, so the trees are valid only while this object
    // lives and stays in place. Each chain is read from the outside in: pointerToConstInt leads to
    // constInt, which leads to integer, and that gives "const int *".
    STypes()
    {
        integer.name = "int", integer.byteSize = 4, integer.encoding = 5;
        character.name = "char", character.byteSize = 1, character.encoding = 6;
        constInt.type.entry = &integer;
        pointerToConstInt.type.entry = &constInt;
        pointerToInt.type.entry = &integer;
        constPointerToInt.type.entry = &pointerToInt;
        // Outer dimension first: 3 rows of 4 four-byte ints, which the size check below expects as
        // 3 * 4 * 4 = 48 bytes.
        Dimensions(matrix, {&rows, &columns}, {3, 4});
        Dimensions(triple, {&three}, {3});
        pointerToTriple.type.entry = &triple;
        function.type.entry = &integer;
        first.type.entry = &character, second.type.entry = &integer;
        // The order of adoption is the order of the parameters in the text, so char comes before
        // int in "( char,int )".
        Adopt(function, &first), Adopt(function, &second);
        pointerToFunction.type.entry = &function;
        // A count of 0 stands for a dimension without a bound: it prints as "[]" and makes the
        // size of the whole array 0.
        Dimensions(open, {&unbounded}, {0});
    }
    // Gives an array int elements and one subrange child per dimension. Both lists must have the
    // same length, because counts is indexed by the position in dims without a check.
    void Dimensions(CEntryArrayType& array, std::vector<CEntrySubRangeType*> dims,
                    std::vector<uint32_t> counts)
    {
        array.type.entry = &integer;
        for (size_t i = 0; i < dims.size(); ++i) {
            dims[i]->count = counts[i];
            Adopt(array, dims[i]);
            // dimensionCount is kept apart from the child list, so it has to grow with each
            // adopted subrange or the two would disagree.
            ++array.dimensionCount;
        }
    }
    // Links both directions. Walks down use the child list, while scope searches and name matching
    // climb through parent, so setting only one side would leave a half-connected tree. The parent
    // stores the bare address, so the child must outlive its use.
    static void Adopt(CDebugObject& parent, CDebugObject* child)
    {
        parent.children.Append(child);
        child->parent = &parent;
    }
};

TEST(TypeText, LiteralExamples)
{
    STypes t;
    // The last two rows ask a subrange rather than an array. Its text is the type that remains
    // once that dimension has been indexed: an element of rows in int [3][4] is "int [4]", and an
    // element of columns is plain "int". The pointer rows show where parentheses are needed, since
    // "int * [3]" would be an array of pointers.
    const std::pair<CDebugObject*, const char*> rows[] = {
        {&t.integer, "int"},
        {&t.constInt, "const int"},
        {&t.pointerToConstInt, "const int *"},
        {&t.constPointerToInt, "int * const"},
        {&t.matrix, "int [3][4]"},
        {&t.pointerToTriple, "int ( * )[3]"},
        {&t.pointerToFunction, "int ( * ) ( char,int )"},
        {&t.unnamed, "/unnamed struct/"},
        {&t.open, "int []"},
        {&t.columns, "int"},
        {&t.rows, "int [4]"},
    };
    for (const auto& [type, text] : rows)
        EXPECT_EQ(BuildTypeName(type), text);
    EXPECT_EQ(t.matrix.GetSize(), 48u);
    EXPECT_EQ(t.open.GetSize(), 0u);
    EXPECT_EQ(t.pointerToInt.GetValueClass(), 6);
    // A subrange with a further dimension below it is classed as an array would be, not by its int
    // element.
    EXPECT_EQ(t.rows.GetValueClass(), 2);
}

TEST(TypeText, GlobalsOfTheFixture)
{
    fixture::SLoadedProgram program;
    program.Load(fixture::ProgramPath("le_O0"));
    std::map<std::string, std::string> texts;
    CCompilationUnitList& units = *program.units;
    for (int32_t u = 0; u < units.GetCount(); ++u)
        for (int32_t i = 0; i < units[u].variables.GetCount(); ++i) {
            CEntryVariable& variable = units[u].variables[i];
            // Entries may lack a name, and a null pointer cannot become a std::string key.
            if (variable.GetName()) {
                STypeText text;
                variable.BuildTypeText(&text);
                texts[variable.GetName()] = text.text;
            }
        }
    // Indexing the map with a name that was not loaded creates an empty text, so a missing
    // variable shows up as a mismatch here and not as a crash.
    EXPECT_EQ(texts["matrix"], "int [2][3]");
    EXPECT_EQ(texts["message"], "char [6]");
    EXPECT_EQ(texts["operation"], "int ( * ) ( int )");
    // Both const qualifiers must survive: one belongs to the characters, the other to the pointers
    // that are the array's elements.
    EXPECT_EQ(texts["colour_names"], "const char * const [3]");
    // A named type is printed by its name and is not expanded, which also holds for the typedef
    // u32 below.
    EXPECT_EQ(texts["global_shape"], "shape");
    EXPECT_EQ(texts["ticks"], "volatile int");
    EXPECT_EQ(texts["seed"], "u32");
}

TEST(NameMatch, QualifiedNamesFromTheRight)
{
    CEntryNamespace space{false};
    space.name = "N";
    CEntryClassType cls{false};
    cls.name = "Cls", cls.byteSize = 4;
    CEntryMember member{false};
    member.name = "count";
    STypes::Adopt(space, &cls);
    STypes::Adopt(cls, &member);
    CEntryVariable fileScope{false};
    fileScope.name = "count";
    // Matching works on whole components from the right. "Cls::count" may leave out N, but
    // "ls::count" fails because it cuts a component in two. A leading "::" demands file scope, so
    // it fits the variable without a parent and not the class member. A scope that the entry does
    // not have, such as M, is a mismatch.
    const std::tuple<const char*, CDebugObject*, bool> rows[] = {
        {"count", &member, true},      {"Cls::count", &member, true}, {"N::Cls::count", &member, true},
        {"ls::count", &member, false}, {"::count", &member, false},   {"count", &fileScope, true},
        {"::count", &fileScope, true}, {"ount", &fileScope, false},   {"M::count", &fileScope, false},
    };
    for (const auto& [wanted, entry, expected] : rows)
        EXPECT_EQ(MatchQualifiedName(wanted, "count", entry), expected) << wanted;
    // With no entry there are no parents to climb, so the scope has to come from the name text
    // itself.
    EXPECT_TRUE(MatchQualifiedName("run", "Cls::run", nullptr)) << "a name that holds its own scope";
}

TEST(EntryChains, ReferenceCyclesEndTheSearch)
{
    CEntrySubProgram a{false}, b{false};
    // Neither function has a name, so a lookup follows a to b through the specification and b back
    // to a through the abstract origin. Without a guard it would never end.
    a.specification.entry = &b;
    b.abstractOrigin.entry = &a;
    // Equal low and high addresses make both ranges empty, so neither function can contain 0x200
    // and the search can only end by giving up.
    a.lowAddress = b.lowAddress = a.highAddress = b.highAddress = 0x100;
    EXPECT_EQ(a.GetName(), nullptr);
    SAddressQuery query;
    query.address = 0x200;
    EXPECT_FALSE(a.FindScope(&query));
    std::string prefix;
    EXPECT_FALSE(a.BuildScopePrefix(prefix));
    CEntryTypeDef loop1{false}, loop2{false};
    loop1.type.entry = &loop2;
    loop2.type.entry = &loop1;
    // A typedef takes its size from its target. When the chain never reaches a sized type, the
    // answer is 0.
    EXPECT_EQ(loop1.GetSize(), 0u);
    CEntryConstType qualified{false};
    // The shortest possible cycle, an entry that refers to itself.
    qualified.type.entry = &qualified;
    STypeText text;
    EXPECT_FALSE(qualified.BuildTypeText(&text));
}

TEST(EntrySearch, ScopesAndVariablesOfTheFixture)
{
    fixture::SLoadedProgram program;
    program.Load(fixture::ProgramPath("le_O0"));
    CCompilationUnit& unit = (*program.units)[0];
    CEntryVariable* inner = nullptr;
    for (int32_t i = 0; i < unit.variables.GetCount(); ++i)
        if (unit.variables[i].name && std::strcmp(unit.variables[i].name, "inner") == 0)
            inner = &unit.variables[i];
    ASSERT_NE(inner, nullptr);
    // The block is needed below for its start address, and its parent chain supplies the function.
    ASSERT_EQ(inner->parent->tag, DW_TAG_LexicalBlock);
    const uint32_t pc = inner->parent->GetLowAddress();

    // The innermost scope of an address inside the block is the block (or a block inside it).
    SAddressQuery where;
    where.address = pc;
    ASSERT_TRUE(unit.compileUnit.FindScope(&where));
    CDebugObject* scope = where.result;
    ASSERT_NE(scope, nullptr);
    // The result may be a block nested in the expected one that starts at the same address, so the
    // enclosing functions are compared instead of the scopes themselves.
    EXPECT_EQ(static_cast<CDWARFEntry*>(scope)->FindAncestor(DW_TAG_SubProgram),
              static_cast<CDWARFEntry*>(inner->parent)->FindAncestor(DW_TAG_SubProgram));

    // Each call starts from a fresh query, so a hit from an earlier search cannot pass for a
    // result of this one. The search begins at the innermost scope found above and moves outwards.
    auto find = [&](const char* name, int line, bool declaredBefore) -> CDebugObject* {
        SVariableQuery query;
        query.name = name;
        query.file = static_cast<int>(inner->declFile);
        query.line = line;
        query.declaredBefore = declaredBefore;
        return scope->FindVariable(&query) ? query.found : nullptr;
    };
    const int line = static_cast<int>(inner->declLine);
    // A declaration on the queried line itself already counts as declared. One line earlier it is
    // hidden, unless declaredBefore is off, in which case the line does not matter.
    EXPECT_EQ(find("inner", line, true), inner);
    EXPECT_EQ(find("inner", line - 1, true), nullptr) << "declared after the line";
    EXPECT_EQ(find("inner", line - 1, false), inner);
    // The next two names are not in the block, so they test the climb: total is found one level
    // out in the function, global_counter at the unit.
    CDebugObject* total = find("total", line, true);
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->parent->tag, DW_TAG_SubProgram);
    CDebugObject* counter = find("global_counter", line, true);
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->parent->tag, DW_TAG_CompileUnit);
    EXPECT_EQ(find("seed", line, true), nullptr) << "a static of the other unit";

    // Names: functions and variables by name through the root.
    SNameQuery byName;
    byName.tag = DW_TAG_SubProgram;
    byName.name = "factorial";
    ASSERT_TRUE(program.units->GetRoot().FindByName(&byName));
    EXPECT_STREQ(static_cast<CEntrySubProgram*>(byName.from)->GetName(), "factorial");
    // The whole query is replaced, which also clears the entry left in from by the successful
    // search.
    byName = SNameQuery{DW_TAG_SubProgram, "bump", nullptr};
    EXPECT_FALSE(program.units->GetRoot().FindByName(&byName)) << "a static function is not external";

    // The function type text of a definition and the function at a code address.
    CEntrySubProgram* factorial = nullptr;
    CCompilationUnit& util = (*program.units)[1];
    for (int32_t i = 0; i < util.subPrograms.GetCount(); ++i)
        if (std::strcmp(util.subPrograms[i].GetName(), "factorial") == 0)
            factorial = &util.subPrograms[i];
    ASSERT_NE(factorial, nullptr);
    // A function's own text has no "( * )" and no inner spaces, unlike the text of a pointer to a
    // function, "int ( * ) ( int )".
    EXPECT_EQ(BuildTypeName(factorial), "int (int)");
    SDescribeQuery describe;
    // An address inside the body, not just the entry point, must give the name, and the text
    // carries no offset.
    describe.value = factorial->lowAddress + 2;
    EXPECT_TRUE(factorial->DescribeValue(&describe));
    EXPECT_EQ(describe.text, "factorial");
    describe.value = 0x100;
    // The same query is used again, so this also shows that the earlier name is replaced when the
    // address lies outside the function.
    factorial->DescribeValue(&describe);
    EXPECT_EQ(describe.text, "/unknown/");
}

// Counts the items of a report.
struct SCounter : CObjectMediator {
    // lastState keeps only the newest state, while states counts how many were set.
    int emitted = 0, states = 0, lastState = 0;
    std::vector<std::string> names, texts;
    // A negative first means no limit, and the range offered by the reporter is then left as it
    // is.
    SArrayRange limit{-1, -1};
    // A null name is recorded as an empty string, so that the list keeps one item per call.
    void SetName(const char* name) override { names.push_back(name ? name : ""); }
    void SetValueText(const char* text) override { texts.push_back(text); }
    void SetState(int state) override { ++states, lastState = state; }
    void Emit() override { ++emitted; }
    // Agreeing to every descent makes the reporter visit array elements; a refusal would hide them
    // from the counts.
    bool EnterChildren(const SExpansionContext*) override { return true; }
    void LimitArrayRange(SArrayRange* range) override
    {
        if (limit.first >= 0)
            *range = limit;
    }
};

TEST(EntryValues, VariableLengthArrayLoadsAndIsNotAvailable)
{
    fixture::SLoadedProgram program;
    program.Load(fixture::ProgramPath("values_le"));
    CEntryVariable* values = nullptr;
    CCompilationUnit& unit = (*program.units)[0];
    for (int32_t i = 0; i < unit.variables.GetCount(); ++i)
        if (unit.variables[i].name && std::strcmp(unit.variables[i].name, "values") == 0)
            values = &unit.variables[i];
    ASSERT_NE(values, nullptr);
    ASSERT_NE(values->GetType(), nullptr);
    // The bound is known only at run time, so the type prints like an array without a bound.
    EXPECT_EQ(BuildTypeName(values->GetType()), "int []");
    SCounter counter;
    SDwarfLocation location;
    location.SetMemory(0x8C100000);
    SValueContext context(&counter, &location);
    values->GetType()->ReportValue(&context);
    // State 2 is the one that the format table below prints as "Not Available". The array emits
    // itself once and then stops, because there is no count to walk.
    EXPECT_EQ(counter.lastState, 2);
    EXPECT_EQ(counter.emitted, 1) << "no elements";
}

TEST(EntryValues, ArrayRangeBitFieldsAndEnumerators)
{
    const std::string path = fixture::ProgramPath("values_be");
    fixture::SLoadedProgram program;
    program.Load(path);
    fixture::CImageValueAccess image(program, path);
    // Gives null for a name that the unit lacks. The report helper below dereferences its
    // argument, so the names passed to it must exist in the fixture.
    auto global = [&](const char* name) -> CEntryVariable* {
        CCompilationUnit& unit = (*program.units)[0];
        for (int32_t i = 0; i < unit.variables.GetCount(); ++i)
            if (unit.variables[i].name && std::strcmp(unit.variables[i].name, name) == 0)
                return &unit.variables[i];
        return nullptr;
    };
    // The ASSERT inside returns from the lambda alone, which is why it yields nothing and writes
    // into the caller's counter. The static address is worked out from the variable's location
    // expression before any value is read.
    auto report = [&](CEntryVariable* variable, SCounter& counter) {
        uint32_t address = 0;
        ASSERT_TRUE(EvaluateStaticAddress(image.Context(), variable->location, address));
        SDwarfLocation location;
        location.SetMemory(address);
        SValueContext context(&counter, &location);
        variable->GetType()->ReportValue(&context);
    };
    // A limited range reports the chosen elements, read from their own addresses.
    SCounter shorts;
    // The second number is a count, not a last index: starting at 2 and taking 2 gives elements
    // [2] and [3].
    shorts.limit = {2, 2};
    report(global("shorts"), shorts);
    EXPECT_EQ(shorts.names, (std::vector<std::string>{"[2]", "[3]"}));
    // The chosen range is fetched in one go, 2 elements of 2 bytes, and released once. These
    // totals belong to the shared image, so they are checked before the later reports run.
    EXPECT_EQ(image.prefetches, 1);
    EXPECT_EQ(image.prefetchedBytes, 4u);
    EXPECT_EQ(image.clears, 1);
    // Two enumerators of one value both give their names; a value without one gives none.
    SCounter two, other;
    report(global("small_two"), two);
    EXPECT_EQ(two.texts, (std::vector<std::string>{"TWO", "TOO"}));
    report(global("level_other"), other);
    EXPECT_TRUE(other.texts.empty());
}

TEST(BitField, ExtractionTable)
{
    // The arguments are storage value, storage bits, signedness, field size and offset, with the
    // offset counted from the most significant bit. Here the shift is 32 - 8 - 4 = 20, and
    // 0x00F00000 >> 20 is 0xF. Read as signed, those four set bits are -1.
    EXPECT_EQ(ExtractBitField(0x00F00000, 32, false, 4, 8), 0xFu);
    EXPECT_EQ(ExtractBitField(0x00F00000, 32, true, 4, 8), 0xFFFFFFFFu);
    // The sign is extended only to the width of the storage: the top three bits of 0xA0 are 101,
    // which is -3, and in 8 bits that is 0xFD, not 0xFFFFFFFD.
    EXPECT_EQ(ExtractBitField(0xA0, 8, true, 3, 0), 0xFDu) << "0b101 signed is -3";
    EXPECT_EQ(ExtractBitField(0xA0, 8, false, 3, 0), 5u);
    // A field size of 0 means that there is no bit field, and the value comes back unchanged.
    EXPECT_EQ(ExtractBitField(0x1234, 16, true, 0, 0), 0x1234u);
    // A signed field of one bit can hold only 0 and -1, so a set bit fills the byte.
    EXPECT_EQ(ExtractBitField(0x80, 8, true, 1, 0), 0xFFu);
    // The sum 252 + 4 is 256, which would wrap to 0 in eight-bit arithmetic and look as if it
    // fitted.
    EXPECT_EQ(ExtractBitField(0xFF, 8, false, 4, 252), 0xFFu) << "a field outside its storage is kept whole";
}

TEST(DebugValueFormat, Table)
{
    struct Row {
        DebugValue value;
        bool hex;
        const char* name;
        const char* text;
    };
    // Runs a setter on a fresh value and returns it, so that a row can be written as a single
    // initializer.
    auto make = [](auto setter) {
        DebugValue v;
        setter(v);
        return v;
    };
    // Hex shows the raw bits padded to the value's width and ignores the sign, so a signed 0xFF is
    // "-1" in decimal but "0xFF" in hex. The 64-bit and double setters take the low word first:
    // (0, 0x80000000) is 2 to the power 63. Pointers print as hex in both modes. A state other
    // than 0 replaces the whole text, including the name, as the row with "x" shows.
    const Row rows[] = {
        {make([](DebugValue& v) { v.SetInt8(true, 0xFF); }), false, nullptr, "-1"},
        {make([](DebugValue& v) { v.SetInt8(true, 0xFF); }), true, nullptr, "0xFF"},
        {make([](DebugValue& v) { v.SetInt8(false, 0xFF); }), false, nullptr, "255"},
        {make([](DebugValue& v) { v.SetInt16(true, 0x8000); }), false, nullptr, "-32768"},
        {make([](DebugValue& v) { v.SetInt16(false, 0x8000); }), false, nullptr, "32768"},
        {make([](DebugValue& v) { v.SetInt16(false, 0x8000); }), true, nullptr, "0x8000"},
        {make([](DebugValue& v) { v.SetInt32(true, 0xFFFFFFFE); }), false, nullptr, "-2"},
        {make([](DebugValue& v) { v.SetInt32(false, 0xFFFFFFFE); }), false, nullptr, "4294967294"},
        {make([](DebugValue& v) { v.SetInt32(false, 0xAB); }), true, nullptr, "0x000000AB"},
        {make([](DebugValue& v) { v.SetInt64(true, 0xFFFFFFFFu, 0xFFFFFFFFu); }), false, nullptr, "-1"},
        {make([](DebugValue& v) { v.SetInt64(false, 0u, 0x80000000u); }), false, nullptr,
         "9223372036854775808"},
        {make([](DebugValue& v) { v.SetInt64(false, 1u, 0u); }), true, nullptr, "0x0000000000000001"},
        {make([](DebugValue& v) { v.SetFloat(0x3F800000); }), false, nullptr, "1.0000000"},
        {make([](DebugValue& v) { v.SetFloat(0x3F800000); }), true, nullptr, "0x3F800000"},
        {make([](DebugValue& v) { v.SetDouble(0u, 0x3FF00000u); }), false, nullptr, "1.000000000000000"},
        {make([](DebugValue& v) { v.SetAggregate(24); }), false, nullptr, "{...24 bytes}"},
        {make([](DebugValue& v) { v.SetAggregate(24); }), true, nullptr, "{...0x18 bytes}"},
        {make([](DebugValue& v) { v.SetPointer(0x8C001234); }), false, nullptr, "0x8C001234"},
        {make([](DebugValue& v) { v.SetPointer(0x8C001234); }), true, nullptr, "0x8C001234"},
        {make([](DebugValue& v) { v.SetInt32(true, 5); }), false, "GREEN", "5 'GREEN'"},
        {make([](DebugValue& v) { v.SetState(1); }), false, nullptr, "Not found in scope"},
        {make([](DebugValue& v) { v.SetState(2); }), false, "x", "Not Available"},
        {make([](DebugValue& v) { v.SetState(3); }), false, nullptr, "Value Undefined"},
        {make([](DebugValue& v) { v.SetState(4); }), true, nullptr, "Invalid Address"},
    };
    for (const Row& row : rows) {
        std::string out;
        FormatDebugValue(row.value, out, row.hex, row.name);
        EXPECT_EQ(out, row.text);
    }
    DebugValue pointer;
    pointer.SetPointer(1);
    EXPECT_EQ(pointer.GetByteSize(), 4u);
    EXPECT_EQ(pointer.GetBitSize(), 32u);
}

TEST(DebugValueFormat, NumbersIgnoreTheProcessLocale)
{
    // The comma locale must be in force before the value is formatted, or the check would prove
    // nothing.
    CDecimalCommaLocale locale(LC_NUMERIC);
    if (!locale.Name())
        TEVRIN_SKIP_WITHOUT("no locale with a decimal comma available (Debian package locales)");
    DebugValue value;
    // The high word 0x3FF80000 with a zero low word is 1.5, a value whose fraction would show a
    // comma if the formatter followed the locale.
    value.SetDouble(0u, 0x3FF80000u);
    std::string out;
    FormatDebugValue(value, out, false, nullptr);
    EXPECT_EQ(out, "1.500000000000000");
}

TEST(DebugValueState, AssignTakesValuesOnlyFromValidOnes)
{
    DebugValue target;
    target.SetInt32(true, 7);
    DebugValue missing;
    missing.SetState(2);
    // A source that is not valid passes on its state alone. The target keeps its old kind and the
    // 7, so the state has to be checked before the value is used.
    target.Assign(missing);
    EXPECT_EQ(target.GetState(), 2);
    EXPECT_EQ(target.GetKind(), DebugValue::KIND_SIGNED);
    EXPECT_EQ(target.GetValue(), 7u);
    DebugValue valid;
    valid.SetPointer(0x10);
    // A valid source replaces kind and value and also brings the state back to 0.
    target.Assign(valid);
    EXPECT_EQ(target.GetState(), 0);
    EXPECT_EQ(target.GetKind(), DebugValue::KIND_POINTER);
}

TEST(DebugValueState, PrintableCharacters)
{
    EXPECT_STREQ(GetPrintableChar(0x20), " ");
    EXPECT_STREQ(GetPrintableChar('A'), "A");
    EXPECT_STREQ(GetPrintableChar(0x7E), "~");
    // These bytes sit just outside the printable range 0x20 to 0x7E and at the ends of the byte
    // range; each becomes a dot.
    for (int b : {0x00, 0x1F, 0x7F, 0x80, 0xFF})
        EXPECT_STREQ(GetPrintableChar(static_cast<uint8_t>(b)), ".");
}

// ---- Location expressions ----

class CFrameChecker : public CLocationChecker {
public:
    using CLocationChecker::CLocationChecker;
    // A fixed base makes frame-relative results predictable: 0x8C001000 - 8 is 0x8C000FF8.
    uint32_t GetFrameBase() override { return 0x8C001000; }
    // Ignores the requested size and returns a full word, so a caller that wants fewer bytes has
    // to cut the result down itself.
    uint32_t ReadMemorySized(uint32_t, uint32_t) override { return 0xAABBCCDD; }
};

SEvaluationContext LittleGnu()
{
    SEvaluationContext context;
    context.decoders = LittleEndianDecoders();
    context.producerClass = PRODUCER_GNU;
    return context;
}

// A copy of the results, because the checker that holds them ends with Evaluate.
struct SRun {
    int kind;
    uint32_t value;
    uint32_t top;
    bool unsupported;
};

// The attribute only points into bytes. Taking the vector by value keeps that storage alive until
// the checker has run and its results have been copied out.
SRun Evaluate(std::vector<uint8_t> bytes, bool fromZero = false)
{
    SLocationAttribute attribute;
    attribute.data = bytes.data();
    attribute.length = static_cast<uint32_t>(bytes.size());
    CFrameChecker checker(LittleGnu(), attribute);
    if (fromZero)
        checker.RunExpressionFromZero();
    else
        checker.RunExpression();
    return {checker.GetKind(), checker.GetValue(), checker.GetTop(), checker.MetUnsupported()};
}

TEST(LocationExpression, EdgeCases)
{
    EXPECT_EQ(Evaluate({0x91, 0x78}).value, 0x8C000FF8u) << "fbreg -8";
    EXPECT_EQ(Evaluate({0x91, 0x78}).kind, CLocationChecker::KIND_ADDRESS);
    // Opcodes from 0x50 name a register directly, so 0x54 is register 4. The register number is
    // also left on the stack.
    const SRun reg4 = Evaluate({0x54});
    EXPECT_EQ(reg4.kind, CLocationChecker::KIND_REGISTER);
    EXPECT_EQ(reg4.value, 4u);
    EXPECT_EQ(reg4.top, 4u);
    // An addition with nothing on the stack counts from 0, and the result is a plain value, not an
    // address.
    const SRun uconst = Evaluate({0x23, 12});
    EXPECT_EQ(uconst.kind, CLocationChecker::KIND_VALUE);
    EXPECT_EQ(uconst.value, 12u);
    EXPECT_EQ(Evaluate({0x35, 0x37, 0x2d}).top, 1u) << "5 < 7";
    EXPECT_EQ(Evaluate({0x37, 0x37, 0x2c}).top, 1u) << "7 <= 7";
    // The constant is pushed as unsigned 0xFFFFFFFF, but comparisons read their operands as
    // signed.
    EXPECT_EQ(Evaluate({0x0c, 0xFF, 0xFF, 0xFF, 0xFF, 0x31, 0x2b}).top, 0u) << "-1 > 1 is false (signed)";
    // A zero divisor must not reach a real division; the dividend 9 stays as the result.
    EXPECT_EQ(Evaluate({0x39, 0x30, 0x1b}).top, 9u) << "division by 0 leaves b";
    EXPECT_EQ(Evaluate({0x0c, 1, 2}).kind, CLocationChecker::KIND_UNAVAILABLE) << "truncated const4u";
    // A taken branch would skip the 2 bytes that push 1 and 2 and leave nothing, so a top of 2
    // proves that execution simply went on.
    EXPECT_EQ(Evaluate({0x28, 2, 0, 0x31, 0x32}).top, 2u) << "bra on an empty stack does not branch";
    // The stack 1, 2, 3 becomes 3, 1, 2: the top moves to third place and the other two rise.
    EXPECT_EQ(Evaluate({0x31, 0x32, 0x33, 0x17}).top, 2u) << "rot";
    EXPECT_EQ(Evaluate({0x31, 0x32, 0x16}).top, 1u) << "swap";
    // The stubbed read returns 0xAABBCCDD, and one byte of it is 0xDD.
    EXPECT_EQ(Evaluate({0x30, 0x94, 1}).top, 0xDDu) << "deref_size reads the given number of bytes";
    EXPECT_EQ(Evaluate({0x38, 0x23, 4}, true).value, 12u) << "pushes 0 first, then 8 + 4";
}

// Inside code inlined at -O2 (tests/fixtures/gdbmatch/inlined.c), from the inlined call and from
// the block inside it: the call's own copies of its function's parameters (which hold the
// locations, their names those of the entries they copy), then the names of the function the call
// is inlined in, then the unit's.
TEST(EntrySearch, VariablesOfInlinedCode)
{
    fixture::SLoadedProgram program;
    program.Load(std::string(TEVRIN_FIXTURES) + "/gdbmatch/inlined_le_O2");
    CCompilationUnit& unit = (*program.units)[0];
    ASSERT_GT(unit.inlinedSubroutines.GetCount(), 0);
    // Collects only direct parameters, so those of nested entries are not mixed in. GetName is
    // used instead of the name field because a copy may take its name from the entry it refers to.
    // A parameter without any name would not suit this helper.
    auto namesOf = [](CDebugObject* function) {
        std::vector<std::string> names;
        for (int32_t k = 0; k < function->GetChildCount(); ++k)
            if (function->GetChild(k)->tag == DW_TAG_FormalParameter)
                names.emplace_back(static_cast<CEntryFormalParameter*>(function->GetChild(k))->GetName());
        return names;
    };
    int searched = 0;
    for (int32_t i = 0; i < unit.inlinedSubroutines.GetCount(); ++i) {
        CEntryInlinedSubroutine& call = unit.inlinedSubroutines[i];
        CDebugObject* caller = call.FindAncestor(DW_TAG_SubProgram);
        ASSERT_NE(caller, nullptr);
        ASSERT_NE(call.abstractOrigin.Get(), nullptr);
        // The expected names come from the function that was inlined, not from the call, so a copy
        // missing from the call fails the lookup below.
        const std::vector<std::string> own = namesOf(call.abstractOrigin.Get());
        // Starting from the blocks as well checks that the search climbs from a block to the call
        // before it goes on to the caller.
        std::vector<CDebugObject*> scopes = {&call};
        for (int32_t k = 0; k < call.GetChildCount(); ++k)
            if (call.GetChild(k)->tag == DW_TAG_LexicalBlock)
                scopes.push_back(call.GetChild(k));
        for (CDebugObject* scope : scopes) {
            auto find = [&](const std::string& name) -> CDebugObject* {
                // No file or line is given, so these searches rest on the name and the scope
                // alone.
                SVariableQuery query;
                query.name = name.c_str();
                return scope->FindVariable(&query) ? query.found : nullptr;
            };
            for (const std::string& name : own) {
                SCOPED_TRACE(name);
                CDebugObject* found = find(name);
                ASSERT_NE(found, nullptr);
                EXPECT_EQ(found->parent, &call) << "the call's copy, not its function's";
                ++searched;
            }
            for (const std::string& name : namesOf(caller)) {
                SCOPED_TRACE(name);
                CDebugObject* found = find(name);
                ASSERT_NE(found, nullptr);
                // When both functions have a parameter of the same name, the call's copy is nearer
                // and wins, so the parent can be checked only for names that the inlined function
                // does not use.
                if (std::find(own.begin(), own.end(), name) == own.end()) {
                    EXPECT_EQ(found->parent, caller) << "the caller's, not shadowed by the call's";
                }
            }
            CDebugObject* sink = find("sink");
            ASSERT_NE(sink, nullptr);
            EXPECT_EQ(sink->parent->tag, DW_TAG_CompileUnit);
            EXPECT_EQ(find("no_such_name"), nullptr);
        }
    }
    // Inlined functions without parameters would leave the inner loop empty, and the test would
    // then pass without having checked a copy.
    EXPECT_GT(searched, 0);
}

TEST(LocationExpression, UnsupportedOperationsMakeTheLocationUnavailable)
{
    // The first and last rows begin with an operation that is supported on its own or yields a
    // usable base, so they check that a later unsupported one discards what was already computed.
    for (const std::vector<uint8_t>& bytes : std::vector<std::vector<uint8_t>>{
             {0x7d, 0x7f, 0x9f},        // breg13 -1; stack_value
             {0x9c},                    // call_frame_cfa
             {0xf3, 1, 0x54, 0x9f},     // GNU_entry_value
             {0x91, 0x08, 0x9e, 1, 0},  // implicit_value
         }) {
        const SRun run = Evaluate(bytes);
        EXPECT_TRUE(run.unsupported);
        EXPECT_EQ(run.kind, CLocationChecker::KIND_UNAVAILABLE);
    }
    // A backward skip ends instead of looping.
    const SRun loop = Evaluate({0x2f, 0xFD, 0xFF});
    EXPECT_EQ(loop.kind, CLocationChecker::KIND_UNAVAILABLE);
    EXPECT_FALSE(Evaluate({0x96, 0x54}).unsupported) << "nop is harmless";
}

TEST(LocationExpression, ProducersAndLists)
{
    const std::vector<uint8_t> expression = {0x54};
    SLocationAttribute attribute{1, expression.data(), false};
    SEvaluationContext other = LittleGnu();
    other.producerClass = PRODUCER_OTHER;
    // The producer is checked in the constructor, before anything is run. The failure line is
    // reached only if no error is thrown.
    try {
        CLocationChecker checker(other, attribute);
        ADD_FAILURE();
    } catch (const CError& error) {
        EXPECT_EQ(error.GetCode(), ERR_BAD_DATA);
    }
    // Two entries: [0x10, 0x20) reg4, [0x20, 0x30) reg5; GNU lengths are two bytes.
    const std::vector<uint8_t> list = {0x10, 0, 0, 0, 0x20, 0, 0,    0, 1, 0, 0x54, 0x20, 0, 0, 0,
                                       0x30, 0, 0, 0, 1,    0, 0x55, 0, 0, 0, 0,    0,    0, 0, 0};
    // Each entry is a 4-byte start, a 4-byte end, a 2-byte length and the expression bytes; a pair
    // of zero addresses ends the list. The flag set to true marks the data as a list instead of a
    // single expression.
    SLocationAttribute listAttribute{static_cast<uint32_t>(list.size()), list.data(), true};
    CLocationListChecker checker(LittleGnu(), listAttribute);
    // No address is given here, so the entries are evaluated in turn and the result of register 4
    // is overwritten by register 5.
    checker.Run();
    EXPECT_EQ(checker.GetKind(), CLocationChecker::KIND_REGISTER);
    EXPECT_EQ(checker.GetValue(), 5u) << "the last entry wins";
    SLocationAttribute selected;
    // Choosing by address gives the entry's own expression: 0x14 lies in the first range. The end
    // is exclusive, so 0x30 belongs to neither entry.
    ASSERT_TRUE(SelectLocationListEntry(LittleGnu(), listAttribute, 0x14, selected));
    EXPECT_EQ(selected.data[0], 0x54);
    EXPECT_FALSE(SelectLocationListEntry(LittleGnu(), listAttribute, 0x30, selected));
    // The object's address is the starting value for the member expression, and adding 8 to 0x1000
    // gives 0x1008.
    EXPECT_EQ(EvaluateMemberLocationStatic(LittleGnu(), 0x1000,
                                           SLocationAttribute{2, (const uint8_t*)"\x23\x08", false}),
              0x1008u);
}

}  // namespace
