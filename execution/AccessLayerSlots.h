#pragma once
// The debug information's access layer as the execution control's program slots, and as the
// program records the Linux application awareness asks for (the kernel image in its own slot, the
// application in the slot of CPU0, the run to its "main" through the run commands).

#include "execution/Neighbours.h"

IProgramSlots& AccessLayerProgramSlots();
ILinuxPrograms& AccessLayerLinuxPrograms();
