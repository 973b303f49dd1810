#pragma once
// The scanner of the system's line formats (CPU definition file, command file, peripheral file,
// register lists): one line in a fixed 256-byte buffer, cut into tokens; a keyword dispatcher over a
// constant keyword table; and the loop over the lines of a file with the error codes of the two
// file kinds.
//
// Separators are TAB, LF, CR, blank, comma and NUL. A slash ends a token, and a slash where a token
// would begin makes the rest of the line a comment.

#include "foundation/Progress.h"

#include <cstdint>

class CPlainFile;

constexpr uint32_t kCommandLineSize = 256;

// One keyword-table entry: the keyword in upper case, exactly length characters (no NUL needed).
// A table is a constant array; an entry's position is the index its handler switches on.
struct SKeyword {
    uint8_t length;
    const char* text;
};

// One value-table entry, as SKeyword with the value the text stands for.
struct SKeywordValue {
    uint8_t length;
    const char* text;
    uint8_t value;
};

// Lenient conversions over (text, length): characters that do not belong to the number are skipped
// and no conversion fails; the value is that of the digits the text holds.
uint64_t ParseHex64(const char* text, uint32_t length);    // the last 16 digits count
uint32_t ParseHex32(const char* text, uint32_t length);    // the last 8 digits count
uint32_t ParseDecimal(const char* text, uint32_t length);  // modulo 2^32
// Leading blanks and TABs skipped; "0x" or "0X" reads the rest as hexadecimal, anything else as
// decimal; 0 when only blanks remain.
uint32_t ParseNumber(const char* text, uint32_t length);

// String helpers over NUL-terminated texts and byte runs. The case-blind forms let two bytes match
// when they differ by exactly 0x20.
uint32_t StringLength(const char* text);
bool IsPrefix(const char* prefix, const char* text);
bool IsPrefixNoCase(const char* prefix, const char* text);
bool CompareBytes(const void* a, const void* b, uint32_t count);
bool CompareBytesNoCase(const void* a, const void* b, uint32_t count);
void MakeUpper(char* text, uint32_t length);
bool IsSeparator(char c);

class CCommandBuffer {
public:
    CCommandBuffer() { Clear(); }

    // Zeroes the line and the token.
    void Clear();
    // Puts a line into the buffer (at most 255 characters; the rest is cut off) and rewinds the scan.
    void SetLine(const char* line);
    // Scans on from the end of the current token: the next token's length, 0 at the end of the line
    // or at a comment.
    uint32_t NextToken();
    // The next token converted leniently; false, with the value untouched, when there is no token.
    bool GetHex64(uint64_t& value);
    bool GetHex(uint32_t& value);
    bool GetDecimal(uint32_t& value);
    bool GetNumber(uint32_t& value);

    const char* GetToken() const { return text + tokenStart; }

    // The line as read (line end included), its length up to the first NUL, and the current token.
    char text[kCommandLineSize];
    uint32_t length;
    uint32_t tokenStart;
    uint32_t tokenLength;
};

class CCommandTable : public CCommandBuffer {
public:
    CCommandTable(const SKeyword* table, uint32_t count) : table(table), count(count) { }
    virtual ~CCommandTable() = default;

    // Handles a line whose first token is keyword index; false stops the reading.
    virtual bool OnKeyword(uint32_t index) = 0;
    // Handles a line whose first token is no keyword, or a line without a token; false stops the
    // reading.
    virtual bool OnUnknownKeyword() = 0;

    // Takes the line's first token, looks it up case-blind in the table and calls the handler.
    bool Dispatch();

protected:
    const SKeyword* table;
    uint32_t count;
};

class CCommandFileReader : public CCommandTable {
public:
    using CCommandTable::CCommandTable;

    // Accepts empty, blank and comment lines; any other unknown word stops the reading.
    bool OnUnknownKeyword() override;

    // Dispatches every line of a settings file (the CPU definition file). CError 33 when the file
    // cannot be opened, 34 when a line is rejected; a handler's own error passes unchanged.
    void ReadFile(const char* path);
    // The same for a command file, with progress by file position: CError 35 when the path is empty
    // or the file cannot be opened, 36 with the line number (from 1) when a line is rejected.
    void ReadFileWithProgress(IProgressMonitor* monitor, const char* path);

private:
    template <class OnRejected, class OnAccepted>
    void ReadLines(CPlainFile& file, OnRejected onRejected, OnAccepted onAccepted);
};
