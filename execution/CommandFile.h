#pragma once
// Command files (".tvc", ".mvc"): small scripts of two-letter commands that set up the target
// before a program is downloaded or run: bus, clock and port registers written and read back,
// status bits polled in loops, waits, CPU registers set. Each context (0 for CPU0, 1 for CPU1) has
// its own file. The same files go unchanged to the flash-writer program and the module-file maker.
//
// The interpreter reads the whole file and compiles every line into 16-bit code words, resolves
// the labels, and only then runs the code against the target, so that a malformed file changes
// nothing on the target.
//
// Code word: bits 15-8 the operation (1 write memory, 2 write register, 3 read memory, 4 read
// register, 5 set variable, 6 add, 7 subtract, 8 AND, 9 OR, 10 XOR, 11 compare, 12 jump if,
// 13 jump, 14 wait), bits 5-4 the compare kind (equal, not equal, higher, higher or same), bits
// 3-2 the memory size (byte, word, long) or 1 for a 64-bit register, bit 1 set when the first
// operand is a variable, bit 0 when the second is. The operand words follow in operand order: a
// variable as 4 + 2 x its number (0 for the scratch destination of a read without one), a 32-bit
// constant as two words low half first, the value of WB/WW and the time of WT as one word, a
// register as its index in the register model, a 64-bit constant as four words least significant
// first, a label as its code position.
//
// The variables live in the code space behind the code: four scratch words, then two words per
// variable (low half first); they start at 0. A variable first named as the destination of a
// 64-bit register read takes two numbers (four words); 64-bit accesses to any other variable are
// refused, so that no access reaches past a variable's own storage.

#include "foundation/Containers.h"
#include "foundation/LineScanner.h"

#include <cstdint>
#include <string>
#include <unordered_map>

class IProgressMonitor;

// Growable arrays of plain words, grown N elements at a time.
template <class T, int N> using TArrayMemory = TCArrayList<T, N>;

// Names stored back to back in one byte buffer with a list of end offsets; a name's number is its
// position. Names are compared exactly (letter case counts); an index keeps look-ups in files with
// thousands of names linear.
class CNameList {
public:
    int32_t GetCount() const { return m_ends.GetCount(); }
    // The number of the name, -1 when it is not in the list.
    int32_t Find(const char* name, uint32_t length) const;
    // Appends the name and returns its number.
    int32_t Add(const char* name, uint32_t length);
    std::string GetName(int32_t number) const;

private:
    TArrayMemory<char, 256> m_text;
    TArrayMemory<uint32_t, 16> m_ends;
    std::unordered_map<std::string, int32_t> m_index;  // the first number of each name
};

// The compiled code, followed after linking by the variable storage.
class CCodeSpcae : public TArrayMemory<uint16_t, 256> { };

// Limits of the 16-bit code words: code positions and label numbers stay below 0xFFFF (the mark of
// an undefined label), variable operand words (4 + 2 x number) within 16 bits.
constexpr uint32_t kCommandFileCodeLimit = 0xFFFF;
constexpr uint32_t kCommandFileLabelLimit = 0xFFFF;
constexpr uint32_t kCommandFileVariableLimit = 32766;
// The longest wait a WT line can ask for.
constexpr uint32_t kCommandFileMaximumWaitMs = 5000;

class _CSetupFileReader : public CCommandFileReader {
public:
    _CSetupFileReader();

    // Compiles the line whose first token is the keyword of that index; false rejects the line.
    bool OnKeyword(uint32_t index) override;

    // Reads, links and runs the file: CError 35 when the path is empty or the file cannot be read,
    // 36 with the line number (from 1) for a rejected line, 37 with the label's name for a label
    // used and never defined; while running, the probe's errors and -1 when the monitor reports a
    // cancel. Nothing runs unless the whole file was read and linked.
    void Run(IProgressMonitor* monitor, const char* path);

    // The three phases one by one.
    void Read(IProgressMonitor* monitor, const char* path);
    void Link();
    void Execute(IProgressMonitor* monitor);

    // Compiles one line as the file reader would (blank and comment lines are accepted).
    bool CompileLine(const char* line);

