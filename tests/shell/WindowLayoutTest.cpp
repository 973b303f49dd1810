// The main window's toolbars and its layout through the settings file: pane places, floating
// panes shown or hidden as saved, hidden toolbars, the common font, the window placement, and
// the first layout when the stored one cannot be used.

#include "QtTestSupport.h"

#include "foundation/AppMessages.h"
#include "shell/MainWindow.h"
#include "shell/ToolBars.h"
#include "shell/WindowLayout.h"
#include "shell/core/FrameFacade.h"
#include "shell/core/ProfileStore.h"
#include "shell/core/SettingsFile.h"
#include "support/TimeScale.h"
#include "views/data/MemoryBar.h"

#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>

namespace {

class WindowLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApplication();
        ResetFrameFacade();
        GetProfile().Clear();
        SetToolBarMirroring(false);
    }
    void TearDown() override
    {
        frame.reset();
        ResetFrameFacade();
        GetProfile().Clear();
    }

    // A window as start-up makes it: created, then its settings loaded and shown.
    void OpenWindow()
    {
        frame = std::make_unique<CMainFrame>(0);
        ASSERT_TRUE(frame->PostCreate(1));
        ASSERT_TRUE(frame->isVisible());
    }
    // The window closed (which saves its settings) and the profile through the settings file.
    void CloseWindowThroughSettingsFile()
    {
        frame->close();
        frame.reset();
        const SProfileKey before = GetProfile().Snapshot();
        const std::vector<uint8_t> image = SerializeProfile(before);
        GetProfile().Replace(ParseProfile(image.data(), image.size()));
        ASSERT_EQ(GetProfile().Snapshot(), before);
    }

    std::unique_ptr<CMainFrame> frame;
};

TEST_F(WindowLayoutTest, ToolbarsCarryTheirButtonsPromptsAndTooltips)
{
    OpenWindow();
    struct SExpected {
        EToolBar toolBar;
        int buttons;
        int separators;
    };
    for (const SExpected& expected :
         {SExpected{EToolBar::File, 7, 1}, SExpected{EToolBar::Execution, 7, 2},
          SExpected{EToolBar::View, 8, 0}, SExpected{EToolBar::MasterControl, 10, 4}}) {
        CMFCToolBarEx* bar = frame->ToolBarOf(expected.toolBar);
        int buttons = 0, separators = 0;
        for (QAction* action : bar->actions()) {
            if (action->isSeparator()) {
                ++separators;
                continue;
            }
            ++buttons;
            EXPECT_FALSE(action->icon().isNull());
            EXPECT_FALSE(action->toolTip().isEmpty());
            EXPECT_FALSE(action->statusTip().isEmpty());
        }
        EXPECT_EQ(buttons, expected.buttons) << bar->windowTitle().toStdString();
        EXPECT_EQ(separators, expected.separators) << bar->windowTitle().toStdString();
    }
    QAction* run = frame->ToolBarOf(EToolBar::Execution)->ButtonAction(32791);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->toolTip(), "Run");
    EXPECT_EQ(run->statusTip(), "Start or resume execution");
    EXPECT_EQ(frame->ToolBarOf(EToolBar::MasterControl)->ButtonAction(33026)->toolTip(), "Master Break");
    EXPECT_TRUE(frame->MasterToolBar()->isHidden());
    EXPECT_EQ(GetMasterToolBar(0), frame->MasterToolBar());
    EXPECT_FALSE(frame->MasterToolBar()->CanBeClosed());
}

