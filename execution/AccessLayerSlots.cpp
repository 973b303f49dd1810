/*
 * Adapts the free functions of the debug information's access layer to the two interfaces through
 * which the execution control and the Linux awareness reach program data. Calls pass straight
 * through to those functions, with small conversions for null file names and for results the
 * interfaces expect. The adapters hold no data of their own, so the loaded programs and the
 * current slot live entirely behind the functions called.
 */
#include "execution/AccessLayerSlots.h"

#include "debuginfo/AccessLayer.h"
#include "debuginfo/Entries.h"
#include "debuginfo/ProgramRecord.h"
#include "execution/RunCommands.h"

namespace {

// Building a std::string from a null pointer is undefined, so a missing name becomes an empty
// string here.
std::string TextOrEmpty(const char* text) { return text ? text : ""; }

// The leading :: is essential in the methods that share a name with the function they call:
// without it the method would find itself and recurse without end.
class CAccessLayerSlots : public IProgramSlots {
public:
    void LoadProgramFile(IProgressMonitor* monitor, const char* path) override
    {
        ::LoadProgramFile(monitor, path);
    }
    void ReadProgramImage(CMemoryChunk& image, IProgressMonitor* monitor) override
    {
        ::ReadProgramImageWithProgress(image, monitor);
    }
    void UnloadCurrentProgram() override { ::UnloadCurrentProgram(); }
    void UnloadAllPrograms() override { ::UnloadAllPrograms(); }
    bool GetProgramAddressRange(SCodeRange& range) override
    {
        ::GetProgramAddressRange(range);
        // The result tells whether a program is loaded, not whether the range was filled, so
        // callers should test it before they use the range.
        return ::IsProgramLoaded();
    }
    bool IsProgramLoaded() override { return ::IsProgramLoaded(); }
    bool IsProgramBigEndian() override { return ::IsProgramBigEndian(); }
    bool IsSlotProgramLoaded(int slot) override { return ::IsSlotProgramLoaded(slot); }
    std::string GetSlotProgramFileName(int slot) override
    {
        return TextOrEmpty(::GetSlotProgramFileName(slot));
    }
    std::string GetKernelFileName() override { return TextOrEmpty(::GetKernelFileName()); }
    bool IsSharedProgramMode() override { return ::IsSharedProgramMode(); }
    void SetSharedProgramMode(bool shared) override { ::SetSharedProgramMode(shared); }
    bool SharedProgramModeChanged() override { return ::SharedProgramModeChanged(); }
    void SelectProgramSlot(int slot) override { ::SelectProgramSlot(slot); }
    void EnterKernelSlot() override { ::EnterKernelSlot(); }
    void LeaveKernelSlot() override { ::LeaveKernelSlot(); }
    void UpdateSourcePosition(uint32_t pc, bool resetSelection) override
    {
        ::UpdateSourcePosition(pc, resetSelection);
    }
    bool IsStatementAddress(uint32_t address) override { return ::IsStatementAddress(address); }
    bool FindLineRow(int slot, uint32_t address, SLineRow& row) override
    {
        return FindLineRowInSlot(slot, address, row);
    }
    void SelectTargetByteOrder() override { ::SelectTargetByteOrder(); }
};

class CAccessLayerLinuxPrograms : public ILinuxPrograms {
public:
    CCompilationUnitList* KernelUnits() override
    {
        // A null list tells the caller that no kernel image is loaded in its slot.
        return IsSlotProgramLoaded(SLOT_KERNEL) ? GetSlotUnitList(SLOT_KERNEL) : nullptr;
    }
    bool FindApplicationMain(uint32_t& address) override
    {
        CEntrySubProgram* function = FindFunctionByName(nullptr, "main");
        if (!function)
            return false;
        // The address is written only when "main" was found; on false the caller's variable keeps
        // its old value.
        address = function->GetLowAddress();
        return true;
    }
    std::string ApplicationFileName() override { return TextOrEmpty(GetSlotProgramFileName(SLOT_CPU0)); }
    bool RunToAddress(uint32_t address) override
    {
        ::RunToAddress(address);
        // Nothing is reported back by the run command used here, so true means that the run was
        // requested, not that the address was reached.
        return true;
    }
};

}  // namespace

IProgramSlots& AccessLayerProgramSlots()
{
    // Built on the first call and kept until the program exits, so the address that WireBackEnd
    // installs stays valid throughout.
    static CAccessLayerSlots accessLayer;
    return accessLayer;
}

ILinuxPrograms& AccessLayerLinuxPrograms()
{
    static CAccessLayerLinuxPrograms programs;
    return programs;
}
