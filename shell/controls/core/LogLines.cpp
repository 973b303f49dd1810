/*
 * Moves the log's line bound between the profile and memory, and holds waiting lines in a queue
 * under such a bound. Add and SetLimit both trim at once, so between calls the queue never exceeds
 * a non-zero bound.
 */
#include "shell/controls/core/LogLines.h"

#include "shell/core/ProfileStore.h"

#include <algorithm>
#include <cstddef>

SLogLineLimit ReadLogLineLimit(const CProfileStore& profile)
{
    SLogLineLimit limit;
    if (profile.HasValue(kLogLimitSection, kLogLimitEntry)) {
        limit.stored = true;
        // A stored 0 passes through the minimum unchanged and keeps its meaning of no bound.
        limit.lines = std::min(profile.GetInt(kLogLimitSection, kLogLimitEntry, kDefaultLogLineLimit),
                               kMaxLogLineLimit);
    }
    return limit;
}

void WriteLogLineLimit(CProfileStore& profile, const SLogLineLimit& limit)
{
    if (limit.stored)
        profile.WriteInt(kLogLimitSection, kLogLimitEntry, limit.lines);
}

void CLogLineBuffer::SetLimit(uint32_t lines)
{
    m_limit = std::min(lines, kMaxLogLineLimit);
    Trim();
}

void CLogLineBuffer::Add(std::string line)
{
    m_lines.push_back(std::move(line));
    Trim();
}

std::string CLogLineBuffer::Take(size_t maxLines)
{
    const size_t count = (maxLines == 0 || maxLines > m_lines.size()) ? m_lines.size() : maxLines;
    size_t size = 0;
    // The extra 1 is for the "\n" that follows each line.
    for (size_t i = 0; i < count; ++i)
        size += m_lines[i].size() + 1;
    std::string text;
    text.reserve(size);
    for (size_t i = 0; i < count; ++i) {
        text += m_lines[i];
        text += '\n';
    }
    m_lines.erase(m_lines.begin(), m_lines.begin() + static_cast<std::ptrdiff_t>(count));
    return text;
}

void CLogLineBuffer::Trim()
{
    // Without this return, a bound of 0 would make the loop below drop every line.
    if (m_limit == 0)
        return;
    while (m_lines.size() > m_limit)
        m_lines.pop_front();
}
