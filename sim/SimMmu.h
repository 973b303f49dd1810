#pragma once
// The SH-4 memory management unit of the simulated board, as far as Linux application debugging
// needs it: the 4 instruction-TLB and 64 unified-TLB entries with their memory-mapped address and
// data arrays, PTEH (with the current ASID), TTB and MMUCR (address translation on or off).
//
// Off until a test switches it on (EnableMmu), so that every other board behaves as before. While
// MMUCR.AT is set, addresses 0x00000000-0x7FFFFFFF and 0xC0000000-0xDFFFFFFF are virtual: the
// cores and the probe's memory requests reach them through a valid TLB entry of the ASID in PTEH
// (or a shared one). On a miss of a core access the simulator does what the kernel's TLB-miss
// handler does: it walks the page table that TTB points at (two levels: 1024 directory entries
// of 4 MiB, each the P1 address of a table of 1024 page entries; a page entry is the PTEL word,
// valid in bit 8) and loads the entry into the unified TLB at the replace counter. A miss without
// a valid page entry is a bus error. The probe's own requests never refill (the monitor would
// take a TLB exception): a miss there reads as unmapped.

#include <cstdint>

class CSimMmu {
public:
    static constexpr unsigned kItlbEntries = 4;
    static constexpr unsigned kUtlbEntries = 64;

    static constexpr uint32_t kPteh = 0xFF000000;
    static constexpr uint32_t kPtel = 0xFF000004;
    static constexpr uint32_t kTtb = 0xFF000008;
    static constexpr uint32_t kMmucr = 0xFF000010;
    static constexpr uint32_t kMmucrAt = 0x00000001;  // address translation on
    static constexpr uint32_t kMmucrTi = 0x00000004;  // write 1: invalidate every entry
    static constexpr uint32_t kValid = 0x100;         // V in both arrays

    struct SEntry {
        uint32_t address = 0;  // VPN, D, ASID (V kept apart)
        uint32_t data = 0;     // PPN and flags (V kept apart)
        bool valid = false;
    };

    void Enable(bool enabled) { m_enabled = enabled; }
    bool Enabled() const { return m_enabled; }

    // Memory-mapped registers and arrays (long accesses only): true when the address is one of
    // them (the value is then read or written).
    bool ReadRegister(uint32_t address, uint32_t& value) const;
    bool WriteRegister(uint32_t address, uint32_t value);
    bool IsRegister(uint32_t address) const;

    // The address a request names, as an address of the physical space: virtual addresses go
    // through the TLB while translation is on; false on a miss.
    bool Translate(uint32_t address, uint32_t& physical) const;
    // Whether the address is virtual under the current MMUCR.
    bool IsVirtual(uint32_t address) const;

    // Refills the unified TLB for a virtual address from the page table; readLong reads a long of
    // the physical space (P1 addresses). False when the page table has no valid entry.
    template <class ReadLong> bool Refill(uint32_t address, ReadLong readLong);

    // Direct access for tests.
    SEntry& Utlb(unsigned index) { return m_utlb[index % kUtlbEntries]; }
    SEntry& Itlb(unsigned index) { return m_itlb[index % kItlbEntries]; }
    uint32_t& Pteh() { return m_pteh; }
    uint32_t& Ttb() { return m_ttb; }
    uint32_t& Mmucr() { return m_mmucr; }
    unsigned RefillCount() const { return m_refills; }

private:
    static bool Matches(const SEntry& entry, uint32_t asid, uint32_t address, uint32_t& physical);
    void LoadUtlb(uint32_t address, uint32_t pte);

    bool m_enabled = false;
    uint32_t m_pteh = 0;
    uint32_t m_ptel = 0;
    uint32_t m_ttb = 0;
    uint32_t m_mmucr = 0;
    unsigned m_replace = 0;
    unsigned m_refills = 0;
    SEntry m_itlb[kItlbEntries];
    SEntry m_utlb[kUtlbEntries];
};

template <class ReadLong> bool CSimMmu::Refill(uint32_t address, ReadLong readLong)
{
    const uint32_t directory = readLong(m_ttb + (address >> 22) * 4);
    if (directory == 0 || directory == 0xFFFFFFFF)
        return false;
    const uint32_t pte = readLong(directory + ((address >> 12) & 0x3FF) * 4);
    if ((pte & kValid) == 0 || pte == 0xFFFFFFFF)
        return false;
    LoadUtlb(address, pte);
    return true;
}
