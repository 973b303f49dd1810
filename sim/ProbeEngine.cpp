/*
 * Plays a debug probe in front of a simulated SH target, fed with a raw byte stream. Feed cuts the
 * stream into requests with RequestLength; Execute records each one, lets Dispatch act on the
 * target and fill in the reply, and Queue applies the configured faults and sets a release time.
 * TakeReady hands out what is due, while Poll advances running cores and settles a resync pattern
 * that is still waiting, so the owner has to call it when NextEventTime says. Instructions needed
 * for register access run on the core itself, between BeginMonitorRun and EndMonitorRun.
 */
#include "sim/ProbeEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

constexpr uint8_t kStatusReady = 0x80;
constexpr uint64_t kSliceRounds = 2000;      // instruction rounds run per poll while a core runs
constexpr size_t kMaxBulkBytes = 64u << 20;  // larger counts are taken as a broken request
constexpr size_t kMaxLogEntries = 200000;
constexpr size_t kMaxLogBytes = 64u << 20;  // bulk data and replies kept in the request log
constexpr uint64_t kPatternGraceMs = 20;    // wait for the 0x29 that turns a resync into a reset pattern
constexpr uint64_t kMonitorStepLimit = 400000000ull;
// These status words answer the start exchange (0x2D 0x33); the first and the last of them also
// answer the key check of 0x2D 0x37.
constexpr uint32_t kStatusOk = 6;
constexpr uint32_t kStatusNotChecked = 0x1006;
constexpr uint32_t kStatusClockRange = 0xC3;
constexpr uint32_t kStatusKeyMismatch = 0xC5;

// What a log entry holds beyond its fixed fields.
size_t LoggedBytes(const SSimRequest& request)
{
    // Execute adds this sum when it stores an entry and subtracts it when it drops one, so a
    // stored entry must not change size without m_logBytes being adjusted too.
    return request.bytes.size() + request.data.size() + request.reply.size();
}

uint32_t Be32(const uint8_t* p)
{
    // Each byte is widened before the shift, because a byte of 0x80 or more shifted by 24 as a
    // plain int would run into the sign bit. The caller must have checked that four bytes are
    // there.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
void PutBe(std::vector<uint8_t>& out, uint32_t value, unsigned size)
{
    // Appends the low bytes of the value, most significant first: 0x1234 with size 2 gives 12 34,
    // with size 4 it gives 00 00 12 34.
    for (unsigned i = 0; i < size; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * (size - 1 - i))));
}

// Field bytes that follow each fixed-length opcode; -1 marks the variable ones, -2 unknown bytes.
struct SOpcodeLengths {
    int fields[256];
    constexpr SOpcodeLengths() : fields()
    {
        // Starting from -2 makes every opcode that is not listed below an unknown one, which
        // RequestLength takes as a single byte.
        for (int& f : fields)
            f = -2;
        const int zero[] = {0x14, 0x15, 0x16, 0x20, 0x21, 0x23, 0x24, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B,
                            0x2F, 0x35, 0x36, 0x39, 0x60, 0xA0, 0xA1, 0xA2, 0xA4, 0xA5, 0xA6, 0xA8, 0xB1,
                            0xB3, 0xB5, 0xC0, 0xC9, 0xCB, 0xCC, 0xCD, 0xCF, 0xE0, 0xE1, 0xF0, 0xFE, 0xFF};
        for (int op : zero)
            fields[op] = 0;
        // This range includes 0x55, which the list of variable opcodes at the end turns from 0
        // into -1. That list therefore has to stay behind this loop.
        for (int op = 0x50; op <= 0x5F; ++op)
            fields[op] = 0;
        const int one[] = {0x22, 0x25, 0x2C, 0x2E, 0x32, 0x33, 0x34, 0xC5, 0xEF};
        for (int op : one)
            fields[op] = 1;
        // The opcode itself is not counted: 0x30 has 4 field bytes and is 5 bytes long on the
        // wire, and 0x7C has 12 for an address, a mask and a value of four bytes each. A wrong
        // number here makes the parser lose its place for all that follows.
        fields[0x30] = 4;
        fields[0x31] = 2;
        fields[0x37] = 4;
        fields[0x38] = 2;
        fields[0x62] = 8;
        fields[0x63] = 6;
        fields[0x64] = 5;
        fields[0x65] = 4;
        fields[0x66] = 4;
        fields[0x67] = 4;
        fields[0x70] = 8;
        fields[0x71] = 6;
        fields[0x73] = 8;
        fields[0x74] = 6;
        fields[0x76] = 8;
        fields[0x77] = 6;
        fields[0x78] = 5;
        fields[0x79] = 8;
        fields[0x7A] = 6;
        fields[0x7C] = 12;
        fields[0x83] = 8;
        fields[0x84] = 8;
        fields[0x85] = 8;
        fields[0x90] = 6;
        fields[0x91] = 2;
        fields[0x98] = 6;
        fields[0x99] = 2;
        fields[0xC4] = 3;
        fields[0xCA] = 2;
        fields[0xE2] = 4;
        const int variable[] = {0x2D, 0x3A, 0x55, 0x80, 0x81, 0x82, 0x9B, 0x9C, 0xB0, 0xB2, 0xB4, 0xC6, 0xC7};
        for (int op : variable)
            fields[op] = -1;
    }
};
constexpr SOpcodeLengths kOpcodeLengths;

const uint8_t kResyncPattern[7] = {0x55, 0x55, 0x55, 0xAA, 0xAA, 0xAA, 0xAA};

// Probe register numbers of the registers the probe reaches directly.
enum : unsigned {
    // The numbers run on from 0x08, so PC is 0x0B, PR 0x0C and MACL 0x0E. R8 gets 0x0F and stands
    // for eight numbers, R8 to R15 being 0x0F to 0x16, which is why TBR is set to 0x17 by hand.
    // Inserting a name in the middle would shift the codes after it.
    kRegSr = 0x08,
    kRegGbr,
    kRegVbr,
    kRegPc,
    kRegPr,
    kRegMach,
    kRegMacl,
    kRegR8,
    kRegTbr = 0x17
};

}  // namespace

bool SSimRequest::HasField(const std::string& field) const
{
    return std::any_of(fields.begin(), fields.end(), [&](const auto& f) { return f.first == field; });
}

uint32_t SSimRequest::Field(const std::string& field, uint32_t otherwise) const
{
    // The first entry of that name wins. A stored value equal to the fallback looks the same as a
    // missing one here; HasField tells them apart.
    for (const auto& f : fields)
        if (f.first == field)
            return f.second;
    return otherwise;
}

std::string SSimRequest::ToString() const
{
    // Builds one log line from the parts that are present. A long read with sequence 12 might give
    // "#12 65 read long address=0x1000 -> 00 00 00 01". Core 0 is left unmarked, and replies are
    // shown up to 24 bytes.
    std::ostringstream text;
    // Large enough for the longest piece written into it: '#', 20 digits of a 64-bit sequence, a
    // space, two hex digits and the terminator make 25.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "#%llu %02X", static_cast<unsigned long long>(sequence), opcode);
    text << buffer;
    if (subcode >= 0) {
        std::snprintf(buffer, sizeof buffer, " %02X", subcode);
        text << buffer;
    }
    text << " " << name;
    for (const auto& f : fields) {
        std::snprintf(buffer, sizeof buffer, "=0x%X", f.second);
        text << " " << f.first << buffer;
    }
    if (!data.empty())
        text << " data=" << data.size() << "B";
    if (!reply.empty()) {
        text << " ->";
        for (size_t i = 0; i < reply.size() && i < 24; ++i) {
            std::snprintf(buffer, sizeof buffer, " %02X", reply[i]);
            text << buffer;
        }
        if (reply.size() > 24)
            text << " ...";
    }
    if (inGroup)
        text << " [group]";
    if (core)
        text << " [core " << core << "]";
    if (!note.empty())
        text << " (" << note << ")";
    return text.str();
}

