#pragma once
// The checks and kept state of the Memory Fill / Memory Set dialog and of the Load Memory / Save
// Memory dialog, without their windows.
//
// A check names the first faulty field and the message to show (2125 "Illegal Value", 2126
// "Illegal Address Value", 2127 "Illegal Value Expression"); nothing is written before every
// check has passed.

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kIllegalValueMessage = 2125;
constexpr uint32_t kIllegalAddressMessage = 2126;
constexpr uint32_t kIllegalExpressionMessage = 2127;
constexpr uint32_t kVerifyErrorMessage = 2128;

// Access size index: 0 = 1 byte, 1 = 2, 2 = 4, 3 = 8 bytes.
int ElementSizeOfIndex(int sizeIndex);

enum class EMemoryField { None, Start, End, Value };

struct SMemoryCheck {
    bool ok = false;
    uint32_t messageId = 0;
    EMemoryField field = EMemoryField::None;
    // On success (and as far as the checks got): the addresses and their "%08X" texts.
    uint32_t start = 0;
    uint32_t end = 0;
    std::string startText;
    std::string endText;
    uint64_t value = 0;
};

// --- Memory Fill / Memory Set ---------------------------------------------------------------------

struct SMemoryFillRequest {
    bool fillMode = true;
    std::string startText;
    std::string endText;
    std::string valueText;
    bool hex = true;
    int sizeIndex = 0;
};
SMemoryCheck CheckMemoryFillRequest(const SMemoryFillRequest& request);

// What the dialog keeps between openings (the state of the last successful OK).
struct SMemoryFillState {
    bool fillMode = true;
    std::vector<std::string> startHistory;
    std::vector<std::string> endHistory;
    int startSelection = -1;
    int endSelection = -1;
    std::string valueText;
    bool hex = true;
    int sizeIndex = 0;
};

// --- Load Memory / Save Memory ---------------------------------------------------------------------

enum class EMemoryFileMode { Load = 0, Save = 1 };

struct SMemorySaveRequest {
    EMemoryFileMode mode = EMemoryFileMode::Load;
    std::string startText;
    std::string endText;
    int sizeIndex = 0;
};
// The address checks; what the file dialog and the job do comes after.
SMemoryCheck CheckMemorySaveRequest(const SMemorySaveRequest& request);

struct SMemorySaveState {
    std::vector<std::string> startHistory;
    std::vector<std::string> endHistory;
    int startSelection = -1;
    int endSelection = -1;
    int sizeIndex = 0;
    bool loadSwap = false;
    bool saveSwap = false;
    EMemoryFileMode mode = EMemoryFileMode::Load;
};

// The folder the Load file dialog starts in: the last memory-image path's folder when that path
// exists, else none (the dialog's own default). Save starts in the folder part without the test.
std::string InitialLoadFolder(const std::string& lastPath);
std::string InitialSaveFolder(const std::string& lastPath);
