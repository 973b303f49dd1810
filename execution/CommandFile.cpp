/*
 * Compiles a text file of two-letter commands into 16-bit code words and runs them against the
 * target's memory and registers, with variables, arithmetic, conditional jumps and waits. A line
 * is scanned and checked first and joins the code as a whole. Link then appends the storage of the
 * variables behind the code and replaces label numbers by positions, and Execute moves a program
 * counter through the result. Lines must be compiled before Link, because operands address the
 * storage relative to the end of the code. The command file paths of the two contexts and the wait
 * function are shared by the whole process.
 */
#include "execution/CommandFile.h"

#include "foundation/Error.h"
#include "foundation/Progress.h"
#include "foundation/Thread.h"
#include "probe/CpuDefinition.h"
#include "probe/ProbeCommandBuffer.h"
#include "probe/TargetFill.h"
#include "probe/TargetMemory.h"
#include "probe/TargetRegister.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

// --- Code word layout -------------------------------------------------------------------------------

namespace {

// The values are the high bytes of the code words in CommandRows and the indexes into
// OperationHandlers, so a new operation needs its place in both tables. No line emits OP_NOTHING:
// JD has code word 0, but its compiler adds no word.
enum ECommandOperation : uint16_t {
    OP_NOTHING = 0,
    OP_WRITE_MEMORY = 1,
    OP_WRITE_REGISTER = 2,
    OP_READ_MEMORY = 3,
    OP_READ_REGISTER = 4,
    OP_SET_VARIABLE = 5,
    OP_ADD = 6,
    OP_SUBTRACT = 7,
    OP_AND = 8,
    OP_OR = 9,
    OP_XOR = 10,
    OP_COMPARE = 11,
    OP_JUMP_IF = 12,
    OP_JUMP = 13,
    OP_WAIT = 14,
    OP_COUNT = 15,
};

// Where an operand can only be a variable, the table already sets its bit (0x502 for VS, 0x601 for
// AA) and the handler does not test it.
constexpr uint16_t kFirstIsVariable = 0x0002;
constexpr uint16_t kSecondIsVariable = 0x0001;
constexpr uint16_t kWideRegister = 0x0004;  // size field 1 of a register operation

// A code word holds the operation in its high byte, the compare kind in bits 5-4, the size in bits
// 3-2 and the variable flags in bits 1-0. So 0xB30 is operation 11 with compare kind 3, and 0x108
// is operation 1 with size 2, a long.
constexpr uint16_t Operation(uint16_t word) { return word >> 8; }
constexpr uint32_t SizeField(uint16_t word) { return (word >> 2) & 3; }
constexpr uint32_t CompareKind(uint16_t word) { return (word >> 4) & 3; }

// Position of a label that a jump has named but no JD has defined yet.
constexpr uint16_t kUndefinedLabel = 0xFFFF;
// Enough for one 64-bit read. A read without a destination uses operand word 0, which cannot be
// mistaken for a variable because variable 0 starts at word 4.
constexpr uint32_t kScratchWords = 4;

// Storage words of a variable operand: 4 + 2 x number.
constexpr uint32_t VariableOperandWord(int32_t number)
{
    // Variable 3, for example, has its low word at 10 and its high word at 11, counted from the
    // end of the code.
    return kScratchWords + 2 * static_cast<uint32_t>(number);
}

// Keeps the calling thread busy, giving way to others, until the time is over; a time of 0 returns
// at once.
void YieldUntilElapsed(uint32_t milliseconds)
{
    const CStopwatch stopwatch;
    while (stopwatch.GetElapsed() < milliseconds)
        std::this_thread::yield();
}

// Atomic, so the function can be replaced while another thread is running a command file; each
// wait loads it anew.
std::atomic<CommandFileWaitFunction> WaitFunction{YieldUntilElapsed};

// Guards both paths below; they are handed out as copies, so no caller holds a reference after the
// lock is gone.
std::mutex ContextFilesMutex;
std::string ContextCommandFiles[2];

}  // namespace

// --- Names ----------------------------------------------------------------------------------------------

int32_t CNameList::Find(const char* name, uint32_t length) const
{
    // Gives -1 for an unknown name, which the scanners take as the sign to create it or to refuse
    // the line.
    const auto found = m_index.find(std::string(name, length));
    return found == m_index.end() ? -1 : found->second;
}

