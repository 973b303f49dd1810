/*
 * Gives a test a new directory under TMPDIR, or under /tmp when that is unset or empty, with
 * helpers to write files there and read them back, and deletes it all when the object goes out of
 * scope.
 */
#pragma once
// Scratch files for the file tests: each lives in its own private directory and is removed with it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class CScratchDirectory {
public:
    CScratchDirectory()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tevrin-test-XXXXXX";
        // mkdtemp writes the final name over the X characters, so it needs a writable,
        // zero-terminated copy.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()))
            path = name.data();
    }
    ~CScratchDirectory()
    {
        // With an error code remove_all reports a failed deletion without throwing, which a
        // destructor must not do.
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    std::string File(const std::string& name) const { return path + "/" + name; }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        const std::string full = File(name);
        std::ofstream out(full, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // out closes as the function returns, so the caller can open the file at once.
        return full;
    }
    std::string WriteText(const std::string& name, const std::string& text) const
    {
        return Write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    static std::vector<uint8_t> Read(const std::string& full)
    {
        std::ifstream in(full, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    std::string path;
};