// Every menu command and every control of a memory pane's bar puts its prompt into the status bar
// when the pointer comes over it.
TEST_F(WindowLayoutTest, MenuCommandsAndMemoryBarControlsShowStatusPrompts)
{
    OpenWindow();
    std::vector<QMenu*> menus;
    for (QAction* top : frame->menuBar()->actions())
        if (top->menu())
            menus.push_back(top->menu());
    int commands = 0;
    for (size_t i = 0; i < menus.size(); ++i)
        for (QAction* action : menus[i]->actions()) {
            if (action->menu())
                menus.push_back(action->menu());
            if (action->isSeparator() || action->menu() || !action->data().isValid())
                continue;
            ++commands;
            EXPECT_FALSE(action->statusTip().isEmpty())
                << action->data().toUInt() << " " << action->text().toStdString();
        }
    EXPECT_GT(commands, 40);

    frame->Dock(EPane::Memory1)->show();
    frame->Dock(EPane::Memory1)->raise();
    CMemoryBar* bar = frame->Dock(EPane::Memory1)->findChild<CMemoryBar*>();
    ASSERT_NE(bar, nullptr);
    const std::pair<const char*, const char*> prompts[] = {{"memorySymbol", "Show Symbol Window"},
                                                           {"memoryDump", "Dump Memories"},
                                                           {"memoryAddress", "Memory Start Address"},
                                                           {"memoryBytes", "Memory Byte Count"},
                                                           {"memoryType", "Data Type"}};
    for (const auto& [name, prompt] : prompts) {
        QWidget* control = bar->findChild<QWidget*>(name);
        ASSERT_NE(control, nullptr) << name;
        if (auto* box = qobject_cast<QComboBox*>(control); box && box->lineEdit())
            control = box->lineEdit();
        frame->statusBar()->clearMessage();
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(control, &enter);
        EXPECT_EQ(frame->statusBar()->currentMessage().toStdString(), prompt) << name;
    }
}

TEST_F(WindowLayoutTest, ViewButtonsAndToolbarTogglesShowAndHide)
{
    OpenWindow();
    // The Log button of the View toolbar hides the pane, a second press shows it again.
    QAction* log = frame->ToolBarOf(EToolBar::View)->ButtonAction(32809);
    log->trigger();
    EXPECT_TRUE(frame->Dock(EPane::Log)->isHidden());
    log->trigger();
    EXPECT_FALSE(frame->Dock(EPane::Log)->isHidden());
    // Memory 2 shown from its command comes up floating at its place.
    frame->ExecuteCommand(32815);
    EXPECT_TRUE(frame->Dock(EPane::Memory2)->isVisible());
    EXPECT_TRUE(frame->Dock(EPane::Memory2)->isFloating());
    // The View menu's toolbar toggles.
    frame->ExecuteCommand(32812);
    EXPECT_TRUE(frame->ToolBarOf(EToolBar::View)->isHidden());
    frame->ExecuteCommand(32812);
    EXPECT_FALSE(frame->ToolBarOf(EToolBar::View)->isHidden());
    frame->ExecuteCommand(32810);
    EXPECT_TRUE(frame->ToolBarOf(EToolBar::File)->isHidden());
}

TEST_F(WindowLayoutTest, LayoutRoundTripThroughTheSettingsFileRestoresTheSameWindow)
{
    OpenWindow();
    // Registers floats visible, Memory 3 floats visible, Memory 5 is shown and then hidden again,
    // Functions moves to the right; the View toolbar is hidden; a common font is chosen.
    QDockWidget* registers = frame->Dock(EPane::Registers);
    registers->setFloating(true);
    registers->setGeometry(300, 200, 320, 240);
    frame->ExecuteCommand(32816);  // Memory 3
    frame->Dock(EPane::Memory3)->setGeometry(150, 420, 400, 180);
    frame->ExecuteCommand(32818);  // Memory 5
    frame->ExecuteCommand(32818);
    frame->addDockWidget(Qt::RightDockWidgetArea, frame->Dock(EPane::Functions));
    frame->ExecuteCommand(32812);
    SLogFont font;
    font.height = -12;
    font.weight = 700;
    font.pitchAndFamily = 0x31;
    font.faceName = "DejaVu Sans Mono";
    frame->SetCommonViewFont(font);
    frame->setGeometry(40, 30, 900, 650);
    const SDockLayout saved = frame->CaptureDockLayout();
    CloseWindowThroughSettingsFile();

    EXPECT_TRUE(GetProfile().HasValue("Workspace", "DockLayout0"));
    EXPECT_TRUE(GetProfile().HasValue("WindowFont", "All Views"));
    OpenWindow();
    ASSERT_TRUE(frame->Dock(EPane::Registers)->isFloating());
    EXPECT_TRUE(frame->Dock(EPane::Registers)->isVisible());
    EXPECT_EQ(frame->Dock(EPane::Registers)->geometry(), QRect(300, 200, 320, 240));
    EXPECT_TRUE(frame->Dock(EPane::Memory3)->isVisible());
    EXPECT_EQ(frame->Dock(EPane::Memory3)->geometry(), QRect(150, 420, 400, 180));
    EXPECT_TRUE(frame->Dock(EPane::Memory5)->isFloating());
    EXPECT_FALSE(frame->Dock(EPane::Memory5)->isVisible());
    EXPECT_FALSE(frame->Dock(EPane::Memory2)->isVisible());
    EXPECT_EQ(frame->dockWidgetArea(frame->Dock(EPane::Functions)), Qt::RightDockWidgetArea);
    EXPECT_EQ(frame->dockWidgetArea(frame->Dock(EPane::Watch)), Qt::BottomDockWidgetArea);
    EXPECT_TRUE(frame->ToolBarOf(EToolBar::View)->isHidden());
    EXPECT_FALSE(frame->ToolBarOf(EToolBar::File)->isHidden());
    EXPECT_TRUE(frame->MasterToolBar()->isHidden());
    EXPECT_EQ(frame->CommonViewFont().faceName, "DejaVu Sans Mono");
    EXPECT_EQ(frame->CommonViewFont().height, -12);
    EXPECT_EQ(frame->CaptureDockLayout().floatingFrames, saved.floatingFrames);
}

