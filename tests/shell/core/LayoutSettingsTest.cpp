// The window-look values of the profile: placement, font and column-width texts, CPU1's fallback
// to CPU0's values, the dock layout kept in parts that fit the settings file, and the toolbar
// table with its prompts.

#include "shell/core/LayoutSettings.h"

#include "ShellTestDoubles.h"
#include "res/StringTable.h"
#include "shell/core/FrameFacade.h"
#include "shell/core/SettingsFile.h"
#include "shell/core/ToolBarTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

SLogFont CourierFont()
{
    SLogFont font;
    font.height = -12;
    font.weight = 400;
    font.charSet = 0;
    font.pitchAndFamily = 0x31;
    font.faceName = "Courier New";
    return font;
}

// The profile after a trip through the settings file's image.
void ThroughSettingsFile(CProfileStore* profile)
{
    const std::vector<uint8_t> image = SerializeProfile(profile->Snapshot());
    profile->Replace(ParseProfile(image.data(), image.size()));
}

TEST(LayoutValueTexts, PlacementHasTenNumbersAndNeedsAllOfThem)
{
    SWindowPlacement placement;
    placement.flags = 0;
    placement.showCommand = 1;
    placement.left = 120, placement.top = 80, placement.right = 520, placement.bottom = 480;
    EXPECT_EQ(FormatWindowPlacement(placement), "0,1,-1,-1,-1,-1,120,80,520,480");

    SWindowPlacement read;
    ASSERT_TRUE(ParseWindowPlacement("2, 3,-1,-1,-4,-5, 10,20,30,40", &read));
    EXPECT_EQ(read.flags, 2u);
    EXPECT_EQ(read.showCommand, 3u);
    EXPECT_EQ(read.maxX, -4);
    EXPECT_EQ(read.bottom, 40);

    for (const char* bad : {"", "0,1,-1,-1,-1,-1,120,80,520", "0,1,-1,-1,-1,-1,120,80,520,",
                            "x,1,2,3,4,5,6,7,8,9", "0;1;-1;-1;-1;-1;120;80;520;480"}) {
        SWindowPlacement untouched;
        untouched.left = 77;
        EXPECT_FALSE(ParseWindowPlacement(bad, &untouched)) << bad;
        EXPECT_EQ(untouched.left, 77) << bad;
    }
}

TEST(LayoutValueTexts, FontHeightMinus12IsStoredUnsignedAndReadBack)
{
    const std::string text = FormatWindowFont(CourierFont());
    EXPECT_EQ(text, "4294967284,0,0,0,400,0,0,0,0,0,0,0,49\"Courier New\"");
    SLogFont read;
    ASSERT_TRUE(ParseWindowFont(text, &read));
    EXPECT_EQ(read.height, -12);
    EXPECT_EQ(read.weight, 400);
    EXPECT_EQ(read.pitchAndFamily, 0x31);
    EXPECT_EQ(read.faceName, "Courier New");
    // A text written by a 32-bit reader with a signed height reads the same.
    ASSERT_TRUE(ParseWindowFont("-12,0,0,0,700,1,0,0,0,0,0,0,49\"Mono\"", &read));
    EXPECT_EQ(read.height, -12);
    EXPECT_EQ(read.italic, 1);
}

TEST(LayoutValueTexts, FontWithABadNameOrFewNumbersIsIgnoredAsAWhole)
{
    const std::string numbers = "4294967284,0,0,0,700,0,0,0,0,0,0,0,49";
    const std::string longName(32, 'x');
    for (const std::string& bad :
         {numbers + "\"\"", numbers + "\"" + longName + "\"", numbers + "Courier", numbers + "\"Courier",
          numbers + "\"", std::string("1,2,3\"Courier\""), std::string("")}) {
        SLogFont font = CourierFont();
        font.weight = 123;
        EXPECT_FALSE(ParseWindowFont(bad, &font)) << bad;
        EXPECT_EQ(font.weight, 123) << bad;
        EXPECT_EQ(font.faceName, "Courier New") << bad;
    }
    SLogFont font;
    EXPECT_TRUE(ParseWindowFont(numbers + "\"" + std::string(31, 'y') + "\"", &font));
}

TEST(LayoutValueTexts, ColumnWidthsKeepWhatWasReadBeforeAShortValueEnds)
{
    SColumnDef columns[3] = {{2210, 10}, {2212, 20}, {2213, 30}};
    EXPECT_EQ(FormatHeaderWidths(columns, 3), "10,20,30");
    ASSERT_TRUE(ParseHeaderWidths("80,120,60", columns, 3));
    EXPECT_EQ(columns[0].width, 80);
    EXPECT_EQ(columns[2].width, 60);

    EXPECT_FALSE(ParseHeaderWidths("81,121", columns, 3));
    EXPECT_EQ(columns[0].width, 81);
    EXPECT_EQ(columns[1].width, 121);
    EXPECT_EQ(columns[2].width, 60);
    EXPECT_FALSE(ParseHeaderWidths("", columns, 3));
    EXPECT_FALSE(ParseHeaderWidths("5,,7", columns, 3));
    EXPECT_EQ(columns[0].width, 5);
    EXPECT_EQ(columns[1].width, 121);
}