bool ParseSimFault(const std::string& text, SSimFault& fault, std::string& error)
{
    // Reads the match word first, then the action and its arguments. "65#3+ short 2" cuts the
    // reply to request 0x65 down to two bytes from the third one on, and "2D33 withhold" matches
    // request 0x2D only with subcode 0x33. When false is returned, fault may be partly filled and
    // only error is meaningful.
    std::istringstream words(text);
    std::string match, action;
    if (!(words >> match >> action)) {
        error = "expected <opcode>[#n][+] <action> [arguments]";
        return false;
    }
    fault = SSimFault();
    std::string opcodePart = match;
    const size_t hash = match.find('#');
    if (hash != std::string::npos) {
        opcodePart = match.substr(0, hash);
        std::string count = match.substr(hash + 1);
        // The plus sign has to go before the number is converted, as the check below refuses
        // whatever strtoul leaves unread.
        if (!count.empty() && count.back() == '+') {
            fault.repeat = true;
            count.pop_back();
        }
        char* end = nullptr;
        const unsigned long n = std::strtoul(count.c_str(), &end, 10);
        // Occurrences count from 1, because Queue raises its counter before it compares; 0 would
        // match no request exactly and is refused.
        if (count.empty() || *end || n == 0 || n > 1000000) {
            error = "bad occurrence in " + match;
            return false;
        }
        fault.occurrence = static_cast<unsigned>(n);
    } else if (!match.empty() && match.back() == '+') {
        opcodePart.pop_back();
        fault.repeat = true;
    }
    // The prefix must be removed before the length is judged: "0x65" has four characters and would
    // otherwise pass as opcode 0x00 with subcode 0x65.
    if (opcodePart.rfind("0x", 0) == 0 || opcodePart.rfind("0X", 0) == 0)
        opcodePart = opcodePart.substr(2);
    char* end = nullptr;
    const unsigned long code = std::strtoul(opcodePart.c_str(), &end, 16);
    if ((opcodePart.size() != 2 && opcodePart.size() != 4) || *end) {
        error = "opcode must be two or four hex digits: " + match;
        return false;
    }
    // Four digits carry the subcode in the low byte, so 2D33 becomes opcode 0x2D and subcode 0x33.
    // With two digits the subcode keeps its default.
    if (opcodePart.size() == 4) {
        fault.opcode = static_cast<uint8_t>(code >> 8);
        fault.subcode = static_cast<int>(code & 0xFF);
    } else {
        fault.opcode = static_cast<uint8_t>(code);
    }
    auto number = [&](uint32_t& value) {
        std::string token;
        if (!(words >> token))
            return false;
        char* e = nullptr;
        // Base 0 accepts decimal and 0x forms alike, so 100 and 0x64 are the same; a leading zero
        // means octal, so 010 is 8.
        const unsigned long v = std::strtoul(token.c_str(), &e, 0);
        if (*e)
            return false;
        value = static_cast<uint32_t>(v);
        return true;
    };
    if (action == "withhold") {
        fault.action = SSimFault::EAction::Withhold;
    } else if (action == "delay") {
        fault.action = SSimFault::EAction::Delay;
        if (!number(fault.delayMs)) {
            error = "delay needs milliseconds";
            return false;
        }
    } else if (action == "replace") {
        fault.action = SSimFault::EAction::Replace;
        std::string token;
        // The bytes may be spread over several words, "01 0203" giving three of them. Without any
        // word the list stays empty, and Queue then sends nothing for the matched request.
        while (words >> token) {
            if (token.rfind("0x", 0) == 0 || token.rfind("0X", 0) == 0)
                token = token.substr(2);
            if (token.empty() || token.size() % 2) {
                error = "replace needs hex bytes";
                return false;
            }
            for (size_t i = 0; i < token.size(); i += 2) {
                char* e = nullptr;
                const std::string pair = token.substr(i, 2);
                const unsigned long byte = std::strtoul(pair.c_str(), &e, 16);
                if (*e) {
                    error = "replace needs hex bytes";
                    return false;
                }
                fault.bytes.push_back(static_cast<uint8_t>(byte));
            }
        }
    } else if (action == "short") {
        fault.action = SSimFault::EAction::Short;
        uint32_t keep = 0;
        if (!number(keep)) {
            error = "short needs the number of bytes kept";
            return false;
        }
        fault.keep = keep;
    } else if (action == "garbage") {
        fault.action = SSimFault::EAction::Garbage;
    } else if (action == "close") {
        fault.action = SSimFault::EAction::Close;
    } else {
        error = "unknown action " + action;
        return false;
    }
    return true;
}

CProbeEngine::CProbeEngine(const SSimBoard& board) : m_target(board), m_board(m_target.Board())
{
    // m_board is initialised from m_target, so m_target must be declared first in the class.
    // Taking a stop context for each core gives ContextBank a valid bank before anything has run.
    for (int core = 0; core < m_target.CoreCount(); ++core)
        TakeStopContext(core);
}

void CProbeEngine::ResetStream()
{
    // Drops unparsed input, unsent replies and an open group, but leaves the target, the monitor
    // state, the log and the fault counters as they are.
    m_input.clear();
    m_inputStart = 0;
    m_output.clear();
    m_patternPending = false;
    m_inGroup = false;
    // Without this, the first replies of the new stream could be held back until the release time
    // of a delayed reply that was just thrown away.
    m_lastReleaseMs = 0;
}

size_t CProbeEngine::RequestLength(const uint8_t* p, size_t available, bool& complete) const
{
    // Needs at least one byte. If complete comes back true, the result is the full length of the
    // request; otherwise it is just the least number of bytes known to be needed so far. Zero with
    // complete false is special and means a lone resync pattern, which Feed hands over to the
    // grace time.
    complete = false;
    const uint8_t op = p[0];
    const int fields = kOpcodeLengths.fields[op];
    if (fields == -2) {
        complete = true;
        return 1;
    }
    auto need = [&](size_t total) {
        complete = available >= total;
        return total;
    };
    if (fields >= 0)
        return need(1 + static_cast<size_t>(fields));
    switch (op) {
    case 0x2D: {
        // The variable requests work in two steps: first ask for enough bytes to see the subcode
        // or count, then compute the real length from it once more input has arrived.
        if (available < 2)
            return need(2);
        switch (p[1]) {
        case 0x30:
        case 0x37: return need(6);
        case 0x31: return need(4);
        default: return need(2);
        }
    }
    case 0x3A: {
        if (available < 5)
            return need(5);
        // Computed in 64 bits, since a count of 0x40000000 times 4 would wrap to 0 in 32. A count
        // over the limit makes the five header bytes the whole request, so the parser does not
        // wait for data; Dispatch notices the missing data and leaves the monitor state alone.
        const uint64_t bytes = uint64_t(Be32(p + 1)) * 4;
        return need(bytes > kMaxBulkBytes ? 5 : 5 + static_cast<size_t>(bytes));
    }
    case 0x80:
    case 0x81:
    case 0x82: {
        if (available < 9)
            return need(9);
        const unsigned unit = op == 0x80 ? 4 : op == 0x81 ? 2 : 1;
        // As with the upload, an excessive count leaves only the nine header bytes. Dispatch tests
        // against the same limit before it touches the data, so the two checks have to stay in
        // step.
        const uint64_t bytes = uint64_t(Be32(p + 5)) * unit;
        return need(bytes > kMaxBulkBytes ? 9 : 9 + static_cast<size_t>(bytes));
    }
    case 0x9B:
    case 0x9C: {
        if (available < 2)
            return need(2);
        // The count is in 16-bit words, and 0x9B adds a 4-byte parameter: with a count of 3, 0x9B
        // is 2 + 6 + 4 = 12 bytes long and 0x9C is 8.
        return need(2 + 2 * size_t(p[1]) + (op == 0x9B ? 4 : 0));
    }
    case 0xB0:
    case 0xB2:
    case 0xB4: {
        if (available < 3)
            return need(3);
        return need(3 + size_t(Be16(p + 1)));
    }
    case 0xC6:
    case 0xC7: {
        if (available < 2)
            return need(2);
        return need(2 + size_t(p[1]));
    }
    case 0x55: {
        // The resynchronisation pattern; with a trailing 0x29 it is the target-reset pattern.
        const size_t check = std::min<size_t>(available, 7);
        // A mismatch in the bytes seen so far makes the first 0x55 a request of its own, so
        // surplus bytes ahead of a pattern are stepped over singly. In 55 55 55 55 AA AA AA AA the
        // fourth byte does not fit, the first is taken alone, and the pattern is found from the
        // second on.
        if (!std::equal(p, p + check, kResyncPattern)) {
            complete = true;
            return 1;
        }
        if (available < 7)
            return need(7);
        // With an eighth byte present there is nothing to wait for: 0x29 belongs to the pattern,
        // while another value starts the next request.
        if (available >= 8) {
            complete = true;
            return p[7] == 0x29 ? 8 : 7;
        }
        return 0;  // a lone pattern: decided by Poll once the grace time has passed
    }
    }
    // Catches an opcode that is marked variable in the table but has no case above. A complete
    // request must have a length of at least 1, or Feed would loop on the same byte forever.
    complete = true;
    return 1;
}

