#pragma once
// Test equipment: with TEVRIN_TEST_PROBE naming a folder, the program answers a request file there
// ("request", holding "dump") with a "reply" file listing its visible windows and widgets, their
// screen rectangles, the texts and rows they show, the time each pane last painted, and the module-
// file maker's reports received (how many, the last one, which the program only reads); "paints"
// answers with each pane's paint events and repaint passes and each widget's paint events. End-to-end
// tests and the benchmark drive the real program with X input and read it back this way. Without
// the variable nothing is installed and the program behaves exactly as it always does.

// Installs the probe when TEVRIN_TEST_PROBE is set; call once after the application exists.
void InstallTestProbe();
