#include "platform/SharedLibrary.h"

#include <dlfcn.h>

bool CSharedLibrary::Load(const std::string& name)
{
    if (m_handle)
        return true;
    // RTLD_LOCAL keeps the library's symbols out of the global namespace: every entry point is
    // reached through Resolve only.
    m_handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* text = dlerror();
        m_lastError = text ? text : "";
        return false;
    }
    return true;
}

void* CSharedLibrary::Resolve(const char* symbol) const
{
    if (!m_handle)
        return nullptr;
    dlerror();
    void* address = dlsym(m_handle, symbol);
    if (!address) {
        const char* text = dlerror();
        m_lastError = text ? text : "";
    }
    return address;
}

void CSharedLibrary::Free()
{
    if (m_handle) {
        dlclose(m_handle);
        m_handle = nullptr;
    }
}
