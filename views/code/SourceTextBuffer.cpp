/*
 * Reads a text file into one block of NUL-terminated lines and offers line walking, column
 * measuring and expression picking on it. SourceLineReader fetches the file in chunks and turns
 * the different line ends into single NULs; LoadFile stores its lines and adds a NUL after the
 * last one. Cursors hold offsets rather than pointers, so they outlive a move of the block. With
 * nothing loaded, text points to a static empty text and can be read without a null check.
 */
#include "views/code/SourceTextBuffer.h"

#include "foundation/Error.h"

#include <cstring>

namespace {

// The text of a buffer with nothing loaded: no line, then the extra NUL (and one more, so that
// a cursor put on line 0 stays inside it).
char emptyText[2] = {'\0', '\0'};

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

}  // namespace

// ---- SourceLineReader --------------------------------------------------------------------------

uint32_t SourceLineReader::Open(const char* path)
{
    // Gives the number of bytes to read, and 0 for a null path, a file that does not open and an
    // empty file alike; callers treat them all as empty text.
    cursor = 0;
    fileLeft = 0;
    bufferLeft = 0;
    pendingPartner = 0;
    if (!path || !file.Open(path, false))
        return 0;
    const int64_t size = file.GetSize();
    // The listing's offsets are 32-bit: a larger file is read up to what fits with its NULs.
    constexpr int64_t kLargest = 0xFFFF0000;
    if (size <= 0) {
        file.Close();
        return 0;
    }
    fileLeft = static_cast<uint32_t>(size > kLargest ? kLargest : size);
    return fileLeft;
}

bool SourceLineReader::HasByte()
{
    if (bufferLeft > 0)
        return true;
    if (fileLeft == 0)
        return false;
    // The chunk never exceeds what is left of the file, so a read is not asked to go past its end.
    const uint32_t chunk = fileLeft < sizeof buffer ? fileLeft : static_cast<uint32_t>(sizeof buffer);
    if (!file.Read(buffer, chunk)) {
        // A failed read ends the file.
        fileLeft = 0;
        file.Close();
        return false;
    }
    fileLeft -= chunk;
    bufferLeft = chunk;
    cursor = 0;
    return true;
}

// Writes one line with its NUL and returns the position after it; getting dst back means the end,
// since even an empty line moves on by one. NUL bytes in the file become spaces because a NUL
// would split the line. The caller provides the room.
char* SourceLineReader::ReadLine(char* dst)
{
    if (!HasByte())
        return dst;
    char* out = dst;
    uint8_t ch = TakeByte();
    if (ch == CR || ch == LF) {
        // In CR LF the LF matches the awaited partner and adds no line. In LF LF the second one
        // does not match and gives an empty line.
        if (ch != pendingPartner) {
            // A line end of its own: an empty line.
            pendingPartner = PartnerOf(ch);
            *out++ = '\0';
            return out;
        }
        // The second half of the previous line end.
        if (!HasByte())
            return dst;
        // Cleared only when more text follows. If the file ends in CR LF the value stays set,
        // which tells the caller that one more, empty line is due.
        pendingPartner = 0;
    } else {
        *out++ = ch == '\0' ? ' ' : static_cast<char>(ch);
        pendingPartner = 0;
    }
    while (HasByte()) {
        ch = TakeByte();
        if (ch == CR || ch == LF) {
            pendingPartner = PartnerOf(ch);
            break;
        }
        *out++ = ch == '\0' ? ' ' : static_cast<char>(ch);
    }
    *out++ = '\0';
    return out;
}

// ---- SourceTextBuffer --------------------------------------------------------------------------

SourceTextBuffer::SourceTextBuffer() : text(emptyText), blockEnd(emptyText + sizeof emptyText) { }

SourceTextBuffer::~SourceTextBuffer() { ReleaseMemory(ownedBlock); }