void CProbeEngine::Feed(const uint8_t* data, size_t count, uint64_t nowMs)
{
    // The bytes already taken are dropped only once they outweigh the rest, so that a stream of
    // small requests does not move the unparsed tail for every one.
    if (m_inputStart > 0 && m_inputStart >= m_input.size() - m_inputStart) {
        m_input.erase(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(m_inputStart));
        m_inputStart = 0;
    }
    m_input.insert(m_input.end(), data, data + count);
    size_t offset = m_inputStart;
    // New bytes settle a pattern that was waiting, so the flag is cleared and set again only if
    // the input once more ends in a lone pattern.
    m_patternPending = false;
    while (offset < m_input.size()) {
        bool complete = false;
        const size_t length = RequestLength(m_input.data() + offset, m_input.size() - offset, complete);
        if (!complete) {
            if (length == 0 && !m_patternPending) {
                m_patternPending = true;
                m_patternSince = nowMs;
            }
            break;
        }
        // The pointer leads straight into m_input, so nothing called from Execute may add to or
        // clear that buffer.
        Execute(m_input.data() + offset, length, nowMs);
        offset += length;
    }
    if (offset == m_input.size()) {
        m_input.clear();
        m_inputStart = 0;
    } else {
        m_inputStart = offset;
    }
}

void CProbeEngine::Poll(uint64_t nowMs)
{
    // Cores advance by one slice per call, so how fast a program gets on depends on how often Poll
    // is called.
    if (AnyCoreRunning())
        RunCores(kSliceRounds, nowMs);
    // Seven bytes left over means no eighth came in time, so the pattern is executed at its short
    // length and answered with the ready byte. The length test protects the clear below from
    // discarding other input.
    if (m_patternPending && nowMs >= m_patternSince + kPatternGraceMs && m_input.size() - m_inputStart == 7) {
        m_patternPending = false;
        Execute(m_input.data() + m_inputStart, 7, nowMs);
        m_input.clear();
        m_inputStart = 0;
    }
}

std::vector<uint8_t> CProbeEngine::TakeReady(uint64_t nowMs, size_t maximum, bool& closeNow)
{
    // Collects due replies up to the given maximum and remembers how far a split one got. With
    // chunks of 4 and 6 bytes and a maximum of 8, the first is moved out whole, four bytes of the
    // second are copied, and its last two wait for the next call.
    std::vector<uint8_t> bytes;
    closeNow = false;
    while (!m_output.empty() && m_output.front().releaseMs <= nowMs && bytes.size() < maximum) {
        SChunk& chunk = m_output.front();
        const size_t left = chunk.bytes.size() - chunk.taken;
        const size_t take = std::min(left, maximum - bytes.size());
        if (bytes.empty() && chunk.taken == 0 && take == left) {
            bytes = std::move(chunk.bytes);  // a whole reply leaves as it was queued
        } else {
            const auto from = chunk.bytes.begin() + static_cast<std::ptrdiff_t>(chunk.taken);
            bytes.insert(bytes.end(), from, from + static_cast<std::ptrdiff_t>(take));
        }
        chunk.taken += take;
        if (take < left)
            break;
        // The flag is read before pop_front destroys the chunk. Chunks behind a closing one stay
        // queued, and if the maximum was reached just before it, the close is reported by the next
        // call.
        const bool close = chunk.closeAfter;
        m_output.pop_front();
        if (close) {
            closeNow = true;
            break;
        }
    }
    return bytes;
}

uint64_t CProbeEngine::NextEventTime() const
{
    // UINT64_MAX means that nothing is due until more input arrives; 0 means Poll should be called
    // at once because a core is running. Only the front chunk needs a look, since Queue keeps
    // release times in ascending order.
    uint64_t next = UINT64_MAX;
    if (!m_output.empty())
        next = m_output.front().releaseMs;
    if (m_patternPending)
        next = std::min(next, m_patternSince + kPatternGraceMs);
    if (AnyCoreRunning())
        next = 0;
    return next;
}

void CProbeEngine::Execute(const uint8_t* p, size_t length, uint64_t nowMs)
{
    SSimRequest request;
    request.sequence = ++m_sequence;
    request.opcode = p[0];
    // Group and core are noted before Dispatch changes them. The request that opens a group is
    // therefore not marked as inside it while the closing one is, and a core selection is logged
    // under the core selected before.
    request.inGroup = m_inGroup;
    request.core = m_core;
    // Bulk data is kept apart from the header bytes: an 0x80 request with a count of 3 is 21 bytes
    // long and is split into 9 in bytes and 12 in data. Dispatch takes bulk data from there.
    const bool bulk = (p[0] >= 0x80 && p[0] <= 0x82 && length > 9) || (p[0] == 0x3A && length > 5);
    const size_t header = bulk ? (p[0] == 0x3A ? 5 : 9) : length;
    request.bytes.assign(p, p + header);
    if (bulk)
        request.data.assign(p + header, p + length);
    m_nowMs = nowMs;
    // Points at a local object, so it is valid only while Dispatch runs and is cleared right
    // after.
    m_current = &request;
    m_deferReply = false;
    Dispatch(request, p, length, nowMs);
    m_current = nullptr;
    // If Dispatch has set m_deferReply, nothing is queued at this point, though the request is
    // logged all the same.
    if (!m_deferReply)
        Queue(request, nowMs);
    // Echo and log come after Queue, because faults change the reply and the note and both should
    // show what was really sent.
    if (m_logEcho)
        std::fprintf(stderr, "%s\n", request.ToString().c_str());
    m_logBytes += LoggedBytes(request);
    m_log.push_back(std::move(request));
    // The oldest entries go first. The byte limit never removes the last remaining entry, so a
    // single request larger than the limit is still logged.
    while (m_log.size() > kMaxLogEntries || (m_logBytes > kMaxLogBytes && m_log.size() > 1)) {
        m_logBytes -= LoggedBytes(m_log.front());
        m_log.pop_front();
    }
}

