/*
 * Checks a memory image on its way in and out: written as S-records, read from a file of address
 * and length blocks, and joined into one block by filling its gaps. Small cases compare with fixed
 * text or bytes; the larger ones have srec_cat or objcopy produce the same data and compare the
 * two, after looking for the tools they need. The last test covers the plain file classes. Each
 * test works in its own scratch directory.
 */
#include "foundation/ProgramChunk.h"
#include "foundation/FileStream.h"
#include "foundation/PlainFile.h"
#include "foundation/TestFiles.h"
#include "foundation/ToolRunner.h"
#include "support/RequiredTool.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Reads the file back as raw bytes, so the carriage returns at the line ends stay in the compared
// text.
std::string SRecords(const CProgramChunk& image, const CScratchDirectory& dir)
{
    const std::string path = dir.File("out.srec");
    EXPECT_TRUE(image.WriteSRecordFile(path.c_str()));
    const auto bytes = CScratchDirectory::Read(path);
    return std::string(bytes.begin(), bytes.end());
}

// InsertRange hands out the storage for the range and the caller fills it. A failed ASSERT_NE
// leaves only this helper, not the calling test.
void Insert(CMemoryChunk& image, uint32_t address, const std::vector<uint8_t>& bytes)
{
    uint8_t* data = image.InsertRange(address, static_cast<uint32_t>(bytes.size()));
    ASSERT_NE(data, nullptr);
    std::copy(bytes.begin(), bytes.end(), data);
}

std::vector<uint8_t> Counting(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i);
    return bytes;
}

TEST(SRecordTest, RecordsAsTheFlashWriterReadsThem)
{
    CScratchDirectory dir;
    CProgramChunk image;
    // An image without blocks still gives the closing S7 record.
    EXPECT_EQ(SRecords(image, dir), "S70500000000FA\r\n");

    Insert(image, 0, {0x55});
    // The count 06 covers four address bytes, one data byte and the checksum. The checksum is the
    // complement of the low byte of the sum: 0x06 + 0x55 = 0x5B, which gives 0xA4.
    EXPECT_EQ(SRecords(image, dir), "S3060000000055A4\r\nS70500000000FA\r\n");

    image.Clear();
    // A record takes up to 16 data bytes, so the 17th goes into a second one at 0x1010.
    Insert(image, 0x1000, Counting(17));
    EXPECT_EQ(SRecords(image, dir),
              "S31500001000000102030405060708090A0B0C0D0E0F62\r\n"
              "S3060000101010C9\r\n"
              "S70500000000FA\r\n");

    image.Clear();
    // Exactly 16 bytes must not leave an empty second record.
    Insert(image, 0x1000, Counting(16));
    EXPECT_EQ(SRecords(image, dir), "S31500001000000102030405060708090A0B0C0D0E0F62\r\nS70500000000FA\r\n");

    EXPECT_FALSE(image.WriteSRecordFile(dir.File("no/such/dir/out.srec").c_str()));
    if (access("/dev/full", W_OK) == 0) {
        EXPECT_FALSE(image.WriteSRecordFile("/dev/full"));  // every write fails: disk full
    }
}

