/*
 * Holds a tree of named, typed values in memory and resolves backslash-separated section paths to
 * keys in it. Reads and writes share one path walker: reads stop at the first missing key, while
 * writes create keys as they go. Typed writes are encoded to bytes and stored through one common
 * write, and typed reads check the stored type before decoding. Public operations take the store's
 * mutex themselves or through the one they call, so none may be called with it already held.
 */
#include "shell/core/ProfileStore.h"

#include <algorithm>
#include <utility>

namespace {

// Folding upwards affects the order too: '_' lies between 'Z' and 'a' in ASCII, so "ab" sorts
// before "a_".
char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool ProfileNameLess(std::string_view a, std::string_view b)
{
    // Compared as unsigned so that bytes above 0x7F sort after ASCII whether or not char is
    // signed.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(FoldCase(x)) < static_cast<unsigned char>(FoldCase(y));
    });
}

bool IsValidKeyName(std::string_view name)
{
    // The backslash separates path parts, so a key name containing one could never be reached by a
    // path.
    return !name.empty() && name.size() <= kProfileNameLimit && name.find('\\') == std::string_view::npos;
}

// The visitor decides whether a missing part is looked up or created; its null ends the walk.
// "A\B" visits "A" from the root, then "B" from A. An empty section yields the root itself, and
// one trailing backslash is ignored.
template <typename Key, typename Visit> Key* WalkSection(Key& root, std::string_view section, Visit visit)
{
    Key* key = &root;
    while (!section.empty() && key) {
        const size_t separator = section.find('\\');
        const std::string_view part = section.substr(0, separator);
        section = separator == std::string_view::npos ? std::string_view{} : section.substr(separator + 1);
        key = visit(*key, part);
    }
    return key;
}

}  // namespace

bool ProfileNamesEqual(std::string_view a, std::string_view b)
{
    // Sizes must match first: this form of std::equal reads as many characters of b as a has.
    return a.size() == b.size() &&
        std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldCase(x) == FoldCase(y); });
}

SProfileKey* SProfileKey::FindSubKey(std::string_view subKeyName)
{
    return const_cast<SProfileKey*>(std::as_const(*this).FindSubKey(subKeyName));
}

const SProfileKey* SProfileKey::FindSubKey(std::string_view subKeyName) const
{
    // The binary search relies on subKeys being sorted by ProfileNameLess. It stops at the first
    // name not less than the one sought, which may be a different name, hence the equality check.
    const auto it = std::lower_bound(
        subKeys.begin(), subKeys.end(), subKeyName,
        [](const SProfileKey& key, std::string_view name) { return ProfileNameLess(key.name, name); });
    return (it != subKeys.end() && ProfileNamesEqual(it->name, subKeyName)) ? &*it : nullptr;
}

SProfileKey* SProfileKey::FindOrCreateSubKey(std::string_view subKeyName)
{
    if (!IsValidKeyName(subKeyName))
        return nullptr;
    // The same position serves as match or insertion point, which keeps the sub-keys sorted and
    // unique. An existing key keeps its original spelling.
    const auto it = std::lower_bound(
        subKeys.begin(), subKeys.end(), subKeyName,
        [](const SProfileKey& key, std::string_view name) { return ProfileNameLess(key.name, name); });
    if (it != subKeys.end() && ProfileNamesEqual(it->name, subKeyName))
        return &*it;
    SProfileKey created;
    created.name = std::string(subKeyName);
    // Inserting can move the siblings, so pointers to sub-keys of this key obtained earlier must
    // not be used afterwards.
    return &*subKeys.insert(it, std::move(created));
}

const SProfileValue* SProfileKey::FindValue(std::string_view valueName) const
{
    for (const SProfileValue& value : values) {
        if (ProfileNamesEqual(value.name, valueName))
            return &value;
    }
    return nullptr;
}

// Unlike a key name, a value name may be empty or contain a backslash. Replacing a value keeps its
// position and the spelling it was first written with.
bool SProfileKey::SetValue(std::string_view valueName, uint8_t type, std::vector<uint8_t> data)
{
    if (valueName.size() > kProfileNameLimit || data.size() > kProfileDataLimit)
        return false;
    for (SProfileValue& value : values) {
        if (ProfileNamesEqual(value.name, valueName)) {
            value.type = type;
            value.data = std::move(data);
            return true;
        }
    }
    values.push_back(SProfileValue{std::string(valueName), type, std::move(data)});
    return true;
}

bool SProfileKey::DeleteValue(std::string_view valueName)
{
    const auto it = std::find_if(values.begin(), values.end(), [&](const SProfileValue& value) {
        return ProfileNamesEqual(value.name, valueName);
    });
    if (it == values.end())
        return false;
    values.erase(it);
    return true;
}

// The caller must hold m_mutex, which is not recursive and so cannot be locked again here. The
// pointer refers into the tree and is good only until the lock is released.
const SProfileValue* CProfileStore::FindValueLocked(std::string_view section, std::string_view entry) const
{
    const SProfileKey* key =
        WalkSection(m_root, section,
                    [](const SProfileKey& parent, std::string_view name) { return parent.FindSubKey(name); });
    return key ? key->FindValue(entry) : nullptr;
}

std::string CProfileStore::GetString(std::string_view section, std::string_view entry,
                                     std::string_view defaultValue) const
{
    std::lock_guard lock(m_mutex);
    const SProfileValue* value = FindValueLocked(section, entry);
    if (!value || value->type != PROFILE_TYPE_STRING)
        return std::string(defaultValue);
    // Up to the terminating NUL; a text stored without one is taken whole.
    const auto end = std::find(value->data.begin(), value->data.end(), uint8_t{0});
    return std::string(value->data.begin(), end);
}