int32_t CNameList::Add(const char* name, uint32_t length)
{
    // The names lie end to end in one text and only their ends are kept. After "AB" and "C" the
    // ends are 2 and 3, so name 1 is the text from 2 up to 3.
    for (uint32_t i = 0; i < length; ++i)
        m_text.Add(name[i]);
    m_ends.Add(static_cast<uint32_t>(m_text.GetCount()));
    const int32_t number = m_ends.GetCount() - 1;
    // A repeated name gets a new number, but Find keeps returning the first one. This happens with
    // the empty name that each 64-bit variable adds for its upper half.
    m_index.try_emplace(std::string(name, length), number);
    return number;
}

std::string CNameList::GetName(int32_t number) const
{
    // A number out of range gives an empty name instead of reading past the ends.
    if (number < 0 || number >= m_ends.GetCount())
        return {};
    const uint32_t start = number == 0 ? 0 : m_ends[number - 1];
    return std::string(m_text.begin() + start, m_text.begin() + m_ends[number]);
}

// --- Tables ---------------------------------------------------------------------------------------------

const SKeyword _CSetupFileReader::CommandKeywords[] = {
    {2, "WB"}, {2, "WW"}, {2, "WL"}, {2, "WR"}, {2, "VS"}, {2, "RB"}, {2, "RW"}, {2, "RL"},
    {2, "RR"}, {2, "AA"}, {2, "AS"}, {2, "BA"}, {2, "BO"}, {2, "BX"}, {2, "CE"}, {2, "CN"},
    {2, "CH"}, {2, "CS"}, {2, "JC"}, {2, "JA"}, {2, "JD"}, {2, "WT"},
};

// Parallel to the keywords: the code word with constant operands and the line's compiler.
const _CSetupFileReader::SCommandRow _CSetupFileReader::CommandRows[] = {
    {0x100, &_CSetupFileReader::CompileWriteMemory},    // WB
    {0x104, &_CSetupFileReader::CompileWriteMemory},    // WW
    {0x108, &_CSetupFileReader::CompileWriteMemory},    // WL
    {0x200, &_CSetupFileReader::CompileWriteRegister},  // WR
    {0x502, &_CSetupFileReader::CompileSetVariable},    // VS
    {0x300, &_CSetupFileReader::CompileReadMemory},     // RB
    {0x304, &_CSetupFileReader::CompileReadMemory},     // RW
    {0x308, &_CSetupFileReader::CompileReadMemory},     // RL
    {0x401, &_CSetupFileReader::CompileReadRegister},   // RR
    {0x601, &_CSetupFileReader::CompileArithmetic},     // AA
    {0x701, &_CSetupFileReader::CompileArithmetic},     // AS
    {0x801, &_CSetupFileReader::CompileArithmetic},     // BA
    {0x901, &_CSetupFileReader::CompileArithmetic},     // BO
    {0xA01, &_CSetupFileReader::CompileArithmetic},     // BX
    {0xB00, &_CSetupFileReader::CompileCompare},        // CE
    {0xB10, &_CSetupFileReader::CompileCompare},        // CN
    {0xB20, &_CSetupFileReader::CompileCompare},        // CH
    {0xB30, &_CSetupFileReader::CompileCompare},        // CS
    {0xC00, &_CSetupFileReader::CompileJump},           // JC
    {0xD00, &_CSetupFileReader::CompileJump},           // JA
    {0x000, &_CSetupFileReader::CompileLabel},          // JD
    {0xE00, &_CSetupFileReader::CompileWait},           // WT
};

// Number of rows in both tables above. A keyword's index selects its row, so an entry has to be
// inserted at the same place in both.
constexpr uint32_t kCommandCount = 22;

// Indexed by the operation of a code word.
const _CSetupFileReader::RunHandler _CSetupFileReader::OperationHandlers[OP_COUNT] = {
    &_CSetupFileReader::RunNothing,       &_CSetupFileReader::RunWriteMemory,
    &_CSetupFileReader::RunWriteRegister, &_CSetupFileReader::RunReadMemory,
    &_CSetupFileReader::RunReadRegister,  &_CSetupFileReader::RunSetVariable,
    &_CSetupFileReader::RunArithmetic,    &_CSetupFileReader::RunArithmetic,
    &_CSetupFileReader::RunArithmetic,    &_CSetupFileReader::RunArithmetic,
    &_CSetupFileReader::RunArithmetic,    &_CSetupFileReader::RunCompare,
    &_CSetupFileReader::RunJumpIf,        &_CSetupFileReader::RunJump,
    &_CSetupFileReader::RunWait,
};

// --- Compiling ------------------------------------------------------------------------------------------

