/*
 * Finds texts by id with a binary search over a constant array, so a new row must go in at its
 * sorted place or lookups can miss it.
 */
#include "res/StringTable.h"

#include <algorithm>
#include <iterator>

namespace {

// Ascending by id.
constexpr SStringEntry kStrings[] = {
    {2000, "Ready"},
    {2001, "Completed"},
};

}  // namespace

const char* FindResourceString(uint32_t id)
{
    // Gives the first id not below the key: 1999 lands on 2000 and 2005 on the end, hence the two
    // tests that follow.
    const auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                                     [](const SStringEntry& entry, uint32_t key) { return entry.id < key; });
    return (it != std::end(kStrings) && it->id == id) ? it->text : nullptr;
}

std::string LoadResourceString(uint32_t id)
{
    const char* text = FindResourceString(id);
    return text ? std::string(text) : std::string();
}

const SStringEntry* GetStringTable(int* count)
{
    if (count)
        *count = static_cast<int>(std::size(kStrings));
    return kStrings;
}
