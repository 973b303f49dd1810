#pragma once
// Program download: writes a program image (the loadable segments of a program file) into target
// memory as fast as the link allows.
//
// The image's blocks stream through a block buffer of 4096 or 65536 bytes; every full buffer goes
// to the probe as one block-write request with its data behind it in a second write; gaps between
// blocks that fall inside a buffer are filled with 0xFF (erased flash). The probe's block write
// moves 32-bit longs sent most significant byte first, so for a little-endian target the four
// bytes of every word are reversed on the way. Progress goes to the job's IProgressMonitor, and a
// cancel is honoured between buffers (CError -1).
//
// Wire form of one block (big-endian fields): 0xCB 0xFE 0x80 address(l32) longs(l32), flushed; the
// status byte of the 0xFE; then the data. The download ends with 0xCC 0xFE and its status byte.
// An error ends the download at once; blocks already sent stay written in the target.

#include "foundation/MemoryChunk.h"
#include "foundation/Progress.h"

#include <cstdint>
#include <vector>

// One download: the block buffer and where it goes in the target.
class DownloadBlockWriter {
public:
    static constexpr uint32_t kSmallBufferSize = 4096;
    static constexpr uint32_t kLargeBufferSize = 65536;
    // Images above this many bytes (1 MiB or more) use the large buffer.
    static constexpr uint64_t kLargeImageThreshold = 0xFFFFF;

    // bufferSize is kSmallBufferSize or kLargeBufferSize; swapWords for a little-endian target.
    DownloadBlockWriter(uint32_t bufferSize, IProgressMonitor* monitor, bool swapWords);
    DownloadBlockWriter(const DownloadBlockWriter&) = delete;
    DownloadBlockWriter& operator=(const DownloadBlockWriter&) = delete;

    // Streams every block of the image to the target and ends the download. CError 6 for an empty
    // image, -1 on cancel, the link's errors otherwise. True when done.
    bool Run(const CMemoryChunk& image);

    // One block-write request for count bytes at blockAddress, then the data; blockAddress moves
    // past them. A status other than 0x80 goes to CheckProbeStatus (0x81 passes).
    bool SendDownloadBlock(const uint8_t* data, uint32_t count);

private:
    void AddData(uint32_t address, const uint8_t* bytes, uint32_t count);
    void SendBuffer(uint32_t count);
    void FlushFullBuffer();
    void FlushPartialBuffer();

    uint32_t bufferSize;
    uint32_t blockAddress = 0;  // target address sent with the next block
    IProgressMonitor* monitor;
    bool swapWords;
    std::vector<uint8_t> buffer;
    uint32_t fill = 0;           // bytes in the buffer
    uint32_t bufferAddress = 0;  // target address of buffer[0]
};

// Flushes the caches first when the CPU has cache control (CACHE), then downloads the image with
// the buffer size its byte count calls for; words are reversed for a little-endian target
// (TargetBigEndian false). True when done; errors as DownloadBlockWriter::Run.
bool DownloadImage(IProgressMonitor* monitor, const CMemoryChunk& image);
// The two writers by buffer size, without the cache flush.
bool DownloadImage4K(IProgressMonitor* monitor, const CMemoryChunk& image);
bool DownloadImage64K(IProgressMonitor* monitor, const CMemoryChunk& image);
// 0xCC 0xFE and the final status; anything but 0x80 is CError 30.
void EndDownload();
