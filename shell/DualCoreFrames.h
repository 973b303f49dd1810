#pragma once
// The main windows of the cores: CPU0's window, made once at start-up, and CPU1's window, which
// exists while a dual-core CPU definition is in use. Installed as the facade's window host, so
// that the switch between one and two cores creates and closes CPU1's window. CPU1's window is
// hidden until it has been placed behind CPU0's; its close box only hides it; the program
// closes it, remembering whether it was visible. User-interface thread only.

#include "shell/core/MainFrame.h"

#include <QObject>

#include <memory>
#include <vector>

class CMainFrame;
class IFrameApplication;

class CDualCoreFrames : public QObject, public IMainFrameHost {
    Q_OBJECT
public:
    explicit CDualCoreFrames(IFrameApplication* application);
    ~CDualCoreFrames() override;

    // CPU0's window with the start's show value: created and set up with the dual-core
    // behaviour, then switched to the single-core one. Null when its set-up failed.
    std::unique_ptr<CMainFrame> CreateCpu0Frame(int showValue);
    CMainFrame* Cpu1Frame() const { return m_cpu1.get(); }

    // IMainFrameHost
    bool CreateCpu1Frame() override;
    void CloseCpu1Frame() override;
    int GetTopMainFrameCpu() override;
    void PlaceOtherFrameBehind(int cpu) override;

    // Both Master Control toolbars shown, CPU0's window activated, CPU1's shown behind it when
    // it was visible last ("Visible"), the toolbars mirrored.
    void ShowCpu1Frame() override;
    // A main window was activated.
    void NoteActivated(int cpu) override { m_lastActive = cpu; }
    int LastActivatedCpu() const { return m_lastActive; }

private:
    IFrameApplication* m_application;
    std::unique_ptr<CMainFrame> m_cpu1;
    // Closed CPU1 windows, deleted once the event that closed them has been handled.
    std::vector<std::unique_ptr<CMainFrame>> m_closed;
    int m_lastActive = 0;
};
