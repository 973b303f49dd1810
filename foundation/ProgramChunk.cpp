/*
 * Converts between a memory image and two file forms. WriteSRecordFile walks the blocks in address
 * order, cuts each into short pieces, and has FormatRecord build one text line per piece.
 * ReadBinaryImage goes the other way, reading an address and a length, checking them, and then
 * reading the data straight into the space the image hands out.
 */
#include "foundation/ProgramChunk.h"

#include "foundation/Error.h"
#include "foundation/PlainFile.h"

#include <algorithm>

namespace {

constexpr uint32_t kRecordDataBytes = 16;
constexpr char kTerminationRecord[] = "S70500000000FA\r\n";
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Writes the lowest digits × 4 bits, highest digit first and without a NUL, and returns the
// position after them so that calls can be chained.
char* PutHex(char* out, uint32_t value, int digits)
{
    for (int i = digits - 1; i >= 0; --i)
        *out++ = kHexDigits[(value >> (4 * i)) & 0xF];
    return out;
}

// One S3 record: length, address, data and checksum in hexadecimal, then the line end.
size_t FormatRecord(char* line, uint32_t address, const uint8_t* data, uint32_t count)
{
    // Counts the bytes after the length field: 4 of address, the data and 1 of checksum. It must
    // fit two hexadecimal digits; a full record of 16 gives 21, written 15.
    const uint32_t recordLength = count + 5;
    uint32_t sum = recordLength + (address >> 24) + ((address >> 16) & 0xFF) + ((address >> 8) & 0xFF) +
        (address & 0xFF);
    char* out = line;
    *out++ = 'S';
    *out++ = '3';
    out = PutHex(out, recordLength, 2);
    out = PutHex(out, address, 8);
    for (uint32_t i = 0; i < count; ++i) {
        out = PutHex(out, data[i], 2);
        sum += data[i];
    }
    // The checksum is the complement of the sum's low byte. Address 0x1000 with data 01 02 sums to
    // 07 + 10 + 01 + 02 = 1A, so E5 is written.
    out = PutHex(out, (sum & 0xFF) ^ 0xFF, 2);
    *out++ = '\r';
    *out++ = '\n';
    return static_cast<size_t>(out - line);
}

}  // namespace

bool CProgramChunk::WriteSRecordFile(const char* path) const
{
    CPlainFile file;
    try {
        if (!file.Open(path, true))
            throw CError(ERR_FILE_OPEN);
        // Exactly one full line, 48 characters: type and length, address, data, checksum and line
        // end. There is no room for a NUL, so the length travels separately.
        char line[4 + 8 + 2 * kRecordDataBytes + 2 + 2];
        for (const SMemoryBlock* block = GetFirstBlock(); block; block = GetNextBlock(block)) {
            const uint8_t* data = block->GetData();
            const uint64_t size = block->GetSize64();
            // Counted in 64 bits because a block may run to the top of the address space. A block
            // of 20 bytes gives records of 16 and 4.
            for (uint64_t offset = 0; offset < size; offset += kRecordDataBytes) {
                const auto count = static_cast<uint32_t>(std::min<uint64_t>(kRecordDataBytes, size - offset));
                const auto address = static_cast<uint32_t>(block->GetStart() + offset);
                const size_t length = FormatRecord(line, address, data + offset, count);
                if (!file.Write(line, length))
                    throw CError(ERR_FILE_WRITE);
            }
        }
        if (!file.Write(kTerminationRecord, sizeof kTerminationRecord - 1))
            throw CError(ERR_FILE_WRITE);
    } catch (const CError&) {
        return false;
    }
    // Buffered data may fail to reach the disk only here, so the result of Close decides.
    return file.Close();
}

bool CProgramChunk::ReadBinaryImage(const char* path)
{
    CBinaryFile file;
    if (!file.Open(path, false))
        return false;
    const int64_t size = file.GetSize();
    if (size < 0)
        return false;
    int64_t position = 0;
    while (position < size) {
        uint32_t address, length;
        if (!file.ReadLong(address) || !file.ReadLong(length))
            return false;
        position += 8;
        // Checked before anything is reserved: a length beyond the file is a truncated block, not a
        // reason to grow the image by gigabytes.
        if (length > static_cast<uint64_t>(size - position) || !IsValidRange(address, length))
            return false;
        // For address 0x1002 and length 3 the image gains 0x1000 up to 0x1008: two filler bytes
        // before the data and three after. The pointer is for 0x1002, so the read below fills only
        // the block's own bytes.
        uint8_t* data = InsertAlignedRange(address, length);
        if (!data || !file.Read(data, length))
            return false;
        position += length;
    }
    return true;
}