// Random images written by us and the same bytes written by srec_cat must hold the same data.
TEST(SRecordTest, RandomImagesMatchSrecordTools)
{
    for (const char* tool : {"srec_info", "srec_cmp", "srec_cat"})
        if (!HaveTool(tool))
            TEVRIN_SKIP_WITHOUT(tool << " is not installed (Debian package srecord)");
    CScratchDirectory dir;
    std::mt19937 random(7);
    for (int round = 0; round < 6; ++round) {
        CProgramChunk image;
        std::vector<std::string> catArguments{"srec_cat"};
        // 64 bits wide so that address + size can pass 2^32 without wrapping. Round 5 starts 4096
        // bytes below the top; four blocks with their gaps take at most 4 * 110 = 440 bytes, so
        // they stay clear of the block placed at 0xFFFFFFF0.
        uint64_t address = (round == 5) ? 0xFFFFF000u : random() % 0x10000;
        for (int block = 0; block < 4; ++block) {
            const uint32_t size = 1 + random() % 70;
            if (address + size > (uint64_t{1} << 32))
                break;
            std::vector<uint8_t> bytes(size);
            for (auto& byte : bytes)
                byte = static_cast<uint8_t>(random());
            Insert(image, static_cast<uint32_t>(address), bytes);
            const std::string part = dir.Write("part" + std::to_string(block) + ".bin", bytes);
            catArguments.insert(catArguments.end(), {part, "-binary", "-offset", std::to_string(address)});
            // Leaves a gap of 1 to 40 bytes, so neighbouring blocks never touch.
            address += size + 1 + random() % 40;
        }
        // The last round ends exactly at the top of the address space.
        if (round == 5) {
            Insert(image, 0xFFFFFFF0u, Counting(16));
            const std::string part = dir.Write("top.bin", Counting(16));
            catArguments.insert(catArguments.end(),
                                {part, "-binary", "-offset", std::to_string(0xFFFFFFF0u)});
        }
        const std::string ours = dir.File("ours.srec");
        const std::string reference = dir.File("reference.srec");
        const std::string log = dir.File("log.txt");
        ASSERT_TRUE(image.WriteSRecordFile(ours.c_str()));
        catArguments.insert(catArguments.end(), {"-o", reference, "-motorola"});
        ASSERT_EQ(RunTool(catArguments, log), 0) << ReadTextFile(log);
        ASSERT_EQ(RunTool({"srec_info", ours, "-motorola"}, log), 0) << ReadTextFile(log);
        EXPECT_EQ(ReadTextFile(log).find("checksum"), std::string::npos) << ReadTextFile(log);
        // Compares the data in the two files, not their text, so the records may be split
        // differently.
        EXPECT_EQ(RunTool({"srec_cmp", ours, "-motorola", reference, "-motorola"}, log), 0)
            << "round " << round << ": " << ReadTextFile(log);
    }
}

// Builds the format ReadBinaryImage takes: for each block a big-endian 32-bit address, a
// big-endian 32-bit length and the bytes. cut drops that many bytes from the end to imitate a
// truncated file and must not exceed the file's size, since the subtraction is unsigned.
std::vector<uint8_t> BlockImage(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& blocks,
                                size_t cut = 0)
{
    std::vector<uint8_t> file;
    for (const auto& [address, bytes] : blocks) {
        uint8_t head[8];
        EncodeBigEndian32(head, address);
        EncodeBigEndian32(head + 4, static_cast<uint32_t>(bytes.size()));
        file.insert(file.end(), head, head + 8);
        file.insert(file.end(), bytes.begin(), bytes.end());
    }
    file.resize(file.size() - cut);
    return file;
}

TEST(BinaryImageTest, BlocksAreWidenedToWholeWords)
{
    CScratchDirectory dir;
    CProgramChunk image;
    // The first block covers 0x1002 and 0x1003; widening moves its start down to 0x1000 and fills
    // the two new bytes with 0xFF. The second already consists of whole words and keeps its size.
    const std::string path =
        dir.Write("monitor.bin", BlockImage({{0x1002, {0xAA, 0xBB}}, {0x2000, Counting(8)}}));
    ASSERT_TRUE(image.ReadBinaryImage(path.c_str()));
    const SMemoryBlock* block = image.GetFirstBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->GetStart(), 0x1000u);
    EXPECT_EQ(std::vector<uint8_t>(block->GetData(), block->GetData() + block->GetSize()),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xAA, 0xBB}));
    block = image.GetNextBlock(block);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->GetSize(), 8u);
    EXPECT_EQ(block->GetData()[7], 7);
    EXPECT_EQ(image.GetNextBlock(block), nullptr);
}

