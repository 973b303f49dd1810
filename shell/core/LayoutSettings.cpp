/*
 * Turns window placements, pane fonts, column widths and the dock layout into profile values and
 * back. CLayoutSettings picks the section by CPU index and runs texts through matching Format and
 * Parse functions; the per-pane values of a CPU other than 0 fall back to those of CPU0. The dock
 * layout is binary: it is encoded as little-endian words, split into parts of at most
 * kProfileDataLimit bytes and stored beside its size and checksum. Loading joins the parts,
 * compares the checksum and decodes into a temporary, so the caller's layout changes only when
 * everything fits.
 */
#include "shell/core/LayoutSettings.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

namespace {

constexpr const char* kFramePlacementEntry = "WindowPlacement";
constexpr const char* kDockLayoutSizeEntry = "DockLayoutSize";
constexpr const char* kDockLayoutCheckEntry = "DockLayoutCheck";
constexpr const char* kDockLayoutPartEntry = "DockLayout";

// AppendWord stores the low byte first, so the encoded block begins with these four letters in
// reading order.
constexpr uint32_t kDockLayoutMagic = 0x4C575654;  // "TVWL"
// Format 1 held the toolkit's state bytes; it is read as no layout. Format 2 is the window's own
// description of its panes and toolbars.
constexpr uint32_t kDockLayoutFormat = 2;
constexpr uint32_t kFloatingFrameLimit = 256;
// Formatting cuts a longer name to this length and parsing refuses one, so both sides have to use
// the same limit.
constexpr size_t kFaceNameLimit = 31;

// Reads numbers the way the stored texts were written by the C library's scanner: blanks before
// a number are skipped, a sign is taken, the digits are read as far as they go (a value too large
// saturates), and the result is cut to the width of the member. Separators must follow at once.
class CValueScanner {
public:
    // Keeps a reference, so the string must outlive the scanner and stay unchanged while it is
    // read.
    explicit CValueScanner(const std::string& text) : m_text(text) { }

    // An unsigned number cut to 32 bits ("%u", "%lu"): "-12" reads as 4294967284.
    bool ReadUnsigned(uint32_t* value)
    {
        uint64_t magnitude = 0;
        bool negative = false;
        if (!ReadMagnitude(&magnitude, &negative))
            return false;
        *value = static_cast<uint32_t>(negative ? (0 - magnitude) : magnitude);
        return true;
    }
    // A signed number cut to 32 bits ("%d").
    bool ReadSigned(int32_t* value)
    {
        uint32_t bits = 0;
        uint64_t magnitude = 0;
        bool negative = false;
        if (!ReadMagnitude(&magnitude, &negative))
            return false;
        // Beyond the 64-bit range the scanner saturates at the extreme of the sign.
        constexpr uint64_t kSignedMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
        // The extreme is then cut to its low 32 bits: the largest 64-bit number ends in 32 ones
        // and gives -1, the smallest ends in 32 zeros and gives 0. A value such as 4294967297 is
        // still in range and just loses its upper half, giving 1.
        if (magnitude > kSignedMax)
            bits = negative ? 0u : 0xFFFFFFFFu;
        else
            bits = static_cast<uint32_t>(negative ? (0 - magnitude) : magnitude);
        *value = static_cast<int32_t>(bits);
        return true;
    }
    bool Expect(char separator)
    {
        // Blanks are not skipped here: "1 ,2" fails at the comma, while "1, 2" passes because
        // ReadMagnitude skips blanks before the digits.
        if (m_position >= m_text.size() || m_text[m_position] != separator)
            return false;
        ++m_position;
        return true;
    }
    size_t Position() const { return m_position; }

private:
    // Moves m_position only on success, so a failed read leaves the scanner where it was.
    bool ReadMagnitude(uint64_t* magnitude, bool* negative)
    {
        size_t position = m_position;
        while (position < m_text.size() && IsBlank(m_text[position]))
            ++position;
        *negative = false;
        if (position < m_text.size() && (m_text[position] == '+' || m_text[position] == '-')) {
            *negative = m_text[position] == '-';
            ++position;
        }
        const char* first = m_text.data() + position;
        const char* last = m_text.data() + m_text.size();
        // from_chars skips no blanks and takes no sign for an unsigned type, which is why both are
        // handled above. Only one sign is taken, so "+-5" fails.
        const auto [end, error] = std::from_chars(first, last, *magnitude);
        if (end == first)
            return false;
        // On overflow from_chars leaves the value unchanged but still sets end behind the last
        // digit. The saturated value is therefore put in by hand, and reading can go on at the
        // separator.
        if (error == std::errc::result_out_of_range)
            *magnitude = std::numeric_limits<uint64_t>::max();
        m_position = static_cast<size_t>(end - m_text.data());
        return true;
    }
    static bool IsBlank(char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }

