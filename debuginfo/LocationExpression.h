#pragma once
// The machine that runs DWARF 2 location expressions: where a variable, parameter, frame base or
// return address lives. An expression is a small stack program; the machine tells its derived
// class what kind of result each step produced and asks a reporter for the frame base, register
// values and memory. The checkers here evaluate a location without a target (every question is
// answered with 0); the frame-aware evaluation of the call stack builds on the same machine.

#include "debuginfo/MemoryReader.h"
#include "debuginfo/Producer.h"

#include <cstdint>

// A location attribute as stored for later evaluation: one expression, or the rest of .debug_loc
// from the list's offset when isList is set.
struct SLocationAttribute {
    uint32_t length = 0;
    const uint8_t* data = nullptr;
    bool isList = false;
};

// What an evaluation needs to know of the program and unit: the program's byte order, the unit's
// address size and its producer class (which selects the location-list entry format).
struct SEvaluationContext {
    SByteOrderDecoders decoders{};
    uint8_t addressSize = 4;
    ProducerClass producerClass = PRODUCER_OTHER;
};

// The questions an expression asks about the frame it is evaluated in.
class CLocationReporter {
public:
    virtual ~CLocationReporter() = default;

    virtual uint32_t GetFrameBase() = 0;
    virtual uint32_t GetRegister(uint32_t dwarfRegister) = 0;
    virtual uint32_t ReadSpaceMemory(uint32_t address, uint32_t space) = 0;
    virtual uint32_t ReadMemory(uint32_t address) = 0;
    // Reads size bytes (1 to 4) at the address, zero-extended.
    virtual uint32_t ReadSpaceMemorySized(uint32_t address, uint32_t space, uint32_t size) = 0;
    virtual uint32_t ReadMemorySized(uint32_t address, uint32_t size) = 0;
};

class CDWARFProcessor : public CMemoryReader {
public:
    static constexpr uint32_t kStackCells = 16384;
    // Bound on the operations of one run: a branch or skip backwards cannot loop for ever.
    static constexpr uint32_t kMaxOperations = 65536;

    // Expressions of producers other than GNU and the "hitachi" family are not evaluated:
    // CError 9.
    CDWARFProcessor(CLocationReporter* reporter, const SEvaluationContext& context,
                    const SLocationAttribute& value);
    virtual ~CDWARFProcessor() = default;
    CDWARFProcessor(const CDWARFProcessor&) = delete;
    CDWARFProcessor& operator=(const CDWARFProcessor&) = delete;

    // Runs operations until the end of the expression; a CError of an operation ends the run
    // after OnError and goes no further.
    void RunExpression();
    // Pushes 0 first (member locations are relative to their object).
    void RunExpressionFromZero();
    // Reads and runs one operation; errors reach the caller.
    void ExecuteOne();
    // Empties the stack, pushes the object address, runs the expression and returns the top of
    // the stack; 0 after an error, an operation this machine does not support or with an empty
    // stack.
    uint32_t EvaluateWithObject(uint32_t objectAddress);

    // The length field of a location-list entry: 2 bytes for GNU, 1 byte for the "hitachi"
    // family.
    uint32_t ReadListEntryLength();

    bool IsList() const { return isList; }
    // True once an operation this machine cannot evaluate faithfully was met (operations of later
    // DWARF versions and vendor extensions); the location is then not available.
    bool MetUnsupported() const { return unsupported; }

    void Push(uint32_t value);
    uint32_t Pop();
    bool IsStackEmpty() const { return top >= kStackCells; }
    uint32_t GetTop() const { return IsStackEmpty() ? 0 : stack[top]; }
    void ResetStack() { top = kStackCells; }

