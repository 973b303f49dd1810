#pragma once
// The Setup menu's small commands around their dialogs: Ether Setup, External Trigger Setup and a
// main window's Command File. Each opens its dialog modally over the parent, and on OK hands the
// values to the back end; Cancel changes nothing.

#include <string>

class QWidget;

// "&Ether...": the probe's address and port (the port as 16 bits).
void RunEtherSetupCommand(QWidget* parent);
// "External &Trigger...": the current trigger setting; only the first trigger with the maker's USB
// library, break cores only on a two-core CPU; on OK sent to the probe.
void RunExternalTriggerCommand(QWidget* parent);
// "&Command File..." of the window of one CPU: that CPU's command file and its "before download"
// flag; "Execute Now" stores both and then runs the command file. lastCommandFile is the CPU's last
// browsed command file (the application's last paths).
void RunCommandFileCommand(int cpu, std::string& lastCommandFile, QWidget* parent);
