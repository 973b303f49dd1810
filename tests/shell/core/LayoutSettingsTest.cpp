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

#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

namespace {

// The sample font of these tests. Its negative height and its pitch value 0x31, stored as 49, are
// the parts whose text differs from the way they are written here.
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
    // Going through the bytes means that a value the file format cannot keep fails the test, where
    // reading straight from the store would hide it.
    const std::vector<uint8_t> image = SerializeProfile(profile->Snapshot());
    profile->Replace(ParseProfile(image.data(), image.size()));
}

TEST(LayoutValueTexts, PlacementHasTenNumbersAndNeedsAllOfThem)
{
    SWindowPlacement placement;
    placement.flags = 0;
    placement.showCommand = 1;
    placement.left = 120, placement.top = 80, placement.right = 520, placement.bottom = 480;
    // The text starts with the flags and the show command and ends with left, top, right and
    // bottom. The four numbers between them are positions, which stay at -1 when not set.
    EXPECT_EQ(FormatWindowPlacement(placement), "0,1,-1,-1,-1,-1,120,80,520,480");

    SWindowPlacement read;
    // Spaces after a comma are accepted. The distinct values -4 and -5 show that maxX comes from
    // the fifth number.
    ASSERT_TRUE(ParseWindowPlacement("2, 3,-1,-1,-4,-5, 10,20,30,40", &read));
    EXPECT_EQ(read.flags, 2u);
    EXPECT_EQ(read.showCommand, 3u);
    EXPECT_EQ(read.maxX, -4);
    EXPECT_EQ(read.bottom, 40);

    // In order: an empty text, nine numbers, nine numbers with a trailing comma, a first field
    // that is no number, and the wrong separator.
    for (const char* bad : {"", "0,1,-1,-1,-1,-1,120,80,520", "0,1,-1,-1,-1,-1,120,80,520,",
                            "x,1,2,3,4,5,6,7,8,9", "0;1;-1;-1;-1;-1;120;80;520;480"}) {
        SWindowPlacement untouched;
        // A marker value: parsing must not write to the output until all ten numbers have been
        // read.
        untouched.left = 77;
        EXPECT_FALSE(ParseWindowPlacement(bad, &untouched)) << bad;
        EXPECT_EQ(untouched.left, 77) << bad;
    }
}

TEST(LayoutValueTexts, FontHeightMinus12IsStoredUnsignedAndReadBack)
{
    const std::string text = FormatWindowFont(CourierFont());
    // The height is written as 2^32 - 12 = 4294967284. Thirteen numbers come first, with the
    // weight fifth and the pitch value last, and the quoted name follows without a comma.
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
    // Italic is the sixth number, right after the weight.
    EXPECT_EQ(read.italic, 1);
}