// One scanned operand: a constant (every hexadecimal digit of the token counts) or a variable.
struct _CSetupFileReader::SOperand {
    // False when the line ended before this operand; the compilers decide whether it may be left
    // out.
    bool present = false;
    bool variable = false;
    int32_t number = -1;  // the variable's number
    // Points into the scanned token without the percent sign and is not terminated, so it is only
    // usable together with nameLength.
    const char* name = nullptr;
    uint32_t nameLength = 0;
    uint64_t constant = 0;
};

// The words one line compiles to; they join the code only when the whole line is good.
struct _CSetupFileReader::SLine {
    // The longest line is a WR of a 64-bit constant with six words: code word, register index and
    // four value words. Add does not check the bound, so a longer form needs a larger array.
    uint16_t words[8] = {};
    uint32_t count = 0;
    // Counted from the start of the line; Commit turns it into a position in the code. It stays -1
    // for lines without a label.
    int32_t labelWord = -1;  // the word that holds a label number

    void Add(uint16_t word) { words[count++] = word; }
    void AddConstant32(uint64_t value)
    {
        // The low word goes first, as FetchValue expects: 12345678 becomes 5678, 1234. Digits
        // above 32 bits are dropped.
        Add(static_cast<uint16_t>(value));
        Add(static_cast<uint16_t>(value >> 16));
    }
    void AddConstant64(uint64_t value)
    {
        for (int shift = 0; shift < 64; shift += 16)
            Add(static_cast<uint16_t>(value >> shift));
    }
    // A value-or-variable operand as a 32-bit value.
    void AddValue(const SOperand& operand)
    {
        // A variable takes one word and a constant two, so the variable flag in the code word must
        // agree with the operand, or the run would read the following words wrongly.
        if (operand.variable)
            Add(static_cast<uint16_t>(VariableOperandWord(operand.number)));
        else
            AddConstant32(operand.constant);
    }
    // The value of WB and WW and the time of WT: one word.
    void AddShortValue(const SOperand& operand)
    {
        if (operand.variable)
            Add(static_cast<uint16_t>(VariableOperandWord(operand.number)));
        else
            Add(static_cast<uint16_t>(operand.constant));
    }
};

_CSetupFileReader::_CSetupFileReader() : CCommandFileReader(CommandKeywords, kCommandCount)
{
    // The count given to the base class and the sizes of both tables must match, since OnKeyword
    // checks an index only against the count.
    static_assert(sizeof CommandKeywords / sizeof CommandKeywords[0] == kCommandCount);
    static_assert(sizeof CommandRows / sizeof CommandRows[0] == kCommandCount);
}

bool _CSetupFileReader::OnKeyword(uint32_t index)
{
    if (index >= kCommandCount)
        return false;
    // Marks which variables come from earlier lines. With %A new, VS %A %A is refused: the
    // destination creates %A on this very line, so its number is not below this mark.
    m_variablesBeforeLine = m_variableNames.GetCount();
    const SCommandRow& row = CommandRows[index];
    return (this->*row.compile)(row.code);
}

bool _CSetupFileReader::CompileLine(const char* line)
{
    // Compiles one line given as text, adding to the same code, names and labels as the lines of a
    // file.
    SetLine(line);
    return Dispatch();
}

bool _CSetupFileReader::ScanOperand(SOperand& operand)
{
    // A missing operand is no failure here: the result is true with present left false. Only a
    // percent sign without a name fails.
    operand = SOperand();
    if (!NextToken())
        return true;
    operand.present = true;
    const char* token = GetToken();
    if (token[0] == '%') {
        operand.variable = true;
        operand.name = token + 1;
        operand.nameLength = tokenLength - 1;
        return operand.nameLength != 0;
    }
    operand.constant = ParseHex64(token, tokenLength);
    return true;
}

bool _CSetupFileReader::FindOrCreateVariable(SOperand& operand, bool mayCreate, bool wide)
{
    operand.number = m_variableNames.Find(operand.name, operand.nameLength);
    if (operand.number >= 0) {
        // An existing-variable operand must name a variable of an earlier line, and a 64-bit
        // access needs the four words a 64-bit variable owns.
        if (!mayCreate && operand.number >= m_variablesBeforeLine)
            return false;
        // A 32-bit access to a 64-bit variable is accepted and touches only its low half; a 64-bit
        // access to a 32-bit variable is refused because it would run into the next variable.
        return !wide || m_wideVariables[operand.number] != 0;
    }
    // A 64-bit variable takes two consecutive numbers, which gives it four adjacent storage words.
    // With a single number left below the limit it is refused while a 32-bit one still fits.
    const uint32_t numbers = wide ? 2 : 1;
    if (!mayCreate || static_cast<uint32_t>(m_variableNames.GetCount()) + numbers > kCommandFileVariableLimit)
        return false;
    operand.number = m_variableNames.Add(operand.name, operand.nameLength);
    // Kept parallel to the names: each number added there needs its entry here, including the
    // unnamed upper half.
    m_wideVariables.Add(wide ? 1 : 0);
    if (wide) {
        m_variableNames.Add("", 0);  // the unnamed upper half: no name can match it
        m_wideVariables.Add(0);
    }
    return true;
}

