/*
 * Answers the code view's questions about a program from one small table, so that a test can work
 * out expected addresses by hand. The constructor writes the source files to disk and fills the
 * rows; position lookups and per-file maps then scan those rows, while code reads generate their
 * words on the fly. The ranges of the whole unit are written out again as constants and must be
 * kept in step with the rows. Tests steer the target through its public fields, and some calls
 * leave their record there.
 */
#pragma once
// A program for the code view's tests, without a probe: two source files of one unit with their
// line tables, their code in a fake target memory of known instructions, a stop PC, call frames
// and a target that can fail its reads.

#include "views/code/CodeViewModel.h"

#include "foundation/Error.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace code_test {

namespace fs = std::filesystem;

constexpr uint16_t kNop = 0x0009;
constexpr uint16_t kMovR0 = 0xE001;  // MOV #1,R0

// One line-table row: a source line (1-based) and its code.
struct SRow {
    int file;
    int line;
    uint32_t address;
    uint32_t length;
};

// Unit 0: file 1 "main.c" (30 lines, code on lines 5..20 at 0x1000, 8 bytes each) and file 2
// "util.c" (20 lines, code on lines 3..10 at 0x2000). Memory outside the units reads as NOPs.
class CFakeProgram final : public ICodeTarget {
public:
    explicit CFakeProgram(const fs::path& dir)
    {
        fs::create_directories(dir);
        files[1] = CFileName(WriteSource(dir / "main.c", 30, "main"));
        files[2] = CFileName(WriteSource(dir / "util.c", 20, "util"));
        for (int line = 5; line <= 20; ++line)
            rows.push_back({1, line, 0x1000 + 8u * static_cast<uint32_t>(line - 5), 8});
        for (int line = 3; line <= 10; ++line)
            rows.push_back({2, line, 0x2000 + 8u * static_cast<uint32_t>(line - 3), 8});
    }

    static std::string WriteSource(const fs::path& path, int lines, const char* name)
    {
        std::ofstream out(path, std::ios::binary);
        for (int line = 1; line <= lines; ++line)
            out << name << " line " << line << "\n";
        return path.string();
    }

    const SRow* RowOf(uint32_t address) const
    {
        for (const SRow& row : rows)
            if (address >= row.address && address < row.address + row.length)
                return &row;
        return nullptr;
    }
    // Returns 0 for a line without code, which is no address of the rows built above.
    uint32_t AddressOfLine(int file, int line) const
    {
        for (const SRow& row : rows)
            if (row.file == file && row.line == line)
                return row.address;
        return 0;
    }

    // ---- ICodeTarget
    bool HasProgram() override { return program; }
    bool IsHalted() override { return halted; }
    bool IsStoppedWithProgram() override { return halted && program; }
    uint32_t GetStopPc() override { return pc; }
    void ReadCode(CMemoryChunk& image) override
    {
        // Counted before the failure check, so reads holds attempts, failed ones included.
        ++reads;
        if (failReads)
            throw CError(ERR_FILE_IO);
        for (SMemoryBlock* block = image.GetFirstBlock(); block; block = image.GetNextBlock(block)) {
            uint8_t* data = block->GetData();
            // Each step writes two bytes, so block sizes must be even.
            for (uint32_t i = 0; i < block->GetSize(); i += 2) {
                // Only the word that starts exactly at moveAt becomes the MOV. It is stored high
                // byte first, as E0 01.
                const uint16_t word = block->GetStart() + i == moveAt ? kMovR0 : kNop;
                data[i] = static_cast<uint8_t>(word >> 8);
                data[i + 1] = static_cast<uint8_t>(word);
            }
        }
    }
    uint32_t ReadRegister(int) override { return 0; }
    int FindFpscr() override { return -1; }
    int GetPcRegisterIndex() override { return 16; }
    void SetCodeStepMode(bool code) override { codeStepMode = code; }
    int GetCallFrameCount() override { return static_cast<int>(frames.size()); }
    int GetSelectedCallFrame() override { return selectedFrame; }
    // A level outside the frames, negative ones included, makes at() throw std::out_of_range.
    uint32_t GetCallFrameLineAddress(int level) override { return frames.at(static_cast<size_t>(level)); }
    // Hands out the address of a member that the next call overwrites; null when the PC lies in no
    // row or no program is loaded.
    const SSourcePosition* GetStopPosition() override
    {
        stopPosition = SSourcePosition();
        stopPosition.address = pc;
        return FindSourcePosition(stopPosition) ? &stopPosition : nullptr;
    }
    // On failure the position stays as the caller passed it.
    bool FindSourcePosition(SSourcePosition& position) override
    {
        const SRow* row = program ? RowOf(position.address) : nullptr;
        if (!row)
            return false;
        position.unit = 0;
        position.file = row->file;
        position.line = row->line;
        return true;
    }
    bool FindSourcePositionInUnit(SSourcePosition& position, int unit) override
    {
        return unit == 0 && FindSourcePosition(position);
    }
    // The mask is ignored, and the unit is set to 0 even when the address is in no row.
    bool FindUnitOfMaskedAddress(SUnitAddress& unitAddress, uint32_t) override
    {
        unitAddress.unit = 0;
        return RowOf(unitAddress.address) != nullptr;
    }
    CFileName* GetSourceFile(const SSourcePosition& position) override
    {
        const auto found = files.find(position.file);
        return position.unit == 0 && found != files.end() ? &found->second : nullptr;
    }
    void MarkSourceFileNotFound(const SSourcePosition& position) override
    {
        notFound.push_back(position.file);
    }
    // The caller chooses the file through the map's file number, which is read after Clear and so
    // has to survive it.
    void FillSourceCodeMap(CMixedCodeMap& map) override
    {
        map.Clear();
        for (const SRow& row : rows)
            if (row.file == map.GetFileNumber())
                map.Insert(SMixedCodeRange{static_cast<uint32_t>(row.line), 0, row.address, row.length});
    }
    // Must match the rows of the constructor: 16 lines and 8 lines of 8 bytes each.
    void GetUnitCodeRanges(CMixedCodeMap& map) override
    {
        map.Clear();
        map.Insert(SMixedCodeRange{0, 0, 0x1000, 16 * 8});
        map.Insert(SMixedCodeRange{0, 0, 0x2000, 8 * 8});
    }
    void FillStatementAddresses(CCodeAddressList& list, int) override
    {
        list.Clear();
        for (const SRow& row : rows)
            list.Insert(row.address);
    }
    // Adds to the image without clearing it, unlike the fills above.
    void AddUnitCodeRanges(CMemoryChunk& image, int) override
    {
        image.InsertAlignedRange(0x1000, 16 * 8);
        image.InsertAlignedRange(0x2000, 8 * 8);
    }

    std::map<int, CFileName> files;
    std::vector<SRow> rows;
    // When false, address lookups through FindSourcePosition fail too, though the rows stay in
    // place.
    bool program = true;
    bool halted = true;
    bool failReads = false;
    bool codeStepMode = false;
    uint32_t pc = 0;
    // The default is odd, so it matches no word of a block that starts at an even address.
    uint32_t moveAt = ~0u;
    std::vector<uint32_t> frames;  // the line address of each frame, innermost first
    int selectedFrame = 0;
    int reads = 0;
    std::vector<int> notFound;
    SSourcePosition stopPosition;
};

}  // namespace code_test
