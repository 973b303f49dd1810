/*
 * Reads a memory range through a reader, keeps it as host values and lays it out as a text whose
 * characters can be mapped back to addresses. Dump sets the range and type, and Refresh rereads
 * them; both go through Read, DecodeDumpElements and FormatDumpText. Positions are computed from a
 * fixed line length, not searched for, so the layout in FormatDumpText and the arithmetic in
 * FullLineLength, HitTestValue and ChangedSpansOfLine must change together. An edit runs from
 * BeginEditForKey over StoreWrittenValue to CaretAfter, and its SValueHit holds only for the dump
 * it was taken from.
 */
#include "views/data/core/MemoryDump.h"

#include <algorithm>
#include <cstdio>

namespace {

uint32_t BigEndian32(const uint8_t* p)
{
    // Building the number by shifts gives the same result on any host byte order. The casts come
    // before the shifts because a byte promotes to int, where a shift by 24 could reach the sign
    // bit.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

}  // namespace

std::vector<uint64_t> DecodeDumpElements(MemoryDisplayType type, const uint8_t* wire, uint32_t count,
                                         bool bigEndianWordOrder)
{
    std::vector<uint64_t> values(count);
    const uint32_t size = MemoryTypeInfo(type).elementSize;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = wire + size_t(i) * size;
        switch (size) {
        case 1: values[i] = p[0]; break;
        case 2: values[i] = (uint32_t(p[0]) << 8) | p[1]; break;
        case 4: values[i] = BigEndian32(p); break;
        default: {
            const uint64_t first = BigEndian32(p), second = BigEndian32(p + 4);
            // The bytes 00 00 00 01 00 00 00 02 become 0000000100000002 with bigEndianWordOrder
            // and 0000000200000001 without it.
            values[i] = bigEndianWordOrder ? (first << 32) | second : (second << 32) | first;
            break;
        }
        }
    }
    return values;
}

std::string CMemoryDump::FormatDumpText(uint32_t address, const std::vector<uint64_t>& values,
                                        MemoryDisplayType type)
{
    const SMemoryTypeInfo& info = MemoryTypeInfo(type);
    const size_t count = values.size();
    const size_t perLine = static_cast<size_t>(info.valuesPerLine);
    // Rounded up, so 17 bytes take two lines. An empty range still gets one line with its address,
    // which LineCount must report too.
    const size_t lines = count == 0 ? 1 : (count + perLine - 1) / perLine;
    std::string text;
    text.reserve(lines * (kByteCharColumn + 18));
    size_t next = 0;
    for (size_t line = 0; line < lines; ++line) {
        char head[16];
        std::snprintf(head, sizeof head, "%08X:", static_cast<unsigned>(address + uint32_t(line) * 16));
        text += head;
        const size_t inLine = std::min(perLine, count - next);
        for (size_t i = 0; i < inLine; ++i) {
            text += ' ';
            text += FormatMemoryValue(type, values[next + i]);
        }
        if (type == MemoryDisplayType::Byte) {
            // Each missing value leaves three blanks, so the characters start in the same column
            // on a short line: with one byte, 15 * 3 + 2 = 47 blanks follow it.
            text.append((perLine - inLine) * 3 + 2, ' ');
            for (size_t i = 0; i < inLine; ++i)
                text += DumpCharOfByte(static_cast<uint8_t>(values[next + i]));
        }
        text += '\n';
        next += inLine;
    }
    return text;
}

std::vector<uint64_t> CMemoryDump::Read(IMemoryDumpReader& reader, uint32_t address, uint32_t byteCount,
                                        MemoryDisplayType type, bool bigEndianWordOrder)
{
    const uint32_t count = DumpElementCount(type, byteCount);
    // An empty range never reaches the reader.
    if (count == 0)
        return {};
    std::vector<uint8_t> wire(size_t(count) * MemoryTypeInfo(type).elementSize);
    reader.Read(type, wire.data(), address, count);
    return DecodeDumpElements(type, wire.data(), count, bigEndianWordOrder);
}

void CMemoryDump::Dump(IMemoryDumpReader& reader, uint32_t address, uint32_t byteCount,
                       MemoryDisplayType type, bool bigEndianWordOrder)
{
    // The read comes before any member is set: if the reader throws, range, values and text still
    // belong together.
    std::vector<uint64_t> values = Read(reader, address, byteCount, type, bigEndianWordOrder);
    m_address = address;
    m_byteCount = byteCount;
    m_type = type;
    m_values = std::move(values);
    // The marks must stay as long as the values, since StoreWrittenValue and ChangedSpansOfLine
    // check an index against m_values alone.
    m_changed.assign(m_values.size(), false);
    m_text = FormatDumpText(m_address, m_values, m_type);
}

bool CMemoryDump::Refresh(IMemoryDumpReader& reader, bool bigEndianWordOrder)
{
    std::vector<uint64_t> values = Read(reader, m_address, m_byteCount, m_type, bigEndianWordOrder);
    std::vector<bool> changed(values.size(), false);
    for (size_t i = 0; i < values.size() && i < m_values.size(); ++i)
        changed[i] = values[i] != m_values[i];
    std::string text = FormatDumpText(m_address, values, m_type);
    // Both tests are needed. A value that changed last time and not this time leaves the text
    // alone but loses its mark; one that changes twice running keeps its mark but alters the text.
    const bool shownChanges = text != m_text || changed != m_changed;
    m_values = std::move(values);
    m_changed = std::move(changed);
    m_text = std::move(text);
    return shownChanges;
}

int CMemoryDump::FullLineLength() const
{
    const SMemoryTypeInfo& info = Info();
    int length = 9 + info.valuesPerLine * (info.charsPerValue + 1);
    if (m_type == MemoryDisplayType::Byte)
        length += 2 + 16;
    return length + 1;  // with its "\n"
}

