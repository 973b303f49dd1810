#pragma once
// The start-up and shut-down of the debugger's back end: wires the execution control to its real
// neighbours (the program slots, the Linux application awareness and the dual-core run loop), gives
// the disassembler its view of the CPU definition, and starts the target control with its worker.
// The user interface calls InitializeBackEnd once before it opens any view and TerminateBackEnd
// once at exit.

// False (after the system's error text was shown) when the target control could not start.
bool InitializeBackEnd();
// Stops the target control and its worker and releases the probe transports.
void TerminateBackEnd();
