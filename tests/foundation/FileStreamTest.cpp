/*
 * Checks the byte-order helpers and a buffered file reader against scratch files with known bytes.
 * Most tests open a stream on such a file, read, skip or seek, and compare what arrives with the
 * same offsets of the source bytes. Where the number of file reads matters, a derived stream
 * records each of them, which fixes the 4096-byte buffer and the cases that bypass it. A recording
 * monitor and a C stream with failing reads supply the cancel and the I/O error.
 */
#include "foundation/FileStream.h"
#include "foundation/ByteOrder.h"
#include "foundation/TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <cstring>
#include <numeric>

namespace {

std::vector<uint8_t> Pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    // The product alone would repeat every 256 bytes. Adding i >> 8 shifts each page by one, so
    // data from the wrong page is noticed: byte 1 is 7, while byte 257 is 1800 modulo 256, which
    // is 8.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    return bytes;
}

// A read stream that records every read it makes of its file: where it started and what arrived.
class CCountingStream : public CFileReadStream {
public:
    using CFileReadStream::CFileReadStream;
    struct SFileRead {
        uint64_t offset;
        size_t arrived;
        bool operator==(const SFileRead&) const = default;
    };
    std::vector<SFileRead> reads;

protected:
    size_t ReadFromFile(void* destination, size_t count) override
    {
        // The position has to be taken before the base call, since the read moves it.
        const uint64_t offset = static_cast<uint64_t>(ftello(file));
        const size_t arrived = CFileReadStream::ReadFromFile(destination, count);
        reads.push_back({offset, arrived});
        return arrived;
    }
};

// A C stream whose reads fail with an I/O error.
FILE* OpenFailingStream()
{
    cookie_io_functions_t functions{};
    // A result of -1 tells the C library that the read failed. Zero would mean end of file and
    // would test a different path.
    functions.read = [](void*, char*, size_t) -> ssize_t {
        errno = EIO;
        return -1;
    };
    return fopencookie(nullptr, "rb", functions);
}

struct SRecordingMonitor : IProgressMonitor {
    uint32_t total = 0, position = 0;
    int cancelAfter = -1;  // number of IsCancelled calls answered false before a cancel
    void Begin(uint32_t t) override { total = t; }
    void SetPosition(uint32_t p) override { position = p; }
    void SetStep(uint32_t) override { }
    void SetOffsetPosition(uint32_t) override { }
    void Step() override { }
    // The short-circuit keeps a negative counter from being touched, so -1 means no cancel at all.
    // With cancelAfter at 1 the first call answers false and leaves 0, the second answers true and
    // leaves -1, and later calls answer false again.
    bool IsCancelled() override { return cancelAfter >= 0 && cancelAfter-- == 0; }
};

TEST(ByteOrderTest, DecodersAndEncoders)
{
    // The eight bytes all differ, so any swapped or misplaced byte changes the decoded value.
    const uint8_t bytes[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    EXPECT_EQ(DecodeBigEndian16(bytes), 0x1234);
    EXPECT_EQ(DecodeLittleEndian16(bytes), 0x3412);
    EXPECT_EQ(DecodeBigEndian32(bytes), 0x12345678u);
    EXPECT_EQ(DecodeLittleEndian32(bytes), 0x78563412u);
    EXPECT_EQ(DecodeBigEndian64(bytes), 0x123456789ABCDEF0ull);
    EXPECT_EQ(DecodeLittleEndian64(bytes), 0xF0DEBC9A78563412ull);
    uint8_t out[4] = {};
    EncodeBigEndian32(out, 0xCAFEBABE);
    EXPECT_EQ(DecodeBigEndian32(out), 0xCAFEBABEu);
    EncodeBigEndian16(out, 0xA55A);
    EXPECT_EQ(out[0], 0xA5);
    EXPECT_EQ(out[1], 0x5A);
}

TEST(FileStreamTest, SequentialReadsUseTheBufferAsDescribed)
{
    CScratchDirectory dir;
    const std::vector<uint8_t> bytes = Pattern(5000);
    const std::string path = dir.Write("f.bin", bytes);
    SRecordingMonitor monitor;
    std::vector<uint8_t> got(4101);
    std::vector<CCountingStream::SFileRead> reads;
    {
        // The inner scope destroys the stream before the final checks, so the monitor's last
        // position may be reported as late as the destructor. The recorded reads are copied out
        // for the same reason.
        CCountingStream stream(&monitor, path.c_str());
        EXPECT_EQ(monitor.total, 5000u);
        EXPECT_EQ(stream.Read(got.data(), 10), 10u);
        // This read crosses the end of the buffer: 4086 bytes are still there after the first 10,
        // and the last 4 need a second file read. That one brings in only 904 bytes, because the
        // file ends at 5000.
        EXPECT_EQ(stream.Read(got.data() + 10, 4090), 4090u);
        // Comes from the 900 bytes still buffered, so no third file read may show up in the list.
        EXPECT_EQ(stream.Read(got.data() + 4100, 1), 1u);
        EXPECT_EQ(stream.GetDelivered(), 4101u);
        EXPECT_EQ(stream.Tell(), 4101u);
        reads = stream.reads;
    }
    EXPECT_EQ(reads, (std::vector<CCountingStream::SFileRead>{{0, 4096}, {4096, 904}}));
    EXPECT_EQ(monitor.position, 4101u);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin()));
}