bool _CSetupFileReader::ScanValueOrVariable(SOperand& operand, bool mayCreate, bool required)
{
    // Only 32-bit variables are created here. With mayCreate a name not seen before is accepted
    // even as a source and reads as 0 until something is stored in it.
    if (!ScanOperand(operand))
        return false;
    if (!operand.present)
        return !required;
    return !operand.variable || FindOrCreateVariable(operand, mayCreate, false);
}

bool _CSetupFileReader::ScanDestination(SOperand& operand, bool wide)
{
    // A destination must be present and must be a variable; a constant in its place fails the
    // line.
    if (!ScanOperand(operand) || !operand.present || !operand.variable)
        return false;
    return FindOrCreateVariable(operand, true, wide);
}

bool _CSetupFileReader::ScanRegister(uint16_t& index, bool& wide)
{
    if (!NextToken())
        return false;
    // The token is changed to upper case in the line buffer itself, so register names match in
    // either case.
    char* token = text + tokenStart;
    MakeUpper(token, tokenLength);
    int32_t found = FindRegister(token, tokenLength);
    // The 32-bit names are tried first. The index counts within the list that matched, so it means
    // nothing without the wide flag, which is stored in the code word.
    wide = found < 0;
    if (wide)
        found = FindRegister64(token, tokenLength);
    if (found < 0)
        return false;
    index = static_cast<uint16_t>(found);
    return true;
}

bool _CSetupFileReader::ScanLabel(uint16_t& label)
{
    if (!NextToken())
        return false;
    // Jumps and JD share this lookup, so a label may be used before it is defined; whichever line
    // names it first gives it its number.
    int32_t number = m_labelNames.Find(GetToken(), tokenLength);
    if (number < 0) {
        if (static_cast<uint32_t>(m_labelNames.GetCount()) >= kCommandFileLabelLimit)
            return false;
        number = m_labelNames.Add(GetToken(), tokenLength);
        // Keeps the positions parallel to the label names; only a JD replaces the mark.
        m_labelPositions.Add(kUndefinedLabel);
    }
    label = static_cast<uint16_t>(number);
    return true;
}

bool _CSetupFileReader::Commit(const SLine& line)
{
    const uint32_t start = static_cast<uint32_t>(m_code.GetCount());
    // The check comes before the first word is added, so a line that does not fit leaves the code
    // as it was. The code length always stays below the limit.
    if (start + line.count >= kCommandFileCodeLimit)
        return false;
    for (uint32_t i = 0; i < line.count; ++i)
        m_code.Add(line.words[i]);
    // Remembers where Link has to put a position. For a jump whose code word is at 10, the label
    // number is at 11, and 11 is noted.
    if (line.labelWord >= 0)
        m_fixups.Add(static_cast<uint16_t>(start + static_cast<uint32_t>(line.labelWord)));
    m_codeLength = static_cast<uint32_t>(m_code.GetCount());
    return true;
}

// A constant address must suit the size field (words even, longs a multiple of 4); an address
// held in a variable is sent as it stands.
static bool IsAligned(bool variable, uint64_t address, uint32_t size)
{
    // RL 1002 is refused because 1002 & 3 leaves 2, while RW 1002 passes; bytes have mask 0 and
    // fit everywhere.
    const uint32_t mask = size == 2 ? 3 : size == 1 ? 1 : 0;
    return variable || (static_cast<uint32_t>(address) & mask) == 0;
}

// WB/WW/WL a v: both value or variable.
bool _CSetupFileReader::CompileWriteMemory(uint16_t code)
{
    SOperand address, value;
    if (!ScanValueOrVariable(address, true, true) || !ScanValueOrVariable(value, true, true))
        return false;
    if (!IsAligned(address.variable, address.constant, SizeField(code)))
        return false;
    SLine line;
    line.Add(code | (address.variable ? kFirstIsVariable : 0) | (value.variable ? kSecondIsVariable : 0));
    line.AddValue(address);
    // WL needs both words of a constant value; WB and WW store one word, and RunWriteMemory makes
    // the same choice by the size field.
    if (SizeField(code) == 2)
        line.AddValue(value);
    else
        line.AddShortValue(value);
    return Commit(line);
}

