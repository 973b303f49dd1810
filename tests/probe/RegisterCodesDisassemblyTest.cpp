// The instruction words the register model sends to the target (monitor loads and stores, the
// uploaded sequences and the read-list sections), taken from the requests it really sends and
// disassembled by sh-elf-objdump: each must be the instruction that reaches its register.

#include "CpuModelTestSupport.h"
#include "FakeTransport.h"
#include "foundation/ToolRunner.h"
#include "support/ObjdumpImage.h"
#include "support/RequiredTool.h"

#include "probe/Link.h"
#include "probe/ProbeCommandBuffer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

using Bytes = CFakeTransport::Bytes;

struct SWordCheck {
    uint16_t word;
    std::string expected;  // objdump's text with blanks for tabs
    // Names the register and direction, or the list section, in a failure message.
    std::string origin;
};

// The instruction texts objdump gives for the words, in order.
std::vector<std::string> Disassemble(const std::vector<SWordCheck>& words, const char* machine)
{
    std::vector<uint8_t> image;
    for (const SWordCheck& check : words) {
        // Words are laid out most significant byte first, the order in which the requests carry
        // them.
        image.push_back(uint8_t(check.word >> 8));
        image.push_back(uint8_t(check.word));
    }
    // The machine name is part of the path passed along, which keeps the sh4 and sh-dsp images
    // apart.
    std::vector<std::string> texts;
    for (const auto& [offset, text] :
         ObjdumpImage(image, machine, true, std::string(TEVRIN_BINARY_DIR) + "/register-codes-" + machine))
        texts.push_back(text);
    return texts;
}

void ExpectDisassembly(const std::vector<SWordCheck>& words, const char* machine)
{
    const std::vector<std::string> texts = Disassemble(words, machine);
    // Must stop here on a mismatch: the loop indexes both lists by the same position.
    ASSERT_EQ(texts.size(), words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", words[i].word);
        EXPECT_EQ(texts[i], words[i].expected) << words[i].origin << " word " << hex;
    }
}

