#pragma once
// The value behind a code-view tooltip: CVariableMediator receives the item that the debug
// information engine reports for a name and follows a member chain (p->next.value) item by item;
// EvaluateVariable looks a name up in the code view's order: the variables visible at the selected
// frame's line that are declared before it, then the program's global variables, then the
// frame's variables without the declaration rule.
//
// Toolkit-free. The caller holds the probe link.

#include "debuginfo/CodeMap.h"
#include "debuginfo/DebugObject.h"
#include "debuginfo/DebugValue.h"
#include "debuginfo/LocationExpression.h"

#include <string>

// A mediator that the look-up order below can drive: the state of the value reported so far is
// read between the steps, and the value is cleared before the next step reports again. The code
// view's tooltip and the watch pane share the order through it.
class CLookupMediator : public CObjectMediator {
public:
    virtual uint8_t GetValueState() const = 0;
    // Back to "nothing reported".
    virtual void ClearValue() = 0;
};

class CVariableMediator : public CLookupMediator {
public:
    // The whole expression; the scanner reads its first token.
    void SetExpression(const std::string& text);
    const char* GetFirstToken() const { return expression.GetToken(); }
    const std::string& GetExpressionText() const { return expressionText; }
    // Back to "nothing reported" (the expression stays where it is).
    void ClearValue() override;
    uint8_t GetValueState() const override { return value.GetState(); }
    const DebugValue& GetValue() const { return value; }
    // "expression = value" with the value in decimal or hexadecimal.
    std::string FormatTip(bool hexadecimal) const;

    void SetLocation(const SDwarfLocation* newLocation) override;
    void SetRegisterLocation(const VariableLocation* where, bool saved) override;
    void SetType(CDebugObject* type) override { typeEntry = type; }
    void SetName(const char* newName) override { name = newName ? newName : ""; }
    void SetPointerValue(uint32_t v) override { value.SetPointer(v); }
    void SetInt8Value(bool isSigned, uint8_t v) override;
    void SetInt16Value(bool isSigned, uint16_t v) override { value.SetInt16(isSigned, v); }
    void SetInt32Value(bool isSigned, uint32_t v) override { value.SetInt32(isSigned, v); }
    void SetInt64Value(bool isSigned, uint64_t v) override { value.SetInt64(isSigned, v); }
    void SetFloatValue(uint32_t bits) override { value.SetFloat(bits); }
    void SetDoubleValue(uint64_t bits) override { value.SetDouble(bits); }
    void SetValueText(const char* text) override { valueText = text ? text : ""; }
    void SetByteSize(uint32_t size) override { value.SetAggregate(size); }
    void Emit() override;
    bool EnterChildren(const SExpansionContext*) override { return expand; }
    void SetState(int state) override;

private:
    SDwarfLocation location;
    CDebugObject* typeEntry = nullptr;
    DebugValue value;
    std::string name;
    std::string valueText;
    std::string expressionText;
    ExpressionScanner expression;
    bool expand = false;
};

// Where the global list stands in: the address of a global variable of the program, or false.
using GlobalAddressLookup = bool (*)(const std::string& name, uint32_t* address);

// The look-up order above; a CError of the target read passes to the caller.
bool EvaluateVariable(CLookupMediator& mediator, const char* name, GlobalAddressLookup lookupGlobal);