TEST(LayoutValueTexts, FontWithABadNameOrFewNumbersIsIgnoredAsAWhole)
{
    const std::string numbers = "4294967284,0,0,0,700,0,0,0,0,0,0,0,49";
    // One character too long: a name of 31 characters is the longest that is accepted, as the last
    // check of this test shows.
    const std::string longName(32, 'x');
    // The bad texts are an empty name, a name too long, a name without quotes, a name without its
    // closing quote, a lone quote, too few numbers and an empty text.
    for (const std::string& bad :
         {numbers + "\"\"", numbers + "\"" + longName + "\"", numbers + "Courier", numbers + "\"Courier",
          numbers + "\"", std::string("1,2,3\"Courier\""), std::string("")}) {
        SLogFont font = CourierFont();
        // Differs from the 700 in the texts, so a parser that stored the numbers before it
        // rejected the name would be noticed.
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

    // Unlike placements and fonts, widths are stored as they are read. Two numbers for three
    // columns answer false, yet the first two columns have changed and the third keeps its 60.
    EXPECT_FALSE(ParseHeaderWidths("81,121", columns, 3));
    EXPECT_EQ(columns[0].width, 81);
    EXPECT_EQ(columns[1].width, 121);
    EXPECT_EQ(columns[2].width, 60);
    EXPECT_FALSE(ParseHeaderWidths("", columns, 3));
    // Reading stops at the empty field: 5 is stored, the second column keeps 121, and the 7 behind
    // the gap is not used.
    EXPECT_FALSE(ParseHeaderWidths("5,,7", columns, 3));
    EXPECT_EQ(columns[0].width, 5);
    EXPECT_EQ(columns[1].width, 121);
}

TEST(LayoutSettings, SectionsPerCpu)
{
    // CPU0's sections have plain names and CPU1's add a 1, so both windows can share one settings
    // file.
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
    // Both objects work on the same store and differ only in the core, which is what lets CPU1
    // find CPU0's values.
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
    // Falling back only reads. Copying the value into CPU1's section would cut it off from later
    // changes to CPU0's.
    EXPECT_FALSE(profile.HasSection("WindowFont1"));

    // CPU1's own value wins; a malformed own value is not replaced by CPU0's.
    SLogFont own = CourierFont();
    own.faceName = "Mono";
    cpu1.SaveWindowFont("Watch", own);
    ASSERT_TRUE(cpu1.LoadWindowFont("Watch", &font));
    EXPECT_EQ(font.faceName, "Mono");
    ASSERT_TRUE(cpu0.LoadWindowFont("Watch", &font));
    EXPECT_EQ(font.faceName, "Courier New");
    // One width where two are needed. CPU0 still holds the good text "90,140", but the fallback is
    // for a missing value, not for a bad one.
    profile.WriteString("HeaderWidths1", "Watch", "70");
    EXPECT_FALSE(cpu1.LoadHeaderWidths("Watch", columns, 2));
    // The failed load has already replaced the first width, 90 from the earlier load, with 70.
    EXPECT_EQ(columns[0].width, 70);
}

TEST(LayoutSettings, FacadeForwardersUseTheCurrentWindowsCore)
{
    // The facade and the profile are shared by the whole test program, so both are emptied before
    // and after this test.
    ResetFrameFacade();
    GetProfile().Clear();
    SLogFont font;
    EXPECT_FALSE(LoadPaneFont("Log", &font));  // no window
    // Without a window there is no core to pick a section by, so the save must write nothing.
    SavePaneFont("Log", CourierFont());
    EXPECT_TRUE(GetProfile().IsEmpty());

    std::vector<std::string> journal;
    {
        // The frames live in an inner block so that they are destroyed before the facade is reset
        // below.
        CRecordingFrame cpu0(0, &journal);
        CRecordingFrame cpu1(1, &journal);
        SetCurrentMainFrame(0);
        SavePaneFont("Log", CourierFont());
        const SColumnDef columns[2] = {{2210, 33}, {2212, 44}};
        SaveColumnWidths("Breakpoints", columns, 2);
        SetCurrentMainFrame(1);
        // CPU1 is current and has stored no font, so this value arrives through the fallback to
        // CPU0's section.
        ASSERT_TRUE(LoadPaneFont("Log", &font));
        EXPECT_EQ(font.height, -12);
        SColumnDef read[2];
        ASSERT_TRUE(LoadColumnWidths("Breakpoints", read, 2));
        EXPECT_EQ(read[1].width, 44);
        SWindowPlacement placement;
        placement.right = 10, placement.bottom = 10;
        // Saving does not follow the fallback: the value goes to the current window's own section
        // and leaves CPU0's alone.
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
    // Each field takes four bytes, 36 in all. The values are chosen to show byte order and sign:
    // -5 must become FB FF FF FF, and 32815 is 0x802F.
    SFloatingFrameRecord record{0x10, -5, 100, 550, 300, 1, 32815, 0x0F, 1};
    std::vector<uint8_t> bytes;
    WriteFloatingFrameRecord(record, &bytes);
    ASSERT_EQ(bytes.size(), kFloatingFrameRecordSize);
    EXPECT_EQ(bytes[0], 0x10);
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 8)),
              (std::vector<uint8_t>{0xFB, 0xFF, 0xFF, 0xFF}));
    // The seventh word starts at byte 6 * 4 = 24, so 0x2F comes first and 0x80 after it.
    EXPECT_EQ(bytes[24], 32815 & 0xFF);
    EXPECT_EQ(bytes[25], 32815 >> 8);
    SFloatingFrameRecord read;
    ASSERT_TRUE(ReadFloatingFrameRecord(bytes.data(), bytes.size(), &read));
    EXPECT_EQ(read, record);
    // One byte less than a record is refused.
    EXPECT_FALSE(ReadFloatingFrameRecord(bytes.data(), 35, &read));
}

