/*
 * Keeps the board's memory as one heap block per region and resolves target addresses to bytes in
 * those blocks. An address passes through the MMU, then the address mask, and the first region
 * containing the result answers. Plain calls such as ReadValue and Dump take the TLB as it stands,
 * while the core calls first refill it on a miss and can also see the private work area. Span
 * shortens block copies by finding how far neighbouring addresses stay neighbours in the host's
 * memory.
 */
#include "sim/SimMemory.h"

#include <algorithm>
#include <cstring>
#include <new>

CSimMemory::CSimMemory(const SSimBoard& board)
    : m_bigEndian(board.bigEndian),
      m_addressMask(board.addressMask),
      m_workBase(board.monitorWork),
      m_work(kWorkAreaSize, 0)
{
    for (const SSimRegion& region : board.regions) {
        SBlock block;
        block.region = region;
        // RAM starts zeroed; ROM starts as erased flash.
        block.data.reset(static_cast<uint8_t*>(std::calloc(region.size ? region.size : 1, 1)));
        // A region of size 0 still requests one byte, since calloc may return null for zero bytes
        // and that would be taken here for a lack of memory.
        if (!block.data)
            throw std::bad_alloc();
        if (region.rom)
            std::memset(block.data.get(), 0xFF, region.size);
        m_blocks.push_back(std::move(block));
    }
}

// With a mask of 0x1FFFFFFF, address 0xAC001000 becomes 0x0C001000. On a TLB miss the output is
// not written.
bool CSimMemory::Physical(uint32_t address, uint32_t& physical) const
{
    if (!m_mmu.Translate(address, address))
        return false;
    // The cached and uncached windows (P0-P3) show one physical space; the control area above
    // 0xE0000000 is reached as it is.
    physical = address < 0xE0000000u ? (address & m_addressMask) : address;
    return true;
}

uint8_t* CSimMemory::Locate(uint32_t address, bool forWrite, bool ignoreRom)
{
    uint32_t physical = 0;
    if (!Physical(address, physical))
        return nullptr;
    for (SBlock& block : m_blocks) {
        // Comparing the distance from the base, not base + size, also works for a region that ends
        // at the very top of the address space, where the sum would wrap to 0.
        if (physical >= block.region.base && physical - block.region.base < block.region.size) {
            if (forWrite && block.region.rom && !ignoreRom)
                return nullptr;
            return block.data.get() + (physical - block.region.base);
        }
    }
    return nullptr;
}

// The cast only lets both overloads share one look-up; a read request changes nothing and finds
// ROM too.
const uint8_t* CSimMemory::Locate(uint32_t address) const
{
    return const_cast<CSimMemory*>(this)->Locate(address, false, true);
}

bool CSimMemory::IsMapped(uint32_t address) const { return Locate(address) != nullptr; }

// Finds the first byte with Locate, then narrows the length at each boundary in turn. Each bound
// is at least 1, so a non-null result comes with a nonzero length.
uint8_t* CSimMemory::Span(uint32_t address, uint32_t wanted, bool forWrite, uint32_t& length)
{
    length = 0;
    // The control area holds the MMU's registers and arrays, reached element by element.
    if (address >= 0xE0000000u || wanted == 0)
        return nullptr;
    uint8_t* first = Locate(address, forWrite, false);
    if (!first)
        return nullptr;
    uint64_t limit = std::min<uint64_t>(wanted, 0xE0000000u - uint64_t(address));
    // Within one window of the address mask the physical addresses run on with the virtual ones.
    const uint32_t above = ~m_addressMask;
    // The lowest address bit the mask drops gives the window size. Mask 0x1FFFFFFF gives
    // 0x20000000, so from 0x1FFFFF00 at most 0x100 bytes run on. A mask that drops nothing gives 0
    // and sets no limit.
    if (const uint32_t window = above & (0u - above))
        limit = std::min<uint64_t>(limit, window - (address & (window - 1)));
    // Translated addresses run on only within one page (the smallest page is 1 KiB).
    if (m_mmu.IsVirtual(address))
        limit = std::min<uint64_t>(limit, 1024 - (address & 1023));
    // Locate has already translated this address, so the result needs no check, and the loop stops
    // at the same region Locate chose.
    uint32_t physical = 0;
    Physical(address, physical);
    for (const SBlock& block : m_blocks)
        if (physical >= block.region.base && physical - block.region.base < block.region.size) {
            limit = std::min<uint64_t>(limit, block.region.size - (physical - block.region.base));
            break;
        }
    length = static_cast<uint32_t>(limit);
    return first;
}

