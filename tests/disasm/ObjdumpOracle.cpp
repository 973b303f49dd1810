/*
 * Brings the disassembler's lines and sh-elf-objdump's output to one spelling and counts the
 * addresses where they disagree. ExpectAgreement drives the whole path: OurCanonicalLines
 * disassembles the words, RunObjdump hands the same code to the external tool, and
 * CompareWithObjdump walks our lines against its map. Both sides split their text with
 * CanonicalSlots and differ in the operand normaliser they pass to it. GasSyntax uses our
 * normaliser without the slot step, to give text that an assembler reads. The disassembler state
 * is consumed from front to back, so line lengths come from the growth of its running byte total.
 */
#include "disasm/ObjdumpOracle.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string Lower(std::string text)
{
    // The cast matters because std::tolower is undefined for negative values other than EOF, which
    // a plain char can hold.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Splits at runs of blanks and tabs without giving empty tokens. RunObjdump also relies on this to
// count the bytes in objdump's padded byte column.
std::vector<std::string> SplitBlanks(const std::string& text)
{
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t')
            ++i;
        if (i > start)
            tokens.push_back(text.substr(start, i - start));
    }
    return tokens;
}

// No leading zeros, so addresses printed with different widths compare equal: 0000124A and 124a
// both become 0x124a.
std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// Expects lower-case text. For the p... group every further character has to be a letter: "padd"
// passes, while an operand token such as "pr,r0" fails at the comma and stays an operand.
bool IsSlotMnemonic(const std::string& token)
{
    if (token == "dct" || token == "dcf" || token == "nopx" || token == "nopy" || token == "movx.w" ||
        token == "movy.w")
        return true;
    if (token.size() < 2 || token[0] != 'p')
        return false;
    for (char c : token.substr(1))
        if (!std::islower(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// The width of the field that an immediate is reduced to. CanonicalSlots puts a condition in front
// of the mnemonic, so "dct pshl" is recognised by its ending. MOVI20S has 28 bits because its
// 20-bit value is shifted left by 8.
unsigned ImmediateBits(const std::string& mnemonic)
{
    if (mnemonic == "movi20")
        return 20;
    if (mnemonic == "movi20s")
        return 28;
    if (mnemonic == "pshl" || mnemonic == "psha" || mnemonic.ends_with(" pshl") ||
        mnemonic.ends_with(" psha"))
        return 7;
    return 8;
}

std::string Modulo(int64_t value, unsigned bits)
{
    const int64_t modulus = int64_t{1} << bits;
    // In C++ the remainder takes the sign of the dividend, so a negative one is moved up by the
    // modulus: -1 in 8 bits gives -1 + 256 = 255, and -128 gives 128.
    int64_t reduced = value % modulus;
    if (reduced < 0)
        reduced += modulus;
    return std::to_string(reduced);
}

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Parses hex digits at text[i]; advances i.
uint32_t ParseHex(const std::string& text, size_t& i)
{
    // Without a digit at i the result is 0 and i stays put. Beyond eight digits the unsigned
    // arithmetic wraps and keeps the low 32 bits.
    uint32_t value = 0;
    while (i < text.size() && IsHex(text[i])) {
        value = value * 16 +
            static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(text[i]))
                                      ? text[i] - '0'
                                      : std::tolower(static_cast<unsigned char>(text[i])) - 'a' + 10);
        ++i;
    }
    return value;
}

// Needs i <= text.size(), since compare throws beyond that. At the end of the text, or with fewer
// characters left than the prefix has, the answer is false.
bool At(const std::string& text, size_t i, const char* prefix)
{
    return text.compare(i, std::strlen(prefix), prefix) == 0;
}

// Scans once from left to right and tries the longer prefixes before the bare h', which would
// otherwise match inside them. Each branch sets i just past what it replaced; characters that no
// branch takes are copied.
std::string NormaliseOurOperands(const std::string& mnemonic, const std::string& operands, uint32_t address)
{
    std::string out;
    size_t i = 0;
    while (i < operands.size()) {
        if (At(operands, i, "@(h'")) {
            size_t j = i + 4;
            const uint32_t displacement = ParseHex(operands, j);
            // Only the PC-relative form is resolved here. At 0x1000, mov.w with h'0046 gives
            // 0x1000 + 4 + 0x46 = 0x104a; at 0x1002, mov.l with h'03fc gives 0x1000 + 4 + 0x3fc =
            // 0x1400. For other bases nothing is consumed: "@(" is copied and the h' branch below
            // turns "@(h'10:4,r2)" into "@(16,r2)".
            if (At(operands, j, ":8,pc)")) {
                const uint32_t target =
                    mnemonic == "mov.w" ? address + 4 + displacement : (address & ~3u) + 4 + displacement;
                out += Hex(target);
                // Skips the six characters of ":8,pc)", so the closing bracket goes too and the
                // bare target is left.
                i = j + 6;
                continue;
            }
        }
        if (At(operands, i, "@h'")) {
            size_t j = i + 3;
            // The text already holds the absolute target, so the address is not added; only the
            // width suffix is dropped.
            out += Hex(ParseHex(operands, j));
            if (At(operands, j, ":12"))
                j += 3;
            else if (At(operands, j, ":8"))
                j += 2;
            i = j;
            continue;
        }
        if (At(operands, i, "#h'")) {
            size_t j = i + 3;
            // Reducing both sides makes signed and unsigned spellings meet: our #h'80 and an
            // objdump #-128 both become #128 in 8 bits.
            out += "#" + Modulo(ParseHex(operands, j), ImmediateBits(mnemonic));
            i = j;
            continue;
        }
        // The digit after the sign is required, so a sign in front of anything else is copied as
        // it stands. For a 7-bit shift, #-5 becomes 128 - 5 = 123.
        if ((At(operands, i, "#+") || At(operands, i, "#-")) && i + 2 < operands.size() &&
            std::isdigit(static_cast<unsigned char>(operands[i + 2]))) {
            size_t j = i + 1;
            const bool negative = operands[j] == '-';
            ++j;
            int64_t value = 0;
            while (j < operands.size() && std::isdigit(static_cast<unsigned char>(operands[j])))
                value = value * 10 + (operands[j++] - '0');
            out += "#" + Modulo(negative ? -value : value, ImmediateBits(mnemonic));
            i = j;
            continue;
        }
        if (At(operands, i, "h'")) {
            size_t j = i + 2;
            const uint32_t value = ParseHex(operands, j);
            if (At(operands, j, ":12"))
                j += 3;
            else if (At(operands, j, ":8") || At(operands, j, ":4"))
                j += 2;
            // Displacements are spelled in decimal, as on objdump's side: h'03fc:8 becomes 1020.
            out += std::to_string(value);
            i = j;
            continue;
        }
        out += operands[i++];
    }
    return out;
}

// The counterpart of NormaliseOurOperands for objdump's spelling. It needs no address, because
// PC-relative operands arrive here as absolute 0x values.
std::string NormaliseObjdumpOperands(const std::string& mnemonic, const std::string& operands)
{
    std::string out;
    size_t i = 0;
    while (i < operands.size()) {
        if (At(operands, i, "#-") && i + 2 < operands.size() &&
            std::isdigit(static_cast<unsigned char>(operands[i + 2]))) {
            size_t j = i + 2;
            int64_t value = 0;
            while (j < operands.size() && std::isdigit(static_cast<unsigned char>(operands[j])))
                value = value * 10 + (operands[j++] - '0');
            out += "#" + Modulo(-value, ImmediateBits(mnemonic));
            i = j;
            continue;
        }
        if (At(operands, i, "#") && i + 1 < operands.size() &&
            std::isdigit(static_cast<unsigned char>(operands[i + 1]))) {
            size_t j = i + 1;
            int64_t value = 0;
            while (j < operands.size() && std::isdigit(static_cast<unsigned char>(operands[j])))
                value = value * 10 + (operands[j++] - '0');
            // Unsigned immediates are reduced as well, so that both sides go through the same
            // width rule.
            out += "#" + Modulo(value, ImmediateBits(mnemonic));
            i = j;
            continue;
        }
        // The character before must not be a letter or digit, so that "0x" inside a longer word is
        // left alone. The test for i == 0 comes first because it guards the read of operands[i -
        // 1].
        if (At(operands, i, "0x") && (i == 0 || !std::isalnum(static_cast<unsigned char>(operands[i - 1])))) {
            size_t j = i + 2;
            uint64_t value = 0;
            while (j < operands.size() && IsHex(operands[j])) {
                size_t digit = 0;
                // Digits are taken one at a time into 64 bits, which lets a sign-extended address
                // through: 0xffffffff80001000 is cut to 0x80001000 below. `digit` is a throwaway
                // index into the one-character string; j does the advancing.
                value = (value << 4) | ParseHex(operands.substr(j, 1), digit);
                ++j;
            }
            out += Hex(static_cast<uint32_t>(value));
            i = j;
            continue;
        }
        out += operands[i++];
    }
    return out;
}

// Both sides pass through here, so a pair of aliases cannot count as a difference. GasSyntax does
// not call it, and the assembler therefore sees the mnemonic as printed.
std::string Alias(const std::string& mnemonic)
{
    if (mnemonic == "bt/s")
        return "bt.s";
    if (mnemonic == "bf/s")
        return "bf.s";
    if (mnemonic == "fmov.s")
        return "fmov";
    return mnemonic;
}

// Steps 2 to 6 over the tokens of an instruction text.
template <typename NormaliseOperands>
std::string CanonicalSlots(const std::vector<std::string>& tokens, NormaliseOperands normalise)
{
    struct SSlot {
        std::string mnemonic;
        std::string operands;
    };
    std::vector<SSlot> slots;
    std::string condition;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        if (token == "dct" || token == "dcf") {
            condition = token + " ";
            continue;
        }
        // The first token starts a slot whatever it is, and so does the token after dct or dcf.
        // Elsewhere only a slot mnemonic does, so ordinary mnemonics are recognised just at the
        // front.
        if (slots.empty() || !condition.empty() || IsSlotMnemonic(token)) {
            slots.push_back({condition + Alias(token), {}});
            condition.clear();
            continue;
        }
        // Operand tokens are joined without a blank, so "r0, r1" and "r0,r1" come out the same. A
        // slot exists here, because the branch above takes the token when there is none.
        slots.back().operands += token;
    }
    std::vector<SSlot> kept;
    for (const SSlot& slot : slots)
        if (slot.mnemonic != "nopx" && slot.mnemonic != "nopy")
            kept.push_back(slot);
    // A line made of NOPs alone keeps them: "nopx nopy" becomes "nopx ; nopy" and not an empty
    // text.
    if (kept.empty())
        kept = slots;
    std::string text;
    for (const SSlot& slot : kept) {
        if (!text.empty())
            text += " ; ";
        text += slot.mnemonic;
        // The normaliser gets the mnemonic after aliasing and with its condition in front, for
        // example "dct psha"; ImmediateBits depends on that form.
        if (!slot.operands.empty())
            text += " " + normalise(slot.mnemonic, slot.operands);
    }
    return text;
}

