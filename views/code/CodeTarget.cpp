/*
 * Connects the code view to the program and the current core by forwarding each call to a global
 * function, mostly of the same name. The class has no fields, so results depend on the back end's
 * present state. Only ReadCode and ReadRegister take the link here, and GetCallFrameLineAddress
 * adjusts the value it passes on.
 */
#include "views/code/CodeTarget.h"

#include "debuginfo/CallStack.h"
#include "execution/RunControl.h"
#include "execution/SoftBreak.h"
#include "execution/TargetState.h"
#include "execution/Worker.h"
#include "probe/MemoryPages.h"
#include "probe/TargetRegister.h"
#include "shell/core/FrameFacade.h"

namespace {

// Given to each block's read separately, so an image of several blocks can take longer in total.
constexpr uint32_t kReadTimeoutMs = 5000;

}  // namespace

bool CCodeTarget::HasProgram() { return HasCurrentCoreProgram(); }

bool CCodeTarget::IsHalted() { return IsCurrentCoreHalted(); }

bool CCodeTarget::IsStoppedWithProgram() { return IsCurrentCoreStoppedWithProgram(); }

uint32_t CCodeTarget::GetStopPc() { return ::GetStopPc(); }

void CCodeTarget::ReadCode(CMemoryChunk& image)
{
    {
        // The inner braces end the guard's life before the image is processed, so the link is held
        // for the reads alone.
        CLinkGuard link(ELinkOnError::Release, ELinkTake::UnlessHeld);
        // Sizes are in bytes and the read counts longs: a 64-byte block asks for 16.
        for (SMemoryBlock* block = image.GetFirstBlock(); block; block = image.GetNextBlock(block))
            ReadMemoryLongs(block->GetData(), block->GetStart(), block->GetSize() / 4, kReadTimeoutMs);
    }
    // Has to follow the reads, which would otherwise overwrite what it changes in the image.
    HideSoftBreaksInImage(image);
}

uint32_t CCodeTarget::ReadRegister(int index)
{
    CLinkGuard link(ELinkOnError::Release, ELinkTake::UnlessHeld);
    // The leading :: is essential: without it the member would call itself without end. The same
    // holds for the other forwards that share their target's name. The index is not checked here,
    // and a negative one would turn into a huge unsigned number.
    return ::ReadRegister(static_cast<uint32_t>(index));
}

int CCodeTarget::FindFpscr() { return FindRegister("FPSCR", 5); }

int CCodeTarget::GetPcRegisterIndex() { return ::GetPcRegisterIndex(); }

void CCodeTarget::SetCodeStepMode(bool code) { ::SetCodeStepMode(code); }

int CCodeTarget::GetCallFrameCount() { return ::GetCallFrameCount(); }

int CCodeTarget::GetSelectedCallFrame() { return ::GetSelectedCallFrame(); }

uint32_t CCodeTarget::GetCallFrameLineAddress(int level)
{
    // The PC of the innermost frame; for an outer frame the byte before its return address, inside
    // the call in progress (the return address itself may lie on the line after the call), as gdb
    // finds a caller's line.
    const uint32_t pc = GetCallFramePc(level);
    // For a return address of 0x1008 an outer frame yields 0x1007, while level 0 keeps its PC
    // unchanged. The result suits a line lookup only, since it need not be the start of an
    // instruction.
    return level > 0 ? pc - 1 : pc;
}

const SSourcePosition* CCodeTarget::GetStopPosition() { return GetSourcePosition(); }

// position works both ways: the caller sets its address, and the lookup fills in the rest.
bool CCodeTarget::FindSourcePosition(SSourcePosition& position) { return ::FindSourcePosition(position); }

bool CCodeTarget::FindSourcePositionInUnit(SSourcePosition& position, int unit)
{
    return ::FindSourcePositionInUnit(position, unit);
}

bool CCodeTarget::FindUnitOfMaskedAddress(SUnitAddress& unitAddress, uint32_t mask)
{
    return ::FindUnitOfMaskedAddress(unitAddress, mask);
}

CFileName* CCodeTarget::GetSourceFile(const SSourcePosition& position) { return ::GetSourceFile(position); }

// Repacks the position's unit, file, line and address as an SCodePlace, in that order.
void CCodeTarget::MarkSourceFileNotFound(const SSourcePosition& position)
{
    ::MarkSourceFileNotFound(SCodePlace{position.unit, position.file, position.line, position.address},
                             std::string());
}

void CCodeTarget::FillSourceCodeMap(CMixedCodeMap& map) { ::FillSourceCodeMap(map); }

void CCodeTarget::GetUnitCodeRanges(CMixedCodeMap& map) { ::GetUnitCodeRanges(map); }

void CCodeTarget::FillStatementAddresses(CCodeAddressList& list, int unit)
{
    ::FillStatementAddresses(list, unit);
}

bool CCodeTarget::FindLinePlaces(const SSourcePosition& position, CCodeAddressList& places)
{
    return ::FindLinePlaces(position, places);
}

// Works on the caller's image in place, as the map and list fillers above do on theirs; this class
// keeps no copy.
void CCodeTarget::AddUnitCodeRanges(CMemoryChunk& image, int unit) { ::AddUnitCodeRanges(image, unit); }
