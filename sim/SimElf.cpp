/*
 * Turns an ELF32 file for the SH into segments, symbols and an entry address, then copies the
 * segments into simulated memory. ReadSimElf takes in the whole file and decodes it through
 * SReader in the byte order the file itself declares. Bad program headers end the read with a
 * message, while an unusable symbol table only leaves its symbols out. LoadSimElf is a separate
 * step that leaves the image unchanged.
 */
#include "sim/SimElf.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

struct SReader {
    const std::vector<uint8_t>& file;
    bool big;
    // Subtracting instead of adding keeps a huge offset or size from wrapping round. In a 100-byte
    // file, offset 90 with size 20 fails because only 10 bytes are left.
    bool Has(uint64_t offset, uint64_t size) const
    {
        return offset <= file.size() && size <= file.size() - offset;
    }
    // Does no bounds check: the caller must already have covered the range, by Has or by the
    // header size test.
    uint32_t U32(size_t at) const
    {
        const uint8_t* p = &file[at];
        return big ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                   : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
    }
    uint16_t U16(size_t at) const
    {
        const uint8_t* p = &file[at];
        return static_cast<uint16_t>(big ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]));
    }
};

}  // namespace

bool ReadSimElf(const std::string& path, SSimElfImage& image, std::string& error)
{
    std::ifstream input(path, std::ios::binary);
    if (!input) {
        error = "cannot open " + path;
        return false;
    }
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(input)),
                                    std::istreambuf_iterator<char>());
    // The size test comes first so that the header fields read below, up to byte 49, exist. Byte 4
    // is the class (1 for 32-bit), byte 5 the byte order (1 little, 2 big).
    if (file.size() < 52 ||
        std::memcmp(file.data(),
                    "\x7F"
                    "ELF",
                    4) != 0 ||
        file[4] != 1 || (file[5] != 1 && file[5] != 2)) {
        error = path + " is not an ELF32 file";
        return false;
    }
    const SReader r{file, file[5] == 2};
    image = SSimElfImage();
    image.bigEndian = r.big;
    if (r.U16(18) != 42) {  // EM_SH
        error = path + " is not an SH program";
        return false;
    }
    image.entry = r.U32(24);
    const uint32_t phoff = r.U32(28), shoff = r.U32(32);
    const uint16_t phentsize = r.U16(42), phnum = r.U16(44), shentsize = r.U16(46), shnum = r.U16(48);
    if (phnum && (phentsize < 32 || !r.Has(phoff, uint64_t(phentsize) * phnum))) {
        error = path + ": program headers outside the file";
        return false;
    }
    for (unsigned i = 0; i < phnum; ++i) {
        const size_t at = phoff + size_t(i) * phentsize;
        if (r.U32(at) != 1)  // PT_LOAD
            continue;
        // The load address is the physical address field at 12, not the virtual one at 8.
        const uint32_t offset = r.U32(at + 4), address = r.U32(at + 12), fileSize = r.U32(at + 16),
                       memSize = r.U32(at + 20);
        // A memory size below the file size would make the resize below cut off file bytes. The
        // 256 MiB cap limits what one header can make the loader allocate.
        if (!r.Has(offset, fileSize) || memSize < fileSize || memSize > (256u << 20)) {
            error = path + ": bad loadable segment";
            return false;
        }
        SSimElfImage::SSegment segment;
        segment.address = address;
        segment.bytes.assign(file.begin() + offset, file.begin() + offset + fileSize);
        segment.bytes.resize(memSize, 0);
        image.segments.push_back(std::move(segment));
    }
    // Symbols, for tests that look up where a result lives.
    if (shnum && shentsize >= 40 && r.Has(shoff, uint64_t(shentsize) * shnum)) {
        for (unsigned i = 0; i < shnum; ++i) {
            const size_t at = shoff + size_t(i) * shentsize;
            if (r.U32(at + 4) != 2)  // SHT_SYMTAB
                continue;
            const uint32_t symOffset = r.U32(at + 16), symSize = r.U32(at + 20), link = r.U32(at + 24);
            // The link field is the index of the section that holds this table's names.
            if (link >= shnum || !r.Has(symOffset, symSize))
                continue;
            const size_t strAt = shoff + size_t(link) * shentsize;
            const uint32_t strOffset = r.U32(strAt + 16), strSize = r.U32(strAt + 20);
            if (!r.Has(strOffset, strSize))
                continue;
            for (uint32_t s = 0; s + 16 <= symSize; s += 16) {
                const uint32_t name = r.U32(symOffset + s);
                if (name == 0 || name >= strSize)
                    continue;
                const char* text = reinterpret_cast<const char*>(&file[strOffset + name]);
                // The length stops at the end of the string table even if the last name has no
                // terminating zero.
                const size_t length = strnlen(text, strSize - name);
                image.symbols[std::string(text, length)] = r.U32(symOffset + s + 4);
            }
        }
    }
    return true;
}

bool LoadSimElf(const SSimElfImage& image, CSimMemory& memory)
{
    bool all = true;
    // Load stands before the && so that the remaining segments are still copied after one has
    // failed.
    for (const auto& segment : image.segments)
        all = memory.Load(segment.address, segment.bytes.data(), segment.bytes.size()) && all;
    return all;
}
