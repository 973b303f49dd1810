#pragma once
// Environment variables set for one test and put back afterwards: the runtime folder (sockets,
// single-instance lock) and the temporary folder (hand-over files) point into scratch folders, so
// runs side by side never meet.

#include "foundation/TestFiles.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

class CScratchEnvironment {
public:
    CScratchEnvironment()
    {
        Set("XDG_RUNTIME_DIR", runtime.path);
        Set("TMPDIR", temporary.path);
    }
    ~CScratchEnvironment()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second.empty())
                unsetenv(it->first.c_str());
            else
                setenv(it->first.c_str(), it->second.c_str(), 1);
        }
    }
    CScratchEnvironment(const CScratchEnvironment&) = delete;
    CScratchEnvironment& operator=(const CScratchEnvironment&) = delete;

    void Set(const std::string& name, const std::string& value)
    {
        const char* previous = std::getenv(name.c_str());
        m_saved.emplace_back(name, previous ? previous : "");
        setenv(name.c_str(), value.c_str(), 1);
    }

    CScratchDirectory runtime;
    CScratchDirectory temporary;

private:
    std::vector<std::pair<std::string, std::string>> m_saved;
};
