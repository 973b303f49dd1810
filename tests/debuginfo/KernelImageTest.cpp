#include "ProgramFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The real kernel image of the shared data folder, unpacked once into the build tree.
std::string KernelImagePath()
{
    const std::filesystem::path packed = std::filesystem::path(TEVRIN_SOURCE_DIR) / "../shared/data/sh4-vmlinux-6.1.xz";
    if (!std::filesystem::exists(packed))
        return "";
    const std::filesystem::path unpacked = std::filesystem::path(TEVRIN_BINARY_DIR) / "sh4-vmlinux-6.1";
    if (!std::filesystem::exists(unpacked)) {
        const std::filesystem::path partial = unpacked.string() + ".partial";
        std::string output;
        if (!fixture::RunCommand("xz -dc '" + packed.string() + "' > '" + partial.string() + "'", output))
            return "";
        std::filesystem::rename(partial, unpacked);
    }
    return unpacked.string();
}

TEST(KernelImage, ReadsWithoutError)
{
    const std::string path = KernelImagePath();
    if (path.empty())
        GTEST_SKIP() << "the kernel image of ../shared/data is not available";
    fixture::SLoadedProgram program;
    program.Load(path);
    CCompilationUnitList& units = *program.units;
    EXPECT_EQ(units.GetCount(), 933);
    EXPECT_GT(program.symbols->GetCount(), 10000);
    int32_t entries = 0;
    for (int32_t u = 0; u < units.GetCount(); ++u) {
        entries += units[u].entries.GetCount();
        EXPECT_EQ(units[u].producerClass, PRODUCER_GNU);
    }
    EXPECT_GT(entries, 1000000);

    // Every line program runs to its end.
    uint32_t rows = 0;
    for (int32_t u = 0; u < units.GetCount(); ++u) {
        CMemoryReader decoders(units.GetDecoders(), nullptr, 0);
        CLineStateMachine machine(decoders, units[u].addressSize, *units[u].compileUnit.statementProgram);
        while (!machine.AtEnd())
            while (machine.Step())
                ++rows;
    }
    EXPECT_GT(rows, 100000u);
}

}  // namespace