// WR register v: v a value or an existing variable (a 64-bit register takes a 64-bit constant or
// a 64-bit variable).
bool _CSetupFileReader::CompileWriteRegister(uint16_t code)
{
    uint16_t index = 0;
    bool wide = false;
    SOperand value;
    if (!ScanRegister(index, wide) || !ScanOperand(value) || !value.present)
        return false;
    // The source must come from an earlier line, and for a 64-bit register it must be a 64-bit
    // variable.
    if (value.variable && !FindOrCreateVariable(value, false, wide))
        return false;
    SLine line;
    line.Add(code | (wide ? kWideRegister : 0) | (value.variable ? kSecondIsVariable : 0));
    line.Add(index);
    if (value.variable)
        line.Add(static_cast<uint16_t>(VariableOperandWord(value.number)));
    else if (wide)
        line.AddConstant64(value.constant);
    else
        line.AddConstant32(value.constant);
    return Commit(line);
}

// VS %d [v]: v a value or an existing variable, 0 when left out.
bool _CSetupFileReader::CompileSetVariable(uint16_t code)
{
    SOperand destination, value;
    if (!ScanDestination(destination, false) || !ScanValueOrVariable(value, false, false))
        return false;
    SLine line;
    line.Add(code | (value.variable ? kSecondIsVariable : 0));
    line.Add(static_cast<uint16_t>(VariableOperandWord(destination.number)));
    // When the value was left out, the operand is still a constant 0, so the line compiles to
    // setting the variable to 0.
    line.AddValue(value);
    return Commit(line);
}

// RB/RW/RL a [%d]: without a destination the value goes to the scratch words.
bool _CSetupFileReader::CompileReadMemory(uint16_t code)
{
    SOperand address, destination;
    if (!ScanValueOrVariable(address, true, true) ||
        !IsAligned(address.variable, address.constant, SizeField(code)))
        return false;
    if (!ScanOperand(destination))
        return false;
    if (destination.present && (!destination.variable || !FindOrCreateVariable(destination, true, false)))
        return false;
    SLine line;
    line.Add(code | (address.variable ? kFirstIsVariable : 0) |
             (destination.present ? kSecondIsVariable : 0));
    line.AddValue(address);
    // Word 0 is the start of the scratch words, so the run needs no special case for a missing
    // destination.
    line.Add(destination.present ? static_cast<uint16_t>(VariableOperandWord(destination.number)) : 0);
    return Commit(line);
}

// RR register [%d].
bool _CSetupFileReader::CompileReadRegister(uint16_t code)
{
    uint16_t index = 0;
    bool wide = false;
    SOperand destination;
    if (!ScanRegister(index, wide) || !ScanOperand(destination))
        return false;
    // Reading a 64-bit register creates a 64-bit variable; a name that already stands for a 32-bit
    // one is refused.
    if (destination.present && (!destination.variable || !FindOrCreateVariable(destination, true, wide)))
        return false;
    SLine line;
    line.Add(code | (wide ? kWideRegister : 0));
    line.Add(index);
    line.Add(destination.present ? static_cast<uint16_t>(VariableOperandWord(destination.number)) : 0);
    return Commit(line);
}

// AA/AS/BA/BO/BX v %d.
bool _CSetupFileReader::CompileArithmetic(uint16_t code)
{
    SOperand value, destination;
    if (!ScanValueOrVariable(value, true, true) || !ScanDestination(destination, false))
        return false;
    SLine line;
    line.Add(code | (value.variable ? kFirstIsVariable : 0));
    line.AddValue(value);
    line.Add(static_cast<uint16_t>(VariableOperandWord(destination.number)));
    return Commit(line);
}

// CE/CN/CH/CS x y.
bool _CSetupFileReader::CompileCompare(uint16_t code)
{
    SOperand x, y;
    if (!ScanValueOrVariable(x, true, true) || !ScanValueOrVariable(y, true, true))
        return false;
    SLine line;
    line.Add(code | (x.variable ? kFirstIsVariable : 0) | (y.variable ? kSecondIsVariable : 0));
    line.AddValue(x);
    line.AddValue(y);
    return Commit(line);
}