// Takes the digits from the instruction words and not from objdump's text, which makes the result
// independent of byte order. Words are joined without a blank, as in our .DATA.L: 0x3121 and
// 0xA000 give "DATA 3121a000". A length reaching past the image is cut at its last word.
std::string DataText(const std::vector<uint16_t>& words, size_t index, uint32_t length)
{
    std::string text = "DATA ";
    char digits[8];
    for (uint32_t i = 0; i < length / 2 && index + i < words.size(); ++i) {
        std::snprintf(digits, sizeof digits, "%04x", words[index + i]);
        text += digits;
    }
    return text;
}

}  // namespace

bool IsObjdumpInstalled() { return std::system("command -v sh-elf-objdump >/dev/null 2>&1") == 0; }

std::string CanonicalOurText(const std::string& line, uint32_t address)
{
    // The address and up to eight opcode digits end before column 19. Blanks between there and the
    // mnemonic disappear in SplitBlanks.
    if (line.size() <= 19)
        return {};
    const std::vector<std::string> tokens = SplitBlanks(Lower(line.substr(19)));
    if (tokens.empty())
        return {};
    // Drops the two characters of "h'", so ".data.w h'0109" gives "DATA 0109". The operand must be
    // present as a second token; its digits are lower case by now, like those from DataText.
    if (tokens[0] == ".data.w" || tokens[0] == ".data.l")
        return "DATA " + tokens[1].substr(2);
    return CanonicalSlots(tokens, [address](const std::string& mnemonic, const std::string& operands) {
        return NormaliseOurOperands(mnemonic, operands, address);
    });
}