bool CSimMemory::ReadByte(uint32_t address, uint8_t& value) const
{
    const uint8_t* p = Locate(address);
    value = p ? *p : 0xFF;
    return p != nullptr;
}

bool CSimMemory::WriteByte(uint32_t address, uint8_t value)
{
    uint8_t* p = Locate(address, true, false);
    if (p)
        *p = value;
    return p != nullptr;
}

// Only long accesses can reach an MMU register. Otherwise each byte is looked up on its own, and
// an unmapped one contributes 0xFF. Bytes 12 34 (hex) read with size 2 give 0x1234 big-endian and
// 0x3412 little-endian.
uint32_t CSimMemory::ReadValue(uint32_t address, unsigned size) const
{
    uint32_t value = 0;
    if (size == 4 && m_mmu.ReadRegister(address, value))
        return value;
    for (unsigned i = 0; i < size; ++i) {
        uint8_t byte;
        ReadByte(address + i, byte);
        const unsigned shift = m_bigEndian ? 8 * (size - 1 - i) : 8 * i;
        value |= static_cast<uint32_t>(byte) << shift;
    }
    return value;
}

// Bytes that fall in ROM or outside the regions are dropped, and the caller is not told.
void CSimMemory::WriteValue(uint32_t address, unsigned size, uint32_t value)
{
    if (size == 4 && m_mmu.WriteRegister(address, value))
        return;
    for (unsigned i = 0; i < size; ++i) {
        const unsigned shift = m_bigEndian ? 8 * (size - 1 - i) : 8 * i;
        WriteByte(address + i, static_cast<uint8_t>(value >> shift));
    }
}

bool CSimMemory::Load(uint32_t address, const uint8_t* data, size_t count)
{
    // Stretch by stretch where memory lies side by side (ROM included: loading is not a bus
    // write), byte by byte elsewhere.
    bool all = true;
    size_t done = 0;
    while (done < count) {
        const uint32_t at = address + static_cast<uint32_t>(done);
        uint32_t length = 0;
        // Asking for a read span is what lets the copy reach ROM; a write span is refused there.
        uint8_t* span =
            Span(at, static_cast<uint32_t>(std::min<size_t>(count - done, UINT32_MAX)), false, length);
        if (span && length > 0) {
            std::memcpy(span, data + done, length);
            done += length;
            continue;
        }
        // Reached where Span finds nothing. A byte that cannot be placed makes the result false,
        // but the bytes after it are still copied.
        uint8_t* p = Locate(at, true, true);
        if (p)
            *p = data[done];
        else
            all = false;
        ++done;
    }
    return all;
}

std::vector<uint8_t> CSimMemory::Dump(uint32_t address, size_t count) const
{
    std::vector<uint8_t> bytes(count);
    size_t done = 0;
    while (done < count) {
        const uint32_t at = address + static_cast<uint32_t>(done);
        uint32_t length = 0;
        const uint8_t* span = const_cast<CSimMemory*>(this)->Span(
            at, static_cast<uint32_t>(std::min<size_t>(count - done, UINT32_MAX)), false, length);
        if (span && length > 0) {
            std::memcpy(bytes.data() + done, span, length);
            done += length;
            continue;
        }
        // The result can be ignored: an unmapped byte is stored as 0xFF, so the dump keeps its
        // full length.
        ReadByte(at, bytes[done]);
        ++done;
    }
    return bytes;
}

