#pragma once
// The log's line bound and the lines waiting to be shown.
//
// The log keeps at most a bounded number of lines: when a line arrives at the bound, the oldest
// line goes. The bound is the profile value "MaxLines" of section "Log" (lines; 0 keeps every
// line); it is written back only when it was stored, so a settings file without it stays so.
//
// Lines arrive one at a time, sometimes by the ten thousand while a job runs; the log pane
// gathers them here and shows them in one insertion when the user-interface thread gets to it.
// The batch obeys the same bound, so a burst longer than the bound never reaches the text.

#include <cstdint>
#include <deque>
#include <string>

class CProfileStore;

constexpr const char* kLogLimitSection = "Log";
constexpr const char* kLogLimitEntry = "MaxLines";
constexpr uint32_t kDefaultLogLineLimit = 100000;
// The largest bound the text control can hold (one block more than the lines, for the empty
// block after the last "\n").
constexpr uint32_t kMaxLogLineLimit = 0x7FFFFFFE;

struct SLogLineLimit {
    uint32_t lines = kDefaultLogLineLimit;  // 0: no bound
    bool stored = false;
};

SLogLineLimit ReadLogLineLimit(const CProfileStore& profile);
// Writes the bound back when it came from the profile; nothing otherwise.
void WriteLogLineLimit(CProfileStore& profile, const SLogLineLimit& limit);

class CLogLineBuffer {
public:
    // 0: no bound.
    void SetLimit(uint32_t lines);
    uint32_t Limit() const { return m_limit; }

    void Add(std::string line);
    bool IsEmpty() const { return m_lines.empty(); }
    size_t Count() const { return m_lines.size(); }
    // The waiting lines as one text, each ended by "\n"; the buffer is empty afterwards.
    std::string Take();
    void Clear() { m_lines.clear(); }

private:
    void Trim();

    std::deque<std::string> m_lines;
    uint32_t m_limit = kDefaultLogLineLimit;
};