TEST(FileStreamTest, LargeReadGoesStraightToTheDestination)
{
    CScratchDirectory dir;
    const std::vector<uint8_t> bytes = Pattern(12000);
    // The path string is a temporary that dies with this statement, so the constructor has to open
    // the file itself.
    CCountingStream stream(GetNullProgressMonitor(), dir.Write("f.bin", bytes).c_str());
    std::vector<uint8_t> got(10000);
    EXPECT_EQ(stream.Read(got.data(), got.size()), 10000u);
    // One file read of exactly the requested size: the request exceeds the buffer and is not split
    // into 4096-byte pieces.
    EXPECT_EQ(stream.reads, (std::vector<CCountingStream::SFileRead>{{0, 10000}}));
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin()));
    // Only 2000 bytes are left: the read delivers what there is.
    EXPECT_EQ(stream.Read(got.data(), 5000), 2000u);
    EXPECT_EQ(got[0], bytes[10000]);
    // At the end of the file, Read answers zero and does not throw. The exact variants in the next
    // test do throw.
    EXPECT_EQ(stream.Read(got.data(), 5000), 0u);
}

TEST(FileStreamTest, ExactReadsFailWithBadDataAtTheEnd)
{
    CScratchDirectory dir;
    const std::vector<uint8_t> bytes = Pattern(100);
    CFileReadStream stream(GetNullProgressMonitor(), dir.Write("f.bin", bytes).c_str());
    // Leaves 4 bytes before the end, so the request for 8 cannot be met in full.
    stream.Seek(96);
    uint8_t out[8];
    try {
        stream.ReadExact(out, 8);
        FAIL() << "no error";
    } catch (const CError& error) {
        EXPECT_EQ(error.GetCode(), ERR_BAD_DATA);
    }
    // A size no file could hold fails before anything is reserved for it.
    CHeapBuffer holder;
    stream.Seek(50);
    EXPECT_THROW(stream.ReadInto(holder, 0xFFFFFFF0u), CError);
    // Sets the position again, so the good read below does not depend on where the failed one left
    // it.
    stream.Seek(50);
    stream.ReadInto(holder, 50);
    EXPECT_EQ(0, std::memcmp(holder.data, bytes.data() + 50, 50));
    // The position is now 100, the end of the file. A byte result has no spare value to signal
    // that, so the call throws.
    EXPECT_THROW(stream.ReadByte(), CError);
}

TEST(FileStreamTest, SkipAndSeekKeepTheBufferConsistent)
{
    CScratchDirectory dir;
    const std::vector<uint8_t> bytes = Pattern(10000);
    CCountingStream stream(GetNullProgressMonitor(), dir.Write("f.bin", bytes).c_str());
    uint8_t out[16];
    // One read fills the buffer; leave 40 bytes of it unread, then skip 100: the file moves on by
    // 60 and the next file read starts there.
    stream.Read(out, 1);
    // Skips 4055 bytes after the 1 already read, which puts the position at 4056 with 40 of the
    // 4096 buffered bytes left.
    stream.Skip(4096 - 1 - 40);
    EXPECT_EQ(stream.Tell(), 4056u);
    stream.Skip(100);
    EXPECT_EQ(stream.Tell(), 4156u);
    // Skipped bytes move the position but do not count as delivered, so the total is still the
    // single byte read.
    EXPECT_EQ(stream.GetDelivered(), 1u);
    EXPECT_EQ(stream.ReadByte(), bytes[4156]);
    ASSERT_EQ(stream.reads.size(), 2u);
    EXPECT_EQ(stream.reads[1].offset, 4156u);

    // A seek inside the buffer window, backwards or forwards, needs no file access.
    stream.Seek(4200);
    EXPECT_EQ(stream.ReadByte(), bytes[4200]);
    // The second file read loaded 4156 to 8251. Offset 4157 lies behind the current position of
    // 4201 but still inside that window.
    stream.Seek(4157);
    stream.ReadExact(out, 16);
    EXPECT_EQ(0, std::memcmp(out, bytes.data() + 4157, 16));
    EXPECT_EQ(stream.reads.size(), 2u);

    // Outside the window the buffer is dropped and the file read from the new place.
    stream.Seek(20);
    EXPECT_EQ(stream.ReadByte(), bytes[20]);
    ASSERT_EQ(stream.reads.size(), 3u);
    EXPECT_EQ(stream.reads[2].offset, 20u);
}