// A layout of the given numbers of pane places and frame records, every value in range.
SDockLayout LayoutOfSize(size_t paneCount, unsigned frames)
{
    SDockLayout layout;
    for (size_t i = 0; i < paneCount; ++i) {
        const uint32_t n = static_cast<uint32_t>(i);
        // The remainders keep the small fields inside their ranges, for example n % 5 below the 5
        // that the range test refuses as an area. Pane 0 sits on two limits at once, with width 1
        // and height kDockExtentLimit. The ids count upwards because a repeated id would make the
        // whole layout unreadable.
        layout.panes.push_back(SPanePlace{32800 + n, n % 5, n % 7, n % 2, n % 3, n % 2, (n / 3) % 2,
                                          1 + n * 13, kDockExtentLimit - n});
    }
    // A layout without panes gets no toolbars either, so a size of zero leaves nothing but the
    // frame records.
    for (uint32_t i = 0; i < 4 && paneCount > 0; ++i)
        layout.toolBars.push_back(SToolBarPlace{59392 + i, i, i / 2, i % 2, i == 3 ? 1u : 0u});
    for (unsigned i = 0; i < frames; ++i)
        layout.floatingFrames.push_back(SFloatingFrameRecord{0, 100, 100, 550, 300, i % 2, 32815 + i, 0, 0});
    return layout;
}

TEST(DockLayoutStore, LayoutsOfEverySizeFitTheFileInPartsAndComeBackWhole)
{
    // Covers no panes at all, one, a usual number and the largest number allowed.
    for (size_t stateSize : {size_t{0}, size_t{1}, size_t{16}, size_t{kDockPlaceLimit}}) {
        CProfileStore profile;
        CLayoutSettings settings(profile, 1);
        // At the limit, 200 frame records add 200 * 36 = 7200 bytes to the places.
        const SDockLayout layout = LayoutOfSize(stateSize, stateSize == kDockPlaceLimit ? 200 : 7);
        ASSERT_TRUE(settings.SaveDockLayout(layout)) << stateSize;
        ThroughSettingsFile(&profile);
        // Parts are numbered from 0 without gaps, so the first missing name ends the loop. Each
        // stored part has to respect the size limit for one value.
        for (unsigned part = 0; profile.HasValue("Workspace1", "DockLayout" + std::to_string(part)); ++part) {
            std::vector<uint8_t> data;
            profile.GetBinary("Workspace1", "DockLayout" + std::to_string(part), &data);
            EXPECT_LE(data.size(), kProfileDataLimit);
        }
        SDockLayout read;
        ASSERT_TRUE(settings.LoadDockLayout(&read)) << stateSize;
        EXPECT_EQ(read, layout) << stateSize;
        // The layout belongs to CPU1, so nothing may turn up in CPU0's section.
        EXPECT_FALSE(profile.HasSection("Workspace"));
    }
}

TEST(DockLayoutStore, ALayoutTooLargeIsNotWrittenAndTheStoredOneStays)
{
    CProfileStore profile;
    CLayoutSettings settings(profile, 0);
    const SDockLayout stored = LayoutOfSize(60, 70);
    ASSERT_TRUE(settings.SaveDockLayout(stored));
    // The division gives the number of 36-byte records that fit into all the parts together; one
    // more exceeds the space whatever the rounding. The save has to find this out before it
    // touches the stored parts, or the layout read back below would be damaged.
    EXPECT_FALSE(settings.SaveDockLayout(LayoutOfSize(0, kDockLayoutPartLimit * kProfileDataLimit / 36 + 1)));
    SDockLayout read;
    ASSERT_TRUE(settings.LoadDockLayout(&read));
    EXPECT_EQ(read, stored);
    // A smaller layout leaves no parts of the larger one behind.
    ASSERT_TRUE(settings.SaveDockLayout(LayoutOfSize(10, 0)));
    // Ten panes fit into part 0, so a part 1 found here would be left over from the larger layout.
    EXPECT_FALSE(profile.HasValue("Workspace", "DockLayout1"));
}

