// Mixed listings of the fixture programs against binutils and gdb: every instruction the listing
// shows under a source line is one that `sh4-linux-gnu-objdump -d -l -S` shows at the same address,
// under the line gdb gives the address (objdump, like addr2line, takes the last of the rows at an
// address, gdb the last statement row among them); every instruction objdump places in a source file
// of a unit shows up in that file's listing; and each listing line is the disassembler's own line
// for its address.

#include "support/CommandOutput.h"
#include "support/RequiredTool.h"

#include "debuginfo/AccessLayer.h"
#include "disasm/Disassembler.h"
#include "foundation/MemoryChunk.h"
#include "foundation/Progress.h"
#include "views/code/SourceListing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

struct SPlace {
    std::string file;  // base name
    int line = 0;
    bool operator==(const SPlace& other) const { return file == other.file && line == other.line; }
};

std::string BaseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Run(const std::string& command, std::string& output)
{
    output.clear();
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return false;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    return pclose(pipe) == 0;
}

// objdump's place of every instruction that follows a file:line marker.
std::map<uint32_t, SPlace> ObjdumpPlaces(const std::string& program)
{
    std::string output;
    EXPECT_TRUE(Run("sh4-linux-gnu-objdump -d -l -S '" + program + "'", output));
    static const std::regex marker(R"(^(/[^:]+):(\d+)( \(discriminator \d+\))?$)");
    static const std::regex instruction(R"(^([0-9a-f]{8}):\t([0-9a-f]{2} ){2}[ \t])");
    std::map<uint32_t, SPlace> places;
    SPlace current;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(start, end - start);
        start = end + 1;
        std::smatch match;
        if (std::regex_match(line, match, marker)) {
            current = SPlace{BaseName(match[1]), std::stoi(match[2])};
        } else if (line.size() > 1 && line.back() == ':' && line.find('<') != std::string::npos) {
            current = SPlace{};  // a new symbol: no line until the next marker
        } else if (std::regex_search(line, match, instruction) && current.line > 0) {
            places[static_cast<uint32_t>(std::stoul(match[1], nullptr, 16))] = current;
        }
    }
    return places;
}

// The code as the code view's image holds it: long words as the probe reads them, so that the
// little-endian fetch takes each word at the position XOR 2.
void ToTargetOrder(CMemoryChunk& image)
{
    for (SMemoryBlock* block = image.GetFirstBlock(); block; block = image.GetNextBlock(block)) {
        uint8_t* data = block->GetData();
        for (uint32_t i = 0; i + 4 <= block->GetSize(); i += 4) {
            std::swap(data[i], data[i + 3]);
            std::swap(data[i + 1], data[i + 2]);
        }
    }
}

class MixedListingObjdumpTest : public ::testing::TestWithParam<const char*> {
protected:
    void TearDown() override { UnloadAllPrograms(); }
};