std::string GasSyntax(const std::string& line, uint32_t address)
{
    if (line.size() <= 23)
        return {};
    const std::vector<std::string> tokens = SplitBlanks(Lower(line.substr(23)));
    // The empty result tells the caller to leave this line's words out of what it expects back.
    if (tokens.empty() || tokens[0].starts_with(".data"))
        return {};
    // Only the first two tokens are used, so the operands must be printed without blanks between
    // them.
    return tokens[0] +
        (tokens.size() > 1 ? " " + NormaliseOurOperands(tokens[0], tokens[1], address) : std::string());
}

std::vector<std::pair<uint32_t, SCanonicalLine>> OurCanonicalLines(DisasmState& state, uint32_t base,
                                                                   uint32_t length)
{
    std::vector<std::pair<uint32_t, SCanonicalLine>> lines;
    state.SetDisasmRange(base, length);
    char buffer[DISASM_LINE_SIZE];
    uint32_t used = 0;
    while (state.FetchNextOpcode()) {
        state.DisassembleLine(buffer);
        const std::string line(buffer);
        // The address is read back from the printed line and not computed, so a wrong address
        // column shows up in the comparison.
        const uint32_t address = static_cast<uint32_t>(std::strtoul(line.substr(0, 8).c_str(), nullptr, 16));
        const uint32_t lineLength = state.GetDisassembledLength() - used;
        used = state.GetDisassembledLength();
        lines.push_back({address, {lineLength, CanonicalOurText(line, address)}});
    }
    return lines;
}