    // The code words (after Link also the variable storage) and the code length.
    uint32_t GetCodeLength() const { return m_codeLength; }
    uint32_t GetCodeSpaceSize() const { return static_cast<uint32_t>(m_code.GetCount()); }
    uint16_t GetCodeWord(uint32_t position) const { return m_code[static_cast<int32_t>(position)]; }
    // The value of a variable after linking (its four words for one created by a 64-bit read);
    // false when no variable has the name.
    bool GetVariable(const char* name, uint64_t& value) const;
    // The scratch words of reads without a destination, as one 64-bit value.
    uint64_t GetScratch() const;
    bool GetCondition() const { return m_condition; }

private:
    struct SOperand;
    struct SLine;

    // Compile handlers, one per row of the command table; code is the row's code word.
    bool CompileWriteMemory(uint16_t code);
    bool CompileWriteRegister(uint16_t code);
    bool CompileSetVariable(uint16_t code);
    bool CompileReadMemory(uint16_t code);
    bool CompileReadRegister(uint16_t code);
    bool CompileArithmetic(uint16_t code);
    bool CompileCompare(uint16_t code);
    bool CompileJump(uint16_t code);
    bool CompileLabel(uint16_t code);
    bool CompileWait(uint16_t code);

    // Operand scanning.
    bool ScanOperand(SOperand& operand);
    bool ScanValueOrVariable(SOperand& operand, bool mayCreate, bool required);
    bool ScanDestination(SOperand& operand, bool wide);
    bool ScanRegister(uint16_t& index, bool& wide);
    bool ScanLabel(uint16_t& label);
    bool FindOrCreateVariable(SOperand& operand, bool mayCreate, bool wide);
    bool Commit(const SLine& line);

    // Execution handlers, indexed by the operation.
    void RunNothing(uint16_t word);
    void RunWriteMemory(uint16_t word);
    void RunWriteRegister(uint16_t word);
    void RunReadMemory(uint16_t word);
    void RunReadRegister(uint16_t word);
    void RunSetVariable(uint16_t word);
    void RunArithmetic(uint16_t word);
    void RunCompare(uint16_t word);
    void RunJumpIf(uint16_t word);
    void RunJump(uint16_t word);
    void RunWait(uint16_t word);

    uint16_t NextWord();
    uint32_t StorageIndex(uint16_t operandWord, uint32_t words) const;
    uint32_t FetchValue(bool variable);
    uint32_t FetchShortValue(bool variable);
    uint64_t FetchValue64(bool variable);
    uint32_t FetchDestination(uint32_t words);
    uint32_t LoadValue(uint32_t index) const;
    void StoreValue(uint32_t index, uint32_t value);

    using CompileHandler = bool (_CSetupFileReader::*)(uint16_t code);
    using RunHandler = void (_CSetupFileReader::*)(uint16_t word);
    struct SCommandRow {
        uint16_t code;
        CompileHandler compile;
    };
    static const SKeyword CommandKeywords[];
    static const SCommandRow CommandRows[];
    static const RunHandler OperationHandlers[];

    CNameList m_variableNames;
    TArrayMemory<uint8_t, 16> m_wideVariables;  // 1 for the first number of a 64-bit variable
    int32_t m_variablesBeforeLine = 0;          // variables an existing-variable operand may name
    CNameList m_labelNames;
    TArrayMemory<uint16_t, 16> m_labelPositions;  // 0xFFFF until defined
    TArrayMemory<uint16_t, 16> m_fixups;          // code positions that hold a label number
    CCodeSpcae m_code;
    uint16_t m_codeWord = 0;
    uint32_t m_codeLength = 0;  // also the variable base once linked
    uint32_t m_programCounter = 0;
    bool m_condition = false;
    bool m_linked = false;
};

// The command file of each context (0 CPU0, 1 CPU1), kept as text; empty when none. Other
// contexts have none and ignore a setting.
void SetContextCommandFile(int context, const char* path);
std::string GetContextCommandFile(int context);

// Runs the context's command file with the caller owning the probe link: first the cache flush of
// the CPU definition (when its flush mask is not 0), then read, link and run; the reader is gone
// afterwards whatever happened. The monitor may be null.
void RunCommandFile(IProgressMonitor* monitor, int context);

// How a WT line waits (milliseconds, at most 5000): by default the thread yields until a
// millisecond stopwatch reaches the time. A null function restores the default.
using CommandFileWaitFunction = void (*)(uint32_t milliseconds);
void SetCommandFileWaitFunction(CommandFileWaitFunction wait);