TEST_F(WindowLayoutTest, UnusableStoredLayoutGivesTheFirstLayoutAndKeepsTheRest)
{
    OpenWindow();
    frame->Dock(EPane::Registers)->setFloating(true);
    frame->ExecuteCommand(32812);
    CloseWindowThroughSettingsFile();
    GetProfile().WriteString("Setup", "Type", "SH7750");
    SLogFont font;
    font.height = -14;
    font.faceName = "Mono";
    CLayoutSettings(GetProfile(), 0).SaveWindowFont("Watch", font);

    // A changed byte in the middle, then a size that no layout may have.
    const auto changeByte = [] {
        std::vector<uint8_t> part;
        GetProfile().GetBinary("Workspace", "DockLayout0", &part);
        part[part.size() / 2] ^= 0x5A;
        GetProfile().WriteBinary("Workspace", "DockLayout0", part.data(), part.size());
    };
    const auto oversize = [] { GetProfile().WriteInt("Workspace", "DockLayoutSize", 0x7FFFFFFF); };
    for (const auto& damage : {std::function<void()>(changeByte), std::function<void()>(oversize)}) {
        const SProfileKey stored = GetProfile().Snapshot();
        damage();
        OpenWindow();
        EXPECT_FALSE(frame->Dock(EPane::Registers)->isFloating());
        EXPECT_EQ(frame->dockWidgetArea(frame->Dock(EPane::Registers)), Qt::RightDockWidgetArea);
        EXPECT_FALSE(frame->ToolBarOf(EToolBar::View)->isHidden());
        EXPECT_FALSE(frame->Dock(EPane::Memory2)->isVisible());
        EXPECT_EQ(GetProfile().GetString("Setup", "Type"), "SH7750");
        SLogFont read;
        EXPECT_TRUE(LoadPaneFont("Watch", &read));
        EXPECT_EQ(read.height, -14);
        frame.reset();
        GetProfile().Replace(stored);
    }
}