TEST_P(MixedListingObjdumpTest, SourceLinesPairWithObjdump)
{
    if (system("command -v sh4-linux-gnu-objdump >/dev/null 2>&1") != 0 || !HaveGdb())
        TEVRIN_SKIP_WITHOUT("sh4-linux-gnu-objdump or gdb-multiarch missing");
    const std::string program = std::string(TEVRIN_FIXTURES) + "/sh/" + GetParam();
    LoadProgramFile(GetNullProgressMonitor(), program.c_str());
    ASSERT_TRUE(IsProgramLoaded());
    const bool bigEndian = IsProgramBigEndian();

    CMemoryChunk image;
    ReadProgramImage(image);
    if (!bigEndian)
        ToTargetOrder(image);
    DisasmState disassembler;
    SDisasmCpu cpu;
    cpu.core = 2;
    cpu.fpu = true;
    cpu.bigEndian = bigEndian;
    disassembler.SetDisasmCpu(cpu);
    disassembler.SetCoreCodeImage(0, &image);
    disassembler.SelectDisasmCore(0);
    disassembler.BuildDecodeTable();
    disassembler.SelectFetchByteOrder();

    const std::map<uint32_t, SPlace> expected = ObjdumpPlaces(program);
    ASSERT_GT(expected.size(), 50u);

    std::map<uint32_t, SPlace> ours;
    // The rows' code: objdump carries a line on over padding after a sequence's end, which no row
    // covers.
    std::vector<std::pair<uint32_t, uint32_t>> rows;
    int files = 0;
    CDebugSourceFileList* units = GetSourceFileList();
    for (int unit = 0; unit < units->GetCount(); ++unit) {
        CFileNameList& names = (*units)[unit];
        for (int file = 0; file < names.GetCount(); ++file) {
            SSourcePosition position;
            position.unit = unit;
            position.file = file;
            CFileName* name = GetSourceFile(position);
            if (!name || name->path.size() < 2 || name->path.compare(name->path.size() - 2, 2, ".c") != 0)
                continue;
            SCOPED_TRACE(name->path);
            SourceListing listing;
            listing.SetDisassembler(&disassembler);
            listing.GetCodeMap().SetUnitIndex(unit);
            listing.GetCodeMap().SetFileNumber(file);
            FillSourceCodeMap(listing.GetCodeMap());
            if (listing.GetCodeMap().GetCount() == 0)
                continue;
            for (const SMixedCodeRange& row : listing.GetCodeMap())
                rows.emplace_back(row.address, row.address + row.length);
            ASSERT_TRUE(listing.BuildMixedListing(name->path.c_str()));
            ++files;
            // Every row of the file lies in the source part: none is past its end.
            EXPECT_EQ(listing.GetSourcePartLines(), listing.GetLineCount());
            char own[DISASM_LINE_SIZE];
            for (uint32_t line = 0; line < listing.GetLineCount(); ++line) {
                uint32_t address = 0;
                if (!listing.AddressOfListingLine(line, &address))
                    continue;
                const SPlace place{BaseName(name->path), static_cast<int>(listing.ListingToSource(line)) + 1};
                EXPECT_TRUE(ours.emplace(address, place).second) << std::hex << address << " listed twice";
                disassembler.SetDisasmRange(address, 4);
                ASSERT_TRUE(disassembler.FetchNextOpcode());
                disassembler.DisassembleLine(own);
                const std::string text = listing.GetLine(line);
                // A 32-bit form restarted with only its own 4 bytes reads the same.
                EXPECT_EQ(text, std::string(own)) << "listing line " << line;
            }
        }
    }
    EXPECT_GE(files, 2);

    std::vector<uint32_t> addresses;
    for (const auto& [address, place] : ours)
        addresses.push_back(address);
    const std::map<uint32_t, std::string> gdb = GdbLinesOf(program, addresses);
    int compared = 0;
    for (const auto& [address, place] : ours) {
        ASSERT_TRUE(expected.count(address))
            << std::hex << address << " is no instruction boundary of objdump";
        ASSERT_TRUE(gdb.count(address)) << std::hex << address;
        EXPECT_EQ(gdb.at(address), place.file + ":" + std::to_string(place.line))
            << "at " << std::hex << address;
        ++compared;
    }
    auto inRow = [&rows](uint32_t address) {
        return std::any_of(rows.begin(), rows.end(), [address](const auto& row) {
            return address >= row.first && address < row.second;
        });
    };
    for (const auto& [address, place] : expected) {
        if ((place.file == "main.c" || place.file == "util.c") && inRow(address)) {
            EXPECT_TRUE(ours.count(address)) << std::hex << address << " (" << place.file << ":" << std::dec
                                             << place.line << ") is missing from the listing";
        }
    }
    EXPECT_GT(compared, 50);
}

INSTANTIATE_TEST_SUITE_P(Programs, MixedListingObjdumpTest,
                         ::testing::Values("be_O0", "be_O2", "le_O0", "le_O2", "le_O0_strict",
                                           "le_O2_strict"));

}  // namespace
