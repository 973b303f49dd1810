#include "shell/core/SettingsFile.h"

#include "foundation/Error.h"
#include "foundation/PlainFile.h"
#include "res/StringTable.h"
#include "shell/core/FrameFacade.h"
#include "shell/core/MessageBox.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint8_t kTagBeginKey = 0;
constexpr uint8_t kTagEndKey = 1;
constexpr uint8_t kTagValue = 2;
constexpr uint8_t kTagEndOfFile = 3;

// Nesting deeper than this is refused like a key that cannot be created; it also bounds the
// reader's recursion on a hostile file.
constexpr int kMaxKeyDepth = 512;

void AppendName(std::vector<uint8_t>* out, const std::string& name)
{
    out->push_back(static_cast<uint8_t>(name.size()));
    out->insert(out->end(), name.begin(), name.end());
}

void WriteTree(std::vector<uint8_t>* out, const SProfileKey& key, int depth)
{
    if (depth > kMaxKeyDepth)
        throw CError(ERR_REGISTRY_ACCESS);
    for (const SProfileKey& subKey : key.subKeys) {
        if (subKey.name.empty() || subKey.name.size() > kProfileNameLimit)
            throw CError(ERR_REGISTRY_ACCESS);
        out->push_back(kTagBeginKey);
        AppendName(out, subKey.name);
        WriteTree(out, subKey, depth + 1);
        out->push_back(kTagEndKey);
    }
    for (const SProfileValue& value : key.values) {
        if (value.name.size() > kProfileNameLimit || value.data.size() > kProfileDataLimit)
            throw CError(ERR_REGISTRY_ACCESS);
        out->push_back(kTagValue);
        AppendName(out, value.name);
        out->push_back(value.type);
        WriteVarLength(out, static_cast<uint32_t>(value.data.size()));
        out->insert(out->end(), value.data.begin(), value.data.end());
    }
}

class CImageReader {
public:
    CImageReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) { }

    uint8_t Byte()
    {
        if (m_position >= m_size)
            throw CError(ERR_FILE_IO);
        return m_data[m_position++];
    }
    std::vector<uint8_t> Bytes(size_t count)
    {
        if (count > m_size - m_position)
            throw CError(ERR_FILE_IO);
        std::vector<uint8_t> bytes(m_data + m_position, m_data + m_position + count);
        m_position += count;
        return bytes;
    }
    std::string Name()
    {
        const std::vector<uint8_t> bytes = Bytes(Byte());
        return std::string(bytes.begin(), bytes.end());
    }
    // Groups are ORed in at 7-bit steps up to the first byte with bit 7 clear; a value beyond
    // 32 bits saturates, which the caller refuses like any other oversized length.
    uint64_t VarLength()
    {
        uint64_t value = 0;
        unsigned shift = 0;
        for (;;) {
            const uint8_t byte = Byte();
            const uint64_t group = byte & 0x7F;
            if (group != 0)
                value = shift < 32 ? value | (group << shift) : UINT64_MAX;
            if (!(byte & 0x80))
                return value;
            if (shift < 32)
                shift += 7;
        }
    }

    bool AtEnd() const { return m_position == m_size; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
};

void ReadTree(CImageReader& reader, SProfileKey& key, int depth)
{
    uint8_t tag = reader.Byte();
    while (tag == kTagBeginKey) {
        const std::string name = reader.Name();
        SProfileKey* subKey = key.FindOrCreateSubKey(name);
        if (!subKey || depth + 1 > kMaxKeyDepth)
            throw CError(ERR_REGISTRY_ACCESS);
        ReadTree(reader, *subKey, depth + 1);
        tag = reader.Byte();
    }
    while (tag == kTagValue) {
        const std::string name = reader.Name();
        const uint8_t type = reader.Byte();
        const uint64_t length = reader.VarLength();
        if (length > kProfileDataLimit)
            throw CError(ERR_FILE_IO);
        if (!key.SetValue(name, type, reader.Bytes(static_cast<size_t>(length))))
            throw CError(ERR_REGISTRY_ACCESS);
        tag = reader.Byte();
    }
    // A sub-key ends with its closing tag, the profile key with the end-of-file tag; anything
    // else means the bytes are not a settings or session file.
    if (tag != (depth == 0 ? kTagEndOfFile : kTagEndKey))
        throw CError(ERR_FILE_IO);
}

// The second line of the error box of a settings file that could not be read: "%1" is where the
// file was kept, or the path where it was left.
constexpr uint32_t kStringUnreadableKept = 2146;
constexpr uint32_t kStringUnreadableLeft = 2147;
// Numbered names tried after ".unreadable" itself.
constexpr int kMaxKeptNumber = 999;

