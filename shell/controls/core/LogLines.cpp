#include "shell/controls/core/LogLines.h"

#include "shell/core/ProfileStore.h"

#include <algorithm>

SLogLineLimit ReadLogLineLimit(const CProfileStore& profile)
{
    SLogLineLimit limit;
    if (profile.HasValue(kLogLimitSection, kLogLimitEntry)) {
        limit.stored = true;
        limit.lines = std::min(profile.GetInt(kLogLimitSection, kLogLimitEntry, kDefaultLogLineLimit), kMaxLogLineLimit);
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

std::string CLogLineBuffer::Take()
{
    size_t size = 0;
    for (const std::string& line : m_lines)
        size += line.size() + 1;
    std::string text;
    text.reserve(size);
    for (const std::string& line : m_lines) {
        text += line;
        text += '\n';
    }
    m_lines.clear();
    return text;
}

void CLogLineBuffer::Trim()
{
    if (m_limit == 0)
        return;
    while (m_lines.size() > m_limit)
        m_lines.pop_front();
}
