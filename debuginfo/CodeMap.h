#pragma once
// The code maps the source view shows (the code ranges of the lines of one source file, the
// sorted addresses of line-table rows) and the scanner that splits a variable expression typed by
// the user into names and the access operators between them.

#include "foundation/Containers.h"

#include <cstdint>

class ExpressionScanner {
public:
    enum { ACCESS_NONE = 0, ACCESS_MEMBER = 1, ACCESS_POINTER = 2 };

    ExpressionScanner() = default;
    ~ExpressionScanner();
    ExpressionScanner(const ExpressionScanner&) = delete;
    ExpressionScanner& operator=(const ExpressionScanner&) = delete;

    // Starts on a new text (not owned); the token buffer is sized to hold all of it.
    void SetText(const char* newText);
    const char* GetText() const { return text; }
    // Reads an access operator, then the token after it.
    bool NextToken();
    // Reads the next token; true when it is not empty.
    bool ScanToken();
    const char* GetToken() const { return token ? token : ""; }
    int GetAccessOperator() const { return accessOperator; }
    bool AtEnd() const { return !cursor || *cursor == '\0'; }
    // Whether the last scan produced a token; the member search clears it before it tries the
    // members of a structure, so that it can tell a member that consumed the token.
    bool IsTokenValid() const { return valid != 0; }
    void ClearTokenValid() { valid = 0; }

private:
    const char* text = nullptr;
    const char* cursor = nullptr;
    char* token = nullptr;
    int32_t accessOperator = ACCESS_NONE;
    uint8_t valid = 0;
};

// The code of one source line: [address, address + length). The second word holds the last line
// of a range where a view records one; the maps here leave it 0.
struct SMixedCodeRange {
    uint32_t line;
    uint32_t endLine;
    uint32_t address;
    uint32_t length;
};

class CBinaryCodeMap : public TCOrderedList<SMixedCodeRange, 16> {
public:
    int32_t GetUnitIndex() const { return unitIndex; }
    void SetUnitIndex(int32_t index) { unitIndex = index; }

protected:
    int32_t unitIndex = 0;
};

// The code ranges of the lines of one file of one compilation unit, ordered by line and address.
class CMixedCodeMap : public CBinaryCodeMap {
public:
    CMixedCodeMap() = default;
    ~CMixedCodeMap() override = default;

    // Empties the list (storage kept) and the last-line mark; unit and file stay.
    void Clear();
    // Drops a range of length 0; appends a range above every line appended so far, else inserts
    // it after all ranges of a lower line, or of the same line and a lower or equal address.
    void Insert(const SMixedCodeRange& range);
    // Inserts a range of length 0, in the same order: a line with a statement at an address whose
    // code belongs to another line's row (a place for the line's breakpoint, no code of its own).
    void InsertEmpty(uint32_t line, uint32_t address);

    // The index of the first range whose line is at or after the line (the count when none is):
    // where a painter starts on the ranges of the lines it shows.
    int32_t FindFirstFrom(uint32_t line) const;
    // The index of the first range whose end line lies after the line (the count when none does).
    // For a map whose end lines a listing build has written: the ranges then follow one another
    // down the listing, so their end lines ascend with their lines.
    int32_t FindFirstEndingAfter(uint32_t line) const;

    int32_t GetFileNumber() const { return fileNumber; }
    void SetFileNumber(int32_t number) { fileNumber = number; }
    uint32_t GetLastLineMark() const { return lastLineMark; }

private:
    void Place(const SMixedCodeRange& range);

    int32_t fileNumber = 0;
    uint32_t lastLineMark = 0;
};

// Addresses in ascending order; equal addresses keep their insertion order.
class CCodeAddressList : public TCOrderedList<uint32_t, 16> { };
