/*
 * Reads a file through one 4096-byte buffer over an unbuffered C stream, so that small sequential
 * reads cost few file accesses. Read, Skip and Seek share the buffer, while ReadAt goes past it
 * and puts the stream back. They rely on buffer[0] lying at file offset bufferOffset and on
 * bufferPos plus bufferLeft spanning from there to filePosition. Both constructors finish in
 * Start, which needs an open file.
 */
#include "foundation/FileStream.h"

#include "foundation/PlainFile.h"

#include <sys/types.h>

#include <cstring>

CFileStream::~CFileStream() { Close(); }

void CFileStream::Open(const char* path, bool write)
{
    Close();
    buffer = static_cast<uint8_t*>(AllocateOrThrow(kFileStreamBufferSize));
    bufferPos = 0;
    FILE* stream = !path ? nullptr : write ? std::fopen(path, "wb") : OpenRegularFileForReading(path);
    if (!stream) {
        ReleaseMemory(buffer);
        buffer = nullptr;
        throw CError(ERR_FILE_OPEN);
    }
    // The C library allows setvbuf only before any other operation on the stream.
    std::setvbuf(stream, nullptr, _IONBF, 0);
    file = stream;
}

void CFileStream::Attach(FILE* stream)
{
    Close();
    // The buffer first: when it cannot be had, the stream is still the caller's to close.
    buffer = static_cast<uint8_t*>(AllocateOrThrow(kFileStreamBufferSize));
    bufferPos = 0;
    std::setvbuf(stream, nullptr, _IONBF, 0);
    file = stream;
}

void CFileStream::Close()
{
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
    ReleaseMemory(buffer);
    buffer = nullptr;
    bufferPos = 0;
}

CFileReadStream::CFileReadStream(IProgressMonitor* monitor, const char* path) : monitor(monitor)
{
    Open(path, false);
    Start();
}

// The catch covers Attach alone: if that throws, file was never set and nothing else would close
// the stream. Once it returns, the base destructor closes the stream even when Start throws.
CFileReadStream::CFileReadStream(IProgressMonitor* monitor, FILE* stream) : monitor(monitor)
{
    try {
        Attach(stream);
    } catch (...) {
        std::fclose(stream);
        throw;
    }
    Start();
}

void CFileReadStream::Start()
{
    // GetSize ends by seeking to filePosition, still 0 here, so an attached stream is read from
    // its beginning wherever the caller left it.
    monitor->Begin(GetSize());
    delivered = 0;
    bufferLeft = 0;
}

CFileReadStream::~CFileReadStream() { monitor->SetPosition(delivered); }

void CFileReadStream::SetByteOrder(bool bigEndian)
{
    decoders = bigEndian ? BigEndianDecoders() : LittleEndianDecoders();
}

uint32_t CFileReadStream::GetSize() { return static_cast<uint32_t>(QuerySize()); }

uint64_t CFileReadStream::QuerySize()
{
    if (fseeko(file, 0, SEEK_END) != 0)
        throw CError(ERR_FILE_IO);
    const off_t size = ftello(file);
    if (size < 0)
        throw CError(ERR_FILE_IO);
    // Back to where the stream stood, so that the buffer still matches the file position.
    SeekFile(filePosition);
    return static_cast<uint64_t>(size);
}

// Runs after the bytes were copied and the position moved, so a cancel does not undo the read; its
// bytes are only left out of delivered.
void CFileReadStream::ProgressStep(size_t count)
{
    if (monitor->IsCancelled())
        throw CError(ERR_CANCELLED);
    delivered += static_cast<uint32_t>(count);
    monitor->SetPosition(delivered);
}

size_t CFileReadStream::ReadFromFile(void* destination, size_t count)
{
    // An error flag left by an earlier read would make a short read at the end of the file look
    // like a failure.
    std::clearerr(file);
    const size_t arrived = std::fread(destination, 1, count, file);
    if (arrived < count && std::ferror(file))
        throw CError(ERR_FILE_IO);
    filePosition += arrived;
    return arrived;
}

void CFileReadStream::SeekFile(uint64_t position)
{
    if (position > static_cast<uint64_t>(INT64_MAX) ||
        fseeko(file, static_cast<off_t>(position), SEEK_SET) != 0)
        throw CError(ERR_FILE_IO);
    filePosition = position;
}

