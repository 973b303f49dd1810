/*
 * Reads the whole kernel image through the fixture loader, then passes over its units twice: the
 * first pass parses each deferred unit and totals its entries, the second runs each unit's line
 * program and totals its rows.
 */
#include "support/KernelImage.h"
#include "ProgramFixture.h"
#include "support/RequiredTool.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

std::string KernelImagePath() { return UnpackedKernelImagePath(); }

TEST(KernelImage, ReadsWithoutError)
{
    const std::string path = KernelImagePath();
    if (path.empty())
        TEVRIN_SKIP_WITHOUT("the kernel image of ../shared/data is not available");
    fixture::SLoadedProgram program;
    program.Load(path, UNITS_BY_SIZE);
    CCompilationUnitList& units = *program.units;
    EXPECT_EQ(units.GetCount(), 933);
    EXPECT_GT(program.symbols->GetCount(), 10000);
    int32_t entries = 0;
    for (int32_t u = 0; u < units.GetCount(); ++u) {
        // The program loader's reading leaves each unit for its first query: each is read here.
        EXPECT_TRUE(units[u].IsDeferred());
        EXPECT_TRUE(units[u].EnsureParsed()) << "unit " << u;
        entries += units[u].entries.GetCount();
        EXPECT_EQ(units[u].producerClass, PRODUCER_GNU);
    }
    EXPECT_GT(entries, 1000000);

    // Every line program runs to its end.
    uint32_t rows = 0;
    // This pass dereferences each unit's statement program, so it comes after the loop that parsed
    // the deferred units.
    for (int32_t u = 0; u < units.GetCount(); ++u) {
        CMemoryReader decoders(units.GetDecoders(), nullptr, 0);
        CLineStateMachine machine(decoders, units[u].addressSize, *units[u].compileUnit.statementProgram);
        // Step returns false where a sequence ends and AtEnd tells when the program is used up, so
        // rows does not count the sequence ends.
        while (!machine.AtEnd())
            while (machine.Step())
                ++rows;
    }
    EXPECT_GT(rows, 100000u);
}

}  // namespace