// Any failure to create, write or run gives an empty map, which ExpectAgreement turns into a test
// failure.
std::map<uint32_t, SCanonicalLine> RunObjdump(const char* architecture, const std::vector<uint8_t>& bytes,
                                              bool bigEndian, uint32_t base,
                                              const std::vector<uint16_t>& words)
{
    std::map<uint32_t, SCanonicalLine> lines;
    const char* directory = std::getenv("TMPDIR");
    std::string path = std::string(directory && *directory ? directory : "/tmp") + "/disasm-sweep-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0)
        return lines;
    // A short write counts as a failure, because objdump would then decode a truncated image.
    const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    if (written) {
        char command[512];
        // A raw binary carries no machine, byte order or load address, so all three are given
        // here. With -z objdump prints blocks of zeros in full; otherwise it would replace them
        // with "..." and their addresses would be missing from the map.
        std::snprintf(command, sizeof command,
                      "sh-elf-objdump -b binary -m %s %s -D -z --adjust-vma=0x%x '%s' 2>/dev/null",
                      architecture, bigEndian ? "-EB" : "-EL", base, path.c_str());
        if (FILE* pipe = popen(command, "r")) {
            char buffer[1024];
            while (std::fgets(buffer, sizeof buffer, pipe)) {
                std::string line(buffer);
                if (!line.empty() && line.back() == '\n')
                    line.pop_back();
                // "   10000:\t40 14       \tsetrc\tr0"
                const size_t colon = line.find(":\t");
                if (colon == std::string::npos)
                    continue;
                size_t i = 0;
                while (i < colon && line[i] == ' ')
                    ++i;
                if (i == colon)
                    continue;
                // Headings can contain a colon as well, so everything in front of it has to be hex
                // digits before the line counts as code.
                bool isAddress = true;
                for (size_t k = i; k < colon; ++k)
                    isAddress = isAddress && IsHex(line[k]);
                if (!isAddress)
                    continue;
                size_t k = i;
                const uint32_t address = ParseHex(line, k);
                const size_t bytesEnd = line.find('\t', colon + 2);
                const std::string byteColumn = line.substr(
                    colon + 2, bytesEnd == std::string::npos ? std::string::npos : bytesEnd - colon - 2);
                // The byte column is padded with blanks; "40 14       " splits into two tokens, so
                // the length is 2.
                const uint32_t length = static_cast<uint32_t>(SplitBlanks(byteColumn).size());
                std::string text = bytesEnd == std::string::npos ? std::string() : line.substr(bytesEnd + 1);
                // Cut before the text is split, or the comment's words would be joined to the
                // operands.
                const size_t comment = text.find("\t!");
                if (comment != std::string::npos)
                    text.erase(comment);
                SCanonicalLine canonical;
                canonical.length = length;
                // The index counts 16-bit words from the load address: 0x10004 with base 0x10000
                // is word 2. A line without any text is treated as data too.
                if (text.find(".word") != std::string::npos || text.empty())
                    canonical.text = DataText(words, (address - base) / 2, length);
                else
                    canonical.text = CanonicalSlots(SplitBlanks(Lower(text)), NormaliseObjdumpOperands);
                lines[address] = canonical;
            }
            pclose(pipe);
        }
    }
    unlink(path.c_str());
    return lines;
}