// JC/JA label: the label's number until linking puts its position there.
bool _CSetupFileReader::CompileJump(uint16_t code)
{
    uint16_t label = 0;
    if (!ScanLabel(label))
        return false;
    SLine line;
    line.Add(code);
    line.labelWord = static_cast<int32_t>(line.count);
    line.Add(label);
    return Commit(line);
}

// JD label: the label stands for the position of the next code word; a second definition wins.
bool _CSetupFileReader::CompileLabel(uint16_t)
{
    uint16_t label = 0;
    if (!ScanLabel(label))
        return false;
    // JD adds no word itself. A label after the last command gets the code length as its position,
    // and a jump there ends the run.
    m_labelPositions[label] = static_cast<uint16_t>(m_code.GetCount());
    return true;
}

// WT t: t a value or an existing variable.
bool _CSetupFileReader::CompileWait(uint16_t code)
{
    SOperand time;
    if (!ScanValueOrVariable(time, false, true))
        return false;
    SLine line;
    line.Add(code | (time.variable ? kFirstIsVariable : 0));
    line.AddShortValue(time);
    return Commit(line);
}

// --- Phases ----------------------------------------------------------------------------------------------

void _CSetupFileReader::Read(IProgressMonitor* monitor, const char* path)
{
    ReadFileWithProgress(monitor ? monitor : GetNullProgressMonitor(), path);
}

void _CSetupFileReader::Link()
{
    // A second pass would take the positions already filled in for label numbers and append the
    // storage again.
    if (m_linked)
        return;
    // With 100 code words and two variables the storage is 8 words at 100 to 107: scratch at 100
    // to 103, then two words for each variable.
    const uint32_t storageWords = kScratchWords + 2 * static_cast<uint32_t>(m_variableNames.GetCount());
    m_codeLength = static_cast<uint32_t>(m_code.GetCount());
    m_code.SetCapacity(static_cast<int32_t>(m_codeLength + storageWords));
    for (uint32_t i = 0; i < storageWords; ++i)
        m_code.Add(0);  // variables start at 0
    for (const uint16_t position : m_fixups) {
        const uint16_t label = m_code[position];
        const uint16_t target = m_labelPositions[label];
        // Found here even if the jump would never be taken, so nothing has been sent to the target
        // by the run when the error is raised.
        if (target == kUndefinedLabel)
            throw CError(ERR_COMMAND_FILE_LABEL, 0, m_labelNames.GetName(label));
        m_code[position] = target;
    }
    m_linked = true;
}

void _CSetupFileReader::Execute(IProgressMonitor* monitor)
{
    if (!monitor)
        monitor = GetNullProgressMonitor();
    if (!m_linked)
        Link();
    monitor->Begin(m_codeLength);
    // The program counter and the condition start afresh, but the variables do not: running the
    // same code again finds them as the last run left them.
    m_programCounter = 0;
    m_condition = false;
    while (m_programCounter < m_codeLength) {
        m_codeWord = NextWord();
        const uint16_t operation = Operation(m_codeWord);
        if (operation >= OP_COUNT)
            throw CError(ERR_BAD_DATA);  // no line compiles to it
        (this->*OperationHandlers[operation])(m_codeWord);
        // Checked after each operation, which is the way out of a file that jumps back for ever; a
        // wait already begun is finished first.
        if (monitor->IsCancelled())
            throw CError(ERR_CANCELLED);
        monitor->SetPosition(m_programCounter);
    }
}

void _CSetupFileReader::Run(IProgressMonitor* monitor, const char* path)
{
    // Nothing runs until the whole file has been read and linked. Errors thrown by a phase go to
    // the caller, and the later phases are skipped.
    Read(monitor, path);
    Link();
    Execute(monitor);
}

// --- Running --------------------------------------------------------------------------------------------

uint16_t _CSetupFileReader::NextWord()
{
    if (m_programCounter >= m_codeLength)
        throw CError(ERR_BAD_DATA);  // only a compiler fault could make code run off its end
    return m_code[static_cast<int32_t>(m_programCounter++)];
}

uint32_t _CSetupFileReader::StorageIndex(uint16_t operandWord, uint32_t words) const
{
    // Operand words count from the end of the code. The check covers all words of the access, so a
    // 64-bit one at the last variable's low word cannot run past the storage.
    const uint32_t index = m_codeLength + operandWord;
    if (index + words > static_cast<uint32_t>(m_code.GetCount()))
        throw CError(ERR_BAD_DATA);
    return index;
}

uint32_t _CSetupFileReader::LoadValue(uint32_t index) const
{
    return static_cast<uint32_t>(m_code[static_cast<int32_t>(index)]) |
        static_cast<uint32_t>(m_code[static_cast<int32_t>(index + 1)]) << 16;
}

