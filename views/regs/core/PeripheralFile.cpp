/*
 * Turns the text of a peripheral file into a tree of modules, registers and bit fields.
 * LoadPeripheralFile finds and reads the file, ReadPeripheralText cuts it into lines, and the
 * reader adds what each line holds to the module or register that came last. Line order therefore
 * matters: a register needs a module before it, a field needs a register. m_nextFreeBit counts
 * down through the bits of the open register, whose gap is closed before another module or
 * register is added and once more at the end.
 */
#include "views/regs/core/PeripheralFile.h"

#include "foundation/LineScanner.h"
#include "probe/CpuDefinition.h"
#include "res/StringTable.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

constexpr size_t kLineBuffer = 1024;  // characters per line read, the NUL included
constexpr uint32_t kPeripheralFileErrorMessage = 2053;

bool IsTokenSeparator(char c) { return c == ' ' || c == '\t' || c == ','; }

// The tokens of one line, taken one after another.
class CLineTokens {
public:
    // Keeps a reference, not a copy, so the line must outlive the tokens.
    explicit CLineTokens(const std::string& line) : m_line(line) { }

    // The next token up to a blank, tab or comma; false at the end of the line.
    bool Next(std::string& token)
    {
        // A run of separators counts as one: "0x10,,8" and "0x10 8" give the same two tokens.
        while (m_pos < m_line.size() && IsTokenSeparator(m_line[m_pos]))
            ++m_pos;
        if (m_pos >= m_line.size())
            return false;
        const size_t start = m_pos;
        while (m_pos < m_line.size() && !IsTokenSeparator(m_line[m_pos]))
            ++m_pos;
        token = m_line.substr(start, m_pos - start);
        m_tokenStart = start;
        return true;
    }
    bool NextNumber(uint32_t& value)
    {
        std::string token;
        if (!Next(token))
            return false;
        value = ParseNumber(token.c_str(), static_cast<uint32_t>(token.size()));
        return true;
    }
    // The rest of the line after the first later token that begins with "//"; empty when none.
    std::string Description()
    {
        std::string token;
        // The text is cut from the line itself, so blanks and commas inside a description stay, as
        // does the blank after "//". A "//" glued to the end of another token does not start a
        // description.
        while (Next(token))
            if (token.rfind("//", 0) == 0)
                return m_line.substr(m_tokenStart + 2);
        return {};
    }
    void SkipTo(size_t pos) { m_pos = pos; }

private:
    const std::string& m_line;
    size_t m_pos = 0;
    size_t m_tokenStart = 0;
};

}  // namespace

SPeripheralRegister* CPeripheralFileReader::CurrentRegister()
{
    if (!m_hasRegister || m_modules.empty() || m_modules.back().registers.empty())
        return nullptr;
    return &m_modules.back().registers.back();
}

// Works on the register added last, so it has to run before the next module or register is
// appended. With 8 bits and one field at msb 7, width 3, m_nextFreeBit is 4 and bits 4-0 become
// one field of width 5. A register without any field gets none, and clearing the flag keeps a
// second call from adding another.
void CPeripheralFileReader::CloseRegisterGap()
{
    SPeripheralRegister* reg = CurrentRegister();
    if (reg && m_registerHasField && m_nextFreeBit != -1)
        reg->fields.push_back({"Reserved", 0, static_cast<uint32_t>(m_nextFreeBit) + 1, {}});
    m_registerHasField = false;
}

void CPeripheralFileReader::Finish() { CloseRegisterGap(); }

