// Bounded random-input runs over the readers of outside input: the line scanner and keyword
// reader, the binary block-image reader and the number parsers. They check invariants rather than
// values, and are meant to run under the sanitizers as well.

#include "foundation/ByteOrder.h"
#include "foundation/Error.h"
#include "foundation/LineScanner.h"
#include "foundation/Numbers.h"
#include "foundation/ProgramChunk.h"
#include "foundation/TestFiles.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Bytes that matter to the parsers, mixed with anything at all.
std::string RandomText(std::mt19937& random, size_t maximum)
{
    static const char kInteresting[] = " \t\r\n,/.0123456789abcdefxXABCDEFG-+eE";
    // The length runs from 0 to maximum inclusive. About three characters in four come from the
    // list, where the minus one leaves out its terminating zero, and the rest can be any byte,
    // zero included.
    std::string text(random() % (maximum + 1), '\0');
    for (char& c : text)
        c = random() % 4 ? kInteresting[random() % (sizeof kInteresting - 1)] : static_cast<char>(random());
    return text;
}

// The number in front is the length of the text and has to be kept in step with it by hand.
const SKeyword kKeywords[] = {{3, "CPU"}, {4, "FILE"}, {5, "RANGE"}};

class CFuzzReader : public CCommandFileReader {
public:
    CFuzzReader() : CCommandFileReader(kKeywords, 3) { }
    // Ignores whether each number was found and accepts the line regardless, so a rejected line
    // comes from the reader itself and not from this handler.
    bool OnKeyword(uint32_t) override
    {
        uint32_t value;
        uint64_t wide;
        // Read more numbers than any line holds: the scanner must keep answering "no token".
        for (int i = 0; i < 4; ++i) {
            GetNumber(value);
            GetHex64(wide);
        }
        GetDecimal(value);
        return true;
    }
};

TEST(FuzzTest, LineScanner)
{
    // A fixed seed gives the same sequence on each run, so a failing round can be repeated. The
    // other tests use different seeds.
    std::mt19937 random(1);
    for (int round = 0; round < 20000; ++round) {
        const std::string line = RandomText(random, 300);
        CCommandBuffer buffer;
        // Only a C string is passed, so a zero byte in the random text ends the line early.
        buffer.SetLine(line.c_str());
        ASSERT_LE(buffer.length, kCommandLineSize - 1);
        uint32_t calls = 0;
        while (uint32_t length = buffer.NextToken()) {
            ASSERT_LE(buffer.tokenStart + length, buffer.length);
            for (uint32_t i = 0; i < length; ++i) {
                const char c = buffer.text[buffer.tokenStart + i];
                // The zero byte counts as a separator too, so this also proves that no token runs
                // past the end of the text.
                ASSERT_FALSE(IsSeparator(c) || c == '/');
            }
            ParseNumber(buffer.GetToken(), length);
            ParseHex64(buffer.GetToken(), length);
            // Bounds the loop: a scanner that stopped advancing would fail here instead of hanging
            // the test.
            ASSERT_LE(++calls, kCommandLineSize);
        }
        ASSERT_EQ(buffer.NextToken(), 0u);
    }
}

TEST(FuzzTest, KeywordFiles)
{
    CScratchDirectory dir;
    std::mt19937 random(2);
    for (int round = 0; round < 300; ++round) {
        std::string file;
        for (int line = 0; line < 8; ++line) {
            // Purely random text would hardly ever begin with a keyword, so about half of the
            // lines get one and reach the handler.
            if (random() % 2)
                file += kKeywords[random() % 3].text;
            // Up to 400 characters, which is more than one line buffer takes, so long lines are
            // covered as well.
            file += RandomText(random, 400);
            // About one line in four gets no line end and runs into the next one.
            if (random() % 4)
                file += '\n';
        }
        const std::string path = dir.WriteText("fuzz.cpu", file);
        for (bool commandFile : {false, true}) {
            CFuzzReader reader;
            try {
                if (commandFile)
                    reader.ReadFileWithProgress(GetNullProgressMonitor(), path.c_str());
                else
                    reader.ReadFile(path.c_str());
            } catch (const CError& error) {
                // Finishing without an error is fine too. If one is thrown, it has to be the
                // format error of the entry point used, so a failure to open the file would show
                // up as well.
                ASSERT_EQ(error.GetCode(), commandFile ? ERR_COMMAND_FILE_LINE : ERR_INITIAL_FILE_FORMAT);
            }
        }
    }
}