int CMemoryDump::LineCount() const
{
    const size_t perLine = static_cast<size_t>(Info().valuesPerLine);
    return m_values.empty() ? 1 : static_cast<int>((m_values.size() + perLine - 1) / perLine);
}

int CMemoryDump::LineStart(int line) const { return line * FullLineLength(); }

int CMemoryDump::LineOfChar(int charPos) const
{
    if (charPos < 0)
        return 0;
    // A position behind the text counts as being on the last line.
    return std::min(charPos / FullLineLength(), LineCount() - 1);
}

std::vector<std::pair<int, int>> CMemoryDump::ChangedSpansOfLine(int line) const
{
    std::vector<std::pair<int, int>> spans;
    const SMemoryTypeInfo& info = Info();
    const size_t first = size_t(line) * info.valuesPerLine;
    for (int column = 0; column < info.valuesPerLine; ++column) {
        const size_t element = first + column;
        if (element >= m_values.size())
            break;
        if (!m_changed[element])
            continue;
        spans.emplace_back(kFirstValueColumn + column * (info.charsPerValue + 1), info.charsPerValue);
        if (m_type == MemoryDisplayType::Byte)
            spans.emplace_back(kByteCharColumn + column, 1);
    }
    return spans;
}

std::optional<SValueHit> CMemoryDump::HitTestValue(int charPos) const
{
    const SMemoryTypeInfo& info = Info();
    const int line = LineOfChar(charPos);
    const int lineStart = LineStart(line);
    const int offset = charPos - lineStart;
    if (offset <= 8)
        return std::nullopt;
    // Each column counts from the blank before its value. In a Byte line, offset 12 gives column
    // 1, whose digits start at 13, so the later valueStart test rejects that blank. The characters
    // at the line's end give column 16 or more and are no hit.
    const int column = (offset - 9) / (info.charsPerValue + 1);
    if (column >= info.valuesPerLine)
        return std::nullopt;
    const int valueStart = lineStart + kFirstValueColumn + column * (info.charsPerValue + 1);
    if (charPos < valueStart)
        return std::nullopt;
    const uint32_t byteOffset = uint32_t(column) * 16 / uint32_t(info.valuesPerLine) + uint32_t(line) * 16;
    if (byteOffset >= m_byteCount)
        return std::nullopt;
    return SValueHit{
        line, lineStart, column, valueStart, valueStart + info.charsPerValue, m_address + byteOffset};
}

std::optional<SEditStart> CMemoryDump::BeginEditForKey(int charPos, char key) const
{
    // A caret right behind a value's last character is on that value.
    std::optional<SValueHit> hit = HitTestValue(charPos);
    if (!hit && charPos > 0)
        hit = HitTestValue(charPos - 1);
    if (!hit)
        return std::nullopt;
    SEditStart start;
    start.hit = *hit;
    if (key == '\r') {
        // Taken from the shown text, so a Float comes with the blanks that pad it to its column.
        start.text = m_text.substr(size_t(hit->valueStart), size_t(hit->valueEnd - hit->valueStart));
        start.selLength = static_cast<int>(start.text.size());
        return start;
    }
    if (!KeyStartsEdit(m_type, key))
        return std::nullopt;
    start.text = std::string(1, key);
    start.selStart = 1;
    return start;
}

std::vector<STextSpan> CMemoryDump::StoreWrittenValue(const SValueHit& hit, uint64_t bits, bool* changed)
{
    const uint32_t element = (hit.address - m_address) / Info().elementSize;
    std::vector<STextSpan> spans;
    // A hit outside the stored values changes nothing and asks for no redraw.
    if (element >= m_values.size()) {
        *changed = false;
        return spans;
    }
    *changed = m_values[element] != bits;
    m_changed[element] = *changed;
    if (*changed)
        m_values[element] = bits;
    const std::string text = FormatMemoryValue(m_type, m_values[element]);
    // The value is formatted to its full column width, so the replacement below keeps the text's
    // length and later character indexes stay right.
    spans.push_back({hit.valueStart, static_cast<int>(text.size()), text});
    if (m_type == MemoryDisplayType::Byte)
        spans.push_back({hit.lineStart + kByteCharColumn + hit.column, 1,
                         std::string(1, DumpCharOfByte(static_cast<uint8_t>(bits)))});
    for (const STextSpan& span : spans)
        m_text.replace(size_t(span.start), size_t(span.length), span.text);
    return spans;
}

int CMemoryDump::CaretAfter(const SValueHit& hit) const
{
    const SMemoryTypeInfo& info = Info();
    // For Word, column 2 leads to 3 * 5 = 15 characters behind the first value's column; column 7
    // is the last and leads to the next line.
    if (hit.column + 1 < info.valuesPerLine)
        return hit.lineStart + kFirstValueColumn + (hit.column + 1) * (info.charsPerValue + 1);
    return LineStart(hit.line + 1) + kFirstValueColumn;
}

// In "00000000: 11 22", Left from 13 passes the blank at 12 and stops at 10, the start of "11";
// Right from 10 passes "11" and the blank and stops at 13. A position outside the text is first
// brought to its nearer end.
int MemoryWordMove(const std::string& text, int position, EMemoryWordMove move)
{
    const auto blank = [&](int i) { return text[size_t(i)] == ' ' || text[size_t(i)] == '\n'; };
    const int length = static_cast<int>(text.size());
    int p = std::clamp(position, 0, length);
    if (move == EMemoryWordMove::Left) {
        while (p > 0 && blank(p - 1))
            --p;
        while (p > 0 && !blank(p - 1))
            --p;
    } else {
        while (p < length && !blank(p))
            ++p;
        while (p < length && blank(p))
            ++p;
    }
    return p;
}
