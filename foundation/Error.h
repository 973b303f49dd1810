#pragma once
// The one exception type of the system, its codes, the table that says how the shell shows each
// code, and the C-heap helpers that turn an exhausted heap into code 1.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

enum EError : int32_t {
    ERR_CANCELLED = -1,
    ERR_COMPLETED = 0,
    ERR_MEMORY_EMPTY = 1,
    ERR_FILE_NOT_FOUND = 2,
    ERR_REGISTRY_ACCESS = 3,
    ERR_FILE_OPEN = 4,
    ERR_FILE_IO = 5,
    ERR_NO_IMAGE = 6,
    ERR_FILE_WRITE = 7,
    ERR_NOT_SUPPORTED = 8,
    ERR_BAD_DATA = 9,
    ERR_UNASSIGNED_10 = 10,
    ERR_USB_DRIVER_NOT_FOUND = 11,
    ERR_USB_DRIVER_AMBIGUOUS = 12,
    ERR_USB_OPEN = 13,
    ERR_USB_SETUP = 14,
    ERR_LINK_TRANSMIT = 15,
    ERR_USB_RECEIVE = 16,
    ERR_ETHER_OPEN = 17,
    ERR_ETHER_RECEIVE = 18,
    ERR_TARGET_TIMEOUT_NOTICE = 19,
    ERR_TARGET_RESET_ASK = 20,
    ERR_TARGET_RESET = 21,
    ERR_TARGET_TIMEOUT = 22,
    ERR_KEY_CODE_MISMATCH = 23,
    ERR_KEY_CODE_ERASED = 24,
    ERR_SYSTEM_CLOCK_RANGE = 25,
    ERR_FLASH_ERASE = 26,
    ERR_TARGET_ERROR = 27,
    ERR_MONITOR_VERSION = 28,
    ERR_LINK_TIMEOUT = 29,
    ERR_LINK_ERROR = 30,
    ERR_LINK_VERSION = 31,
    ERR_INITIAL_FILE_NOT_FOUND = 32,
    ERR_INITIAL_FILE_READ = 33,
    ERR_INITIAL_FILE_FORMAT = 34,
    ERR_COMMAND_FILE_READ = 35,
    ERR_COMMAND_FILE_LINE = 36,
    ERR_COMMAND_FILE_LABEL = 37,
    ERR_CPU_NOT_SUPPORTED = 38,
    ERR_INITIAL_FILE_PARAMETER = 39,
};

constexpr int kErrorTableSize = 40;

// A failure below the user interface: a code and a 32-bit detail whose meaning depends on the code
// (a point number for 19/22/27, a command-file line for 36). Code 37 names a label: the label text
// travels as an owned copy beside the detail, because a pointer neither fits 32 bits here nor
// outlives the command-file reader when the error is posted from the worker thread.
class CError {
public:
    CError(EError code) : m_code(code) { }
    CError(EError code, uint32_t detail) : m_code(code), m_detail(detail) { }
    CError(EError code, uint32_t detail, std::string text)
        : m_code(code),
          m_detail(detail),
          m_text(std::make_shared<const std::string>(std::move(text)))
    {
    }

    EError GetCode() const { return m_code; }
    uint32_t GetDetail() const { return m_detail; }
    // The text the detail refers to (the unresolved label of code 37); empty for every other code.
    const std::string& GetText() const;

private:
    EError m_code;
    uint32_t m_detail = 0;
    std::shared_ptr<const std::string> m_text;
};

// How the shell shows one row of the error table.
enum class EErrorDisplay : uint32_t {
    Unassigned,
    ShowErrorBox,
    ShowErrorBoxFormatted,
    ShowErrorBoxAndLog,
    ShowErrorBoxFormattedAndLog,
    ShowErrorBoxAndPost,
    ShowErrorBoxFormattedAndPost,
    AskErrorAndPost,
};

struct SErrorEntry {
    uint32_t code;
    EErrorDisplay display;
    uint32_t message;  // string-table id
    uint32_t extra;    // application message to post (post/ask kinds) or string id (log kinds)
};

extern const SErrorEntry ErrorTable[kErrorTableSize];

// The row for a code, or null for -1 and codes outside the table.
const SErrorEntry* FindErrorEntry(int code);

// C-heap helpers. Every block they hand out may be given to ReleaseMemory.
void* AllocateOrThrow(size_t size);
// Resizes keeping the contents; a null pointer allocates. On failure the old block stays valid.
void* ReallocateOrThrow(void* pointer, size_t size);
void ReleaseMemory(void* pointer);
// Plain resize without throwing: null on failure, the old block then unchanged.
void* ReallocateMemory(void* pointer, size_t size);

// Owner of one block of the C heap.
class CHeapBuffer {
public:
    CHeapBuffer() = default;
    explicit CHeapBuffer(size_t size) : data(static_cast<uint8_t*>(AllocateOrThrow(size))) { }
    ~CHeapBuffer() { Free(); }
    CHeapBuffer(const CHeapBuffer&) = delete;
    CHeapBuffer& operator=(const CHeapBuffer&) = delete;

    // Frees the old block first, so a failure leaves the holder empty.
    uint8_t* Allocate(size_t size);
    void Free();

    uint8_t* data = nullptr;
};
