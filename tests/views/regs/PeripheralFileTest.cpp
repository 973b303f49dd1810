// The peripheral file reader without a display: the scanning rules, the "Reserved" fields that
// fill the bits no field names, the lines that stop the read with their line numbers, the file's
// path from the CPU folder and the CPU's display name, and the peripheral file of every sample CPU.

#include "views/regs/core/PeripheralFile.h"
#include "probe/CpuModelTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

// Fields as "name msb-lsb" words.
std::string Fields(const SPeripheralRegister& reg)
{
    std::string text;
    for (const SPeripheralField& field : reg.fields)
        text += (text.empty() ? "" : " ") + field.name + " " + std::to_string(field.Msb()) + "-" +
            std::to_string(field.position);
    return text;
}

TEST(PeripheralFile, ModulesRegistersAndFieldsWithReservedGaps)
{
    const SPeripheralFileResult result = ReadPeripheralText("// Timer unit\r\n"
                                                            "[CMT channel 0] // compare match timer\r\n"
                                                            "CMCSR0, 0xFFFEC002, 16  // control/status\r\n"
                                                            "  CMF, 7, 1 // compare match flag\r\n"
                                                            "  CKS, 1, 2\r\n"
                                                            "CMCNT0,0xFFFEC004,16\r\n"
                                                            "\r\n"
                                                            "[Port A]\n"
                                                            "PA DR, 0xFFFE3800, 8\n"
                                                            "\tPA7 PA6, 7, 2\n"
                                                            "\tPA3, 3, 1 // one bit\n"
                                                            "PAIOR,0xFFFE3804,32\n"
                                                            "  ALL, 31, 32\n");
    EXPECT_EQ(result.errorLine, 0);
    ASSERT_EQ(result.modules.size(), 2u);
    const SPeripheralModule& cmt = result.modules[0];
    EXPECT_EQ(cmt.name, "CMT channel 0");
    EXPECT_EQ(cmt.description, " compare match timer");
    ASSERT_EQ(cmt.registers.size(), 2u);
    EXPECT_EQ(cmt.registers[0].address, 0xFFFEC002u);
    EXPECT_EQ(cmt.registers[0].size, EPeripheralSize::Word);
    EXPECT_EQ(cmt.registers[0].description, " control/status");
    EXPECT_EQ(Fields(cmt.registers[0]), "Reserved 15-8 CMF 7-7 Reserved 6-2 CKS 1-0");
    EXPECT_EQ(cmt.registers[0].fields[1].description, " compare match flag");
    EXPECT_TRUE(cmt.registers[1].fields.empty());  // a register without field lines gets none

    const SPeripheralModule& port = result.modules[1];
    ASSERT_EQ(port.registers.size(), 2u);
    EXPECT_EQ(port.registers[0].name, "PA DR");  // the first token runs up to the comma
    EXPECT_EQ(Fields(port.registers[0]), "PA7 PA6 7-6 Reserved 5-4 PA3 3-3 Reserved 2-0");
    EXPECT_EQ(Fields(port.registers[1]), "ALL 31-0");  // all 32 bits: nothing reserved
    EXPECT_EQ(port.registers[1].size, EPeripheralSize::Long);
}

TEST(PeripheralFile, ScanningRulesForNamesNumbersAndDescriptions)
{
    const SPeripheralFileResult result = ReadPeripheralText(
        "[Timer unit\n"  // no closing bracket: the rest of the line
        "   // an indented comment\n"
        "R1, 256 8 extra words // first\n"  // decimal numbers; tokens before "//" are ignored
        "R2,0X104,0x20 //second\n"          // hexadecimal after 0X or 0x
        ",,\tF, 0x1F, 0x20 // all bits\n"   // commas and tabs before a field's name
        "[Port] ignored // the port\n");
    EXPECT_EQ(result.errorLine, 0);
    ASSERT_EQ(result.modules.size(), 2u);
    EXPECT_EQ(result.modules[0].name, "Timer unit");
    EXPECT_EQ(result.modules[0].description, "");
    ASSERT_EQ(result.modules[0].registers.size(), 2u);
    const SPeripheralRegister& r1 = result.modules[0].registers[0];
    EXPECT_EQ(r1.address, 256u);
    EXPECT_EQ(r1.size, EPeripheralSize::Byte);
    EXPECT_EQ(r1.description, " first");
    const SPeripheralRegister& r2 = result.modules[0].registers[1];
    EXPECT_EQ(r2.address, 0x104u);
    EXPECT_EQ(r2.size, EPeripheralSize::Long);
    EXPECT_EQ(r2.description, "second");
    EXPECT_EQ(Fields(r2), "F 31-0");
    EXPECT_EQ(r2.fields[0].description, " all bits");
    EXPECT_EQ(result.modules[1].name, "Port");
    EXPECT_EQ(result.modules[1].description, " the port");
}