uint32_t CProfileStore::GetInt(std::string_view section, std::string_view entry, uint32_t defaultValue) const
{
    std::lock_guard lock(m_mutex);
    const SProfileValue* value = FindValueLocked(section, entry);
    if (!value || value->type != PROFILE_TYPE_DWORD || value->data.size() != 4)
        return defaultValue;
    const std::vector<uint8_t>& data = value->data;
    // Bytes 10 27 00 00 (hex) give 0x10 + 0x27 * 256 = 10000. Each byte is widened before shifting
    // so that a top byte of 0x80 or more does not shift into an int's sign bit.
    return static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
        static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
}

// On failure the caller's vector is left as it was.
bool CProfileStore::GetBinary(std::string_view section, std::string_view entry,
                              std::vector<uint8_t>* data) const
{
    std::lock_guard lock(m_mutex);
    const SProfileValue* value = FindValueLocked(section, entry);
    if (!value || value->type != PROFILE_TYPE_BINARY)
        return false;
    *data = value->data;
    return true;
}

bool CProfileStore::HasValue(std::string_view section, std::string_view entry) const
{
    std::lock_guard lock(m_mutex);
    return FindValueLocked(section, entry) != nullptr;
}

bool CProfileStore::WriteValue(std::string_view section, std::string_view entry, uint8_t type,
                               std::vector<uint8_t> data)
{
    std::lock_guard lock(m_mutex);
    // Checked before the walk, so that an oversized name or value does not leave newly created,
    // empty sections behind.
    if (entry.size() > kProfileNameLimit || data.size() > kProfileDataLimit)
        return false;
    SProfileKey* key = WalkSection(m_root, section, [](SProfileKey& parent, std::string_view name) {
        return parent.FindOrCreateSubKey(name);
    });
    return key && key->SetValue(entry, type, std::move(data));
}

bool CProfileStore::WriteString(std::string_view section, std::string_view entry, const char* value)
{
    if (!value)
        return DeleteValue(section, entry);
    // The explicit std::string selects the other overload; passing the pointer on would call this
    // one forever.
    return WriteString(section, entry, std::string(value));
}

bool CProfileStore::WriteString(std::string_view section, std::string_view entry, const std::string& value)
{
    std::vector<uint8_t> data(value.begin(), value.end());
    // The terminator counts towards the data limit: 2047 characters fit, 2048 are refused.
    data.push_back(0);
    return WriteValue(section, entry, PROFILE_TYPE_STRING, std::move(data));
}

bool CProfileStore::WriteInt(std::string_view section, std::string_view entry, uint32_t value)
{
    return WriteValue(section, entry, PROFILE_TYPE_DWORD,
                      {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                       static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)});
}

bool CProfileStore::WriteBinary(std::string_view section, std::string_view entry, const void* data,
                                size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    return WriteValue(section, entry, PROFILE_TYPE_BINARY, std::vector<uint8_t>(bytes, bytes + size));
}

// Looks keys up without creating them, and leaves the section in place even when its last value
// goes.
bool CProfileStore::DeleteValue(std::string_view section, std::string_view entry)
{
    std::lock_guard lock(m_mutex);
    SProfileKey* key = WalkSection(
        m_root, section, [](SProfileKey& parent, std::string_view name) { return parent.FindSubKey(name); });
    return key && key->DeleteValue(entry);
}

bool CProfileStore::HasSection(std::string_view section) const
{
    std::lock_guard lock(m_mutex);
    // The walk would return the root for an empty path and so report a section that was never
    // named.
    if (section.empty())
        return false;
    return WalkSection(m_root, section, [](const SProfileKey& parent, std::string_view name) {
               return parent.FindSubKey(name);
           }) != nullptr;
}

bool CProfileStore::DeleteSection(std::string_view section)
{
    std::lock_guard lock(m_mutex);
    // Splits off the last part, since erasing needs the parent: "A\B\C" gives parent "A\B" and
    // name "C". Without a separator the parent is the root. An empty path or a trailing backslash
    // leaves no name and is refused.
    const size_t separator = section.rfind('\\');
    const std::string_view parentPath =
        separator == std::string_view::npos ? std::string_view{} : section.substr(0, separator);
    const std::string_view name =
        separator == std::string_view::npos ? section : section.substr(separator + 1);
    SProfileKey* parent = WalkSection(
        m_root, parentPath, [](SProfileKey& key, std::string_view part) { return key.FindSubKey(part); });
    if (!parent || name.empty())
        return false;
    const auto it = std::find_if(parent->subKeys.begin(), parent->subKeys.end(),
                                 [&](const SProfileKey& key) { return ProfileNamesEqual(key.name, name); });
    if (it == parent->subKeys.end() || !it->subKeys.empty())
        return false;
    parent->subKeys.erase(it);
    return true;
}

bool CProfileStore::IsEmpty() const
{
    std::lock_guard lock(m_mutex);
    return m_root.IsEmpty();
}

// Takes no lock of its own, because Replace locks.
void CProfileStore::Clear() { Replace(SProfileKey{}); }

SProfileKey CProfileStore::Snapshot() const
{
    std::lock_guard lock(m_mutex);
    return m_root;
}

// The new tree's sub-keys must already be in sorted order at every level, as FindOrCreateSubKey
// builds them; nothing is sorted or checked here.
void CProfileStore::Replace(SProfileKey root)
{
    root.name.clear();
    std::lock_guard lock(m_mutex);
    m_root = std::move(root);
}

CProfileStore& GetProfile()
{
    // Constructed on the first call, which the language makes safe when several threads arrive at
    // once.
    static CProfileStore profile;
    return profile;
}