    // The expression window (lists step through entries by moving it).
    void SetWindow(const uint8_t* newData, uint32_t newSize)
    {
        data = newData;
        size = newSize;
        position = 0;
    }

protected:
    virtual void OnAddress(uint32_t value) = 0;
    virtual void OnRegister(uint32_t dwarfRegister) = 0;
    virtual void OnValue(uint32_t value) = 0;
    virtual void OnConstant(uint32_t size, bool isSigned) = 0;
    virtual void OnPiece(uint32_t size) = 0;
    virtual void OnError() = 0;
    // DW_OP_stack_value: the top of the stack is the value itself, not its address. A processor
    // that can present such a value takes it and returns true; the others leave the operation
    // unsupported (the location is not available).
    virtual bool OnStackValue() { return false; }
    // DW_OP_implicit_value: the value's bytes are in the expression. A processor that can present
    // them takes them and returns true; for the others the operation is unsupported.
    virtual bool OnImplicitValue(const uint8_t*, uint32_t) { return false; }

    CLocationReporter* reporter;
    ProducerClass producerClass;
    bool isList;

private:
    void Execute(uint8_t operation);
    void Unsupported();
    uint32_t Peek(uint32_t depth) const;

    uint32_t stack[kStackCells];  // grows downwards; cells outside [top, end) are never read
    uint32_t top = kStackCells;
    uint32_t operations = 0;
    bool unsupported = false;
};

// Evaluates a location without a target: the frame base, registers and memory all read as 0.
// The last result of the run is kept.
class CLocationChecker : public CLocationReporter, public CDWARFProcessor {
public:
    enum {
        KIND_NONE = 0,
        KIND_REGISTER = 1,
        KIND_ADDRESS = 2,
        KIND_VALUE = 7,
        // The expression could not be evaluated (truncated, or an operation this machine does
        // not support): the location is not available.
        KIND_UNAVAILABLE = 8,
    };

    CLocationChecker(const SEvaluationContext& context, const SLocationAttribute& value);

    int GetKind() const { return kind; }
    uint32_t GetValue() const { return value; }

    uint32_t GetFrameBase() override { return 0; }
    uint32_t GetRegister(uint32_t) override { return 0; }
    uint32_t ReadSpaceMemory(uint32_t, uint32_t) override { return 0; }
    uint32_t ReadMemory(uint32_t) override { return 0; }
    uint32_t ReadSpaceMemorySized(uint32_t, uint32_t, uint32_t) override { return 0; }
    uint32_t ReadMemorySized(uint32_t, uint32_t) override { return 0; }

protected:
    void OnAddress(uint32_t v) override { kind = KIND_ADDRESS, value = v; }
    void OnRegister(uint32_t r) override { kind = KIND_REGISTER, value = r; }
    void OnValue(uint32_t v) override { kind = KIND_VALUE, value = v; }
    void OnConstant(uint32_t, bool) override { }
    void OnPiece(uint32_t) override { }
    void OnError() override { kind = KIND_UNAVAILABLE, value = 0; }

    int kind = KIND_NONE;
    uint32_t value = 0;
};

// A checker over a location attribute that may be a .debug_loc list: every entry is run on the
// same stack in list order, so the result is that of the last entry.
class CLocationListChecker : public CLocationChecker {
public:
    CLocationListChecker(const SEvaluationContext& context, const SLocationAttribute& value)
        : CLocationChecker(context, value)
    {
    }

    void Run();
};

// The expression of the list entry whose range [begin, end) holds the offset (the address minus
// the compile unit's low address); false when no entry does. A single expression is its own
// answer. CError 9 for a truncated list or a producer whose lists cannot be read.
bool SelectLocationListEntry(const SEvaluationContext& context, const SLocationAttribute& list,
                             uint32_t pcOffset, SLocationAttribute& expression);

// The static address of an object described by a single expression that ends in an address (for
// example DW_OP_addr); false for anything else.
bool EvaluateStaticAddress(const SEvaluationContext& context, const SLocationAttribute& location,
                           uint32_t& address);

// The member offset of a DW_AT_data_member_location block evaluated without a frame: the object
// address is pushed first and the top of the stack is the member's address; 0 after an error.
uint32_t EvaluateMemberLocationStatic(const SEvaluationContext& context, uint32_t objectAddress,
                                      const SLocationAttribute& expression);