bool CPeripheralFileReader::ParsePeripheralLine(const std::string& line)
{
    size_t start = 0;
    while (start < line.size() && IsTokenSeparator(line[start]))
        ++start;
    if (start >= line.size())
        return true;
    if (line.size() - start >= 2 && line.compare(start, 2, "//") == 0)
        return true;

    if (line[start] == '[') {
        CloseRegisterGap();
        const size_t close = line.find(']', start + 1);
        // Without a "]" the name takes the rest of the line and the description stays empty.
        const size_t end = close == std::string::npos ? line.size() : close;
        CLineTokens tokens(line);
        tokens.SkipTo(end);
        SPeripheralModule module{line.substr(start + 1, end - start - 1), tokens.Description(), {}};
        m_modules.push_back(std::move(module));
        m_hasRegister = false;
        return true;
    }

    // The first token runs up to the first comma.
    const size_t comma = line.find(',', start);
    const size_t end = comma == std::string::npos ? line.size() : comma;
    const std::string name = line.substr(start, end - start);
    CLineTokens tokens(line);
    tokens.SkipTo(end);

    // Column 0 alone tells a register from a field; a module line was taken above and may be
    // indented.
    if (start == 0) {  // a register line
        CloseRegisterGap();
        if (m_modules.empty())
            return false;
        uint32_t address = 0;
        uint32_t size = 0;
        if (!tokens.NextNumber(address) || !tokens.NextNumber(size))
            return false;
        // The address must be a multiple of the size in bytes: 0x1002 is taken with size 16 but
        // refused with size 32. Each accepted size also sets the highest bit as the first free
        // one.
        EPeripheralSize code;
        if (size == 8) {
            m_nextFreeBit = 7;
            code = EPeripheralSize::Byte;
        } else if (size == 16 && address % 2 == 0) {
            m_nextFreeBit = 15;
            code = EPeripheralSize::Word;
        } else if (size == 32 && address % 4 == 0) {
            m_nextFreeBit = 31;
            code = EPeripheralSize::Long;
        } else {
            return false;
        }
        m_modules.back().registers.push_back({name, address, code, tokens.Description(), {}});
        m_hasRegister = true;
        m_registerHasField = false;
        return true;
    }

    // A bit-field line.
    SPeripheralRegister* reg = CurrentRegister();
    if (!reg)
        return false;
    uint32_t msb = 0;
    uint32_t width = 0;
    if (!tokens.NextNumber(msb) || !tokens.NextNumber(width) || width == 0)
        return false;
    // The test for a negative m_nextFreeBit (no bit left) comes first, because -1 cast to unsigned
    // would let any msb pass. The last test refuses a field that would reach below bit 0.
    if (m_nextFreeBit < 0 || static_cast<uint32_t>(m_nextFreeBit) < msb || msb + 1 < width)
        return false;
    // With bit 7 free, a field at msb 5, width 2 first gets a "Reserved" field of width 2 at
    // position 6, then takes position 4 itself and leaves bit 3 as the next free one.
    if (msb < static_cast<uint32_t>(m_nextFreeBit)) {
        const uint32_t gap = static_cast<uint32_t>(m_nextFreeBit) - msb;
        reg->fields.push_back({"Reserved", msb + 1, gap, {}});
    }
    reg->fields.push_back({name, msb + 1 - width, width, tokens.Description()});
    m_registerHasField = true;
    m_nextFreeBit = static_cast<int>(msb) - static_cast<int>(width);
    return true;
}

SPeripheralFileResult ReadPeripheralText(const std::string& text)
{
    SPeripheralFileResult result;
    CPeripheralFileReader reader;
    int number = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        // One line as a 1024-character buffer takes it: up to CR or LF, at most 1023 characters.
        size_t end = pos;
        while (end < text.size() && end - pos < kLineBuffer - 1 && text[end] != '\r' && text[end] != '\n')
            ++end;
        const std::string line = text.substr(pos, end - pos);
        // A full piece leaves the line end unread, so 1023 characters and their LF count as two
        // lines, the second one empty. The error line number counts these pieces.
        const bool full = end - pos == kLineBuffer - 1;  // the rest comes as the next line
        pos = end;
        if (!full && pos < text.size() && text[pos] == '\r')
            ++pos;
        if (!full && pos < text.size() && text[pos] == '\n')
            ++pos;
        ++number;
        if (!reader.ParsePeripheralLine(line)) {
            result.modules = std::move(reader.Modules());
            result.errorLine = number;
            return result;
        }
    }
    reader.Finish();
    result.modules = std::move(reader.Modules());
    return result;
}

bool PeripheralFilePath(std::string& path)
{
    // The name becomes part of a path, so one that could lead out of the CPU folder is refused;
    // path is left as it was then.
    const std::string name = GetCpuDisplayName();
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name.find("..") != std::string::npos)
        return false;
    std::string folder = GetCpuDirectory();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    path = folder + name + ".tvp";
    return true;
}

SPeripheralFileResult LoadPeripheralFile()
{
    std::string path;
    if (!PeripheralFilePath(path)) {
        SPeripheralFileResult result;
        result.nameRefused = true;
        return result;
    }
    // Binary mode hands CR and LF to the line splitter unchanged.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return ReadPeripheralText(text);
}

std::string PeripheralFileErrorText(int line)
{
    char text[96];
    std::snprintf(text, sizeof text, LoadResourceString(kPeripheralFileErrorMessage).c_str(), line);
    return text;
}
