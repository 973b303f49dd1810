#pragma once
// The contents of one memory pane without its window: the shown range and type, the values last
// read (in host order), the dump text built from them, the values found changed by the last
// refresh, and the character arithmetic of the text (which value lies under a character, where
// the editor opens and what it starts with, how a written value is redrawn).
//
// The text has one line per 16 bytes, each ending in "\n"; a character index counts the "\n"
// of every line before it as one character, as a text control does.

#include "views/data/core/MemoryFormat.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Reads units of a display type into a buffer in wire form: every 16- or 32-bit unit most
// significant byte first, a 64-bit unit as two such longs in address order. Throws CError.
class IMemoryDumpReader {
public:
    virtual ~IMemoryDumpReader() = default;
    virtual void Read(MemoryDisplayType type, void* wire, uint32_t address, uint32_t count) = 0;
};

// Wire units to host values (bits); bigEndianWordOrder: the long at the lower address of a 64-bit
// unit is its high half.
std::vector<uint64_t> DecodeDumpElements(MemoryDisplayType type, const uint8_t* wire, uint32_t count,
                                         bool bigEndianWordOrder);

// The value under a character.
struct SValueHit {
    int line = 0;
    int lineStart = 0;   // character index of the line's first character
    int column = 0;      // 0 = first value of the line
    int valueStart = 0;  // character index of the value's first character
    int valueEnd = 0;    // just behind the value
    uint32_t address = 0;
};

// What the editor opens with: the text with the characters [selStart, selStart + selLength)
// selected (the caret at their end).
struct SEditStart {
    SValueHit hit;
    std::string text;
    int selStart = 0;
    int selLength = 0;
};

// One range of characters that a redraw replaces or colours.
struct STextSpan {
    int start = 0;
    int length = 0;
    std::string text;  // the new text (same length)
};

class CMemoryDump {
public:
    // Reads the range in the type (the address must be aligned) and rebuilds the text; every
    // value is shown in the normal colour. A CError from the reader leaves everything as it was.
    void Dump(IMemoryDumpReader& reader, uint32_t address, uint32_t byteCount, MemoryDisplayType type,
              bool bigEndianWordOrder);
    // Reads the shown range again, rebuilds the text and marks the values whose bits changed. A
    // CError leaves the values as they were. True when the text or the marks differ from before
    // (false: the dump shows what it showed).
    bool Refresh(IMemoryDumpReader& reader, bool bigEndianWordOrder);

    uint32_t Address() const { return m_address; }
    uint32_t ByteCount() const { return m_byteCount; }
    MemoryDisplayType Type() const { return m_type; }
    const SMemoryTypeInfo& Info() const { return MemoryTypeInfo(m_type); }
    const std::vector<uint64_t>& Values() const { return m_values; }
    const std::string& Text() const { return m_text; }
    int LineCount() const;
    // Character index of the first character of a line.
    int LineStart(int line) const;
    int LineOfChar(int charPos) const;
    // Was the element at that index found changed by the last refresh (or the last edit)?
    bool IsChanged(uint32_t element) const { return element < m_changed.size() && m_changed[element]; }
    // The changed spans of one line, as (column within the line, length) pairs: the values and,
    // on Byte lines, their characters.
    std::vector<std::pair<int, int>> ChangedSpansOfLine(int line) const;

    std::optional<SValueHit> HitTestValue(int charPos) const;
    // The editor's opening for a key typed with the caret (or the selection's start) at charPos
    // on a value or right behind it:
    // Enter (13) opens it with the value's text, all of it selected; another key must pass the
    // type's filter and becomes the whole text, the caret behind it. Either way what is typed
    // replaces the value whole, wherever the caret or the selection lay in it, and is never mixed
    // with the value's old digits. Nothing when the selection is not on a value or the key is
    // refused.
    std::optional<SEditStart> BeginEditForKey(int charPos, char key) const;

    // Stores a value written at the hit (the value the target holds now) and returns the spans to
    // redraw: the value and, for Byte, its character. changed tells whether it differs from the
    // element shown before; a value equal to it turns back to the normal colour.
    std::vector<STextSpan> StoreWrittenValue(const SValueHit& hit, uint64_t bits, bool* changed);
    // Where the caret goes after a value was written: the next value of the line, else the first
    // value of the next line.
    int CaretAfter(const SValueHit& hit) const;

    // Builds the text of a range (address, values, type) as the dump shows it.
    static std::string FormatDumpText(uint32_t address, const std::vector<uint64_t>& values,
                                      MemoryDisplayType type);

private:
    std::vector<uint64_t> Read(IMemoryDumpReader& reader, uint32_t address, uint32_t byteCount,
                               MemoryDisplayType type, bool bigEndianWordOrder);
    int FullLineLength() const;

    uint32_t m_address = 0;
    uint32_t m_byteCount = 0;
    MemoryDisplayType m_type = MemoryDisplayType::Byte;
    std::vector<uint64_t> m_values;
    std::vector<bool> m_changed;
    std::string m_text = FormatDumpText(0, {}, MemoryDisplayType::Byte);
};

// Word moves in the dump, where only blanks (and line ends) separate words: Left goes left over
// blanks, then over non-blanks; Right goes right over non-blanks, then over blanks, not beyond the
// text's end. The new character index.
enum class EMemoryWordMove { Left, Right };
int MemoryWordMove(const std::string& text, int position, EMemoryWordMove move);
