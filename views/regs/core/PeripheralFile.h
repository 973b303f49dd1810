#pragma once
// The peripheral file of a CPU (".tvp" in the CPU folder, named after the CPU's display name): the
// on-chip peripheral modules, their registers and the bit fields of each register, read without
// any widget into a tree the peripheral pane shows.
//
// A text file of lines (a line longer than 1023 characters is read as several; CR and LF end a
// line). Blanks, tabs and commas separate tokens; the first token of a line runs up to the first
// comma, so a name may hold blanks:
//   [Module name]            // description
//   REGISTER, address, size  // description      (in column 0; size 8, 16 or 32)
//     FIELD, msb, width      // description      (indented; fields from the highest bit down)
// Numbers are decimal, or hexadecimal after "0x". A first token beginning with "//" makes the line
// a comment. Bits no field names become "Reserved" fields. The first line that breaks a rule stops
// the read; what was read before it stays.

#include <cstdint>
#include <string>
#include <vector>

struct SPeripheralField {
    std::string name;
    uint32_t position = 0;  // least significant bit
    uint32_t width = 0;
    std::string description;
    uint32_t Msb() const { return position + width - 1; }
};

enum class EPeripheralSize : uint8_t { Byte = 0, Word = 1, Long = 2 };

struct SPeripheralRegister {
    std::string name;
    uint32_t address = 0;
    EPeripheralSize size = EPeripheralSize::Byte;
    std::string description;
    std::vector<SPeripheralField> fields;
};

struct SPeripheralModule {
    std::string name;
    std::string description;
    std::vector<SPeripheralRegister> registers;
};

struct SPeripheralFileResult {
    std::vector<SPeripheralModule> modules;
    // 0 when the file was read to its end or did not open, else the 1-based number of the line
    // that failed.
    int errorLine = 0;
    // The CPU's display name cannot name a file in the CPU folder (a separator, "..", empty).
    bool nameRefused = false;
};

// Reads peripheral-file text line by line as the file reader does.
class CPeripheralFileReader {
public:
    // One line without its end; false when it breaks a rule.
    bool ParsePeripheralLine(const std::string& line);
    // Closes the open register's gap: the rest of its bits become a "Reserved" field.
    void Finish();
    std::vector<SPeripheralModule>& Modules() { return m_modules; }

private:
    void CloseRegisterGap();
    SPeripheralRegister* CurrentRegister();

    std::vector<SPeripheralModule> m_modules;
    bool m_hasRegister = false;
    bool m_registerHasField = false;
    int m_nextFreeBit = -1;
};

// Reads the text of a whole file (any mix of CR, LF and CR LF line ends).
SPeripheralFileResult ReadPeripheralText(const std::string& text);
// The path of the current CPU's peripheral file; false when the display name is refused.
bool PeripheralFilePath(std::string& path);
// Reads the current CPU's peripheral file; a file that does not open gives no modules, no error.
SPeripheralFileResult LoadPeripheralFile();
// "Peripheral File Error at line = %d" with the line number.
std::string PeripheralFileErrorText(int line);