TEST(BinaryImageTest, MalformedImagesFail)
{
    CScratchDirectory dir;
    struct SCase {
        const char* what;
        std::vector<uint8_t> file;
        uint64_t blocksKept;  // bytes of the blocks read before the failure
    };
    // A cut of 2 leaves six of the second header's eight bytes, and a cut of 4 leaves the address
    // alone. The wrapping block would end at 0xFFFFFFFC + 8, past 2^32. The last file announces
    // 0xFFFFFFF0 bytes and holds two.
    const SCase cases[] = {
        {"last block runs past the end", BlockImage({{0x100, Counting(8)}, {0x200, Counting(8)}}, 1), 8},
        {"length field cut short", BlockImage({{0x100, Counting(8)}, {0x200, {}}}, 2), 8},
        {"address only", BlockImage({{0x100, {}}}, 4), 0},
        {"empty block", BlockImage({{0x100, {}}}), 0},
        {"block wraps past the top", BlockImage({{0xFFFFFFFCu, Counting(8)}}), 0},
        {"length far beyond the file", {0, 0, 0x10, 0, 0xFF, 0xFF, 0xFF, 0xF0, 1, 2}, 0},
    };
    for (const auto& test : cases) {
        CProgramChunk image;
        EXPECT_FALSE(image.ReadBinaryImage(dir.Write("bad.bin", test.file).c_str())) << test.what;
        EXPECT_EQ(image.GetTotalSize(), test.blocksKept) << test.what;
    }
    CProgramChunk image;
    EXPECT_FALSE(image.ReadBinaryImage(dir.File("missing.bin").c_str()));
    // A file without any block is valid and leaves the image empty.
    EXPECT_TRUE(image.ReadBinaryImage(dir.Write("empty.bin", {}).c_str()));
    EXPECT_EQ(image.GetFirstBlock(), nullptr);
    // A block that ends exactly at the end of the file is fine.
    EXPECT_TRUE(image.ReadBinaryImage(dir.Write("exact.bin", BlockImage({{0x100, Counting(3)}})).c_str()));
    EXPECT_EQ(image.GetTotalSize(), 4u);
}

// The loadable segments of a real SH program, joined with FillGaps, equal objcopy's gap-filled
// binary of the same program.
TEST(FillGapsTest, MatchesObjcopyGapFill)
{
    for (const char* tool : {"sh4-linux-gnu-gcc", "sh4-linux-gnu-objcopy"})
        if (!HaveTool(tool))
            TEVRIN_SKIP_WITHOUT(
                tool << " is not installed (Debian packages gcc-sh4-linux-gnu, binutils-sh4-linux-gnu)");
    CScratchDirectory dir;
    const std::string elf = dir.File("gaps.elf");
    const std::string reference = dir.File("gaps.bin");
    const std::string log = dir.File("log.txt");
    const std::string fixtures = TEVRIN_FIXTURES "/foundation/";
    ASSERT_EQ(RunTool({"sh4-linux-gnu-gcc", "-O1", "-ffreestanding", "-nostdlib", "-fno-pic", "-no-pie",
                       "-Wl,--build-id=none", "-T", fixtures + "gaps.ld", "-o", elf, fixtures + "gaps.c"},
                      log),
              0)
        << ReadTextFile(log);
    ASSERT_EQ(RunTool({"sh4-linux-gnu-objcopy", "--gap-fill=0xff", "-O", "binary", elf, reference}, log), 0)
        << ReadTextFile(log);

    // Load the segments as the program loader does: ELF32 program headers, read at their offsets.
    CProgramChunk image;
    CFileReadStream stream(GetNullProgressMonitor(), elf.c_str());
    uint8_t header[52];
    stream.ReadExact(header, sizeof header);
    // The ELF signature, 0x7F and the letters ELF, compared as a big-endian number whatever the
    // file's byte order.
    ASSERT_EQ(DecodeBigEndian32(header), 0x7F454C46u);
    // Byte 5 of the header gives the byte order, 2 meaning big-endian. It has to be set before the
    // stream decodes its first field, or the values below could come out reversed.
    stream.SetByteOrder(header[5] == 2);
    const uint32_t programHeaders = stream.Decode32(header + 28);
    const uint16_t entrySize = stream.Decode16(header + 42);
    const uint16_t count = stream.Decode16(header + 44);
    uint32_t segments = 0;
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t entry[32];
        stream.ReadAt(entry, programHeaders + uint64_t{i} * entrySize, sizeof entry);
        const uint32_t fileSize = stream.Decode32(entry + 16);
        // Type 1 is a loadable segment. One without bytes in the file has nothing to copy into the
        // image.
        if (stream.Decode32(entry) != 1 || fileSize == 0)
            continue;
        // Prefers the physical address and falls back to the virtual one when it is 0. objcopy
        // lays out a binary by load address, so the image has to do the same to match.
        const uint32_t address =
            stream.Decode32(entry + 12) ? stream.Decode32(entry + 12) : stream.Decode32(entry + 8);
        uint8_t* data = image.InsertRange(address, fileSize);
        ASSERT_NE(data, nullptr);
        stream.ReadAt(data, stream.Decode32(entry + 4), fileSize);
        ++segments;
    }
    // With fewer segments there might be no gap to fill, and the comparison would prove little.
    ASSERT_EQ(segments, 3u);
    ASSERT_TRUE(image.FillGaps());
    const SMemoryBlock* block = image.GetFirstBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(image.GetNextBlock(block), nullptr);
    const auto expected = CScratchDirectory::Read(reference);
    EXPECT_EQ(std::vector<uint8_t>(block->GetData(), block->GetData() + block->GetSize()), expected);
}