SComparison CompareWithObjdump(EDisasmVariant variant,
                               const std::vector<std::pair<uint32_t, SCanonicalLine>>& ours,
                               const std::map<uint32_t, SCanonicalLine>& theirs, uint32_t base,
                               const std::vector<uint16_t>& words,
                               std::span<const SExpectedDifference> differences)
{
    SComparison result;
    // Set when the two sides consumed different lengths at one address. Until both print at a
    // common address again, our lines without a counterpart are not counted.
    bool resynchronising = false;
    auto unexplained = [&result](uint32_t address, const SCanonicalLine& mine, const SCanonicalLine* other) {
        ++result.unexplained;
        // The counter above keeps running after 20 entries; only the stored text is capped, so
        // that a broad failure stays readable.
        if (result.firstUnexplained.size() < 20) {
            char text[64];
            std::snprintf(text, sizeof text, "%08X: ", address);
            result.firstUnexplained.push_back(std::string(text) + "ours [" + std::to_string(mine.length) +
                                              "] " + mine.text + " | objdump " +
                                              (other
                                                   ? "[" + std::to_string(other->length) + "] " + other->text
                                                   : std::string("(no line)")));
        }
    };
    for (const auto& [address, mine] : ours) {
        const auto found = theirs.find(address);
        if (found == theirs.end()) {
            if (!resynchronising)
                unexplained(address, mine, nullptr);
            continue;
        }
        resynchronising = false;
        // Counts every address both sides print, including those that differ.
        ++result.compared;
        const SCanonicalLine& other = found->second;
        if (mine.length == other.length && mine.text == other.text)
            continue;
        // "DATA " and four digits are nine characters, so "DATA 3121a000" is cut to "DATA 3121"
        // and compared with objdump's single word.
        if (mine.length == 4 && other.length == 2 && mine.text.starts_with("DATA ") &&
            mine.text.substr(0, 9) == other.text) {
            resynchronising = true;
            continue;
        }
        const size_t index = (address - base) / 2;
        const uint16_t first = words[index];
        // The last word of the image has no successor; 0 is passed to `matches` in its place.
        const uint16_t second = index + 1 < words.size() ? words[index + 1] : 0;
        const SExpectedDifference* match = nullptr;
        for (const SExpectedDifference& difference : differences) {
            if (match)
                break;
            // The enum value is the bit position in `variants`. The first matching entry wins, so
            // table order decides which id is counted where two entries overlap.
            if ((difference.variants & (1u << static_cast<unsigned>(variant))) &&
                difference.matches(first, second))
                match = &difference;
        }
        if (match) {
            ++result.expected[match->id];
            // An accepted difference can still leave the sides at different addresses, for example
            // a 4-byte form against a 2-byte one.
            if (mine.length != other.length)
                resynchronising = true;
        } else {
            unexplained(address, mine, &other);
        }
    }
    return result;
}

void ExpectAgreement(EDisasmVariant variant, const char* architecture, bool bigEndian, uint32_t base,
                     const std::vector<uint16_t>& words, std::span<const SExpectedDifference> differences,
                     uint32_t fpscr)
{
    DisasmFixture fixture(variant, base, words, bigEndian);
    fixture.state.SetFpuMode(fpscr);
    const uint32_t length = static_cast<uint32_t>(words.size() * 2);
    const auto ours = OurCanonicalLines(fixture.state, base, length);
    const auto theirs = RunObjdump(architecture, TargetBytes(words, bigEndian), bigEndian, base, words);
    // A fatal assertion only leaves this function; the calling test goes on after it.
    ASSERT_FALSE(theirs.empty()) << "objdump printed nothing for " << architecture;
    const SComparison comparison = CompareWithObjdump(variant, ours, theirs, base, words, differences);
    std::string summary;
    for (const auto& [id, count] : comparison.expected)
        summary += " " + id + ": " + std::to_string(count);
    std::string details;
    for (const std::string& line : comparison.firstUnexplained)
        details += "\n  " + line;
    std::printf("%s%s, FPSCR %08X: %u lines compared, expected differences%s\n", architecture,
                bigEndian ? "" : " (little endian)", fpscr, comparison.compared,
                summary.empty() ? " none" : summary.c_str());
    EXPECT_EQ(comparison.unexplained, 0u) << architecture << " compared " << comparison.compared
                                          << ", expected differences" << summary << details;
    // Guards against a pass with little compared. Even if every line took two words, half as many
    // lines as words would be compared, so a third leaves room for lines skipped while
    // resynchronising.
    EXPECT_GT(comparison.compared, words.size() / 3);
}
