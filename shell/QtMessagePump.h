#pragma once
// Joins the message layer of the main windows and dialogs to the Qt event loop. Each attached
// queue's wake-up posts one coalesced event to the pump (from any thread); the pump then serves
// the pending synchronous sends of the user-interface thread and dispatches the posted messages
// of every attached queue in posting order. Nested modal loops (QDialog::exec) deliver the events
// as the main loop does.
//
// No exception reaches Qt: a CError from a handler goes to the error display, anything else is
// reported as an internal error, and the pump goes on with the next message.

#include "shell/core/MessageQueue.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <vector>

class CQtMessagePump : public QObject {
    Q_OBJECT
public:
    // The pump of the user-interface thread; created on first use, on that thread.
    static CQtMessagePump& Instance();

    // Installs the wake-up of the queue; the queue must be owned by the user-interface thread.
    void Attach(const std::shared_ptr<CMessageQueue>& queue);

    // Serves sends and dispatches every posted message now (what the wake-up event does).
    void Pump();

protected:
    bool event(QEvent* event) override;

private:
    CQtMessagePump() = default;
    void Wake();

    std::vector<std::weak_ptr<CMessageQueue>> m_queues;
    std::atomic<bool> m_wakePending{false};
};

// Shows an exception caught at the boundary to Qt: a CError through the error display, anything
// else as an internal error. Call from a catch block only.
void ReportCaughtException();