// The window's own description comes back as it was saved: groups in their areas and order,
// tabs in their order with the same tab in front, panes closed, toolbars on their lines.
TEST_F(WindowLayoutTest, PanePlacesTabsAndToolbarLinesComeBackAsSaved)
{
    OpenWindow();
    frame->setGeometry(20, 20, 1200, 860);
    // Functions to the right below Registers; Log to the left as a group of its own; Peripheral
    // a tab beside Watch (in front); Breakpoints closed; the View toolbar on a second line.
    frame->addDockWidget(Qt::RightDockWidgetArea, frame->Dock(EPane::Functions), Qt::Vertical);
    frame->addDockWidget(Qt::LeftDockWidgetArea, frame->Dock(EPane::Log));
    frame->tabifyDockWidget(frame->Dock(EPane::Watch), frame->Dock(EPane::Peripheral));
    frame->Dock(EPane::Peripheral)->raise();
    frame->Dock(EPane::Breakpoints)->hide();
    frame->addToolBarBreak(Qt::TopToolBarArea);
    frame->addToolBar(Qt::TopToolBarArea, frame->ToolBarOf(EToolBar::View));
    RunEventsUntil([] { return false; }, 50);
    const SDockLayout saved = frame->CaptureDockLayout();
    const SPanePlace* functions = saved.FindPane(PaneRow(EPane::Functions).commandId);
    const SPanePlace* registers = saved.FindPane(PaneRow(EPane::Registers).commandId);
    ASSERT_TRUE(functions && registers);
    EXPECT_EQ(functions->area, kDockAreaRight);
    EXPECT_EQ(registers->area, kDockAreaRight);
    EXPECT_LT(registers->group, functions->group);
    EXPECT_EQ(saved.FindPane(PaneRow(EPane::Peripheral).commandId)->front, 1u);
    EXPECT_EQ(saved.FindPane(PaneRow(EPane::Breakpoints).commandId)->hidden, 1u);
    EXPECT_GT(saved.FindToolBar(ToolBarRow(EToolBar::View).controlId)->line,
              saved.FindToolBar(ToolBarRow(EToolBar::File).controlId)->line);
    CloseWindowThroughSettingsFile();

    OpenWindow();
    frame->setGeometry(20, 20, 1200, 860);
    RunEventsUntil([] { return false; }, 50);
    const SDockLayout read = frame->CaptureDockLayout();
    for (const SPanePlace& place : saved.panes) {
        const SPanePlace* back = read.FindPane(place.paneId);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(std::tie(back->area, back->group, back->across, back->tab, back->front, back->hidden),
                  std::tie(place.area, place.group, place.across, place.tab, place.front, place.hidden))
            << place.paneId;
    }
    EXPECT_EQ(read.toolBars, saved.toolBars);
    EXPECT_EQ(frame->dockWidgetArea(frame->Dock(EPane::Log)), Qt::LeftDockWidgetArea);
    EXPECT_TRUE(frame->Dock(EPane::Breakpoints)->isHidden());
    EXPECT_TRUE(
        frame->tabifiedDockWidgets(frame->Dock(EPane::Watch)).contains(frame->Dock(EPane::Peripheral)));
}

// A settings file whose stored layout is the toolkit's state bytes with a valid checksum, two
// bits flipped from a real layout so that the toolkit's own state reader crashes on them: the
// window comes up with the first layout and the rest of the file as it was.
TEST_F(WindowLayoutTest, ACrashingToolkitStateInTheFileGivesTheFirstLayout)
{
    std::ifstream file(TEVRIN_FIXTURES "/layout/toolkit-state-crash.tvi", std::ios::binary);
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    ASSERT_FALSE(image.empty());
    GetProfile().Replace(ParseProfile(image.data(), image.size()));
    OpenWindow();
    EXPECT_EQ(frame->dockWidgetArea(frame->Dock(EPane::Registers)), Qt::RightDockWidgetArea);
    EXPECT_FALSE(frame->Dock(EPane::Registers)->isFloating());
    EXPECT_TRUE(frame->Dock(EPane::Memory2)->isFloating());
    EXPECT_FALSE(frame->Dock(EPane::Memory2)->isVisible());
}

// Stores raw layout bytes as the window's workspace would, with a checksum that fits them, so
// that only the layout's own checks stand between the bytes and the window.
void StoreRawDockLayout(const std::vector<uint8_t>& bytes)
{
    for (unsigned part = 0; part < kDockLayoutPartLimit; ++part)
        GetProfile().DeleteValue("Workspace", "DockLayout" + std::to_string(part));
    for (size_t offset = 0, part = 0; offset < bytes.size(); offset += kProfileDataLimit, ++part)
        GetProfile().WriteBinary("Workspace", "DockLayout" + std::to_string(part), bytes.data() + offset,
                                 std::min(kProfileDataLimit, bytes.size() - offset));
    GetProfile().WriteInt("Workspace", "DockLayoutCheck", LayoutChecksum(bytes.data(), bytes.size()));
    GetProfile().WriteInt("Workspace", "DockLayoutSize", static_cast<uint32_t>(bytes.size()));
}

