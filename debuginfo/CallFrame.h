#pragma once
// The call-frame information of a loaded program, from its .debug_frame section or, without one,
// its .eh_frame section: the common information entries (CIE) and frame description entries
// (FDE), every instruction program checked once when the program is read, and the runs of the CIE
// and FDE programs that turn each DW_CFA instruction into a call on a CFrameOperator.

#include "debuginfo/ElfReader.h"
#include "debuginfo/MemoryReader.h"
#include "debuginfo/Producer.h"
#include "debuginfo/StableList.h"

#include <cstdint>

// Receives the rules that the instructions establish. reg is a DWARF register number; offsets
// are byte values, already multiplied by the factors where the encoding asks for it.
class CFrameOperator {
public:
    virtual ~CFrameOperator() = default;

    virtual void Offset(uint32_t reg, int32_t offset) = 0;  // saved at CFA + offset
    virtual void Restore(uint32_t reg) = 0;                 // back to the initial rule
    virtual void Undefined(uint32_t reg) = 0;
    virtual void SameValue(uint32_t reg) = 0;
    virtual void Register(uint32_t reg, uint32_t reg2) = 0;  // held in reg2
    virtual void RememberState() = 0;
    virtual void RestoreState() = 0;
    virtual void DefCfa(uint32_t reg, int32_t offset) = 0;
    virtual void DefCfaRegister(uint32_t reg) = 0;
    virtual void DefCfaOffset(int32_t offset) = 0;
    virtual void ArgsSize(uint32_t size) = 0;
    virtual void Spare() = 0;  // no instruction calls it
    virtual void EndInitialInstructions() = 0;
};

struct CCommonInformationEntry {
    uint8_t version = 0;
    const char* augmentation = nullptr;
    uint32_t codeAlignmentFactor = 0;
    int32_t dataAlignmentFactor = 0;
    uint8_t returnAddressRegister = 0;
    uint32_t augmentationDataLength = 0;
    const uint8_t* augmentationData = nullptr;
    uint32_t initialInstructionsLength = 0;
    const uint8_t* initialInstructions = nullptr;
};

struct CFrameDescriptionEntry {
    const CCommonInformationEntry* cie = nullptr;
    uint32_t begin = 0;
    uint32_t end = 0;  // exclusive
    uint32_t augmentationDataLength = 0;
    const uint8_t* augmentationData = nullptr;
    uint32_t instructionsLength = 0;
    const uint8_t* instructions = nullptr;
};

class CFrameInstructionReader;
using CfaHandler = void (*)(CFrameInstructionReader& reader, uint8_t instruction);

// The 256 handlers indexed by an instruction's first byte: the form for GNU and other producers,
// or the form of the "hitachi" family, which reads several offsets as signed, factored values.
struct CfaDispatchTable {
    CfaHandler handlers[256];
};
const CfaDispatchTable& SelectCfaDispatch(ProducerClass producerClass);

class CDebugFrameList : public TCArrayClassList<CFrameDescriptionEntry, 256> {
public:
    class CCommonInformationEntryList : public TCStableList<CCommonInformationEntry, 2> { };

    // Loads the section (none: an empty list) and reads every entry. Throws CError 9 for
    // structural faults and 8 for an .eh_frame augmentation other than "zR" with pointer
    // encoding 0x1B, or an instruction that is not supported.
    CDebugFrameList(CELFFileReader& reader, uint8_t addressSize, ProducerClass producerClass,
                    const CSectionHeader* section, bool ehFrame);
    // The same over section bytes already in memory (copied); sectionAddress is the section's
    // load address (.eh_frame addresses are relative to it).
    CDebugFrameList(const SByteOrderDecoders& decoders, const uint8_t* bytes, uint32_t size,
                    uint32_t sectionAddress, uint8_t addressSize, ProducerClass producerClass, bool ehFrame);
    CDebugFrameList(const CDebugFrameList&) = delete;
    CDebugFrameList& operator=(const CDebugFrameList&) = delete;

    // The first FDE in section order whose range holds the address; null when none.
    const CFrameDescriptionEntry* FindFrameDescription(uint32_t address) const;
    // The CIE's initial instructions (location 0), then EndInitialInstructions.
    void RunInitialInstructions(CFrameOperator& frameOperator, const CFrameDescriptionEntry& fde) const;
    // The FDE's instructions from its begin address up to the row that covers the address.
    void RunFrameInstructions(CFrameOperator& frameOperator, const CFrameDescriptionEntry& fde,
                              uint32_t address) const;
    uint8_t GetReturnAddressRegister(const CFrameDescriptionEntry& fde) const
    {
        return fde.cie->returnAddressRegister;
    }

    ProducerClass GetProducerClass() const { return producerClass; }
    const CCommonInformationEntryList& GetCommonEntries() const { return cies; }

private:
    struct SPositionInfo {
        uint32_t offset;  // section offset of the CIE's length field
        int32_t index;
    };
    class CPositionList : public TCArrayList<SPositionInfo, 2> { };

    void Build(uint32_t sectionAddress);
    // Reads every CIE; returns the number of FDEs met on the way.
    int32_t ReadCommonEntries(CPositionList& positions);
    void ReadCommonEntry(CMemoryReader& reader, uint32_t start, uint32_t length);
    void ReadDescriptionEntries(const CPositionList& positions, uint32_t sectionAddress);
    void Run(CFrameOperator& frameOperator, const CCommonInformationEntry& cie, const uint8_t* instructions,
             uint32_t length, uint32_t location, const uint32_t* stopAbove) const;

    SByteOrderDecoders decoders{};
    uint8_t addressSize = 4;
    ProducerClass producerClass = PRODUCER_OTHER;
    bool ehFrame = false;
    const CfaDispatchTable* dispatch = nullptr;
    CSectionData section;
    CCommonInformationEntryList cies;
};

// A reader over one instruction block, with the operator that receives the rules.
class CFrameInstructionReader : public CMemoryReader {
public:
    CFrameInstructionReader(const CMemoryReader& decodersOf, const uint8_t* instructions, uint32_t length,
                            CFrameOperator& frameOperator, uint32_t codeAlignment, int32_t dataAlignment,
                            uint32_t location)
        : CMemoryReader(decodersOf, instructions, length),
          frameOperator(frameOperator),
          codeAlignmentFactor(codeAlignment),
          dataAlignmentFactor(dataAlignment),
          location(location)
    {
    }

    CFrameOperator& frameOperator;
    uint32_t codeAlignmentFactor;
    int32_t dataAlignmentFactor;
    uint32_t location;
};

// An operator that does nothing: the load-time check of every instruction program.
class CStubFrameOperator : public CFrameOperator {
public:
    void Offset(uint32_t, int32_t) override { }
    void Restore(uint32_t) override { }
    void Undefined(uint32_t) override { }
    void SameValue(uint32_t) override { }
    void Register(uint32_t, uint32_t) override { }
    void RememberState() override { }
    void RestoreState() override { }
    void DefCfa(uint32_t, int32_t) override { }
    void DefCfaRegister(uint32_t) override { }
    void DefCfaOffset(int32_t) override { }
    void ArgsSize(uint32_t) override { }
    void Spare() override { }
    void EndInitialInstructions() override { }
};