TEST(LayoutSettings, SectionsPerCpu)
{
    const SLayoutSections cpu0 = LayoutSectionsOf(0);
    const SLayoutSections cpu1 = LayoutSectionsOf(1);
    EXPECT_EQ(cpu0.windowPos, "WindowPos");
    EXPECT_EQ(cpu0.windowFont, "WindowFont");
    EXPECT_EQ(cpu0.headerWidths, "HeaderWidths");
    EXPECT_EQ(cpu0.workspace, "Workspace");
    EXPECT_EQ(cpu1.windowPos, "WindowPos1");
    EXPECT_EQ(cpu1.windowFont, "WindowFont1");
    EXPECT_EQ(cpu1.headerWidths, "HeaderWidths1");
    EXPECT_EQ(cpu1.workspace, "Workspace1");
}

TEST(LayoutSettings, Cpu1WithoutValuesTakesCpu0sAndItsOwnWhenItHasThem)
{
    CProfileStore profile;
    CLayoutSettings cpu0(profile, 0);
    CLayoutSettings cpu1(profile, 1);
    SLogFont font;
    SColumnDef columns[2] = {{2210, 1}, {2212, 2}};
    SWindowPlacement placement;
    // A first start: nothing stored anywhere.
    EXPECT_FALSE(cpu0.LoadWindowFont("Watch", &font));
    EXPECT_FALSE(cpu1.LoadWindowFont("Watch", &font));
    EXPECT_FALSE(cpu1.LoadHeaderWidths("Watch", columns, 2));
    EXPECT_FALSE(cpu1.LoadWindowPlacement("Symbol", &placement));

    cpu0.SaveWindowFont("Watch", CourierFont());
    const SColumnDef stored[2] = {{2210, 90}, {2212, 140}};
    cpu0.SaveHeaderWidths("Watch", stored, 2);
    placement.left = 5, placement.right = 400, placement.bottom = 300;
    cpu0.SaveWindowPlacement("Symbol", placement);
    ThroughSettingsFile(&profile);

    ASSERT_TRUE(cpu1.LoadWindowFont("Watch", &font));
    EXPECT_EQ(font.faceName, "Courier New");
    EXPECT_EQ(font.height, -12);
    ASSERT_TRUE(cpu1.LoadHeaderWidths("Watch", columns, 2));
    EXPECT_EQ(columns[1].width, 140);
    SWindowPlacement read;
    ASSERT_TRUE(cpu1.LoadWindowPlacement("Symbol", &read));
    EXPECT_EQ(read.right, 400);
    EXPECT_FALSE(profile.HasSection("WindowFont1"));

    // CPU1's own value wins; a malformed own value is not replaced by CPU0's.
    SLogFont own = CourierFont();
    own.faceName = "Mono";
    cpu1.SaveWindowFont("Watch", own);
    ASSERT_TRUE(cpu1.LoadWindowFont("Watch", &font));
    EXPECT_EQ(font.faceName, "Mono");
    ASSERT_TRUE(cpu0.LoadWindowFont("Watch", &font));
    EXPECT_EQ(font.faceName, "Courier New");
    profile.WriteString("HeaderWidths1", "Watch", "70");
    EXPECT_FALSE(cpu1.LoadHeaderWidths("Watch", columns, 2));
    EXPECT_EQ(columns[0].width, 70);
}

TEST(LayoutSettings, FacadeForwardersUseTheCurrentWindowsCore)
{
    ResetFrameFacade();
    GetProfile().Clear();
    SLogFont font;
    EXPECT_FALSE(LoadPaneFont("Log", &font));  // no window
    SavePaneFont("Log", CourierFont());
    EXPECT_TRUE(GetProfile().IsEmpty());

    std::vector<std::string> journal;
    {
        CRecordingFrame cpu0(0, &journal);
        CRecordingFrame cpu1(1, &journal);
        SetCurrentMainFrame(0);
        SavePaneFont("Log", CourierFont());
        const SColumnDef columns[2] = {{2210, 33}, {2212, 44}};
        SaveColumnWidths("Breakpoints", columns, 2);
        SetCurrentMainFrame(1);
        ASSERT_TRUE(LoadPaneFont("Log", &font));
        EXPECT_EQ(font.height, -12);
        SColumnDef read[2];
        ASSERT_TRUE(LoadColumnWidths("Breakpoints", read, 2));
        EXPECT_EQ(read[1].width, 44);
        SWindowPlacement placement;
        placement.right = 10, placement.bottom = 10;
        SavePanePlacement("Global", placement);
        EXPECT_TRUE(GetProfile().HasValue("WindowPos1", "Global"));
        EXPECT_FALSE(GetProfile().HasValue("WindowPos", "Global"));
        EXPECT_TRUE(LoadPanePlacement("Global", &placement));
    }
    ResetFrameFacade();
    GetProfile().Clear();
}

