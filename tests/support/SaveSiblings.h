#pragma once
// What lies beside a file the program saves: the user's own files named after it (copies kept
// aside, a number, the name a temporary of an older build had), which a save leaves as they are,
// and the temporary a save killed before its rename left, which the next save removes.

#include "foundation/PlainFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class CSaveSiblings {
public:
    // Writes the user's files beside path (each holding its own name) and leaves a killed save's
    // temporary there.
    explicit CSaveSiblings(const std::string& path)
    {
        const std::string folder = std::filesystem::path(path).parent_path().string();
        const std::string name = std::filesystem::path(path).filename().string();
        for (const std::string& sibling :
             {path + ".backup", path + ".golden", path + ".123456", path + ".old", path + ".AbCdEf",
              folder + "/." + name + ".swp", folder + "/" + name + "~"}) {
            std::ofstream(sibling, std::ios::binary) << sibling;
            m_userFiles.push_back(sibling);
        }
        const int descriptor = CreateTemporaryBeside(path, &m_leftover);
        EXPECT_GE(descriptor, 0) << path;
        if (descriptor >= 0)
            ::close(descriptor);
    }
    ~CSaveSiblings()
    {
        std::error_code ignored;
        for (const std::string& file : m_userFiles)
            std::filesystem::remove(file, ignored);
    }

    // After a save of the path: every user's file whole, the leftover temporary gone.
    void ExpectKeptAndLeftoverRemoved() const
    {
        for (const std::string& file : m_userFiles) {
            std::ifstream in(file, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), file) << file << " was not kept";
        }
        EXPECT_FALSE(std::filesystem::exists(m_leftover)) << m_leftover;
    }

private:
    std::vector<std::string> m_userFiles;
    std::string m_leftover;
};
