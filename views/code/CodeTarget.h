#pragma once
// The code view's target: the program and the current core as the back end has them. Reads take
// the link themselves, unless a report being served holds it, and give it back also after a
// failed read (they also run from painting, outside any refresh).

#include "views/code/CodeViewModel.h"

class CCodeTarget final : public ICodeTarget {
public:
    bool HasProgram() override;
    bool IsHalted() override;
    bool IsStoppedWithProgram() override;
    uint32_t GetStopPc() override;
    void ReadCode(CMemoryChunk& image) override;
    uint32_t ReadRegister(int index) override;
    int FindFpscr() override;
    int GetPcRegisterIndex() override;
    void SetCodeStepMode(bool code) override;
    int GetCallFrameCount() override;
    int GetSelectedCallFrame() override;
    uint32_t GetCallFrameLineAddress(int level) override;
    const SSourcePosition* GetStopPosition() override;
    bool FindSourcePosition(SSourcePosition& position) override;
    bool FindSourcePositionInUnit(SSourcePosition& position, int unit) override;
    bool FindUnitOfMaskedAddress(SUnitAddress& unitAddress, uint32_t mask) override;
    CFileName* GetSourceFile(const SSourcePosition& position) override;
    void MarkSourceFileNotFound(const SSourcePosition& position) override;
    void FillSourceCodeMap(CMixedCodeMap& map) override;
    void GetUnitCodeRanges(CMixedCodeMap& map) override;
    void FillStatementAddresses(CCodeAddressList& list, int unit) override;
    bool FindLinePlaces(const SSourcePosition& position, CCodeAddressList& places) override;
    void AddUnitCodeRanges(CMemoryChunk& image, int unit) override;
};
