#pragma once
// The debugger's string table: every message, caption and prompt text under its resource id.

#include <cstdint>
#include <string>

struct SStringEntry {
    uint32_t id;
    const char* text;
};

// The text of a string id, or null when the table has no such id.
const char* FindResourceString(uint32_t id);
// The text of a string id, or an empty string.
std::string LoadResourceString(uint32_t id);

// The whole table in ascending id order (for tests and the shell's loaders).
const SStringEntry* GetStringTable(int* count);
