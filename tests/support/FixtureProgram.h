#pragma once
// A fixture program loaded for tests that read the target without a probe: into the CPU0 slot,
// the target's byte order taken from it, and its image handed to the test's target.

#include "debuginfo/AccessLayer.h"
#include "foundation/MemoryChunk.h"
#include "support/PlainTarget.h"

#include <string>

// Loads the program into the CPU0 slot (programs per core) and gives its image.
inline void LoadFixtureProgram(const std::string& program, CMemoryChunk& image)
{
    SetSharedProgramMode(false);
    SelectProgramSlot(SLOT_CPU0);
    LoadProgramFile(GetNullProgressMonitor(), program.c_str());
    SelectTargetByteOrder();
    ReadProgramImage(image);
}

// The same, with the image put into the plain target's memory.
inline void LoadFixtureProgram(const std::string& program, CPlainTargetMemory& memory)
{
    CMemoryChunk image;
    LoadFixtureProgram(program, image);
    for (const SMemoryBlock* block = image.GetFirstBlock(); block; block = image.GetNextBlock(block))
        memory.Load(block->GetStart(), block->GetData(), block->GetSize());
}
