#pragma once
// The real SH-4 Linux kernel image of the shared data folder, unpacked once into the build tree.
// Test programs run side by side: each unpacks into a file of its own and renames it into place,
// so no reader ever sees a half-written image.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

// The unpacked image, or an empty string when the packed one is not available.
inline std::string UnpackedKernelImagePath()
{
    namespace fs = std::filesystem;
    const fs::path packed = fs::path(TEVRIN_SOURCE_DIR) / "../shared/data/sh4-vmlinux-6.1.xz";
    if (!fs::exists(packed))
        return "";
    const fs::path unpacked = fs::path(TEVRIN_BINARY_DIR) / "sh4-vmlinux-6.1";
    if (fs::exists(unpacked))
        return unpacked.string();
    const fs::path partial = unpacked.string() + ".partial." + std::to_string(::getpid());
    FILE* pipe = ::popen(("xz -dc '" + packed.string() + "'").c_str(), "r");
    if (!pipe)
        return "";
    bool written = false;
    {
        std::ofstream out(partial, std::ios::binary);
        char buffer[1 << 16];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.write(buffer, static_cast<std::streamsize>(n));
        written = static_cast<bool>(out);
    }
    const bool unpackedCleanly = ::pclose(pipe) == 0 && written;
    std::error_code error;
    if (unpackedCleanly)
        fs::rename(partial, unpacked, error);
    fs::remove(partial, error);
    return fs::exists(unpacked) ? unpacked.string() : "";
}