// Random layouts reach the real window through the stored layout section: flipped bytes of a
// real layout (which the checks mostly refuse) and places with random values in range (which
// the window builds). Whatever is stored, the window comes up with every pane either floating
// or in a dock area, and saves a layout it reads back. Bounded in time.
TEST_F(WindowLayoutTest, FuzzedStoredLayoutsNeverBreakTheWindow)
{
    OpenWindow();
    frame->Dock(EPane::Registers)->setFloating(true);
    frame->ExecuteCommand(32816);  // Memory 3 floats and shows
    const SDockLayout real = frame->CaptureDockLayout();
    frame.reset();
    const std::vector<uint8_t> realBytes = EncodeDockLayout(real);

    std::mt19937 random(20261217);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(6) * TestTimeScale();
    int rounds = 0;
    for (; rounds < 400 && std::chrono::steady_clock::now() < deadline; ++rounds) {
        if (rounds % 2 == 0) {
            std::vector<uint8_t> bytes = realBytes;
            for (int flips = 1 + static_cast<int>(random() % 3); flips > 0; --flips)
                bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
            StoreRawDockLayout(bytes);
        } else {
            SDockLayout layout = real;
            for (SPanePlace& place : layout.panes) {
                place.area = random() % 5;
                place.group = random() % 4;
                place.across = random() % 2;
                place.tab = random() % 3;
                place.front = random() % 2;
                place.hidden = random() % 4 == 0;
                place.width = 1 + random() % 3000;
                place.height = 1 + random() % 3000;
            }
            for (SToolBarPlace& place : layout.toolBars) {
                place.area = random() % 4;
                place.line = random() % 3;
                place.order = random() % 3;
                place.hidden = random() % 2;
            }
            for (SFloatingFrameRecord& record : layout.floatingFrames) {
                record.left = static_cast<int32_t>(random());
                record.right = static_cast<int32_t>(random());
            }
            StoreRawDockLayout(EncodeDockLayout(layout));
        }
        OpenWindow();
        for (EPane pane : {EPane::Registers, EPane::Watch, EPane::Log, EPane::Memory3, EPane::Functions})
            EXPECT_TRUE(frame->Dock(pane)->isFloating() ||
                        frame->dockWidgetArea(frame->Dock(pane)) != Qt::NoDockWidgetArea)
                << rounds;
        const SDockLayout captured = frame->CaptureDockLayout();
        EXPECT_TRUE(IsDockLayoutInRange(captured)) << rounds;
        EXPECT_EQ(captured.panes.size(), static_cast<size_t>(kPaneCount)) << rounds;
        frame.reset();
    }
    EXPECT_GT(rounds, 10);
    std::printf("%d stored layouts tried\n", rounds);
}

TEST_F(WindowLayoutTest, Cpu1WindowKeepsItsOwnWorkspaceAndFallsBackForFonts)
{
    OpenWindow();
    frame->Dock(EPane::Registers)->setFloating(true);
    CloseWindowThroughSettingsFile();
    SLogFont font;
    font.height = -12;
    font.faceName = "Courier New";
    CLayoutSettings(GetProfile(), 0).SaveWindowFont("Log", font);

    auto cpu1 = std::make_unique<CMainFrame>(1);
    ASSERT_TRUE(cpu1->PostCreate(4));
    EXPECT_FALSE(cpu1->Dock(EPane::Registers)->isFloating());
    SLogFont read;
    ASSERT_TRUE(LoadPaneFont("Log", &read));
    EXPECT_EQ(read.faceName, "Courier New");
    cpu1->Dock(EPane::Watch)->hide();
    cpu1->GetMessageQueue()->Send(UWM_SAVE_SETTINGS, 0, 0);
    EXPECT_TRUE(GetProfile().HasValue("Workspace1", "DockLayout0"));
    cpu1.reset();
}

