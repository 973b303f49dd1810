#pragma once
// The memory bar without its window: the combo lists and their histories, the session value
// ("address,bytes,type") the bar builds and reads back, and the type chosen for a picked symbol.

#include "views/data/core/MemoryFormat.h"

#include <optional>
#include <string>
#include <vector>

// The Bytes combo's first list (hexadecimal byte counts) and the Address combo's.
const std::vector<std::string>& InitialByteCountItems();
const std::vector<std::string>& InitialAddressItems();

// The first item that begins with the text, not case-sensitive (a combo box's prefix search);
// -1 when none does.
int FindItemWithPrefix(const std::vector<std::string>& items, const std::string& text);
// Adds the text as the last item unless an item begins with it; the index of that item.
int AddHistoryItem(std::vector<std::string>& items, const std::string& text);
// The first item equal to the text (byte-wise), else the text appended; the index.
int SelectOrAppendItem(std::vector<std::string>& items, const std::string& text);
// The first item whose hexadecimal value equals the value; -1 when none does.
int FindItemWithHexValue(const std::vector<std::string>& items, uint32_t value);

// A session value taken apart: what it sets (missing parts leave a control as it is).
struct SMemoryBarParam {
    std::optional<std::string> address;
    std::optional<std::string> byteCount;
    std::optional<int> type;
};
SMemoryBarParam ParseMemoryBarParam(const std::string& value);
std::string BuildMemoryBarParam(const std::string& address, const std::string& byteCount, int type);

// The display type for a picked symbol's value class.
enum class ESymbolValueClass { None, Int8, Int16, Int32, Int64, Float, Double, Pointer };
MemoryDisplayType TypeForValueClass(ESymbolValueClass valueClass);

// The session section of a core ("MemoryParam0") and the entry of a pane ("0" to "7").
std::string MemoryParamSection(int core);
std::string MemoryParamEntry(int viewIndex);
