#include "shell/QtMessagePump.h"

#include "foundation/Error.h"
#include "shell/core/FrameFacade.h"
#include "shell/core/MessageBox.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <exception>

namespace {

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

CQtMessagePump& CQtMessagePump::Instance()
{
    static CQtMessagePump* pump = new CQtMessagePump;  // lives as long as the process
    return *pump;
}

void CQtMessagePump::Attach(const std::shared_ptr<CMessageQueue>& queue)
{
    m_queues.erase(std::remove_if(m_queues.begin(), m_queues.end(),
                                  [](const std::weak_ptr<CMessageQueue>& held) { return held.expired(); }),
                   m_queues.end());
    m_queues.push_back(queue);
    queue->SetWakeUp([this] { Wake(); });
    // Messages that arrived before the wake-up was installed.
    Wake();
}

void CQtMessagePump::Wake()
{
    if (m_wakePending.load(std::memory_order_acquire))
        return;
    // The event is made before the flag is raised, and the user-interface thread reads the flag
    // before the event: the hand-over is ordered in this code, not only inside the toolkit's queue.
    auto* wake = new QEvent(kWakeEvent);
    if (m_wakePending.exchange(true, std::memory_order_acq_rel)) {
        delete wake;
        return;
    }
    QCoreApplication::postEvent(this, wake);
}

bool CQtMessagePump::event(QEvent* event)
{
    (void)m_wakePending.load(std::memory_order_acquire);
    if (event->type() != kWakeEvent)
        return QObject::event(event);
    m_wakePending = false;
    Pump();
    return true;
}

void CQtMessagePump::Pump()
{
    // A handler may open a modal dialog whose loop pumps again; each pass takes what is there.
    for (;;) {
        try {
            ServeSentMessages();
        } catch (...) {
            ReportCaughtException();
            continue;
        }
        bool dispatched = false;
        const std::vector<std::weak_ptr<CMessageQueue>> queues = m_queues;
        for (const auto& held : queues) {
            std::shared_ptr<CMessageQueue> queue = held.lock();
            if (!queue || queue->IsClosed())
                continue;
            try {
                while (queue->DispatchNext())
                    dispatched = true;
            } catch (...) {
                dispatched = true;
                ReportCaughtException();
            }
        }
        if (!dispatched && !HasSentMessages())
            return;
    }
}

void ReportCaughtException()
{
    try {
        throw;
    } catch (const CError& error) {
        ShowErrorNow(error);
    } catch (const std::exception& failure) {
        ShowMessageBox(std::string("Internal error: ") + failure.what(), MESSAGE_BOX_ICON_ERROR);
    } catch (...) {
        ShowMessageBox("Internal error", MESSAGE_BOX_ICON_ERROR);
    }
}