TEST(FuzzTest, BinaryImages)
{
    CScratchDirectory dir;
    std::mt19937 random(3);
    for (int round = 0; round < 1500; ++round) {
        // A valid image, then cut, bit-flipped or with a random length field.
        std::vector<uint8_t> file;
        const int blocks = static_cast<int>(random() % 4);
        for (int block = 0; block < blocks; ++block) {
            uint8_t head[8];
            const uint32_t length = random() % 40;
            // About two blocks in three start below 0x10000. The others start in the top 64
            // addresses, from 0xFFFFFFC0 on, where even a short block can run past the end of the
            // address space.
            EncodeBigEndian32(head, random() % 3 ? random() % 0x10000 : 0xFFFFFFFFu - random() % 64);
            // About one header in eight announces a random length, while the data that follows
            // keeps the real one.
            EncodeBigEndian32(head + 4, random() % 8 ? length : static_cast<uint32_t>(random()));
            file.insert(file.end(), head, head + 8);
            for (uint32_t i = 0; i < length; ++i)
                file.push_back(static_cast<uint8_t>(random()));
        }
        // The remainder is smaller than the size, so this cuts at least one byte and may leave
        // nothing. That is why the next step checks for an empty file again.
        if (!file.empty() && random() % 2)
            file.resize(random() % file.size());
        if (!file.empty() && random() % 2)
            file[random() % file.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
        CProgramChunk image;
        const bool read = image.ReadBinaryImage(dir.Write("monitor.bin", file).c_str());
        // Whatever was read must be well-formed blocks that fit the file.
        uint64_t previousEnd = 0;
        bool first = true;
        for (const SMemoryBlock* block = image.GetFirstBlock(); block; block = image.GetNextBlock(block)) {
            ASSERT_GT(block->GetSize64(), 0u);
            ASSERT_EQ(block->GetStart() % 4, 0u);
            // The comparison is strict because blocks that touch would have been merged into one.
            ASSERT_TRUE(first || block->GetStart() > previousEnd);
            // Adds the size to the start because GetEnd answers 0 for a block that reaches the top
            // of the address space.
            previousEnd = block->GetStart() + block->GetSize64();
            first = false;
        }
        // Each block needs an 8-byte header, which limits their number, and widening to 4-byte
        // boundaries adds at most 3 bytes on either side. A file of 48 bytes may thus give at most
        // 48 + 6 * 7 = 90.
        ASSERT_LE(image.GetTotalSize(), file.size() + 6 * (file.size() / 8 + 1));
        if (read && !file.empty()) {
            ASSERT_NE(image.GetFirstBlock(), nullptr);
        }
        ASSERT_TRUE(image.WriteSRecordFile(dir.File("out.srec").c_str()));
    }
}

TEST(FuzzTest, NumberParsers)
{
    std::mt19937 random(4);
    for (int round = 0; round < 50000; ++round) {
        const std::string text = RandomText(random, 24);
        uint32_t value32;
        uint64_t value64;
        double real;
        // The results of these calls are ignored: random text only has to get through them without
        // a crash or a sanitizer report.
        ParseHexValue(&value32, text.c_str());
        ParseHexValue64(&value64, text.c_str());
        ParseDecimal64(&value64, text.c_str());
        ParseValue64(&value64, text.c_str());
        ParseDoubleValue(&real, text.c_str());
        ParseNumber(text.c_str(), static_cast<uint32_t>(text.size()));
        // Plain digit strings agree with the C library.
        std::string digits(1 + random() % 21, '0');
        for (char& c : digits)
            c = static_cast<char>('0' + random() % 10);
        // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
        // spoil the comparison.
        errno = 0;
        const unsigned long long expected = std::strtoull(digits.c_str(), nullptr, 10);
        const bool fits = errno != ERANGE && expected <= UINT32_MAX;
        ASSERT_EQ(ParseValue32(&value32, digits.c_str()), fits) << digits;
        if (fits) {
            ASSERT_EQ(value32, expected) << digits;
        }
        ASSERT_EQ(ParseValue64(&value64, digits.c_str()), errno != ERANGE) << digits;
    }
}

}  // namespace
