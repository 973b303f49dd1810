#pragma once
// The start-up and shut-down of the debugger's back end, and the one place where its modules are
// connected to each other: WireBackEnd installs every neighbour (the execution control's program
// slots, Linux awareness and dual-core loop; the run-control engine's break modules and notices;
// the worker's pause operations; the debug information's view of the target; the CPU definition
// reader's break and trace keywords; the disassembler's view of the CPU definition; the shell's
// core switch and the panes' link). Reading BackEnd.cpp tells what is connected to what; the
// window's own neighbours are installed by WireFrontEnd (shell/FrontEnd.h).
//
// The user interface calls InitializeBackEnd once before it opens any view and TerminateBackEnd
// once at exit. Tests that start the target control themselves call WireBackEnd first and may then
// install stand-ins for single neighbours.

void WireBackEnd();
// Puts every neighbour back to its do-nothing default.
void UnwireBackEnd();

// WireBackEnd, then the target control with its worker. False (after the system's error text was
// shown) when the target control could not start.
bool InitializeBackEnd();
// Stops the target control and its worker, releases the probe transports and unwires.
void TerminateBackEnd();
