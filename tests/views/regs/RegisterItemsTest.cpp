// The register pane's rows without a display: the tree built from the sample CPU definitions and
// from variants of them, the changed marks of registers and bit fields across reads, the value
// texts and edit limits per kind, and the checks and merge of an edited value.

#include "views/regs/core/RegisterItems.h"
#include "probe/CpuModelTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace {

// The tree as "name" lines, children indented by two blanks, kinds in brackets.
std::string Outline(const std::vector<SRegisterNode>& nodes, const std::string& indent = "")
{
    std::string text;
    for (const SRegisterNode& node : nodes) {
        text += indent + node.item->GetText(0);
        if (node.item->Flags())
            text += "[" + std::to_string(node.item->Flags()) + "]";
        text += "\n" + Outline(node.children, indent + "  ");
    }
    return text;
}

std::vector<std::string> SampleLines(const std::string& cpu)
{
    std::ifstream file(TEVRIN_SOURCE_DIR "/cpu/" + cpu + ".cpu");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

class RegisterItemsTest : public ::testing::Test {
protected:
    // A sample CPU whose REG_FIELD lines are replaced by the given ones.
    void LoadVariant(const std::string& sample, const std::vector<std::string>& fieldLines)
    {
        std::vector<std::string> lines;
        for (const std::string& line : SampleLines(sample)) {
            if (line.rfind("REG_FIELD", 0) == 0)
                continue;
            lines.push_back(line);
            if (line.rfind("REG_LIST2", 0) == 0)
                lines.insert(lines.end(), fieldLines.begin(), fieldLines.end());
        }
        for (const char* monitor : {"mon2AFpu_B.mon", "monDsp_B.mon"})
            std::filesystem::copy_file(TEVRIN_SOURCE_DIR "/cpu/" + std::string(monitor),
                                       folder.directory + "/" + monitor,
                                       std::filesystem::copy_options::skip_existing);
        folder.Write("Variant.cpu", lines);
        LoadCpuDefinition("Variant");
    }

    CCpuFolder folder;
};

TEST_F(RegisterItemsTest, GroupsAreFoldersAndOnlyRootRegistersGetBitFields)
{
    LoadVariant("2AFpu",
                {"REG_FIELD SR T 0 1 IMASK 4 4", "REG_FIELD FR0 LOW 0 4", "REG_FIELD MACL ALL 0 32"});
    std::vector<SRegisterNode> nodes = BuildRegisterItems();
    const std::vector<SRegisterNode> nodes64 = BuildRegister64Items();
    const std::string outline = Outline(nodes) + Outline(nodes64);
    EXPECT_NE(outline.find("SR\n  T[4]\n  IMASK[4]\n"), std::string::npos) << outline;
    EXPECT_NE(outline.find("MACL\n  ALL[4]\n"), std::string::npos) << outline;
    // FR0 sits in the FRn folder, without its bit field; no FR register is a root row.
    EXPECT_NE(outline.find("FRn[8]\n  FR0\n  FR1\n"), std::string::npos) << outline;
    EXPECT_EQ(outline.find("LOW"), std::string::npos) << outline;
    EXPECT_EQ(outline.find("\nFR0"), std::string::npos) << outline;
    EXPECT_NE(outline.find("DRn[10]\n  DR0[2]\n  DR2[2]\n"), std::string::npos) << outline;
    EXPECT_EQ(outline.find("XFn"), std::string::npos);
    // The folders come after every root register, in table order.
    EXPECT_EQ(nodes.back().item->GetText(0), "FRn");
    EXPECT_EQ(nodes.back().children.size(), 16u);

    // A field of all 32 bits takes the whole register.
    const _CRegisterItem& all =
        *std::find_if(nodes.begin(), nodes.end(),
                      [](const SRegisterNode& n) { return n.item->GetText(0) == "MACL"; })
             ->children[0]
             .item;
    EXPECT_EQ(all.Mask(), 0xFFFFFFFFu);
    EXPECT_EQ(all.ValueMaximum(), 0xFFFFFFFFu);
    uint64_t value = 0;
    EXPECT_EQ(all.ParseValue("FFFFFFFF", value), 0u);
    EXPECT_EQ(all.MergeField(0x12345678, 0x9ABCDEF0), 0x9ABCDEF0u);
}

TEST_F(RegisterItemsTest, ADefinitionWithoutDisplayGroupsShowsRootRegistersWithTheGuardsAsBytes)
{
    LoadVariant("Dsp", {"REG_FIELD SR T 0 1", "REG_FIELD A1G G 0 8"});
    const std::vector<SRegisterNode> nodes = BuildRegisterItems();
    EXPECT_TRUE(BuildRegister64Items().empty());
    ASSERT_EQ(nodes.size(), GetRegisterCount());
    for (const SRegisterNode& node : nodes) {
        EXPECT_FALSE(node.item->IsGroup());
        const std::string name = node.item->GetText(0);
        EXPECT_EQ(node.item->ValueMaximum(), name == "A0G" || name == "A1G" ? 0xFFu : 0xFFFFFFFFu) << name;
        if (name == "A1G") {
            node.item->ReadValue(0x1234, {});
            EXPECT_EQ(node.item->GetText(1), "34");
        }
    }
    EXPECT_TRUE(IsEightBitRegisterName("a1g"));
    EXPECT_TRUE(IsEightBitRegisterName("A0g"));
    EXPECT_FALSE(IsEightBitRegisterName("A0"));
}

TEST(RegisterItems, MarksFollowTheReadsOfRegistersAndOfTheirOwnBits)
{
    auto reg = _CRegisterItem::Register("SR", 3, false);
    auto low = _CRegisterItem::Field("T", 0, 1);
    auto mid = _CRegisterItem::Field("IMASK", 4, 4);
    const std::vector<_CRegisterItem*> fields{low.get(), mid.get()};

    reg->ReadValue(0x000000F1, fields);  // the first read after a build marks nothing
    EXPECT_EQ(reg->GetText(1), "000000F1");
    EXPECT_EQ(low->GetText(1), "1");
    EXPECT_EQ(mid->GetText(1), "F");
    EXPECT_FALSE(reg->IsChanged() || low->IsChanged() || mid->IsChanged());

    reg->ReadValue(0x000000F0, fields);  // only T's bits changed
    EXPECT_TRUE(reg->IsChanged());
    EXPECT_TRUE(low->IsChanged());
    EXPECT_FALSE(mid->IsChanged());
    EXPECT_EQ(low->GetText(1), "0");

    reg->ReadValue(0x000000F0, fields);  // unchanged: every mark goes
    EXPECT_FALSE(reg->IsChanged() || low->IsChanged() || mid->IsChanged());

    auto wide = _CRegisterItem::Register("DR0", 0, true);
    wide->ReadValue(0x0123456789ABCDEFull, {});
    EXPECT_EQ(wide->GetText(1), "0123456789ABCDEF");
    wide->ReadValue(0x0123456789ABCDEEull, {});
    EXPECT_TRUE(wide->IsChanged());
    EXPECT_EQ(_CRegisterItem::Group("DRn", true)->ValueMaximum(), 0u);
}

TEST(RegisterItems, EditedTextsAreCheckedByKind)
{
    struct SCase {
        std::unique_ptr<_CRegisterItem> item;
        const char* text;
        uint32_t refusal;
        uint64_t value;
    };
    SCase cases[] = {
        {_CRegisterItem::Field("F", 4, 3), "10", kIllegalValueMessage, 0},
        {_CRegisterItem::Field("F", 4, 3), "7", 0, 7},
        {_CRegisterItem::Field("F", 4, 3), "q", kIllegalValueExpressionMessage, 0},
        {_CRegisterItem::Register("DR2", 1, true), "xyz", kIllegalValueExpressionMessage, 0},
        {_CRegisterItem::Register("DR2", 1, true), "FEDCBA9876543210", 0, 0xFEDCBA9876543210ull},
        {_CRegisterItem::Register("PC", 0, false), "123456789", kIllegalValueExpressionMessage, 0},
        // A value wider than the register is refused, never cut to its width.
        {_CRegisterItem::Register("A1G", 0, false), "1FF", kIllegalValueMessage, 0},
        {_CRegisterItem::Register("A1G", 0, false), "FF", 0, 0xFF},
        {_CRegisterItem::Register("PC", 0, false), "4C", 0, 0x4C},
        {_CRegisterItem::Register("DR2", 1, true), "10000000000000000", kIllegalValueExpressionMessage, 0},
    };
    for (SCase& c : cases) {
        uint64_t value = 0;
        EXPECT_EQ(c.item->ParseValue(c.text, value), c.refusal) << c.text;
        if (!c.refusal) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    // 7 into bits 4-6 keeps every other bit of the register.
    EXPECT_EQ(_CRegisterItem::Field("F", 4, 3)->MergeField(0xFFFFFF8F, 7), 0xFFFFFFFFu);
    EXPECT_EQ(_CRegisterItem::Field("F", 4, 3)->MergeField(0x12345678, 0), 0x12345608u);
}

}  // namespace
