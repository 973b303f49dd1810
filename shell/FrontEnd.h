#pragma once
// The window side's counterpart of WireBackEnd (execution/BackEnd.h): the one place where the
// front end's neighbours are installed. WireFrontEnd puts in the shell's message pump, the
// message boxes and execution dialogs the back end shows through shell/core, and the symbol
// pickers the Breakpoints and memory panes open. The back end installs its own side of the
// window's facade (the core switch and the panes' link, in WireBackEnd).
//
// Left where they are, because they belong to one object rather than to the program: the code
// view's Address dialog (each window's code view), the main-frame host (the dual-core frames
// object registers itself), the memory-image path (the application's profile settings) and the
// test probe (test equipment the program installs when its variable is set).
//
// The program calls WireFrontEnd once after the Qt application exists and UnwireFrontEnd before
// it ends.

void WireFrontEnd();
// Puts every neighbour back to its default.
void UnwireFrontEnd();