std::string Lower(std::string text)
{
    // The cast to unsigned char is needed because tolower is undefined for negative char values.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The load (write) and store (read) that reach one 32-bit register, as the monitor runs them with
// R4 on the value's slot (and R5 just past it for the pre-decrement stores).
std::pair<std::string, std::string> MoveTexts(const std::string& name)
{
    const std::string reg = Lower(name);
    // Both banks use the same names in the instruction: FR5 and XF5 each give fr5, and for XF5 it
    // is a preceding frchg that selects the other bank.
    if (name.rfind("FR", 0) == 0 || name.rfind("XF", 0) == 0) {
        const std::string single = "fr" + name.substr(2);
        return {"fmov @r4," + single, "fmov " + single + ",@r4"};
    }
    if (name == "FPUL" || name == "FPSCR" || name == "DSR")
        return {"lds.l @r4+," + reg, "sts.l " + reg + ",@-r5"};
    if (name.find("_BANK") != std::string::npos || name == "SSR" || name == "SPC" || name == "DBR" ||
        name == "SGR" || name == "RS" || name == "RE" || name == "MOD")
        return {"ldc.l @r4+," + reg, "stc.l " + reg + ",@-r5"};
    // Whatever matched no test above ends here, so a new kind of register needs its own branch or
    // it will be expected to use movs.l.
    return {"movs.l @r4," + reg, "movs.l " + reg + ",@r4"};  // DSP data registers
}

// -17 is 0xFFFFFFEF and swap.w turns it into 0xFFEFFFFF, a mask that clears bit 20 of FPSCR, the
// transfer size bit, so that fmov moves 32 bits and not a pair. R3 keeps the old FPSCR for the
// restore after the move.
const std::vector<std::string> FpuPrologue = {"mov #-17,r1", "swap.w r1,r1", "sts fpscr,r3",
                                              "mov r3,r2",   "and r1,r2",    "lds r2,fpscr"};
// 16 shifted left by 8 is 0x1000, bit 12 of SR, which enables the DSP instructions. R3 keeps the
// old SR.
const std::vector<std::string> DspPrologue = {"mov #16,r1", "shll8 r1", "stc sr,r3",
                                              "mov r3,r2",  "or r1,r2", "ldc r2,sr"};

class RegisterCodesDisassemblyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveTool("sh-elf-objdump"))
            TEVRIN_SKIP_WITHOUT("sh-elf-objdump is not installed");
        CCpuFolder::Reset();
        fake.Install();
        fake.open = false;
        OpenProbeLink(false);
        CCommandBuffer line;
        // These two lines build the register model the tests loop over; a group left out here
        // would go unchecked without any failure.
        line.SetLine("GS SH2 GB SH3 SH4 FS FG FX DSP");
        ASSERT_TRUE(ReadRegisterListLine(line));
        line.SetLine("DR XD");
        ASSERT_TRUE(ReadRegisterList64Line(line));
    }
    void TearDown() override
    {
        CloseProbeLink();
        CCpuFolder::Reset();
    }

    // The instruction words of one register request (monitor code or uploaded sequences).
    static std::vector<uint16_t> WordsOf(const Bytes& request)
    {
        std::vector<uint16_t> words;
        // The short form: the opcode is followed directly by its single instruction word.
        if (request[0] == 0x98 || request[0] == 0x99)
            return {uint16_t(request[1] << 8 | request[2])};
        // Otherwise blocks follow from byte 1: an opcode, a word count and that many words. 0xCC
        // ends the request only in the place of an opcode; the same value inside a block is
        // stepped over.
        for (size_t i = 1; i < request.size();) {
            const uint8_t opcode = request[i];
            if (opcode == 0xCC)
                break;
            const size_t count = request[i + 1];
            for (size_t k = 0; k < count; ++k)
                words.push_back(uint16_t(request[i + 2 + 2 * k] << 8 | request[i + 3 + 2 * k]));
            // A 0x9B block has four more bytes after its words. With 8 words it takes 2 + 16 + 4 =
            // 22 bytes; without the extra 4 the next opcode would be read from the wrong place.
            i += 2 + 2 * count + (opcode == 0x9B ? 4 : 0);
        }
        return words;
    }

    // The words of a request with the texts they must disassemble to.
    static void AddRequest(std::vector<SWordCheck>& checks, const Bytes& request, const std::string& group,
                           const std::vector<std::string>& moves, const std::string& origin)
    {
        // The whole wrapping is repeated for each move. One FG register gives 6 + 1 + 1 = 8 words
        // and one FX register 9, so a DR pair needs 16 and an XD pair 18.
        std::vector<std::string> expected;
        for (const std::string& move : moves) {
            if (group == "FG" || group == "FX" || group == "DR" || group == "XD") {
                expected.insert(expected.end(), FpuPrologue.begin(), FpuPrologue.end());
                // Comes after the prologue has saved FPSCR, so restoring it from R3 also switches
                // the bank back and no second frchg is needed.
                if (group == "FX" || group == "XD")
                    expected.push_back("frchg");
                expected.push_back(move);
                expected.push_back("lds r3,fpscr");
            } else if (group == "DSP") {
                expected.insert(expected.end(), DspPrologue.begin(), DspPrologue.end());
                expected.push_back(move);
                expected.push_back("ldc r3,sr");
            } else {
                expected.push_back(move);
            }
        }
        const std::vector<uint16_t> words = WordsOf(request);
        // A failure returns from this helper only; the caller carries on with the next request,
        // and no words of this one are added.
        ASSERT_EQ(words.size(), expected.size()) << origin;
        for (size_t i = 0; i < words.size(); ++i)
            checks.push_back({words[i], expected[i], origin});
    }

    std::string GroupOf32(uint32_t index) const
    {
        // The first matching group wins. SH2A is passed over so that a register also listed there
        // is reported under its other group, which is what decides the expected wrapping. A
        // register in no other group gives an empty string and is treated as a bare move.
        for (uint32_t group = 0; group < GetRegisterGroupCount(); ++group)
            if (IsRegisterInGroup(group, GetRegisterName(index), GetRegisterNameLength(index)) &&
                std::strcmp(GetRegisterGroupName(group), "SH2A") != 0)
                return GetRegisterGroupName(group);
        return "";
    }

    CFakeTransport fake;
};

TEST_F(RegisterCodesDisassemblyTest, AccessCodesAndUploadedSequencesAreTheRegistersMoves)
{
    // Collected per machine, since the DSP moves are disassembled as sh-dsp and the rest as sh4.
    // Each list goes to objdump once at the end, not once per register.
    std::vector<SWordCheck> sh4, dsp;
    for (uint32_t i = 0; i < GetRegisterCount(); ++i) {
        const std::string name = GetRegisterName(i);
        const std::string group = GroupOf32(i);
        if (group == "GS" || group == "SH2")
            continue;  // reached by the probe's register numbers, not by instructions
        // Leaves exactly the write request at index 0 and the read request at index 1.
        fake.writes.clear();
        WriteRegister(i, 0x12345678);
        // The reply must be queued before the read, which takes it within the same call. Its value
        // does not matter, as only the request is examined.
        fake.Reply({0, 0, 0, 0});
        ReadRegister(i);
        ASSERT_EQ(fake.writes.size(), 2u) << name;
        const auto [load, store] = MoveTexts(name);
        std::vector<SWordCheck>& checks = group == "DSP" ? dsp : sh4;
        AddRequest(checks, fake.writes[0], group, {load}, name + " write");
        AddRequest(checks, fake.writes[1], group, {store}, name + " read");
    }
    for (uint32_t i = 0; i < GetRegister64Count(); ++i) {
        const std::string name = GetRegister64Name(i);
        // DR4, for example, is checked as fr4 followed by fr5, the halves being moved one at a
        // time.
        const int n = std::stoi(name.substr(2));
        const std::string high = "fr" + std::to_string(n), low = "fr" + std::to_string(n + 1);
        fake.writes.clear();
        WriteRegister64(i, 1, 2);
        fake.Reply({0, 0, 0, 0, 0, 0, 0, 0});
        ReadRegister64(i);
        ASSERT_EQ(fake.writes.size(), 2u) << name;
        const std::string group = name.substr(0, 2);
        AddRequest(sh4, fake.writes[0], group, {"fmov @r4," + high, "fmov @r4," + low}, name + " write");
        AddRequest(sh4, fake.writes[1], group, {"fmov " + high + ",@r4", "fmov " + low + ",@r4"},
                   name + " read");
    }
    ExpectDisassembly(sh4, "sh4");
    ExpectDisassembly(dsp, "sh-dsp");
}

