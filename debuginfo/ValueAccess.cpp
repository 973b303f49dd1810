/*
 * Passes each free function on to the one process-wide access object, looked up again on every
 * call, so a newly installed object serves from the next call on.
 */
#include "debuginfo/ValueAccess.h"

#include <atomic>

namespace {

// Not owned: nothing here deletes an object. A call that has already loaded the pointer keeps
// using it after a swap, so the old object must outlive such calls.
std::atomic<IValueAccess*> installedAccess{nullptr};

}  // namespace

IValueAccess* SetValueAccess(IValueAccess* access) { return installedAccess.exchange(access); }

IValueAccess* GetValueAccess() { return installedAccess.load(); }

uint8_t ReadValue8(SValueContext* context)
{
    // One load serves both the test and the call; a second load could give null after the test
    // passed.
    IValueAccess* access = GetValueAccess();
    return access ? access->ReadValue8(context) : 0;
}

uint16_t ReadValue16(SValueContext* context)
{
    IValueAccess* access = GetValueAccess();
    return access ? access->ReadValue16(context) : 0;
}

uint32_t ReadValue32(SValueContext* context)
{
    IValueAccess* access = GetValueAccess();
    return access ? access->ReadValue32(context) : 0;
}

uint64_t ReadValue64(SValueContext* context)
{
    IValueAccess* access = GetValueAccess();
    return access ? access->ReadValue64(context) : 0;
}

void FillTargetCache(uint32_t address, uint32_t elementSize, uint32_t count)
{
    if (IValueAccess* access = GetValueAccess())
        access->FillTargetCache(address, elementSize, count);
}

void ClearTargetCache()
{
    if (IValueAccess* access = GetValueAccess())
        access->ClearTargetCache();
}

uint32_t EvaluateDataMemberLocation(uint32_t objectAddress, const SLocationAttribute& expression)
{
    IValueAccess* access = GetValueAccess();
    // This 0 looks the same as the one after a failed expression.
    return access ? access->EvaluateDataMemberLocation(objectAddress, expression) : 0;
}