TEST(PlainFileTest, ExactTransfersAndLinePieces)
{
    CScratchDirectory dir;
    const std::string path = dir.File("f.txt");
    CPlainFile file;
    EXPECT_FALSE(file.Write("x", 1));
    ASSERT_TRUE(file.Open(path.c_str(), true));
    const std::string text = "first\r\n" + std::string(300, 'a') + "\nlast";
    EXPECT_TRUE(file.Write(text.data(), text.size()));
    EXPECT_TRUE(file.Close());

    ASSERT_TRUE(file.Open(path.c_str(), false));
    EXPECT_EQ(file.GetSize(), static_cast<int64_t>(text.size()));
    char line[256];
    std::vector<std::string> lines;
    // ReadLine keeps the line end and stores at most 255 characters plus the terminating zero, so
    // the 300 letters arrive as 255 and then 45 with the newline.
    while (file.ReadLine(line, sizeof line))
        lines.emplace_back(line);
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{"first\r\n", std::string(255, 'a'), std::string(45, 'a') + "\n", "last"}));
    EXPECT_EQ(file.Tell(), static_cast<int64_t>(text.size()));

    ASSERT_TRUE(file.Open(path.c_str(), false));
    char bytes[8000];
    EXPECT_TRUE(file.Read(bytes, 5));
    // Of the 312 bytes 307 are left; a read that cannot be met in full counts as failed.
    EXPECT_FALSE(file.Read(bytes, 8000));
    EXPECT_FALSE(file.Open(dir.File("missing").c_str(), false));

    CBinaryFile binary;
    ASSERT_TRUE(binary.Open(path.c_str(), true));
    EXPECT_TRUE(binary.WriteLong(0x12345678));
    EXPECT_TRUE(binary.Write("\x9A\xBC", 2));
    binary.Close();
    ASSERT_TRUE(binary.Open(path.c_str(), false));
    uint32_t value = 0;
    EXPECT_TRUE(binary.ReadLong(value));
    EXPECT_EQ(value, 0x12345678u);
    // Two bytes remain, too few for another value; the failed read leaves value unchanged.
    EXPECT_FALSE(binary.ReadLong(value));
    EXPECT_EQ(value, 0x12345678u);
}

}  // namespace