TEST(DockLayoutStore, FloatingFrameRecordIsNineLittleEndianWords)
{
    SFloatingFrameRecord record{0x10, -5, 100, 550, 300, 1, 32815, 0x0F, 1};
    std::vector<uint8_t> bytes;
    WriteFloatingFrameRecord(record, &bytes);
    ASSERT_EQ(bytes.size(), kFloatingFrameRecordSize);
    EXPECT_EQ(bytes[0], 0x10);
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 8)),
              (std::vector<uint8_t>{0xFB, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(bytes[24], 32815 & 0xFF);
    EXPECT_EQ(bytes[25], 32815 >> 8);
    SFloatingFrameRecord read;
    ASSERT_TRUE(ReadFloatingFrameRecord(bytes.data(), bytes.size(), &read));
    EXPECT_EQ(read, record);
    EXPECT_FALSE(ReadFloatingFrameRecord(bytes.data(), 35, &read));
}

SDockLayout LayoutOfSize(size_t stateSize, unsigned frames)
{
    SDockLayout layout;
    for (size_t i = 0; i < stateSize; ++i)
        layout.toolkitState.push_back(static_cast<uint8_t>(i * 7 + 3));
    for (unsigned i = 0; i < frames; ++i)
        layout.floatingFrames.push_back(SFloatingFrameRecord{0, 100, 100, 550, 300, i % 2, 32815 + i, 0, 0});
    return layout;
}

TEST(DockLayoutStore, LayoutsOfEverySizeFitTheFileInPartsAndComeBackWhole)
{
    for (size_t stateSize : {size_t{0}, size_t{100}, size_t{2048}, size_t{5000}, size_t{60000}}) {
        CProfileStore profile;
        CLayoutSettings settings(profile, 1);
        const SDockLayout layout = LayoutOfSize(stateSize, 7);
        ASSERT_TRUE(settings.SaveDockLayout(layout)) << stateSize;
        ThroughSettingsFile(&profile);
        for (unsigned part = 0; profile.HasValue("Workspace1", "DockLayout" + std::to_string(part)); ++part) {
            std::vector<uint8_t> data;
            profile.GetBinary("Workspace1", "DockLayout" + std::to_string(part), &data);
            EXPECT_LE(data.size(), kProfileDataLimit);
        }
        SDockLayout read;
        ASSERT_TRUE(settings.LoadDockLayout(&read)) << stateSize;
        EXPECT_EQ(read, layout) << stateSize;
        EXPECT_FALSE(profile.HasSection("Workspace"));
    }
}

TEST(DockLayoutStore, ALayoutTooLargeIsNotWrittenAndTheStoredOneStays)
{
    CProfileStore profile;
    CLayoutSettings settings(profile, 0);
    const SDockLayout stored = LayoutOfSize(3000, 2);
    ASSERT_TRUE(settings.SaveDockLayout(stored));
    EXPECT_FALSE(settings.SaveDockLayout(LayoutOfSize(kDockLayoutPartLimit * kProfileDataLimit, 0)));
    SDockLayout read;
    ASSERT_TRUE(settings.LoadDockLayout(&read));
    EXPECT_EQ(read, stored);
    // A smaller layout leaves no parts of the larger one behind.
    ASSERT_TRUE(settings.SaveDockLayout(LayoutOfSize(10, 0)));
    EXPECT_FALSE(profile.HasValue("Workspace", "DockLayout1"));
}

TEST(DockLayoutStore, ACutOrChangedLayoutReadsAsNoneAndTheRestStays)
{
    struct SDamage {
        const char* what;
        void (*apply)(CProfileStore&);
    };
    const SDamage damages[] = {
        {"changed byte",
         [](CProfileStore& p) {
             std::vector<uint8_t> data;
             p.GetBinary("Workspace", "DockLayout1", &data);
             data[10] ^= 0x40;
             p.WriteBinary("Workspace", "DockLayout1", data.data(), data.size());
         }},
        {"missing part", [](CProfileStore& p) { p.DeleteValue("Workspace", "DockLayout2"); }},
        {"short part",
         [](CProfileStore& p) {
             std::vector<uint8_t> data;
             p.GetBinary("Workspace", "DockLayout0", &data);
             p.WriteBinary("Workspace", "DockLayout0", data.data(), data.size() - 1);
         }},
        {"size too large", [](CProfileStore& p) { p.WriteInt("Workspace", "DockLayoutSize", 0xFFFFFFFF); }},
        {"size as text", [](CProfileStore& p) { p.WriteString("Workspace", "DockLayoutSize", "4000"); }},
        {"no checksum", [](CProfileStore& p) { p.DeleteValue("Workspace", "DockLayoutCheck"); }},
    };
    for (const SDamage& damage : damages) {
        CProfileStore profile;
        CLayoutSettings settings(profile, 0);
        ASSERT_TRUE(settings.SaveDockLayout(LayoutOfSize(5000, 3)));
        settings.SaveWindowFont(kAllViewsFontEntry, CourierFont());
        profile.WriteString("Setup", "Type", "SH7750");
        damage.apply(profile);
        SDockLayout read;
        EXPECT_FALSE(settings.LoadDockLayout(&read)) << damage.what;
        SLogFont font;
        EXPECT_TRUE(settings.LoadWindowFont(kAllViewsFontEntry, &font)) << damage.what;
        EXPECT_EQ(profile.GetString("Setup", "Type"), "SH7750") << damage.what;
    }
}

TEST(DockLayoutStore, DecodingRefusesAnythingButOneWholeLayout)
{
    const std::vector<uint8_t> bytes = EncodeDockLayout(LayoutOfSize(40, 2));
    SDockLayout read;
    ASSERT_TRUE(DecodeDockLayout(bytes.data(), bytes.size(), &read));
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(DecodeDockLayout(bytes.data(), cut, &read)) << cut;
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(DecodeDockLayout(longer.data(), longer.size(), &read));
    std::vector<uint8_t> hugeState = bytes;
    hugeState[8] = 0xFF, hugeState[9] = 0xFF, hugeState[10] = 0xFF, hugeState[11] = 0xFF;
    EXPECT_FALSE(DecodeDockLayout(hugeState.data(), hugeState.size(), &read));
}

TEST(ToolBarTable, RowsButtonsAndPromptsOfTheFourToolbars)
{
    struct SExpected {
        EToolBar toolBar;
        uint32_t controlId;
        const char* caption;
        std::vector<uint32_t> buttons;
        bool visible;
    };
    const SExpected expected[] = {
        {EToolBar::File, 130, "File", {32781, 32782, 32785, 32799, 0, 33047, 32787, 33048}, true},
        {EToolBar::Execution,
         131,
         "Execution",
         {32797, 0, 0, 32791, 32792, 32793, 32794, 32795, 32796},
         true},
        {EToolBar::View, 132, "View", {32802, 32804, 32803, 32806, 32807, 32808, 33037, 32809}, true},
        {EToolBar::MasterControl,
         134,
         "Master Control",
         {33024, 0, 0, 33025, 33026, 33027, 33028, 0, 33029, 33030, 33031, 0, 33032, 33033},
         false},
    };
    ASSERT_EQ(ToolBarTable().size(), std::size(expected));
    for (const SExpected& row : expected) {
        const SToolBarRow& actual = ToolBarRow(row.toolBar);
        EXPECT_EQ(actual.controlId, row.controlId);
        EXPECT_EQ(LoadResourceString(actual.captionId), row.caption);
        EXPECT_EQ(actual.imageId, actual.captionId);
        EXPECT_EQ(std::vector<uint32_t>(actual.buttons.begin(), actual.buttons.end()), row.buttons);
        EXPECT_EQ(actual.visibleAtCreation, row.visible);
        EXPECT_EQ(FindToolBarByControlId(row.controlId), &actual);
        for (uint32_t command : row.buttons) {
            if (command == 0)
                continue;
            const SCommandPrompt prompt = CommandPrompt(command);
            EXPECT_FALSE(prompt.prompt.empty()) << command;
            EXPECT_FALSE(prompt.tooltip.empty()) << command;
            EXPECT_EQ(prompt.tooltip.find('\n'), std::string::npos) << command;
        }
    }
    EXPECT_EQ(CommandPrompt(33025).prompt, "Start or Resume multi core execution");
    EXPECT_EQ(CommandPrompt(33025).tooltip, "Master Run");
    EXPECT_EQ(CommandPrompt(32935).tooltip, "Previous View Point");
    EXPECT_TRUE(CommandPrompt(1).prompt.empty());
}

TEST(ToolBarTable, StringTableStaysInAscendingOrder)
{
    int count = 0;
    const SStringEntry* table = GetStringTable(&count);
    for (int i = 1; i < count; ++i)
        EXPECT_LT(table[i - 1].id, table[i].id) << table[i].id;
}

}  // namespace