void _CSetupFileReader::StoreValue(uint32_t index, uint32_t value)
{
    m_code[static_cast<int32_t>(index)] = static_cast<uint16_t>(value);
    m_code[static_cast<int32_t>(index + 1)] = static_cast<uint16_t>(value >> 16);
}

uint32_t _CSetupFileReader::FetchValue(bool variable)
{
    if (variable)
        return LoadValue(StorageIndex(NextWord(), 2));
    // Fetched in a statement of its own because the operands of | have no fixed order of
    // evaluation, and the low word comes first in the code.
    const uint32_t low = NextWord();
    return low | static_cast<uint32_t>(NextWord()) << 16;
}

uint32_t _CSetupFileReader::FetchShortValue(bool variable)
{
    // A variable yields all its 32 bits, a constant only 16; the callers cut the result to the
    // width they need.
    return variable ? LoadValue(StorageIndex(NextWord(), 2)) : NextWord();
}

uint64_t _CSetupFileReader::FetchValue64(bool variable)
{
    uint64_t value = 0;
    if (variable) {
        // The four words belong to the two numbers of a 64-bit variable, lowest word first, the
        // same order as a constant in the code.
        const uint32_t index = StorageIndex(NextWord(), 4);
        for (uint32_t i = 0; i < 4; ++i)
            value |= static_cast<uint64_t>(m_code[static_cast<int32_t>(index + i)]) << (16 * i);
    } else {
        for (uint32_t i = 0; i < 4; ++i)
            value |= static_cast<uint64_t>(NextWord()) << (16 * i);
    }
    return value;
}

uint32_t _CSetupFileReader::FetchDestination(uint32_t words) { return StorageIndex(NextWord(), words); }

void _CSetupFileReader::RunNothing(uint16_t) { }

// Memory requests go out at once and bypass the access hooks: the file addresses the target as
// it is.
void _CSetupFileReader::RunWriteMemory(uint16_t word)
{
    // Operands must be fetched in the order the compiler added them, because each fetch moves the
    // program counter.
    const uint32_t address = FetchValue(word & kFirstIsVariable);
    switch (SizeField(word)) {
    case 0:
        WriteMemoryByteDirect(address, static_cast<uint8_t>(FetchShortValue(word & kSecondIsVariable)));
        break;
    case 1:
        WriteMemoryWordDirect(address, static_cast<uint16_t>(FetchShortValue(word & kSecondIsVariable)));
        break;
    default: WriteMemoryLongDirect(address, FetchValue(word & kSecondIsVariable)); break;
    }
    // Sends the write before the next operation starts, so a WT that follows counts from a write
    // already sent.
    FlushCommands();
}

void _CSetupFileReader::RunWriteRegister(uint16_t word)
{
    const uint16_t index = NextWord();
    if (word & kWideRegister) {
        const uint64_t value = FetchValue64(word & kSecondIsVariable);
        WriteRegister64(index, static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32));
    } else {
        WriteRegister(index, FetchValue(word & kSecondIsVariable));
    }
}

void _CSetupFileReader::RunReadMemory(uint16_t word)
{
    const uint32_t address = FetchValue(word & kFirstIsVariable);
    // Resolved before the target is read, so a bad operand word raises its error without an
    // access.
    const uint32_t destination = FetchDestination(2);
    uint32_t value;
    switch (SizeField(word)) {
    case 0: value = ReadMemoryByteDirect(address); break;
    case 1: value = ReadMemoryWordDirect(address); break;
    default: value = ReadMemoryLongDirect(address); break;
    }
    // The whole 32-bit variable is replaced, also after a byte or word read.
    StoreValue(destination, value);
}

void _CSetupFileReader::RunReadRegister(uint16_t word)
{
    const uint16_t index = NextWord();
    if (word & kWideRegister) {
        const uint32_t destination = FetchDestination(4);
        const uint64_t value = ReadRegister64(index);
        StoreValue(destination, static_cast<uint32_t>(value));
        // The upper half goes to the storage of the following variable number, or to the last two
        // scratch words when no destination was given.
        StoreValue(destination + 2, static_cast<uint32_t>(value >> 32));
    } else {
        const uint32_t destination = FetchDestination(2);
        StoreValue(destination, ReadRegister(index));
    }
}

void _CSetupFileReader::RunSetVariable(uint16_t word)
{
    const uint32_t destination = FetchDestination(2);
    StoreValue(destination, FetchValue(word & kSecondIsVariable));
}

