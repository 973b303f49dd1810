#pragma once
// A shared library loaded at run time and looked up by symbol name.

#include <string>

class CSharedLibrary {
public:
    CSharedLibrary() = default;
    ~CSharedLibrary() { Free(); }
    CSharedLibrary(const CSharedLibrary&) = delete;
    CSharedLibrary& operator=(const CSharedLibrary&) = delete;

    // Loads the library once (true at once when one is loaded). A name without '/' is looked up
    // along the dynamic loader's search path, a name with one is taken as a path.
    bool Load(const std::string& name);
    // The address of a symbol, or null when the library does not export it.
    void* Resolve(const char* symbol) const;
    void Free();
    bool IsLoaded() const { return m_handle != nullptr; }
    // The loader's text for the last failed Load or Resolve.
    const std::string& GetLastError() const { return m_lastError; }

private:
    void* m_handle = nullptr;
    mutable std::string m_lastError;
};