TEST_F(RegisterCodesDisassemblyTest, ReadListSectionsRunTheRegistersStoresBetweenSaveAndRestore)
{
    // The upload is skipped for a list that is not dirty, so mark it to be sure of a request.
    MarkRegisterListDirty();
    UploadRegisterListIfDirty();
    ASSERT_FALSE(fake.writes.empty());
    // A reference into fake.writes: no further request may be sent while it is in use, as a new
    // entry could move the vector's contents.
    const Bytes& list = fake.writes[0];

    // The stores of the 0x03 sections, in list order, are the read moves of the registers reached
    // by instructions, in model order (64-bit registers as their two halves).
    std::vector<std::string> stores;
    for (uint32_t i = 0; i < GetRegisterCount(); ++i) {
        const std::string group = GroupOf32(i);
        if (group != "GS" && group != "SH2")
            stores.push_back(MoveTexts(GetRegisterName(i)).second);
    }
    for (uint32_t i = 0; i < GetRegister64Count(); ++i) {
        const int n = std::stoi(std::string(GetRegister64Name(i)).substr(2));
        stores.push_back("fmov fr" + std::to_string(n) + ",@r4");
        stores.push_back("fmov fr" + std::to_string(n + 1) + ",@r4");
    }

    // Unlike the uploaded sequences, these store the old FPSCR or SR at @R4 instead of keeping it
    // in R3, and the 0x05 section loads it back from there.
    const std::vector<std::vector<std::string>> befores = {
        {"mov #-17,r1", "swap.w r1,r1", "sts fpscr,r2", "mov.l r2,@r4", "and r1,r2", "lds r2,fpscr"},
        {"mov #-17,r1", "swap.w r1,r1", "sts fpscr,r2", "mov.l r2,@r4", "and r1,r2", "lds r2,fpscr", "frchg"},
        {"mov #16,r1", "shll8 r1", "stc sr,r2", "mov.l r2,@r4", "or r1,r2", "ldc r2,sr"},
    };
    std::vector<SWordCheck> sh4, dsp;
    size_t store = 0;
    bool inDsp = false;
    // Sections start at byte 3 and run up to a kind of 0x00. Each has a kind, a word count and the
    // words, so a section of 6 words takes 14 bytes.
    for (size_t i = 3; i < list.size() && list[i] != 0x00;) {
        const uint8_t kind = list[i];
        const size_t count = list[i + 1];
        std::vector<uint16_t> words;
        for (size_t k = 0; k < count; ++k)
            words.push_back(uint16_t(list[i + 2 + 2 * k] << 8 | list[i + 3 + 2 * k]));
        i += 2 + 2 * count;
        if (kind == 0x06) {
            // Which prologue it is decides the machine of the words that follow.
            inDsp = words[0] == 0xE110;
            // The two FPU prologues differ only by the final frchg, so the length, 7 words or 6,
            // tells them apart.
            const auto& expected = inDsp ? befores[2] : befores[words.size() == 7 ? 1 : 0];
            ASSERT_EQ(words.size(), expected.size());
            for (size_t k = 0; k < words.size(); ++k)
                (inDsp ? dsp : sh4).push_back({words[k], expected[k], "section 06"});
        } else if (kind == 0x05) {
            ASSERT_EQ(words.size(), 1u);
            (inDsp ? dsp : sh4)
                .push_back({words[0], inDsp ? "ldc.l @r4+,sr" : "lds.l @r4+,fpscr", "section 05"});
            // The restore ends the DSP part; stores that follow without a prologue are again
            // checked as sh4.
            inDsp = false;
        } else if (kind == 0x03) {
            for (uint16_t word : words) {
                // Guards the index below if the list holds more stores than the model has
                // registers to read.
                ASSERT_LT(store, stores.size());
                (inDsp ? dsp : sh4).push_back({word, stores[store++], "section 03"});
            }
        } else {
            // The one other kind expected; its words are skipped, not disassembled.
            EXPECT_EQ(kind, 0x01);
        }
    }
    // Catches the opposite case, registers whose stores are missing from the list.
    EXPECT_EQ(store, stores.size());
    ExpectDisassembly(sh4, "sh4");
    ExpectDisassembly(dsp, "sh-dsp");
}

}  // namespace