TEST(DockLayoutStore, ACutOrChangedLayoutReadsAsNoneAndTheRestStays)
{
    struct SDamage {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*apply)(CProfileStore&);
    };
    const SDamage damages[] = {
        {"changed byte",
         [](CProfileStore& p) {
             std::vector<uint8_t> data;
             p.GetBinary("Workspace", "DockLayout1", &data);
             // Flips a single bit and keeps the length, so comparing sizes would not notice this
             // damage.
             data[10] ^= 0x40;
             p.WriteBinary("Workspace", "DockLayout1", data.data(), data.size());
         }},
        {"missing part", [](CProfileStore& p) { p.DeleteValue("Workspace", "DockLayout2"); }},
        {"short part",
         [](CProfileStore& p) {
             std::vector<uint8_t> data;
             p.GetBinary("Workspace", "DockLayout0", &data);
             // One byte is missing from the first part while the stored size still states the full
             // length.
             p.WriteBinary("Workspace", "DockLayout0", data.data(), data.size() - 1);
         }},
        {"size too large", [](CProfileStore& p) { p.WriteInt("Workspace", "DockLayoutSize", 0xFFFFFFFF); }},
        {"size as text", [](CProfileStore& p) { p.WriteString("Workspace", "DockLayoutSize", "4000"); }},
        {"no checksum", [](CProfileStore& p) { p.DeleteValue("Workspace", "DockLayoutCheck"); }},
    };
    for (const SDamage& damage : damages) {
        // Every damage starts from a fresh store, so each has to be detected by itself.
        CProfileStore profile;
        CLayoutSettings settings(profile, 0);
        // The 120 frame records alone take 4320 bytes. The layout has to be long enough to reach
        // DockLayout2, since the damages above change or delete parts 0 to 2.
        ASSERT_TRUE(settings.SaveDockLayout(LayoutOfSize(40, 120)));
        // The font shares the profile with the layout, as does the setup value after it. Both must
        // still be readable, because a bad layout may cost the user the layout but not the other
        // settings.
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
    EXPECT_EQ(read, LayoutOfSize(40, 2));
    // Tries every shorter length, from empty to one byte short, so that no field boundary can pass
    // for the end of a layout.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(DecodeDockLayout(bytes.data(), cut, &read)) << cut;
    std::vector<uint8_t> longer = bytes;
    // A single byte after the layout is refused too: the length has to match exactly.
    longer.push_back(0);
    EXPECT_FALSE(DecodeDockLayout(longer.data(), longer.size(), &read));
    std::vector<uint8_t> hugeCount = bytes;
    // These four bytes together read as 0xFFFFFFFF, a count far beyond what the buffer holds.
    // Decoding must fail on it instead of reading or allocating for that many entries.
    hugeCount[8] = 0xFF, hugeCount[9] = 0xFF, hugeCount[10] = 0xFF, hugeCount[11] = 0xFF;
    EXPECT_FALSE(DecodeDockLayout(hugeCount.data(), hugeCount.size(), &read));
}

// Every value of a place is checked before a window may use it: one value out of range, or a
// pane or toolbar named twice, and the whole layout reads as none.
TEST(DockLayoutStore, PlacesOutOfRangeRefuseTheWholeLayout)
{
    struct SCase {
        const char* what;
        void (*damage)(SDockLayout&);
    };
    // Each entry spoils one value and leaves the rest valid. Several sit right at the edge, such
    // as area 5, a group equal to kDockPlaceLimit and a height one above kDockExtentLimit, while
    // 0x80000000 would turn negative if it were taken as signed.
    const SCase cases[] = {
        {"pane area", [](SDockLayout& l) { l.panes[3].area = 5; }},
        {"group", [](SDockLayout& l) { l.panes[3].group = kDockPlaceLimit; }},
        {"across flag", [](SDockLayout& l) { l.panes[3].across = 2; }},
        {"tab", [](SDockLayout& l) { l.panes[3].tab = 0x80000000u; }},
        {"front flag", [](SDockLayout& l) { l.panes[3].front = 7; }},
        {"hidden flag", [](SDockLayout& l) { l.panes[3].hidden = 0xFFFFFFFFu; }},
        {"zero width", [](SDockLayout& l) { l.panes[3].width = 0; }},
        {"huge height", [](SDockLayout& l) { l.panes[3].height = kDockExtentLimit + 1; }},
        {"pane twice", [](SDockLayout& l) { l.panes[5].paneId = l.panes[2].paneId; }},
        {"toolbar area", [](SDockLayout& l) { l.toolBars[1].area = kDockAreaFloating; }},
        {"toolbar line", [](SDockLayout& l) { l.toolBars[1].line = kDockPlaceLimit; }},
        {"toolbar order", [](SDockLayout& l) { l.toolBars[1].order = 1000; }},
        {"toolbar hidden flag", [](SDockLayout& l) { l.toolBars[1].hidden = 2; }},
        {"toolbar twice", [](SDockLayout& l) { l.toolBars[0].toolBarId = l.toolBars[2].toolBarId; }},
    };
    for (const SCase& c : cases) {
        // Sixteen panes and the four toolbars that come with them cover every index the damages
        // use.
        SDockLayout layout = LayoutOfSize(16, 1);
        c.damage(layout);
        EXPECT_FALSE(IsDockLayoutInRange(layout)) << c.what;
        // Asserts the same refusal for the bytes as for the layout in memory, so stored data
        // cannot get past the range check.
        const std::vector<uint8_t> bytes = EncodeDockLayout(layout);
        SDockLayout read;
        EXPECT_FALSE(DecodeDockLayout(bytes.data(), bytes.size(), &read)) << c.what;
    }
}