bool CSimMemory::PrepareCoreAccess(uint32_t address, unsigned size)
{
    if (!m_mmu.IsVirtual(address))
        return true;
    // What the kernel's TLB-miss handler would do: load a missing entry from the page table.
    auto readLong = [this](uint32_t at) { return ReadValue(at, 4); };
    // First and last byte are both tried because an access can straddle two pages: 4 bytes
    // starting 2 bytes before a page end need an entry for each page. A miss fails the access only
    // when Refill finds nothing either.
    for (const uint32_t at : {address, address + size - 1}) {
        uint32_t physical = 0;
        if (!m_mmu.Translate(at, physical) && !m_mmu.Refill(at, readLong))
            return false;
    }
    return true;
}

bool CSimMemory::CoreRead(uint32_t address, unsigned size, uint32_t& value)
{
    if (!PrepareCoreAccess(address, size))
        return false;
    if (size == 4 && m_mmu.ReadRegister(address, value))
        return true;
    // The unsigned subtraction turns an address below the base into a huge distance, so one
    // comparison tests both ends of the area.
    if (m_workEnabled && address - m_workBase < kWorkAreaSize) {
        // An access running over the end fails as a whole instead of going on in a region: 2 bytes
        // at offset 4095 would need 4097.
        if (address - m_workBase + size > kWorkAreaSize)
            return false;
        value = 0;
        for (unsigned i = 0; i < size; ++i) {
            const unsigned shift = m_bigEndian ? 8 * (size - 1 - i) : 8 * i;
            value |= static_cast<uint32_t>(m_work[address - m_workBase + i]) << shift;
        }
        return true;
    }
    // The first byte alone decides whether the read fails; ReadValue fills in 0xFF for a later
    // byte that is unmapped.
    if (!Locate(address))
        return false;
    value = ReadValue(address, size);
    return true;
}

bool CSimMemory::CoreWrite(uint32_t address, unsigned size, uint32_t value)
{
    if (!PrepareCoreAccess(address, size))
        return false;
    if (size == 4 && m_mmu.WriteRegister(address, value))
        return true;
    if (m_workEnabled && address - m_workBase < kWorkAreaSize) {
        if (address - m_workBase + size > kWorkAreaSize)
            return false;
        for (unsigned i = 0; i < size; ++i) {
            const unsigned shift = m_bigEndian ? 8 * (size - 1 - i) : 8 * i;
            m_work[address - m_workBase + i] = static_cast<uint8_t>(value >> shift);
        }
        return true;
    }
    // This is a read look-up, so ROM counts as present and a write to it reports success.
    if (!Locate(address))
        return false;
    WriteValue(address, size, value);  // ROM ignores it, as on the real bus
    return true;
}

// On failure the caller's value stays unchanged, as in Read16.
bool CSimMemory::Read8(uint32_t address, uint8_t& value)
{
    uint32_t v;
    if (!CoreRead(address, 1, v))
        return false;
    value = static_cast<uint8_t>(v);
    return true;
}

bool CSimMemory::Read16(uint32_t address, uint16_t& value)
{
    uint32_t v;
    if (!CoreRead(address, 2, v))
        return false;
    value = static_cast<uint16_t>(v);
    return true;
}

bool CSimMemory::Read32(uint32_t address, uint32_t& value) { return CoreRead(address, 4, value); }
bool CSimMemory::Write8(uint32_t address, uint8_t value) { return CoreWrite(address, 1, value); }
bool CSimMemory::Write16(uint32_t address, uint16_t value) { return CoreWrite(address, 2, value); }
bool CSimMemory::Write32(uint32_t address, uint32_t value) { return CoreWrite(address, 4, value); }