TEST(PeripheralFile, TheFirstLineThatBreaksARuleStopsTheRead)
{
    const std::string head = "[M]\nR8,0x100,8\n";  // lines 1 and 2
    struct SCase {
        const char* text;
        int line;
    } cases[] = {
        {"R 0x104 8\n", 3},         // no comma after the name
        {"R,0x102,32\n", 3},        // 32 bits at an address not a multiple of 4
        {"R,0x101,16\n", 3},        // 16 bits at an odd address
        {"R,0x104,24\n", 3},        // no such size
        {"R,0x104\n", 3},           // no size
        {"  F,8,1\n", 3},           // above bit 7
        {"  F,7,1\n  G,7,1\n", 4},  // overlap
        {"  F,3,1\n  G,5,1\n", 4},  // wrong order
        {"  F,2,4\n", 3},           // wider than msb + 1
        {"  F,7,0\n", 3},           // width 0
        {"  F,7\n", 3},             // no width
        {"  F,7,8\n  G,0,1\n", 4},  // every bit already taken
    };
    for (const SCase& c : cases) {
        const SPeripheralFileResult result = ReadPeripheralText(head + c.text + "  LATE,0,1\n");
        EXPECT_EQ(result.errorLine, c.line) << c.text;
        ASSERT_EQ(result.modules.size(), 1u) << c.text;  // what came before stays
    }
    // A failed read gives the open register no closing "Reserved" field; a finished one does.
    SPeripheralFileResult failed = ReadPeripheralText(head + "  F,7,2\n  G,7,1\n");
    EXPECT_EQ(failed.errorLine, 4);
    EXPECT_EQ(Fields(failed.modules[0].registers[0]), "F 7-6");
    SPeripheralFileResult ended = ReadPeripheralText(head + "  F,7,2");
    EXPECT_EQ(ended.errorLine, 0);
    EXPECT_EQ(Fields(ended.modules[0].registers[0]), "F 7-6 Reserved 5-0");

    // Before any module a register fails; before any register a field fails.
    EXPECT_EQ(ReadPeripheralText("\n// note\nR,0x100,8\n").errorLine, 3);
    EXPECT_EQ(ReadPeripheralText("[M]\n  F,1,1\n").errorLine, 2);
    // A line of more than 1023 characters is read as two lines.
    EXPECT_EQ(ReadPeripheralText("[M]\n" + std::string(1023, '/') + "x\n").errorLine, 3);
    EXPECT_EQ(PeripheralFileErrorText(12), "Peripheral File Error at line = 12");
}

TEST(PeripheralFile, ThePathComesFromTheFolderAndTheDisplayName)
{
    CCpuFolder folder;
    std::filesystem::copy_file(TEVRIN_SOURCE_DIR "/cpu/monDsp_B.mon", folder.directory + "/monDsp_B.mon");
    for (const char* cpu : {"SH-7206", "..", "a\\b"}) {
        std::vector<std::string> lines;
        std::ifstream sample(TEVRIN_SOURCE_DIR "/cpu/Dsp.cpu");
        for (std::string line; std::getline(sample, line);)
            lines.push_back(line.rfind("CPU ", 0) == 0 ? "CPU " + std::string(cpu) : line);
        folder.Write("Plain.cpu", lines);
        LoadCpuDefinition("Plain");
        ASSERT_EQ(std::string(GetCpuDisplayName()), cpu);
        std::string path;
        const bool refused = std::string(cpu) != "SH-7206";
        EXPECT_EQ(PeripheralFilePath(path), !refused) << cpu;
        EXPECT_EQ(LoadPeripheralFile().nameRefused, refused) << cpu;
        if (!refused) {
            EXPECT_EQ(path, folder.directory + "/SH-7206.tvp");
            EXPECT_TRUE(LoadPeripheralFile().modules.empty());  // a missing file: no modules, no error
            folder.Write("SH-7206.tvp", {"[TMU]", "TCNT0,0xFFD8000C,32"});
            const SPeripheralFileResult result = LoadPeripheralFile();
            EXPECT_EQ(result.errorLine, 0);
            ASSERT_EQ(result.modules.size(), 1u);
            EXPECT_EQ(result.modules[0].registers[0].address, 0xFFD8000Cu);
        }
    }
}

TEST(PeripheralFile, EverySampleCpuHasAFileTheReaderTakesWhole)
{
    // Each CPU definition of the sample folder finds its peripheral file by its display name.
    std::set<std::string> named;
    for (const char* cpu : {"4Big", "4ALittle", "2AFpu", "Dsp", "4ADual"}) {
        SCOPED_TRACE(cpu);
        CCpuFolder::Reset();
        SetCpuDirectory(TEVRIN_SOURCE_DIR "/cpu/");
        LoadCpuDefinition(cpu);
        std::string path;
        ASSERT_TRUE(PeripheralFilePath(path));
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
        named.insert(std::filesystem::path(path).filename().string());
        const SPeripheralFileResult result = LoadPeripheralFile();
        EXPECT_EQ(result.errorLine, 0);
        EXPECT_GE(result.modules.size(), 2u);
        // Every register has an address of its size, and fields that cover it exactly once.
        std::set<uint32_t> addresses;
        for (const SPeripheralModule& module : result.modules) {
            EXPECT_FALSE(module.registers.empty()) << module.name;
            for (const SPeripheralRegister& reg : module.registers) {
                const uint32_t bits = 8u << static_cast<unsigned>(reg.size);
                EXPECT_EQ(reg.address % (bits / 8), 0u) << reg.name;
                EXPECT_TRUE(addresses.insert(reg.address).second) << reg.name << " shares its address";
                if (reg.fields.empty())
                    continue;
                uint32_t next = bits;
                for (const SPeripheralField& field : reg.fields) {
                    EXPECT_EQ(field.Msb() + 1, next) << reg.name << " " << field.name;
                    next = field.position;
                }
                EXPECT_EQ(next, 0u) << reg.name;
            }
        }
    }
    CCpuFolder::Reset();
    // No peripheral file in the folder lacks its CPU.
    for (const auto& entry : std::filesystem::directory_iterator(TEVRIN_SOURCE_DIR "/cpu"))
        if (entry.path().extension() == ".tvp") {
            EXPECT_TRUE(named.count(entry.path().filename().string())) << entry.path();
        }
}

}  // namespace
