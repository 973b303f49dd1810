/*
 * Splits a variable expression into tokens and the access operators before them, and keeps the
 * code ranges of source lines sorted for lookup. The scanner moves one cursor over the caller's
 * text and copies each token into its own buffer, so SetText has to come first. Both insert
 * methods of the map end in Place, whose order the binary search by line relies on.
 */
#include "debuginfo/CodeMap.h"

#include "foundation/Error.h"

#include <cstring>

ExpressionScanner::~ExpressionScanner() { ReleaseMemory(token); }

void ExpressionScanner::SetText(const char* newText)
{
    const size_t length = newText ? std::strlen(newText) : 0;
    // ScanToken writes at most one character for each one it consumes, so the text's length plus
    // the terminator holds any token without a bounds check.
    token = static_cast<char*>(ReallocateOrThrow(token, length + 1));
    token[0] = '\0';
    text = newText;
    cursor = newText;
}

bool ExpressionScanner::NextToken()
{
    if (!cursor)
        return false;
    while (*cursor == ' ' || *cursor == '\t')
        ++cursor;
    if (cursor[0] == '-' && cursor[1] == '>') {
        accessOperator = ACCESS_POINTER;
        cursor += 2;
    } else if (cursor[0] == '.') {
        accessOperator = ACCESS_MEMBER;
        ++cursor;
    } else if (cursor[0] == '-') {
        // A lone minus is consumed but not reported: "-x" yields the token x with no access
        // operator.
        accessOperator = ACCESS_NONE;
        ++cursor;
    } else {
        accessOperator = ACCESS_NONE;
    }
    return ScanToken();
}

namespace {

bool IsTokenCharacter(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

char ClosingBracket(char c)
{
    switch (c) {
    case '(': return ')';
    case '<': return '>';
    case '[': return ']';
    default: return '\0';
    }
}

}  // namespace

bool ExpressionScanner::ScanToken()
{
    if (!cursor || !token) {
        valid = 0;
        return false;
    }
    while (*cursor == ' ' || *cursor == '\t')
        ++cursor;
    char* out = token;
    while (*cursor) {
        const char c = *cursor;
        if (IsTokenCharacter(c)) {
            *out++ = c;
            ++cursor;
            continue;
        }
        const char closing = ClosingBracket(c);
        if (!closing)
            break;
        // A bracket group runs to its matching closing bracket, counting only its own kind.
        int depth = 0;
        // The first pass takes the opening bracket itself, so "a[b[1]].c" gives the token
        // "a[b[1]]"; an unclosed group runs to the end of the text.
        while (*cursor) {
            const char g = *cursor++;
            *out++ = g;
            if (g == c)
                ++depth;
            else if (g == closing && --depth == 0)
                break;
        }
    }
    *out = '\0';
    // A character such as '+' is not consumed, so scanning again there gives the same empty token.
    valid = out != token;
    return valid != 0;
}

void CMixedCodeMap::Clear()
{
    CBinaryCodeMap::Clear();
    lastLineMark = 0;
}

void CMixedCodeMap::Insert(const SMixedCodeRange& range)
{
    if (range.length != 0)
        Place(range);
}

void CMixedCodeMap::InsertEmpty(uint32_t line, uint32_t address)
{
    Place(SMixedCodeRange{line, 0, address, 0});
}

void CMixedCodeMap::Place(const SMixedCodeRange& range)
{
    // A line equal to the mark must take the search, since its address may be lower than one
    // already stored.
    if (range.line > lastLineMark) {
        lastLineMark = range.line;
        *TCArrayList<SMixedCodeRange, 16>::InsertAt(count) = range;
        return;
    }
    // The list stays ordered by (line, address), so the place is found by binary search.
    int32_t low = 0;
    int32_t high = count;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        const SMixedCodeRange& here = items[middle];
        if (here.line < range.line || (here.line == range.line && here.address <= range.address))
            low = middle + 1;
        else
            high = middle;
    }
    *TCArrayList<SMixedCodeRange, 16>::InsertAt(low) = range;
}

int32_t CMixedCodeMap::FindFirstFrom(uint32_t line) const
{
    int32_t low = 0;
    int32_t high = count;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (items[middle].line < line)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

int32_t CMixedCodeMap::FindFirstEndingAfter(uint32_t line) const
{
    int32_t low = 0;
    int32_t high = count;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (items[middle].endLine <= line)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}
