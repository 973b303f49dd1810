#pragma once
// Next-PC decoding: for the instruction at a PC, the address at which execution continues once it
// has run. A subroutine call counts as finished when it returns, so a call yields its return
// address, a jump or taken branch its target, and a return the caller's address (taken from PR,
// SPC or the stack). The stepping drivers compare the PC after one step with this address: equal
// means the instruction completed in line, different means a call or an exception was entered and
// the core is run on to the decoded address.
//
// The decoders sit in a 256-entry table indexed by (opcode bits 15-12) * 16 + (bits 3-0), built
// from the CPU definition (CORE, CORE_EX, FPU, DSP). One record holds the last decode; it is
// overwritten by every decode. Runs on the thread that holds the probe link.

#include <cstdint>

struct NextPcRecord {
    uint32_t pc = 0;          // address of the decoded instruction
    uint16_t opcode = 0;      // its first word
    uint32_t next = 0;        // where execution continues
    bool returnFlag = false;  // set by return instructions; cleared by the callers that ask for it
};

// What the decoders read of the target. The defaults use the register model (Rn of the active
// bank, SR.T, PR, SPC) and the memory primitives; tests install their own.
class INextPcTarget {
public:
    virtual ~INextPcTarget() = default;
    virtual uint32_t ReadGeneralRegister(uint32_t n);  // R0-R15
    virtual bool ReadTBit();
    virtual uint32_t ReadPr();
    virtual uint32_t ReadSpc();
    virtual uint32_t ReadMemoryLong(uint32_t address);
    virtual uint16_t ReadMemoryWord(uint32_t address);
};
// Null puts the target's own register model and memory back.
void SetNextPcTarget(INextPcTarget* target);

// Fills the decoder table from the CPU definition in use.
void BuildNextPcTable();
// The same for explicit settings (CORE 0-2, CORE_EX, FPU, DSP).
void BuildNextPcTableFor(uint32_t core, uint32_t extendedCore, bool fpu, bool dsp);

// Record = {pc, opcode}, return flag cleared, decoder called; returns the next PC.
uint32_t DecodeNextPcAt(uint32_t pc, uint16_t opcode);
// As DecodeNextPcAt, keeping the return flag of an earlier decode unless this one sets it.
uint32_t DecodeNextPcKeepFlag(uint32_t pc, uint16_t opcode);
// Reads the opcode at pc (bit 0 cleared) through the memory access, then DecodeNextPcAt.
uint32_t DecodeNextPcAtAddress(uint32_t pc);

const NextPcRecord& GetNextPcRecord();
bool GetNextPcReturnFlag();
void ClearNextPcReturnFlag();