// Returns to the static text, which is not part of ownedBlock and so is never released.
void SourceTextBuffer::ReleaseBlock()
{
    ReleaseMemory(ownedBlock);
    ownedBlock = nullptr;
    text = emptyText;
    blockEnd = emptyText + sizeof emptyText;
    lineCount = 0;
    textEnd = 0;
}

void SourceTextBuffer::AllocateBlock(uint32_t bytes)
{
    // The old block goes first, together with its text. If the allocation throws, the buffer is
    // left empty but usable.
    ReleaseBlock();
    ownedBlock = static_cast<char*>(AllocateOrThrow(bytes));
    text = ownedBlock;
    blockEnd = ownedBlock + bytes;
}

// Unlike AllocateBlock this keeps the text and its line count. The block may move, so pointers
// into it must be taken anew, while offsets stay good.
void SourceTextBuffer::ResizeBlock(uint32_t bytes)
{
    if (!ownedBlock) {
        AllocateBlock(bytes);
        return;
    }
    ownedBlock = static_cast<char*>(ReallocateOrThrow(ownedBlock, bytes));
    text = ownedBlock;
    blockEnd = ownedBlock + bytes;
}

bool SourceTextBuffer::LoadFile(const char* path)
{
    SourceLineReader reader;
    const uint32_t size = reader.Open(path);
    // Two bytes more than the file always suffice. The 2-byte file of a letter and LF becomes the
    // letter, its NUL, the NUL of the empty last line and the closing NUL: 4 bytes.
    AllocateBlock(size + 2);
    longestLine = 0;
    char* write = text;
    for (;;) {
        char* after = reader.ReadLine(write);
        if (after == write)
            break;
        const uint32_t width = LineWidth(write);
        if (width > longestLine)
            longestLine = width;
        ++lineCount;
        write = after;
    }
    if (reader.GetPendingPartner() != 0) {
        // The text ended with a line end: one more, empty line.
        *write++ = '\0';
        ++lineCount;
    }
    *write = '\0';
    textEnd = static_cast<uint32_t>(write - text);
    return true;
}

// A refused width changes nothing. An accepted one leaves longestLine as it was;
// RecomputeLongestLine measures it again.
bool SourceTextBuffer::SetTabWidth(uint32_t width)
{
    if (width < 1 || width > 32)
        return false;
    tabWidth = width;
    return true;
}

void SourceTextBuffer::FirstLine(SLineCursor& cursor) const
{
    cursor.start = 0;
    cursor.next = static_cast<uint32_t>(std::strlen(text)) + 1;
}

void SourceTextBuffer::LocateLine(SLineCursor& cursor, uint32_t index) const
{
    FirstLine(cursor);
    while (index-- > 0)
        NextLine(cursor);
}

void SourceTextBuffer::NextLine(SLineCursor& cursor) const
{
    // On the last line next has reached the closing NUL, so the cursor stays where it is instead
    // of leaving the text.
    if (cursor.next >= textEnd)
        return;
    cursor.start = cursor.next;
    cursor.next = cursor.start + static_cast<uint32_t>(std::strlen(text + cursor.start)) + 1;
}

void SourceTextBuffer::PrevLine(SLineCursor& cursor) const
{
    if (cursor.start == 0)
        return;
    cursor.next = cursor.start;
    // The NUL at start - 1 ends the previous line; the one before that line ends the line above.
    uint32_t scan = cursor.start - 1;
    // Stops just after the NUL before it or at the start of the text. For lines "ab" and "c",
    // start 3 scans from 2 down to 0.
    while (scan > 0 && text[scan - 1] != '\0')
        --scan;
    cursor.start = scan;
}

void SourceTextBuffer::MoveCursor(SLineCursor& cursor, uint32_t fromIndex, uint32_t toIndex) const
{
    if (fromIndex == toIndex)
        return;
    if (toIndex > fromIndex) {
        for (uint32_t i = fromIndex; i < toIndex; ++i)
            NextLine(cursor);
    } else if (toIndex > fromIndex / 2) {
        for (uint32_t i = fromIndex; i > toIndex; --i)
            PrevLine(cursor);
    } else {
        LocateLine(cursor, toIndex);
    }
}

