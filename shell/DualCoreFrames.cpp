/*
 * Creates, shows, stacks and closes the windows of the two cores. CPU0's window is handed to the
 * caller, while CPU1's is owned here and comes and goes through the host interface. The shared
 * frame flags and toolbar mirroring are switched along with it. Stacking is done by raising
 * windows in turn, guided by the active window or, failing that, by the one activated last.
 */
#include "shell/DualCoreFrames.h"

#include "execution/CoreSwitch.h"
#include "res/StringTable.h"
#include "shell/MainWindow.h"
#include "shell/ToolBars.h"
#include "shell/core/DualCoreFrames.h"
#include "shell/core/FrameFacade.h"
#include "shell/core/ProfileStore.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>

namespace {

constexpr uint32_t kStringTitle = 128;
// The show value CPU1's window is set up with.
constexpr int kCpu1ShowValue = 4;

// Null when the window does not exist or is of another class, so callers test the result.
CMainFrame* FrameOf(int cpu)
{
    return MainFrameExists(cpu) ? dynamic_cast<CMainFrame*>(GetMainFrame(cpu)) : nullptr;
}

}  // namespace

CDualCoreFrames::CDualCoreFrames(IFrameApplication* application) : m_application(application)
{
    SetMainFrameHost(this);
    // On the application's activation the two windows are kept next to each other.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            const int top = GetTopMainFrameCpu();
            if (top >= 0)
                KeepFramesAdjacent(top);
        }
    });
}

CDualCoreFrames::~CDualCoreFrames()
{
    // Comes first, so that the facade no longer holds this host while the windows are destroyed.
    SetMainFrameHost(nullptr);
    m_closed.clear();
    m_cpu1.reset();
}

std::unique_ptr<CMainFrame> CDualCoreFrames::CreateCpu0Frame(int showValue)
{
    auto frame = std::make_unique<CMainFrame>(0, m_application);
    frame->SetDualCoreBehaviour(true);
    if (!frame->PostCreate(showValue))
        return nullptr;
    frame->SetDualCoreBehaviour(false);
    return frame;
}

bool CDualCoreFrames::CreateCpu1Frame()
{
    SDualCoreFrameFlags& flags = DualCoreFrameFlags();
    // The flags outlive a window; values left by the last close must be reset before the new one
    // is set up.
    flags.cpu1Closing = false;
    flags.cpu1Placed = false;
    auto frame = std::make_unique<CMainFrame>(1, m_application);
    frame->SetTitleBase(LoadResourceString(kStringTitle) + "[CPU1]");
    if (!frame->PostCreate(kCpu1ShowValue))
        return false;
    // Must precede ShowCpu1Frame(), which works on m_cpu1. When the set-up fails, the local
    // pointer deletes the window instead.
    m_cpu1 = std::move(frame);
    ShowCpu1Frame();
    return true;
}

void CDualCoreFrames::ShowCpu1Frame()
{
    CMainFrame* cpu0 = FrameOf(0);
    CMainFrame* cpu1 = m_cpu1.get();
    if (!cpu0 || !cpu1)
        return;
    cpu0->MasterToolBar()->ShowMirrored();
    cpu1->MasterToolBar()->ShowMirrored();
    DualCoreFrameFlags().cpu1Placed = true;
    SetToolBarMirroring(true);
    if (!cpu0->isVisible())
        cpu0->show();
    cpu0->raise();
    cpu0->activateWindow();
    if (LoadCpu1Visible(GetProfile())) {
        // Directly behind CPU0's window, where it was, without taking the activation.
        cpu1->setAttribute(Qt::WA_ShowWithoutActivating, true);
        cpu1->show();
        cpu1->setAttribute(Qt::WA_ShowWithoutActivating, false);
        // Showing a window can put it on top, so CPU0's is raised again.
        cpu0->raise();
    } else {
        cpu1->hide();
    }
    SetMirroredToolBarCount(2);
    cpu0->MasterToolBar()->ShowMirrored();
    cpu1->MasterToolBar()->ShowFloatingFrame(false);
}

void CDualCoreFrames::CloseCpu1Frame()
{
    DualCoreFrameFlags().cpu1Closing = true;
    SetToolBarMirroring(false);
    if (!m_cpu1)
        return;
    // Read before close() and hide(), after which the window would count as not visible.
    SaveCpu1Visible(GetProfile(), m_cpu1->isVisible());
    SelectCore(1);
    m_cpu1->close();
    m_cpu1->hide();
    // Empties m_cpu1 at once, while the window itself lives on until the timer fires.
    m_closed.push_back(std::move(m_cpu1));
    QTimer::singleShot(0, this, [this] { m_closed.clear(); });
}

// For an active dialog whose parent is CPU1's window, the first pass finds no match and the second
// gives 1. Without a match, a last active value of 1 tries CPU1, then CPU0; -1 means that neither
// is visible.
int CDualCoreFrames::GetTopMainFrameCpu()
{
    // The active window, or the main window it belongs to.
    for (QWidget* window = QApplication::activeWindow(); window;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
        for (int cpu = 0; cpu < kMainFrameCount; ++cpu)
            if (FrameOf(cpu) == window)
                return cpu;
    }
    // The toolkit does not tell the stacking order: the main window activated last.
    for (int cpu : {m_lastActive, 1 - m_lastActive})
        if (CMainFrame* frame = FrameOf(cpu); frame && frame->isVisible())
            return cpu;
    return -1;
}

void CDualCoreFrames::PlaceOtherFrameBehind(int cpu)
{
    CMainFrame* frame = FrameOf(cpu);
    CMainFrame* other = FrameOf(1 - cpu);
    if (!frame || !other || !other->isVisible())
        return;
    // The order counts: raising the wanted window second leaves the other directly behind it.
    other->raise();
    frame->raise();
}