    const std::string& m_text;
    size_t m_position = 0;
};

void AppendWord(std::vector<uint8_t>* out, uint32_t value)
{
    // Low byte first, whatever the machine's own byte order: 0x0A0B becomes 0B 0A 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        out->push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t WordAt(const uint8_t* data)
{
    // Each byte is widened before the shift; as a promoted int, a byte of 0x80 or more shifted by
    // 24 would reach the sign bit. Reading single bytes also needs no alignment.
    return static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
        static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
}

// Gives DockLayout0, DockLayout1 and so on. Loading, saving and deleting all take the names from
// here, so they agree on them.
std::string PartEntry(unsigned index) { return kDockLayoutPartEntry + std::to_string(index); }

}  // namespace

SLayoutSections LayoutSectionsOf(int cpu)
{
    // CPU0 has the plain names and the others append their index: "WindowPos" for CPU0,
    // "WindowPos1" for CPU1.
    const std::string suffix = cpu == 0 ? "" : std::to_string(cpu);
    return SLayoutSections{"WindowPos" + suffix, "WindowFont" + suffix, "HeaderWidths" + suffix,
                           "Workspace" + suffix};
}

// --- Value texts -----------------------------------------------------------------------------------

std::string FormatWindowPlacement(const SWindowPlacement& p)
{
    // Ten numbers of at most 11 characters and nine commas make at most 119 characters, so the
    // buffer does not cut the text.
    char text[160];
    std::snprintf(text, sizeof text, "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", p.flags, p.showCommand, p.minX, p.minY,
                  p.maxX, p.maxY, p.left, p.top, p.right, p.bottom);
    return text;
}

bool ParseWindowPlacement(const std::string& text, SWindowPlacement* placement)
{
    CValueScanner scanner(text);
    // Filled first and copied at the end, so a text that breaks off leaves the caller's placement
    // alone. Anything after the tenth number is not looked at.
    SWindowPlacement read;
    int32_t* const signedMembers[] = {&read.minX, &read.minY, &read.maxX,  &read.maxY,
                                      &read.left, &read.top,  &read.right, &read.bottom};
    if (!scanner.ReadUnsigned(&read.flags) || !scanner.Expect(',') ||
        !scanner.ReadUnsigned(&read.showCommand))
        return false;
    for (int32_t* member : signedMembers)
        if (!scanner.Expect(',') || !scanner.ReadSigned(member))
            return false;
    *placement = read;
    return true;
}

std::string FormatWindowFont(const SLogFont& f)
{
    // Signed members are written as unsigned: a height of -12 is stored as 4294967284, and the
    // cast in ParseWindowFont turns it back into -12. With the name cut to 31 characters the
    // longest text has 119 characters, well within the buffer.
    char text[256];
    std::snprintf(text, sizeof text, "%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%u\"%s\"",
                  static_cast<uint32_t>(f.height), static_cast<uint32_t>(f.width),
                  static_cast<uint32_t>(f.escapement), static_cast<uint32_t>(f.orientation),
                  static_cast<uint32_t>(f.weight), unsigned{f.italic}, unsigned{f.underline},
                  unsigned{f.strikeOut}, unsigned{f.charSet}, unsigned{f.outPrecision},
                  unsigned{f.clipPrecision}, unsigned{f.quality}, unsigned{f.pitchAndFamily},
                  f.faceName.substr(0, kFaceNameLimit).c_str());
    return text;
}

bool ParseWindowFont(const std::string& text, SLogFont* font)
{
    CValueScanner scanner(text);
    uint32_t numbers[13];
    for (int i = 0; i < 13; ++i)
        if ((i > 0 && !scanner.Expect(',')) || !scanner.ReadUnsigned(&numbers[i]))
            return false;
    // The face name: from the first double quote of the value to the next one after it.
    const size_t open = text.find('"');
    if (open == std::string::npos || open + 1 >= text.size())
        return false;
    const size_t close = text.find('"', open + 1);
    if (close == std::string::npos)
        return false;
    // The quotes themselves do not count: "Arial" in quotes gives 5. Two quotes side by side give
    // 0 and are refused.
    const size_t length = close - open - 1;
    if (length < 1 || length > kFaceNameLimit)
        return false;
    // Every check is done by now, so a refused text leaves the caller's font untouched.
    font->height = static_cast<int32_t>(numbers[0]);
    font->width = static_cast<int32_t>(numbers[1]);
    font->escapement = static_cast<int32_t>(numbers[2]);
    font->orientation = static_cast<int32_t>(numbers[3]);
    font->weight = static_cast<int32_t>(numbers[4]);
    uint8_t* const bytes[] = {&font->italic,  &font->underline,     &font->strikeOut,
                              &font->charSet, &font->outPrecision,  &font->clipPrecision,
                              &font->quality, &font->pitchAndFamily};
    // The list of members above must follow the order in which FormatWindowFont writes them. Only
    // the low byte of each number is kept, so 400 would give 144.
    for (int i = 0; i < 8; ++i)
        *bytes[i] = static_cast<uint8_t>(numbers[5 + i]);
    font->faceName = text.substr(open + 1, length);
    return true;
}

// Widths of 120, 80 and 60 become "120,80,60". A count of 0 gives an empty text, which
// ReadWithFallback treats as no value.
std::string FormatHeaderWidths(const SColumnDef* columns, unsigned count)
{
    std::string text;
    for (unsigned i = 0; i < count; ++i) {
        if (i > 0)
            text += ',';
        text += std::to_string(columns[i].width);
    }
    return text;
}

bool ParseHeaderWidths(const std::string& text, SColumnDef* columns, unsigned count)
{
    std::string rest = text;
    for (unsigned i = 0; i < count; ++i) {
        if (i > 0) {
            // Cuts up to the next comma instead of demanding it right behind the number, so
            // "120px,80" reads as 120 and 80. Widths beyond count are ignored.
            const size_t comma = rest.find(',');
            if (comma == std::string::npos)
                return false;
            rest.erase(0, comma + 1);
        }
        CValueScanner scanner(rest);
        int32_t width = 0;
        if (!scanner.ReadSigned(&width))
            return false;
        columns[i].width = width;
    }
    // Decides only when count is 0; with one column or more, an empty text has already failed in
    // ReadSigned.
    return !text.empty();
}

// --- Floating frames and the dock layout -----------------------------------------------------------

void WriteFloatingFrameRecord(const SFloatingFrameRecord& r, std::vector<uint8_t>* out)
{
    // Nine words, 36 bytes, in the order in which ReadFloatingFrameRecord picks them up at offsets
    // 0 to 32. The casts keep the bit pattern, so negative coordinates survive the round trip.
    for (uint32_t word : {r.style, static_cast<uint32_t>(r.left), static_cast<uint32_t>(r.top),
                          static_cast<uint32_t>(r.right), static_cast<uint32_t>(r.bottom), r.visible,
                          r.paneId, r.captionButtons, r.pinned})
        AppendWord(out, word);
}

bool ReadFloatingFrameRecord(const uint8_t* data, size_t size, SFloatingFrameRecord* r)
{
    // More bytes than one record are allowed, and only the first record is read; DecodeDockLayout
    // relies on this when it passes everything that is left.
    if (size < kFloatingFrameRecordSize)
        return false;
    r->style = WordAt(data);
    r->left = static_cast<int32_t>(WordAt(data + 4));
    r->top = static_cast<int32_t>(WordAt(data + 8));
    r->right = static_cast<int32_t>(WordAt(data + 12));
    r->bottom = static_cast<int32_t>(WordAt(data + 16));
    r->visible = WordAt(data + 20);
    r->paneId = WordAt(data + 24);
    r->captionButtons = WordAt(data + 28);
    r->pinned = WordAt(data + 32);
    return true;
}

// The pointer leads into floatingFrames and holds only until that vector changes. Ids of floating
// records are not compared by IsDockLayoutInRange; if one occurs twice, the first record is
// returned.
const SFloatingFrameRecord* SDockLayout::FindFrame(uint32_t paneId) const
{
    for (const SFloatingFrameRecord& frame : floatingFrames)
        if (frame.paneId == paneId)
            return &frame;
    return nullptr;
}

const SPanePlace* SDockLayout::FindPane(uint32_t paneId) const
{
    for (const SPanePlace& place : panes)
        if (place.paneId == paneId)
            return &place;
    return nullptr;
}

const SToolBarPlace* SDockLayout::FindToolBar(uint32_t toolBarId) const
{
    for (const SToolBarPlace& place : toolBars)
        if (place.toolBarId == toolBarId)
            return &place;
    return nullptr;
}

bool RectangleSize(int32_t left, int32_t top, int32_t right, int32_t bottom, int* width, int* height)
{
    // The differences are taken in 64 bits because they can exceed an int: from -2147483648 to
    // 2147483647 is 4294967295, which is refused instead of wrapping. The rectangle (100,
    // 100)-(550, 300) gives 450 by 200. An empty or reversed rectangle fails and leaves the
    // outputs unset.
    const int64_t wide = int64_t{right} - int64_t{left};
    const int64_t high = int64_t{bottom} - int64_t{top};
    constexpr int64_t kLargest = std::numeric_limits<int>::max();
    if (wide < 1 || wide > kLargest || high < 1 || high > kLargest)
        return false;
    *width = static_cast<int>(wide);
    *height = static_cast<int>(high);
    return true;
}

namespace {

constexpr size_t kPanePlaceWords = 9;
constexpr size_t kToolBarPlaceWords = 5;

// Flags are stored as whole words, so a value such as 2 is possible in the data and has to be
// refused.
bool IsFlag(uint32_t value) { return value <= 1; }

bool IsPanePlaceInRange(const SPanePlace& place)
{
    return place.area <= kDockAreaFloating && place.group < kDockPlaceLimit && IsFlag(place.across) &&
        place.tab < kDockPlaceLimit && IsFlag(place.front) && IsFlag(place.hidden) && place.width >= 1 &&
        place.width <= kDockExtentLimit && place.height >= 1 && place.height <= kDockExtentLimit;
}

bool IsToolBarPlaceInRange(const SToolBarPlace& place)
{
    // The highest area allowed here is kDockAreaBottom, while a pane may go up to
    // kDockAreaFloating.
    return place.area <= kDockAreaBottom && place.line < kDockPlaceLimit && place.order < kDockPlaceLimit &&
        IsFlag(place.hidden);
}

// Reads count records of words fields each; false when the bytes left are too few.
class CWordReader {
public:
    CWordReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) { }
    bool Read(uint32_t* value)
    {
        // Compares what is left instead of adding 4 to the position. The unsigned difference is
        // right only while m_position does not pass m_size.
        if (m_size - m_position < 4)
            return false;
        *value = WordAt(m_data + m_position);
        m_position += 4;
        return true;
    }
    size_t Left() const { return m_size - m_position; }
    const uint8_t* Here() const { return m_data + m_position; }
    // Does not check the bound: the caller must know that count bytes are left, or Left would wrap
    // to a huge number.
    void Skip(size_t count) { m_position += count; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
};

}  // namespace

bool IsDockLayoutInRange(const SDockLayout& layout)
{
    // Checking the sizes first also bounds the work of the pairwise comparisons below.
    if (layout.panes.size() > kDockPlaceLimit || layout.toolBars.size() > kDockPlaceLimit ||
        layout.floatingFrames.size() > kFloatingFrameLimit)
        return false;
    for (size_t i = 0; i < layout.panes.size(); ++i) {
        if (!IsPanePlaceInRange(layout.panes[i]))
            return false;
        // Looks only at earlier entries, so each pair is compared once. Ids must be unique because
        // FindPane stops at the first match and would not reach a second entry.
        for (size_t j = 0; j < i; ++j)
            if (layout.panes[j].paneId == layout.panes[i].paneId)
                return false;
    }
    for (size_t i = 0; i < layout.toolBars.size(); ++i) {
        if (!IsToolBarPlaceInRange(layout.toolBars[i]))
            return false;
        for (size_t j = 0; j < i; ++j)
            if (layout.toolBars[j].toolBarId == layout.toolBars[i].toolBarId)
                return false;
    }
    return true;
}

// The block is magic, format and three lists, each led by its count: panes, toolbars, floating
// frames. An empty layout takes five words, 20 bytes; a pane adds 36 bytes, a toolbar 20 and a
// floating frame 36. A changed field list needs the same change in DecodeDockLayout and in
// kPanePlaceWords or kToolBarPlaceWords.
std::vector<uint8_t> EncodeDockLayout(const SDockLayout& layout)
{
    std::vector<uint8_t> out;
    AppendWord(&out, kDockLayoutMagic);
    AppendWord(&out, kDockLayoutFormat);
    AppendWord(&out, static_cast<uint32_t>(layout.panes.size()));
    for (const SPanePlace& p : layout.panes)
        for (uint32_t word :
             {p.paneId, p.area, p.group, p.across, p.tab, p.front, p.hidden, p.width, p.height})
            AppendWord(&out, word);
    AppendWord(&out, static_cast<uint32_t>(layout.toolBars.size()));
    for (const SToolBarPlace& t : layout.toolBars)
        for (uint32_t word : {t.toolBarId, t.area, t.line, t.order, t.hidden})
            AppendWord(&out, word);
    AppendWord(&out, static_cast<uint32_t>(layout.floatingFrames.size()));
    for (const SFloatingFrameRecord& frame : layout.floatingFrames)
        WriteFloatingFrameRecord(frame, &out);
    return out;
}

bool DecodeDockLayout(const uint8_t* data, size_t size, SDockLayout* layout)
{
    CWordReader reader(data, size);
    uint32_t magic = 0, format = 0, count = 0;
    if (!reader.Read(&magic) || !reader.Read(&format) || magic != kDockLayoutMagic ||
        format != kDockLayoutFormat)
        return false;
    SDockLayout read;
    // The count is checked before the resize, so a wrong one cannot ask for more records than the
    // data holds. With 80 bytes left there are 20 words, room for two records of nine, and a count
    // of 3 is refused.
    if (!reader.Read(&count) || count > kDockPlaceLimit || reader.Left() / 4 / kPanePlaceWords < count)
        return false;
    read.panes.resize(count);
    // The results of Read can be ignored because the check above has shown that all these words
    // are present.
    for (SPanePlace& p : read.panes)
        for (uint32_t* field :
             {&p.paneId, &p.area, &p.group, &p.across, &p.tab, &p.front, &p.hidden, &p.width, &p.height})
            reader.Read(field);
    if (!reader.Read(&count) || count > kDockPlaceLimit || reader.Left() / 4 / kToolBarPlaceWords < count)
        return false;
    read.toolBars.resize(count);
    for (SToolBarPlace& t : read.toolBars)
        for (uint32_t* field : {&t.toolBarId, &t.area, &t.line, &t.order, &t.hidden})
            reader.Read(field);
    // The last list must use up the block exactly, so surplus bytes at the end make the layout
    // invalid. The limit on count is tested first and keeps the product small.
    if (!reader.Read(&count) || count > kFloatingFrameLimit ||
        reader.Left() != count * kFloatingFrameRecordSize)
        return false;
    read.floatingFrames.resize(count);
    for (SFloatingFrameRecord& frame : read.floatingFrames) {
        ReadFloatingFrameRecord(reader.Here(), reader.Left(), &frame);
        reader.Skip(kFloatingFrameRecordSize);
    }
    // The lengths are known to be right by now; this adds the value ranges and the unique ids.
    if (!IsDockLayoutInRange(read))
        return false;
    *layout = std::move(read);
    return true;
}

// The common reflected CRC-32, with the register starting at all ones and the result inverted: the
// ASCII text 123456789 gives 0xCBF43926 and an empty block gives 0. Stored layouts carry this
// value, so a different algorithm would make them unreadable.
uint32_t LayoutChecksum(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0 minus the low bit is a mask of all ones or all zeros, so the polynomial is applied
        // only when the bit shifted out is 1.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// --- The settings of one window --------------------------------------------------------------------

CLayoutSettings::CLayoutSettings(CProfileStore& profile, int cpu)
    : m_profile(profile),
      m_cpu(cpu),
      m_sections(LayoutSectionsOf(cpu))
{
}

// The member pointer names the kind of section, so that the same kind can be looked up for this
// CPU and then for CPU0.
std::string CLayoutSettings::ReadWithFallback(std::string SLayoutSections::*section,
                                              const std::string& entry) const
{
    std::string value = m_profile.GetString(m_sections.*section, entry);
    // An empty value counts as missing. The text is not parsed here, so a non-empty one that later
    // fails to parse does not bring in CPU0's value.
    if (value.empty() && m_cpu != 0)
        value = m_profile.GetString(LayoutSectionsOf(0).*section, entry);
    return value;
}

bool CLayoutSettings::LoadWindowPlacement(const std::string& entry, SWindowPlacement* placement) const
{
    return ParseWindowPlacement(ReadWithFallback(&SLayoutSections::windowPos, entry), placement);
}

void CLayoutSettings::SaveWindowPlacement(const std::string& entry, const SWindowPlacement& placement)
{
    // Goes to the window's own section; once this entry is stored there, CPU0's value no longer
    // stands in for it.
    m_profile.WriteString(m_sections.windowPos, entry, FormatWindowPlacement(placement));
}

bool CLayoutSettings::LoadWindowFont(const std::string& entry, SLogFont* font) const
{
    return ParseWindowFont(ReadWithFallback(&SLayoutSections::windowFont, entry), font);
}

void CLayoutSettings::SaveWindowFont(const std::string& entry, const SLogFont& font)
{
    m_profile.WriteString(m_sections.windowFont, entry, FormatWindowFont(font));
}

bool CLayoutSettings::LoadHeaderWidths(const std::string& entry, SColumnDef* columns, unsigned count) const
{
    return ParseHeaderWidths(ReadWithFallback(&SLayoutSections::headerWidths, entry), columns, count);
}

void CLayoutSettings::SaveHeaderWidths(const std::string& entry, const SColumnDef* columns, unsigned count)
{
    m_profile.WriteString(m_sections.headerWidths, entry, FormatHeaderWidths(columns, count));
}

bool CLayoutSettings::LoadFramePlacement(SWindowPlacement* placement) const
{
    // Read without the fallback: a CPU1 window with no stored frame placement gets false, not the
    // place of CPU0's window.
    return ParseWindowPlacement(m_profile.GetString(m_sections.workspace, kFramePlacementEntry), placement);
}

void CLayoutSettings::SaveFramePlacement(const SWindowPlacement& placement)
{
    m_profile.WriteString(m_sections.workspace, kFramePlacementEntry, FormatWindowPlacement(placement));
}

bool CLayoutSettings::LoadDockLayout(SDockLayout* layout) const
{
    const std::string& section = m_sections.workspace;
    // Both values must be present, because GetInt's default of 0 could not be told from a stored
    // 0.
    if (!m_profile.HasValue(section, kDockLayoutSizeEntry) ||
        !m_profile.HasValue(section, kDockLayoutCheckEntry))
        return false;
    const uint32_t size = m_profile.GetInt(section, kDockLayoutSizeEntry, 0);
    // Tested before the reserve, so a wrong size cannot ask for more memory than the largest
    // layout that can be saved.
    if (size == 0 || size > kDockLayoutPartLimit * kProfileDataLimit)
        return false;
    std::vector<uint8_t> bytes;
    bytes.reserve(size);
    for (unsigned index = 0; bytes.size() < size; ++index) {
        std::vector<uint8_t> part;
        // Every part but the last must be full. A size of two full parts and 5 bytes expects
        // kProfileDataLimit, kProfileDataLimit and 5; a part of another length ends the load.
        // Since no part can be empty, the loop comes to an end.
        const size_t expected = std::min<size_t>(kProfileDataLimit, size - bytes.size());
        if (!m_profile.GetBinary(section, PartEntry(index), &part) || part.size() != expected)
            return false;
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    // Catches parts that have the right lengths but do not belong together or were altered.
    if (LayoutChecksum(bytes.data(), bytes.size()) != m_profile.GetInt(section, kDockLayoutCheckEntry, 0))
        return false;
    return DecodeDockLayout(bytes.data(), bytes.size(), layout);
}

bool CLayoutSettings::SaveDockLayout(const SDockLayout& layout)
{
    const std::vector<uint8_t> bytes = EncodeDockLayout(layout);
    // Rounds up: two full parts and 5 bytes need three parts.
    const size_t partCount = (bytes.size() + kProfileDataLimit - 1) / kProfileDataLimit;
    // Refused before the profile is touched, so the layout stored earlier stays readable.
    if (partCount > kDockLayoutPartLimit)
        return false;
    const std::string& section = m_sections.workspace;
    // The size goes first and comes back last: until the new layout is whole, none is readable.
    m_profile.DeleteValue(section, kDockLayoutSizeEntry);
    bool written = true;
    for (size_t index = 0; index < partCount && written; ++index) {
        const size_t offset = index * kProfileDataLimit;
        const size_t length = std::min(kProfileDataLimit, bytes.size() - offset);
        written = m_profile.WriteBinary(section, PartEntry(static_cast<unsigned>(index)),
                                        bytes.data() + offset, length);
    }
    // After success this removes only the parts behind the new ones, left from a longer layout.
    // After a failed write it starts at 0 and removes them all, the ones just written included.
    for (unsigned index = written ? static_cast<unsigned>(partCount) : 0; index < kDockLayoutPartLimit;
         ++index)
        m_profile.DeleteValue(section, PartEntry(index));
    if (!written) {
        m_profile.DeleteValue(section, kDockLayoutCheckEntry);
        return false;
    }
    m_profile.WriteInt(section, kDockLayoutCheckEntry, LayoutChecksum(bytes.data(), bytes.size()));
    // Written last because LoadDockLayout refuses a layout without a size: if saving stops before
    // this point, the next load finds no layout instead of a mixed one.
    m_profile.WriteInt(section, kDockLayoutSizeEntry, static_cast<uint32_t>(bytes.size()));
    return true;
}
