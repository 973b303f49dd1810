/*
 * Models address translation with two tables of TLB entries and the registers that control them.
 * Translate searches the tables for virtual addresses and passes other addresses through
 * unchanged. Entries arrive either through LoadUtlb, at a rotating replacement index, or through
 * writes to the memory-mapped arrays. While the unit is not enabled, no address is virtual and no
 * register answers.
 */
#include "sim/SimMmu.h"

namespace {

// Page size by SZ1 (data bit 7) and SZ0 (data bit 4): 1 KiB, 4 KiB, 64 KiB, 1 MiB.
constexpr uint32_t kPageMasks[4] = {0xFFFFFC00, 0xFFFFF000, 0xFFFF0000, 0xFFF00000};

// Joins the two size bits into a table index: data 0x10 has only bit 4 set, giving index 1 and the
// 4 KiB mask.
uint32_t PageMask(uint32_t data) { return kPageMasks[((data >> 7) & 1) * 2 + ((data >> 4) & 1)]; }

constexpr uint32_t kShared = 0x2;  // SH: the entry ignores the ASID

}  // namespace

bool CSimMmu::IsVirtual(uint32_t address) const
{
    if (!m_enabled || (m_mmucr & kMmucrAt) == 0)
        return false;
    return address < 0x80000000u || (address >= 0xC0000000u && address < 0xE0000000u);
}

// The low 8 bits of an entry's address word hold its ASID, compared unless the entry is shared.
// With a 4 KiB page, data 0x0C005010 maps 0x00401234 to 0x0C005234: the page comes from the entry,
// the offset from the address. The output is written only on a match.
bool CSimMmu::Matches(const SEntry& entry, uint32_t asid, uint32_t address, uint32_t& physical)
{
    if (!entry.valid)
        return false;
    if ((entry.data & kShared) == 0 && (entry.address & 0xFF) != asid)
        return false;
    const uint32_t mask = PageMask(entry.data);
    if ((entry.address & mask) != (address & mask))
        return false;
    physical = (entry.data & 0x1FFFFC00 & mask) | (address & ~mask);
    return true;
}

bool CSimMmu::Translate(uint32_t address, uint32_t& physical) const
{
    if (!IsVirtual(address)) {
        physical = address;
        return true;
    }
    const uint32_t asid = m_pteh & 0xFF;
    for (const SEntry& entry : m_utlb)
        if (Matches(entry, asid, address, physical))
            return true;
    for (const SEntry& entry : m_itlb)
        if (Matches(entry, asid, address, physical))
            return true;
    return false;
}

// Overwrites the entry at the replacement index and moves the index on, wrapping at the table's
// end. The entry gets the ASID currently in m_pteh, so that register must be set first.
void CSimMmu::LoadUtlb(uint32_t address, uint32_t pte)
{
    SEntry& entry = m_utlb[m_replace];
    entry.address = (address & PageMask(pte)) | (m_pteh & 0xFF);
    // Validity lives in its own flag; ReadRegister puts the bit back into the word.
    entry.data = pte & ~kValid;
    entry.valid = true;
    m_replace = (m_replace + 1) % kUtlbEntries;
    ++m_refills;
}

bool CSimMmu::IsRegister(uint32_t address) const
{
    if (!m_enabled)
        return false;
    const uint32_t area = address >> 24;
    if (area == 0xF2 || area == 0xF3 || area == 0xF6 || area == 0xF7)
        return true;
    return address == kPteh || address == kPtel || address == kTtb || address == kMmucr;
}

bool CSimMmu::ReadRegister(uint32_t address, uint32_t& value) const
{
    if (!IsRegister(address))
        return false;
    const uint32_t area = address >> 24;
    const SEntry* entry = nullptr;
    // The entry number comes from the address bits from bit 8 upward, reduced to the table size.
    if (area == 0xF2 || area == 0xF3)
        entry = &m_itlb[(address >> 8) % kItlbEntries];
    else if (area == 0xF6 || area == 0xF7)
        entry = &m_utlb[(address >> 8) % kUtlbEntries];
    if (entry) {
        const uint32_t word = (area == 0xF2 || area == 0xF6) ? entry->address : entry->data;
        value = word | (entry->valid ? kValid : 0);
        return true;
    }
    switch (address) {
    case kPteh: value = m_pteh; break;
    case kPtel: value = m_ptel; break;
    case kTtb: value = m_ttb; break;
    // IsRegister has let only four registers through, so this is kMmucr. The replacement index
    // appears from bit 10 up: index 5 reads as 0x1400.
    default: value = m_mmucr | (m_replace << 10); break;
    }
    return true;
}

bool CSimMmu::WriteRegister(uint32_t address, uint32_t value)
{
    if (!IsRegister(address))
        return false;
    const uint32_t area = address >> 24;
    SEntry* entry = nullptr;
    if (area == 0xF2 || area == 0xF3)
        entry = &m_itlb[(address >> 8) % kItlbEntries];
    else if (area == 0xF6 || area == 0xF7)
        entry = &m_utlb[(address >> 8) % kUtlbEntries];
    if (entry) {
        if (area == 0xF2 || area == 0xF6)
            entry->address = value & ~kValid;
        else
            entry->data = value & ~kValid;
        // Either half of an entry carries the valid bit, so the last write to either one decides
        // it.
        entry->valid = (value & kValid) != 0;
        return true;
    }
    switch (address) {
    case kPteh: m_pteh = value & 0xFFFFFCFF; break;
    case kPtel: m_ptel = value; break;
    case kTtb: m_ttb = value; break;
    default:
        // Writing this bit empties both tables. It is a command, not state, so it is not stored
        // below and reads back as 0.
        if (value & kMmucrTi) {
            for (SEntry& e : m_itlb)
                e.valid = false;
            for (SEntry& e : m_utlb)
                e.valid = false;
        }
        // The index is kept only in m_replace, since LoadUtlb advances it; a copy left in m_mmucr
        // would be ORed into later reads.
        m_replace = (value >> 10) & 0x3F;
        m_mmucr = value & ~(kMmucrTi | (0x3Fu << 10));
        break;
    }
    return true;
}
