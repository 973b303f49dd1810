#pragma once
// What the unwinder asks of the loaded programs about one frame: the function and scope at its
// PC, its frame base, where its return address is saved, the locations evaluated in it and the
// name its function shows. The access layer answers them from the program of the current slot
// (AccessLookups.cpp); the call-stack engine below it includes only these declarations.

#include <cstdint>
#include <string>

class CDebugObject;

struct _CCallFunction;
struct SDwarfLocation;
struct SLocationAttribute;

bool LocateFrameFunction(_CCallFunction& frame, uint32_t pc);
bool ComputeFrameBase(_CCallFunction& frame);
bool GetReturnAddressLocation(SDwarfLocation& out, _CCallFunction& frame);
// The frame whose context location evaluations use: the selected frame with a chain, else the
// default evaluation context.
const _CCallFunction& GetEvaluationFrame();
// Evaluates a location attribute in the evaluation frame into one location; false when the
// evaluation is not ok.
bool EvaluateFrameLocation(const SLocationAttribute& attribute, const _CCallFunction& frame,
                           SDwarfLocation& out);
uint32_t EvaluateFrameDataMemberLocation(uint32_t objectAddress, const SLocationAttribute& expression);
// The name the views show for a function (its public or scope-qualified name); false when that is
// only the plain name or the entry is no function.
bool GetFunctionDisplayName(std::string& out, CDebugObject* function);
