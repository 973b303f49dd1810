// The TCP transport: a non-blocking socket; every wait is bounded by the link's time limits.

#include "foundation/Error.h"
#include "foundation/Thread.h"
#include "platform/TcpSocket.h"
#include "probe/Transport.h"
#include "probe/TransportInternal.h"

#include <algorithm>
#include <cerrno>

namespace {

constexpr uint32_t kConnectTimeoutMs = 5000;
constexpr uint32_t kWriteTimeoutMs = 3000;
// The longest single wait inside a loop, so that the loop's own deadline is checked often.
constexpr uint32_t kWaitSliceUs = 10000;

int etherSocket = kNoSocket;

void DropStaged();

void DropSocket()
{
    CloseTcpSocket(etherSocket);
    etherSocket = kNoSocket;
    DropStaged();
}

void OpenEtherTransport()
{
    if (etherSocket != kNoSocket)
        return;
    const SEtherAddress* address = GetEtherAddress();
    etherSocket = OpenTcpClientSocket();
    if (etherSocket == kNoSocket)
        throw CError(ERR_ETHER_OPEN);

    switch (StartTcpConnect(etherSocket, address->address, static_cast<uint16_t>(address->port))) {
    case ETcpConnect::Connected: return;
    case ETcpConnect::Failed: DropSocket(); throw CError(ERR_ETHER_OPEN);
    case ETcpConnect::InProgress: break;
    }

    // Writable alone does not mean connected: a refused connect is writable too, with the reason
    // in the socket's pending error.
    CTimeout timeout(kConnectTimeoutMs);
    while (!timeout.IsExpired()) {
        const ESocketWait wait = WaitSocketWritable(etherSocket, kWaitSliceUs);
        if (wait == ESocketWait::TimedOut)
            continue;
        if (wait == ESocketWait::Ready && GetSocketError(etherSocket) == 0)
            return;
        break;
    }
    // Also on time-out the half-open socket is dropped, so that a later open starts afresh
    // instead of taking the unconnected socket for a link.
    DropSocket();
    throw CError(ERR_ETHER_OPEN);
}

void CloseEther() { DropSocket(); }

bool IsEtherOpen() { return etherSocket != kNoSocket; }

uint32_t WriteEther(const uint8_t* data, uint32_t count)
{
    uint32_t sent = 0;
    CTimeout timeout(kWriteTimeoutMs);
    // A request usually fits the socket's buffer at once: the send comes first, and a wait for
    // room only when the buffer is full.
    bool wait = false;
    while (sent < count) {
        if (wait) {
            if (timeout.IsExpired())
                return 0;
            const ESocketWait ready = WaitSocketWritable(etherSocket, kWaitSliceUs);
            if (ready == ESocketWait::Failed)
                return sent;
            if (ready != ESocketWait::Ready)
                continue;
        }
        // A partial send continues from where it stopped.
        const ssize_t accepted = SendOnSocket(etherSocket, data + sent, count - sent);
        if (accepted > 0)
            sent += static_cast<uint32_t>(accepted);
        else if (accepted < 0 && IsConnectionLostError(errno))
            return sent;  // the peer has gone: no retry can deliver the rest
        wait = true;
    }
    return sent;
}

// Bytes that arrived ahead of their reader: a wait takes whatever the socket holds in one receive,
// and the reads that follow (a stop report's reason byte, then its PC) are served from here.
struct SStaged {
    uint8_t bytes[4096];
    uint32_t offset = 0;
    uint32_t count = 0;
} staged;

uint32_t TakeStaged(uint8_t* buffer, uint32_t maximum)
{
    const uint32_t taken = std::min(maximum, staged.count);
    std::copy(staged.bytes + staged.offset, staged.bytes + staged.offset + taken, buffer);
    staged.offset += taken;
    staged.count -= taken;
    if (staged.count == 0)
        staged.offset = 0;
    return taken;
}

// One receive without waiting into the staging area; what recv returned.
ssize_t StageArrived()
{
    const ssize_t received = ReceiveFromSocket(etherSocket, staged.bytes, sizeof staged.bytes);
    if (received > 0) {
        staged.offset = 0;
        staged.count = static_cast<uint32_t>(received);
    }
    return received;
}

// Whether a receive that took nothing means that nothing can ever arrive: the peer closed the
// connection (0), the connection broke, or there is no socket. A receive that would only have to
// wait fails with EAGAIN and means "nothing yet".
bool IsLinkGone(ssize_t received) { return received == 0 || (received < 0 && IsConnectionLostError(errno)); }

uint32_t ReadEtherAvailable(uint8_t* buffer, uint32_t maximum)
{
    if (maximum == 0)
        return 0;
    if (staged.count > 0)
        return TakeStaged(buffer, maximum);
    // The socket does not block: a receive with nothing there simply fails. A link that has gone
    // is reported, so that a wait with no time limit of its own (a run waiting for its stop) ends.
    const ssize_t received = ReceiveFromSocket(etherSocket, buffer, maximum);
    if (received > 0)
        return static_cast<uint32_t>(received);
    if (IsLinkGone(received))
        throw CError(ERR_ETHER_RECEIVE);
    return 0;
}

bool WaitEtherReadable(uint32_t timeoutMs)
{
    if (staged.count > 0 || etherSocket == kNoSocket)
        return true;
    const CStopwatch stopwatch;
    for (;;) {
        const uint32_t elapsed = stopwatch.GetElapsed();
        if (elapsed > timeoutMs)
            return false;
        const uint32_t sliceUs = std::min<uint64_t>(uint64_t(timeoutMs - elapsed) * 1000, kWaitSliceUs);
        const ESocketWait wait = WaitSocketReadable(etherSocket, sliceUs);
        if (wait == ESocketWait::TimedOut) {
            if (sliceUs == 0)
                return false;
            continue;
        }
        const ssize_t received = StageArrived();
        // Readable with nothing to take and the peer gone: the following ReadAvailable reports
        // the lost link at once.
        if (received > 0 || IsLinkGone(received))
            return true;
        if (wait == ESocketWait::Failed) {
            // The socket cannot be waited on: the caller's time passes without a busy loop.
            SleepMilliseconds(std::min<uint32_t>(timeoutMs - elapsed, kWaitSliceUs / 1000));
        }
    }
}

void ReadEtherExact(uint8_t* buffer, uint32_t count, uint32_t timeoutMs)
{
    uint32_t received = staged.count > 0 ? TakeStaged(buffer, count) : 0;
    CTimeout timeout(timeoutMs);
    while (received < count) {
        const ssize_t result = ReceiveFromSocket(etherSocket, buffer + received, count - received);
        if (result > 0) {
            received += static_cast<uint32_t>(result);
            continue;
        }
        // A closed connection can deliver nothing more: report the missing reply at once.
        if (result == 0 || IsConnectionLostError(errno))
            throw CError(ERR_ETHER_RECEIVE);
        if (timeout.IsExpired())
            throw CError(ERR_ETHER_RECEIVE);
        WaitSocketReadable(etherSocket, kWaitSliceUs);
    }
}

void DropStaged()
{
    staged.offset = 0;
    staged.count = 0;
}

// The probe's replies already received stay in line: a purge of the TCP link drops nothing.
void PurgeEther() { }

}  // namespace

void SetEtherOperations(SProbeTransport& transport)
{
    transport.Open = OpenEtherTransport;
    transport.Close = CloseEther;
    transport.IsOpen = IsEtherOpen;
    transport.Write = WriteEther;
    transport.ReadAvailable = ReadEtherAvailable;
    transport.WaitReadable = WaitEtherReadable;
    transport.ReadPending = ReadEtherExact;
    transport.ReadExact = ReadEtherExact;
    transport.Purge = PurgeEther;
}

void CloseEtherConnection() { DropSocket(); }
