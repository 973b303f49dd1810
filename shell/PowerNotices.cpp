/*
 * Subscribes to logind's sleep signal and holds two inhibitor locks, each in force for as long as
 * its descriptor stays open. The constructor takes them only once the signal is connected. Before
 * sleep the slot suspends the target session and then drops the delay lock; after waking it takes
 * a new one and posts the setup message.
 */
#include "shell/PowerNotices.h"

#include "execution/ExecutionControl.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

namespace {

constexpr const char* kLoginService = "org.freedesktop.login1";
constexpr const char* kLoginPath = "/org/freedesktop/login1";
constexpr const char* kLoginManager = "org.freedesktop.login1.Manager";

}  // namespace

CPowerNotices::CPowerNotices(QObject* parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    m_watching = bus.connect(kLoginService, kLoginPath, kLoginManager, "PrepareForSleep", this,
                             SLOT(OnPrepareForSleep(bool)));
    // Without the signal the slot would not run to give up the delay lock, so neither lock is
    // taken.
    if (!m_watching)
        return;
    m_refusal = TakeInhibitor("block");
    m_delay = TakeInhibitor("delay");
}

CPowerNotices::~CPowerNotices() = default;

QDBusUnixFileDescriptor CPowerNotices::TakeInhibitor(const char* mode) const
{
    QDBusInterface manager(kLoginService, kLoginPath, kLoginManager, QDBusConnection::systemBus());
    if (!manager.isValid())
        return {};
    QDBusReply<QDBusUnixFileDescriptor> reply =
        manager.call("Inhibit", QStringLiteral("sleep"), QStringLiteral("Tevrin"),
                     QStringLiteral("The debugger holds the link to the target"), QString::fromLatin1(mode));
    // A failed call yields an invalid descriptor, which RefusesSuspend shows as no refusal held.
    return reply.isValid() ? reply.value() : QDBusUnixFileDescriptor();
}

void CPowerNotices::OnPrepareForSleep(bool sleeping)
{
    if (sleeping) {
        // Closing the delay descriptor lets the suspend go on, also when the detach fails (its
        // error is reported the usual way).
        struct SLetSuspendGoOn {
            QDBusUnixFileDescriptor& delay;
            ~SLetSuspendGoOn() { delay = QDBusUnixFileDescriptor(); }
        } letSuspendGoOn{m_delay};
        SuspendTargetSession();
        return;
    }
    // The delay lock was spent going into sleep, so the next suspend needs another; one still held
    // is kept.
    if (m_watching && !m_delay.isValid())
        m_delay = TakeInhibitor("delay");
    PostSetupAgain();
}