void CProbeEngine::Queue(SSimRequest& request, uint64_t nowMs)
{
    SChunk chunk;
    chunk.bytes = request.reply;
    uint32_t delay = 0;
    bool changed = false;
    // Faults act in list order, each on what the one before has left, and their delays add up. An
    // entry given with a subcode matches only requests that carry the same one.
    for (SSimFault& fault : m_faults) {
        if (fault.opcode != request.opcode || (fault.subcode >= 0 && fault.subcode != request.subcode))
            continue;
        // Counts each matching request, whether or not the fault acts. With occurrence 3 the first
        // two pass, the third is hit, and later ones are hit only if repeat is set.
        ++fault.seen;
        if (fault.seen < fault.occurrence || (fault.seen > fault.occurrence && !fault.repeat))
            continue;
        changed = true;
        switch (fault.action) {
        case SSimFault::EAction::Withhold:
            chunk.bytes.clear();
            request.note += request.note.empty() ? "reply withheld" : "; reply withheld";
            break;
        case SSimFault::EAction::Delay:
            delay += fault.delayMs;
            request.note += (request.note.empty() ? "" : "; ") + std::string("reply delayed ") +
                std::to_string(fault.delayMs) + " ms";
            break;
        case SSimFault::EAction::Replace:
            chunk.bytes = fault.bytes;
            request.note += request.note.empty() ? "reply replaced" : "; reply replaced";
            break;
        case SSimFault::EAction::Short:
            if (chunk.bytes.size() > fault.keep)
                chunk.bytes.resize(fault.keep);
            request.note += request.note.empty() ? "reply cut short" : "; reply cut short";
            break;
        case SSimFault::EAction::Garbage: {
            // At least one byte is sent, even for a request that has no reply. The filler starts
            // 3C 71 A6, each byte being 0x35 above the last, modulo 256.
            const size_t size = std::max<size_t>(chunk.bytes.size(), 1);
            chunk.bytes.assign(size, 0);
            for (size_t i = 0; i < size; ++i)
                chunk.bytes[i] = static_cast<uint8_t>(0x3C + 0x35 * i);
            request.note += request.note.empty() ? "garbage reply" : "; garbage reply";
            break;
        }
        case SSimFault::EAction::Close:
            chunk.closeAfter = true;
            chunk.bytes.clear();
            request.note += request.note.empty() ? "connection closed" : "; connection closed";
            break;
        }
    }
    if (changed)
        request.reply = chunk.bytes;
    // Nothing is queued for an empty reply, so a withheld one does not delay those behind it,
    // whatever delay was added. A close goes into the queue even without bytes, as it must keep
    // its place in the order.
    if (chunk.bytes.empty() && !chunk.closeAfter)
        return;
    // Replies leave in request order: a late reply holds back the ones behind it.
    chunk.releaseMs = std::max(nowMs + delay, m_lastReleaseMs);
    // A reply made at 1000 and delayed by 100 sets this to 1100, so an undelayed one made at 1010
    // also leaves at 1100 and not before it.
    m_lastReleaseMs = chunk.releaseMs;
    m_output.push_back(std::move(chunk));
}

void CProbeEngine::ResetTarget(bool longPhase, uint64_t nowMs)
{
    // A reset ends every run without a report.
    for (int core = 0; core < 2; ++core) {
        if (m_run[core].running)
            EndRunQuietly(core, "ended by a target reset");
        m_run[core].reportPending = false;
    }
    m_target.ResetCores();
    // Has to follow ResetCores, so that the bank remembered is the one selected by SR after the
    // reset.
    for (int core = 0; core < m_target.CoreCount(); ++core)
        TakeStopContext(core);
    m_monitor = EMonitor::Stopped;
    m_uploadDone = false;
    m_dualStarted = false;
    // Both values serve the reset poll, request 0x16, whose answer has the opposite sense in the
    // long and the short phase.
    m_resetLong = longPhase;
    m_resetBusyUntil = nowMs + m_resetBusyMs;
}

// The bank of R0-R7 that a core's program uses now (as the interpreter decides it).
static unsigned BankInUse(const CShCpu& cpu)
{
    const uint32_t sr = cpu.Regs().sr;
    // RB counts only in privileged mode, that is with MD set as well. Cores without banked
    // registers always use bank 0.
    return cpu.HasBankedRegisters() && (sr & kSrMd) && (sr & kSrRb) ? 1 : 0;
}

// Freezes the bank at the moment a core stops. It must be called after whatever stops or resets a
// core and before the next register access, or R0-R7 would be looked up in the bank of an earlier
// stop.
void CProbeEngine::TakeStopContext(int core) { m_contextBank[core] = BankInUse(m_target.Core(core)); }

// The bank whose R0-R7 the selected core's program uses: the one saved at its stop (an SR write
// since then changes what the program will use once it runs, not what the monitor saved), or
// the live one while the core runs.
unsigned CProbeEngine::ContextBank()
{
    return m_run[m_core].running ? BankInUse(m_target.Core(m_core)) : m_contextBank[m_core];
}

bool CProbeEngine::ProbeRegister(unsigned number, uint32_t*& reg, const SShRegisters* saved)
{
    // Without a snapshot the result points into the live registers and can be written through.
    // With one, it points into the registers saved by BeginMonitorRun, so a read list sees the
    // program's values while the monitor is using R4 and PC. Numbers outside the enum's ranges
    // give null and false.
    SShRegisters& r = saved ? const_cast<SShRegisters&>(*saved) : m_target.Core(m_core).Regs();
    reg = nullptr;
    // The monitor runs in the program's saved bank, so the probe's R0-R7 are the program's and the
    // banked registers reached by the monitor's LDC/STC are the other bank.
    if (number <= 7)
        reg = &r.bank[ContextBank()][number];
    else if (number >= kRegR8 && number < kRegR8 + 8)
        reg = &r.high[number - kRegR8];
    else
        switch (number) {
        case kRegSr: reg = &r.sr; break;
        case kRegGbr: reg = &r.gbr; break;
        case kRegVbr: reg = &r.vbr; break;
        case kRegPc: reg = &r.pc; break;
        case kRegPr: reg = &r.pr; break;
        case kRegMach: reg = &r.mach; break;
        case kRegMacl: reg = &r.macl; break;
        case kRegTbr: reg = &r.tbr; break;
        }
    return reg != nullptr;
}

void CProbeEngine::BeginMonitorRun()
{
    CShCpu& core = m_target.Core(m_core);
    // The copy is taken before SR and R4 change. Each call needs its EndMonitorRun, which puts the
    // program's registers back from m_saved and turns the work area off; sessions cannot be
    // nested, since there is just one copy.
    m_saved = core.Regs();
    // The core enters privileged mode with BL set, which blocks interrupts, and RB is set to the
    // program's own bank, so monitor code sees the program's R0-R7 as its current ones.
    if (core.HasBankedRegisters())
        core.Regs().sr = (core.Regs().sr & ~kSrRb) | kSrMd | kSrBl | (ContextBank() ? kSrRb : 0);
    m_target.Memory().EnableWorkArea(true);
    m_monitorStack = m_target.Memory().WorkAreaBase() + CSimMemory::kWorkAreaSize - 16;
    core.R(4) = m_monitorStack;
}