void _CSetupFileReader::RunArithmetic(uint16_t word)
{
    const uint32_t value = FetchValue(word & kFirstIsVariable);
    const uint32_t destination = FetchDestination(2);
    // The destination is also the left operand: AS 1 %A computes %A - 1. Arithmetic is unsigned
    // and wraps, so 0 - 1 gives FFFFFFFF.
    const uint32_t old = LoadValue(destination);
    uint32_t result = old;
    switch (Operation(word)) {
    case OP_ADD: result = old + value; break;
    case OP_SUBTRACT: result = old - value; break;
    case OP_AND: result = old & value; break;
    case OP_OR: result = old | value; break;
    case OP_XOR: result = old ^ value; break;
    default: break;
    }
    StoreValue(destination, result);
}

void _CSetupFileReader::RunCompare(uint16_t word)
{
    const uint32_t x = FetchValue(word & kFirstIsVariable);
    const uint32_t y = FetchValue(word & kSecondIsVariable);
    // The comparison is unsigned, so CH 80000000 1 is true. The result stays until the next
    // compare, and other commands may stand between it and the JC that uses it.
    switch (CompareKind(word)) {
    case 0: m_condition = x == y; break;
    case 1: m_condition = x != y; break;
    case 2: m_condition = x > y; break;
    default: m_condition = x >= y; break;
    }
}

void _CSetupFileReader::RunJumpIf(uint16_t)
{
    // Fetched even when the jump is not taken; otherwise the target would be read as the next code
    // word.
    const uint16_t target = NextWord();
    if (m_condition)
        m_programCounter = target;
}

// The target replaces the counter that the fetch has just advanced.
void _CSetupFileReader::RunJump(uint16_t) { m_programCounter = NextWord(); }

void _CSetupFileReader::RunWait(uint16_t word)
{
    // Cuts a variable to the 16 bits a constant can have, so 10005 in a variable counts as 5.
    // Constants are hexadecimal: WT 64 asks for 100 ms. Times above the maximum are shortened to
    // it.
    const uint32_t time = FetchShortValue(word & kFirstIsVariable) & 0xFFFF;
    WaitFunction.load()(std::min(time, kCommandFileMaximumWaitMs));
}

// --- Inspection -------------------------------------------------------------------------------------------

bool _CSetupFileReader::GetVariable(const char* name, uint64_t& value) const
{
    const int32_t number = m_variableNames.Find(name, StringLength(name));
    // Before linking the variables have a number but no storage, so a known name fails as well.
    if (number < 0 || !m_linked)
        return false;
    const uint32_t index = m_codeLength + VariableOperandWord(number);
    value = LoadValue(index);
    if (m_wideVariables[number])
        value |= static_cast<uint64_t>(LoadValue(index + 2)) << 32;
    return true;
}

uint64_t _CSetupFileReader::GetScratch() const
{
    if (!m_linked)
        return 0;
    // A 32-bit read without a destination replaces only the low half; the upper half keeps what
    // the last 64-bit read left there.
    return LoadValue(m_codeLength) | static_cast<uint64_t>(LoadValue(m_codeLength + 2)) << 32;
}

// --- Context command files ------------------------------------------------------------------------------

void SetContextCommandFile(int context, const char* path)
{
    // Other contexts are ignored here and give an empty path in GetContextCommandFile.
    if (context < 0 || context > 1)
        return;
    const std::lock_guard<std::mutex> lock(ContextFilesMutex);
    ContextCommandFiles[context] = path ? path : "";
}

std::string GetContextCommandFile(int context)
{
    if (context < 0 || context > 1)
        return {};
    const std::lock_guard<std::mutex> lock(ContextFilesMutex);
    return ContextCommandFiles[context];
}

void RunCommandFile(IProgressMonitor* monitor, int context)
{
    const SCacheControl& cache = GetCacheControl();
    // A mask of 0 skips this step; otherwise it is done before the first command of the file can
    // run.
    if (cache.flushMask != 0)
        OrMemoryLongAndFlush(cache.controlAddress, cache.flushMask);
    // Works on a copy, so setting another path during the run affects only the next one. The
    // reader is local, so variables and labels do not carry over between runs.
    const std::string path = GetContextCommandFile(context);
    _CSetupFileReader reader;
    reader.Run(monitor, path.c_str());
}

void SetCommandFileWaitFunction(CommandFileWaitFunction wait)
{
    // Null brings back the built-in wait, so RunWait always has a function to call.
    WaitFunction = wait ? wait : YieldUntilElapsed;
}