TEST_F(WindowLayoutTest, StartUpPlacementIsTheStoredOne)
{
    SWindowPlacement placement;
    placement.showCommand = kShowNormal;
    placement.left = 60, placement.top = 50, placement.right = 860, placement.bottom = 650;
    CLayoutSettings(GetProfile(), 0).SaveFramePlacement(placement);
    frame = std::make_unique<CMainFrame>(0);
    SWindowPlacement read;
    ASSERT_TRUE(frame->Layout().LoadFramePlacement(&read));
    ApplyWindowPlacement(*frame, read);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->geometry(), QRect(60, 50, 800, 600));
    const SWindowPlacement back = PlacementOfWindow(*frame);
    EXPECT_EQ(FormatWindowPlacement(back), "0,1,-1,-1,-1,-1,60,50,860,650");
}

// Stored rectangles from a settings or session file whose width or height does not fit an int
// (left -2, right INT_MAX) are not used: the window, CPU1's window, the picker windows and the
// floating frames keep their places.
TEST_F(WindowLayoutTest, StoredRectanglesTooLargeForTheToolkitAreIgnored)
{
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    SWindowPlacement huge;
    huge.showCommand = kShowNormal;
    huge.left = -2, huge.top = 0, huge.right = kMax, huge.bottom = 500;
    CLayoutSettings(GetProfile(), 1).SaveFramePlacement(huge);
    CLayoutSettings(GetProfile(), 0).SaveWindowPlacement("Symbol", huge);

    OpenWindow();
    frame->setGeometry(30, 40, 900, 600);
    ApplyWindowPlacement(*frame, huge);
    EXPECT_EQ(frame->geometry(), QRect(30, 40, 900, 600));

    SDockLayout layout = frame->CaptureDockLayout();
    const QRect floating = frame->Dock(EPane::Memory2)->geometry();
    for (SFloatingFrameRecord& record : layout.floatingFrames)
        if (record.paneId == PaneRow(EPane::Memory2).commandId)
            record.left = -2, record.right = kMax, record.top = kMax, record.bottom = -kMax;
    ASSERT_TRUE(frame->Layout().SaveDockLayout(layout));
    frame->LoadWorkspace();
    EXPECT_EQ(frame->Dock(EPane::Memory2)->geometry(), floating);

    auto cpu1 = std::make_unique<CMainFrame>(1);
    const QRect cpu1Before = cpu1->geometry();
    ASSERT_TRUE(cpu1->PostCreate(4));
    EXPECT_EQ(cpu1->geometry(), cpu1Before);
    cpu1.reset();
}

// A stored place that no screen shows (a screen gone, another desk's settings) is moved onto a
// screen: the main window's and a floating pane's.
TEST_F(WindowLayoutTest, PlacesOffEveryScreenComeOntoOne)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    SWindowPlacement placement;
    placement.showCommand = kShowNormal;
    placement.left = screen.right() + 2000, placement.top = 40;
    placement.right = placement.left + 500, placement.bottom = 440;
    frame = std::make_unique<CMainFrame>(0);
    ApplyWindowPlacement(*frame, placement);
    EXPECT_TRUE(screen.intersects(frame->geometry())) << frame->geometry().x();
    EXPECT_EQ(frame->geometry().size(), QSize(500, 400));

    QDockWidget* watch = frame->Dock(EPane::Watch);
    watch->setFloating(true);
    watch->hide();
    watch->setGeometry(-4000, -3000, 300, 200);
    watch->show();
    EXPECT_TRUE(screen.contains(watch->geometry().topLeft()))
        << watch->geometry().x() << "," << watch->geometry().y();
}

TEST_F(WindowLayoutTest, FontsConvertBothWays)
{
    SLogFont font;
    font.height = -13;
    font.weight = 700;
    font.italic = 1;
    font.pitchAndFamily = 0x31;
    font.faceName = "DejaVu Sans Mono";
    const QFont qtFont = FontFromLogFont(font);
    EXPECT_EQ(qtFont.pixelSize(), 13);
    EXPECT_TRUE(qtFont.italic());
    const SLogFont back = LogFontFromFont(qtFont);
    EXPECT_EQ(back.height, -13);
    EXPECT_EQ(back.weight, 700);
    EXPECT_EQ(back.italic, 1);
    EXPECT_EQ(back.faceName, "DejaVu Sans Mono");
    EXPECT_LT(StockFixedLogFont().height, 0);
    EXPECT_FALSE(StockFixedLogFont().faceName.empty());
}

}  // namespace