void CProbeEngine::EndMonitorRun()
{
    CShCpu& core = m_target.Core(m_core);
    SShRegisters& r = core.Regs();
    // The monitor restores the program's general and system registers; what the uploaded code
    // was meant to change (control, FPU and DSP registers, the other bank) stays.
    const unsigned bank = ContextBank();
    std::copy(std::begin(m_saved.bank[bank]), std::end(m_saved.bank[bank]), std::begin(r.bank[bank]));
    // A core without banked registers has no other bank that code could have meant to change, so
    // here both arrays are put back.
    if (!core.HasBankedRegisters())
        std::copy(std::begin(m_saved.bank[1 - bank]), std::end(m_saved.bank[1 - bank]),
                  std::begin(r.bank[1 - bank]));
    std::copy(std::begin(m_saved.high), std::end(m_saved.high), std::begin(r.high));
    // SR and GBR are put back as well, even though they are control registers. Registers not named
    // in this function, VBR for one, keep what the monitor code wrote to them.
    r.sr = m_saved.sr;
    r.pc = m_saved.pc;
    r.pr = m_saved.pr;
    r.gbr = m_saved.gbr;
    r.mach = m_saved.mach;
    r.macl = m_saved.macl;
    m_target.Memory().EnableWorkArea(false);
}

bool CProbeEngine::RunMonitorWords(const std::vector<uint16_t>& words, std::string& note)
{
    CShCpu& core = m_target.Core(m_core);
    CSimMemory& memory = m_target.Memory();
    // Code sits at offset 0x100 of the work area and the value slot at 0x800. The callers pass at
    // most 255 words, which end at 0x2FE, so the code cannot reach the slot. BeginMonitorRun must
    // have enabled the area.
    const uint32_t codeBase = memory.WorkAreaBase() + 0x100;
    for (size_t i = 0; i < words.size(); ++i)
        memory.Write16(codeBase + static_cast<uint32_t>(2 * i), words[i]);
    core.Regs().pc = codeBase;
    const uint32_t codeEnd = codeBase + static_cast<uint32_t>(2 * words.size());
    const EShStop stop = core.RunRange(codeBase, codeEnd, kMonitorStepLimit);
    // None is the only good outcome. Other stop reasons are added to the note, and the caller
    // carries on, so a failing instruction does not keep a reply from being sent.
    if (stop != EShStop::None) {
        char text[96];
        std::snprintf(text, sizeof text, "monitor code stopped (%d) at %08X", static_cast<int>(stop),
                      core.StopAddress());
        note += note.empty() ? text : std::string("; ") + text;
        return false;
    }
    return true;
}

uint32_t CProbeEngine::RunStoreCode(uint16_t code, std::string& note)
{
    // A store instruction run with R4 on a slot and R5 just past it: "@R4" and "@-R5" forms both
    // leave the value in the slot.
    CShCpu& core = m_target.Core(m_core);
    CSimMemory& memory = m_target.Memory();
    const uint32_t slot = memory.WorkAreaBase() + 0x800;
    // R4 and R5 are borrowed and given back, so that other pieces of code in the same session find
    // them as they left them.
    const uint32_t r4 = core.R(4), r5 = core.R(5);
    // Clearing the slot makes an instruction that fails or stores nothing read as 0 and not as the
    // value of the one before.
    memory.Write32(slot, 0);
    core.R(4) = slot;
    core.R(5) = slot + 4;
    RunMonitorWords({code}, note);
    uint32_t value = 0;
    memory.Read32(slot, value);
    core.R(4) = r4;
    core.R(5) = r5;
    return value;
}

void CProbeEngine::RunLoadCode(uint16_t code, uint32_t value, std::string& note)
{
    CShCpu& core = m_target.Core(m_core);
    CSimMemory& memory = m_target.Memory();
    const uint32_t slot = memory.WorkAreaBase() + 0x800;
    const uint32_t r4 = core.R(4), r5 = core.R(5);
    // The value waits in the slot for an instruction that loads through R4. R4 is put back
    // afterwards, so a post-increment leaves no trace.
    memory.Write32(slot, value);
    core.R(4) = slot;
    core.R(5) = slot + 4;
    RunMonitorWords({code}, note);
    core.R(4) = r4;
    core.R(5) = r5;
}

std::vector<uint8_t> CProbeEngine::ReadAllRegisters(const std::vector<uint8_t>& list, std::string& note)
{
    std::vector<uint8_t> reply;
    // One monitor session covers the whole list, so code in one section can prepare what a later
    // one stores. A section is a kind, a count and that many big-endian words, and kind 0x00 ends
    // the list. The list 01 02 00 06 0B 06 00 asks for registers 0x00 and 0x0B and returns R0 and
    // PC in eight bytes.
    BeginMonitorRun();
    size_t i = 0;
    while (i < list.size()) {
        const uint8_t kind = list[i++];
        if (kind == 0x00)
            break;
        if (i >= list.size()) {
            note = "read list cut short";
            break;
        }
        const unsigned count = list[i++];
        // Checked before the words are read, so a count that promises more than the list holds
        // ends the reading. Values gathered up to then are still returned.
        if (i + 2 * count > list.size()) {
            note = "read list cut short";
            break;
        }
        std::vector<uint16_t> words;
        for (unsigned k = 0; k < count; ++k)
            words.push_back(Be16(&list[i + 2 * k]));
        i += 2 * count;
        switch (kind) {
        case 0x01:
            for (uint16_t code : words) {
                uint32_t* reg = nullptr;
                // The low byte must be 0x06, the code for reading. A bad code still yields four
                // zero bytes, so the registers after it keep their position in the reply.
                if ((code & 0xFF) != 0x06 || !ProbeRegister(code >> 8, reg, &m_saved)) {
                    note = "bad register code in read list";
                    PutBe(reply, 0, 4);
                } else {
                    PutBe(reply, *reg, 4);
                }
            }
            break;
        case 0x03:
            // Each word is a store instruction run on its own and gives four reply bytes. The
            // sections below run their words as one piece of code and add nothing to the reply.
            for (uint16_t code : words)
                PutBe(reply, RunStoreCode(code, note), 4);
            break;
        case 0x05:
        case 0x06: RunMonitorWords(words, note); break;
        default:
            note = "unknown read-list section";
            // The break leaves only the switch, so moving the index to the end is what stops the
            // loop.
            i = list.size();
            break;
        }
    }
    EndMonitorRun();
    return reply;
}

uint32_t CProbeEngine::ExpectedRangeWord(uint32_t size) const
{
    // With a base of 0x1000 and a size of 0x200 the end is 0x1200. Variant 1 then gives
    // 0x100011FC, variant 2 gives 0x11FE1000, variant 3 gives 0x11FC1000, and the rest expect the
    // plain end 0x1200.
    const uint32_t start = m_board.monitorBase;
    const uint32_t end = start + size;
    switch (m_board.rangeVariant) {
    case 1: return (start << 16) | ((end - 4) & 0xFFFF);
    case 2: return ((end - 2) << 16) | (start & 0xFFFF);
    case 3: return ((end - 4) << 16) | (start & 0xFFFF);
    default: return end;
    }
}

void CProbeEngine::MonitorUploaded(SSimRequest& request)
{
    // Moves the monitor to Loaded, whatever its state was. What starts it depends on monitorStart:
    // 0 starts it right here, 2 when the byte sum is read through MonitorExchangeWord, and other
    // values on select code 0x08.
    m_uploadDone = true;
    m_codeAfterUpload = false;
    m_uploadSize = static_cast<uint32_t>(request.data.size());
    // The sum wraps modulo 2^32 and is later given out as the word that follows the four start
    // statuses.
    m_uploadSum = 0;
    for (uint8_t byte : request.data)
        m_uploadSum += byte;
    m_monitor = EMonitor::Loaded;
    m_rangeOk = true;
    // The range word must have arrived before the upload, by whichever request carries it, since
    // it is compared only at this point. Variant 2 goes without this check.
    if (m_board.checkRange && m_board.monitorStart != 2) {
        const uint32_t expected = ExpectedRangeWord(m_uploadSize);
        m_rangeOk = m_hasRangeWord && m_rangeWord == expected;
        if (!m_rangeOk) {
            char text[80];
            std::snprintf(text, sizeof text, "range word %08X, expected %08X", m_rangeWord, expected);
            request.note = text;
        }
    }
    if (m_board.monitorStart == 0)
        TryStartMonitor(request);
}