void CFileReadStream::DropBuffer()
{
    bufferPos = 0;
    bufferLeft = 0;
    bufferOffset = filePosition;
}

size_t CFileReadStream::Read(void* destination, size_t count)
{
    auto* out = static_cast<uint8_t*>(destination);
    if (count < bufferLeft) {
        std::memcpy(out, buffer + bufferPos, count);
        bufferPos += static_cast<uint32_t>(count);
        bufferLeft -= static_cast<uint32_t>(count);
        ProgressStep(count);
        return count;
    }
    const size_t buffered = bufferLeft;
    if (buffered)
        std::memcpy(out, buffer + bufferPos, buffered);
    const size_t rest = count - buffered;
    size_t total;
    // With 100 bytes buffered and a count of 300, rest is 200: a full 4096 are requested, 200
    // complete the read and up to 3896 stay buffered. A larger rest goes straight to the
    // destination.
    if (rest <= kFileStreamBufferSize) {
        DropBuffer();
        const size_t arrived = ReadFromFile(buffer, kFileStreamBufferSize);
        if (arrived >= rest) {
            std::memcpy(out + buffered, buffer, rest);
            bufferPos = static_cast<uint32_t>(rest);
            bufferLeft = static_cast<uint32_t>(arrived - rest);
            total = count;
        } else {
            std::memcpy(out + buffered, buffer, arrived);
            bufferPos = static_cast<uint32_t>(arrived);
            bufferLeft = 0;
            total = buffered + arrived;
        }
    } else {
        const size_t arrived = ReadFromFile(out + buffered, rest);
        // Dropped only after the read, so that bufferOffset takes the new filePosition; otherwise
        // Seek would treat bytes that never entered the buffer as buffered.
        DropBuffer();
        total = buffered + arrived;
    }
    ProgressStep(total);
    return total;
}

uint8_t CFileReadStream::ReadByte()
{
    uint8_t value;
    ReadExact(&value, 1);
    return value;
}

void CFileReadStream::ReadExact(void* destination, size_t count)
{
    if (Read(destination, count) < count)
        throw CError(ERR_BAD_DATA);
}

void CFileReadStream::ReadInto(CHeapBuffer& holder, size_t size)
{
    // A size taken from a corrupt file must not reserve gigabytes before the read finds it short.
    const uint64_t fileSize = QuerySize();
    const uint64_t position = Tell();
    // Compared as a difference because position + size could overflow; the first test keeps the
    // difference from wrapping.
    if (position > fileSize || size > fileSize - position)
        throw CError(ERR_BAD_DATA);
    holder.Allocate(size ? size : 1);
    ReadExact(holder.data, size);
}

void CFileReadStream::Skip(uint64_t count)
{
    if (count < bufferLeft) {
        bufferPos += static_cast<uint32_t>(count);
        bufferLeft -= static_cast<uint32_t>(count);
        return;
    }
    // The unread buffered bytes count towards the skip: at filePosition 8192 with 100 left,
    // skipping 300 seeks to 8392.
    SeekFile(filePosition + (count - bufferLeft));
    DropBuffer();
}

void CFileReadStream::Seek(uint64_t position)
{
    // This also serves backward seeks: with 4096 to 8192 buffered, 5000 gives bufferPos 904 and
    // bufferLeft 3192.
    if (position >= bufferOffset && position <= filePosition) {
        bufferPos = static_cast<uint32_t>(position - bufferOffset);
        bufferLeft = static_cast<uint32_t>(filePosition - position);
        return;
    }
    SeekFile(position);
    DropBuffer();
}

size_t CFileReadStream::ReadAt(void* destination, uint64_t position, size_t count)
{
    // The sequential position is restored afterwards, so the buffer still matches the file.
    const uint64_t resume = filePosition;
    size_t arrived;
    try {
        SeekFile(position);
        arrived = ReadFromFile(destination, count);
    } catch (const CError&) {
        SeekFile(resume);
        throw;
    }
    SeekFile(resume);
    if (arrived < count)
        throw CError(ERR_BAD_DATA);
    ProgressStep(count);
    return count;
}
