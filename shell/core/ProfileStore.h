#pragma once
// The application's profile: sections (keys, which may nest) holding named values of three types,
// the way the settings and session files store them. Names compare without regard to ASCII case.
// Sub-keys enumerate in case-insensitive name order, values in the order they were first written.
//
// Every operation is thread-safe. The store refuses what the files cannot hold: key and value
// names longer than 255 characters, empty key names and value data longer than 2048 bytes.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

constexpr uint8_t PROFILE_TYPE_STRING = 1;
constexpr uint8_t PROFILE_TYPE_BINARY = 3;
constexpr uint8_t PROFILE_TYPE_DWORD = 4;

constexpr size_t kProfileNameLimit = 255;
constexpr size_t kProfileDataLimit = 2048;

struct SProfileValue {
    std::string name;
    uint8_t type = PROFILE_TYPE_STRING;
    // Exactly as stored: a string includes its terminating NUL, a DWORD is 4 bytes, least
    // significant first.
    std::vector<uint8_t> data;
};

struct SProfileKey {
    std::string name;
    std::vector<SProfileKey> subKeys;
    std::vector<SProfileValue> values;

    bool IsEmpty() const { return subKeys.empty() && values.empty(); }
    // The sub-key of that name, created in its sorted place when missing; null when the name
    // cannot be a key name.
    SProfileKey* FindOrCreateSubKey(std::string_view subKeyName);
    SProfileKey* FindSubKey(std::string_view subKeyName);
    const SProfileKey* FindSubKey(std::string_view subKeyName) const;
    const SProfileValue* FindValue(std::string_view valueName) const;
    // Sets (or replaces in place) a value; false when the name or data exceed the limits.
    bool SetValue(std::string_view valueName, uint8_t type, std::vector<uint8_t> data);
    bool DeleteValue(std::string_view valueName);

    friend bool operator==(const SProfileKey&, const SProfileKey&) = default;
};
inline bool operator==(const SProfileValue& a, const SProfileValue& b)
{
    return a.name == b.name && a.type == b.type && a.data == b.data;
}

bool ProfileNamesEqual(std::string_view a, std::string_view b);

class CProfileStore {
public:
    CProfileStore() = default;
    CProfileStore(const CProfileStore&) = delete;
    CProfileStore& operator=(const CProfileStore&) = delete;

    // Sections are key paths below the profile key, nested keys separated by '\'.
    // A missing value, or one of another type, gives the default.
    std::string GetString(std::string_view section, std::string_view entry,
                          std::string_view defaultValue = {}) const;
    uint32_t GetInt(std::string_view section, std::string_view entry, uint32_t defaultValue) const;
    bool GetBinary(std::string_view section, std::string_view entry, std::vector<uint8_t>* data) const;
    bool HasValue(std::string_view section, std::string_view entry) const;

    // Writing a null string removes the value.
    bool WriteString(std::string_view section, std::string_view entry, const char* value);
    bool WriteString(std::string_view section, std::string_view entry, const std::string& value);
    bool WriteInt(std::string_view section, std::string_view entry, uint32_t value);
    bool WriteBinary(std::string_view section, std::string_view entry, const void* data, size_t size);
    bool DeleteValue(std::string_view section, std::string_view entry);

    bool HasSection(std::string_view section) const;
    // Deletes the section with its values; a section that has sub-keys is not deleted.
    bool DeleteSection(std::string_view section);

    bool IsEmpty() const;
    void Clear();
    // A copy of the whole tree, and its replacement in one step.
    SProfileKey Snapshot() const;
    void Replace(SProfileKey root);

private:
    bool WriteValue(std::string_view section, std::string_view entry, uint8_t type,
                    std::vector<uint8_t> data);
    const SProfileValue* FindValueLocked(std::string_view section, std::string_view entry) const;

    mutable std::mutex m_mutex;
    SProfileKey m_root;
};

// The application's profile.
CProfileStore& GetProfile();
