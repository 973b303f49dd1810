#pragma once
// The system's sleep notices for the debugger: while the debugger runs it asks the login manager
// (logind, over the system bus) to refuse a request to suspend, and to delay a suspend that
// happens anyway until the target is detached and the probe link closed. A resume posts the
// "setup again" message to CPU0's window, which links the target anew. Without a system bus (a
// container, a test) nothing is watched and nothing is refused.

#include <QDBusUnixFileDescriptor>
#include <QObject>

class CPowerNotices : public QObject {
    Q_OBJECT
public:
    explicit CPowerNotices(QObject* parent = nullptr);
    ~CPowerNotices() override;

    // True when the login manager's sleep signal is connected.
    bool IsWatching() const { return m_watching; }
    // True while a refusal of suspend requests is held.
    bool RefusesSuspend() const { return m_refusal.isValid(); }

public slots:
    // The login manager's PrepareForSleep: true before the system sleeps, false after it wakes.
    void OnPrepareForSleep(bool sleeping);

private:
    QDBusUnixFileDescriptor TakeInhibitor(const char* mode) const;

    bool m_watching = false;
    QDBusUnixFileDescriptor m_refusal;  // "block": suspend requests are refused
    QDBusUnixFileDescriptor m_delay;    // "delay": a forced suspend waits for the detach
};
