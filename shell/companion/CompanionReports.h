#pragma once
// The status reports the companion programs send to the debugger's window class: the flash
// writer's 8-bit texts under data id 6024, on which the debugger gives up the probe and takes it
// back, and the module-file maker's UTF-16 texts under data id 6124, which it only reads.
// Toolkit-free.

#include <cstdint>
#include <string>
#include <vector>

enum class EFlashWriterReport {
    Ignored,   // any other text, a word in other letter case, or a text of 260 bytes or more
    Started,   // begins with "Start": the flash writer takes the probe
    Finished,  // begins with "Stop", "End" or "Error": the probe is free again
};

// A text of 260 bytes or more is ignored; otherwise the text runs to its first NUL (a terminating
// NUL may or may not be sent) and its first word is compared case-sensitively.
EFlashWriterReport ParseFlashWriterReport(const std::vector<uint8_t>& bytes);

// The module-file maker's text: UTF-16 little-endian up to its terminating null, as UTF-8.
std::string DecodeModuleMakerReport(const std::vector<uint8_t>& bytes);
