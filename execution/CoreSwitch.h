#pragma once
// Switching the current core of a dual-core target: the target state's rule row, the probe's core
// (with the worker parked), and every module that keeps a current core (disassembler, run
// control, break status, soft breaks, trace, program slot, main window).

// User-interface thread; nothing happens when the core is current already.
void SelectCore(int core);
// Worker thread (download of both programs): no equality test, no parking.
void SelectCoreQuiet(int core);
