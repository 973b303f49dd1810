#pragma once
// The text the code view and the text view show: one heap block holding every line as a
// NUL-terminated string, one after the other, with one more NUL after the last line. There is no
// array of line offsets; a view keeps an SLineCursor on its top line and moves it line by line,
// the buffer picking the shortest walk. The buffer also knows the tab rule (display columns of a
// line) and finds the expression under the mouse for the variable tooltips.
//
// SourceLineReader feeds it: a small buffered reader that splits a file into lines and accepts
// every common line end (CR, LF, CR LF and LF CR each end one line; CR CR and LF LF end two).
//
// Toolkit-free; used on the user-interface thread only.

#include "foundation/PlainFile.h"

#include <cstdint>

// A line of a SourceTextBuffer: the offset of its first character and the offset of the next
// line's first character (one past the line's NUL). Its length is next - start - 1.
struct SLineCursor {
    uint32_t start = 0;
    uint32_t next = 0;
};

// An expression in the text: [start, end) as byte offsets from the text's first character.
struct SExpressionRange {
    uint32_t start = 0;
    uint32_t end = 0;
};

class SourceLineReader {
public:
    static constexpr uint8_t CR = 13;
    static constexpr uint8_t LF = 10;

    // Opens the file for binary reading and returns its size in bytes; 0 when it cannot be opened
    // (an empty file also gives 0). Resets the buffer and the pending partner. Only as many bytes
    // as the file held when it was opened are ever read, so a file that grows meanwhile cannot
    // overrun the caller's block; one that shrinks ends early.
    uint32_t Open(const char* path);
    void Close() { file.Close(); }

    // Writes the next line at dst with a NUL and returns the pointer one past that NUL; returns
    // dst itself, writing nothing, when the file has no more lines. A line never takes more bytes
    // (with its NUL) than the file bytes it came from plus one. A NUL byte of the file becomes a
    // blank, so that it cannot cut the line (or the lines after it) away.
    char* ReadLine(char* dst);

    // 0, or the line-end character that would complete a two-character line end after the line
    // end just read. Non-zero after the last ReadLine: the text ended with a line end.
    uint8_t GetPendingPartner() const { return pendingPartner; }

private:
    bool HasByte();
    uint8_t TakeByte()
    {
        --bufferLeft;
        return buffer[cursor++];
    }
    static uint8_t PartnerOf(uint8_t lineEnd) { return lineEnd == CR ? LF : CR; }

    CPlainFile file;
    uint8_t buffer[256] = {};
    uint32_t cursor = 0;
    uint32_t fileLeft = 0;
    uint32_t bufferLeft = 0;
    uint8_t pendingPartner = 0;
};

class SourceTextBuffer {
public:
    static constexpr uint32_t kMaxLineWidth = 510;
    static constexpr uint32_t kExpandedLineSize = 511;  // room ExpandTabs needs at dst
    static constexpr uint32_t kDefaultTabWidth = 4;

    SourceTextBuffer();
    ~SourceTextBuffer();
    SourceTextBuffer(const SourceTextBuffer&) = delete;
    SourceTextBuffer& operator=(const SourceTextBuffer&) = delete;

    // Replaces the text with the file's lines. A file that cannot be opened loads as an empty
    // text (still true); a read error in the middle ends the text there. CError 1 when the heap
    // is exhausted.
    bool LoadFile(const char* path);

    uint32_t GetLineCount() const { return lineCount; }
    const char* GetText(uint32_t offset = 0) const { return text + offset; }
    // Offset of the extra NUL after the last line (the text's size without it).
    uint32_t GetTextEnd() const { return textEnd; }

    uint32_t GetTabWidth() const { return tabWidth; }
    // 1 to 32; other values are refused. Call RecomputeLongestLine afterwards.
    bool SetTabWidth(uint32_t width);
    // The largest display width of any line, each capped at 510.
    uint32_t GetLongestLine() const { return longestLine; }

    // --- cursor steps on a caller-owned cursor ---------------------------------------------------
    void FirstLine(SLineCursor& cursor) const;
    void LocateLine(SLineCursor& cursor, uint32_t index) const;
    // Stays on the last line: a cursor never walks onto the extra NUL.
    void NextLine(SLineCursor& cursor) const;
    // Stays on line 0.
    void PrevLine(SLineCursor& cursor) const;
    // The cursor stands on line fromIndex and is moved to toIndex over the shorter walk: forward
    // from the cursor, backward from the cursor, or forward from line 0.
    void MoveCursor(SLineCursor& cursor, uint32_t fromIndex, uint32_t toIndex) const;

    // --- widths by the tab rule -------------------------------------------------------------------
    uint32_t LineWidth(const char* line) const;
    // From cursor start up to cursor next or the first NUL, not capped.
    uint32_t SpanWidth(const SLineCursor& cursor) const;
    // The character covering a display column, or the line's NUL when the line is shorter.
    const char* ColumnToChar(const char* line, uint32_t column) const;
    // The line with its tabs written as blanks, at most 510 characters and a NUL (dst holds at
    // least 511 bytes); returns the number of characters written.
    uint32_t ExpandTabs(char* dst, const char* line) const;
    void RecomputeLongestLine();

    // --- expression helpers for the variable tooltips ---------------------------------------------
    static bool IsIdentifierChar(char ch);
    // On an identifier character: back to the identifier's first character (not before the
    // text); otherwise p.
    const char* WordStart(const char* p) const;
    // Backward from p (inclusive) with a nesting count; the open character that matches, or null.
    const char* FindMatchingOpen(const char* p, char open, char close) const;
    // The expression a user points at with p (a pointer into the text): list->head.next,
    // ns::value, table[i].field. The range never leaves the line that holds p.
    SExpressionRange GetExpressionRange(const char* p) const;
    // The range's bytes without blanks, tabs and NULs, except one blank kept where whitespace
    // separated two identifier characters; returns the length. dst holds range length + 1.
    uint32_t CompactExpression(char* dst, const SExpressionRange& range) const;

protected:
    // Start of the line holding p, and the NUL that ends it.
    const char* LineStartOf(const char* p) const;
    const char* LineEndOf(const char* p) const;
    // Releases the block; the text becomes the static empty text.
    void ReleaseBlock();
    uint32_t Capacity() const { return static_cast<uint32_t>(blockEnd - text); }
    // Resizes the owned block to bytes, keeping its contents.
    void ResizeBlock(uint32_t bytes);
    // Releases the block and allocates a new one of bytes.
    void AllocateBlock(uint32_t bytes);

    char* ownedBlock = nullptr;
    char* text;
    char* blockEnd;
    uint32_t lineCount = 0;
    uint32_t tabWidth = kDefaultTabWidth;
    uint32_t longestLine = 0;
    uint32_t textEnd = 0;

private:
    uint32_t CharWidth(char ch, uint32_t column) const
    {
        return ch == '\t' ? tabWidth - column % tabWidth : 1;
    }
};
