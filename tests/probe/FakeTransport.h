#pragma once
// A scripted probe behind the transport table: records every transport write as one entry and
// answers from a byte queue that a responder fills as the requests arrive. A read that finds too
// few bytes fails at once with the TCP time-out code, as a probe that never answers would.

#include "foundation/Error.h"
#include "probe/Transport.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

class CFakeTransport {
public:
    using Bytes = std::vector<uint8_t>;

    CFakeTransport() { current = this; }
    ~CFakeTransport()
    {
        current = nullptr;
        ResetProbeTransport();
    }

    // Installs the fake as the open transport (kind TCP).
    void Install()
    {
        ProbeTransport.Open = [] {
            ++current->opens;
            if (current->openError)
                throw CError(*current->openError);
            current->open = true;
        };
        ProbeTransport.Close = [] {
            current->open = false;
            ++current->closes;
        };
        ProbeTransport.IsOpen = [] { return current->open; };
        ProbeTransport.Write = [](const uint8_t* data, uint32_t count) -> uint32_t {
            CFakeTransport& self = *current;
            const uint32_t accepted = std::min(count, self.acceptLimit);
            self.writes.emplace_back(data, data + count);
            if (self.respond)
                self.respond(self.writes.back());
            return accepted;
        };
        ProbeTransport.ReadAvailable = [](uint8_t* buffer, uint32_t maximum) -> uint32_t {
            CFakeTransport& self = *current;
            if (self.beforePoll)
                self.beforePoll();
            uint32_t taken = 0;
            while (taken < maximum && !self.incoming.empty()) {
                buffer[taken++] = self.incoming.front();
                self.incoming.pop_front();
            }
            return taken;
        };
        // The script's replies are all there at once: a wait never needs to sleep.
        ProbeTransport.WaitReadable = [](uint32_t) { return !current->incoming.empty(); };
        ProbeTransport.ReadPending = ReadExact;
        ProbeTransport.ReadExact = ReadExact;
        ProbeTransport.Purge = [] {
            ++current->purges;
            if (current->purgeDropsIncoming)
                current->incoming.clear();
        };
        ProbeTransport.kind = ETransportKind::Ether;
        open = true;
    }

    void Reply(std::initializer_list<uint8_t> bytes) { incoming.insert(incoming.end(), bytes); }
    void Reply(const Bytes& bytes) { incoming.insert(incoming.end(), bytes.begin(), bytes.end()); }

    std::vector<Bytes> writes;
    std::deque<uint8_t> incoming;
    // Called with each write after it is recorded.
    std::function<void(const Bytes&)> respond;
    // Called before each ReadAvailable poll.
    std::function<void()> beforePoll;
    uint32_t acceptLimit = UINT32_MAX;  // bytes a write accepts at most
    const EError* openError = nullptr;
    bool open = false;
    bool purgeDropsIncoming = false;
    int opens = 0;
    int closes = 0;
    int purges = 0;

private:
    static void ReadExact(uint8_t* buffer, uint32_t count, uint32_t)
    {
        CFakeTransport& self = *current;
        if (self.incoming.size() < count)
            throw CError(ERR_ETHER_RECEIVE);
        for (uint32_t i = 0; i < count; ++i) {
            buffer[i] = self.incoming.front();
            self.incoming.pop_front();
        }
    }

    static inline CFakeTransport* current = nullptr;
};