void CProbeEngine::TryStartMonitor(SSimRequest& request)
{
    // Only Loaded can turn into Running or Refused, so repeated calls do nothing, and a refused
    // monitor needs a new upload before it can start.
    if (m_monitor != EMonitor::Loaded)
        return;
    if (!m_rangeOk || !m_keyAccepted) {
        m_monitor = EMonitor::Refused;
        request.note += request.note.empty() ? "monitor not started" : "; monitor not started";
        return;
    }
    m_monitor = EMonitor::Running;
    m_handshakeStage = 0;
    request.note += request.note.empty() ? "monitor running" : "; monitor running";
}

void CProbeEngine::MonitorExchangeWord(SSimRequest& request, uint64_t /*nowMs*/)
{
    // 0x2D 0x33: the monitor's next 4-byte word. Before the monitor runs it is one of the start
    // statuses of variant 2; once it runs on a dual-core board, the break handshake words.
    uint32_t word = 0;
    if (m_monitor == EMonitor::Running) {
        if (m_board.cores == 2) {
            // Each read moves on one stage. For handshakeCore 1 the words are 0x42540901, 0,
            // 0x42540900 and then zeros: the named core comes first, the other one in the third
            // read.
            switch (m_handshakeStage) {
            case 0: word = 0x42540900u | (m_board.handshakeCore & 0xFF); break;
            case 2: word = (m_board.handshakeCore & 0xFF) ? 0x42540900u : 0x42540901u; break;
            default: word = 0; break;
            }
            ++m_handshakeStage;
            request.fields.emplace_back("handshake", m_handshakeStage);
        }
    } else if (m_board.monitorStart == 2) {
        // Each read takes the next stage, and only request 0xCF goes back to the first. Words sent
        // in between with 0x2D 0x30 gather in m_exchangeWords, and stages 1 to 3 empty it so that
        // each sees just its own.
        const unsigned stage = m_exchangeStage++;
        request.fields.emplace_back("stage", stage);
        switch (stage) {
        case 0:
            word = m_board.modeStatus;
            // Remembered for the key stage two reads later, where it decides which words are
            // expected.
            m_modeOk = word == kStatusOk || word == 0x4006;
            break;
        case 1: {
            // The last word sent counts as the clock, and none at all counts as 0. The result is
            // only reported: TryStartMonitor looks at the range and the key, not at the clock.
            const uint32_t clock = m_exchangeWords.empty() ? 0 : m_exchangeWords.back();
            if (!m_board.clockCheck)
                word = kStatusNotChecked;
            else if (clock < m_board.clockMin || clock > m_board.clockMax)
                word = kStatusClockRange;
            else
                word = kStatusOk;
            m_exchangeWords.clear();
            break;
        }
        case 2: {
            // The key code is read as four big-endian words. A 64-bit key uses the last two and a
            // 32-bit key the last one. If the mode status was not good, the lower half expected is
            // 0 and 0xFFFFFFFF in place of the board's own words. Number and order of the words
            // sent must match exactly.
            std::vector<uint32_t> expected;
            const uint8_t* key = m_board.keyCode;
            const uint32_t high1 = Be32(key), high0 = Be32(key + 4), low1 = Be32(key + 8),
                           low0 = Be32(key + 12);
            uint32_t lowHigh = low1, lowLow = low0;
            if (!m_modeOk) {
                lowHigh = 0;
                lowLow = 0xFFFFFFFFu;
            }
            if (m_board.keyBits == 128)
                expected = {high1, high0, lowHigh, lowLow};
            else if (m_board.keyBits == 64)
                expected = {lowHigh, lowLow};
            else if (m_board.keyBits == 32)
                expected = {lowLow};
            m_keyAccepted = m_board.keyBits == 0 || m_exchangeWords == expected;
            word = m_keyAccepted ? kStatusOk : kStatusKeyMismatch;
            request.fields.emplace_back("keywords", static_cast<uint32_t>(m_exchangeWords.size()));
            m_exchangeWords.clear();
            break;
        }
        case 3:
            word = kStatusOk;
            if (!m_exchangeWords.empty())
                request.fields.emplace_back("size", m_exchangeWords.back());
            m_exchangeWords.clear();
            break;
        default:
            // From the fifth read on the answer is the byte sum of the upload, or 0 before there
            // is one. Reading it is also what starts the monitor in this variant.
            word = m_uploadDone ? m_uploadSum : 0;
            if (m_uploadDone)
                TryStartMonitor(request);
            break;
        }
    }
    // Four bytes go out in every state, so the other side can always read a fixed length.
    PutBe(request.reply, word, 4);
}