uint32_t SourceTextBuffer::LineWidth(const char* line) const
{
    // A tab's width depends on the column where it starts, so the running column is handed to
    // CharWidth.
    uint32_t column = 0;
    for (const char* p = line; *p; ++p)
        column += CharWidth(*p, column);
    return column > kMaxLineWidth ? kMaxLineWidth : column;
}

// Measures like LineWidth but without its upper limit.
uint32_t SourceTextBuffer::SpanWidth(const SLineCursor& cursor) const
{
    uint32_t column = 0;
    for (uint32_t offset = cursor.start; offset < cursor.next && text[offset]; ++offset)
        column += CharWidth(text[offset], column);
    return column;
}

// Finds the character that covers the column: a column inside a tab gives the tab itself, and one
// past the text gives the closing NUL.
const char* SourceTextBuffer::ColumnToChar(const char* line, uint32_t column) const
{
    uint32_t at = 0;
    const char* p = line;
    for (; *p; ++p) {
        const uint32_t end = at + CharWidth(*p, at);
        if (end > column)
            break;
        at = end;
    }
    return p;
}

// dst needs kMaxLineWidth + 1 bytes. A tab that would reach the limit ends the output, so the fill
// below cannot run over.
uint32_t SourceTextBuffer::ExpandTabs(char* dst, const char* line) const
{
    uint32_t written = 0;
    for (const char* p = line; *p && written < kMaxLineWidth; ++p) {
        if (*p == '\t') {
            const uint32_t stop = written + CharWidth('\t', written);
            if (stop >= kMaxLineWidth)
                break;
            while (written < stop)
                dst[written++] = ' ';
        } else {
            dst[written++] = *p;
        }
    }
    dst[written] = '\0';
    return written;
}

void SourceTextBuffer::RecomputeLongestLine()
{
    longestLine = 0;
    SLineCursor cursor;
    FirstLine(cursor);
    for (uint32_t i = 0; i < lineCount; ++i) {
        const uint32_t width = LineWidth(text + cursor.start);
        if (width > longestLine)
            longestLine = width;
        NextLine(cursor);
    }
}

// ---- expressions -------------------------------------------------------------------------------

bool SourceTextBuffer::IsIdentifierChar(char ch)
{
    return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_';
}

const char* SourceTextBuffer::WordStart(const char* p) const
{
    if (!IsIdentifierChar(*p))
        return p;
    // A NUL is no identifier character, so the walk cannot cross into the previous line.
    while (p > text && IsIdentifierChar(p[-1]))
        --p;
    return p;
}

const char* SourceTextBuffer::LineStartOf(const char* p) const
{
    while (p > text && p[-1] != '\0')
        --p;
    return p;
}

const char* SourceTextBuffer::LineEndOf(const char* p) const
{
    while (*p)
        ++p;
    return p;
}

// Expects p just before the closing bracket to be matched. In a[b[i]], starting at the inner ],
// depth goes to 1 and back to 0 at the inner [, and the outer [ is returned.
const char* SourceTextBuffer::FindMatchingOpen(const char* p, char open, char close) const
{
    // Never before the line that holds p: a group does not span lines.
    const char* lineStart = LineStartOf(p);
    int depth = 0;
    for (;; --p) {
        if (*p == close) {
            ++depth;
        } else if (*p == open) {
            if (depth == 0)
                return p;
            --depth;
        }
        if (p == lineStart)
            return nullptr;
    }
}

