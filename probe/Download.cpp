/*
 * Turns a memory image into a series of block writes to the probe. A download function picks the
 * buffer size and builds a writer, whose Run feeds each image block through AddData into one
 * buffer. Full buffers are sent as they fill, and the remainder goes out at the end, before the
 * closing request. The buffer's target address, its fill level and the address of the next request
 * must move together, since data is placed purely by them.
 */
#include "probe/Download.h"

#include "foundation/Error.h"
#include "probe/CpuDefinition.h"
#include "probe/Link.h"
#include "probe/Opcodes.h"
#include "probe/ProbeCommandBuffer.h"
#include "probe/TargetEndian.h"
#include "probe/TargetFill.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t kBlockWriteLongs = 0x80;

// Reverses in place, so 11 22 33 44 becomes 44 33 22 11. A tail shorter than four bytes is left as
// it is.
void ReverseWordBytes(uint8_t* data, uint32_t count)
{
    for (uint32_t i = 0; i + 4 <= count; i += 4) {
        std::swap(data[i], data[i + 3]);
        std::swap(data[i + 1], data[i + 2]);
    }
}

}  // namespace

DownloadBlockWriter::DownloadBlockWriter(uint32_t size, IProgressMonitor* progress, bool swap)
    : bufferSize(size),
      monitor(progress ? progress : GetNullProgressMonitor()),
      swapWords(swap),
      buffer(size, 0)
{
}

// The count must be a multiple of 4, because the request announces count / 4 longs while all count
// bytes are written.
bool DownloadBlockWriter::SendDownloadBlock(const uint8_t* data, uint32_t count)
{
    PushByte(PROBE_OPEN_GROUP);
    PushByte(PROBE_STATUS);
    PushByte(kBlockWriteLongs);
    PushLong(blockAddress);
    PushLong(count / 4);
    FlushCommands();
    // The status is read before any data goes out, so a refused request stops the download ahead
    // of its data.
    const uint8_t status = ReceiveByte();
    if (status != PROBE_STATUS_READY)
        CheckProbeStatus(status);
    if (LinkWrite(data, count) < count)
        throw CError(ERR_LINK_TRANSMIT);
    blockAddress += count;
    return true;
}

// After a swap the buffer holds wire order, so callers pad before this call and refill from the
// start after it.
void DownloadBlockWriter::SendBuffer(uint32_t count)
{
    if (swapWords)
        ReverseWordBytes(buffer.data(), count);
    SendDownloadBlock(buffer.data(), count);
}

void DownloadBlockWriter::FlushFullBuffer()
{
    if (fill == 0)
        return;
    std::memset(buffer.data() + fill, 0xFF, bufferSize - fill);
    SendBuffer(bufferSize);
}

void DownloadBlockWriter::FlushPartialBuffer()
{
    if (fill == 0)
        return;
    // Rounds up to whole longs: a fill of 5 gives 8, with three 0xFF bytes added.
    const uint32_t length = (fill + 3) & ~3u;
    std::memset(buffer.data() + fill, 0xFF, length - fill);
    SendBuffer(length);
}

void DownloadBlockWriter::AddData(uint32_t address, const uint8_t* bytes, uint32_t count)
{
    if (address != bufferAddress + fill) {
        // Unsigned arithmetic: an address below the buffer wraps to a huge gap and so takes the
        // restart branch.
        uint32_t gap = address - bufferAddress;
        if (gap > 2 * bufferSize - 1) {
            FlushPartialBuffer();
            bufferAddress = address & ~3u;
            gap = address & 3;
            std::memset(buffer.data(), 0xFF, gap);
        } else if (gap >= bufferSize) {
            // With 4096 bytes at 0x1000 and a next address of 0x2004, the gap is 0x1004: the
            // buffer is padded and sent, then restarts at 0x2000 with four 0xFF bytes.
            FlushFullBuffer();
            bufferAddress += bufferSize;
            gap -= bufferSize;
            std::memset(buffer.data(), 0xFF, gap);
        } else if (gap > fill) {
            std::memset(buffer.data() + fill, 0xFF, gap - fill);
        }
        fill = gap;
        // The next block goes where the buffer now lies, also when the move sent nothing (a
        // buffer that had just been filled and sent exactly).
        blockAddress = bufferAddress;
    }
    // The bytes go in by runs up to the end of the buffer; each full buffer is sent as it fills.
    for (uint32_t i = 0; i < count;) {
        // The fill is below the buffer size here, so every run moves at least one byte.
        const uint32_t run = std::min(count - i, bufferSize - fill);
        std::memcpy(buffer.data() + fill, bytes + i, run);
        fill += run;
        i += run;
        if (fill == bufferSize) {
            if (monitor->IsCancelled())
                throw CError(ERR_CANCELLED);
            SendBuffer(bufferSize);
            bufferAddress += bufferSize;
            fill = 0;
            monitor->SetOffsetPosition(i - 1);
        }
    }
}

bool DownloadBlockWriter::Run(const CMemoryChunk& image)
{
    monitor->Begin(static_cast<uint32_t>(std::min<uint64_t>(image.GetTotalSize(), UINT32_MAX)));
    const SMemoryBlock* block = image.GetFirstBlock();
    if (!block)
        throw CError(ERR_NO_IMAGE);

    const uint32_t start = block->GetStart();
    // A start of 0x1002 gives buffer address 0x1000 and two 0xFF bytes, so the first AddData call
    // finds its address already in place.
    bufferAddress = start & ~3u;
    fill = start & 3;
    std::memset(buffer.data(), 0xFF, fill);
    blockAddress = bufferAddress;

    for (; block; block = image.GetNextBlock(block)) {
        if (monitor->IsCancelled())
            throw CError(ERR_CANCELLED);
        monitor->SetStep(block->GetSize());
        AddData(block->GetStart(), block->GetData(), block->GetSize());
        monitor->Step();
    }
    FlushPartialBuffer();
    EndDownload();
    return true;
}

void EndDownload()
{
    PushByte(PROBE_CLOSE_GROUP);
    PushByte(PROBE_STATUS);
    FlushCommands();
    if (ReceiveByte() != PROBE_STATUS_READY)
        throw CError(ERR_LINK_ERROR);
}

bool DownloadImage4K(IProgressMonitor* monitor, const CMemoryChunk& image)
{
    DownloadBlockWriter writer(DownloadBlockWriter::kSmallBufferSize, monitor, !TargetBigEndian);
    return writer.Run(image);
}

bool DownloadImage64K(IProgressMonitor* monitor, const CMemoryChunk& image)
{
    DownloadBlockWriter writer(DownloadBlockWriter::kLargeBufferSize, monitor, !TargetBigEndian);
    return writer.Run(image);
}

bool DownloadImage(IProgressMonitor* monitor, const CMemoryChunk& image)
{
    const SCacheControl& cache = GetCacheControl();
    if (cache.flushMask != 0)
        OrMemoryLongAndFlush(cache.controlAddress, cache.flushMask);
    if (image.GetTotalSize() > DownloadBlockWriter::kLargeImageThreshold)
        return DownloadImage64K(monitor, image);
    return DownloadImage4K(monitor, image);
}