void CProbeEngine::Dispatch(SSimRequest& request, const uint8_t* p, size_t length, uint64_t nowMs)
{
    const uint8_t op = p[0];
    CSimMemory& memory = m_target.Memory();
    // Bound to the core selected when the request arrives; a core selection takes effect from the
    // next request on.
    CShCpu& core = m_target.Core(m_core);
    auto field = [&](const char* name, uint32_t value) { request.fields.emplace_back(name, value); };
    auto replyBe = [&](uint32_t value, unsigned size) { PutBe(request.reply, value, size); };

    // Handled ahead of the table test because its length decides its meaning: the eight-byte form
    // gets no reply, the shorter one gets the ready byte.
    if (op == 0x55) {
        if (length == 8) {
            request.name = "target-reset pattern";
        } else {
            request.name = "resynchronisation pattern";
            request.reply.push_back(kStatusReady);
        }
        return;
    }
    if (kOpcodeLengths.fields[op] == -2) {
        request.name = "unknown";
        request.note = "no such request";
        return;
    }
    // Run control sees the request before the switch does, and true means that it has been dealt
    // with. A case below for an opcode it accepts would not be reached.
    if (DispatchRunControl(request, p, length))
        return;

    switch (op) {
    // Link requests.
    case 0xCA:
        request.name = "open group with time-out";
        field("timeout", Be16(p + 1));
        m_inGroup = true;
        return;
    case 0xCB:
        request.name = "open group";
        m_inGroup = true;
        return;
    case 0xCC:
        request.name = m_inGroup ? "close group" : "lone close";
        m_inGroup = false;
        return;
    case 0xC0:
        request.name = "identify";
        request.reply = {'L', 'K'};
        replyBe(m_board.probeVersion, 2);
        return;
    case 0xF0: {
        request.name = "probe name";
        request.reply.assign(16, 0);
        std::copy(m_board.probeName.begin(), m_board.probeName.end(), request.reply.begin());
        return;
    }
    case 0x14:
    case 0x15:
        request.name = op == 0x14 ? "reset, long wait" : "reset, short wait";
        ResetTarget(op == 0x14, nowMs);
        return;
    case 0x16: {
        request.name = "reset poll";
        // If the reset ends its busy time at 1050, a long-phase poll at 1049 answers 1 and at 1050
        // answers 0, while a short-phase poll answers 0 and then 1.
        const bool busy = nowMs < m_resetBusyUntil;
        // Short phase: non-zero once the target is out of reset; long phase: zero once done.
        request.reply.push_back(m_resetLong ? (busy ? 1 : 0) : (busy ? 0 : 1));
        return;
    }
    case 0xE0: request.name = "end reset phase"; return;
    case 0xE1: request.name = "begin reset phase"; return;
    case 0xC6:
    case 0xC7:
        request.name = op == 0xC6 ? "break bytes 1" : "break bytes 2";
        // 0xC6 fills slot 0 and 0xC7 slot 1; the copy skips the opcode and the length byte.
        m_runParameters[op - 0xC6].assign(p + 2, p + length);
        field("length", p[1]);
        return;

    // H-UDI engine.
    case 0x20:
        request.name = "link check";
        m_linkChecked = true;
        request.reply.push_back(1);
        return;
    case 0x22:
        request.name = "clock select";
        m_clockIndex = p[1];
        field("clock", p[1]);
        return;
    case 0x24: request.name = "clock end"; return;
    case 0x28: request.name = "clock begin"; return;
    case 0x25:
        request.name = "close target link";
        field("arg", p[1]);
        // From here on, requests that depend on a running monitor, such as 0x37, 0x38 and 0x60,
        // answer with zeros.
        m_monitor = EMonitor::Stopped;
        return;
    case 0x26:
    case 0x27:
    case 0x2B: request.name = "link start"; return;
    case 0x29: request.name = "reset notice"; return;
    case 0x2C:
        request.name = "select code";
        field("code", p[1]);
        m_lastCode = p[1];
        // Code 0x08 starts a loaded monitor only where neither the upload itself (0) nor the
        // status exchange (2) does so.
        if (p[1] == 0x08 && m_uploadDone && m_monitor == EMonitor::Loaded && m_board.monitorStart != 0 &&
            m_board.monitorStart != 2)
            TryStartMonitor(request);
        return;
    case 0x2E:
        request.name = "select code 2";
        field("code", p[1]);
        return;
    case 0x30:
        request.name = "value";
        field("value", Be32(p + 1));
        // Each value sent this way replaces the range word, so the last one before the upload is
        // the one MonitorUploaded compares.
        m_rangeWord = Be32(p + 1);
        m_hasRangeWord = true;
        return;
    case 0x31:
        request.name = "value16";
        field("value", Be16(p + 1));
        return;
    case 0x32:
        request.name = "identity select";
        field("arg", p[1]);
        return;
    case 0x33:
        request.name = "read identity 32";
        field("arg", p[1]);
        replyBe(m_board.cpuId, 4);
        return;
    case 0x34:
        request.name = "read identity 16";
        field("arg", p[1]);
        replyBe(m_board.cpuId & 0xFFFF, 2);
        return;
    case 0x36:
        request.name = "status byte";
        request.reply.push_back(1);
        return;
    case 0x37:
        request.name = "break acknowledgement";
        field("value", Be32(p + 1));
        // The reply is four bytes long either way, so the caller learns the state from the content
        // and not from the length.
        if (m_monitor == EMonitor::Running)
            request.reply = {'B', 'R', 'K', 0};
        else
            request.reply.assign(4, 0);
        return;
    case 0x38:
        request.name = "break handshake";
        if (m_monitor == EMonitor::Running)
            request.reply = {'B', 'R'};
        else
            request.reply.assign(2, 0);
        return;
    case 0x3A:
        request.name = "monitor upload";
        field("count", Be32(p + 1));
        if (request.data.size() != size_t(Be32(p + 1)) * 4) {
            request.note = "count too large, data not taken";
            return;
        }
        MonitorUploaded(request);
        return;
    case 0x2D: {
        // Must be set before the reply is queued, as faults given with four hex digits are matched
        // against it.
        request.subcode = p[1];
        switch (p[1]) {
        case 0x30:
            request.name = "monitor word";
            field("value", Be32(p + 2));
            m_exchangeWords.push_back(Be32(p + 2));
            if (m_board.monitorStart == 0) {
                m_rangeWord = Be32(p + 2);  // without a key code this word is the range word
                m_hasRangeWord = true;
            }
            return;
        case 0x31:
            request.name = "monitor word16";
            field("value", Be16(p + 2));
            return;
        case 0x33:
            request.name = "monitor reply";
            MonitorExchangeWord(request, nowMs);
            return;
        case 0x36:
            request.name = "monitor byte";
            request.reply.push_back(1);
            return;
        case 0x37: {
            request.name = "key code and range";
            field("range", Be32(p + 2));
            m_rangeWord = Be32(p + 2);
            m_hasRangeWord = true;
            // The key comes as the last word sent before this request and is compared with the
            // final four bytes of the key code.
            const uint32_t sent = m_exchangeWords.empty() ? 0 : m_exchangeWords.back();
            m_keyAccepted = m_board.keyBits == 0 || sent == Be32(m_board.keyCode + 12);
            field("key", sent);
            m_exchangeWords.clear();
            replyBe(m_keyAccepted ? kStatusOk : kStatusKeyMismatch, 4);
            return;
        }
        default:
            request.name = "monitor exchange";
            request.note = "unknown exchange";
            return;
        }
    }
    case 0xCD:
    case 0xCF:
        request.name = "monitor start prefix";
        // 0xCF sets the start sequence back to its beginning and forgets any upload, range word
        // and exchange words. The key and mode flags start out true, so that a start without a key
        // exchange is not refused for lack of one.
        if (op == 0xCF) {
            m_monitor = EMonitor::Starting;
            m_uploadDone = false;
            m_exchangeStage = 0;
            m_exchangeWords.clear();
            m_keyAccepted = true;
            m_modeOk = true;
            m_hasRangeWord = false;
            m_dualStarted = false;
        }
        return;
    case 0x50:
    case 0x51:
        request.name = "select core";
        field("core", op - 0x50);
        // A number the board does not have leaves the former selection in place.
        if (op - 0x50 < m_target.CoreCount())
            m_core = op - 0x50;
        else
            request.note = "no such core";
        return;
    case 0x52:
        request.name = "dual-core monitor start";
        m_dualStarted = true;
        return;
    case 0x60:
        request.name = "monitor identification";
        if (m_monitor == EMonitor::Running) {
            request.reply = {'T', 'G'};
            replyBe(m_board.monitorVersion, 2);
        } else {
            request.reply.assign(4, 0);
        }
        return;

    // Memory.
    case 0x62:
    case 0x63:
    case 0x64: {
        static const char* names[] = {"write long", "write word", "write byte"};
        const unsigned size = op == 0x62 ? 4 : op == 0x63 ? 2 : 1;
        request.name = names[op - 0x62];
        const uint32_t address = Be32(p + 1);
        const uint32_t value = size == 4 ? Be32(p + 5) : size == 2 ? Be16(p + 5) : p[5];
        field("address", address);
        field("value", value);
        // This only adds a note: the access is still passed on, and the reads below likewise send
        // a reply of the usual length.
        if (!memory.IsMapped(address))
            request.note = "unmapped";
        memory.WriteValue(address, size, value);
        return;
    }
    case 0x65:
    case 0x66:
    case 0x67: {
        static const char* names[] = {"read long", "read word", "read byte"};
        const unsigned size = op == 0x65 ? 4 : op == 0x66 ? 2 : 1;
        request.name = names[op - 0x65];
        const uint32_t address = Be32(p + 1);
        field("address", address);
        if (!memory.IsMapped(address))
            request.note = "unmapped";
        replyBe(memory.ReadValue(address, size), size);
        return;
    }
    case 0x70:
    case 0x71:
    case 0x73:
    case 0x74:
    case 0x7C: {
        const uint32_t address = Be32(p + 1);
        field("address", address);
        const unsigned size = (op == 0x71 || op == 0x74) ? 2 : 4;
        const uint32_t old = memory.ReadValue(address, size);
        uint32_t value = old;
        if (op == 0x70) {
            request.name = "or long";
            field("value", Be32(p + 5));
            value = old | Be32(p + 5);
        }
        if (op == 0x71) {
            request.name = "or word";
            field("value", Be16(p + 5));
            value = old | Be16(p + 5);
        }
        if (op == 0x73) {
            request.name = "and long";
            field("mask", Be32(p + 5));
            value = old & Be32(p + 5);
        }
        if (op == 0x74) {
            request.name = "and word";
            field("mask", Be16(p + 5));
            value = old & Be16(p + 5);
        }
        if (op == 0x7C) {
            request.name = "and-or long";
            field("mask", Be32(p + 5));
            field("value", Be32(p + 9));
            // The mask is applied before the value is merged in: 0x12345678 with mask 0xFFFF0000
            // and value 0x0000ABCD becomes 0x1234ABCD.
            value = (old & Be32(p + 5)) | Be32(p + 9);
        }
        if (!memory.IsMapped(address))
            request.note = "unmapped";
        memory.WriteValue(address, size, value);
        return;
    }
    case 0x76:
    case 0x77:
    case 0x78:
    case 0x79:
    case 0x7A: {
        const uint32_t address = Be32(p + 1);
        const unsigned size = (op == 0x76 || op == 0x79) ? 4 : (op == 0x77 || op == 0x7A) ? 2 : 1;
        const uint32_t value = size == 4 ? Be32(p + 5) : size == 2 ? Be16(p + 5) : p[5];
        static const char* names[] = {"write and read back long", "write and read back word",
                                      "write and read back byte", "exchange long", "exchange word"};
        request.name = names[op - 0x76];
        field("address", address);
        field("value", value);
        if (!memory.IsMapped(address))
            request.note = "unmapped";
        // The old value must be read before the write, for the exchange requests return it. The
        // others read again afterwards and so report what the location really holds, which can
        // differ from the value sent.
        const uint32_t old = memory.ReadValue(address, size);
        memory.WriteValue(address, size, value);
        replyBe(op >= 0x79 ? old : memory.ReadValue(address, size), size);
        return;
    }
    case 0x80:
    case 0x81:
    case 0x82:
    case 0x83:
    case 0x84:
    case 0x85: {
        static const char* names[] = {"block write longs", "block write words", "block write bytes",
                                      "block read longs",  "block read words",  "block read bytes"};
        const bool write = op <= 0x82;
        const unsigned unit = (op == 0x80 || op == 0x83) ? 4 : (op == 0x81 || op == 0x84) ? 2 : 1;
        request.name = names[op - 0x80];
        const uint32_t address = Be32(p + 1);
        const uint32_t count = Be32(p + 5);
        field("address", address);
        field("count", count);
        // Has to come before the block write, because a request over the limit arrives here
        // without any data. Past this point count times unit also fits into 32 bits.
        if (uint64_t(count) * unit > kMaxBulkBytes) {
            request.note = "count too large";
            return;
        }
        // Looks at the first and the last byte only: four longs at 0x1000 test 0x1000 and 0x100F.
        // A count of 0 skips the second test, whose address would lie before the start.
        if (!memory.IsMapped(address) || (count && !memory.IsMapped(address + count * unit - 1)))
            request.note = "unmapped";
        // Elements travel big-endian and live in memory in the target's byte order.
        if (write) {
            m_target.WriteBlock(address, unit, count, request.data.data());
        } else {
            const size_t start = request.reply.size();
            request.reply.resize(start + size_t(count) * unit);
            m_target.ReadBlock(address, unit, count, request.reply.data() + start);
        }
        return;
    }

    // Registers.
    case 0x90:
    case 0x91: {
        // The high byte is the register number and the low byte the direction, 0x05 to write and
        // 0x06 to read, so 0x0B05 writes PC. A bad read code is still answered with four zero
        // bytes.
        const uint16_t code = Be16(p + 1);
        request.name = op == 0x90 ? "write register" : "read register";
        field("code", code);
        field("register", code >> 8);
        uint32_t* reg = nullptr;
        const bool codeOk = (code & 0xFF) == (op == 0x90 ? 0x05 : 0x06);
        if (!codeOk || !ProbeRegister(code >> 8, reg, nullptr)) {
            request.note = "bad register code";
            if (op == 0x91)
                replyBe(0, 4);
            return;
        }
        if (op == 0x90) {
            field("value", Be32(p + 3));
            *reg = Be32(p + 3);
        } else {
            replyBe(*reg, 4);
        }
        return;
    }
    case 0x98:
    case 0x99: {
        const uint16_t code = Be16(p + 1);
        request.name = op == 0x98 ? "write monitor register" : "read monitor register";
        field("code", code);
        // The code is a single instruction run on the core, which reaches registers that have no
        // probe number. A loaded value lasts only if EndMonitorRun does not put that register
        // back.
        BeginMonitorRun();
        if (op == 0x98) {
            field("value", Be32(p + 3));
            RunLoadCode(code, Be32(p + 3), request.note);
        } else {
            replyBe(RunStoreCode(code, request.note), 4);
        }
        EndMonitorRun();
        return;
    }
    case 0x9B:
    case 0x9C: {
        request.name = op == 0x9B ? "run code with parameter" : "run code returning value";
        const unsigned count = p[1];
        field("words", count);
        std::vector<uint16_t> words;
        for (unsigned i = 0; i < count; ++i)
            words.push_back(Be16(p + 2 + 2 * i));
        BeginMonitorRun();
        // The same slot serves as input for 0x9B and as output for 0x9C, and the code finds it
        // through R4. The parameter follows the code words, at offset 8 when there are three of
        // them.
        const uint32_t slot = memory.WorkAreaBase() + 0x800;
        core.R(4) = slot;
        if (op == 0x9B) {
            const uint32_t parameter = Be32(p + 2 + 2 * count);
            field("parameter", parameter);
            memory.Write32(slot, parameter);
        } else {
            memory.Write32(slot, 0);
        }
        RunMonitorWords(words, request.note);
        if (op == 0x9C) {
            uint32_t value = 0;
            // The result is fetched before EndMonitorRun switches the work area off.
            memory.Read32(slot, value);
            replyBe(value, 4);
        }
        EndMonitorRun();
        return;
    }
    case 0xB0:
    case 0xB2:
        request.name = op == 0xB0 ? "register read list" : "register read list, banks exchanged";
        field("length", Be16(p + 1));
        // Only stored here, one list per request type, and run by each later 0xB1 or 0xB3. A
        // missing end mark is noted but the list is kept, since reading also stops at its end.
        m_readList[op == 0xB0 ? 0 : 1].assign(p + 3, p + length);
        if (length == 3 || p[length - 1] != 0x00)
            request.note = "list does not end in 0x00";
        return;
    case 0xB1:
    case 0xB3:
        request.name = op == 0xB1 ? "read all registers" : "read all registers, banks exchanged";
        request.reply = ReadAllRegisters(m_readList[op == 0xB1 ? 0 : 1], request.note);
        return;

    case 0x21:
    case 0x23:
    case 0x2A:
    case 0x2F:
    case 0x35:
    case 0x39:
    case 0x54:
    case 0x55:
    case 0x56: request.name = "unused H-UDI request"; return;
    }
    // Reached by opcodes whose length is known but which nothing above handles. They are consumed
    // and logged and get no reply, so the stream stays in step.
    request.name = "unhandled";
}
