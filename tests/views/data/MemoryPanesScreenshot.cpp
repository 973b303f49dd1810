// Two memory panes (bytes and 32-bit words) of the fixture program stopped at a breakpoint,
// drawn into a picture: the program runs to a first breakpoint, both panes dump its data, then it
// runs on to a second breakpoint and the panes re-read, painting what changed in red. The picture
// goes to the path in TEVRIN_SCREENSHOT (run under xvfb-run for a real window system), else into
// the build folder.

#include "execution/ExecutionTestSupport.h"
#include "shell/QtTestSupport.h"

#include "execution/BreakCommands.h"
#include "probe/TargetRegister.h"
#include "views/data/MemoryBar.h"
#include "views/data/MemoryView.h"

#include <QComboBox>
#include <QDockWidget>
#include <QMainWindow>
#include <QPixmap>
#include <QScrollBar>
#include <QStatusBar>

#include <cstdlib>

using namespace execution_test;

namespace {

class MemoryPanesPicture : public CExecutionTest { };

void Dump(CMemoryView& pane, uint32_t address, const char* bytes, MemoryDisplayType type)
{
    pane.Bar()->AddressCombo()->setEditText(QString::asprintf("%08X", address));
    pane.Bar()->BytesCombo()->setEditText(bytes);
    pane.Bar()->TypeCombo()->setCurrentIndex(static_cast<int>(type));
    ASSERT_TRUE(pane.DumpMemory());
}

TEST_F(MemoryPanesPicture, TwoPanesStoppedAtABreakpoint)
{
    TestApplication();
    StartSimulator("sh4-big");
    SetCpuDirectory(TEVRIN_SOURCE_DIR "/cpu/");
    StartLinked("4Big", true);
    SetDownloadFlag(true);
    SetCommandFileBeforeDownload(0, false);
    ASSERT_TRUE(ReadProgramJob(TEVRIN_FIXTURES "/sh/be_O0"));
    WritePcAsAPane(Program().image.entry);

    const auto runTo = [&](const char* name) {
        const uint32_t address = Symbol(name);
        AddBreakAtAddress(address);
        RunTarget();
        ASSERT_TRUE(ServeUntil(*frame, [] { return !IsAnyCoreRunning(); }));
        ASSERT_EQ(GetStopPc(), address);
    };
    runTo("sum_list");

    QMainWindow window;
    window.setWindowTitle("Tevrin - be_O0");
    window.resize(760, 640);
    CMemoryView bytes, words;
    bytes.SetViewIndex(0);
    words.SetViewIndex(1);
    for (CMemoryView* pane : {&bytes, &words}) {
        auto* dock = new QDockWidget(QString::fromStdString(pane->Caption()), &window);
        dock->setWidget(pane);
        dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
        window.addDockWidget(Qt::TopDockWidgetArea, dock, Qt::Vertical);
        pane->OnPaneMessage(SMessage{UWM_LOAD_SETTINGS, 0, 0, {}});
    }
    window.statusBar()->showMessage(QString::asprintf("Soft Break at %08X.", Symbol("bump")));
    window.show();

    const uint32_t data = Symbol("global_counter") & ~0xFu;
    Dump(bytes, data, "A0", MemoryDisplayType::Byte);
    Dump(words, Symbol("global_shape") & ~0xFu, "80", MemoryDisplayType::Long);

    runTo("bump");
    bytes.RefreshWithLink();
    words.RefreshWithLink();
    bytes.DumpText()->verticalScrollBar()->setValue(0);
    RunEventsUntil([] { return false; }, 300);

    const char* target = std::getenv("TEVRIN_SCREENSHOT");
    const QString path = target ? QString(target) : QString(TEVRIN_BINARY_DIR "/tevrin-memory-panes.png");
    ASSERT_TRUE(window.grab().save(path)) << path.toStdString();
}

}  // namespace