// A layout kept in the older form, the toolkit's own state bytes, reads as none (the first
// layout is used); the rest of the file reads as before.
TEST(DockLayoutStore, TheOlderFormWithToolkitStateReadsAsNone)
{
    CProfileStore profile;
    // Binary mode keeps the bytes as they are on platforms that translate line ends.
    std::ifstream file(TEVRIN_FIXTURES "/layout/toolkit-state-crash.tvi", std::ios::binary);
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function instead of a vector.
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    profile.Replace(ParseProfile(image.data(), image.size()));
    // Guards against an empty success: if the fixture could not be opened, the profile would hold
    // no layout and the refusal below would prove nothing.
    ASSERT_TRUE(profile.HasValue("Workspace", "DockLayout0"));
    SDockLayout read;
    EXPECT_FALSE(CLayoutSettings(profile, 0).LoadDockLayout(&read));
}

// Stored rectangles are measured in 64 bits: a size outside 1..INT_MAX is refused.
TEST(DockLayoutStore, RectangleSizesOutsideTheIntRangeAreRefused)
{
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max(), kMin = std::numeric_limits<int32_t>::min();
    struct SCase {
        int32_t left, top, right, bottom;
        bool usable;
    };
    // A width from -1 to kMax - 1 is exactly INT_MAX and passes; from -2 to kMax it is two more
    // and fails. In 32 bits the last case, kMin - kMax, would wrap round to 1 and look usable,
    // which is why the sizes are measured in 64 bits. Equal or swapped edges give zero or negative
    // sizes and are refused as well.
    const SCase cases[] = {
        {0, 0, 100, 50, true},      {-2, 0, kMax, 10, false},        {0, -2, 10, kMax, false},
        {kMin, 0, kMax, 10, false}, {-1, 0, kMax - 1, 10, true},     {5, 5, 5, 10, false},
        {10, 0, 5, 10, false},      {kMax, kMax, kMin, kMin, false},
    };
    for (const SCase& c : cases) {
        int width = 0, height = 0;
        EXPECT_EQ(RectangleSize(c.left, c.top, c.right, c.bottom, &width, &height), c.usable)
            << c.left << "," << c.top << "," << c.right << "," << c.bottom;
        // The size is compared for usable rectangles only; what the outputs hold after a refusal
        // is not laid down here.
        if (c.usable) {
            EXPECT_EQ(int64_t{width}, int64_t{c.right} - c.left);
        }
    }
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
    // A 0 among the buttons is a place without a command, and two may follow each other. Master
    // Control is the one row not shown at creation.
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
    // Equal counts ensure that a toolbar added to the table has to be added here as well.
    ASSERT_EQ(ToolBarTable().size(), std::size(expected));
    for (const SExpected& row : expected) {
        const SToolBarRow& actual = ToolBarRow(row.toolBar);
        EXPECT_EQ(actual.controlId, row.controlId);
        EXPECT_EQ(LoadResourceString(actual.captionId), row.caption);
        EXPECT_EQ(actual.imageId, actual.captionId);
        EXPECT_EQ(std::vector<uint32_t>(actual.buttons.begin(), actual.buttons.end()), row.buttons);
        EXPECT_EQ(actual.visibleAtCreation, row.visible);
        // Compares addresses: the lookup must return the table's own row, not an equal copy.
        EXPECT_EQ(FindToolBarByControlId(row.controlId), &actual);
        for (uint32_t command : row.buttons) {
            // Zero entries carry no command, so they have no prompt to look up.
            if (command == 0)
                continue;
            const SCommandPrompt prompt = CommandPrompt(command);
            EXPECT_FALSE(prompt.prompt.empty()) << command;
            EXPECT_FALSE(prompt.tooltip.empty()) << command;
            // The tooltip must come out as one line, apart from the longer prompt.
            EXPECT_EQ(prompt.tooltip.find('\n'), std::string::npos) << command;
        }
    }
    EXPECT_EQ(CommandPrompt(33025).prompt, "Start or Resume multi core execution");
    EXPECT_EQ(CommandPrompt(33025).tooltip, "Master Run");
    EXPECT_EQ(CommandPrompt(32935).tooltip, "Previous View Point");
    // An id without a prompt gives empty texts, not an error.
    EXPECT_TRUE(CommandPrompt(1).prompt.empty());
}

TEST(ToolBarTable, StringTableStaysInAscendingOrder)
{
    int count = 0;
    const SStringEntry* table = GetStringTable(&count);
    // Each entry is compared with the one before it, hence the start at 1. The comparison is
    // strict, so an id used twice fails as well as one out of order.
    for (int i = 1; i < count; ++i)
        EXPECT_LT(table[i - 1].id, table[i].id) << table[i].id;
}

}  // namespace
