// The peripheral pane's rows without a display or a target: texts by kind, the changed marks of a
// register and its bit fields, the "read active" marks of a register and its module, the checks
// of an edited value, and a bit field as wide as its register.

#include "views/regs/core/PeripheralItems.h"
#include "views/regs/core/RegisterItems.h"

#include <gtest/gtest.h>

namespace {

struct SRows {
    CPeripheralItems items;
    std::vector<SPeripheralNode> nodes;

    explicit SRows(const std::string& text)
    {
        const SPeripheralFileResult file = ReadPeripheralText(text);
        EXPECT_EQ(file.errorLine, 0);
        nodes = items.Build(file.modules);
    }
    _CPeripheralItem* Module(size_t m) { return nodes.at(m).item.get(); }
    _CPeripheralItem* Register(size_t m, size_t r) { return nodes.at(m).children.at(r).item.get(); }
    _CPeripheralItem* Field(size_t m, size_t r, size_t f)
    {
        return nodes.at(m).children.at(r).children.at(f).item.get();
    }
};

constexpr const char* kFile = "[TMU] // timer unit\n"
                              "TSTR, 0xFFD80004, 8 // timer start\n"
                              "  STR1, 1, 1\n"
                              "  STR0, 0, 1\n"
                              "TCR0, 0xFFD80010, 16\n"
                              "  UNF, 8, 1\n"
                              "  TPSC, 2, 3\n"
                              "TCNT0, 0xFFD8000C, 32\n"
                              "  COUNT, 31, 32\n"
                              "[INTC]\n"
                              "IPRA, 0xFFD00004, 16\n";

TEST(PeripheralItems, RowsShowNameValueAndLocationByKind)
{
    SRows rows(kFile);
    ASSERT_EQ(rows.nodes.size(), 2u);
    EXPECT_EQ(rows.Module(0)->GetText(0), "TMU");
    EXPECT_EQ(rows.Module(0)->GetText(2), "");
    EXPECT_EQ(rows.Module(0)->Description(), " timer unit");
    EXPECT_EQ(rows.Register(0, 0)->GetText(1), "00");
    EXPECT_EQ(rows.Register(0, 0)->GetText(2), "FFD80004");
    EXPECT_EQ(rows.Register(0, 1)->GetText(1), "0000");
    EXPECT_EQ(rows.Register(0, 2)->GetText(1), "00000000");
    // TSTR: Reserved 7-2, STR1, STR0; TCR0: Reserved 15-9, UNF, Reserved 7-3, TPSC 2-0.
    EXPECT_EQ(rows.Field(0, 0, 0)->GetText(0), "Reserved");
    EXPECT_EQ(rows.Field(0, 0, 0)->GetText(2), "Bit 7-2");
    EXPECT_EQ(rows.Field(0, 0, 1)->GetText(2), "Bit 1");
    EXPECT_EQ(rows.Field(0, 1, 3)->GetText(0), "TPSC");
    EXPECT_EQ(rows.Field(0, 1, 3)->GetText(1), "0");
    EXPECT_EQ(rows.Field(0, 1, 0)->GetText(1), "00");  // 7 bits: two digits
    EXPECT_EQ(rows.Register(0, 0)->ByteSize(), 1u);
    EXPECT_EQ(rows.Register(0, 2)->ByteSize(), 4u);
    EXPECT_EQ(rows.Field(0, 0, 1)->GetImage(), -1);
    EXPECT_EQ(rows.Register(0, 0)->GetImage(), kPeripheralImageInactive);

    // A field as wide as its register takes all 32 bits, without a shift by 32.
    _CPeripheralItem* count = rows.Field(0, 2, 0);
    EXPECT_EQ(count->Mask(), 0xFFFFFFFFu);
    EXPECT_EQ(count->GetText(2), "Bit 31-0");
    rows.Register(0, 2)->ShowValue(0xDEADBEEF);
    EXPECT_EQ(count->GetText(1), "DEADBEEF");
    EXPECT_EQ(PeripheralFieldMask(0, 32), 0xFFFFFFFFu);
    EXPECT_EQ(PeripheralFieldMask(8, 1), 0x100u);
}

TEST(PeripheralItems, ChangedMarksFollowTheRegisterAndEachFieldsOwnBits)
{
    SRows rows(kFile);
    _CPeripheralItem* tcr = rows.Register(0, 1);
    _CPeripheralItem* unf = rows.Field(0, 1, 1);
    _CPeripheralItem* tpsc = rows.Field(0, 1, 3);
    // The rows start from 0: a first read of 0 marks nothing, one of another value marks it.
    tcr->ShowValue(0);
    EXPECT_FALSE(tcr->IsChanged());
    EXPECT_FALSE(tpsc->IsChanged());
    tcr->ShowValue(0x0004);
    EXPECT_TRUE(tcr->IsChanged());
    EXPECT_EQ(tcr->GetText(1), "0004");
    EXPECT_TRUE(tpsc->IsChanged());
    EXPECT_EQ(tpsc->GetText(1), "4");
    EXPECT_FALSE(unf->IsChanged());
    // Only the fields whose bits changed are marked; an unchanged register clears its mark.
    tcr->ShowValue(0x0104);
    EXPECT_TRUE(unf->IsChanged());
    EXPECT_FALSE(tpsc->IsChanged());
    tcr->ShowValue(0x0104);
    EXPECT_FALSE(tcr->IsChanged());
    EXPECT_FALSE(unf->IsChanged());
    EXPECT_EQ(unf->GetText(1), "1");
    // The fields alone: the register keeps its text and value.
    tcr->ShowFieldValues(0x0003);
    EXPECT_EQ(tcr->GetText(1), "0104");
    EXPECT_EQ(tpsc->GetText(1), "3");
    EXPECT_TRUE(unf->IsChanged());
}

TEST(PeripheralItems, ARegisterMakesItsModuleActiveAndAModuleAllItsRegisters)
{
    SRows rows(kFile);
    _CPeripheralItem* tmu = rows.Module(0);
    CPeripheralItems::ReadActivate(rows.Register(0, 2), true);
    EXPECT_TRUE(tmu->IsActive());
    EXPECT_EQ(tmu->GetImage(), kPeripheralImageActive);
    CPeripheralItems::ReadActivate(rows.Register(0, 0), true);
    CPeripheralItems::ReadActivate(rows.Register(0, 2), false);
    EXPECT_TRUE(tmu->IsActive());  // TSTR still is
    CPeripheralItems::ReadActivate(rows.Register(0, 0), false);
    EXPECT_FALSE(tmu->IsActive());
    CPeripheralItems::ReadActivate(tmu, true);
    for (size_t r = 0; r < 3; ++r)
        EXPECT_TRUE(rows.Register(0, r)->IsActive());
    EXPECT_FALSE(rows.Module(1)->IsActive());
    rows.items.ReadActivateAll(false);
    EXPECT_FALSE(tmu->IsActive());
    EXPECT_FALSE(rows.Register(0, 1)->IsActive());
    // Bit fields have no mark.
    CPeripheralItems::ReadActivate(rows.Field(0, 1, 1), true);
    EXPECT_FALSE(rows.Field(0, 1, 1)->IsActive());
}

TEST(PeripheralItems, EditedTextsAreCheckedAgainstTheRowsWidth)
{
    SRows rows("[M]\nR,0x100,8\n  TWO,7,2\n  ONE,3,1\n[N]\nW,0x200,16\nL,0x204,32\n");
    const struct {
        _CPeripheralItem* item;
        const char* text;
        uint32_t refusal;
        uint32_t value;
    } cases[] = {
        {rows.Field(0, 0, 0), "3", 0, 3},
        {rows.Field(0, 0, 0), "4", kIllegalValueMessage, 0},
        {rows.Field(0, 0, 2), "1", 0, 1},
        {rows.Field(0, 0, 2), "2", kIllegalValueMessage, 0},
        {rows.Register(0, 0), "A5", 0, 0xA5},
        // A value wider than the register is refused, never cut to its width.
        {rows.Register(0, 0), "1A5", kIllegalValueMessage, 0},
        {rows.Register(1, 0), "FFFF", 0, 0xFFFF},
        {rows.Register(1, 0), "10000", kIllegalValueMessage, 0},
        {rows.Register(1, 1), "FFFFFFFF", 0, 0xFFFFFFFF},
        {rows.Register(1, 1), "100000000", kIllegalValueExpressionMessage, 0},
        {rows.Register(0, 0), "xyz", kIllegalValueExpressionMessage, 0},
        {rows.Field(0, 0, 0), "", kIllegalValueExpressionMessage, 0},
    };
    for (const auto& c : cases) {
        uint32_t value = 0;
        EXPECT_EQ(c.item->ParseValue(c.text, value), c.refusal) << c.item->GetText(0) << " " << c.text;
        if (c.refusal == 0) {
            EXPECT_EQ(value, c.value);
        }
    }
}

}  // namespace