// Renames path to the first free name of path + ".unreadable", ".unreadable.2", ... without ever
// replacing a file. The name it took; empty when none could be taken.
std::string MoveAsideUnreadable(const std::string& path)
{
    for (int number = 1; number <= kMaxKeptNumber; ++number) {
        const std::string kept = path + ".unreadable" + (number > 1 ? "." + std::to_string(number) : "");
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0)
            return kept;
        if (errno == EEXIST)
            continue;
        // A file system that cannot rename without replacing: a second link, then the first goes.
        if (errno != EINVAL && errno != ENOSYS)
            return {};
        if (::link(path.c_str(), kept.c_str()) == 0) {
            if (::unlink(path.c_str()) == 0)
                return kept;
            ::unlink(kept.c_str());
            return {};
        }
        if (errno != EEXIST)
            return {};
    }
    return {};
}

// The error's own box ("File Read Error") with a second line saying what became of the file.
void ShowUnreadableSettingsFile(const CError& error, uint32_t lineId, const std::string& file)
{
    const SErrorEntry* entry = FindErrorEntry(error.GetCode());
    std::string line;
    FormatMessageInserts(LoadResourceString(lineId), {file}, &line);
    ShowMessageBox(LoadResourceString(entry ? entry->message : 0) + "\n" + line,
                   MESSAGE_BOX_OK | MESSAGE_BOX_ICON_ERROR);
}

bool WriteAll(int descriptor, const std::vector<uint8_t>& bytes)
{
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t result = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            return false;
        written += static_cast<size_t>(result);
    }
    return true;
}

}  // namespace

void WriteVarLength(std::vector<uint8_t>* out, uint32_t value)
{
    while (value != 0) {
        out->push_back(static_cast<uint8_t>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out->push_back(0);
}

std::vector<uint8_t> SerializeProfile(const SProfileKey& root)
{
    std::vector<uint8_t> image;
    WriteTree(&image, root, 0);
    image.push_back(kTagEndOfFile);
    return image;
}

SProfileKey ParseProfile(const uint8_t* data, size_t size)
{
    CImageReader reader(data, size);
    SProfileKey root;
    ReadTree(reader, root, 0);
    // Nothing may follow the end-of-file tag.
    if (!reader.AtEnd())
        throw CError(ERR_FILE_IO);
    return root;
}

bool SaveSettingsFile(const std::string& path)
{
    std::string temporary;
    int descriptor = -1;
    try {
        // Created readable by the owner only: the profile holds the target's key code.
        descriptor = CreateTemporaryBeside(path, &temporary);
        if (descriptor < 0)
            throw CError(ERR_INITIAL_FILE_NOT_FOUND);
        const std::vector<uint8_t> image = SerializeProfile(GetProfile().Snapshot());
        if (!WriteAll(descriptor, image) || ::fsync(descriptor) != 0)
            throw CError(ERR_FILE_WRITE);
        const int closed = ::close(descriptor);
        descriptor = -1;
        if (closed != 0 || ::rename(temporary.c_str(), path.c_str()) != 0)
            throw CError(ERR_FILE_WRITE);
    } catch (const CError& error) {
        if (descriptor >= 0) {
            ::close(descriptor);
            ::unlink(temporary.c_str());
        } else if (error.GetCode() != ERR_INITIAL_FILE_NOT_FOUND) {
            ::unlink(temporary.c_str());
        }
        ShowErrorNow(error);
        return false;
    }
    GetProfile().Clear();
    return true;
}

bool ReadProfileFile(const std::string& path, SProfileKey* root)
{
    std::FILE* file = OpenRegularFileForReading(path.c_str());
    if (!file)
        return false;
    std::vector<uint8_t> image;
    try {
        uint8_t buffer[16384];
        size_t count;
        while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            image.insert(image.end(), buffer, buffer + count);
    } catch (...) {
        std::fclose(file);
        throw;
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        throw CError(ERR_FILE_IO);
    *root = ParseProfile(image.data(), image.size());
    return true;
}

bool LoadSettingsFileAtStart(const std::string& path)
{
    CError failure(ERR_FILE_IO);
    try {
        SProfileKey root;
        if (ReadProfileFile(path, &root)) {
            GetProfile().Replace(std::move(root));
            return true;
        }
        // Nothing there: the exit writes the first settings file. Something there that cannot be
        // opened (no read permission, not a regular file) is no more to be written over than a
        // file that cannot be read whole.
        struct stat present { };
        if (errno == ENOENT || ::lstat(path.c_str(), &present) != 0)
            return true;
        if (!S_ISREG(present.st_mode) && !S_ISLNK(present.st_mode)) {
            ShowUnreadableSettingsFile(CError(ERR_FILE_OPEN), kStringUnreadableLeft, path);
            return false;
        }
        failure = CError(ERR_FILE_OPEN);
    } catch (const CError& error) {
        failure = error;
    }
    const std::string kept = MoveAsideUnreadable(path);
    ShowUnreadableSettingsFile(failure, kept.empty() ? kStringUnreadableLeft : kStringUnreadableKept,
                               kept.empty() ? path : kept);
    return !kept.empty();
}

bool LoadSettingsFile(const std::string& path)
{
    try {
        SProfileKey root;
        if (!ReadProfileFile(path, &root))
            return false;
        GetProfile().Replace(std::move(root));
    } catch (const CError& error) {
        ShowErrorNow(error);
        return false;
    }
    return true;
}