TEST(FileStreamTest, ReadAtLeavesSequentialReadingIntact)
{
    CScratchDirectory dir;
    const std::vector<uint8_t> bytes = Pattern(9000);
    CFileReadStream stream(GetNullProgressMonitor(), dir.Write("f.bin", bytes).c_str());
    uint8_t out[32];
    stream.ReadExact(out, 8);
    uint8_t at[100];
    // Offset 7000 lies outside the first 4096 bytes, so this goes to another part of the file
    // while the buffer for sequential reading has to survive.
    EXPECT_EQ(stream.ReadAt(at, 7000, 100), 100u);
    EXPECT_EQ(0, std::memcmp(at, bytes.data() + 7000, 100));
    // The next sequential read continues at 8, and a seek inside the old window still works.
    stream.ReadExact(out, 32);
    EXPECT_EQ(0, std::memcmp(out, bytes.data() + 8, 32));
    stream.Seek(4000);
    stream.ReadExact(out, 32);
    EXPECT_EQ(0, std::memcmp(out, bytes.data() + 4000, 32));
    stream.ReadExact(out, 32);
    EXPECT_EQ(0, std::memcmp(out, bytes.data() + 4032, 32));
    // Bytes from ReadAt count as delivered just like sequential ones, while the seek adds nothing:
    // 204 in all.
    EXPECT_EQ(stream.GetDelivered(), 8u + 100 + 32 + 32 + 32);
    // A segment that runs past the end of the file is bad data, not a silent short read.
    try {
        // The segment would end at 9050, 50 bytes past the end of the file.
        stream.ReadAt(at, 8950, 100);
        FAIL() << "no error";
    } catch (const CError& error) {
        EXPECT_EQ(error.GetCode(), ERR_BAD_DATA);
    }
    // The failed ReadAt leaves the sequential position at 4064. These 32 bytes are the last ones
    // in the first buffer.
    stream.ReadExact(out, 32);
    EXPECT_EQ(0, std::memcmp(out, bytes.data() + 4064, 32));
}

TEST(FileStreamTest, OpenFailureCancelAndFileErrors)
{
    try {
        CFileReadStream stream(GetNullProgressMonitor(), "/nonexistent/dir/file.elf");
        FAIL() << "no error";
    } catch (const CError& error) {
        EXPECT_EQ(error.GetCode(), ERR_FILE_OPEN);
    }

    CScratchDirectory dir;
    SRecordingMonitor monitor;
    // The first check for a cancel is answered false and the second true, so the first read
    // succeeds and the second one throws.
    monitor.cancelAfter = 1;
    CFileReadStream stream(&monitor, dir.Write("f.bin", Pattern(100)).c_str());
    uint8_t out[10];
    EXPECT_EQ(stream.Read(out, 10), 10u);
    try {
        stream.Read(out, 10);
        FAIL() << "no cancel";
    } catch (const CError& error) {
        EXPECT_EQ(error.GetCode(), ERR_CANCELLED);
    }

    FILE* failing = OpenFailingStream();
    ASSERT_NE(failing, nullptr);
    try {
        // Construction sits inside the try as well, so the I/O error may surface there or in the
        // read.
        CFileReadStream broken(GetNullProgressMonitor(), failing);
        broken.Read(out, 10);
        FAIL() << "no error";
    } catch (const CError& error) {
        EXPECT_EQ(error.GetCode(), ERR_FILE_IO);
    }
}

TEST(FileStreamTest, ByteOrderFollowsTheFile)
{
    CScratchDirectory dir;
    CFileReadStream stream(GetNullProgressMonitor(), dir.Write("f.bin", {0x12, 0x34, 0x56, 0x78}).c_str());
    uint8_t word[4];
    stream.ReadExact(word, 4);
    // No order has been set yet, so this shows that a new stream decodes as big-endian.
    EXPECT_EQ(stream.Decode32(word), 0x12345678u);
    EXPECT_EQ(stream.GetDecoders()->decode16, &DecodeBigEndian16);
    // Switching the order affects later decoding only: the same four bytes in word now give the
    // reversed value without another read.
    stream.SetByteOrder(false);
    EXPECT_EQ(stream.Decode32(word), 0x78563412u);
    EXPECT_EQ(stream.GetDecoders()->decode64, &DecodeLittleEndian64);
}

}  // namespace
