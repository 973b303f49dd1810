/*
 * Opens, reads and writes files through C streams, and creates and clears the temporary files that
 * stand beside a file being replaced. CPlainFile owns one stream from Open to Close, and its
 * reading and writing calls fail when none is open; CBinaryFile adds four-byte values on top of
 * Read and Write. CreateTemporaryBeside and RemoveLeftoverTemporaries build the name pattern
 * through the same helper, so the cleanup matches just what the creation makes.
 */
#include "foundation/PlainFile.h"

#include "foundation/ByteOrder.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

std::FILE* OpenRegularFileForReading(const char* path)
{
    if (!path)
        return nullptr;
    // Without waiting: opening a named pipe for reading would otherwise wait for a writer.
    const int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    struct stat status { };
    // Checks the opened descriptor, not the path, so the answer holds for the very file that will
    // be read, even if the path is renamed meanwhile.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        // Chosen before close, which may itself change errno.
        const int error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        ::close(descriptor);
        errno = error;
        return nullptr;
    }
    // O_NONBLOCK was wanted for the open alone; the stream gets a descriptor in normal blocking
    // mode.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(descriptor);
        return nullptr;
    }
    std::FILE* stream = ::fdopen(descriptor, "rb");
    // On success the stream owns the descriptor and fclose closes it; on failure it is still ours
    // to close.
    if (!stream)
        ::close(descriptor);
    return stream;
}

namespace {

constexpr const char* kTemporaryMarker = ".tevrin-tmp-";
// mkostemp requires the template to end in exactly six X characters, so this count cannot change
// alone.
constexpr size_t kTemporaryLetters = 6;

struct STemporaryPlace {
    std::string folder;
    std::string prefix;  // "." + the file's name + the marker
};

STemporaryPlace TemporaryPlace(const std::string& path)
{
    const size_t slash = path.rfind('/');
    STemporaryPlace place;
    // The root keeps its slash: /a gives folder "/", b/a gives "b", and a bare name gives ".".
    place.folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    place.prefix = "." + (slash == std::string::npos ? path : path.substr(slash + 1)) + kTemporaryMarker;
    return place;
}

bool IsTemporaryName(const std::string& name, const std::string& prefix)
{
    // The length is compared first, so the loop below sees exactly six characters. For a file
    // named a, the prefix has 14 characters and a match has 20.
    if (name.size() != prefix.size() + kTemporaryLetters || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t i = prefix.size(); i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

}  // namespace

int CreateTemporaryBeside(const std::string& path, std::string* temporary)
{
    RemoveLeftoverTemporaries(path);
    const STemporaryPlace place = TemporaryPlace(path);
    *temporary = place.folder + "/" + place.prefix + std::string(kTemporaryLetters, 'X');
    // Replaces the X characters in the caller's string, which then holds the real path.
    return ::mkostemp(temporary->data(), O_CLOEXEC);
}

void RemoveLeftoverTemporaries(const std::string& path)
{
    const STemporaryPlace place = TemporaryPlace(path);
    DIR* listing = ::opendir(place.folder.c_str());
    if (!listing)
        return;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (!IsTemporaryName(name, place.prefix))
            continue;
        struct stat status { };
        // Judges the entry itself: a symbolic link is not a regular file and is passed over.
        // Working relative to the open listing keeps check and removal in the folder that was
        // read.
        if (::fstatat(::dirfd(listing), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode) && status.st_uid == ::geteuid())
            ::unlinkat(::dirfd(listing), name.c_str(), 0);
    }
    ::closedir(listing);
}

bool CPlainFile::Open(const char* path, bool write)
{
    Close();
    if (!path)
        return false;
    file = write ? std::fopen(path, "wb") : OpenRegularFileForReading(path);
    return file != nullptr;
}

bool CPlainFile::Close()
{
    if (!file)
        return true;
    const bool flushed = std::fclose(file) == 0;
    // Cleared even when fclose fails, because the stream is gone either way and a second close
    // would be undefined. The destructor drops the result, so a writer that needs it must call
    // Close itself.
    file = nullptr;
    return flushed;
}

int64_t CPlainFile::GetSize()
{
    if (!file || fseeko(file, 0, SEEK_END) != 0)
        return -1;
    const off_t size = ftello(file);
    if (fseeko(file, 0, SEEK_SET) != 0)
        return -1;
    return size;
}

int64_t CPlainFile::Tell() const { return file ? ftello(file) : -1; }

bool CPlainFile::ReadLine(char* buffer, int size)
{
    // With room for the NUL alone, fgets could not advance, and a caller's loop would not end.
    return file && size > 1 && std::fgets(buffer, size, file) != nullptr;
}

bool CPlainFile::Read(void* buffer, size_t count)
{
    return file && std::fread(buffer, 1, count, file) == count;
}

bool CPlainFile::Write(const void* buffer, size_t count)
{
    // Success means the stream accepted the bytes; an error in writing out the buffer may show
    // only in Close.
    return file && std::fwrite(buffer, 1, count, file) == count;
}

bool CBinaryFile::ReadLong(uint32_t& value)
{
    uint8_t bytes[4];
    if (!Read(bytes, sizeof bytes))
        return false;
    value = DecodeBigEndian32(bytes);
    return true;
}

bool CBinaryFile::WriteLong(uint32_t value)
{
    uint8_t bytes[4];
    EncodeBigEndian32(bytes, value);
    return Write(bytes, sizeof bytes);
}
