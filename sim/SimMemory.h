#pragma once
// The simulated board's memory: the regions of the board file, in the board's byte order. Bytes
// outside every region read as 0xFF and ignore writes; ROM ignores writes except through Load.
// A second, private area (the monitor's work area) can be switched on for the monitor's own runs.

#include "sim/ShCpu.h"
#include "sim/SimBoard.h"
#include "sim/SimMmu.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

class CSimMemory : public ISimBus {
public:
    explicit CSimMemory(const SSimBoard& board);

    bool BigEndian() const override { return m_bigEndian; }

    // Byte access; false when no region holds the address (reads then give 0xFF).
    bool ReadByte(uint32_t address, uint8_t& value) const;
    bool WriteByte(uint32_t address, uint8_t value);
    // Values of 1, 2 or 4 bytes in the target's byte order.
    uint32_t ReadValue(uint32_t address, unsigned size) const;
    void WriteValue(uint32_t address, unsigned size, uint32_t value);
    // Raw bytes, ignoring ROM protection (program and test loading).
    bool Load(uint32_t address, const uint8_t* data, size_t count);
    std::vector<uint8_t> Dump(uint32_t address, size_t count) const;
    bool IsMapped(uint32_t address) const;
    // The bytes from address on that lie side by side in one region (at most wanted, within one
    // MMU page and one window of the address mask, below the control area): one look-up for a
    // block instead of one per byte. Null when the address is unmapped, in the control area, or
    // (forWrite) in ROM; length is then 0.
    uint8_t* Span(uint32_t address, uint32_t wanted, bool forWrite, uint32_t& length);

    // The monitor's private work area: 4 KiB at the board's monitor-work address, visible to the
    // core only while enabled.
    void EnableWorkArea(bool enabled) { m_workEnabled = enabled; }
    uint32_t WorkAreaBase() const { return m_workBase; }
    static constexpr uint32_t kWorkAreaSize = 4096;

    // The SH-4 MMU (off unless enabled): its registers answer long accesses of the cores and the
    // probe, and virtual addresses of both go through its TLB (sim/SimMmu.h).
    CSimMmu& Mmu() { return m_mmu; }

    // ISimBus: the core's view (work area first when enabled).
    bool Read8(uint32_t address, uint8_t& value) override;
    bool Read16(uint32_t address, uint16_t& value) override;
    bool Read32(uint32_t address, uint32_t& value) override;
    bool Write8(uint32_t address, uint8_t value) override;
    bool Write16(uint32_t address, uint16_t value) override;
    bool Write32(uint32_t address, uint32_t value) override;

private:
    struct SBlock {
        SSimRegion region;
        // RAM comes from calloc, so that its pages are the system's zero pages until written: a
        // board with a large SDRAM costs nothing until the program uses it.
        std::unique_ptr<uint8_t, void (*)(void*)> data{nullptr, std::free};
    };
    uint8_t* Locate(uint32_t address, bool forWrite, bool ignoreRom);
    const uint8_t* Locate(uint32_t address) const;
    // False when a virtual address has no TLB entry.
    bool Physical(uint32_t address, uint32_t& physical) const;
    bool PrepareCoreAccess(uint32_t address, unsigned size);
    bool CoreRead(uint32_t address, unsigned size, uint32_t& value);
    bool CoreWrite(uint32_t address, unsigned size, uint32_t value);

    bool m_bigEndian;
    uint32_t m_addressMask;
    std::vector<SBlock> m_blocks;
    uint32_t m_workBase;
    std::vector<uint8_t> m_work;
    bool m_workEnabled = false;
    CSimMmu m_mmu;
};
