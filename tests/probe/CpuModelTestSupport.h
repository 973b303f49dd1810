#pragma once
// Helpers shared by the tests of the CPU definition reader and the register model: a CPU folder
// of their own, CPU definition files written from lines, and the code of a CError.

#include "foundation/Error.h"
#include "probe/CpuDefinition.h"
#include "probe/TargetRegister.h"
#include "support/ErrorCode.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// Every keyword once, with values that differ from the start-up values where they can.
inline std::vector<std::string> CompleteCpuDefinition()
{
    return {
        "CPU TestCpu",
        "CORE 2",
        "CPU_ID 0A10 FFFF 2",
        "CORE_EX 0",
        "FPU TRUE",
        "DSP FALSE",
        "REG_LIST GS SH2",
        "REG_LIST2 DR",
        "REG_FIELD SR T 0 1 IMASK 4 4",
        "CPU_ENDIAN BOTH",
        "CPU_BOOT 1",
        "ASE_ENDIAN BOTH",
        "ASE_MON_B big.mon",
        "ASE_MON_L little.mon",
        "ASE_BOOT 113025",
        "ASE_BREAK 3",
        "ASE_RUN 2",
        "BIG_ENDIAN TRUE",
        "JTAG_CLOCK 2",
        "SYS_CLOCK 20000000",
        "PLL_MULT 8",
        "RUN_WAIT 12",
        "CACHE 0xFF00001C 0xA0000000 8 0x800",
        "TRACE 0 0",
        "BRK_FORM 2 0 4 4 4 4",
        "BRK_TYPE 0 2 0 4 4 4 4",
        "BRK_STEP 0 1 2 3 4 5 6 7 8 9 10 11",
        "BRK_USER 0 1 2 3 4 5 6 7 8 9 10 11",
        "BRK_SOFT 0x003B 0",
    };
}

// A CPU folder in the temporary directory, emptied of settings and register model on entry and
// on exit.
class CCpuFolder {
public:
    CCpuFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tevrin-cpu-XXXXXX";
        directory = mkdtemp(pattern.data()) ? pattern : std::string();
        SetCpuDirectory(directory + "/");
        Reset();
    }
    ~CCpuFolder()
    {
        Reset();
        std::error_code error;
        std::filesystem::remove_all(directory, error);
    }

    void Write(const std::string& fileName, const std::vector<std::string>& lines) const
    {
        std::ofstream out(directory + "/" + fileName, std::ios::binary);
        for (const std::string& line : lines)
            out << line << "\r\n";
    }

    static void Reset()
    {
        ResetCpuSettings();
        ClearRegisterModel();
        for (uint32_t keyword = 0; keyword < CPU_KEYWORD_COUNT; ++keyword)
            SetCpuKeywordHandler(keyword, nullptr);
        SetCpuDefinitionClearHook(nullptr);
    }

    std::string directory;
};
