/*
 * Keeps the lists behind the memory bar's combos and turns the bar's settings into one
 * comma-separated text and back. The caller owns the lists that grow, and new items go at the end,
 * so an index returned earlier still names the same item. BuildMemoryBarParam writes the parts in
 * the order in which ParseMemoryBarParam takes them off again.
 */
#include "views/data/core/MemoryBarModel.h"

#include "foundation/Numbers.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

const std::vector<std::string>& InitialByteCountItems()
{
    static const std::vector<std::string> items = {"0", "10", "20", "40", "80", "100", "200", "400"};
    return items;
}

const std::vector<std::string>& InitialAddressItems()
{
    static const std::vector<std::string> items = {"00000000"};
    return items;
}

// An empty text matches the first item of a non-empty list, because no character is compared.
int FindItemWithPrefix(const std::vector<std::string>& items, const std::string& text)
{
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& item = items[i];
        if (item.size() < text.size())
            continue;
        bool same = true;
        // The casts are needed because std::tolower takes values of the unsigned char range; a
        // plain char above 0x7F can be negative.
        for (size_t k = 0; k < text.size() && same; ++k)
            same = std::tolower(static_cast<unsigned char>(item[k])) ==
                std::tolower(static_cast<unsigned char>(text[k]));
        if (same)
            return static_cast<int>(i);
    }
    return -1;
}

int AddHistoryItem(std::vector<std::string>& items, const std::string& text)
{
    // By the prefix rule, adding "4" to the initial byte counts returns index 3, the item "40",
    // and the list does not grow.
    const int found = FindItemWithPrefix(items, text);
    if (found >= 0)
        return found;
    items.push_back(text);
    return static_cast<int>(items.size()) - 1;
}

int SelectOrAppendItem(std::vector<std::string>& items, const std::string& text)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == text)
            return static_cast<int>(i);
    items.push_back(text);
    return static_cast<int>(items.size()) - 1;
}

int FindItemWithHexValue(const std::vector<std::string>& items, uint32_t value)
{
    for (size_t i = 0; i < items.size(); ++i) {
        uint32_t itemValue = 0;
        // An item that does not parse as hex is passed over, so free text in the list does no harm
        // to the search.
        if (ParseHexValue(&itemValue, items[i].c_str()) && itemValue == value)
            return static_cast<int>(i);
    }
    return -1;
}

// Parts are cut off from the left: "00001000,80,1" gives the address "00001000", then the byte
// count "80", and leaves "1" for the type. With a single comma the byte count stays unset, and a
// plain "1" sets the type alone.
SMemoryBarParam ParseMemoryBarParam(const std::string& value)
{
    SMemoryBarParam param;
    if (value.empty())
        return param;
    std::string rest = value;
    size_t comma = rest.find(',');
    if (comma != std::string::npos && comma > 0) {
        param.address = rest.substr(0, comma);
        rest = rest.substr(comma + 1);
    }
    comma = rest.find(',');
    if (comma != std::string::npos && comma > 0) {
        param.byteCount = rest.substr(0, comma);
        rest = rest.substr(comma + 1);
    }
    int type = -1;
    // The range test keeps a number without a display type out of the result.
    if (std::sscanf(rest.c_str(), "%d", &type) == 1 && IsMemoryDisplayType(type))
        param.type = type;
    return param;
}

std::string BuildMemoryBarParam(const std::string& address, const std::string& byteCount, int type)
{
    return address + "," + byteCount + "," + std::to_string(type);
}

MemoryDisplayType TypeForValueClass(ESymbolValueClass valueClass)
{
    switch (valueClass) {
    case ESymbolValueClass::Int16: return MemoryDisplayType::Word;
    case ESymbolValueClass::Int32:
    case ESymbolValueClass::Int64:
    case ESymbolValueClass::Pointer: return MemoryDisplayType::Long;
    case ESymbolValueClass::Float: return MemoryDisplayType::Float;
    case ESymbolValueClass::Double: return MemoryDisplayType::Double;
    case ESymbolValueClass::None:
    case ESymbolValueClass::Int8: break;
    }
    return MemoryDisplayType::Byte;
}

std::string MemoryParamSection(int core) { return "MemoryParam" + std::to_string(core); }
std::string MemoryParamEntry(int viewIndex) { return std::to_string(viewIndex); }
