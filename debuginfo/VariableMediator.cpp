/*
 * Collects what the engine reports about one variable into a typed value and optional text, and
 * follows a member expression one token per Emit call. SetExpression has to run first, since it
 * puts the scanner on the first token; the setters then fill location, type and value before Emit
 * acts on them. EvaluateVariable drives such a mediator through up to three look-ups, and the
 * state left by one decides whether the next runs.
 */
#include "debuginfo/VariableMediator.h"

#include "debuginfo/AccessLayer.h"

void CVariableMediator::SetExpression(const std::string& text)
{
    expressionText = text;
    expression.SetText(expressionText.c_str());
    expression.ScanToken();
}

void CVariableMediator::ClearValue()
{
    value.Clear();
    valueText.clear();
    typeEntry = nullptr;
}

void CVariableMediator::SetLocation(const SDwarfLocation* newLocation)
{
    if (newLocation)
        location = *newLocation;
}

void CVariableMediator::SetRegisterLocation(const VariableLocation* where, bool)
{
    if (!where)
        return;
    if (where->kind == VariableLocation::KIND_UNAVAILABLE)
        SetState(3);
    else if (where->kind == VariableLocation::KIND_MISALIGNED)
        SetState(DebugValue::STATE_INVALID_ADDRESS);
}

void CVariableMediator::SetInt8Value(bool isSigned, uint8_t v)
{
    value.SetInt8(isSigned, v);
    valueText = GetPrintableChar(v);
}

void CVariableMediator::SetState(int state)
{
    // Only a valid value takes a new state, so a later failure reported here cannot overwrite an
    // earlier one.
    if (value.GetState() == DebugValue::STATE_VALID)
        value.SetState(static_cast<uint8_t>(state));
}

void CVariableMediator::Emit()
{
    // Reset before the early return, so an Emit without a type leaves EnterChildren answering
    // false.
    expand = false;
    CDebugObject* type = typeEntry;
    if (!type)
        return;
    if (!expression.AtEnd()) {
        if (!expression.NextToken() || !ReportMemberExpression(*this, location, type, expression))
            SetState(DebugValue::STATE_NOT_AVAILABLE);
    } else if (IsReferenceEntry(type)) {
        expand = true;
    }
    typeEntry = nullptr;
}

std::string CVariableMediator::FormatTip(bool hexadecimal) const
{
    std::string text;
    FormatDebugValue(value, text, hexadecimal, valueText.empty() ? nullptr : valueText.c_str());
    return expressionText + " = " + text;
}

bool EvaluateVariable(CLookupMediator& mediator, const char* name, GlobalAddressLookup lookupGlobal)
{
    bool found = ReportVariableByName(&mediator, name, true);
    if (found)
        return true;
    // Other failures end the search here.
    if (mediator.GetValueState() == DebugValue::STATE_NOT_IN_SCOPE) {
        uint32_t address = 0;
        if (lookupGlobal && lookupGlobal(name, &address)) {
            if (CDebugObject* entry = FindGlobalVariable(nullptr, name)) {
                mediator.ClearValue();
                found = ReportVariableAt(&mediator, entry, address);
                if (found)
                    return true;
            }
        }
    }
    // Read again, because a failed global report may have left a different state.
    if (mediator.GetValueState() == DebugValue::STATE_NOT_IN_SCOPE) {
        mediator.ClearValue();
        found = ReportVariableByName(&mediator, name, false);
    }
    return found;
}
