#pragma once
// Buffered reading of large files (program files): a 4096-byte buffer over an unbuffered C stream,
// progress reported for every byte handed out, a cancel check on every read, and the byte-order
// decoders of the file's data.

#include "foundation/ByteOrder.h"
#include "foundation/Error.h"
#include "foundation/Progress.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr uint32_t kFileStreamBufferSize = 4096;

class CFileStream {
public:
    CFileStream() = default;
    virtual ~CFileStream();
    CFileStream(const CFileStream&) = delete;
    CFileStream& operator=(const CFileStream&) = delete;

    // Closes what was open, takes a fresh buffer and opens the file ("wb" when write, else "rb")
    // with the C stream's own buffering off. CError 4 when the file cannot be opened (the buffer is
    // then released again).
    void Open(const char* path, bool write);
    // Closes the file and frees the buffer; harmless when nothing is open.
    void Close();
    bool IsOpen() const { return file != nullptr; }

protected:
    // Takes an already open C stream as the file (owned from now on), as Open does after fopen.
    void Attach(FILE* stream);

    uint8_t* buffer = nullptr;
    uint32_t bufferPos = 0;
    FILE* file = nullptr;
};

class CFileReadStream : public CFileStream {
public:
    // Opens the file for reading with big-endian decoders and starts the monitor with the file's
    // size. An open error (4) or a size error (5) passes to the caller.
    CFileReadStream(IProgressMonitor* monitor, const char* path);
    // The same over a C stream the caller opened; the stream is owned from now on (closed also when
    // the constructor throws).
    CFileReadStream(IProgressMonitor* monitor, FILE* stream);
    // Reports the bytes delivered to the monitor, then closes.
    ~CFileReadStream() override;

    // Installs the big-endian (true) or little-endian (false) decoders.
    void SetByteOrder(bool bigEndian);
    const SByteOrderDecoders* GetDecoders() const { return &decoders; }
    uint16_t Decode16(const uint8_t* bytes) const { return decoders.decode16(bytes); }
    uint32_t Decode32(const uint8_t* bytes) const { return decoders.decode32(bytes); }
    uint64_t Decode64(const uint8_t* bytes) const { return decoders.decode64(bytes); }

    // The file's size (low 32 bits); the read position is kept. CError 5 on a failed query.
    uint32_t GetSize();

    // Copies up to count bytes; fewer only at the end of the file. CError 5 on a file error,
    // -1 when the monitor reports a cancel.
    size_t Read(void* destination, size_t count);
    // Exact reads: CError 9 when the file ends first.
    uint8_t ReadByte();
    void ReadExact(void* destination, size_t count);
    // Allocates size bytes into the holder and fills them with the next size bytes of the file.
    // CError 9 when the file holds fewer bytes (checked before allocating).
    void ReadInto(CHeapBuffer& holder, size_t size);

    // Moves the read position forward without delivering bytes. CError 5 on a seek error.
    void Skip(uint64_t count);
    // Moves the read position to an absolute file offset; reuses the buffer when it holds the
    // position. CError 5 on a seek error.
    void Seek(uint64_t position);
    // Reads count bytes at an absolute offset directly into the destination, leaving the
    // sequential read position and the buffer as they were. CError 5 on a file error, 9 when the
    // file ends first, -1 on a cancel. Returns count.
    size_t ReadAt(void* destination, uint64_t position, size_t count);

    // The offset of the next byte a sequential read delivers.
    uint64_t Tell() const { return filePosition - bufferLeft; }
    uint32_t GetDelivered() const { return delivered; }

protected:
    // The one place that reads the file: up to count bytes at the stream's position; CError 5 on
    // a file error. Tests override it to watch the reads the buffering makes.
    virtual size_t ReadFromFile(void* destination, size_t count);

private:
    void Start();
    uint64_t QuerySize();
    void ProgressStep(size_t count);
    void SeekFile(uint64_t position);
    void DropBuffer();

    IProgressMonitor* monitor;
    uint32_t delivered = 0;
    uint32_t bufferLeft = 0;
    SByteOrderDecoders decoders = BigEndianDecoders();
    // File offset of buffer[0], and the position of the C stream (one past the buffered bytes).
    uint64_t bufferOffset = 0;
    uint64_t filePosition = 0;
};
