#pragma once
// The steps of a C type's text, built from the declarator outwards: each type puts its part and
// hands the text to the type it refers to. The type entries and the symbol scan (SymbolScan.h)
// build their texts with these, so both spell a type alike.

#include "debuginfo/DebugObject.h"

#include <cstdint>
#include <string>

// The name of a named type: after the first word of a text that begins with a qualifier, else in
// front of the text.
void ApplyBaseName(STypeText* text, const char* name);
// A qualifier ("const", "volatile") in front of the declarator; the qualified type's text follows.
void PutQualifier(STypeText* text, const char* qualifier);
// The declarator of a pointer-like type ("*", "&", "C:: *"); its target's text follows.
void PutPointer(STypeText* text, const std::string& marker);
// What comes before an array's dimensions: a blank after a qualifier, else the declarator so far
// in parentheses; then each dimension with PutDimension and the element type's text.
void OpenDimensions(STypeText* text);
// One dimension: "[count]", or "[]" for an unknown count.
void PutDimension(STypeText* text, uint32_t count);
// The declarator of a function type in parentheses and the opening of its parameter list; then
// the parameters' texts separated by ",", CloseSubroutine and the result type's text.
void OpenSubroutine(STypeText* text);
void CloseSubroutine(STypeText* text, bool anyParameter);
// The name an aggregate without one is shown by.
const char* UnnamedAggregateName(int tag);