// Picks the expression that ends with the word at p. In p->list[i].size, a position on size takes
// the whole text, while one on list takes p->list. Scope names after the word are added too, so
// Outer in Outer::Inner takes both.
SExpressionRange SourceTextBuffer::GetExpressionRange(const char* p) const
{
    const char* lineStart = LineStartOf(p);
    const char* lineEnd = LineEndOf(p);
    const char* end = p;
    while (end < lineEnd && IsIdentifierChar(*end))
        ++end;
    const char* start = WordStart(p);
    auto rangeOf = [this](const char* s, const char* e) {
        return SExpressionRange{static_cast<uint32_t>(s - text), static_cast<uint32_t>(e - text)};
    };
    // The position is not on an identifier, so the range is empty.
    if (start >= end)
        return rangeOf(start, end);

    // Forward: only "::" and the identifier after it extend the range.
    for (;;) {
        // A trial position: end moves only once an identifier is found behind the colons, so a
        // dangling :: is left out.
        const char* q = end;
        while (q < lineEnd && IsBlank(*q))
            ++q;
        if (q + 1 >= lineEnd || q[0] != ':' || q[1] != ':')
            break;
        q += 2;
        while (q < lineEnd && IsBlank(*q))
            ++q;
        if (q >= lineEnd || !IsIdentifierChar(*q))
            break;
        while (q < lineEnd && IsIdentifierChar(*q))
            ++q;
        end = q;
    }

    // Backward: access operators and what they reach.
    bool operatorPending = false;
    // Walks left with q, while start moves only at a word or a bracket group; an operator with
    // nothing before it is thus not taken. operatorPending makes operators and words alternate: in
    // "return x" the walk stops at return, because no operator joins it to x.
    const char* q = start;
    while (q > lineStart) {
        const char* c = q - 1;
        const char ch = *c;
        if (IsBlank(ch)) {
            q = c;
            continue;
        }
        const bool pairBefore = c > lineStart;
        if (ch == '.') {
            if (operatorPending)
                break;
            operatorPending = true;
            q = c;
        } else if (ch == '>' && pairBefore && c[-1] == '-') {
            if (operatorPending)
                break;
            operatorPending = true;
            q = c - 1;
        } else if (ch == ':' && pairBefore && c[-1] == ':') {
            if (operatorPending)
                break;
            operatorPending = true;
            q = c - 1;
        } else if (ch == ')' || ch == ']') {
            // Brackets count only when an operator follows them. In "if (x) y" the ) ends the walk
            // from y.
            if (!operatorPending || !pairBefore)
                break;
            const char* open = FindMatchingOpen(c - 1, ch == ')' ? '(' : '[', ch);
            if (!open)
                break;
            // operatorPending stays set, so that the name in front of the brackets, such as list
            // in list[i].size, is still taken.
            start = open;
            q = open;
        } else if (ch == '>') {
            // A template argument list is passed over without being taken.
            if (!pairBefore)
                break;
            const char* open = FindMatchingOpen(c - 1, '<', '>');
            if (!open)
                break;
            q = open;
        } else if (IsIdentifierChar(ch)) {
            if (!operatorPending)
                break;
            start = WordStart(c);
            operatorPending = false;
            q = start;
        } else {
            break;
        }
    }
    return rangeOf(start, end);
}

// Drops blanks except where two identifier characters would run together: "a . b" becomes a.b,
// while "unsigned  int" keeps one space. That space replaces at least one skipped character, so
// dst needs no more than the range's length plus the NUL.
uint32_t SourceTextBuffer::CompactExpression(char* dst, const SExpressionRange& range) const
{
    uint32_t written = 0;
    bool skipped = false;
    for (uint32_t offset = range.start; offset < range.end; ++offset) {
        const char ch = text[offset];
        if (IsBlank(ch) || ch == '\0') {
            skipped = true;
            continue;
        }
        if (skipped && written > 0 && IsIdentifierChar(dst[written - 1]) && IsIdentifierChar(ch))
            dst[written++] = ' ';
        skipped = false;
        dst[written++] = ch;
    }
    dst[written] = '\0';
    return written;
}
